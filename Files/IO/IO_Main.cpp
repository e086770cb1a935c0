#include "Files/IO/IO_Main.h"

#include <cstdio>

namespace {

void SayNotBuilt() {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "INPUT: the keyboard and mouse state is not built yet; window input is dropped\n");
}

}  // namespace

void IO_OnKeyDown(int, int, bool) { SayNotBuilt(); }
void IO_OnKeyUp(int, int) { SayNotBuilt(); }
void IO_OnChar(int) { SayNotBuilt(); }
void IO_OnMouseDown(int, int, int) { SayNotBuilt(); }
void IO_OnMouseUp(int, int, int) { SayNotBuilt(); }

void IO_OnWheelUp(int, int, int, bool* handled) {
  SayNotBuilt();
  if (handled) *handled = true;
}

void IO_OnWheelDown(int, int, int, bool* handled) {
  SayNotBuilt();
  if (handled) *handled = true;
}

void IO_SetPendingMousePosition(int, int) { SayNotBuilt(); }
void IO_RegisterPauseEvent() { SayNotBuilt(); }
