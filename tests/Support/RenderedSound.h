#pragma once
// What the silent audio device mixed while a RenderedSound lived: the tests' way to hear what was
// played, step by step and at any machine speed. Installed as the device's render sink from
// construction to destruction (one at a time); main thread only.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "host/audio/AudioDevice.h"

class RenderedSound final : public IAudioRenderSink {
 public:
  RenderedSound() { AudioDevice_SetRenderSink(this); }
  ~RenderedSound() override { AudioDevice_SetRenderSink(nullptr); }
  RenderedSound(const RenderedSound&) = delete;
  RenderedSound& operator=(const RenderedSound&) = delete;

  void Rendered(const int16_t* samples, int frames) override {
    m_samples.insert(m_samples.end(), samples, samples + 2 * static_cast<size_t>(frames));
  }

  // Stereo frames rendered so far.
  size_t Frames() const { return m_samples.size() / 2; }
  // Interleaved left and right samples.
  const std::vector<int16_t>& Samples() const { return m_samples; }
  std::vector<int16_t> Left() const {
    std::vector<int16_t> left;
    for (size_t i = 0; i < m_samples.size(); i += 2) left.push_back(m_samples[i]);
    return left;
  }
  void Clear() { m_samples.clear(); }

  // The samples as a stereo 16-bit WAV file (a capture kept for whoever looks into a failure); false
  // when it cannot be written.
  bool WriteWav(const std::string& path, int rate) const {
    const uint32_t dataBytes = static_cast<uint32_t>(m_samples.size() * 2);
    std::string header = "RIFF";
    const auto put = [&header](uint32_t value, int bytes) {
      for (int i = 0; i < bytes; ++i) header.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(36 + dataBytes, 4);
    header += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(2, 2);
    put(static_cast<uint32_t>(rate), 4);
    put(static_cast<uint32_t>(rate) * 4, 4);
    put(4, 2);
    put(16, 2);
    header += "data";
    put(dataBytes, 4);
    const std::string part = path + ".part";
    std::ofstream out(part, std::ios::binary);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    out.write(reinterpret_cast<const char*>(m_samples.data()), static_cast<std::streamsize>(dataBytes));
    out.close();
    return out && std::rename(part.c_str(), path.c_str()) == 0;
  }

 private:
  std::vector<int16_t> m_samples;
};
