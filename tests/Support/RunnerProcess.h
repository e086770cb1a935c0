#pragma once
// The built runner program started as a process, as a user starts it: its arguments and
// environment, its standard output and error kept in files, waits for a text to appear, signals,
// and its end, under a watchdog that only catches a hang (never a measure of speed). And the
// smallest game container it runs, written with the project's data writer.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

class CRunnerProcess {
 public:
  // Generous: a run that has not got there by then hangs.
  static constexpr int kWatchdogSeconds = 30;
  // An environment change: a value to set, or null to remove the variable.
  using Variable = std::pair<std::string, const char*>;

  explicit CRunnerProcess(const TempFolder& folder) : m_folder(folder) {}
  ~CRunnerProcess();  // a runner still running is killed
  CRunnerProcess(const CRunnerProcess&) = delete;
  CRunnerProcess& operator=(const CRunnerProcess&) = delete;

  // The runner program beside the test programs' folder.
  static std::string Program();
  // Starts the runner (or the given copy of it) with these arguments and the test's environment
  // changed as given. False when the program is missing or cannot be started.
  bool Start(const std::vector<std::string>& arguments, const std::vector<Variable>& environment,
             const std::string& program = Program());
  // Waits until the file holds the text; false when the runner ended first or the watchdog ran out.
  bool WaitForText(const std::string& path, const std::string& text) const;
  // Calls `probe` every few milliseconds until it returns true; false when the runner ended
  // first or the watchdog ran out.
  template <class Probe>
  bool WaitUntil(Probe probe) const;
  void Signal(int signalNumber) const;
  // Waits for the end: the exit status, 128 + the signal's number when a signal ended it, or -1
  // when the watchdog ran out (the runner is killed then).
  int Wait();
  bool Running() const;
  std::string StandardOutput() const { return TempFolder::Read(m_folder.At("runner.out")); }
  std::string StandardError() const { return TempFolder::Read(m_folder.At("runner.err")); }

 private:
  bool WaitStep() const;  // sleeps a little; false once the runner ended or the watchdog ran out

  const TempFolder& m_folder;
  pid_t m_pid = -1;
  int m_status = -1;
  long long m_deadline = 0;  // steady-clock milliseconds
};

// The first line of a text, without its line end.

// A container with a header and options only: the runner loads it, opens its window and runs
// its main loop for ever (there is no room to end it).
std::vector<uint8_t> RunnerProcess_MinimalGame();
// Writes the bytes as "game.win" in the folder; its path.
std::string RunnerProcess_WriteGame(const TempFolder& folder, const std::vector<uint8_t>& bytes);

template <class Probe>
bool CRunnerProcess::WaitUntil(Probe probe) const {
  while (!probe()) {
    if (!WaitStep()) return probe();
  }
  return true;
}
