#include "Support/GameDataTestSupport.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>

CGameChunk ChunkOf(std::vector<uint8_t>& c, const char* tag) {
  size_t at = 8;
  while (at + 8 <= c.size()) {
    uint32_t length;
    std::memcpy(&length, c.data() + at + 4, 4);
    if (std::memcmp(c.data() + at, tag, 4) == 0) {
      return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(at + 8), length);
    }
    at += 8 + length;
  }
  ADD_FAILURE() << "no chunk " << tag << " in the container";
  return CGameChunk(tag, c.data(), static_cast<uint32_t>(c.size()), static_cast<uint32_t>(c.size()), 0);
}

RunnerLogCapture::RunnerLogCapture() : m_previous(g_RunnerLog) { g_RunnerLog = this; }
RunnerLogCapture::~RunnerLogCapture() { g_RunnerLog = m_previous; }

void RunnerLogCapture::Output(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_text += text;
}
