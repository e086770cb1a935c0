#include "Files/Support/NotBuilt.h"

#include <cstdio>
#include <set>
#include <string>

void NotBuilt_Say(const char* subsystem, const char* what, const char* meanwhile) {
  static std::set<std::string> s_said;
  if (!s_said.insert(subsystem ? subsystem : "").second) return;
  std::fprintf(stderr, "%s: %s is not built yet; %s\n", subsystem ? subsystem : "", what ? what : "",
               meanwhile ? meanwhile : "");
}
