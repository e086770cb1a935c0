#pragma once
// Run-wide values that the display device and the frame timing keep for scripts: the
// multisample levels the device supports (filled when the device is made) and the measured
// frame rate of the last frame (the debug overlay's frame end). Main thread only.
#include <cstdint>

// The multisample levels the device supports, each level's number used as its bit (2, 4, 8, 16).
int32_t Display_AAMask();
// The measured frame rate of the last frame (frames per second).
float FPS_Real();
