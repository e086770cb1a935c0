#pragma once
// The input values that scripts read and write as variables: the current and last key, the last
// character typed, the typed-text buffer, and the held and last mouse buttons of a device. Main
// thread only.
#include <cstdint>

// keyboard_key: the key held now (0 none); a write is taken only for 0..255 and only until the
// next step.
int32_t IO_GetKey();
void IO_SetKey(int32_t key);
// keyboard_lastkey: the last key pressed; a write also clears the pending keyboard_key.
int32_t IO_GetLastKey();
void IO_SetLastKey(int32_t key);
// keyboard_lastchar: the last character typed, one UTF-16 code unit (0 none); a write takes the
// first byte of the script's text, widened as a signed value.
uint16_t IO_GetLastChar();
void IO_SetLastChar(uint16_t code);
// keyboard_string: the typed text as UTF-8 (at most 1024 units; valid until the next read);
// null writes an empty text; a write keeps the first 1024 characters and survives the next step.
const char* IO_GetKeyboardString();
void IO_SetKeyboardString(const char* utf8);
// mouse_button and mouse_lastbutton of a device (0..9): 0 none, 1 left, 2 right, 3 middle; a
// write takes only buttons 1 to 3 and only the live value.
int32_t IO_GetMouseButton(int32_t device);
void IO_SetMouseButton(int32_t button, int32_t device);
int32_t IO_GetMouseLastButton(int32_t device);
void IO_SetMouseLastButton(int32_t button, int32_t device);
