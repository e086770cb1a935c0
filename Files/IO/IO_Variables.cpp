/*
 * Gives scripts access to the live input values and, where a write has to survive the next apply,
 * sets the pending half too. Typed text is stored as UTF-16 units and converted to UTF-8 on
 * reading and back on writing. Device and button numbers are checked before they index an array:
 * an unknown device reads 0, and a write with a bad number is dropped.
 */
#include "Files/IO/IO_Variables.h"

#include <cstring>

#include "Files/IO/IO_MainState.h"

namespace {

bool DeviceKnown(int32_t device) { return device >= 0 && device < kMouseDevices; }
bool ButtonKnown(int32_t button) { return button >= 1 && button <= kMouseButtons; }

// One UTF-16 unit as UTF-8; a surrogate is written by itself like any other unit.
char* PutUnit(char* out, uint16_t unit) {
  // U+00E9 becomes C3 A9. A unit takes at most three bytes, so 1024 units and the terminator need
  // 3073, which fits stringUtf8.
  if (unit < 0x80) {
    *out++ = char(unit);
  } else if (unit < 0x800) {
    *out++ = char(0xC0 | (unit >> 6));
    *out++ = char(0x80 | (unit & 0x3F));
  } else {
    *out++ = char(0xE0 | (unit >> 12));
    *out++ = char(0x80 | ((unit >> 6) & 0x3F));
    *out++ = char(0x80 | (unit & 0x3F));
  }
  return out;
}

// Decodes one UTF-8 character at p (of the bytes before end) and returns its length; a malformed
// byte stands for itself. Characters above U+FFFF do not fit one unit and keep their low 16 bits.
int TakeCharacter(const unsigned char* p, const unsigned char* end, uint16_t* unit) {
  const unsigned char lead = *p;
  const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  // Covers stray lead bytes and a sequence cut off by the end of the text; taking one byte
  // guarantees progress.
  if (length == 1 || end - p < length) {
    *unit = lead;
    return 1;
  }
  // Keeps the lead byte's payload: mask 0x1F for length 2, 0x0F for 3, 0x07 for 4.
  uint32_t code = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if ((p[i] & 0xC0) != 0x80) {
      *unit = lead;
      return 1;
    }
    code = (code << 6) | (p[i] & 0x3F);
  }
  *unit = uint16_t(code);
  return length;
}

}  // namespace

int32_t IO_GetKey() { return g_io.live.key; }

void IO_SetKey(int32_t key) {
  if (key >= 0 && key < kKeyCodes) g_io.live.key = key;
}

int32_t IO_GetLastKey() { return g_io.live.lastKey; }

void IO_SetLastKey(int32_t key) {
  g_io.live.lastKey = g_io.pending.lastKey = key;
  // The live key keeps its value until the next apply.
  g_io.pending.key = 0;
}

uint16_t IO_GetLastChar() { return g_io.live.lastChar; }

void IO_SetLastChar(uint16_t code) { g_io.live.lastChar = g_io.pending.lastChar = code; }

const char* IO_GetKeyboardString() {
  char* out = g_io.stringUtf8;
  for (int i = 0; i < kKeyboardStringMax && g_io.live.string[i] != 0; ++i) out = PutUnit(out, g_io.live.string[i]);
  *out = '\0';
  return g_io.stringUtf8;
}

void IO_SetKeyboardString(const char* utf8) {
  int32_t length = 0;
  if (utf8) {
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    const unsigned char* const end = p + std::strlen(utf8);
    while (p < end && length < kKeyboardStringMax) p += TakeCharacter(p, end, &g_io.live.string[length++]);
  }
  // length is at most 1024, the last index of the array.
  g_io.live.string[length] = 0;
  // Must match the new text, since IO_OnChar appends at this index and the apply copies by it.
  g_io.stringLength = length;
  std::memcpy(g_io.pending.string, g_io.live.string, sizeof g_io.pending.string);
}

int32_t IO_GetMouseButton(int32_t device) { return DeviceKnown(device) ? g_io.live.mouseButton[device] : 0; }

void IO_SetMouseButton(int32_t button, int32_t device) {
  if (ButtonKnown(button) && DeviceKnown(device)) g_io.live.mouseButton[device] = button;
}

int32_t IO_GetMouseLastButton(int32_t device) { return DeviceKnown(device) ? g_io.live.mouseLastButton[device] : 0; }

void IO_SetMouseLastButton(int32_t button, int32_t device) {
  if (ButtonKnown(button) && DeviceKnown(device)) g_io.live.mouseLastButton[device] = button;
}
