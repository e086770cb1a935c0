#include "Files/Graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "Files/Font/DebugFont.h"
#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Function/Function_String.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/DebugOverlay.h"
#include "Files/Support/Support_Various.h"
#include "Files/Support/Utf8.h"

namespace {

constexpr uint16_t kCR = 13;
constexpr uint16_t kLF = 10;
constexpr uint16_t kSpace = 32;
// The wrap width that stands for no wrapping.
constexpr int32_t kNoWrap = 10000000;
// The timing span of text drawing on the debug overlay's frame graph.
constexpr uint32_t kTextSpanColour = 0xFFFF00;

struct TextState {
  int32_t currentFont = -1;
  int32_t halign = 0;
  int32_t valign = 0;
  std::unique_ptr<CFontOZ> debugFont;
  CFontOZ* fontInUse = nullptr;
};

TextState g_text;

// The current font when it exists, else the debug font; it measures the split.
CFontOZ& ChooseFont() {
  CFontOZ* font = Font_Exists(g_text.currentFont) ? Font_Data(g_text.currentFont) : nullptr;
  if (!font) font = GR_Text_CreateDebugFont();
  g_text.fontInUse = font;
  return *font;
}

int32_t Separation(int32_t separation, const CFontOZ& font) { return separation < 0 ? font.lineHeight : separation; }

// Opens the overlay's "Text" span for the life of one plain or transformed draw.
class TextSpan {
 public:
  TextSpan() { DebugTimer_Begin(kTextSpanColour, "Text"); }
  ~TextSpan() { DebugTimer_End(); }
  TextSpan(const TextSpan&) = delete;
  TextSpan& operator=(const TextSpan&) = delete;
};

// The split over the decoded buffer; b is the line start, n the character count.
class Splitter {
 public:
  Splitter(std::vector<uint16_t>& buffer, std::vector<size_t>& starts, const CFontOZ& font)
      : m_c(buffer), m_starts(starts), m_font(font), m_n(buffer.size() - 1) {}

  void Unwrapped() {
    size_t b = 0;
    uint16_t previousBreak = 0;
    while (b < m_n) {
      size_t i = b;
      while (i < m_n && m_c[i] != kCR && m_c[i] != kLF) ++i;
      // The second half of a CR LF or LF CR pair belongs to the break before it.
      if (i == b && previousBreak != 0 && previousBreak != m_c[i]) {
        previousBreak = 0;
        b = i + 1;
        continue;
      }
      previousBreak = m_c[i];
      Append(b, i);
      b = i + 1;
    }
  }

  void Wrapped(int32_t width) {
    size_t b = 0;
    while (b < m_n) {
      size_t i = b;
      while (i < m_n && m_c[i] == kSpace) ++i;
      const size_t firstCharacter = i;
      int32_t sum = 0;
      while (i < m_n && sum < width && m_c[i] != kCR) sum += m_font.GetShift(m_c[i++]);
      if (sum > width) --i;
      if (i < m_n && m_c[i] == kCR) {
        Append(b, i);
        b = i + 1;
        continue;
      }
      // Not even the first character after the leading spaces fits: inserting a break there
      // would only move the same character to a line of its own again, without end.
      if (i == firstCharacter && i < m_n) return;
      size_t e = BreakAt(b, i);
      while (e > b && m_c[e - 1] == kSpace) --e;
      if (e != b) Append(b, e);
      b = e + 1;
    }
  }

 private:
  // Where the line ending before position i breaks: i itself at the end or at a space, else the
  // nearest space after b before it, else a space inserted at i (the word is cut there).
  size_t BreakAt(size_t b, size_t i) {
    if (i == m_n || m_c[i] == kSpace) return i;
    for (size_t k = i - 1; k >= b + 1; --k) {
      if (m_c[k] == kSpace) return k;
    }
    m_c.insert(m_c.begin() + static_cast<std::ptrdiff_t>(i), kSpace);
    ++m_n;
    return i;
  }

