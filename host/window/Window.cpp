#include "host/window/Window.h"

#include <cstdio>
#include <cstdlib>

#include "host/Backends.h"
#include "host/window/null/NullWindow.h"
#include "host/window/sdl/SdlWindow.h"

const char* const g_WindowMessageKindNames[] = {"Destroy",  "Size",        "Activate",   "SetFocus",    "KillFocus",
                                                "Close",    "ActivateApp", "KeyDown",    "KeyUp",       "SysKeyDown",
                                                "SysKeyUp", "Char",        "SysCommand", "MouseMove",   "ButtonDown",
                                                "ButtonUp", "Wheel",       "Sizing",     "ExitSizeMove"};
static_assert(std::size(g_WindowMessageKindNames) == size_t(WindowMessageKind::Count));

const char* const g_WindowFrameNames[] = {"fixed", "sizeable", "borderless", "full screen"};
static_assert(std::size(g_WindowFrameNames) == size_t(WindowFrame::Count));

const char* const g_WindowCursorNames[] = {
    "arrow",    "none", "cross", "I-beam", "size NE-SW",           "size N-S", "size NW-SE", "size W-E",
    "up arrow", "wait", "hand",  "no",     "application starting", "help",     "size all"};
static_assert(std::size(g_WindowCursorNames) == size_t(WindowCursor::Count));

namespace {

// A back end of the table, started; null (having said why) when it cannot start.
template <std::unique_ptr<IWindowBackend> (*Make)()>
std::unique_ptr<IWindowBackend> Started() {
  std::unique_ptr<IWindowBackend> backend = Make();
  return backend->Start() ? std::move(backend) : nullptr;
}

// The back ends in the order they are tried: the real window system first, then the window
// that needs nothing (a run the environment asked to go without a display still starts when
// SDL's video cannot; a run with neither display nor request stops before, HostWindow_CheckDisplay).
constexpr HostBackend<IWindowBackend> kBackends[] = {
    {"sdl", &Started<&SdlWindow_MakeBackend>},
    {"null", &Started<&NullWindow_MakeBackend>},
};

// The module's state. It is never destroyed: at process exit the window system may be gone
// already (a lost X server), and a back end stopped from a static destructor would talk to it.
// HostWindow_Stop tears a back end down in order; the system reclaims the rest at exit.
struct WindowModule {
  std::unique_ptr<IWindowBackend> backend;
};

WindowModule& Module() {
  static WindowModule* const module = new WindowModule;
  return *module;
}

}  // namespace

bool HostWindow_Start() {
  std::unique_ptr<IWindowBackend>& backend = Module().backend;
  if (!backend) backend = HostBackends_Choose<IWindowBackend>("WINDOW", "QUORVEL_WINDOW", kBackends);
  return backend != nullptr;
}

void HostWindow_UseBackend(std::unique_ptr<IWindowBackend> backend) {
  HostWindow_Stop();
  Module().backend = std::move(backend);
}

void HostWindow_Stop() {
  std::unique_ptr<IWindowBackend>& backend = Module().backend;
  if (!backend) return;
  backend->Stop();
  backend.reset();
}

IWindowBackend* HostWindow_Backend() { return Module().backend.get(); }

IWindowBackend& HostWindow_Get() {
  if (!HostWindow_Start()) {
    std::fprintf(stderr, "WINDOW: no back end starts\n");
    std::abort();
  }
  return *Module().backend;
}

const char* HostWindow_BackendName() {
  const IWindowBackend* const backend = HostWindow_Backend();
  return backend ? backend->Name() : "";
}
