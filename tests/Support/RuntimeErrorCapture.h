#pragma once
// Collects the texts of run-time errors raised while an instance is alive, instead of ending the
// test program; the previous handler comes back when it goes.
#include <string>
#include <vector>

class RuntimeErrorCapture {
 public:
  RuntimeErrorCapture();
  ~RuntimeErrorCapture();
  RuntimeErrorCapture(const RuntimeErrorCapture&) = delete;
  RuntimeErrorCapture& operator=(const RuntimeErrorCapture&) = delete;

  const std::vector<std::string>& Texts() const { return m_texts; }
  // The last text, "" when none.
  std::string Last() const { return m_texts.empty() ? std::string() : m_texts.back(); }
  // Every text so far, each ended by a line end ("" when none).
  std::string All() const {
    std::string all;
    for (const std::string& text : m_texts) all += text + "\n";
    return all;
  }
  void Clear() { m_texts.clear(); }

 private:
  static void Collect(const char* text);
  std::vector<std::string> m_texts;
  RuntimeErrorCapture* m_outer;
  void (*m_previous)(const char*);
};
