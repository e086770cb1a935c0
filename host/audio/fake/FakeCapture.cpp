/*
 * Captures whatever a test feeds in. Each open device owns its samples and lists them by name in
 * the system's table; Feed appends through that table, and TakeSamples removes from the front. The
 * device takes itself off the table when destroyed, so the system must outlive it.
 */
#include "host/audio/fake/FakeCapture.h"

#include <algorithm>

class CFakeCaptureDevice final : public IAudioCaptureDevice {
 public:
  CFakeCaptureDevice(CFakeCaptureSystem& system, std::string name) : m_system(system), m_name(std::move(name)) {
    m_system.m_open[m_name] = &m_ring;
  }
  ~CFakeCaptureDevice() override { m_system.m_open.erase(m_name); }
  void Start() override { m_ring.running = true; }
  void Stop() override { m_ring.running = false; }
  int32_t AvailableSamples() override { return static_cast<int32_t>(m_ring.samples.size()); }
  void TakeSamples(int16_t* destination, int32_t samples) override {
    // A negative count takes nothing, and a count above the stock takes only the stock: with 300
    // samples held and 500 asked, 300 are copied and the rest of the destination is left as it
    // was.
    const size_t n = std::min(m_ring.samples.size(), static_cast<size_t>(std::max(samples, 0)));
    std::copy_n(m_ring.samples.begin(), n, destination);
    m_ring.samples.erase(m_ring.samples.begin(), m_ring.samples.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  CFakeCaptureSystem& m_system;
  std::string m_name;
  CFakeCaptureSystem::Ring m_ring;
};

std::unique_ptr<IAudioCaptureDevice> CFakeCaptureSystem::Open(const std::string& name, int32_t /*rate*/,
                                                              int32_t /*ringSamples*/) {
  // A second device under one name would replace the first one's table entry, so an open name is
  // refused like an unknown one.
  if (std::find(m_names.begin(), m_names.end(), name) == m_names.end() || IsOpen(name)) return nullptr;
  return std::make_unique<CFakeCaptureDevice>(*this, name);
}

void CFakeCaptureSystem::Feed(const std::string& name, int32_t samples, int16_t level) {
  const auto open = m_open.find(name);
  // Samples fed before Start or after Stop are dropped, not kept for later.
  if (open == m_open.end() || !open->second->running) return;
  open->second->samples.insert(open->second->samples.end(), static_cast<size_t>(samples), level);
}
