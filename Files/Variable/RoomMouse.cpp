/*
 * Asks the view mapping for both coordinates of one device and returns the wanted one as a float.
 */
#include "Files/Variable/RoomMouse.h"

#include "Files/Graphics/Graphics_Window.h"

float Window_ViewsMouseGetX(int32_t device) {
  int32_t x = 0, y = 0;
  Window_ViewsMouse(device, &x, &y);
  return static_cast<float>(x);
}

float Window_ViewsMouseGetY(int32_t device) {
  int32_t x = 0, y = 0;
  Window_ViewsMouse(device, &x, &y);
  return static_cast<float>(y);
}
