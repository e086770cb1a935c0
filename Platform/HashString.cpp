/*
 * Hashes bytes with MurmurHash3, folding four-byte blocks, leftover bytes and then the length into
 * one 32-bit state; strings go through it with seed 0.
 */
#include "Platform/HashString.h"

#include <cstring>

namespace {

constexpr uint32_t kC1 = 0xcc9e2d51;
constexpr uint32_t kC2 = 0x1b873593;

uint32_t RotateLeft(uint32_t value, int bits) { return (value << bits) | (value >> (32 - bits)); }

uint32_t MixBlock(uint32_t k) {
  k *= kC1;
  k = RotateLeft(k, 15);
  return k * kC2;
}

}  // namespace

uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  uint32_t h = seed;
  const size_t blocks = length / 4;
  for (size_t i = 0; i < blocks; ++i) {
    uint32_t k;
    // Copied because the block may be unaligned for a uint32_t read; its value follows the
    // machine's byte order.
    std::memcpy(&k, bytes + i * 4, 4);
    h ^= MixBlock(k);
    h = RotateLeft(h, 13);
    h = h * 5 + 0xe6546b64;
  }
  const unsigned char* const tail = bytes + blocks * 4;
  uint32_t k = 0;
  // Length 7 leaves three bytes, so all cases run; length 8 leaves none and h stays unchanged
  // here.
  switch (length & 3) {
    case 3:
      k ^= static_cast<uint32_t>(tail[2]) << 16;
      [[fallthrough]];
    case 2:
      k ^= static_cast<uint32_t>(tail[1]) << 8;
      [[fallthrough]];
    case 1:
      k ^= tail[0];
      h ^= MixBlock(k);
  }
  h ^= static_cast<uint32_t>(length);
  h ^= h >> 16;
  h *= 0x85ebca6b;
  h ^= h >> 13;
  h *= 0xc2b2ae35;
  h ^= h >> 16;
  return h;
}

uint32_t HashString(const char* text) {
  // strlen needs a real string, so null hashes the same as empty text.
  if (!text) text = "";
  return MurmurHash3_x86_32(text, std::strlen(text), 0);
}
