#include "host/window/Window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Files/Code/Console.h"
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

// The back ends in the order they are tried: the real window system first, then the window
// that needs nothing (headless runs still start when no display can be reached).
struct BackendEntry {
  const char* name;
  std::unique_ptr<CWindowBackend> (*make)();
};
constexpr BackendEntry kBackends[] = {
    {"sdl", &SdlWindow_MakeBackend},
    {"null", &NullWindow_MakeBackend},
};

// The environment variable that names the back end to try first.
constexpr const char* kBackendOverride = "QUORVEL_WINDOW";

std::unique_ptr<CWindowBackend> g_backend;

bool TryBackend(const BackendEntry& entry) {
  std::unique_ptr<CWindowBackend> backend = entry.make();
  if (!backend->Start()) {
    g_RunnerLog->Output("WINDOW: [%s] back end cannot start; trying the next\n", entry.name);
    return false;
  }
  g_backend = std::move(backend);
  g_RunnerLog->Output("WINDOW: using the [%s] back end\n", entry.name);
  return true;
}

}  // namespace

bool HostWindow_Start() {
  if (g_backend) return true;
  const char* const wanted = std::getenv(kBackendOverride);
  if (wanted && *wanted) {
    bool known = false;
    for (const BackendEntry& entry : kBackends) {
      if (std::strcmp(entry.name, wanted) != 0) continue;
      known = true;
      if (TryBackend(entry)) return true;
    }
    if (!known) {
      g_RunnerLog->Output("WINDOW: [%s] named by %s is no back end; trying them in order\n", wanted,
                          kBackendOverride);
    }
  }
  for (const BackendEntry& entry : kBackends) {
    if (wanted && std::strcmp(entry.name, wanted) == 0) continue;  // already failed above
    if (TryBackend(entry)) return true;
  }
  return false;
}

void HostWindow_UseBackend(std::unique_ptr<CWindowBackend> backend) {
  HostWindow_Stop();
  g_backend = std::move(backend);
}

void HostWindow_Stop() {
  if (!g_backend) return;
  g_backend->Stop();
  g_backend.reset();
}

CWindowBackend* HostWindow_Backend() { return g_backend.get(); }

CWindowBackend& HostWindow_Get() {
  if (!g_backend && !HostWindow_Start()) {
    std::fprintf(stderr, "WINDOW: no back end starts\n");
    std::abort();
  }
  return *g_backend;
}

const char* HostWindow_BackendName() { return g_backend ? g_backend->Name() : ""; }
