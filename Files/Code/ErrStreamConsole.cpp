/*
 * Formats each message into one static scratch buffer shared by all consoles, then appends it to a
 * heap text that the console owns, enlarges on demand and frees in its destructor.
 */
#include "Files/Code/ErrStreamConsole.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "Platform/MemoryManager.h"

namespace {
constexpr int kInitialCapacity = 102400;
constexpr int kScratchBytes = 16384;
constexpr int kGrowthSlack = 1024;
char g_scratch[kScratchBytes];
}  // namespace

TErrStreamConsole::TErrStreamConsole()
    : m_text(static_cast<char*>(MEM_ALLOC(kInitialCapacity))), m_capacity(kInitialCapacity) {
  m_text[0] = '\0';
}

TErrStreamConsole::~TErrStreamConsole() { MEM_FREE(m_text); }

void TErrStreamConsole::Output(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(g_scratch, sizeof g_scratch, format, args);
  va_end(args);
  const int used = static_cast<int>(std::strlen(m_text));
  const int added = static_cast<int>(std::strlen(g_scratch));
  // The 2 covers the terminator and a spare byte: with 102,390 characters held, 8 more reach
  // 102,400 and resize the block to 103,432.
  if (used + added + 2 >= m_capacity) {
    m_capacity = added + m_capacity + kGrowthSlack;
    MemoryManager::Resize(&m_text, m_capacity, __FILE__, __LINE__);
  }
  std::memcpy(m_text + used, g_scratch, added + 1);
}
