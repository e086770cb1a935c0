/*
 * Passes each input call it defines to SayNotBuilt, which gives a notice through NotBuilt_Say; no
 * input state changes here.
 */
#include "Files/IO/IO_State.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("INPUT", "the input state", "keys, mouse and gamepads read as idle"); }
}  // namespace

void IO_Init() { SayNotBuilt(); }
void IO_Clear() { SayNotBuilt(); }
void IO_ClearInputStateBlock() { SayNotBuilt(); }
void IO_CopyInputStateToPrevious() { SayNotBuilt(); }
void IO_DrawVirtualButtons() { SayNotBuilt(); }
void Gamepad_ReannounceAll() { SayNotBuilt(); }
