// The exchange bitmap's BMP reader (checked against broken files) and the engine's 32-bit bitmap
// operations.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Platform/Bitmap32.h"
#include "Files/Platform/TBitmap.h"
#include "Support/ImageFiles.h"

namespace {

// Builds the BMP bytes, loads them and converts the result. The conversion runs even when Load
// fails, so a test that needs pixels asserts on the returned bitmap first; loaded is optional.
CBitmap32 Read(const BmpLayout& layout, bool* loaded = nullptr) {
  const Bytes data = ImageFiles_Bmp(layout);
  TBitmap bitmap;
  const bool ok = bitmap.Load(data.data(), static_cast<int64_t>(data.size()));
  if (loaded) *loaded = ok;
  return CBitmap32(bitmap, false, false, false);
}

// Three 24-bit pixels take 9 bytes, padded to 12 in the file. Bytes are stored blue first, so 1,
// 2, 3 becomes 0xFF030201 with opaque alpha added.
TEST(BitmapTest, TwentyFourBitRowsArePaddedAndStoredBottomUp) {
  const BmpLayout layout{3, 2, 24, 0, {}, {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {10, 11, 12, 13, 14, 15, 16, 17, 18}}};
  const CBitmap32 bitmap = Read(layout);
  ASSERT_TRUE(bitmap.IsValid());
  ASSERT_EQ(bitmap.GetWidth(), 3);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(bitmap.Pixel(2, 0), 0xFF090807u);
  EXPECT_EQ(bitmap.Pixel(2, 1), 0xFF121110u);
}

// The sign only selects the row order: GetHeight must return 2, not -2, and the first row given is
// still y 0.
TEST(BitmapTest, NegativeHeightIsReadTopDown) {
  const BmpLayout layout{1, -2, 24, 0, {}, {{1, 2, 3}, {4, 5, 6}}};
  const CBitmap32 bitmap = Read(layout);
  ASSERT_EQ(bitmap.GetHeight(), 2);
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF030201u);
  EXPECT_EQ(bitmap.Pixel(0, 1), 0xFF060504u);
}

// Palette entries are four bytes, blue first: index 1 picks 0x40, 0x50, 0x60 and gives 0xFF605040.
TEST(BitmapTest, EightBitPixelsComeFromThePalette) {
  // Two entries: index 2 lies past the palette and is black.
  const BmpLayout layout{3, 1, 8, 0, {0x10, 0x20, 0x30, 0, 0x40, 0x50, 0x60, 0}, {{1, 0, 2}}};
  const CBitmap32 bitmap = Read(layout);
  ASSERT_TRUE(bitmap.IsValid());
  EXPECT_EQ(bitmap.Pixel(0, 0), 0xFF605040u);
  EXPECT_EQ(bitmap.Pixel(1, 0), 0xFF302010u);
  EXPECT_EQ(bitmap.Pixel(2, 0), 0xFF000000u);
}

TEST(BitmapTest, BrokenFilesLoadNothing) {
  struct Case {
    const char* name;
    Bytes data;
  };
  const Bytes good = ImageFiles_Bmp({2, 2, 24, 0, {}, {{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}}});
  // A row of 6 bytes is padded to 8, so the lost byte is only padding, yet the load must still
  // fail.
  Bytes truncated(good.begin(), good.end() - 1);
  Bytes offsetPast = good;
  // Bytes 10 to 13 hold the little-endian pixel offset; these two make it at least 65535.
  offsetPast[10] = 0xFF;
  offsetPast[11] = 0xFF;
  Bytes huge = good;
  // Top byte of the little-endian width at 18: 2 becomes 0x7F000002, still positive.
  huge[21] = 0x7F;  // width far past any texture
  Bytes notBmp = good;
  notBmp[0] = 'X';
  const Case cases[] = {
      {"compressed", ImageFiles_Bmp({2, 2, 8, 1, {0, 0, 0, 0}, {{0, 0}, {0, 0}}})},
      {"truncated", truncated},
      {"pixel offset past the end", offsetPast},
      {"huge width", huge},
      {"not a BMP", notBmp},
      {"header only", Bytes(good.begin(), good.begin() + 20)},
  };
  for (const Case& c : cases) {
    TBitmap bitmap;
    EXPECT_FALSE(bitmap.Load(c.data.data(), static_cast<int64_t>(c.data.size()))) << c.name;
    EXPECT_EQ(bitmap.Data(), nullptr) << c.name;
  }
}

