#pragma once
// A capture system for tests: its devices are named by the test and capture exactly the samples
// the test feeds them while they run.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/audio/AudioCapture.h"

class CFakeCaptureSystem final : public IAudioCaptureSystem {
 public:
  explicit CFakeCaptureSystem(std::vector<std::string> names) : m_names(std::move(names)) {}

  std::vector<std::string> DeviceNames() override { return m_names; }
  std::unique_ptr<IAudioCaptureDevice> Open(const std::string& name, int32_t rate, int32_t ringSamples) override;

  // Samples the named device captures, when it has been started.
  void Feed(const std::string& name, int32_t samples, int16_t level = 1000);
  // True while the named device is open.
  bool IsOpen(const std::string& name) const { return m_open.count(name) != 0; }

 private:
  struct Ring {
    bool running = false;
    std::vector<int16_t> samples;
  };
  friend class CFakeCaptureDevice;
  std::vector<std::string> m_names;
  std::map<std::string, Ring*> m_open;
};
