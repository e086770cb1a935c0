/*
 * Holds the global key and mouse state and answers queries on it. Every query goes through one of
 * three range-checked helpers, so a key, button or device number outside the tables reads as false
 * instead of reaching past an array. Nothing here sets a flag; IO_ClearKeyAndMouseState only
 * resets them.
 */
#include "Files/IO/IO_Input.h"

#include <cstring>

IOKeyState IO_KeyState = {};
IOMouseState IO_MouseState = {};

namespace {

bool KeyIn(const uint8_t (&keys)[kKeyCodes], int32_t key) { return key >= 0 && key < kKeyCodes && keys[key] != 0; }

bool ButtonIn(const uint8_t (&buttons)[kMouseDevices][kMouseButtons + 1], int32_t button, int32_t device) {
  // Buttons count from 1, which is why the arrays have kMouseButtons + 1 columns and 0 is refused.
  if (device < 0 || device >= kMouseDevices || button < 1 || button > kMouseButtons) return false;
  return buttons[device][button] != 0;
}

bool DeviceIn(const uint8_t (&flags)[kMouseDevices], int32_t device) {
  return device >= 0 && device < kMouseDevices && flags[device] != 0;
}

}  // namespace

bool IO_KeyDown(int32_t key) { return KeyIn(IO_KeyState.down, key); }
bool IO_KeyPressed(int32_t key) { return KeyIn(IO_KeyState.pressed, key); }
bool IO_KeyReleased(int32_t key) { return KeyIn(IO_KeyState.released, key); }

bool IO_MouseButtonDown(int32_t button, int32_t device) { return ButtonIn(IO_MouseState.down, button, device); }
bool IO_MouseButtonPressed(int32_t button, int32_t device) { return ButtonIn(IO_MouseState.pressed, button, device); }
bool IO_MouseButtonReleased(int32_t button, int32_t device) { return ButtonIn(IO_MouseState.released, button, device); }
bool IO_WheelUp(int32_t device) { return DeviceIn(IO_MouseState.wheelUp, device); }
bool IO_WheelDown(int32_t device) { return DeviceIn(IO_MouseState.wheelDown, device); }

// Clears held keys and buttons too, so one still down reads as up until its flag is written again.
void IO_ClearKeyAndMouseState() {
  std::memset(&IO_KeyState, 0, sizeof IO_KeyState);
  std::memset(&IO_MouseState, 0, sizeof IO_MouseState);
}
