/*
 * Reads numbers, strings and record lists from one chunk of the game data, checking each range
 * against the container or the payload before copying. A refused read returns false, and the
 * record list also notes the reason as the load's error.
 */
#include "Files/Runner/GameChunk.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Files/Code/Console.h"
#include "Files/Runner/GameData.h"

CGameChunk::CGameChunk(const char* tag, uint8_t* data, uint32_t dataSize, uint32_t payloadOffset, uint32_t length)
    : m_data(data), m_dataSize(dataSize), m_payloadOffset(payloadOffset), m_length(length) {
  std::memcpy(m_tag, tag, 4);
  m_tag[4] = '\0';
}

bool CGameChunk::InData(uint32_t offset, uint64_t size) const {
  // The offset is tested first so that the subtraction cannot wrap, and no sum is formed that
  // could overflow. With 100 bytes, offset 98 and size 4, only 2 bytes are left and the read is
  // refused.
  return offset <= m_dataSize && size <= static_cast<uint64_t>(m_dataSize) - offset;
}

bool CGameChunk::InPayload(uint32_t at, uint64_t size) const {
  return at <= m_length && size <= static_cast<uint64_t>(m_length) - at;
}

bool CGameChunk::U32(uint32_t offset, uint32_t* out) const {
  if (!InData(offset, 4)) return false;
  // Copied with memcpy because the offset need not be aligned for the type.
  std::memcpy(out, m_data + offset, 4);
  return true;
}

bool CGameChunk::I32(uint32_t offset, int32_t* out) const {
  if (!InData(offset, 4)) return false;
  std::memcpy(out, m_data + offset, 4);
  return true;
}

bool CGameChunk::U64(uint32_t offset, uint64_t* out) const {
  if (!InData(offset, 8)) return false;
  std::memcpy(out, m_data + offset, 8);
  return true;
}

bool CGameChunk::F32(uint32_t offset, float* out) const {
  if (!InData(offset, 4)) return false;
  std::memcpy(out, m_data + offset, 4);
  return true;
}

bool CGameChunk::PayloadU32(uint32_t at, uint32_t* out) const {
  if (!InPayload(at, 4)) return false;
  std::memcpy(out, m_data + m_payloadOffset + at, 4);
  return true;
}

bool CGameChunk::String(uint32_t offset, const char** out) const {
  if (offset == 0) {
    *out = nullptr;
    return true;
  }
  // The u32 length stands in front of the characters.
  if (offset < 4 || offset >= m_dataSize) return false;
  // Without a terminator before the container's end, a caller using the text as a C string would
  // read past the data.
  if (!std::memchr(m_data + offset, 0, m_dataSize - offset)) return false;
  *out = reinterpret_cast<const char*>(m_data + offset);
  return true;
}

bool CGameChunk::StringRef(uint32_t offset, const char** out) const {
  uint32_t target = 0;
  return U32(offset, &target) && String(target, out);
}

bool CGameChunk::RecordList(uint32_t* count) const {
  uint32_t n = 0;
  if (!PayloadU32(0, &n)) return Fail("the record count does not fit in the chunk");
  // The product is 64 bits wide: a count of 0x40000000 would give 0 in 32 bits and pass.
  if (!InPayload(4, 4ull * n)) return Fail("%u record offsets do not fit in a chunk of %u bytes", n, m_length);
  *count = n;
  return true;
}

uint32_t CGameChunk::ListEntry(uint32_t i) const {
  uint32_t offset = 0;
  // Needs i below the count that RecordList accepted; entry 2 is read at payload byte 12.
  PayloadU32(4 + 4 * i, &offset);
  return offset;
}

bool CGameChunk::Fail(const char* format, ...) const {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // The text is at most 511 bytes and the heading adds 17, so this buffer holds the line whole.
  char line[600];
  std::snprintf(line, sizeof line, "LOADGAME: [%s] %s", m_tag, text);
  LoadGame_NoteError(line);
  return false;
}
