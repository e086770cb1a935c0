#include "Files/Code/Console.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace {

// One formatted message as it reaches the log file (and, later, the remote debugger);
// longer messages are cut to 4,095 bytes plus the terminator.
constexpr int kMessageBytes = 4096;

std::atomic<bool> g_headless{false};
std::atomic<ConsoleCaptureHook> g_captureHook{nullptr};

// The log file names are set once at start but read by every message of every thread.
std::mutex g_pathsMutex;
std::string g_debugOutputPath;  // "-debugoutput": the runner log's file
std::string g_outputPath;       // "-output": the message console's file

std::string LogFileFor(bool isRunnerLog) {
  const std::lock_guard<std::mutex> hold(g_pathsMutex);
  return isRunnerLog ? g_debugOutputPath : g_outputPath;
}

// The two consoles live for the whole process: constant-initialised (ready before any code
// runs) and never destroyed, so a line logged by an exit handler still has a console.
template <typename T>
union Immortal {
  constexpr explicit Immortal(bool isRunnerLog) : value(isRunnerLog) {}
  ~Immortal() {}
  T value;
};
constinit Immortal<TConsole> g_runnerLogObject{true};
constinit Immortal<TConsole> g_messageConsoleObject{false};

}  // namespace

tagIConsole* g_RunnerLog = &g_runnerLogObject.value;
tagIConsole* g_MessageConsole = &g_messageConsoleObject.value;

void TConsole::Output(const char* format, ...) {
  if (!format) return;
  va_list args;
  va_start(args, format);
  if (!g_headless.load(std::memory_order_relaxed)) {
    va_list toStdout;
    va_copy(toStdout, args);
    std::vprintf(format, toStdout);
    va_end(toStdout);
  }
  char text[kMessageBytes];
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);

  if (const ConsoleCaptureHook capture = g_captureHook.load(std::memory_order_acquire)) capture(text);

  const std::string path = LogFileFor(m_isRunnerLog);
  if (!path.empty()) {
    // Opened and closed per message so every line is on disk even if the process dies next.
    if (FILE* file = std::fopen(path.c_str(), "a+")) {
      std::fputs(text, file);
      std::fclose(file);
    }
  }
  std::fflush(stdout);
}

void Console_SetCaptureHook(ConsoleCaptureHook hook) { g_captureHook.store(hook, std::memory_order_release); }

void Console_SetHeadless(bool headless) { g_headless.store(headless, std::memory_order_relaxed); }

bool Console_IsHeadless() { return g_headless.load(std::memory_order_relaxed); }

void Console_SetLogFiles(const char* debugOutputPath, const char* outputPath) {
  const std::lock_guard<std::mutex> hold(g_pathsMutex);
  g_debugOutputPath = debugOutputPath ? debugOutputPath : "";
  g_outputPath = outputPath ? outputPath : "";
}
