#pragma once
// Run-wide values that the display device and the renderer's end-of-frame statistics keep for
// scripts: the multisample levels the device supports and the measured frame rate. Not built
// yet: they come with the renderer's statistics; until then the first read says so once on
// stderr and both read 0. Main thread only.
#include <cstdint>

// The multisample levels the device supports, each level's number used as its bit (2, 4, 8, 16).
int32_t Display_AAMask();
// The measured frame rate of the last frame (frames per second).
float FPS_Real();
