#include "host/window/x11/X11Display.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

int OnConnectionLost(Display* display) {
  const char* const name = display ? DisplayString(display) : nullptr;
  char line[512];
  const int length = std::snprintf(line, sizeof line, "WINDOW: [%s] the X display is gone; ending the run\n",
                                   name && *name ? name : "?");
  if (length > 0) {
    const ssize_t written = write(STDERR_FILENO, line, std::min(static_cast<size_t>(length), sizeof line - 1));
    (void)written;
  }
  _exit(1);
}

}  // namespace

// An X server that is starting, or busy on a loaded machine, may take a moment to accept a
// connection; one that is not there at all costs this wait once.
constexpr int kConnectTries = 10;
constexpr useconds_t kConnectPauseUs = 100000;

bool X11Display_Answers() {
  for (int attempt = 0; attempt < kConnectTries; ++attempt) {
    if (attempt > 0) usleep(kConnectPauseUs);
    Display* const display = XOpenDisplay(nullptr);
    if (!display) continue;
    XCloseDisplay(display);
    return true;
  }
  return false;
}

void X11Display_ExitWhenLost() { XSetIOErrorHandler(&OnConnectionLost); }
