#pragma once
// The mouse positions of the input state as the mouse mapping reads them. The input state is not
// built yet: until it is, the first call says so once on stderr and every device reads (0, 0).
#include <cstdint>

// The window position of mouse device (0..9) in client pixels, as the input update last read it.
void IO_GetWindowMouse(int device, int32_t* x, int32_t* y);
