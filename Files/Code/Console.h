#pragma once
// The log consoles: every log line of the engine goes through one printf-style output
// operation of a console object. Two live for the whole process: the runner log (start-up
// steps, loaders, memory totals; also appended to the "-debugoutput" file) and the message
// console (show_debug_message, error reports, data-structure and external-call messages;
// also appended to the "-output" file). Any thread may log; nothing serialises messages.

// The abstract console: deleting destructor, a no-op second operation, and the output.
struct tagIConsole {
  virtual ~tagIConsole() = default;
  virtual bool Reserved(int a, int b) { return true; }
  [[gnu::format(printf, 2, 3)]] virtual void Output(const char* format, ...) = 0;
};

class TConsole final : public tagIConsole {
 public:
  explicit constexpr TConsole(bool isRunnerLog) : m_isRunnerLog(isRunnerLog) {}
  // Prints to standard output (unless headless), then appends the formatted text, cut at
  // 4,095 bytes, to this console's log file when one is named.
  [[gnu::format(printf, 2, 3)]] void Output(const char* format, ...) override;

 private:
  bool m_isRunnerLog;
};

extern tagIConsole* g_RunnerLog;       // "main console" in older wording
extern tagIConsole* g_MessageConsole;  // "debug console" in older wording

// Filled from the command line ("-headless", "-debugoutput", "-output"); null names no file.
void Console_SetHeadless(bool headless);
// Every message of either console also goes to the hook (the remote debugger's capture); any
// thread may log, so the hook takes its own lock. Null: none.
using ConsoleCaptureHook = void (*)(const char* text);
void Console_SetCaptureHook(ConsoleCaptureHook hook);
bool Console_IsHeadless();
void Console_SetLogFiles(const char* debugOutputPath, const char* outputPath);
