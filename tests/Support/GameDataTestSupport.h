#pragma once
// Helpers for tests of the game data readers: find a chunk of a container built by the data
// writer, and capture the runner log's lines.
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Runner/GameChunk.h"

// The chunk with this tag in a container (the first one); the test fails (and a chunk of length
// 0 at the end comes back) when there is none. The container must outlive the chunk.
CGameChunk ChunkOf(std::vector<uint8_t>& container, const char* tag);

// Replaces the runner log while alive and keeps its text.
class RunnerLogCapture final : public tagIConsole {
 public:
  RunnerLogCapture();
  ~RunnerLogCapture() override;
  RunnerLogCapture(const RunnerLogCapture&) = delete;
  RunnerLogCapture& operator=(const RunnerLogCapture&) = delete;
  [[gnu::format(printf, 2, 3)]] void Output(const char* format, ...) override;

  const std::string& Text() const { return m_text; }
  bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
  void Clear() { m_text.clear(); }

 private:
  std::string m_text;
  tagIConsole* m_previous;
};
