#pragma once
// The keyboard and mouse state that events and built-ins read during a game step, and the path
// by which window messages reach it. The message hand-offs write a pending state at any time;
// IO_Update, once at the start of every step, turns it into the live state (held, pressed and
// released flags, keys, the typed text, buttons, wheel and positions), which stays constant for
// the whole step. Main thread only.
#include <cstdint>

#include "Files/IO/IO_Input.h"

// Modifier bits given with key and wheel messages: the key state at the time of the message.
enum : int {
  IO_MODIFIER_SHIFT = 0x1,
  IO_MODIFIER_ALT = 0x2,
  IO_MODIFIER_CONTROL = 0x4,
  IO_MODIFIER_LEFT_BUTTON = 0x8,     // wheel only
  IO_MODIFIER_RIGHT_BUTTON = 0x10,   // wheel only
  IO_MODIFIER_MIDDLE_BUTTON = 0x20,  // wheel only
};

// ---- Hand-offs from the window procedure ----------------------------------------------------

// A key went down: virtual-key code (through the key map), modifier bits, repeat = the key was
// already down (auto-repeat, which never sets pressed but sets keyboard_key again).
void IO_OnKeyDown(int key, int modifiers, bool repeat);
// A key went up.
void IO_OnKeyUp(int key, int modifiers);
// A character message: one UTF-16 code unit; 8 removes the last unit, others below 32 only set
// keyboard_lastchar.
void IO_OnChar(int unit);
// Button 1 left, 2 right, 3 middle at a client position in pixels; other buttons are ignored.
void IO_OnMouseDown(int button, int x, int y);
void IO_OnMouseUp(int button, int x, int y);
// One wheel notch away from (up) or towards (down) the user; handled is always set.
void IO_OnWheelUp(int modifiers, int x, int y, bool* handled);
void IO_OnWheelDown(int modifiers, int x, int y, bool* handled);
// The latest mouse position in client pixels, from every mouse move.
void IO_SetPendingMousePosition(int x, int y);
// Asks for the pause event at the next step (the program lost the activation to another one).
void IO_RegisterPauseEvent();
// True once per request of IO_RegisterPauseEvent (the pause tick of the step takes it).
bool IO_TakePauseRequest();

// ---- Life cycle ---------------------------------------------------------------------------------

// The start of every step: clears the step's flags, then plays back a recorded block or applies
// the pending input, polls the pads and hit-tests the virtual buttons, and records the block.
void IO_Update();
// The live half of IO_Update: the step's key flags become the pending ones (the step's mouse
// flags were cleared before it).
void IO_ApplyPendingInput();
// Shutdown: frees the pad slots, closes the record or playback file, frees the virtual buttons.
void IO_End();

// ---- Keys ---------------------------------------------------------------------------------------

// Clears key k in the live and pending held, pressed and released arrays; k above 255 ignored.
void IO_KeyClear(int32_t key);
// keyboard_key, keyboard_lastkey and keyboard_lastchar (live and pending) 0; every key array clear.
void IO_ClearKeys();
// The key map: entry k is the code physical code k reports; k above 255 comes back unchanged.
int32_t IO_MapKey(int32_t key);
void IO_SetKeyMap(int32_t key, int32_t value);
void IO_ResetKeyMap();

// ---- Mouse --------------------------------------------------------------------------------------

// Clears the live flags of (button, device); for device 0 the pending ones too.
void IO_MouseButtonClear(int32_t button, int32_t device);
// The position the mouse built-ins read for a device (0..9), window client pixels.
void IO_GetDeviceMouse(int32_t device, int32_t* x, int32_t* y);

// ---- Waiting ----------------------------------------------------------------------------------------

// The pending keyboard_lastkey: not 0 once a key went down since it was last cleared.
int32_t IO_PendingLastKey();
// How many mouse-button-down messages have arrived since the program started (wraps).
uint32_t IO_MouseDownMessages();
