// Whether a display answers, and the runner's check for one.
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/window/Window.h"
#include "host/window/x11/X11Display.h"

namespace {

// An environment variable's value, null when it is unset or empty.
const char* Variable(const char* name) {
  const char* const value = std::getenv(name);
  return value && *value ? value : nullptr;
}

// A Wayland compositor's socket: WAYLAND_DISPLAY, relative to XDG_RUNTIME_DIR unless absolute.
bool WaylandAnswers() {
  const char* const name = Variable("WAYLAND_DISPLAY");
  if (!name) return false;
  std::string path = name;
  if (path[0] != '/') {
    const char* const folder = Variable("XDG_RUNTIME_DIR");
    if (!folder) return false;
    path = std::string(folder) + "/" + path;
  }
  struct stat info = {};
  return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

bool HostWindow_DisplayFound() { return (Variable("DISPLAY") && X11Display_Answers()) || WaylandAnswers(); }

bool HostWindow_CheckDisplay() {
  // SDL_VIDEODRIVER is how SDL's offscreen and dummy drivers are asked for: a request as plain
  // as QUORVEL_WINDOW=null to run without a display.
  if (Variable("QUORVEL_WINDOW") || Variable("SDL_VIDEODRIVER")) return true;
  if (HostWindow_DisplayFound()) return true;
  const char* const display = Variable("DISPLAY");
  if (display) {
    std::fprintf(stderr, "WINDOW: no display found: no X server answers at DISPLAY=%s\n", display);
  } else {
    std::fprintf(stderr, "WINDOW: no display found: DISPLAY is not set\n");
  }
  std::fprintf(stderr, "WINDOW: to run without a window, set QUORVEL_WINDOW=null (or SDL_VIDEODRIVER=offscreen)\n");
  return false;
}
