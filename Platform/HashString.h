#pragma once
// The engine's string hash: MurmurHash3 in its x86 32-bit form. The sprite name map and the
// allocation log's name table key their entries by it. Pure functions, any thread.
#include <cstddef>
#include <cstdint>

// The published MurmurHash3_x86_32 over length bytes (blocks read little-endian, tail bytes,
// length mixed in, final avalanche).
uint32_t MurmurHash3_x86_32(const void* data, size_t length, uint32_t seed);
// MurmurHash3_x86_32 of the text's bytes without the terminator, seed 0; null hashes as "".
uint32_t HashString(const char* text);
