// The built-in debug font: its glyph table's fixed entries and line heights, and the font made
// over the embedded debug image.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>

#include "Files/Font/DebugFont.h"
#include "Files/Font/DebugFontGlyphs.h"
#include "Files/Font/Font.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Support/RecordingGraphics.h"

namespace {

// Checks the glyph table on its own first, then the font built from it. A table entry is read as
// bytes in the order x, y, width, height, and codes outside the table's range give null. The font
// repeats those figures: its line height equals the tallest entry, 15. Making the font needs a
// graphics device and the registered embedded images, so the second test sets up both beforehand.
struct Entry {
  int code;
  uint8_t x, y, width, height;
};

TEST(DebugFontGlyphsTest, FixedEntriesAndLineHeights) {
  for (const Entry& e : {Entry{' ', 255, 2, 7, 13}, Entry{'A', 14, 32, 11, 13}, Entry{'M', 144, 32, 12, 13},
                         Entry{'P', 1, 48, 11, 15}, Entry{'@', 1, 32, 13, 13}}) {
    const uint8_t* g = DebugFont_GlyphEntry(e.code);
    ASSERT_NE(g, nullptr) << e.code;
    EXPECT_EQ((std::array<int, 4>{g[0], g[1], g[2], g[3]}), (std::array<int, 4>{e.x, e.y, e.width, e.height}))
        << "code " << e.code;
  }
  int tallest = 0;
  // Both ends are included, and the entry is read without a null check, so every code in the range
  // must have one.
  for (int code = kDebugFontFirst; code <= kDebugFontLast; ++code)
    tallest = std::max<int>(tallest, DebugFont_GlyphEntry(code)[3]);
  EXPECT_EQ(tallest, 15);
  // 31 and 137 sit just outside the range 32 to 136.
  for (const int code : {-1, 0, 31, 137, 255, 0x25AF}) EXPECT_EQ(DebugFont_GlyphEntry(code), nullptr) << code;
}

TEST(DebugFontTest, GlyphsOverItsOwnPageOfTheDebugImage) {
  CRecordingGraphics graphics;
  GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
  const std::unique_ptr<CFontOZ> font = DebugFont_Create();
  // The registration is global, so it is withdrawn once the font has been made.
  GR_RegisterEmbeddedImages(nullptr, 0);

  EXPECT_STREQ(font->Name(), "debug");
  // One glyph for each code: 136 - 32 + 1 = 105.
  EXPECT_EQ(font->GlyphCount(), 105);
  EXPECT_EQ(font->first, 32);
  EXPECT_EQ(font->last, 136);
  EXPECT_EQ(font->lineHeight, 15);
  EXPECT_EQ(font->size, 10);
  EXPECT_EQ(font->antialias, 3u);
  EXPECT_FLOAT_EQ(font->edgeExpansion, 0.5f);
  const FontGlyph* m = font->GetGlyph('M');
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(m->x, 144);
  // The advance equals the width of 12 in the table's entry for 'M'.
  EXPECT_EQ(m->shift, 12);
  EXPECT_EQ(m->offset, 0);
  EXPECT_EQ(font->GetGlyph(200), nullptr) << "no U+25AF to stand in";

  ASSERT_TRUE(GR_Texture_Exists(font->textureId));
  EXPECT_EQ(GR_Texture_Entry(font->textureId)->width, 256);
  ASSERT_NE(font->pageItem, nullptr);
  EXPECT_EQ(font->pageItem->sourceWidth, 256);
  EXPECT_EQ(font->pageItem->boundingHeight, 128);
  EXPECT_EQ(font->pageItem->texture, font->textureId);
}

}  // namespace
