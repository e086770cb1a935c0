/*
 * Keeps the process's one dialog back end and chooses it on first need. HostDialog_Get starts the
 * choice if nothing is in place and falls back to the null back end, so callers get a usable
 * reference. That reference holds until HostDialog_Stop or HostDialog_UseBackend replaces the back
 * end.
 */
#include "host/dialog/Dialog.h"

#include "Files/Code/Console.h"
#include "host/Backends.h"
#include "host/dialog/null/NullDialog.h"
#include "host/dialog/sdl/SdlDialog.h"
#include "host/window/Window.h"

namespace {

// The factory is a template argument, so each instance is a plain function whose address fits the
// table below.
template <std::unique_ptr<IDialogBackend> (*Make)()>
std::unique_ptr<IDialogBackend> Started() {
  std::unique_ptr<IDialogBackend> backend = Make();
  return backend->Start() ? std::move(backend) : nullptr;
}

// Dialogs need a display; without one the null back end answers them.
std::unique_ptr<IDialogBackend> StartedWithDisplay() {
  if (Console_IsHeadless()) return nullptr;
  // An existing window back end already counts as a display, so the search runs only without one.
  if (!HostWindow_Backend() && !HostWindow_DisplayFound()) return nullptr;
  std::unique_ptr<IDialogBackend> backend = SdlDialog_MakeBackend();
  return backend->Start() ? std::move(backend) : nullptr;
}

constexpr HostBackend<IDialogBackend> kBackends[] = {
    {"sdl", &StartedWithDisplay},
    {"null", &Started<&NullDialog_MakeBackend>},
};

struct DialogModule {
  std::unique_ptr<IDialogBackend> backend;
};

// Never deleted, so the module stays usable while other static objects are destroyed at exit. A
// back end is therefore shut down only through HostDialog_Stop.
DialogModule& Module() {
  static DialogModule* const module = new DialogModule;
  return *module;
}

}  // namespace

DialogAnswer HostDialog_Cancelled(const DialogRequest& request) {
  DialogAnswer answer;
  // Cancelling a message counts as ok, as does an error that cannot be ignored; an error that
  // allows ignoring, or another kind, gives false.
  answer.ok = request.kind == DialogKind::Message || (request.kind == DialogKind::Error && !request.ignoreAllowed);
  return answer;
}

bool HostDialog_Start() {
  std::unique_ptr<IDialogBackend>& backend = Module().backend;
  if (!backend) backend = HostBackends_Choose<IDialogBackend>("DIALOG", "QUORVEL_DIALOG", kBackends);
  return backend != nullptr;
}

void HostDialog_UseBackend(std::unique_ptr<IDialogBackend> backend) {
  // The old back end is stopped before the new one takes its place. Passing null leaves none, so
  // the next HostDialog_Start chooses afresh.
  HostDialog_Stop();
  Module().backend = std::move(backend);
}

void HostDialog_Stop() {
  std::unique_ptr<IDialogBackend>& backend = Module().backend;
  if (!backend) return;
  backend->Stop();
  backend.reset();
}

IDialogBackend& HostDialog_Get() {
  // The last resort is put in place without calling its Start, so there is no further failure to
  // handle.
  if (!HostDialog_Start()) Module().backend = NullDialog_MakeBackend();
  return *Module().backend;
}
