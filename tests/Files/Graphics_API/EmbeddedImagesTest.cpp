// The embedded image table: textures from its entries, and entries or counts that lie outside it.
#include "Files/Graphics_API/EmbeddedImages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Font/DebugFontGlyphs.h"
#include "Files/Graphics/Images.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/Textures.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"

namespace {

// Appends the value lowest byte first, the order of the table's fields: 1000000 (0x000F4240)
// becomes 40 42 0F 00.
void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A table of the given images; entry `broken` (if any) points past the table's end.
Bytes Table(const std::vector<Bytes>& images, int broken = -1) {
  Bytes table;
  Put32(table, static_cast<uint32_t>(images.size()));
  // Offsets count from the start of the table, past the 4-byte count and 8 bytes (size, offset)
  // per image; with two images the first one starts at 20.
  uint32_t offset = 4 + 8 * static_cast<uint32_t>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    Put32(table, static_cast<uint32_t>(images[i].size()));
    // Adding the image's size to this offset wraps around in 32 bits to a small number, so a
    // bounds check that merely compares that sum with the table size would let the entry through.
    Put32(table, static_cast<int>(i) == broken ? 0xFFFFFFF0u : offset);
    // Advances for the broken entry too, so the entries after it still point at their own bytes.
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const Bytes& image : images) table.insert(table.end(), image.begin(), image.end());
  return table;
}

class EmbeddedImagesTest : public ::testing::Test {
 protected:
  // The registered table is global state, while the tests' tables are locals; registering null
  // drops the reference between tests.
  void TearDown() override { GR_RegisterEmbeddedImages(nullptr, 0); }
  CRecordingGraphics m_graphics;
  RunnerLogCapture m_log;
};

TEST_F(EmbeddedImagesTest, EntriesBecomeTextures) {
  const Bytes table =
      Table({ImageFiles_Png({2, 2, 6, 8, Bytes(16, 0xFF)}), ImageFiles_Png({64, 64, 0, 8, Bytes(4096, 9)})});
  GR_RegisterEmbeddedImages(table.data(), static_cast<uint32_t>(table.size()));
  EXPECT_EQ(GR_EmbeddedImageCount(), 2);
  // The images differ in width, 2 against 64, so the width check proves that entry 1 was followed
  // and not entry 0.
  Texture* second = GR_CreateEmbeddedTexture(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->Width(), 64);
  EXPECT_EQ(GR_CreateEmbeddedTexture(2), nullptr) << "past the count";
  EXPECT_EQ(GR_CreateEmbeddedTexture(-1), nullptr);
  GR_D3D_FreeTexture(second);
}

TEST_F(EmbeddedImagesTest, WhatLiesOutsideTheTableIsRefused) {
  const Bytes table = Table({ImageFiles_Png({1, 1, 6, 8, Bytes(4, 1)}), ImageFiles_Png({1, 1, 6, 8, Bytes(4, 2)})}, 1);
  GR_RegisterEmbeddedImages(table.data(), static_cast<uint32_t>(table.size()));
  EXPECT_EQ(GR_CreateEmbeddedTexture(1), nullptr);
  EXPECT_TRUE(m_log.Contains("EMBEDDEDIMAGES: [image 1] lies outside the table"));
  // One bad entry does not spoil the table: its neighbour still loads.
  Texture* first = GR_CreateEmbeddedTexture(0);
  EXPECT_NE(first, nullptr);
  GR_D3D_FreeTexture(first);

  // Four bytes that claim a million entries, whose records alone would take 8000000 bytes; the
  // whole table is refused, so the count is 0.
  Bytes huge;
  Put32(huge, 1000000);
  GR_RegisterEmbeddedImages(huge.data(), static_cast<uint32_t>(huge.size()));
  EXPECT_EQ(GR_EmbeddedImageCount(), 0);
  EXPECT_EQ(GR_CreateEmbeddedTexture(0), nullptr);
}

// ---- The program's own table ------------------------------------------------------------------

