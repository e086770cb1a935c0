/*
 * Answers false for any path, leaves the lookup untouched and logs only once.
 */
#include "Files/IO/IniFile.h"

#include <cstdio>

bool IniFile_Open(const char* path, IniLookup* lookup) {
  static bool s_said = false;
  if (!s_said) {
    s_said = true;
    std::fprintf(stderr, "INI: the INI file reader is not built yet; %s is not read\n", path);
  }
  return false;
}
