// Image files decoded from memory (PNG, JPEG, GIF) and pixels written as PNG files: what comes
// out for each colour type, the texture scale's reduction, and refusal of broken data.
#include "Files/Graphics/Images.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Files/Graphics/PageImage.h"
#include "Files/Graphics_API/Textures.h"
#include "Platform/MemoryManager.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "Support/SaveAreaFixture.h"

namespace {

// Holds its own copy of an image, so that a test can compare pixels after the decoder's memory has
// been released.
struct Decoded {
  int32_t width = 0;
  int32_t height = 0;
  std::vector<uint32_t> pixels;
};

Decoded LoadPng(const Bytes& data, bool reduce = false) {
  Decoded out;
  const uint32_t* pixels = PNG_Load(data.data(), static_cast<int64_t>(data.size()), &out.width, &out.height, reduce);
  // The pixels belong to the loader and go with PNG_Free, so they are copied first. The size is
  // kept even when no pixels come back, which lets the tests see the -1 of a refused file.
  if (pixels) out.pixels.assign(pixels, pixels + static_cast<size_t>(out.width) * out.height);
  PNG_Free();
  return out;
}

// Takes a block from ReadJPEG or ReadGIF.
Decoded Take(uint32_t* pixels, int32_t width, int32_t height) {
  Decoded out;
  // A refused image gives an empty result of size 0 x 0, whatever width and height hold.
  if (!pixels) return out;
  out.width = width;
  out.height = height;
  out.pixels.assign(pixels, pixels + static_cast<size_t>(width) * height);
  // ReadJPEG and ReadGIF hand their block over to the caller, so it has to be given back here.
  MEM_FREE(pixels);
  return out;
}

// Sets the global texture scale for one block and returns it to 1 at the end, also when a failed
// ASSERT leaves the block early. It goes back to 1 and not to the previous value, so these scopes
// must not be nested.
class ScopedTextureScale {
 public:
  explicit ScopedTextureScale(int32_t scale) { GR_Texture_SetGlobalScale(scale); }
  ~ScopedTextureScale() { GR_Texture_SetGlobalScale(1); }
};

struct PngCase {
  const char* name;
  PngLayout layout;
  std::vector<uint32_t> expected;
};

TEST(ImagesTest, PngColourTypesComeOutAsEightBitBgra) {
  // A layout lists width, height, PNG colour type, bit depth and samples, then palette and tRNS.
  // Pixels are expected as 0xAARRGGBB, so samples 1, 2, 3, 4 give 0x04010203. Types without alpha
  // get 0xFF, a tRNS of one byte changes palette entry 0 alone, and 16-bit samples keep their high
  // byte: 0x12FF becomes 0x12.
  const PngCase cases[] = {
      {"rgba", {2, 1, 6, 8, {1, 2, 3, 4, 5, 6, 7, 8}}, {0x04010203u, 0x08050607u}},
      {"rgb", {1, 1, 2, 8, {10, 20, 30}}, {0xFF0A141Eu}},
      {"grey", {2, 1, 0, 8, {0x40, 0xC0}}, {0xFF404040u, 0xFFC0C0C0u}},
      {"grey alpha", {1, 1, 4, 8, {0x40, 0x80}}, {0x80404040u}},
      {"palette", {2, 1, 3, 8, {0, 1}, {255, 0, 0, 0, 0, 255}}, {0xFFFF0000u, 0xFF0000FFu}},
      {"palette with tRNS", {2, 1, 3, 8, {0, 1}, {255, 0, 0, 0, 0, 255}, {0x00}}, {0x00FF0000u, 0xFF0000FFu}},
      {"16-bit rgba", {1, 1, 6, 16, {0x12, 0xFF, 0x34, 0x00, 0x56, 0x11, 0x78, 0x22}}, {0x78123456u}},
  };
  for (const PngCase& c : cases) {
    const Decoded image = LoadPng(ImageFiles_Png(c.layout));
    EXPECT_EQ(image.width, c.layout.width) << c.name;
    EXPECT_EQ(image.pixels, c.expected) << c.name;
  }
}

TEST(ImagesTest, PngReductionFollowsTheTextureScale) {
  PngLayout layout{256, 128, 2, 8};
  layout.samples.resize(256 * 128 * 3);
  // i / 3 is the pixel index, so odd pixels have red 200 and even ones 100. The width of 256 is
  // even, which lines the pixels up into vertical stripes.
  for (size_t i = 0; i < layout.samples.size(); i += 3) layout.samples[i] = (i / 3) % 2 ? 200 : 100;  // red stripes
  const Bytes data = ImageFiles_Png(layout);
  {
    const ScopedTextureScale scale(4);
    const Decoded reduced = LoadPng(data, true);
    EXPECT_EQ(reduced.width, 64);
    EXPECT_EQ(reduced.height, 32);
    // Any even mix of the stripes is (100 + 200) / 2 = 150, or 0x96. Plain skipping of pixels
    // would give 100 or 200 instead.
    EXPECT_EQ(reduced.pixels[0], 0xFF960000u);  // the box filter averages the stripes
    // The scale is still 4 here, yet without the reduce argument it must have no effect.
    const Decoded whole = LoadPng(data, false);
    EXPECT_EQ(whole.width, 256);
    int32_t width = 0;
    int32_t height = 0;
    // The size query has to agree with what a load would give under the same scale, 256 / 4 by 128
    // / 4.
    EXPECT_TRUE(PNG_GetSize(data.data(), static_cast<int64_t>(data.size()), &width, &height, true));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 32);
  }
  // The scope has ended and the scale is 1 again, so asking for a reduction changes nothing.
  const Decoded atScaleOne = LoadPng(data, true);
  EXPECT_EQ(atScaleOne.width, 256);
  EXPECT_EQ(atScaleOne.height, 128);
}

