/*
 * Opens the default output through freealut and wraps the context that becomes current. The
 * factory checks that a context exists before making the object, which reads its device and rate
 * from it; from then on the object's destructor shuts freealut down.
 */
#include "host/audio/openal/OpenAlDevice.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <AL/alut.h>

#include "Files/Code/Console.h"

namespace {

class COpenAlDevice final : public IAudioDevice {
 public:
  COpenAlDevice() {
    ALCcontext* const context = alcGetCurrentContext();
    m_device = context ? alcGetContextsDevice(context) : nullptr;
    // If the query fails, the member's 44100 stands.
    if (m_device) alcGetIntegerv(m_device, ALC_FREQUENCY, 1, &m_frequency);
  }
  // alutExit destroys the context that alutInit made and closes its device.
  ~COpenAlDevice() override { alutExit(); }

  const char* Name() const override { return "openal"; }
  int Frequency() const override { return m_frequency; }
  bool RendersOnRequest() const override { return false; }
  void RenderFrames(int /*frames*/) override {}
  bool Connected() override {
    if (m_lost || !m_device) return false;
    // Starting from true makes a missing extension count as connected.
    ALCint connected = ALC_TRUE;
    // ALC_EXT_disconnect: without the extension a device never reports a loss.
    if (alcIsExtensionPresent(m_device, "ALC_EXT_disconnect")) alcGetIntegerv(m_device, ALC_CONNECTED, 1, &connected);
    // The loss is latched, so later calls answer false without asking the device again.
    if (connected == ALC_FALSE) m_lost = true;
    return !m_lost;
  }
  void SimulateLoss() override { m_lost = true; }

 private:
  ALCdevice* m_device = nullptr;
  ALCint m_frequency = 44100;
  bool m_lost = false;
};

}  // namespace

std::unique_ptr<IAudioDevice> OpenAlDevice_Make() {
  if (!alutInit(nullptr, nullptr)) {
    g_RunnerLog->Output("AUDIO: [openal] the default device does not open (%s)\n", alutGetErrorString(alutGetError()));
    return nullptr;
  }
  if (!alcGetCurrentContext()) {
    g_RunnerLog->Output("AUDIO: [openal] no context is current after opening the device\n");
    // alutInit has succeeded by now, so it must be undone before giving up, as no device object
    // will do it.
    alutExit();
    return nullptr;
  }
  return std::make_unique<COpenAlDevice>();
}
