#pragma once
// The mouse positions of the input state as the mouse mapping reads them.
#include <cstdint>

// The window position of mouse device (0..9) in client pixels, as the input update last read it;
// (0, 0) for another device.
void IO_GetWindowMouse(int device, int32_t* x, int32_t* y);
