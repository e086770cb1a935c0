#pragma once
// A reading cursor over one chunk's records for the resource readers, on top of the chunk's
// bounds-checked view: a read outside the container gives 0 and fails the chunk once (the first
// failure is reported through CGameChunk::Fail, naming the chunk); later reads give 0 without a
// further report. A record reader reads its fields one after another and checks Failed() once.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "Files/Runner/GameChunk.h"

class CRecordReader {
 public:
  explicit CRecordReader(const CGameChunk& chunk) : m_chunk(chunk) {}

  const CGameChunk& Chunk() const { return m_chunk; }

  // True when [at, at + bytes) lies inside the container; otherwise fails, naming what.
  bool Has(int64_t at, int64_t bytes, const char* what) {
    if (m_failed) return false;
    if (at >= 0 && at <= UINT32_MAX && bytes >= 0 &&
        m_chunk.InData(static_cast<uint32_t>(at), static_cast<uint64_t>(bytes))) {
      return true;
    }
    return Fail("%s at offset %lld (%lld bytes) lies outside the game data", what, static_cast<long long>(at),
                static_cast<long long>(bytes));
  }
  // A list of count 4-byte words at at.
  bool HasList(int64_t at, uint32_t count, const char* what) { return Has(at, int64_t{4} * count, what); }

  uint32_t U32(int64_t at) {
    uint32_t v = 0;
    return Has(at, 4, "a field") && m_chunk.U32(static_cast<uint32_t>(at), &v) ? v : 0;
  }
  int32_t I32(int64_t at) { return static_cast<int32_t>(U32(at)); }
  float F32(int64_t at) {
    float v = 0.0f;
    return Has(at, 4, "a field") && m_chunk.F32(static_cast<uint32_t>(at), &v) ? v : 0.0f;
  }
  uint16_t U16(int64_t at) {
    if (!Has(at, 2, "a field")) return 0;
    const uint8_t* const p = m_chunk.Data() + at;
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
  }
  int16_t I16(int64_t at) { return static_cast<int16_t>(U16(at)); }

  // The text of a string offset: null for 0; a failure for a text that does not end inside the
  // data.
  const char* Text(uint32_t offset) {
    const char* text = nullptr;
    if (m_failed) return nullptr;
    if (!m_chunk.String(offset, &text)) Fail("the text at offset %u does not lie inside the game data", offset);
    return text;
  }
  // The text whose string offset stands in the word at at.
  const char* TextAt(int64_t at) { return Text(U32(at)); }

  // Fails the chunk once (the first failure is reported) and returns false.
  [[gnu::format(printf, 2, 3)]] bool Fail(const char* format, ...) {
    if (m_failed) return false;
    m_failed = true;
    char text[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return m_chunk.Fail("%s", text);
  }
  bool Failed() const { return m_failed; }

 private:
  const CGameChunk& m_chunk;
  bool m_failed = false;
};
