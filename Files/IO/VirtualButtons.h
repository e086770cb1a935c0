#pragma once
// The on-screen virtual buttons as the game world needs them: cleared at every room end, and
// saved and restored with the game. The buttons themselves come with the input subsystem; until
// then there are none, the section of the game save is {851, 0}, and a saved section that holds
// buttons is refused (saying once on stderr that buttons are not built).
class IBuffer;

// Removes every virtual button (room end).
void IO_ClearVirtualButtons();
// Writes the section: s32 851, s32 button count, the records.
void IO_SaveVirtualButtons(IBuffer* buffer);
// Reads a section written by IO_SaveVirtualButtons; false for a wrong mark, a cut-off stream or
// records it cannot take. With apply false it only checks the section.
bool IO_LoadVirtualButtons(IBuffer* buffer, bool apply);
