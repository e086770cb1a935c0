#pragma once
// The input module's hand-offs from the window procedure: key, character, mouse-button and
// wheel messages become pending input that the next input update turns into the state a game
// step reads. Main thread only.
//
// The input state is not built yet: until it is, the first call of any of these says so once on
// stderr and the input is dropped (the wheel still reports itself handled).

// Modifier bits given with key and wheel messages: the key state at the time of the message.
enum : int {
  IO_MODIFIER_SHIFT = 0x1,
  IO_MODIFIER_ALT = 0x2,
  IO_MODIFIER_CONTROL = 0x4,
  IO_MODIFIER_LEFT_BUTTON = 0x8,     // wheel only
  IO_MODIFIER_RIGHT_BUTTON = 0x10,   // wheel only
  IO_MODIFIER_MIDDLE_BUTTON = 0x20,  // wheel only
};

// A key went down: virtual-key code 0..255, modifier bits, repeat = the key was already down.
void IO_OnKeyDown(int key, int modifiers, bool repeat);
// A key went up.
void IO_OnKeyUp(int key, int modifiers);
// A character message: one UTF-16 code unit.
void IO_OnChar(int unit);
// Button 1 left, 2 right, 3 middle at a client position in pixels (negative left of or above the
// client area while the mouse is captured).
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
// One wheel notch away from (up) or towards (down) the user; x, y: the cursor in screen pixels.
// handled is set when the input layer took the message.
void IO_OnWheelUp(int modifiers, int x, int y, bool* handled);
void IO_OnWheelDown(int modifiers, int x, int y, bool* handled);
// The latest mouse position in client pixels, from every mouse move.
void IO_SetPendingMousePosition(int x, int y);
// Asks for the pause event at the next step (the program lost the activation to another one).
void IO_RegisterPauseEvent();