// Sizes below 1 are raised to 1, and the fill colour has red in its low byte. A sub-rectangle must
// fit entirely: 1 + 3 reaches 4, but 2 + 3 passes it.
TEST(BitmapTest, FilledAndSubRectangles) {
  const CBitmap32 filled(0, -5, 0x0000FF);
  EXPECT_EQ(filled.GetWidth(), 1);
  EXPECT_EQ(filled.GetHeight(), 1);
  EXPECT_EQ(filled.Pixel(0, 0), 0xFFFF0000u);
  const CBitmap32 big(4, 4, 0);
  EXPECT_TRUE(CBitmap32(big, 1, 1, 3, 3).IsValid());
  EXPECT_FALSE(CBitmap32(big, 2, 0, 3, 1).IsValid());
}

// Pixels of colour 00FF00 lose their alpha whether it was 0x80 or 0xFF, then take the colour of an
// opaque neighbour. For (0, 1) only the alpha is pinned down.
TEST(BitmapTest, RemoveBackClearsTheBackgroundColourAndBleeds) {
  const uint32_t pixels[4] = {0x8000FF00u, 0xFF123456u, 0xFF00FF00u, 0xFF00FF00u};
  CBitmap32 bitmap = CBitmap32::FromPixels(pixels, 2, 2);
  bitmap.RemoveBack();
  EXPECT_EQ(bitmap.Pixel(0, 0), 0x00123456u);
  EXPECT_EQ(bitmap.Pixel(1, 0), 0xFF123456u);
  EXPECT_EQ(bitmap.Pixel(1, 1), 0x00123456u);
  EXPECT_EQ(bitmap.Pixel(0, 1) >> 24, 0u);
}

TEST(BitmapTest, BoundsResizeAndGradient) {
  // With no opaque pixel the bounds come back inverted, left 9 (width - 1) above right 0.
  const BitmapBounds none = CBitmap32::FromPixels(std::vector<uint32_t>(80, 0).data(), 10, 8).GetOpaqueBounds();
  EXPECT_EQ(none.left, 9);
  EXPECT_EQ(none.top, 7);
  EXPECT_EQ(none.right, 0);
  EXPECT_EQ(none.bottom, 0);

  const uint32_t row[3] = {1, 2, 3};
  CBitmap32 resized = CBitmap32::FromPixels(row, 3, 1);
  resized.Resize(6, 1);
  EXPECT_EQ(std::vector<uint32_t>(resized.GetBits(), resized.GetBits() + 6), (std::vector<uint32_t>{1, 1, 2, 2, 3, 3}));

  // Steps are x / width, not x / (width - 1): 255 / 4 rounds to 0x40, and the last pixel stops at
  // 0xBF, short of the end colour.
  const CBitmap32 gradient = CBitmap32::Gradient(4, 1, 0x000000, 0xFFFFFF, 0);
  const uint32_t expected[4] = {0xFF000000u, 0xFF404040u, 0xFF808080u, 0xFFBFBFBFu};
  for (int32_t x = 0; x < 4; ++x) EXPECT_EQ(gradient.Pixel(x, 0), expected[x]) << x;
}

// The 0xAARRGGBB pixel must come out as red, green, blue, alpha bytes in memory.
TEST(BitmapTest, ToTBitmapGivesPngByteOrder) {
  const uint32_t pixel = 0x80112233u;
  const std::unique_ptr<TBitmap> bitmap = CBitmap32::FromPixels(&pixel, 1, 1).ToTBitmap();
  ASSERT_NE(bitmap, nullptr);
  const uint8_t* bytes = bitmap->Data();
  EXPECT_EQ(bytes[0], 0x11);
  EXPECT_EQ(bytes[1], 0x22);
  EXPECT_EQ(bytes[2], 0x33);
  EXPECT_EQ(bytes[3], 0x80);
}

}  // namespace
