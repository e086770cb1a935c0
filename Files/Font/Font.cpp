#include "Files/Font/Font.h"

#include <algorithm>

#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/NotBuilt.h"
#include "Files/Support/Utf8.h"

namespace {

constexpr int64_t kRecordHeaderBytes = 44;  // up to the glyph count
constexpr int64_t kKerningPairBytes = 4;
constexpr uint16_t kSpace = 32;
// Widest shift of a sprite font before any glyph is seen.
constexpr int32_t kNoShiftYet = -999;
// The file font's defaults.
constexpr int32_t kFileFontLastCharacter = 255;
constexpr uint32_t kFileFontAntialias = 3;

bool OnTwoByteBoundary(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 1) == 0; }

}  // namespace

CFontOZ::CFontOZ() { Clear(); }

CFontOZ::CFontOZ(const char* file, int32_t fontSize, bool isBold, bool isItalic, int32_t firstCharacter,
                 int32_t lastCharacter) {
  Clear();
  m_name.Set(file);
  size = fontSize;
  bold = isBold;
  italic = isItalic;
  first = std::max(firstCharacter, 0);
  last = std::min(lastCharacter, kFileFontLastCharacter);
  charset = 0;
  antialias = kFileFontAntialias;
  NotBuilt_Say("FONTS", "fonts rendered from font files (FreeType glyphs and their glyph cache)",
               "such a font has no glyphs and draws nothing");
  if (textureId < 0) CreateTexture();
}

CFontOZ::CFontOZ(int32_t spriteIndex, const char* characterMap, bool proportional, int32_t separation) {
  Clear();
  const CSprite* const source = Sprite_Exists(spriteIndex) ? Sprite_Data(spriteIndex) : nullptr;
  if (!source) return;
  sprite = spriteIndex;

  std::vector<uint16_t> characters;
  bool hasSpace = false;
  for (const char* p = characterMap; p && *p;) {
    const uint16_t c = UTF8_NextChar(&p);
    characters.push_back(c);
    hasSpace = hasSpace || c == kSpace;
  }
  const int64_t frames = std::max(source->frameCount, 0);
  const int64_t mapped = std::min<int64_t>(static_cast<int64_t>(characters.size()), frames);
  const int64_t count = mapped + (hasSpace ? 0 : 1);

  m_ownGlyphs.reserve(static_cast<size_t>(count));
  int32_t widestShift = kNoShiftYet;
  for (int64_t j = 0; j < count; ++j) {
    const bool added = j == mapped;
    int32_t left = 0;
    int32_t right = source->width;
    const CTexturePage* const entry =
        static_cast<size_t>(j) < source->pageEntries.size() ? source->pageEntries[static_cast<size_t>(j)] : nullptr;
    if (j < frames && proportional && entry) {
      left = entry->targetX;
      right = left + entry->targetWidth;
    }
    FontGlyph glyph{};
    glyph.character = added ? kSpace : characters[static_cast<size_t>(j)];
    glyph.width = static_cast<int16_t>(j);
    glyph.height = static_cast<int16_t>(source->height);
    glyph.shift = static_cast<int16_t>(separation + right - left);
    glyph.offset = static_cast<int16_t>(-left);
    if (!added && glyph.character != kSpace) widestShift = std::max<int32_t>(widestShift, glyph.shift);
    m_ownGlyphs.push_back(glyph);
  }
  if (!hasSpace) m_ownGlyphs.back().shift = static_cast<int16_t>(widestShift);
  lineHeight = source->height;

  std::stable_sort(m_ownGlyphs.begin(), m_ownGlyphs.end(),
                   [](const FontGlyph& a, const FontGlyph& b) { return a.character < b.character; });
  for (const FontGlyph& glyph : m_ownGlyphs) m_glyphs.push_back(&glyph);
  first = m_ownGlyphs.front().character;
  last = first + static_cast<int32_t>(m_ownGlyphs.size());
}

CFontOZ::~CFontOZ() { Clear(); }

