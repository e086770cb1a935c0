#pragma once
// Consoles that keep what is written to them instead of printing it: a plain one that a fixture
// installs where it wants, one that takes the runner log's place while it lives, and one that
// takes both consoles' places and keeps their lines apart.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Console.h"

// Keeps everything written to it as one text.
class TextLog : public tagIConsole {
 public:
  [[gnu::format(printf, 2, 3)]] void Output(const char* format, ...) override;

  const std::string& Text() const { return m_text; }
  bool Contains(const std::string& part) const { return m_text.find(part) != std::string::npos; }
  // The text so far, which is then forgotten.
  std::string Take() {
    std::string text;
    text.swap(m_text);
    return text;
  }
  void Clear() { m_text.clear(); }

 private:
  std::string m_text;
};

// Replaces the runner log while alive and keeps its text.
class RunnerLogCapture final : public TextLog {
 public:
  RunnerLogCapture();
  ~RunnerLogCapture() override;
  RunnerLogCapture(const RunnerLogCapture&) = delete;
  RunnerLogCapture& operator=(const RunnerLogCapture&) = delete;

 private:
  tagIConsole* m_previous;
};

// Records every line of both consoles while alive (nothing reaches standard output).
class ConsoleRecorder {
 public:
  ConsoleRecorder() : m_runner(this, true), m_messages(this, false) {
    m_savedRunner = g_RunnerLog;
    m_savedMessages = g_MessageConsole;
    g_RunnerLog = &m_runner;
    g_MessageConsole = &m_messages;
  }
  ~ConsoleRecorder() {
    g_RunnerLog = m_savedRunner;
    g_MessageConsole = m_savedMessages;
  }
  ConsoleRecorder(const ConsoleRecorder&) = delete;
  ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

  // Lines of the runner log ("main console") and of the message console ("debug console").
  const std::vector<std::string>& RunnerLines() const { return m_runnerLines; }
  const std::vector<std::string>& MessageLines() const { return m_messageLines; }
  void Clear() {
    m_runnerLines.clear();
    m_messageLines.clear();
  }

 private:
  class Sink final : public tagIConsole {
   public:
    Sink(ConsoleRecorder* owner, bool runner) : m_owner(owner), m_runner(runner) {}
    void Output(const char* format, ...) override {
      char text[4096];
      va_list args;
      va_start(args, format);
      std::vsnprintf(text, sizeof text, format, args);
      va_end(args);
      (m_runner ? m_owner->m_runnerLines : m_owner->m_messageLines).emplace_back(text);
    }

   private:
    ConsoleRecorder* m_owner;
    bool m_runner;
  };

  Sink m_runner;
  Sink m_messages;
  tagIConsole* m_savedRunner;
  tagIConsole* m_savedMessages;
  std::vector<std::string> m_runnerLines;
  std::vector<std::string> m_messageLines;
};
