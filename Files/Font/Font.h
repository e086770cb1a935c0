#pragma once
// A font: a sorted set of glyphs, each a rectangle of a glyph image with the metrics that lay out
// a line. Data fonts read their "FONT" record here and use their glyph records and their
// texture-page entry in place inside the game data; sprite fonts are built from a sprite's frames
// (one glyph per frame); file fonts are rendered from a font file through FreeType. Main thread
// only.
//
// Built so far: data fonts, sprite fonts, glyph look-up and the textures of alpha maps. Rendering
// file fonts (the FreeType glyphs and their glyph cache) and drawing text come with the text
// subsystem.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "Files/Resource/OwnedText.h"

class CRecordReader;
struct CTexturePage;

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
  // antialias 3; the glyphs come from the file (not built yet: the font has none).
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
  // Frees the name, the glyphs it owns and its texture; scales 1, size 12, not bold or italic,
  // first 32, last 128, sprite -1, edge expansion 0, texture -1, line height 0.
  void Clear();
  // A texture from the alpha map, for a font that is no sprite font, has a name and an alpha
  // map (none of the loaders here makes one); other fonts keep none.
  void CreateTexture();
  void FreeTexture();

  // The glyph of a character (binary search); a missing one falls back to U+25AF when the font
  // has it, else null.
  const FontGlyph* GetGlyph(uint16_t character) const;
  // For scripts: the page entry's handle when there is one, else the texture id.
  int64_t GetTexture() const;

  int32_t GlyphCount() const { return static_cast<int32_t>(m_glyphs.size()); }
  const FontGlyph* Glyph(int32_t i) const { return m_glyphs[static_cast<size_t>(i)]; }
  const char* Name() const { return m_name.Get(); }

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
  COwnedText m_name;
  std::vector<const FontGlyph*> m_glyphs;   // sorted by character
  std::vector<FontGlyph> m_ownGlyphs;       // glyphs not in the game data (sprite fonts, the debug font)
  std::unique_ptr<CTexturePage> m_ownPage;  // the debug font's page entry
};
