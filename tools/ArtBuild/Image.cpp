// PNG reading and writing through libpng's simplified interface, and the cut and paste of the
// art build (Image.h).
#include "tools/ArtBuild/Image.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace ArtBuild {

// Moves pictures between PNG files and packed RGBA buffers, and cuts and blends rectangles of
// them. Both PNG directions ask libpng for 8-bit RGBA with a row stride of 0, meaning rows without
// padding, as Image stores them. A failed read leaves the caller's image untouched, because the
// pixels are moved in only at the end.
bool ReadPng(const std::string& path, Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    error = path + ": " + png.message;
    return false;
  }
  png.format = PNG_FORMAT_RGBA;
  Image read(static_cast<int>(png.width), static_cast<int>(png.height));
  if (!png_image_finish_read(&png, nullptr, read.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    png_image_free(&png);
    return false;
  }
  image = std::move(read);
  return true;
}

bool WritePng(const std::string& path, const Image& image, std::string& error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // With no buffer this call only works out the size; the second call encodes. Since the file is
  // opened after that, an encoding failure leaves an existing file alone.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  std::vector<uint8_t> bytes(size);
  if (!png_image_write_to_memory(&png, bytes.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    error = path + ": " + png.message;
    return false;
  }
  const std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
  if (!file || std::fwrite(bytes.data(), 1, size, file.get()) != size) {
    error = path + ": cannot write";
    return false;
  }
  return true;
}

Image Crop(const Image& source, int x, int y, int w, int h) {
  Image out(w, h);
  // Rows are copied singly because the source's rows are usually longer than the w * 4 bytes taken
  // from each.
  for (int row = 0; row < h; ++row) std::memcpy(out.At(0, row), source.At(x, y + row), static_cast<size_t>(w) * 4);
  return out;
}

void Composite(Image& target, const Image& source, int x, int y) {
  for (int row = 0; row < source.height; ++row) {
    for (int col = 0; col < source.width; ++col) {
      const int tx = x + col;
      const int ty = y + row;
      // Parts hanging over an edge are dropped, so x and y may be negative.
      if (tx < 0 || ty < 0 || tx >= target.width || ty >= target.height) continue;
      const uint8_t* s = source.At(col, row);
      uint8_t* t = target.At(tx, ty);
      const int a = s[3];
      // Source alpha 128 over an opaque target gives 128 + 255 * 127 / 255 = 255; colours 200 over
      // 100 then give (25600 + 12700 + 127) / 255 = 150.
      const int outA = a + t[3] * (255 - a) / 255;
      for (int c = 0; c < 3; ++c) {
        const int blended = (s[c] * a + t[c] * t[3] * (255 - a) / 255);
        t[c] = static_cast<uint8_t>(outA ? (blended + outA / 2) / outA : 0);
      }
      // Stored last, since the colour loop still needs the target's old alpha.
      t[3] = static_cast<uint8_t>(outA);
    }
  }
}

}  // namespace ArtBuild
