#pragma once
// Turns a sound's score into finished 16-bit samples: every note through its instrument, the
// voices mixed (panned in stereo for music), the echo, then the offset removed, the ends faded
// to silence (or, for a loop, the tail run on into the start) and the peak set as the score asks.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/AudioSynth/LargeBuffer.h"
#include "tools/AudioSynth/Score.h"

namespace AudioSynth {

constexpr int kSampleRate = 44100;

// The finished mix, one buffer a channel, and the scale that sets its peak; the 16-bit samples
// are made as they are written out, so a track's worth of them is never held at once.
struct Samples {
  int channels = 1;  // 1 for effects, 2 (interleaved left, right) for music
  std::vector<LargeBuffer<float>> mix;
  double scale = 1;

  // The number of interleaved samples, channels x frames, and one of them.
  size_t Count() const { return mix.empty() ? 0 : mix[0].size() * mix.size(); }
  int16_t Value(const size_t frame, const size_t channel) const {
    const double value = mix[channel][frame] * scale;
    return static_cast<int16_t>(std::clamp(std::round(value), -32767.0, 32767.0));
  }
};

Samples Render(const Sound& sound);

}  // namespace AudioSynth
