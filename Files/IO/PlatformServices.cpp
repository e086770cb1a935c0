/*
 * Answers questions about the system and starts the desktop's opener through POSIX and Linux
 * calls. Both opening functions meet in Open, which spawns the child and hands its process id to a
 * detached thread. Language and region are cut from one locale name, read from the environment
 * again on each call. A failed launch becomes a run-time error, while the queries fall back to a
 * plain value such as -1, "--" or false.
 */
#include "Files/IO/PlatformServices.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"

extern char** environ;

namespace {

// The languages scripts can be told, by their two- or three-letter codes.
constexpr const char* kLanguages[] = {
    "af", "sq", "gsw", "am",  "ar",  "hy",  "as",  "az", "ba", "eu", "be", "bn",  "br",  "bg",  "ku", "chr", "ca",
    "zh", "co", "hr",  "cs",  "da",  "prs", "dv",  "nl", "en", "et", "fo", "fil", "fi",  "fr",  "fy", "gl",  "ka",
    "de", "el", "kl",  "gu",  "ha",  "haw", "he",  "hi", "hu", "is", "ig", "id",  "iu",  "ga",  "xh", "zu",  "it",
    "ja", "kn", "kk",  "kh",  "qut", "rw",  "kok", "ko", "ky", "lo", "lv", "lt",  "dsb", "lb",  "mk", "ms",  "ml",
    "mt", "mi", "arn", "mr",  "moh", "mn",  "ne",  "no", "oc", "or", "ps", "pl",  "pt",  "ff",  "pa", "quz", "ro",
    "rm", "ru", "sah", "smn", "sa",  "nso", "tn",  "si", "sk", "sl", "es", "sw",  "sv",  "syr", "tg", "tzm", "ta",
    "tt", "te", "th",  "bo",  "ti",  "tr",  "tk",  "uk", "ur", "ug", "uz", "vi",  "cy",  "wo",  "ii", "yo",
};
// Pins the table's length, so adding or removing a code means changing this number too.
static_assert(std::size(kLanguages) == 118);

// The user's locale name ("da_DK.UTF-8"), "" when none is set.
std::string LocaleName() {
  // The first variable that is set and not empty wins: an empty LC_ALL falls through to
  // LC_MESSAGES.
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* const value = std::getenv(variable);
    if (value && *value) return value;
  }
  return std::string();
}

// The opener nobody waits for is reaped in the background, so it leaves no zombie.
void ReapLater(pid_t pid) {
  // The thread outlives this call, so it takes its own copy of pid. The wait is repeated only when
  // a signal interrupts it.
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
  // posix_spawnp searches PATH and returns the error number itself. Success says that the child
  // was started, not that the URL was opened.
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

double Platform_GetOSVersion() {
  utsname name{};
  if (uname(&name) != 0) return -1;
  int major = 0, minor = 0;
  // One number is enough, with minor left at 0. "5.15.0" gives 5 * 65536 + 15 = 327695.
  if (std::sscanf(name.release, "%d.%d", &major, &minor) < 1) return -1;
  return double(major) * 65536.0 + minor;
}

std::string Platform_GetLanguage() {
  const std::string locale = LocaleName();
  // "da_DK.UTF-8" gives "da". Without a separator the whole name is kept, so "C" or an empty name
  // is not in the table and ends as "--".
  const std::string language = locale.substr(0, locale.find_first_of("_.@"));
  const auto known = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                  [&language](const char* code) { return language == code; });
  return known == std::end(kLanguages) ? "--" : language;
}

std::string Platform_GetRegion() {
  const std::string locale = LocaleName();
  const size_t underscore = locale.find('_');
  if (underscore == std::string::npos) return std::string();
  // In "da_DK.UTF-8" the underscore is at 2 and the dot at 5, so 5 - 2 - 1 = 2 characters, "DK",
  // are taken. With no dot or '@' the length is huge and substr stops at the end.
  return locale.substr(underscore + 1, locale.find_first_of(".@", underscore) - underscore - 1);
}

bool Platform_IsNetworkConnected() {
  ifaddrs* interfaces = nullptr;
  if (getifaddrs(&interfaces) != 0) return false;
  bool connected = false;
  for (const ifaddrs* i = interfaces; i && !connected; i = i->ifa_next) {
    // An interface may be listed without an address, so ifa_addr can be null.
    connected = i->ifa_addr && (i->ifa_flags & IFF_UP) && !(i->ifa_flags & IFF_LOOPBACK);
  }
  freeifaddrs(interfaces);
  return connected;
}

bool Platform_SetPriority(int32_t priority) {
  // Nice values for -3 (idle) .. 2 (high); real time needs privileges a game should not take.
  static constexpr int kNice[] = {19, 10, 5, 0, -5, -10};
  if (priority == 3) {
    g_RunnerLog->Output("PLATFORM: [3] real-time priority is not taken; running at high priority\n");
    priority = 2;
  }
  if (priority < -3 || priority > 3) priority = 0;
  // Adding 3 turns -3..2 into indexes 0..5: -1 picks index 2, nice value 5. Linux normally refuses
  // negative nice values to an unprivileged process, so 1 and 2 can fail.
  if (setpriority(PRIO_PROCESS, 0, kNice[priority + 3]) == 0) return true;
  g_RunnerLog->Output("PLATFORM: [%d] the priority cannot be set: %s\n", priority, std::strerror(errno));
  return false;
}
