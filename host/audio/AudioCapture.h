#pragma once
// Audio capture devices (microphones): their names, and opening one that captures mono 16-bit
// samples into a ring of its own until they are taken. Back ends: OpenAL's capture devices
// ("openal"), and a fake for tests whose devices capture what the test gives them ("fake").
// Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IAudioCaptureDevice {
 public:
  virtual ~IAudioCaptureDevice() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
  // Samples captured and not yet taken.
  virtual int32_t AvailableSamples() = 0;
  // Takes `samples` samples (no more than AvailableSamples) into destination.
  virtual void TakeSamples(int16_t* destination, int32_t samples) = 0;
};

class IAudioCaptureSystem {
 public:
  virtual ~IAudioCaptureSystem() = default;
  // The names of the capture devices now attached.
  virtual std::vector<std::string> DeviceNames() = 0;
  // Opens the named device at `rate` Hz, mono 16-bit, with a ring of ringSamples; null when it
  // does not open.
  virtual std::unique_ptr<IAudioCaptureDevice> Open(const std::string& name, int32_t rate, int32_t ringSamples) = 0;
};

// The capture system in use: OpenAL's unless a test installed another.
IAudioCaptureSystem& AudioCapture_System();
// Tests: puts a capture system in place (null puts OpenAL's back).
void AudioCapture_Install(std::unique_ptr<IAudioCaptureSystem> system);
