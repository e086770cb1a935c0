/*
 * Formats messages through a fixed buffer, cutting each at 4095 characters, and swaps the runner
 * log for a capture's lifetime.
 */
#include "Support/LogCapture.h"

#include <cstdarg>
#include <cstdio>

void TextLog::Output(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  m_text += text;
}

RunnerLogCapture::RunnerLogCapture() : m_previous(g_RunnerLog) { g_RunnerLog = this; }
RunnerLogCapture::~RunnerLogCapture() { g_RunnerLog = m_previous; }
