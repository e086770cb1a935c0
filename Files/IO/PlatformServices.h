#pragma once
// The system services under the platform built-ins: opening a URL in the user's browser, the
// operating system's version, the user's language and region, the network state and the
// process priority. Main thread only.
#include <cstdint>
#include <string>

// The URL with every backslash turned into a slash and every doubled slash reduced to one,
// except a pair directly after a ':' (the one after a scheme's colon).
std::string Platform_NormaliseURL(const char* utf8);
// Opens the URL (normalised as above) with "xdg-open", given as its only argument: no shell sees
// it. The opener is reaped in the background, never waited for. 0 when it started, else -1 (and
// "Could not launch openUrl" is reported as a run-time error).
int Platform_OpenURL(const char* utf8);
// Opens a file at an absolute path as "file://" and the path, not normalised (a path's leading
// slash is the URL's third); as Platform_OpenURL otherwise.
int Platform_OpenFile(const char* path);

// The operating system's version as major × 65536 + minor (from uname); -1 when unknown.
double Platform_GetOSVersion();
// The two-letter language of the user's locale (LC_ALL, LC_MESSAGES, else LANG) when the
// language table knows it, else "--".
std::string Platform_GetLanguage();
// The two-letter country of the user's locale, "" when it names none.
std::string Platform_GetRegion();
// True when a network interface other than loopback is up and has an address.
bool Platform_IsNetworkConnected();
// The process's priority for set_program_priority's values (-3..3; others as 0): a nice value
// from 19 down to -10. Real time (3) is logged and acts as 2. False when the system refused.
bool Platform_SetPriority(int32_t priority);
