#include "host/window/sdl/SdlVideo.h"

#include <SDL.h>

#include <cstring>

#include "host/window/x11/X11Display.h"

bool SdlVideo_Start() {
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* const driver = SDL_GetCurrentVideoDriver();
  if (driver && std::strcmp(driver, "x11") == 0) X11Display_ExitWhenLost();
  return true;
}
