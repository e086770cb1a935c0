#pragma once
// The "openal" audio back end: the default output device and a current context, opened through
// freealut's alutInit; OpenAL Soft mixes on its own thread.
#include <memory>

#include "host/audio/AudioDevice.h"

// Null (after one runner-log line saying why) when the device or its context cannot open.
std::unique_ptr<IAudioDevice> OpenAlDevice_Make();
