/*
 * Records through OpenAL's capture calls. The system lists device names and opens one by name; the
 * resulting object owns the handle, and its samples wait in OpenAL's ring until TakeSamples
 * fetches them.
 */
#include "host/audio/openal/OpenAlCapture.h"

#include <AL/al.h>
#include <AL/alc.h>

#include <cstring>

namespace {

class COpenAlCaptureDevice final : public IAudioCaptureDevice {
 public:
  explicit COpenAlCaptureDevice(ALCdevice* device) : m_device(device) {}
  ~COpenAlCaptureDevice() override {
    alcCaptureStop(m_device);
    alcCaptureCloseDevice(m_device);
  }
  void Start() override { alcCaptureStart(m_device); }
  void Stop() override { alcCaptureStop(m_device); }
  int32_t AvailableSamples() override {
    // Stays 0 if the query fails, so a failure reads as nothing captured.
    ALCint samples = 0;
    alcGetIntegerv(m_device, ALC_CAPTURE_SAMPLES, 1, &samples);
    return samples;
  }
  void TakeSamples(int16_t* destination, int32_t samples) override {
    // OpenAL rejects a request for more samples than are waiting, so the count should come from
    // AvailableSamples.
    alcCaptureSamples(m_device, destination, samples);
  }

 private:
  ALCdevice* m_device;
};

class COpenAlCaptureSystem final : public IAudioCaptureSystem {
 public:
  std::vector<std::string> DeviceNames() override {
    std::vector<std::string> names;
    const ALCchar* list = alcGetString(nullptr, ALC_CAPTURE_DEVICE_SPECIFIER);
    // The list is one block of zero-terminated names closed by an empty name: "Mic", "Line", ""
    // gives two names. Each step jumps past a name and its zero.
    while (list && *list) {
      names.emplace_back(list);
      list += std::strlen(list) + 1;
    }
    return names;
  }
  std::unique_ptr<IAudioCaptureDevice> Open(const std::string& name, int32_t rate, int32_t ringSamples) override {
    // Mono 16-bit makes one sample one int16_t, so the ring size and the sample counts use the
    // same unit.
    ALCdevice* const device = alcCaptureOpenDevice(name.c_str(), static_cast<ALCuint>(rate), AL_FORMAT_MONO16,
                                                   static_cast<ALCsizei>(ringSamples));
    return device ? std::make_unique<COpenAlCaptureDevice>(device) : nullptr;
  }
};

}  // namespace

std::unique_ptr<IAudioCaptureSystem> OpenAlCapture_Make() { return std::make_unique<COpenAlCaptureSystem>(); }
