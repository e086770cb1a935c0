#pragma once
// The input state the world's passes read every step: for each of the 256 key codes whether it
// is held, was pressed this step or was released this step, and the same for the three mouse
// buttons of each mouse device, with the wheel's movement this step. The platform's events are
// turned into this state by the input step (IO_Update), which comes with the input subsystem:
// until it does, nothing writes here but tests, so no key or button is ever down. Main thread
// only.
#include <cstdint>

constexpr int kKeyCodes = 256;
constexpr int kMouseDevices = 10;
constexpr int kMouseButtons = 3;  // 1 left, 2 right, 3 middle

// The three key arrays; the keyboard pass reads entries 8 to 255 directly.
struct IOKeyState {
  uint8_t down[kKeyCodes];
  uint8_t pressed[kKeyCodes];
  uint8_t released[kKeyCodes];
};
extern IOKeyState IO_KeyState;

struct IOMouseState {
  uint8_t down[kMouseDevices][kMouseButtons + 1];  // index 0 unused
  uint8_t pressed[kMouseDevices][kMouseButtons + 1];
  uint8_t released[kMouseDevices][kMouseButtons + 1];
  uint8_t wheelUp[kMouseDevices];
  uint8_t wheelDown[kMouseDevices];
};
extern IOMouseState IO_MouseState;

// Key code 0..255; false outside.
bool IO_KeyDown(int32_t key);
bool IO_KeyPressed(int32_t key);
bool IO_KeyReleased(int32_t key);
// Button 1..3 of device 0..9; false outside.
bool IO_MouseButtonDown(int32_t button, int32_t device);
bool IO_MouseButtonPressed(int32_t button, int32_t device);
bool IO_MouseButtonReleased(int32_t button, int32_t device);
// The wheel of device 0..9 moved up or down this step.
bool IO_WheelUp(int32_t device);
bool IO_WheelDown(int32_t device);
// Every key and button up, nothing pressed or released, no wheel movement.
void IO_ClearKeyAndMouseState();
