#pragma once
// Turns a sound's score into finished 16-bit samples: every note through its instrument, the
// voices mixed (panned in stereo for music), the echo, then the offset removed, the ends faded
// to silence (or, for a loop, the tail run on into the start) and the peak set as the score asks.
#include <cstdint>
#include <vector>

#include "tools/AudioSynth/LargeBuffer.h"
#include "tools/AudioSynth/Score.h"

namespace AudioSynth {

constexpr int kSampleRate = 44100;

struct Samples {
  int channels = 1;             // 1 for effects, 2 (interleaved left, right) for music
  LargeBuffer<int16_t> values;  // channels x frames
};

Samples Render(const Sound& sound);

}  // namespace AudioSynth
