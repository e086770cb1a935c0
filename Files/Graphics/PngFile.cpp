/*
 * Encodes an RGBA picture to PNG bytes in memory with libpng's simplified write API, then passes
 * the finished bytes to File_WriteWhole in one call. An encoder failure comes back as an empty
 * vector, which stops the write before the file layer is reached.
 */
#include "Files/Graphics/PngFile.h"

#include <png.h>

#include <cstring>
#include <vector>

#include "Files/Support/Win32/Support_FileM.h"

namespace {

// The PNG data of the picture; empty when it cannot be encoded.
std::vector<uint8_t> Encode(const uint8_t* rgba, int32_t width, int32_t height) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  // The first call measures, the second writes.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba, 0, nullptr)) return {};
  std::vector<uint8_t> data(size);
  // The row stride of 0 tells libpng that the rows are packed, width x 4 bytes each.
  if (!png_image_write_to_memory(&image, data.data(), &size, 0, rgba, 0, nullptr)) return {};
  data.resize(size);
  return data;
}

}  // namespace

bool PngFile_Write(const char* path, const uint8_t* rgba, int32_t width, int32_t height) {
  if (!path || !rgba || width < 1 || height < 1) return false;
  const std::vector<uint8_t> data = Encode(rgba, width, height);
  if (data.empty()) return false;
  return File_WriteWhole(path, data.data(), static_cast<int64_t>(data.size()));
}
