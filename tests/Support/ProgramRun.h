#pragma once
// Starts a built program as a process, as a user would from a shell, and collects what it said:
// its exit status, standard output and standard error. A watchdog stops a program that hangs
// (that is a fault, reported as a test failure); it never judges a program's speed.
#include <string>
#include <utility>
#include <vector>

struct ProgramRunResult {
  int exitStatus = -1;  // the status it exited with; 128 + the signal when a signal ended it
  std::string out;      // standard output
  std::string err;      // standard error
};

struct ProgramRunSetup {
  std::vector<std::string> arguments;  // after the program's own path
  // Changes to the test's environment: a name with a value sets it, a name with null removes it.
  std::vector<std::pair<std::string, const char*>> environment;
  std::string folder;  // the working folder; "" keeps the test's
  // When the program counts as hung and is stopped: far beyond any run the test starts.
  int watchdogSeconds = 120;
};

// Runs program to its end. Standard input is empty.
ProgramRunResult RunProgram(const std::string& program, const ProgramRunSetup& setup);

// The first line of text, without its line end ("" for an empty text).
std::string FirstLine(const std::string& text);
// The last line of text that is not empty, without its line end.
std::string LastLine(const std::string& text);