struct Decoded {
  int32_t width = -1, height = -1;
  std::vector<uint32_t> pixels;  // 0xAARRGGBB
  // Rows are stored top to bottom without padding; x and y must lie inside the decoded image, as
  // nothing is checked here.
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// Reads the entry straight from the table, since a texture would not give its pixels back here.
// For index 15 the size is at byte 124 and the offset at 128. If decoding fails, pixels stays
// empty.
Decoded DecodeLinked(int index) {
  uint32_t bytes = 0, offset = 0;
  // Copied bytewise because the table is a plain byte array with no promise of alignment.
  std::memcpy(&bytes, g_EmbeddedImageTable + 4 + 8 * index, 4);
  std::memcpy(&offset, g_EmbeddedImageTable + 8 + 8 * index, 4);
  Decoded d;
  const uint32_t* p = PNG_Load(g_EmbeddedImageTable + offset, bytes, &d.width, &d.height, false);
  if (p) d.pixels.assign(p, p + static_cast<size_t>(d.width) * d.height);
  // The pixels are copied out first, because this releases the decoder's buffer.
  PNG_Free();
  return d;
}

TEST_F(EmbeddedImagesTest, TheLinkedTableHoldsTheShapesTheFontAndThePlaceholders) {
  GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
  ASSERT_EQ(GR_EmbeddedImageCount(), 17);
  for (int i = 0; i < 17; ++i) {
    // All images are square except number 15, the font, which is 256 by 128; the height check
    // below makes that exception.
    const int side = i == 15 ? 256 : i == 16 ? 1024 : 64;
    Texture* t = GR_CreateEmbeddedTexture(i);
    ASSERT_NE(t, nullptr) << "image " << i;
    EXPECT_EQ(t->Width(), side) << "image " << i;
    EXPECT_EQ(t->Height(), i == 15 ? 128 : side) << "image " << i;
    GR_D3D_FreeTexture(t);
  }
  // Particles tint the shapes by vertex colour: every shape is drawn, in white wherever it shows
  // (the sphere alone shades itself in grey).
  for (int i = 1; i <= 14; ++i) {
    const Decoded d = DecodeLinked(i);
    ASSERT_EQ(d.width, 64) << "shape " << i;
    int shown = 0;
    for (uint32_t p : d.pixels) {
      // A fully transparent pixel never shows, so its colour is free to be anything.
      if ((p >> 24) == 0) continue;
      ++shown;
      if (i != 8) {
        EXPECT_EQ(p & 0xFFFFFF, 0xFFFFFFu) << "shape " << i;
      }
    }
    // Without this, a blank image would pass, as the colour check would never run.
    EXPECT_GT(shown, 0) << "shape " << i;
  }
}

// Each glyph's box of the table holds ink, and nothing is inked outside the boxes, so the table
// and the picture agree; the space has no picture.
TEST_F(EmbeddedImagesTest, TheFontImageInksExactlyTheGlyphTableBoxes) {
  const Decoded font = DecodeLinked(15);
  ASSERT_EQ(font.width, 256);
  ASSERT_EQ(font.height, 128);
  // Holds the code of the glyph that claims each pixel, or -1 for none; it catches overlaps here
  // and marks the outside for the second pass.
  std::vector<int> owner(256 * 128, -1);
  // Starts one past the first code, which is the space and has no ink to find.
  for (int code = kDebugFontFirst + 1; code <= kDebugFontLast; ++code) {
    const uint8_t* g = DebugFont_GlyphEntry(code);
    int ink = 0;
    // An entry holds left, top, width and height in that order, and the right and bottom edges are
    // exclusive.
    for (int y = g[1]; y < g[1] + g[3]; ++y) {
      for (int x = g[0]; x < g[0] + g[2]; ++x) {
        // These stop the test before a box that leaves the picture is used to index owner and the
        // pixels.
        ASSERT_LT(x, 256);
        ASSERT_LT(y, 128);
        EXPECT_EQ(owner[y * 256 + x], -1) << "codes " << owner[y * 256 + x] << " and " << code << " overlap";
        owner[y * 256 + x] = code;
        ink += (font.At(x, y) >> 24) != 0;
      }
    }
    EXPECT_GT(ink, 0) << "code " << code;
  }
  for (int y = 0; y < 128; ++y) {
    for (int x = 0; x < 256; ++x) {
      // Second pass: whatever no box claimed must be fully transparent, so a box cut too small
      // shows up as stray ink.
      if (owner[y * 256 + x] < 0) {
        EXPECT_EQ(font.At(x, y) >> 24, 0u) << x << ", " << y;
      }
    }
  }
}

}  // namespace
