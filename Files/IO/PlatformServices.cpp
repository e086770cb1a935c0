#include "Files/IO/PlatformServices.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"

extern char** environ;

namespace {

// The opener nobody waits for is reaped in the background, so it leaves no zombie.
void ReapLater(pid_t pid) {
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
}

}  // namespace

std::string Platform_NormaliseURL(const char* utf8) {
  std::string url = utf8 ? utf8 : "";
  for (char& c : url) {
    if (c == '\\') c = '/';
  }
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    // A slash after a slash is dropped unless that pair follows a ':'.
    const size_t n = out.size();
    if (c == '/' && n > 0 && out[n - 1] == '/' && !(n >= 2 && out[n - 2] == ':')) continue;
    out += c;
  }
  return out;
}

namespace {

int Open(const std::string& url) {
  char program[] = "xdg-open";
  char* const argv[] = {program, const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = -1;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) {
    g_RunnerLog->Output("OpenURL: [xdg-open] cannot be started\n");
    VM_RuntimeError("Could not launch openUrl");
    return -1;
  }
  ReapLater(pid);
  return 0;
}

}  // namespace

int Platform_OpenURL(const char* utf8) { return Open(Platform_NormaliseURL(utf8)); }

int Platform_OpenFile(const char* path) { return Open(std::string("file://") + (path ? path : "")); }
