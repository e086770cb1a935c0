// The glyph cache's arithmetic and its bitmap copy: the texture side and cell count of a face's
// cells, and FreeType bitmaps of every pixel mode copied into a cell, cut to it.
#include "Files/Font/GlyphCache.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(GlyphCacheTest, TheSideHoldsTwentyCellsAndNeverOverflows) {
  struct Case {
    int32_t cellWidth, cellHeight;
    int64_t side;
  };
  constexpr int64_t kLimit = 8192;
  for (const Case& c : {Case{13, 16, 512}, Case{187, 116, 1024}, Case{1204, 2328, 8192}, Case{3748, 2328, 16384},
                        Case{112441, 69844, 16384}}) {
    EXPECT_EQ(GlyphCache_Side(c.cellWidth, c.cellHeight, kLimit), c.side) << c.cellWidth << " x " << c.cellHeight;
  }
  EXPECT_EQ(GlyphCache_CellCount(512, 512, 13, 16), 33 * 28);
}

// A bitmap of the given mode and rows of bytes.
struct Bitmap {
  std::vector<uint8_t> bytes;
  FT_Bitmap bitmap{};
  Bitmap(unsigned char mode, int width, int rows, int pitch, std::vector<uint8_t> data) : bytes(std::move(data)) {
    bitmap.pixel_mode = mode;
    bitmap.width = static_cast<unsigned>(width);
    bitmap.rows = static_cast<unsigned>(rows);
    bitmap.pitch = pitch;
    bitmap.buffer = bytes.data();
  }
};

// The alpha bytes of a cell's pixels, rows of the given width.
std::vector<uint32_t> Alphas(const std::vector<uint32_t>& pixels) {
  std::vector<uint32_t> out;
  for (const uint32_t p : pixels) out.push_back(p >> 24);
  return out;
}

TEST(GlyphCacheTest, EveryPixelModeGivesItsCoverageAndFullCoverageIs255) {
  struct Case {
    const char* name;
    Bitmap bitmap;
    std::vector<uint32_t> alphas;  // the first row of a 4-pixel-wide cell
  };
  const Case cases[] = {
      {"mono", Bitmap(FT_PIXEL_MODE_MONO, 4, 1, 1, {0xA0}), {255, 0, 255, 0}},
      {"2-bit", Bitmap(FT_PIXEL_MODE_GRAY2, 4, 1, 1, {0xE4}), {255, 170, 85, 0}},
      {"4-bit", Bitmap(FT_PIXEL_MODE_GRAY4, 4, 1, 2, {0xF8, 0x10}), {255, 136, 17, 0}},
      {"grey", Bitmap(FT_PIXEL_MODE_GRAY, 4, 1, 4, {255, 128, 1, 0}), {255, 128, 1, 0}},
      {"BGRA is left as cleared", Bitmap(FT_PIXEL_MODE_BGRA, 1, 1, 4, {9, 9, 9, 9}), {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> cell(4, 0x00FFFFFF);
    GlyphCache_CopyBitmap(c.bitmap.bitmap, 0, cell.data(), 4, 4, 1);
    EXPECT_EQ(Alphas(cell), c.alphas) << c.name;
    for (const uint32_t p : cell) EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << c.name << ": white";
  }
}

TEST(GlyphCacheTest, BitmapsAreCutToTheirCell) {
  // A 3 x 3 cell inside a 5 x 5 texture at (1, 1); bitmaps of 5 x 5 full pixels.
  const Bitmap full(FT_PIXEL_MODE_GRAY, 5, 5, 5, std::vector<uint8_t>(25, 255));
  const Bitmap upward(FT_PIXEL_MODE_GRAY, 5, 5, -5, std::vector<uint8_t>(25, 255));
  for (const int32_t top : {-2, 0, 2}) {
    for (const Bitmap* b : {&full, &upward}) {
      std::vector<uint32_t> texture(25, 0x00FFFFFF);
      GlyphCache_CopyBitmap(b->bitmap, top, texture.data() + 5 + 1, 5, 3, 3);
      for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 5; ++x) {
          const bool inCell = x >= 1 && x <= 3 && y >= 1 && y <= 3 && y - 1 >= top;
          EXPECT_EQ(texture[static_cast<size_t>(y * 5 + x)] >> 24, inCell ? 255u : 0u)
              << "top " << top << " pitch " << b->bitmap.pitch << " at (" << x << ", " << y << ")";
        }
      }
    }
  }
}

}  // namespace