TEST(ImagesTest, BrokenPngGivesNoImageAndSaysSo) {
  RunnerLogCapture log;
  // Nine bytes are more than the eight of a PNG signature, so the data is refused for what it says
  // and not for being too short.
  const Bytes notPng = {'n', 'o', 't', ' ', 'p', 'n', 'g', '!', 0};
  Decoded image = LoadPng(notPng);
  // The loader writes -1 into both sizes on failure; Decoded itself starts them at 0.
  EXPECT_EQ(image.width, -1);
  EXPECT_EQ(image.height, -1);
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_EQ(log.Take(), "Not a PNG\nReadPNG :: a PNG error occured\n");

  Bytes cut = ImageFiles_Png({4, 4, 6, 8, Bytes(64, 7)});
  // The closing chunk of a PNG takes 12 bytes, so cutting 20 also reaches into the data before it.
  // The signature stays whole, which is why the log holds just the second message this time.
  cut.resize(cut.size() - 20);
  image = LoadPng(cut);
  EXPECT_EQ(image.width, -1);
  EXPECT_EQ(log.Take(), "ReadPNG :: a PNG error occured\n");

  int32_t width = 0;
  int32_t height = 0;
  EXPECT_FALSE(PNG_GetSize(notPng.data(), static_cast<int64_t>(notPng.size()), &width, &height, false));
  EXPECT_EQ(width, -1);
}

TEST(ImagesTest, PngLargerThanAnyTextureIsRefused) {
  RunnerLogCapture log;
  Bytes data = ImageFiles_Png({1, 1, 6, 8, {1, 2, 3, 4}});
  // Width in the header raised to 100,000 (the header's checksum then fails too: either way no
  // allocation of that size may happen).
  data[16] = 0;
  // The width starts at byte 16, after the 8-byte signature and the length and type of the first
  // chunk. PNG numbers have their highest byte first: 00 01 86 A0 is 100,000.
  data[17] = 0x01;
  data[18] = 0x86;
  data[19] = 0xA0;
  EXPECT_EQ(LoadPng(data).width, -1);
}

TEST(ImagesTest, JpegPixelsKeepTheirColour) {
  const Bytes data = ImageFiles_JpegFlat(8, 8, 18, 52, 86);
  int32_t width = 0;
  int32_t height = 0;
  uint32_t* pixels = ReadJPEG(data.data(), static_cast<int64_t>(data.size()), &width, &height);
  // The pixels are read in a statement of their own. Nested in this call, the read might run after
  // width and height had been passed, as C++ does not fix the order of arguments.
  const Decoded image = Take(pixels, width, height);
  ASSERT_EQ(image.width, 8);
  ASSERT_EQ(image.height, 8);
  uint8_t bytes[4];
  // Pixel 27 is column 3 of row 3, well inside the flat image. Its bytes in memory run blue,
  // green, red, alpha, so 18, 52, 86 come back reversed.
  std::memcpy(bytes, &image.pixels[27], 4);
  EXPECT_EQ(bytes[0], 86);
  EXPECT_EQ(bytes[1], 52);
  EXPECT_EQ(bytes[2], 18);
  EXPECT_EQ(bytes[3], 255);
}