  void Append(size_t b, size_t e) {
    m_c[e] = 0;
    m_starts.push_back(b);
  }

  std::vector<uint16_t>& m_c;
  std::vector<size_t>& m_starts;
  const CFontOZ& m_font;
  size_t m_n;
};

// The line's offset by the horizontal alignment (integer division toward zero for the centre);
// a left-aligned line is not measured.
int32_t AlignOffset(const CFontOZ& font, const uint16_t* line) {
  if (g_text.halign == 1) return -(font.TextWidth(line) / 2);
  if (g_text.halign == 2) return -font.TextWidth(line);
  return 0;
}

// The first line's y by the vertical alignment: lines x separation up (half of it for middle).
float AlignTop(float y, int32_t separation, int32_t lines) {
  if (g_text.valign == 1) return y - static_cast<float>((separation * lines) / 2);
  if (g_text.valign == 2) return y - static_cast<float>(separation * lines);
  return y;
}

// Draws every line with draw(font, line, x, y) at its aligned place.
template <typename DrawLine>
void DrawLines(float x, float y, char* text, int32_t separation, int32_t wrapWidth, DrawLine draw) {
  CFontOZ& font = ChooseFont();
  CTextLines lines;
  GR_Text_SplitLines(text, wrapWidth, lines);
  const int32_t s = Separation(separation, font);
  y = AlignTop(y, s, lines.Count());
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const uint16_t* const line = lines.Line(i);
    if (*line) draw(font, line, x + static_cast<float>(AlignOffset(font, line)), y);
    y += static_cast<float>(s);
  }
}

// The same along a turned line step, with the alignment offset along the turned baseline.
template <typename DrawLine>
void DrawLinesTransformed(float x, float y, char* text, int32_t separation, int32_t wrapWidth, float xScale,
                          float yScale, float angle, DrawLine draw) {
  CFontOZ& font = ChooseFont();
  CTextLines lines;
  GR_Text_SplitLines(text, wrapWidth, lines);
  const float r = GR_Text_TurnRadians(angle);
  const float sn = std::sin(r), cs = std::cos(r);
  const float s = static_cast<float>(Separation(separation, font));
  const float dx = sn * yScale * s, dy = cs * yScale * s;
  const float count = static_cast<float>(lines.Count());
  if (g_text.valign == 1) {
    x -= count * dx * 0.5f;
    y -= count * dy * 0.5f;
  } else if (g_text.valign == 2) {
    x -= count * dx;
    y -= count * dy;
  }
  for (int32_t i = 0; i < lines.Count(); ++i) {
    const uint16_t* const line = lines.Line(i);
    if (*line) {
      const float width = g_text.halign == 0 ? 0.0f : static_cast<float>(font.TextWidth(line));
      const float o = g_text.halign == 1 ? -(width * xScale * 0.5f) : g_text.halign == 2 ? -(width * xScale) : 0.0f;
      draw(font, line, x + o * cs, y - o * sn);
    }
    x += dx;
    y += dy;
  }
}

}  // namespace

void GR_Text_SetFont(int32_t index) {
  if (Font_Exists(index)) {
    g_text.currentFont = index;
    return;
  }
  GR_Text_CreateDebugFont();
  g_text.currentFont = -1;
}

void GR_Text_SetHAlign(int32_t value) { g_text.halign = value == 1 || value == 2 ? value : 0; }
void GR_Text_SetVAlign(int32_t value) { g_text.valign = value == 1 || value == 2 ? value : 0; }
int32_t GR_Text_GetFont() { return g_text.currentFont; }
int32_t GR_Text_GetHAlign() { return g_text.halign; }
int32_t GR_Text_GetVAlign() { return g_text.valign; }

