/*
 * Finds a chunk by stepping from header to header, using the length that each one stores.
 */
#include "Support/GameDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

CGameChunk ChunkOf(std::vector<uint8_t>& c, const char* tag) {
  size_t at = 8;
  while (at + 8 <= c.size()) {
    uint32_t length;
    std::memcpy(&length, c.data() + at + 4, 4);
    if (std::memcmp(c.data() + at, tag, 4) == 0) {
      return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(at + 8), length);
    }
    // A header is a 4-byte tag and a 4-byte length: a chunk at 8 with length 12 puts the next at
    // 28.
    at += 8 + length;
  }
  ADD_FAILURE() << "no chunk " << tag << " in the container";
  return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(c.size()), 0);
}
