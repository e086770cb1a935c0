/*
 * Answers (0, 0) for any device after a notice through NotBuilt_Say.
 */
#include "Files/IO/IO_Mouse.h"

#include "Files/Support/NotBuilt.h"

void IO_GetWindowMouse(int device, int32_t* x, int32_t* y) {
  NotBuilt_Say("INPUT", "the mouse positions of the input state", "every mouse device reads (0, 0)");
  *x = 0;
  *y = 0;
}