TEST(ImagesTest, BrokenJpegGivesNoImageAndTheProgramGoesOn) {
  const Bytes whole = ImageFiles_JpegFlat(16, 16, 1, 2, 3);
  int32_t width = 0;
  int32_t height = 0;
  for (const size_t keep : {size_t{0}, size_t{10}, whole.size() / 2}) {
    // The three lengths leave nothing, a piece of the header, and half the file. The byte added
    // next also means that the first round still passes a real buffer of size 1.
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    cut.push_back(0xFF);  // never a valid end
    EXPECT_EQ(ReadJPEG(cut.data(), static_cast<int64_t>(cut.size()), &width, &height), nullptr) << keep;
  }
}

TEST(ImagesTest, GifTransparencyAndCoverage) {
  const std::vector<uint8_t> palette = {255, 0, 0, 0, 255, 0};  // red, green
  struct GifCase {
    const char* name;
    GifLayout layout;
    std::vector<uint32_t> expected;
  };
  // A layout gives the screen size, then the image's left, top, width and height, the palette, the
  // indices and the transparent index with its flag. Pixels that are transparent or not covered by
  // the image come out as 0. In the last row a 2-wide image starts at column 1 of a 2-wide screen,
  // so its second pixel is dropped.
  const GifCase cases[] = {
      {"transparent index", {2, 1, 0, 0, 2, 1, palette, {0, 1}, 1, true}, {0xFFFF0000u, 0}},
      {"flag clear", {2, 1, 0, 0, 2, 1, palette, {0, 1}, 1, false}, {0xFFFF0000u, 0xFF00FF00u}},
      {"image smaller than the screen", {3, 1, 1, 0, 1, 1, palette, {1}}, {0, 0xFF00FF00u, 0}},
      {"image past the screen", {2, 1, 1, 0, 2, 1, palette, {0, 1}}, {0, 0xFFFF0000u}},
  };
  for (const GifCase& c : cases) {
    const Bytes data = ImageFiles_Gif(c.layout);
    int32_t width = 0;
    int32_t height = 0;
    uint32_t* pixels = ReadGIF(data.data(), static_cast<int64_t>(data.size()), &width, &height);
    const Decoded image = Take(pixels, width, height);
    // The result has the size of the screen, even where the image inside it is smaller.
    EXPECT_EQ(image.width, c.layout.screenWidth) << c.name;
    EXPECT_EQ(image.pixels, c.expected) << c.name;
  }
  int32_t width = 0;
  int32_t height = 0;
  // A few bytes may not make the decoder allocate a screen of 10,000 x 10,000 pixels.
  const Bytes huge = ImageFiles_Gif({10000, 10000, 0, 0, 1, 1, palette, {0}});
  // At four bytes a pixel, that screen would need 400 million bytes for a single pixel of image
  // data.
  EXPECT_EQ(ReadGIF(huge.data(), static_cast<int64_t>(huge.size()), &width, &height), nullptr);
  // The signature is complete, but the data ends after one byte of the screen description that
  // must follow it.
  const Bytes garbage = {'G', 'I', 'F', '8', '9', 'a', 1};
  EXPECT_EQ(ReadGIF(garbage.data(), static_cast<int64_t>(garbage.size()), &width, &height), nullptr);
}

class WritePngTest : public SaveAreaTest {};

TEST_F(WritePngTest, TwoPixelsReadBackByteForByte) {
  const uint8_t rgba[8] = {1, 2, 3, 4, 250, 251, 252, 253};
  ASSERT_TRUE(write_png_file("shots/two.png", rgba, 2, 1));
  // The string carries binary data that may contain zero bytes, so the decoder below gets its size
  // and does not look for an end mark.
  const std::string file = Read(Save("shots/two.png"));
  PageImage image;
  std::string error;
  ASSERT_TRUE(PageImage_Decode(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int64_t>(file.size()), &image,
                               &error))
      << error;
  // The size is asserted before the pixels are read, since a smaller image would not have both of
  // them.
  ASSERT_EQ(image.width, 2);
  ASSERT_EQ(image.height, 1);
  EXPECT_EQ(image.pixels[0], 0x04010203u);
  // The bytes go in as red, green, blue, alpha, and 250, 251, 252, 253 come back with alpha on
  // top: 0xFD, then 0xFA, 0xFB, 0xFC.
  EXPECT_EQ(image.pixels[1], 0xFDFAFBFCu);
}

TEST_F(WritePngTest, RefusedNameWritesNothing) {
  const uint8_t rgba[4] = {1, 2, 3, 4};
  EXPECT_FALSE(write_png_file(Outside("x.png").c_str(), rgba, 1, 1));
  // A return value of false is not enough; the file must not have been created either.
  EXPECT_EQ(Read(Outside("x.png")), "<missing>");
}

}  // namespace
