// The clipboard and display density of host/window/Window.h over SDL's video subsystem, with a
// clipboard of the process's own while no video runs.
#include <SDL.h>

#include <string>

#include "host/window/Window.h"

namespace {

constexpr float kUnknownDpi = 96.0f;

struct DesktopState {
  std::string clipboard;  // while SDL's video does not run
};
DesktopState g_desktop;

bool VideoRuns() { return SDL_WasInit(SDL_INIT_VIDEO) != 0; }

}  // namespace

bool HostWindow_GetClipboardText(std::string* text) {
  if (!VideoRuns()) {
    *text = g_desktop.clipboard;
    return !text->empty();
  }
  if (!SDL_HasClipboardText()) {
    text->clear();
    return false;
  }
  char* const held = SDL_GetClipboardText();
  *text = held ? held : "";
  SDL_free(held);
  return !text->empty();
}

void HostWindow_SetClipboardText(const char* utf8) {
  const char* const text = utf8 ? utf8 : "";
  if (!VideoRuns()) {
    g_desktop.clipboard = text;
    return;
  }
  SDL_SetClipboardText(text);
}

void HostWindow_GetDpi(float* x, float* y) {
  *x = *y = kUnknownDpi;
  float horizontal = 0, vertical = 0;
  if (!VideoRuns() || SDL_GetDisplayDPI(0, nullptr, &horizontal, &vertical) != 0) return;
  if (horizontal > 0) *x = horizontal;
  if (vertical > 0) *y = vertical;
}
