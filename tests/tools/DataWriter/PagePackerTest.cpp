// Packing images onto several pages: each kept rectangle surrounded by its repeated edge, pages
// no larger than asked, entries in order across pages, an image too large refused.
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

// Packs generated images with DataWriter::PackPages, decodes the PNG of each page and compares its
// pixels with the sources. Numbered makes images whose pixels tell where they came from, so a
// shifted, swapped or badly trimmed image shows up as a wrong colour. Decode returns a Page, whose
// At reads one pixel by column and row. The tests cover the repeated edge, the spread over several
// pages and the size limit.
struct Page {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  uint32_t At(int32_t x, int32_t y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// The checks are EXPECT because googletest's ASSERT macros cannot be used in a function that
// returns a value.
Page Decode(const std::vector<uint8_t>& png) {
  png_image image{};
  // libpng's simplified reader needs a zeroed structure with its version set before reading
  // begins.
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
  image.format = PNG_FORMAT_BGRA;  // little-endian words read back as 0xAARRGGBB
  Page page{static_cast<int32_t>(image.width), static_cast<int32_t>(image.height), {}};
  page.pixels.resize(static_cast<size_t>(page.width) * page.height);
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, page.pixels.data(), 0, nullptr));
  return page;
}

// An image whose every pixel differs: opaque, with (x, y) in its colour.
DataWriter::PageImageSource Numbered(int32_t width, int32_t height, uint32_t tag) {
  // With tag 3, the pixel at x 2, y 1 is 0xFF030102. Sides must stay within 256, or x would run
  // into the bits of y.
  DataWriter::PageImageSource image{width, height, {}};
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x)
      image.pixels.push_back(0xFF000000u | tag << 16 | static_cast<uint32_t>(y << 8 | x));
  }
  return image;
}

TEST(PagePackerTest, EachImageKeepsTwoPixelsOfItsOwnEdgeAround) {
  DataWriter::PageImageSource trimmed = Numbered(6, 5, 3);
  for (int32_t x = 0; x < 6; ++x) trimmed.pixels[static_cast<size_t>(x)] = 0;  // a clear top row is trimmed
  const std::vector<DataWriter::PageImageSource> images = {Numbered(4, 3, 1), Numbered(2, 7, 2), trimmed};
  // Page numbers start at the given 5. Default options are used, so this also fixes the default
  // edge at two pixels.
  const std::vector<DataWriter::PackedPage> pages = DataWriter::PackPages(images, 5, {});
  ASSERT_EQ(pages.size(), 1u);
  ASSERT_EQ(pages[0].entries.size(), 3u);
  const Page page = Decode(pages[0].image.data);
  for (size_t i = 0; i < images.size(); ++i) {
    const DataWriter::TexturePageEntry& e = pages[0].entries[i];
    EXPECT_EQ(e.page, 5);
    // Trimming does not change the bounding size, which stays that of the source image.
    EXPECT_EQ(e.boundingWidth, images[i].width);
    // Room for the edge is needed on the left and top; the loop below reads from two pixels before
    // the rectangle.
    EXPECT_GE(e.sourceX, 2);
    EXPECT_GE(e.sourceY, 2);
    for (int32_t y = -2; y < e.sourceHeight + 2; ++y) {
      for (int32_t x = -2; x < e.sourceWidth + 2; ++x) {
        // Clamping sends an edge position to the nearest kept pixel, and the target offset turns
        // that into a source position. For the trimmed image, y = -2 becomes 0 and then row 1, the
        // first row kept.
        const int32_t cx = std::clamp(x, 0, e.sourceWidth - 1) + e.targetX;
        const int32_t cy = std::clamp(y, 0, e.sourceHeight - 1) + e.targetY;
        ASSERT_EQ(page.At(e.sourceX + x, e.sourceY + y),
                  images[i].pixels[static_cast<size_t>(cy) * images[i].width + cx])
            << "image " << i << " at " << x << ", " << y;
      }
    }
  }
  EXPECT_EQ(pages[0].entries[2].targetY, 1);
  EXPECT_EQ(pages[0].entries[2].sourceHeight, 4);
}

TEST(PagePackerTest, ImagesGoOnAsManyPagesAsTheLimitNeedsInOrder) {
  std::vector<DataWriter::PageImageSource> images;
  for (uint32_t i = 0; i < 7; ++i) images.push_back(Numbered(20, 20, i));
  const std::vector<DataWriter::PackedPage> pages = DataWriter::PackPages(images, 2, {.edge = 2, .maxSide = 50});
  ASSERT_EQ(pages.size(), 2u);  // 24 x 24 each with its edge: two shelves of two on a 50 x 50 page
  EXPECT_EQ(pages[0].entries.size(), 4u);
  // This index runs on across the pages, which is how the order is checked.
  size_t image = 0;
  for (size_t p = 0; p < pages.size(); ++p) {
    const Page page = Decode(pages[p].image.data);
    EXPECT_LE(page.width, 50);
    EXPECT_LE(page.height, 50);
    for (const DataWriter::TexturePageEntry& e : pages[p].entries) {
      EXPECT_EQ(e.page, static_cast<int16_t>(2 + p));
      // The first pixel carries the image's tag, so it tells which image lies here.
      EXPECT_EQ(page.At(e.sourceX, e.sourceY), images[image++].pixels[0]);
    }
  }
  EXPECT_EQ(image, images.size());
}

TEST(PagePackerTest, AnImageLargerThanAPageIsRefused) {
  // An edge on both sides adds 4: 47 makes 51 and is refused, while 46 makes exactly 50 and fits.
  EXPECT_THROW(DataWriter::PackPages({Numbered(47, 10, 0)}, 0, {.edge = 2, .maxSide = 50}), DataWriter::WriterError);
  EXPECT_NO_THROW(DataWriter::PackPages({Numbered(46, 46, 0)}, 0, {.edge = 2, .maxSide = 50}));
}

}  // namespace
