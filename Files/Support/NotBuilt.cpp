#include "Files/Support/NotBuilt.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void NotBuilt_Say(const char* subsystem, const char* what, const char* meanwhile) {
  static std::mutex s_lock;
  static std::set<std::string> s_said;
  const std::lock_guard<std::mutex> hold(s_lock);
  if (!s_said.insert(subsystem ? subsystem : "").second) return;
  std::fprintf(stderr, "%s: %s is not built yet; %s\n", subsystem ? subsystem : "", what ? what : "",
               meanwhile ? meanwhile : "");
}
