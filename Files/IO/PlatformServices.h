#pragma once
// The system services under the platform built-ins: opening a URL in the user's browser, and the
// pause request of the step. Main thread only.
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
