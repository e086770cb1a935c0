#pragma once
// An in-memory console that collects everything written to it into one growing text; the error
// reporting collects error texts in one. Main thread only (formatting uses one shared scratch).
#include "Files/Code/Console.h"

class TErrStreamConsole final : public tagIConsole {
 public:
  // Starts with an empty text in a 102,400-byte block.
  TErrStreamConsole();
  ~TErrStreamConsole() override;
  TErrStreamConsole(const TErrStreamConsole&) = delete;
  TErrStreamConsole& operator=(const TErrStreamConsole&) = delete;

  // Formats into a 16,384-byte scratch text (longer output is cut) and appends it; the block
  // grows by the scratch length plus 1,024 bytes when it would not leave room for it.
  [[gnu::format(printf, 2, 3)]] void Output(const char* format, ...) override;

  const char* Text() const { return m_text; }
  int Capacity() const { return m_capacity; }

 private:
  char* m_text;
  int m_capacity;
};
