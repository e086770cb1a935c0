#include "Files/Graphics/Graphics_Window.h"

#include <cstdio>

#include "host/window/Window.h"

void Window_SetFullscreen(bool on) {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "WINDOW: the window operations are not built yet; full screen %s is not applied\n",
               on ? "on" : "off");
}

bool Window_GetFullscreen() {
  const CWindowBackend* const backend = HostWindow_Backend();
  return backend && backend->IsOpen() && backend->GetFrame() == WindowFrame::FullScreen;
}
