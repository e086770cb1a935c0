#include "host/audio/AudioDevice.h"

#include <span>
#include <string>

#include "Files/Code/Console.h"
#include "host/Backends.h"
#include "host/audio/openal/OpenAlDevice.h"
#include "host/audio/silent/SilentDevice.h"

namespace {

std::string g_failNext;  // the tests' failing back end
IAudioRenderSink* g_renderSink = nullptr;

// True (after the log line) when a test asked the named back end to fail once.
bool FailsForTest(const char* name) {
  if (g_failNext != name) return false;
  g_failNext.clear();
  g_RunnerLog->Output("AUDIO: [%s] the device does not open (test)\n", name);
  return true;
}

std::unique_ptr<IAudioDevice> MakeOpenAl() { return FailsForTest("openal") ? nullptr : OpenAlDevice_Make(); }
std::unique_ptr<IAudioDevice> MakeSilent() { return FailsForTest("silent") ? nullptr : SilentDevice_Make(); }

// The real device first and the silent one last, so a machine without sound still runs.
constexpr HostBackend<IAudioDevice> kAudioBackends[] = {
    {"openal", &MakeOpenAl},
    {"silent", &MakeSilent},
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

void AudioDevice_FailNextOpenForTest(const char* name) { g_failNext = name ? name : ""; }

void AudioDevice_SetRenderSink(IAudioRenderSink* sink) { g_renderSink = sink; }

IAudioRenderSink* AudioDevice_RenderSink() { return g_renderSink; }
