/*
 * Runs OpenAL without sound output, mixing only on request. The factory finds the loopback calls,
 * starts freealut without a context, then opens the device and makes its context current; a
 * failing step undoes the earlier ones. The finished object owns all of it, and each RenderFrames
 * call mixes into a scratch buffer that the installed sink, if there is one, may read.
 */
#include "host/audio/silent/SilentDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include <vector>

#include "Files/Code/Console.h"

namespace {

// Extension functions are looked up at run time; the factory needs both before it opens anything.
struct LoopbackCalls {
  LPALCLOOPBACKOPENDEVICESOFT open = nullptr;
  LPALCRENDERSAMPLESSOFT render = nullptr;
};

// The extension's entry points; both null when the library lacks ALC_SOFT_loopback.
LoopbackCalls FindLoopbackCalls() {
  if (!alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) return {};
  LoopbackCalls calls;
  calls.open = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
  calls.render = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
  return calls;
}

class CSilentDevice final : public IAudioDevice {
 public:
  // Takes over the device and the context, and expects freealut to be started already, since the
  // destructor ends all three.
  CSilentDevice(ALCdevice* device, ALCcontext* context, LPALCRENDERSAMPLESSOFT render)
      : m_device(device), m_context(context), m_render(render) {}
  ~CSilentDevice() override {
    // The order matters: a context should not be current when destroyed, and a device cannot close
    // while it still has a context. Another context that has become current meanwhile is left
    // alone.
    if (alcGetCurrentContext() == m_context) alcMakeContextCurrent(nullptr);
    alcDestroyContext(m_context);
    alcCloseDevice(m_device);
    alutExit();
  }

  const char* Name() const override { return "silent"; }
  int Frequency() const override { return kSilentDeviceFrequency; }
  bool RendersOnRequest() const override { return true; }
  void RenderFrames(int frames) override {
    if (frames <= 0) return;
    constexpr int kChannels = 2;
    // Two samples per frame: a 60th of a second is 735 frames, or 1470 samples. The vector keeps
    // its capacity, so later steps of that size or less allocate nothing.
    m_scratch.resize(static_cast<size_t>(frames) * kChannels);
    // The count is in frames, not samples; passing the vector's size would write past its end.
    m_render(m_device, m_scratch.data(), frames);
    // The sink is looked up at each render, so installing or removing one takes effect on an open
    // device.
    if (IAudioRenderSink* const sink = AudioDevice_RenderSink()) sink->Rendered(m_scratch.data(), frames);
  }
  bool Connected() override { return !m_lost; }
  void SimulateLoss() override { m_lost = true; }

 private:
  ALCdevice* m_device;
  ALCcontext* m_context;
  LPALCRENDERSAMPLESSOFT m_render;
  std::vector<ALshort> m_scratch;
  bool m_lost = false;
};

}  // namespace

std::unique_ptr<IAudioDevice> SilentDevice_Make() {
  const LoopbackCalls calls = FindLoopbackCalls();
  if (!calls.open || !calls.render) {
    g_RunnerLog->Output("AUDIO: [silent] OpenAL has no loopback device (ALC_SOFT_loopback)\n");
    return nullptr;
  }
  // freealut makes the WAV buffers; it needs no device of its own here.
  if (!alutInitWithoutContext(nullptr, nullptr)) {
    g_RunnerLog->Output("AUDIO: [silent] freealut does not start (%s)\n", alutGetErrorString(alutGetError()));
    return nullptr;
  }
  ALCdevice* const device = calls.open(nullptr);
  // These attributes fix what rendering writes: stereo 16-bit, which must match m_scratch's type
  // and kChannels. The final 0 ends the list.
  const ALCint attributes[] = {ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_FREQUENCY,
                               kSilentDeviceFrequency,
                               0};
  ALCcontext* const context = device ? alcCreateContext(device, attributes) : nullptr;
  if (!context || !alcMakeContextCurrent(context)) {
    g_RunnerLog->Output("AUDIO: [silent] the loopback device does not open\n");
    // Either may be missing here, depending on which step failed; the context goes before its
    // device.
    if (context) alcDestroyContext(context);
    if (device) alcCloseDevice(device);
    alutExit();
    return nullptr;
  }
  return std::make_unique<CSilentDevice>(device, context, calls.render);
}
