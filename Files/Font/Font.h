#pragma once
// A font: a sorted set of glyphs, each a rectangle of a glyph image with the metrics that lay out
// a line. Data fonts read their "FONT" record here and use their glyph records and their
// texture-page entry in place inside the game data; sprite fonts are built from a sprite's frames
// (one glyph per frame); file fonts are rendered from a font file through FreeType. Main thread
// only.
//
// Each font measures its lines and draws them (textured quads into the vertex batch, or sprite
// frames for a sprite font); the text layer (Files/Graphics/Text.h) splits text into lines.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Resource/OwnedText.h"

class CGlyphCache;
class CRecordReader;
struct CTexturePage;
struct FT_FaceRec_;
struct GlyphCell;

// One glyph, 16 bytes of little-endian i16 fields, then kerningCount pairs {i16 other, i16
// amount}; the same layout in the game data and in memory.
struct FontGlyph {
  uint16_t character;  // UTF-16 code unit
  int16_t x, y;        // top-left in the glyph image, from the page entry's source origin
  int16_t width;       // image size; a sprite font keeps the frame index here
  int16_t height;
  int16_t shift;   // advance to the next character
  int16_t offset;  // pen position to the image's left edge
  int16_t kerningCount;
};
static_assert(sizeof(FontGlyph) == 16 && alignof(FontGlyph) == 2, "the record layout of the game data");

// The glyph a missing character falls back to, when the font has it.
constexpr uint16_t kFontMissingGlyph = 0x25AF;

class CFontOZ {
 public:
  // An empty data font (then LoadFromChunk).
  CFontOZ();
  // A file font "font_add": name = file, first at least 0, last at most 255, charset 0,
  // antialias 3; every character of the file's charmap gets a glyph (LoadFreeType), whatever
  // first and last say.
  CFontOZ(const char* file, int32_t size, bool bold, bool italic, int32_t first, int32_t last);
  // A sprite font: one glyph per character of the UTF-8 map, drawn with the sprite's frame of the
  // same position; a space is added when the map has none. A sprite that does not exist leaves
  // the font empty with sprite -1.
  CFontOZ(int32_t sprite, const char* characterMap, bool proportional, int32_t separation);
  // The built-in debug font (Files/Font/DebugFont.cpp): one glyph per code first..last from the
  // table's {x, y, width, height} entries (entry i for code first + i), shift = width, over a
  // page entry of its own that covers the whole 256 x 128 debug image of texture entry texture
  // (the font's own; -1 for none).
  CFontOZ(const uint8_t (*table)[4], int32_t first, int32_t last, int32_t texture);
  ~CFontOZ();
  CFontOZ(const CFontOZ&) = delete;
  CFontOZ& operator=(const CFontOZ&) = delete;

  // Reads the "FONT" record at container offset at. False after the chunk's error for a record,
  // page entry or glyph record that does not lie inside the data.
  bool LoadFromChunk(CRecordReader& reader, int64_t at);
  // Builds a file font's glyphs from the file its name names, looked for in the save area, then
  // beside the program: a hand-made space, then one glyph per charmap character below U+10000
  // (not yet in the glyph cache), sorted; the glyph cache's texture becomes the font's texture.
  // A file that cannot be found or opened, a FreeType failure, or a glyph cache larger than the
  // device's largest texture is logged ("FreeType :: ...") and leaves the font without glyphs.
  void LoadFreeType();
  // Frees the name, the glyphs it owns, the file data, the FreeType face, the glyph cache and its
  // texture; scales 1, size 12, not bold or italic, first 32, last 128, sprite -1, edge
  // expansion 0, texture -1, line height 0.
  void Clear();
  // A texture from the alpha map, for a font that is no sprite font, has a name and an alpha
  // map (none of the loaders here makes one); other fonts keep none, and a file font keeps its
  // glyph cache's.
  void CreateTexture();
  // Frees the font's texture; a file font's glyph cache goes with it, so its text draws nothing.
  void FreeTexture();

