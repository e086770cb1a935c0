#pragma once
// The mouse position in room coordinates as the world's readers want it (mouse_x and mouse_y,
// the mouse event pass): the window position of a mouse device mapped through the view under the
// mouse (the room position when views are off). The mapping itself belongs to the views; these
// two read it for one device. Main thread only.
#include <cstdint>

// Device 0..9; devices above 9 read 0.
float Window_ViewsMouseGetX(int32_t device);
float Window_ViewsMouseGetY(int32_t device);
