/*
 * Builds a font from a table of four-byte glyph entries and one embedded image. DebugFont_Create
 * makes the texture and passes its id to the constructor, which covers the whole image with one
 * page and expands the entries into glyph records. The font owns both page and records; pageItem
 * and m_glyphs merely point at them.
 */
#include "Files/Font/DebugFont.h"

#include "Files/Font/DebugFontGlyphs.h"
#include "Files/Font/Font.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/TextureTable.h"

namespace {

constexpr int32_t kDebugFontSize = 10;
constexpr uint32_t kDebugFontAntialias = 3;
// Each drawn quad and its texture rectangle grow by half a pixel on every side, so filtering at
// the glyph's edge samples the glyph's own border.
constexpr float kDebugFontEdgeExpansion = 0.5f;

}  // namespace

CFontOZ::CFontOZ(const uint8_t (*table)[4], int32_t firstCode, int32_t lastCode, int32_t texture) {
  Clear();
  m_name.Set("debug");
  size = kDebugFontSize;
  charset = 0;
  antialias = kDebugFontAntialias;
  first = firstCode;
  last = lastCode;
  edgeExpansion = kDebugFontEdgeExpansion;
  textureId = texture;
  textureWidth = kDebugFontImageWidth;
  textureHeight = kDebugFontImageHeight;
  const int16_t width = static_cast<int16_t>(kDebugFontImageWidth);
  const int16_t height = static_cast<int16_t>(kDebugFontImageHeight);
  m_ownPage = std::make_unique<CTexturePage>(
      CTexturePage{0, 0, width, height, 0, 0, width, height, width, height, static_cast<int16_t>(texture)});
  pageItem = m_ownPage.get();
  // The table needs lastCode - firstCode + 1 entries: with firstCode 32, code 65 reads entry 33. A
  // null table yields no glyphs.
  for (int32_t code = firstCode; table && code <= lastCode; ++code) {
    const uint8_t* entry = table[code - firstCode];
    const FontGlyph glyph{static_cast<uint16_t>(code), entry[0], entry[1], entry[2], entry[3], entry[2], 0, 0};
    m_ownGlyphs.push_back(glyph);
    if (glyph.height > lineHeight) lineHeight = glyph.height;
  }
  // Pointers are taken in a second pass because a growing vector may move its elements, leaving
  // earlier addresses dangling.
  for (const FontGlyph& glyph : m_ownGlyphs) m_glyphs.push_back(&glyph);
}

std::unique_ptr<CFontOZ> DebugFont_Create() {
  // Stays -1 when no image can be made.
  int32_t texture = -1;
  if (Texture* image = GR_CreateEmbeddedTexture(kEmbeddedDebugFontImage)) {
    texture = GR_Texture_Attach(image, kDebugFontImageWidth, kDebugFontImageHeight);
  }
  return std::make_unique<CFontOZ>(g_DebugFontGlyphTable, kDebugFontFirst, kDebugFontLast, texture);
}