  // The glyph of a character (binary search); a missing one falls back to U+25AF when the font
  // has it, else null. A file font's glyph is rendered into the glyph cache when it is not there
  // and its cell is stamped with the current frame. The glyph's x and y stay valid until the next
  // look-up of another glyph.
  const FontGlyph* GetGlyph(uint16_t character);
  // The same glyph without touching the glyph cache (measuring needs no image).
  const FontGlyph* FindGlyph(uint16_t character) const;
  // The glyph's advance in pixels, 0 without a glyph.
  int32_t GetShift(uint16_t character) const;
  // The sum of the shifts of a 0-ended 16-bit line (unscaled pixels, no kerning); 0 for null.
  int32_t TextWidth(const uint16_t* text) const;
  // The line height, whatever the text.
  int32_t TextHeight(const uint16_t* text) const;

  // Drawing one 0-ended line with its pen starting at (x, y); Files/Font/FontDraw.cpp. Colours
  // are script colours (0x00BBGGRR), alpha 0..1, angles in degrees. The plain forms use the
  // font's own scale; the colour forms mix colour 1 to 2 along the top and 4 to 3 along the
  // bottom by the pen's share of the line's width.
  void DrawString(float x, float y, const uint16_t* text, uint32_t colour, float alpha);
  void DrawStringTransformed(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                             uint32_t colour, float alpha);
  void DrawStringColour(float x, float y, const uint16_t* text, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                        uint32_t colour4, float alpha);
  void DrawStringTransformedColour(float x, float y, const uint16_t* text, float xScale, float yScale, float angle,
                                   uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4, float alpha);
  // For scripts: the page entry's handle when there is one, else the texture id.
  int64_t GetTexture() const;

  int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
  const FontGlyph* Glyph(int32_t i) const { return m_glyphs[static_cast<size_t>(i)]; }
  const char* Name() const { return m_name.Get(); }
  // A file font's glyph cache (null for other fonts).
  const CGlyphCache* GlyphCache() const { return m_cache.get(); }

  int32_t size = 12;
  uint8_t bold = 0;
  uint8_t italic = 0;
  uint32_t charset = 0;
  uint32_t antialias = 0;
  int32_t first = 32;
  int32_t last = 128;
  int32_t sprite = -1;
  int32_t textureWidth = 0;
  int32_t textureHeight = 0;
  int32_t lineHeight = 0;
  std::vector<uint8_t> alphaMap;  // source of the font's own texture; empty when none
  int32_t textureId = -1;
  CTexturePage* pageItem = nullptr;  // in the game data, not owned
  float xScale = 1.0f;
  float yScale = 1.0f;
  float edgeExpansion = 0.0f;

 private:
  struct BlockRelease {
    void operator()(void* block) const;
  };
  int32_t FindIndex(uint16_t character) const;
  bool ReadFontFile();
  bool OpenFace();
  void MakeFileGlyphs();
  bool MakeGlyphCache();
  void ForgetFileFont();
  template <typename Emit>
  void DrawGlyphs(const uint16_t* text, Emit emit);

  COwnedText m_name;
  std::vector<const FontGlyph*> m_glyphs;          // sorted by character
  std::vector<FontGlyph> m_ownGlyphs;              // glyphs not in the game data (sprite, file and debug fonts)
  std::unique_ptr<CTexturePage> m_ownPage;         // the debug font's page entry
  std::unique_ptr<void, BlockRelease> m_fileData;  // the font file, while the face lives
  int64_t m_fileSize = 0;
  FT_FaceRec_* m_face = nullptr;
  // Pixels a cache cell needs for the widest and deepest glyph of the charmap (file fonts).
  int64_t m_cellNeedWidth = 0;
  int64_t m_cellNeedHeight = 0;
  std::unique_ptr<CGlyphCache> m_cache;
  std::vector<GlyphCell*> m_cells;  // per glyph: its cache cell (file fonts only)
};
