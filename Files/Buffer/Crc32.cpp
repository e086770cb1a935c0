#include "Files/Buffer/Crc32.h"

#include <zlib.h>

#include <cstring>

void CRC32_InitTable() {
  // zlib builds its table on first use (or at compile time); asking for it here makes sure that
  // happens at start-up and not inside the first hash of a running game.
  (void)get_crc_table();
}

uint32_t CRC32_Bytes(const void* bytes, int64_t length) {
  if (length <= 0 || !bytes) return 0xFFFFFFFFu;
  // zlib inverts on entry and exit; the engine's value is the register without the final
  // inversion, which is the complement of zlib's result.
  const uLong crc = crc32_z(0L, static_cast<const Bytef*>(bytes), static_cast<z_size_t>(length));
  return ~static_cast<uint32_t>(crc);
}

uint32_t CRC32_String(const char* text) {
  if (!text) return 0xFFFFFFFFu;
  // Most texts hashed here are names of a few bytes: one pass over them through the table costs
  // less than measuring the text and entering zlib. A long text goes on through zlib, which
  // continues from the register (in its own, inverted, convention).
  static const z_crc_t* const table = get_crc_table();
  constexpr int kShortText = 32;
  uint32_t crc = 0xFFFFFFFFu;
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  for (int i = 0; i < kShortText; ++i, ++p) {
    if (*p == 0) return crc;
    crc = table[(crc ^ *p) & 0xFFu] ^ (crc >> 8);
  }
  const size_t rest = strlen(reinterpret_cast<const char*>(p));
  return ~static_cast<uint32_t>(crc32_z(~crc, p, static_cast<z_size_t>(rest)));
}
