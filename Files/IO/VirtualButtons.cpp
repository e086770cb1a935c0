#include "Files/IO/VirtualButtons.h"

#include "Files/Run/GameSave.h"
#include "Files/Run/SaveStream.h"
#include "Files/Support/NotBuilt.h"

void IO_ClearVirtualButtons() {
  // There are no buttons to remove until the input subsystem makes them.
}

void IO_SaveVirtualButtons(IBuffer* buffer) {
  SaveStream_WriteS32(buffer, kGameSaveMark);
  SaveStream_WriteS32(buffer, 0);
}

bool IO_LoadVirtualButtons(IBuffer* buffer, bool apply) {
  int32_t mark = 0, count = 0;
  if (!SaveStream_ReadS32(buffer, &mark) || mark != kGameSaveMark || !SaveStream_ReadS32(buffer, &count)) return false;
  if (count == 0) return true;
  NotBuilt_Say("INPUT", "virtual buttons", "a saved game that holds buttons is refused");
  (void)apply;
  return false;
}
