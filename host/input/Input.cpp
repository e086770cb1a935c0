#include "host/input/Input.h"

#include "host/Backends.h"
#include "host/input/null/NullInput.h"
#include "host/input/sdl/SdlInput.h"

namespace {

template <std::unique_ptr<IInputBackend> (*Make)()>
std::unique_ptr<IInputBackend> Started() {
  std::unique_ptr<IInputBackend> backend = Make();
  return backend->Start() ? std::move(backend) : nullptr;
}

// Real devices first; without SDL's joystick subsystem the run goes on with no pads.
constexpr HostBackend<IInputBackend> kBackends[] = {
    {"sdl", &Started<&SdlInput_MakeBackend>},
    {"null", &Started<&NullInput_MakeBackend>},
    {"sdl-pad", &Started<&SdlInput_MakeBackendWithVirtualPad>, HostBackendUse::OnRequest},
};

// Never destroyed, like the window module's: the back end is stopped in order by HostInput_Stop.
struct InputModule {
  std::unique_ptr<IInputBackend> backend;
};

InputModule& Module() {
  static InputModule* const module = new InputModule;
  return *module;
}

}  // namespace

bool HostInput_Start() {
  std::unique_ptr<IInputBackend>& backend = Module().backend;
  if (!backend) backend = HostBackends_Choose<IInputBackend>("INPUT", "QUORVEL_INPUT", kBackends);
  return backend != nullptr;
}

void HostInput_UseBackend(std::unique_ptr<IInputBackend> backend) {
  HostInput_Stop();
  Module().backend = std::move(backend);
}

void HostInput_Stop() {
  std::unique_ptr<IInputBackend>& backend = Module().backend;
  if (!backend) return;
  backend->Stop();
  backend.reset();
}

IInputBackend* HostInput_Backend() { return Module().backend.get(); }

IInputBackend& HostInput_Get() {
  if (!HostInput_Start()) Module().backend = NullInput_MakeBackend();
  return *Module().backend;
}
