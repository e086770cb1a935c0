#pragma once
// Every subsystem a run of the game reaches is built: a notice on standard error that a part is
// not built yet means one the game reaches is missing, for every suite that plays the game and
// reads what it printed.
#include <sstream>
#include <string>

// The lines of text (a run's standard error) that say a part is not built yet.
inline std::string UnexpectedNotBuiltLines(const std::string& text) {
  std::istringstream lines(text);
  std::string unexpected;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" not built yet") != std::string::npos) unexpected += line + "\n";
  }
  return unexpected;
}
