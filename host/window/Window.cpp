#include "host/window/Window.h"

#include <cstdio>
#include <cstdlib>

#include "host/Backends.h"
#include "host/window/null/NullWindow.h"
#include "host/window/sdl/SdlWindow.h"

const char* const g_WindowMessageKindNames[] = {
    "Destroy", "Size",    "Activate", "SetFocus",  "KillFocus",  "Close",     "ActivateApp",
    "KeyDown", "KeyUp",   "SysKeyDown", "SysKeyUp", "Char",      "SysCommand", "MouseMove",
    "ButtonDown", "ButtonUp", "Wheel"};
static_assert(std::size(g_WindowMessageKindNames) == size_t(WindowMessageKind::Count));

const char* const g_WindowFrameNames[] = {"fixed", "sizeable", "borderless", "full screen"};
static_assert(std::size(g_WindowFrameNames) == size_t(WindowFrame::Count));

const char* const g_WindowCursorNames[] = {
    "arrow", "none", "cross", "I-beam", "size NE-SW", "size N-S", "size NW-SE", "size W-E",
    "up arrow", "wait", "hand", "no", "application starting", "help", "size all"};
static_assert(std::size(g_WindowCursorNames) == size_t(WindowCursor::Count));

namespace {

// A back end of the table, started; null (having said why) when it cannot start.
template <std::unique_ptr<IWindowBackend> (*Make)()>
std::unique_ptr<IWindowBackend> Started() {
  std::unique_ptr<IWindowBackend> backend = Make();
  return backend->Start() ? std::move(backend) : nullptr;
}

// The back ends in the order they are tried: the real window system first, then the window
// that needs nothing (headless runs still start when no display can be reached).
constexpr HostBackend<IWindowBackend> kBackends[] = {
    {"sdl", &Started<&SdlWindow_MakeBackend>},
    {"null", &Started<&NullWindow_MakeBackend>},
};

std::unique_ptr<IWindowBackend> g_backend;

}  // namespace

bool HostWindow_Start() {
  if (!g_backend) g_backend = HostBackends_Choose<IWindowBackend>("WINDOW", "QUORVEL_WINDOW", kBackends);
  return g_backend != nullptr;
}

void HostWindow_UseBackend(std::unique_ptr<IWindowBackend> backend) {
  HostWindow_Stop();
  g_backend = std::move(backend);
}

void HostWindow_Stop() {
  if (!g_backend) return;
  g_backend->Stop();
  g_backend.reset();
}

IWindowBackend* HostWindow_Backend() { return g_backend.get(); }

IWindowBackend& HostWindow_Get() {
  if (!g_backend && !HostWindow_Start()) {
    std::fprintf(stderr, "WINDOW: no back end starts\n");
    std::abort();
  }
  return *g_backend;
}

const char* HostWindow_BackendName() { return g_backend ? g_backend->Name() : ""; }
