#pragma once
// OpenAL's capture devices (alcCaptureOpenDevice) behind the capture interface.
#include <memory>

#include "host/audio/AudioCapture.h"

std::unique_ptr<IAudioCaptureSystem> OpenAlCapture_Make();
