#include "Files/Graphics/PageImage.h"

#include <png.h>

#include <cstring>

namespace {

constexpr uint8_t kPngSignature[4] = {0x89, 'P', 'N', 'G'};
constexpr char kRawMagic[4] = {'R', 'A', 'W', ' '};
constexpr int64_t kRawHeaderBytes = 16;
enum RawKind : uint32_t { RAW_32BIT = 0, RAW_16BIT = 1 };

bool Fail(std::string* error, const std::string& reason) {
  if (error) *error = reason;
  return false;
}

bool SideOk(uint32_t side) { return side > 0 && side <= static_cast<uint32_t>(kPageImageMaxSide); }

std::string SizeText(uint32_t width, uint32_t height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

bool DecodeRaw(const uint8_t* data, int64_t size, PageImage* image, std::string* error) {
  if (size < kRawHeaderBytes) return Fail(error, "a RAW block shorter than its header");
  const uint32_t width = ReadU32(data + 4);
  const uint32_t height = ReadU32(data + 8);
  const uint32_t kind = ReadU32(data + 12);
  if (!SideOk(width) || !SideOk(height)) return Fail(error, "a RAW block of " + SizeText(width, height) + " pixels");
  if (kind != RAW_32BIT && kind != RAW_16BIT) return Fail(error, "a RAW block of pixel kind " + std::to_string(kind));
  const int64_t count = int64_t{width} * height;
  const int64_t bytes = count * (kind == RAW_32BIT ? 4 : 2);
  if (bytes > size - kRawHeaderBytes) return Fail(error, "a RAW block whose pixels run past its data");
  image->width = static_cast<int32_t>(width);
  image->height = static_cast<int32_t>(height);
  image->pixels.reset(new uint32_t[count]);
  const uint8_t* in = data + kRawHeaderBytes;
  uint32_t* const out = image->pixels.get();
  if (kind == RAW_32BIT) {
    for (int64_t i = 0; i < count; ++i, in += 4) {
      out[i] = uint32_t{in[3]} << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
    }
  } else {
    // Each 4-bit field is widened to 8 bits by repeating it (0xF -> 0xFF).
    for (int64_t i = 0; i < count; ++i, in += 2) {
      const uint32_t word = uint32_t{in[0]} | uint32_t{in[1]} << 8;
      const uint32_t a = word & 0xF, r = (word >> 4) & 0xF, g = (word >> 8) & 0xF, b = (word >> 12) & 0xF;
      out[i] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
    }
  }
  return true;
}

bool DecodePng(const uint8_t* data, int64_t size, PageImage* image, std::string* error) {
  png_image png;
  std::memset(&png, 0, sizeof png);
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, data, static_cast<size_t>(size))) {
    return Fail(error, std::string("PNG data libpng cannot read: ") + png.message);
  }
  if (!SideOk(png.width) || !SideOk(png.height)) {
    png_image_free(&png);
    return Fail(error, "a PNG image of " + SizeText(png.width, png.height) + " pixels");
  }
  // Bytes B, G, R, A in memory: the 0xAARRGGBB words of the textures.
  png.format = PNG_FORMAT_BGRA;
  std::unique_ptr<uint32_t[]> pixels(new uint32_t[int64_t{png.width} * png.height]);
  if (!png_image_finish_read(&png, nullptr, pixels.get(), 0, nullptr)) {
    return Fail(error, std::string("PNG data libpng cannot decode: ") + png.message);
  }
  image->width = static_cast<int32_t>(png.width);
  image->height = static_cast<int32_t>(png.height);
  image->pixels = std::move(pixels);
  return true;
}

}  // namespace

bool PageImage_Decode(const uint8_t* data, int64_t size, PageImage* image, std::string* error) {
  if (!data || size < 4) return Fail(error, "no image data");
  if (std::memcmp(data, kRawMagic, 4) == 0) return DecodeRaw(data, size, image, error);
  if (std::memcmp(data, kPngSignature, 4) == 0) return DecodePng(data, size, image, error);
  return Fail(error, "data that is neither PNG nor a RAW block");
}
