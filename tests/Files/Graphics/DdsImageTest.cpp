// DDS images: headers checked against untrusted data, DXT1/3/5 blocks decoded as the S3TC
// formats define them, and DXT5 encoding that gives flat and two-colour blocks back exactly.
#include "Files/Graphics/DdsImage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Support/ImageFiles.h"

namespace {

constexpr uint16_t kRed565 = 0xF800, kBlue565 = 0x001F;

// A colour half: two 565 endpoints and sixteen 2-bit indices, pixel 0 in the lowest bits.
Bytes ColourBlock(uint16_t c0, uint16_t c1, uint32_t indices) {
  return {static_cast<uint8_t>(c0),
          static_cast<uint8_t>(c0 >> 8),
          static_cast<uint8_t>(c1),
          static_cast<uint8_t>(c1 >> 8),
          static_cast<uint8_t>(indices),
          static_cast<uint8_t>(indices >> 8),
          static_cast<uint8_t>(indices >> 16),
          static_cast<uint8_t>(indices >> 24)};
}

std::vector<uint32_t> Decode(int32_t code, const Bytes& blocks, int32_t width, int32_t height) {
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xDEADBEEF);
  DXT_Decode(code, blocks.data(), width, height, pixels.data(), width);
  return pixels;
}

TEST(DdsImageTest, BlocksDecodeAsTheS3TCFormatsDefineThem) {
  // Indices 0, 1, 2, 3 in the first four pixels.
  const uint32_t indices = 0 | 1 << 2 | 2 << 4 | 3 << 6;
  const std::vector<uint32_t> fourColour = Decode(1, ColourBlock(kRed565, kBlue565, indices), 4, 4);
  EXPECT_EQ(fourColour[0], 0xFFFF0000u);
  EXPECT_EQ(fourColour[1], 0xFF0000FFu);
  EXPECT_EQ(fourColour[2], 0xFFAA0055u) << "two thirds of the first endpoint";
  EXPECT_EQ(fourColour[3], 0xFF5500AAu);
  const std::vector<uint32_t> threeColour = Decode(1, ColourBlock(kBlue565, kRed565, indices), 4, 4);
  EXPECT_EQ(threeColour[2], 0xFF7F007Fu) << "the midpoint when the first endpoint is not the larger";
  EXPECT_EQ(threeColour[3], 0u) << "index 3 is transparent black in DXT1's three-colour mode";

  Bytes dxt3 = {0x0F, 0x80, 0, 0, 0, 0, 0, 0};  // alphas 15, 0, 0, 8 (as nibbles)
  const Bytes colour = ColourBlock(kBlue565, kRed565, indices);
  dxt3.insert(dxt3.end(), colour.begin(), colour.end());
  const std::vector<uint32_t> explicitAlpha = Decode(3, dxt3, 4, 4);
  EXPECT_EQ(explicitAlpha[0], 0xFF0000FFu);
  EXPECT_EQ(explicitAlpha[3] >> 24, 0x88u);
  EXPECT_EQ(explicitAlpha[3] & 0xFFFFFF, 0xAA0055u) << "DXT3 colours always use four colours";

  // DXT5 alphas 255 and 0; pixel 0 index 0, pixel 1 index 2 (the first interpolated), pixel 2 index 1.
  Bytes dxt5 = {255, 0, 0 | 2 << 3 | 1 << 6, 0, 0, 0, 0, 0};
  dxt5.insert(dxt5.end(), colour.begin(), colour.end());
  const std::vector<uint32_t> interpolated = Decode(5, dxt5, 4, 4);
  EXPECT_EQ(interpolated[0] >> 24, 255u);
  EXPECT_EQ(interpolated[1] >> 24, 218u);
  EXPECT_EQ(interpolated[2] >> 24, 0u);
}

TEST(DdsImageTest, APartBlockWritesOnlyTheImagesPixels) {
  const std::vector<uint32_t> pixels = Decode(1, ColourBlock(kRed565, kRed565, 0), 3, 2);
  for (const uint32_t pixel : pixels) EXPECT_EQ(pixel, 0xFFFF0000u);
}

TEST(DdsImageTest, HeadersAreCheckedAgainstTheData) {
  const Bytes level0(16 * 4, 0);  // an 8x8 DXT5 level
  struct Case {
    const char* name;
    Bytes data;
    bool ok;
    int32_t levels;
  };
  Bytes withTwoLevels = level0;
  withTwoLevels.resize(level0.size() + 16);
  // Room for far more levels than an 8x8 image has: a count past its chain stops at 1x1.
  Bytes withRoomToSpare = level0;
  withRoomToSpare.resize(level0.size() + 16 * 80);
  const Case cases[] = {
      {"one level", ImageFiles_Dds("DXT5", 8, 8, 1, level0), true, 1},
      {"mip count 0 is one level", ImageFiles_Dds("DXT5", 8, 8, 0, level0), true, 1},
      {"levels past the data dropped", ImageFiles_Dds("DXT5", 8, 8, 4, withTwoLevels), true, 2},
      {"the whole chain", ImageFiles_Dds("DXT5", 8, 8, 4, withRoomToSpare), true, 4},
      {"levels past 1x1 dropped", ImageFiles_Dds("DXT5", 8, 8, 5, withRoomToSpare), true, 4},
      {"a count past 32", ImageFiles_Dds("DXT5", 8, 8, 40, withRoomToSpare), true, 4},
      {"the largest count", ImageFiles_Dds("DXT5", 8, 8, 0xFFFFFFFFu, withRoomToSpare), true, 4},
      {"the longer side sets the chain", ImageFiles_Dds("DXT5", 8, 1, 40, withRoomToSpare), true, 4},
      {"level 0 cut short", ImageFiles_Dds("DXT5", 8, 8, 1, Bytes(63, 0)), false, 0},
      {"another pixel format", ImageFiles_Dds("ATI2", 8, 8, 1, level0), false, 0},
      {"width 0", ImageFiles_Dds("DXT5", 0, 8, 1, level0), false, 0},
      {"huge height", ImageFiles_Dds("DXT1", 4, 0x80000000u, 1, level0), false, 0},
      {"header cut short", Bytes{'D', 'D', 'S', ' ', 124, 0}, false, 0},
  };
  for (const Case& c : cases) {
    DdsImage image;
    std::string error;
    EXPECT_EQ(DDS_Read(c.data.data(), static_cast<int64_t>(c.data.size()), &image, &error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(image.levels, c.levels) << c.name;
      EXPECT_EQ(image.width, 8);
      EXPECT_EQ(image.formatCode, 5);
      EXPECT_EQ(image.blocks, c.data.data() + 128);
    } else {
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(DdsImageTest, EncodedDxt5GivesTwoColourImagesBackExactly) {
  // 6x5: blocks cut by the right and bottom edges; opaque red and transparent blue in a pattern.
  const int32_t width = 6, height = 5;
  std::vector<uint32_t> pixels(width * height);
  for (int32_t i = 0; i < width * height; ++i) pixels[i] = (i * 7) % 3 == 0 ? 0xFFFF0000u : 0x000000FFu;
  const std::vector<uint8_t> blocks = DXT5_Encode(pixels.data(), width, height, width);
  ASSERT_EQ(blocks.size(), 4u * 16);
  EXPECT_EQ(Decode(5, blocks, width, height), pixels);
}

}  // namespace
