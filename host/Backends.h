#pragma once
// Choosing a host module's back end at run time, the same way for every module: a short table
// of named factories tried in order, an environment variable that names the one to try first,
// and exactly one runner-log line saying which back end was chosen.
//
// A module keeps its table beside its interface and calls HostBackends_Choose once:
//
//   std::unique_ptr<IAudioDevice> MakeAl();    // null when it cannot start, after logging why
//   std::unique_ptr<IAudioDevice> MakeNull();
//   std::unique_ptr<IAudioDevice> MakeRecording();
//   constexpr HostBackend<IAudioDevice> kAudioBackends[] = {
//       {"al", &MakeAl},
//       {"null", &MakeNull},
//       {"recording", &MakeRecording, HostBackendUse::OnRequest},
//   };
//   std::unique_ptr<IAudioDevice> device =
//       HostBackends_Choose<IAudioDevice>("AUDIO", "QUORVEL_AUDIO", kAudioBackends);
//
// The real back end comes first and the null one last, so a machine without the real thing
// still runs; back ends made for tests (recording) are reached only through the variable.
// The window (QUORVEL_WINDOW), the graphics system (QUORVEL_GPU), the audio device
// (QUORVEL_AUDIO) and input (QUORVEL_INPUT) choose this way.
//
// The log lines, all on the runner log, with the subsystem in front:
//   "WINDOW: [sdl] chosen"                      the choice, in table order
//   "GPU: [null] chosen by QUORVEL_GPU"          the choice, named by the variable
//   "GPU: [gl] cannot start; trying the next"    a back end that could not start
//   "AUDIO: [xx] named by QUORVEL_AUDIO is no back end; trying them in order"
//   "INPUT: no back end starts"                  nothing could start; the result is null
// Main thread only: the environment and the runner log are the process's.
#include <cstring>
#include <memory>
#include <span>

// How a table entry is reached.
enum class HostBackendUse : unsigned char {
  InOrder,    // tried in table order when the variable names nothing that starts
  OnRequest,  // only when the variable names it (back ends for tests)
};

// One back end of a module: its short name ("sdl", "gl", "null") and its factory, which starts
// the back end and returns it, or returns null (having logged why) when it cannot start.
template <class Interface>
struct HostBackend {
  const char* name;
  std::unique_ptr<Interface> (*make)();
  HostBackendUse use = HostBackendUse::InOrder;
};

// The value of the variable, or null when it is unset or empty.
const char* HostBackends_Requested(const char* variable);
// The log lines above; `variable` null for a choice made in table order.
void HostBackends_SayChosen(const char* subsystem, const char* name, const char* variable);
void HostBackends_SayCannotStart(const char* subsystem, const char* name);
void HostBackends_SayUnknown(const char* subsystem, const char* name, const char* variable);
void HostBackends_SayNoneStarts(const char* subsystem);

// The entry of that name, or null (also for a null name).
template <class Interface>
const HostBackend<Interface>* HostBackends_Find(std::span<const HostBackend<Interface>> table, const char* name) {
  if (!name) return nullptr;
  for (const HostBackend<Interface>& entry : table) {
    if (std::strcmp(entry.name, name) == 0) return &entry;
  }
  return nullptr;
}

// Chooses and starts a back end: the one the variable names first, then the in-order entries
// (skipping one that already failed). Null only when none starts. `chosen`, when given, receives
// the name of the back end returned.
template <class Interface>
std::unique_ptr<Interface> HostBackends_Choose(const char* subsystem, const char* variable,
                                               std::span<const HostBackend<Interface>> table,
                                               const char** chosen = nullptr) {
  const char* const wanted = HostBackends_Requested(variable);
  const HostBackend<Interface>* const requested = HostBackends_Find(table, wanted);
  if (requested) {
    if (std::unique_ptr<Interface> backend = requested->make()) {
      HostBackends_SayChosen(subsystem, requested->name, variable);
      if (chosen) *chosen = requested->name;
      return backend;
    }
    HostBackends_SayCannotStart(subsystem, requested->name);
  } else if (wanted) {
    HostBackends_SayUnknown(subsystem, wanted, variable);
  }
  for (const HostBackend<Interface>& entry : table) {
    if (&entry == requested || entry.use != HostBackendUse::InOrder) continue;
    if (std::unique_ptr<Interface> backend = entry.make()) {
      HostBackends_SayChosen(subsystem, entry.name, nullptr);
      if (chosen) *chosen = entry.name;
      return backend;
    }
    HostBackends_SayCannotStart(subsystem, entry.name);
  }
  HostBackends_SayNoneStarts(subsystem);
  return nullptr;
}
