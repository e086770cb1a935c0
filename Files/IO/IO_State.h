#pragma once
// The input state as the runner shell drives it: the start of the input module, the pointer
// records that every frame copies for the next step, clearing the input, drawing the on-screen
// virtual buttons after every step and announcing the gamepads again after a restart.

// Input start-up (after the log line "IO Init"): clears the state, resets the key map, opens the
// "-record" or "-playback" file and makes the virtual-button table.
void IO_Init();
// Forgets all keyboard and device-0 mouse state, live and pending (game start, before a queued
// game load, after every reported error, dialog and message box).
void IO_Clear();
// Clears the live pointer records and their previous-frame copy (module start-up).
void IO_ClearInputStateBlock();
// Copies the 128 live pointer records to the previous-frame copy (before every frame).
void IO_CopyInputStateToPrevious();
// Draws the on-screen virtual buttons (after every step).
void IO_DrawVirtualButtons();
// After a game restart: one "gamepad discovered" event for every connected pad.
void Gamepad_ReannounceAll();
