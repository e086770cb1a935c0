#pragma once
// The subsystems still to be built that a run of the game says so of on standard error, named
// once for every suite that plays the game and reads what it printed: a notice of any other
// subsystem means a part the game reaches is missing. Building one of these removes it here.
#include <sstream>
#include <string>

inline constexpr const char* kUnbuiltSubsystems[] = {"VM"};

// The lines of text (a run's standard error) that say a part is not built yet, other than those
// of the subsystems above; a notice's subsystem is what comes before its first colon.
inline std::string UnexpectedNotBuiltLines(const std::string& text) {
  std::istringstream lines(text);
  std::string unexpected;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" not built yet") == std::string::npos) continue;
    const std::string subsystem = line.substr(0, line.find(':'));
    bool later = false;
    for (const char* name : kUnbuiltSubsystems) later = later || subsystem == name;
    if (!later) unexpected += line + "\n";
  }
  return unexpected;
}
