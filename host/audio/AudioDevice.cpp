#include "host/audio/AudioDevice.h"

#include <span>

#include "host/Backends.h"
#include "host/audio/openal/OpenAlDevice.h"
#include "host/audio/silent/SilentDevice.h"

namespace {

// The real device first and the silent one last, so a machine without sound still runs.
constexpr HostBackend<IAudioDevice> kAudioBackends[] = {
    {"openal", &OpenAlDevice_Make},
    {"silent", &SilentDevice_Make},
};

}  // namespace

std::unique_ptr<IAudioDevice> AudioDevice_Open() {
  return HostBackends_Choose<IAudioDevice>("AUDIO", "QUORVEL_AUDIO", kAudioBackends);
}

std::unique_ptr<IAudioDevice> AudioDevice_OpenNamed(const char* name) {
  const HostBackend<IAudioDevice>* const entry =
      HostBackends_Find(std::span<const HostBackend<IAudioDevice>>(kAudioBackends), name);
  return entry ? entry->make() : nullptr;
}
