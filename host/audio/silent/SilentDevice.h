#pragma once
// The "silent" audio back end, the null device of the audio module: OpenAL Soft's loopback
// device (ALC_SOFT_loopback) with a current context, which mixes only when RenderFrames asks and
// throws the samples away (or hands them to the tests' render sink, AudioDevice_SetRenderSink). Sources play, buffers
// queue and positions advance exactly as far as the frames rendered, so a run repeats step for step.
#include <memory>

#include "host/audio/AudioDevice.h"

// The loopback device's mixing rate, stereo 16-bit.
constexpr int kSilentDeviceFrequency = 44100;

// Null (after one runner-log line saying why) when OpenAL Soft has no loopback device.
std::unique_ptr<IAudioDevice> SilentDevice_Make();
