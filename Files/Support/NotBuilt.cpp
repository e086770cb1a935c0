#include "Files/Support/NotBuilt.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

void NotBuilt_Say(const char* subsystem, const char* what, const char* meanwhile) {
  static std::mutex s_lock;
  static std::set<std::string> s_said;
  const std::string text = std::string(subsystem ? subsystem : "") + ": " + (what ? what : "") + " is not built yet; " +
                           (meanwhile ? meanwhile : "") + "\n";
  const std::lock_guard<std::mutex> hold(s_lock);
  // One subsystem has several missing parts: each notice is said once, not only its first.
  if (!s_said.insert(text).second) return;
  std::fputs(text.c_str(), stderr);
}
