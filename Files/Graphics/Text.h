#pragma once
// The text layer: the text state (current font, horizontal and vertical alignment), splitting
// UTF-8 text into lines at line breaks or by wrapping at a width, measuring, and drawing plain,
// transformed, with four corner colours, or both; each line is drawn by its font
// (Files/Font/Font.h). Main thread only.
//
// Texts given to the measuring and drawing operations are changed in place ('#' becomes a line
// break, "\#" a '#'): callers pass a copy they own. Positions are room pixels, angles degrees,
// colours script colours (0x00BBGGRR), alpha 0..1. A separation below 0 means the font's line
// height; a wrap width below 0 means no wrapping.
#include <cstddef>
#include <cstdint>
#include <vector>

class CFontOZ;
struct ScriptValue;

// The lines of one text: a 16-bit buffer (the decoded text) that each line lies in, ended by a 0
// written into the buffer.
class CTextLines {
 public:
  int32_t Count() const { return static_cast<int32_t>(m_starts.size()); }
  const uint16_t* Line(int32_t i) const { return m_buffer.data() + m_starts[static_cast<size_t>(i)]; }
  void Clear() {
    m_buffer.clear();
    m_starts.clear();
  }

 private:
  friend void GR_Text_SplitLines(char* text, int32_t wrapWidth, CTextLines& lines);
  std::vector<uint16_t> m_buffer;
  std::vector<size_t> m_starts;
};

// An existing font becomes the current font; anything else the debug font (-1).
void GR_Text_SetFont(int32_t index);
// 1 and 2 are kept; any other value is 0 (left, top).
void GR_Text_SetHAlign(int32_t value);
void GR_Text_SetVAlign(int32_t value);
int32_t GR_Text_GetFont();
int32_t GR_Text_GetHAlign();
int32_t GR_Text_GetVAlign();

// Splits text by the font in use (chosen by the measuring or drawing operation that calls it).
// Without wrapping every CR or LF ends a line (a CR LF or LF CR pair just one; a break at the end
// adds no empty line). With wrapping only CR breaks, lines end at the last space that lets them
// fit (a word wider than the width is cut), and a line that cannot take even its first
// character ends the split.
void GR_Text_SplitLines(char* text, int32_t wrapWidth, CTextLines& lines);

// The widest line's width in unscaled pixels; 0 for no lines or a null text.
int32_t GR_Text_Width(char* text, int32_t wrapWidth);
// Line height + separation x (lines - 1), 0 for no lines.
int32_t GR_Text_Height(char* text, int32_t separation, int32_t wrapWidth);

// Drawing with the draw colour and alpha, or with four corner colours (top-left, top-right,
// bottom-right, bottom-left) and an alpha.
void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t wrapWidth);
void GR_Text_DrawTransformed(float x, float y, char* text, int32_t separation, int32_t wrapWidth, float xScale,
                             float yScale, float angle);
void GR_Text_DrawColour(float x, float y, char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
void GR_Text_DrawTransformedColour(float x, float y, char* text, int32_t separation, int32_t wrapWidth, float xScale,
                                   float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                                   uint32_t colour4, float alpha);

// The radians a turned text's line layout uses: single precision, the angle times pi first, then
// over 180 (the glyphs themselves turn by their own factor).
inline float GR_Text_TurnRadians(float degrees) { return degrees * 3.1415927f / 180.0f; }

// The text any value draws as (integral reals without decimals, other reals with two), in a new
// memory-manager block the caller frees.
char* GR_Text_FromValue(const ScriptValue* value);

// The debug font, made on first need.
CFontOZ* GR_Text_CreateDebugFont();
// Game end: current font -1, alignments 0, draw colour black with alpha 1.
void GR_Text_Reset();
// Program shutdown: the debug font goes, then as GR_Text_Reset.
void GR_Text_Shutdown();
// The runner shell's name for GR_Text_Shutdown.
void Text_ResetState();
