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

std::string SizeText(uint32_t width, uint32_t height) { return std::to_string(width) + " x " + std::to_string(height); }

uint32_t ReadU32(const uint8_t* p) {
  uint32_t value;
  std::memcpy(&value, p, 4);
  return value;
}

}  // namespace

struct CPageImageDecoder::Png {
  png_image image;
};

CPageImageDecoder::CPageImageDecoder() = default;

CPageImageDecoder::~CPageImageDecoder() {
  if (m_png) png_image_free(&m_png->image);
}

bool CPageImageDecoder::Open(const uint8_t* data, int64_t size, std::string* error) {
  if (!data || size < 4) return Fail(error, "no image data");
  if (std::memcmp(data, kRawMagic, 4) == 0) {
    if (size < kRawHeaderBytes) return Fail(error, "a RAW block shorter than its header");
    const uint32_t width = ReadU32(data + 4);
    const uint32_t height = ReadU32(data + 8);
    const uint32_t kind = ReadU32(data + 12);
    if (!SideOk(width) || !SideOk(height)) return Fail(error, "a RAW block of " + SizeText(width, height) + " pixels");
    if (kind != RAW_32BIT && kind != RAW_16BIT) return Fail(error, "a RAW block of pixel kind " + std::to_string(kind));
    const int64_t bytes = int64_t{width} * height * (kind == RAW_32BIT ? 4 : 2);
    if (bytes > size - kRawHeaderBytes) return Fail(error, "a RAW block whose pixels run past its data");
    m_raw = data + kRawHeaderBytes;
    m_rawKind = kind;
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    return true;
  }
  if (std::memcmp(data, kPngSignature, 4) != 0) return Fail(error, "data that is neither PNG nor a RAW block");
  auto png = std::make_unique<Png>();
  std::memset(&png->image, 0, sizeof png->image);
  png->image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png->image, data, static_cast<size_t>(size))) {
    return Fail(error, std::string("PNG data libpng cannot read: ") + png->image.message);
  }
  if (!SideOk(png->image.width) || !SideOk(png->image.height)) {
    const std::string size_text = SizeText(png->image.width, png->image.height);
    png_image_free(&png->image);
    return Fail(error, "a PNG image of " + size_text + " pixels");
  }
  // Bytes B, G, R, A in memory: the 0xAARRGGBB words of the textures.
  png->image.format = PNG_FORMAT_BGRA;
  m_width = static_cast<int32_t>(png->image.width);
  m_height = static_cast<int32_t>(png->image.height);
  m_png = std::move(png);
  return true;
}

bool CPageImageDecoder::DecodeInto(uint32_t* pixels, int32_t rowPixels, std::string* error) {
  if (m_png) {
    const std::unique_ptr<Png> png = std::move(m_png);  // finishing frees the reader either way
    if (!png_image_finish_read(&png->image, nullptr, pixels, rowPixels * 4, nullptr)) {
      return Fail(error, std::string("PNG data libpng cannot decode: ") + png->image.message);
    }
    return true;
  }
  if (!m_raw) return Fail(error, "no image open");
  const uint8_t* in = m_raw;
  m_raw = nullptr;
  for (int32_t y = 0; y < m_height; ++y) {
    uint32_t* const out = pixels + static_cast<int64_t>(y) * rowPixels;
    if (m_rawKind == RAW_32BIT) {
      for (int32_t x = 0; x < m_width; ++x, in += 4) {
        out[x] = uint32_t{in[3]} << 24 | uint32_t{in[0]} << 16 | uint32_t{in[1]} << 8 | in[2];
      }
    } else {
      // Each 4-bit field is widened to 8 bits by repeating it (0xF -> 0xFF).
      for (int32_t x = 0; x < m_width; ++x, in += 2) {
        const uint32_t word = uint32_t{in[0]} | uint32_t{in[1]} << 8;
        const uint32_t a = word & 0xF, r = (word >> 4) & 0xF, g = (word >> 8) & 0xF, b = (word >> 12) & 0xF;
        out[x] = (a * 17) << 24 | (r * 17) << 16 | (g * 17) << 8 | (b * 17);
      }
    }
  }
  return true;
}

bool PageImage_Decode(const uint8_t* data, int64_t size, PageImage* image, std::string* error) {
  CPageImageDecoder decoder;
  if (!decoder.Open(data, size, error)) return false;
  std::unique_ptr<uint32_t[]> pixels(new uint32_t[int64_t{decoder.Width()} * decoder.Height()]);
  if (!decoder.DecodeInto(pixels.get(), decoder.Width(), error)) return false;
  image->width = decoder.Width();
  image->height = decoder.Height();
  image->pixels = std::move(pixels);
  return true;
}
