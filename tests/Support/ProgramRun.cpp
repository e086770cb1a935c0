/*
 * Runs a program by forking a child whose output goes to two files in a temporary folder, then
 * polls for its end and reads the files back. Files rather than pipes mean that a child writing a
 * lot never blocks on a reader. The argument and environment strings are built first and handed to
 * execve as pointer arrays, so they have to stay alive and unmoved across the fork.
 */
#include "Support/ProgramRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "tools/RunSupport/TempFolder.h"

extern char** environ;

namespace {

// The test's environment with the setup's changes, as "NAME=value" texts.
std::vector<std::string> Environment(const ProgramRunSetup& setup) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry; ++entry) {
    const std::string text = *entry;
    const std::string name = text.substr(0, text.find('='));
    bool changed = false;
    // A name in the setup drops the inherited entry even when its value is null; the loop below
    // adds back only those with a value. So {"DISPLAY", null} leaves no DISPLAY at all, not an
    // empty one.
    for (const auto& change : setup.environment) changed = changed || change.first == name;
    if (!changed) entries.push_back(text);
  }
  for (const auto& [name, value] : setup.environment) {
    if (value) entries.push_back(name + "=" + value);
  }
  return entries;
}

// The result points into texts, so texts must not change or go away while it is in use. The
// closing null is how execve finds the end.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// A program ended by SIGKILL (9) gives 137, as in a shell.
int StatusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

ProgramRunResult RunProgram(const std::string& program, const ProgramRunSetup& setup) {
  const TempFolder capture;
  const std::string outPath = capture.At("out");
  const std::string errPath = capture.At("err");
  std::vector<std::string> arguments = {program};
  arguments.insert(arguments.end(), setup.arguments.begin(), setup.arguments.end());
  std::vector<std::string> environment = Environment(setup);
  // Everything the child needs is made before the fork: after it only system calls run.
  const std::vector<char*> argv = Pointers(arguments);
  const std::vector<char*> envp = Pointers(environment);

  const pid_t pid = fork();
  if (pid == 0) {
    const int in = open("/dev/null", O_RDONLY);
    const int out = open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // 126 marks a failed set-up and 127 a failed execve. _exit skips the exit handlers and stdio
    // buffers copied from the test process.
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(126);
    // This comes before execve, so a relative program path is looked up from the new folder.
    if (!setup.folder.empty() && chdir(setup.folder.c_str()) != 0) _exit(126);
    execve(program.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  ProgramRunResult result;
  if (pid < 0) {
    ADD_FAILURE() << "cannot start " << program << ": " << std::strerror(errno);
    return result;
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(setup.watchdogSeconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) != pid) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << program << " hung and was stopped";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  result.exitStatus = StatusOf(status);
  result.out = TempFolder::Read(outPath);
  result.err = TempFolder::Read(errPath);
  return result;
}

std::string FirstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && text[end - 1] == '\n') --end;
  // The search starts before the trailing newlines: "a\nb\n\n" gives end 3, a newline at 1 and the
  // result "b". With end 0 the test avoids end - 1 wrapping round.
  const size_t newline = end == 0 ? std::string::npos : text.rfind('\n', end - 1);
  const size_t start = newline == std::string::npos ? 0 : newline + 1;
  return text.substr(start, end - start);
}
