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
  return CRC32_Bytes(text, static_cast<int64_t>(strlen(text)));
}
