#include "Files/IO/IO_Variables.h"

#include "Files/Support/NotBuilt.h"

namespace {

void SayNotBuilt() {
  NotBuilt_Say("INPUT", "the keyboard and mouse values of scripts",
               "no key, character, text or button is ever seen and writes are dropped");
}

}  // namespace

int32_t IO_GetKey() {
  SayNotBuilt();
  return 0;
}

void IO_SetKey(int32_t) { SayNotBuilt(); }

int32_t IO_GetLastKey() {
  SayNotBuilt();
  return 0;
}

void IO_SetLastKey(int32_t) { SayNotBuilt(); }

uint16_t IO_GetLastChar() {
  SayNotBuilt();
  return 0;
}

void IO_SetLastChar(uint16_t) { SayNotBuilt(); }

const char* IO_GetKeyboardString() {
  SayNotBuilt();
  return "";
}

void IO_SetKeyboardString(const char*) { SayNotBuilt(); }

int32_t IO_GetMouseButton(int32_t) {
  SayNotBuilt();
  return 0;
}

void IO_SetMouseButton(int32_t, int32_t) { SayNotBuilt(); }

int32_t IO_GetMouseLastButton(int32_t) {
  SayNotBuilt();
  return 0;
}

void IO_SetMouseLastButton(int32_t, int32_t) { SayNotBuilt(); }
