#include "host/window/sdl/SdlVideo.h"

#include <SDL.h>

#if defined(ENGINE_ASAN)
#include <dlfcn.h>
#include <link.h>
#endif

#include <chrono>
#include <cstring>
#include <thread>

#include "host/window/x11/X11Display.h"

namespace {

constexpr int kAttempts = 3;
constexpr auto kRetryPause = std::chrono::milliseconds(100);

}  // namespace

bool SdlVideo_Start() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Left to itself, SDL falls back to its offscreen driver when the desktop's does not start, and
  // the run would go on in a window nobody sees, its boxes shown through a driver that has none
  // (SDL's X11 box then reads the offscreen display as its own and crashes). Only the desktop's
  // drivers are tried unless SDL_VIDEODRIVER, which outranks this hint, asks for another.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11,wayland");
  // A busy X server can refuse a connection it takes a moment later.
  for (int attempt = 1; SDL_InitSubSystem(SDL_INIT_VIDEO) != 0; ++attempt) {
    if (attempt == kAttempts) return false;
    std::this_thread::sleep_for(kRetryPause);
  }
  const char* const driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) X11Display_ExitWhenLost();
  return true;
}

void SdlVideo_KeepGraphicsDriversLoaded() {
#if defined(ENGINE_ASAN)
  dl_iterate_phdr(
      [](dl_phdr_info* module, size_t, void*) {
        const char* const name = module->dlpi_name;
        if (name && std::strstr(name, "_dri.so")) {
          // Opened once more, never to be unloaded; the count this takes is never given back.
          dlopen(name, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
#endif
}

bool SdlVideo_ShowsNobody() {
  const char* const driver = SDL_GetCurrentVideoDriver();
  return driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
}
