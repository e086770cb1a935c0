#pragma once
// The input state as the runner shell drives it: the start of the input module, the copy of the
// input state block that every frame keeps of the previous frame, clearing it, drawing the
// on-screen virtual buttons after every step and announcing the gamepads again after a restart.
// The input state is not built yet: until it is, these say so once on stderr and do nothing.

// Input start-up (after the log line "IO Init").
void IO_Init();
// Clears all input state (game start, before a queued game load, after every reported error).
void IO_Clear();
// Clears the input state block and its previous-state copy (module start-up).
void IO_ClearInputStateBlock();
// Copies the input state block (640 words) to its previous-state copy (before every frame).
void IO_CopyInputStateToPrevious();
// Draws the on-screen virtual buttons (after every step).
void IO_DrawVirtualButtons();
// After a game restart: one "gamepad discovered" event for every connected pad.
void Gamepad_ReannounceAll();