void GR_Text_SplitLines(char* text, int32_t wrapWidth, CTextLines& lines) {
  lines.Clear();
  if (!text) return;
  const int n = String_HashToNewline(text);
  if (n <= 0) return;
  lines.m_buffer.resize(static_cast<size_t>(n) + 1);
  const char* p = text;
  for (int k = 0; k < n; ++k) lines.m_buffer[static_cast<size_t>(k)] = UTF8_NextChar(&p);
  lines.m_buffer[static_cast<size_t>(n)] = 0;
  Splitter splitter(lines.m_buffer, lines.m_starts, ChooseFont());
  if (wrapWidth < 0 || wrapWidth == kNoWrap) {
    splitter.Unwrapped();
  } else {
    splitter.Wrapped(wrapWidth);
  }
}

int32_t GR_Text_Width(char* text, int32_t wrapWidth) {
  const CFontOZ& font = ChooseFont();
  CTextLines lines;
  GR_Text_SplitLines(text, wrapWidth, lines);
  int32_t widest = 0;
  for (int32_t i = 0; i < lines.Count(); ++i) widest = std::max(widest, font.TextWidth(lines.Line(i)));
  return widest;
}

int32_t GR_Text_Height(char* text, int32_t separation, int32_t wrapWidth) {
  const CFontOZ& font = ChooseFont();
  CTextLines lines;
  GR_Text_SplitLines(text, wrapWidth, lines);
  if (lines.Count() == 0) return 0;
  return font.TextHeight(nullptr) + Separation(separation, font) * (lines.Count() - 1);
}

void GR_Text_Draw(float x, float y, char* text, int32_t separation, int32_t wrapWidth) {
  const TextSpan span;
  const uint32_t colour = GR_Draw_GetColour() & 0xFFFFFF;
  const float alpha = GR_Draw_GetAlpha();
  DrawLines(x, y, text, separation, wrapWidth, [&](CFontOZ& font, const uint16_t* line, float lx, float ly) {
    font.DrawString(lx, ly, line, colour, alpha);
  });
}

void GR_Text_DrawTransformed(float x, float y, char* text, int32_t separation, int32_t wrapWidth, float xScale,
                             float yScale, float angle) {
  const TextSpan span;
  const uint32_t colour = GR_Draw_GetColour() & 0xFFFFFF;
  const float alpha = GR_Draw_GetAlpha();
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xScale, yScale, angle,
                       [&](CFontOZ& font, const uint16_t* line, float lx, float ly) {
                         font.DrawStringTransformed(lx, ly, line, xScale, yScale, angle, colour, alpha);
                       });
}

void GR_Text_DrawColour(float x, float y, char* text, int32_t separation, int32_t wrapWidth, uint32_t colour1,
                        uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha) {
  DrawLines(x, y, text, separation, wrapWidth, [&](CFontOZ& font, const uint16_t* line, float lx, float ly) {
    font.DrawStringColour(lx, ly, line, colour1, colour2, colour3, colour4, alpha);
  });
}

void GR_Text_DrawTransformedColour(float x, float y, char* text, int32_t separation, int32_t wrapWidth, float xScale,
                                   float yScale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                                   uint32_t colour4, float alpha) {
  DrawLinesTransformed(x, y, text, separation, wrapWidth, xScale, yScale, angle,
                       [&](CFontOZ& font, const uint16_t* line, float lx, float ly) {
                         font.DrawStringTransformedColour(lx, ly, line, xScale, yScale, angle, colour1, colour2,
                                                          colour3, colour4, alpha);
                       });
}

char* GR_Text_FromValue(const ScriptValue* value) { return Value_ToNewText(value); }

CFontOZ* GR_Text_CreateDebugFont() {
  if (!g_text.debugFont) g_text.debugFont = DebugFont_Create();
  return g_text.debugFont.get();
}

void GR_Text_Reset() {
  g_text.currentFont = -1;
  g_text.halign = 0;
  g_text.valign = 0;
  g_text.fontInUse = nullptr;
  GR_Draw_ResetColour();
}

void GR_Text_Shutdown() {
  g_text.fontInUse = nullptr;
  g_text.debugFont.reset();
  GR_Text_Reset();
}

void Text_ResetState() { GR_Text_Shutdown(); }