void CFontOZ::Clear() {
  m_name.Adopt(nullptr);
  m_glyphs.clear();
  m_ownGlyphs.clear();
  FreeTexture();
  alphaMap.clear();
  xScale = yScale = 1.0f;
  size = 12;
  bold = italic = 0;
  first = 32;
  last = 128;
  sprite = -1;
  edgeExpansion = 0.0f;
  lineHeight = 0;
}

bool CFontOZ::LoadFromChunk(CRecordReader& reader, int64_t at) {
  Clear();
  if (!reader.Has(at, kRecordHeaderBytes, "a font record")) return false;
  const char* const typeface = reader.TextAt(at + 4);
  const uint32_t itemAt = reader.U32(at + 28);
  if (!TexturePage_EntryAt(reader.Chunk(), itemAt, &pageItem)) {
    return reader.Fail("a font names a texture page entry at offset %u outside the game data", itemAt);
  }
  size = reader.I32(at + 8);
  bold = reader.U32(at + 12) != 0;
  italic = reader.U32(at + 16) != 0;
  // Bits 0-15 the first character, 16-23 the character set, 24-31 the antialiasing level + 1.
  const uint32_t range = reader.U32(at + 20);
  if ((range >> 16) & 0xFF) charset = (range >> 16) & 0xFF;
  if (range >> 24) antialias = (range >> 24) - 1;
  first = static_cast<int32_t>(range & 0xFFFF);
  last = reader.I32(at + 24);
  textureWidth = pageItem ? pageItem->sourceWidth : 0;
  textureHeight = pageItem ? pageItem->sourceHeight : 0;
  xScale = reader.F32(at + 32);
  yScale = reader.F32(at + 36);
  const uint32_t glyphs = reader.U32(at + 40);
  if (!reader.HasList(at + kRecordHeaderBytes, glyphs, "a font's glyph list")) return false;
  m_glyphs.reserve(glyphs);
  for (uint32_t i = 0; i < glyphs; ++i) {
    const uint32_t glyphAt = reader.U32(at + kRecordHeaderBytes + 4 * int64_t{i});
    if (!reader.Has(glyphAt, sizeof(FontGlyph), "a font glyph")) return false;
    const auto* const glyph = reinterpret_cast<const FontGlyph*>(reader.Chunk().Data() + glyphAt);
    if (!OnTwoByteBoundary(glyph))
      return reader.Fail("the font glyph at offset %u is not on a 2-byte boundary", glyphAt);
    if (glyph->kerningCount < 0 || !reader.Has(int64_t{glyphAt} + sizeof(FontGlyph),
                                               kKerningPairBytes * glyph->kerningCount, "a glyph's kerning")) {
      return reader.Fail("the font glyph at offset %u has %d kerning pairs", glyphAt, glyph->kerningCount);
    }
    m_glyphs.push_back(glyph);
    lineHeight = std::max<int32_t>(lineHeight, glyph->height);
  }
  if (reader.Failed()) return false;
  m_name.Set(typeface);
  return true;
}

void CFontOZ::CreateTexture() {
  FreeTexture();
  const char* const name = Name();
  if (sprite != -1 || !name || !*name || alphaMap.empty()) return;
  textureId =
      GR_Texture_CreateFromAlpha(textureWidth, textureHeight, alphaMap.data(), static_cast<int64_t>(alphaMap.size()));
}

void CFontOZ::FreeTexture() {
  if (GR_Texture_Exists(textureId)) GR_Texture_Free(textureId);
  textureId = -1;
}

const FontGlyph* CFontOZ::GetGlyph(uint16_t character) const {
  int32_t low = 0;
  int32_t high = GlyphCount() - 1;
  while (low <= high) {
    const int32_t middle = low + (high - low) / 2;
    const uint16_t found = m_glyphs[static_cast<size_t>(middle)]->character;
    if (found == character) return m_glyphs[static_cast<size_t>(middle)];
    if (found < character)
      low = middle + 1;
    else
      high = middle - 1;
  }
  return character == kFontMissingGlyph ? nullptr : GetGlyph(kFontMissingGlyph);
}

int64_t CFontOZ::GetTexture() const { return pageItem ? TexturePage_Handle(pageItem) : textureId; }
