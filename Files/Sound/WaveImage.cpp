#include "Files/Sound/WaveImage.h"

#include <cstring>

namespace {

uint32_t Little32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Big32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 |
         static_cast<uint32_t>(p[3]);
}

constexpr size_t kAuHeaderBytes = 24;
constexpr uint64_t kFormatBytes = 16;
constexpr uint32_t kAuUnknownSize = 0xFFFFFFFF;

}  // namespace

bool WaveImage_SizesFit(const uint8_t* bytes, size_t size) {
  if (bytes == nullptr) return true;
  if (size >= 4 && std::memcmp(bytes, "RIFF", 4) == 0) {
    // freealut reads chunk after chunk until the sound data, each header and body whole, and the
    // format's 16 bytes from its chunk whatever that declares: all of it must be in the image.
    size_t at = 12;
    while (at <= size && size - at >= 8) {
      const uint64_t length = Little32(bytes + at + 4);
      if (length > size - at - 8) return false;
      if (std::memcmp(bytes + at, "data", 4) == 0) return true;
      if (std::memcmp(bytes + at, "fmt ", 4) == 0 && length < kFormatBytes) return false;
      at += 8 + static_cast<size_t>(length);
    }
    return false;
  }
  if (size >= 4 && std::memcmp(bytes, ".snd", 4) == 0) {
    if (size < kAuHeaderBytes) return false;
    const uint32_t offset = Big32(bytes + 4);
    const uint32_t length = Big32(bytes + 8);
    if (offset < kAuHeaderBytes || offset > size) return false;
    return length == kAuUnknownSize || length <= size - offset;
  }
  return true;
}
