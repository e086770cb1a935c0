#include "Files/Variable/RoomMouse.h"

#include "Files/Support/NotBuilt.h"

// The window-to-room mapping comes with the views; until it is there the mouse reads as the room's
// origin.
float Window_ViewsMouseGetX(int32_t) {
  NotBuilt_Say("ROOM MOUSE", "the window-to-room mouse mapping", "the mouse reads (0, 0) in the room");
  return 0.0f;
}

float Window_ViewsMouseGetY(int32_t) {
  NotBuilt_Say("ROOM MOUSE", "the window-to-room mouse mapping", "the mouse reads (0, 0) in the room");
  return 0.0f;
}
