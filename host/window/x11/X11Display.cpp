/*
 * Probes for an X server over a short-lived connection of its own, installs a handler for a lost
 * connection, and looks for a window manager on the root window. The functions share no variables;
 * the window query borrows SDL's own connection, so it must not close it.
 */
#include "host/window/x11/X11Display.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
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
    // snprintf returns the untruncated length, so a 600-byte line is cut to the 511 bytes the
    // buffer holds.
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
    // Pauses only between tries: ten failures cost nine pauses, about 0.9 s.
    if (attempt > 0) usleep(kConnectPauseUs);
    Display* const display = XOpenDisplay(nullptr);
    if (!display) continue;
    XCloseDisplay(display);
    return true;
  }
  return false;
}

void X11Display_ExitWhenLost() { XSetIOErrorHandler(&OnConnectionLost); }

bool X11Display_WindowManaged(SDL_Window* window) {
  SDL_SysWMinfo info;
  // SDL needs the version filled in before the query.
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info)) return false;
  if (info.subsystem == SDL_SYSWM_WAYLAND) return true;
  if (info.subsystem != SDL_SYSWM_X11) return false;
  Display* const display = info.info.x11.display;
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
  // A missing property also reads as Success, with type None and count 0, so all three are
  // checked.
  const bool managed = read == Success && type == XA_WINDOW && count == 1;
  if (data) XFree(data);
  return managed;
}
