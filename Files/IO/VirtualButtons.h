#pragma once
// The on-screen virtual buttons: rectangles in GUI coordinates that turn pointer touches (and the
// mouse's left button) into key or mouse-button flags of the step. They come from "options.ini"
// or the virtual-key built-ins, are cleared at every room end, and are saved with the game.
// Main thread only.
#include <cstdint>

#include "Files/Options/OptionsIni.h"

class IBuffer;

constexpr int kVirtualButtonRecords = 128;
// The hit mask has 32 bits: records from this index on never register a touch.
constexpr int kVirtualButtonTouchable = 32;

enum : int16_t {
  VIRTUAL_BUTTON_IN_USE = 0x1,
  VIRTUAL_BUTTON_VISIBLE = 0x2,
};

struct VirtualButton {
  int16_t flags = 0;
  int16_t index = 0;  // the record's own position; script handles are index + 1
  int32_t x = 0, y = 0, right = 0, bottom = 0, w = 0, h = 0, u = 0, v = 0;
  int32_t key = 0;     // the key set while touched, 0 none
  int32_t button = 0;  // the mouse button (1..3) set instead when key is 0
};

// Makes the table of 128 cleared records when there is none (IO_Init; "options.ini", read before,
// may have made and filled it already), and frees it (IO_End).
void IO_AllocVirtualButtonTable();
void IO_FreeVirtualButtonTable();
// The first record not in use, or null (also without a table).
VirtualButton* IO_AllocVirtualButton();
// The record of that index when it is in the table; null otherwise.
VirtualButton* IO_VirtualButtonAt(int32_t index);
// Sets the record's flags to 0; an index outside the table is ignored.
void IO_FreeVirtualButton(int32_t index);
// Removes every virtual button (room end).
void IO_ClearVirtualButtons();
// Reads the buttons of "options.ini" (sections "IO_VIRTUAL_BUTTONS" and "IO_BUTTON_n"); entries
// stop at the first that finds no free record.
void IO_LoadVirtualButtonsIni(const IniLookup& ini);
// The hit test of the step over the previous frame's pointer records (IO_Update).
void IO_UpdateVirtualButtons();
// Writes the section: s32 851, s32 record count, the records.
void IO_SaveVirtualButtons(IBuffer* buffer);
// Reads a section written by IO_SaveVirtualButtons; false for a wrong mark or a cut-off stream,
// changing nothing. With apply false it only checks the section.
bool IO_LoadVirtualButtons(IBuffer* buffer, bool apply);
