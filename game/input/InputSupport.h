#pragma once
// What the input scripts share: the engine's key, mouse and pad constants they read, the
// control bits (ControlBits.h), and the small value helpers of the bit set.
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "game/input/ControlBits.h"

namespace input {

// Keyboard keys (virtual-key codes).
constexpr int kVkBackspace = 8;
constexpr int kVkEnter = 13;
constexpr int kVkEscape = 27;
constexpr int kVkSpace = 32;
constexpr int kVkLeft = 37;
constexpr int kVkUp = 38;
constexpr int kVkRight = 39;
constexpr int kVkDown = 40;
constexpr int kKeyA = 65;
constexpr int kKeyD = 68;
constexpr int kKeyS = 83;
constexpr int kKeyW = 87;
constexpr int kVkNumpad1 = 97;
constexpr int kVkNumpad3 = 99;
constexpr int kVkNumpad7 = 103;
constexpr int kVkNumpad9 = 105;

// Mouse buttons and the pointer devices polled (the mouse and four touch points).
constexpr int kMbLeft = 1;
constexpr int kMbRight = 2;
constexpr int kPointerDevices = 5;

// Pad buttons and axes.
constexpr int kGpFace1 = 32769;
constexpr int kGpFace2 = 32770;
constexpr int kGpFace3 = 32771;
constexpr int kGpFace4 = 32772;
constexpr int kGpShoulderL = 32773;
constexpr int kGpShoulderR = 32774;
constexpr int kGpSelect = 32777;
constexpr int kGpStart = 32778;
constexpr int kGpPadU = 32781;
constexpr int kGpPadD = 32782;
constexpr int kGpPadL = 32783;
constexpr int kGpPadR = 32784;
constexpr int kGpAxisLH = 32785;
constexpr int kGpAxisLV = 32786;

// Platforms the input code tells apart.
constexpr double kOsWindows = 0;
constexpr double kOsWin8Native = 9;
constexpr double kOsXboxOne = 15;
constexpr double kOsUwp = 18;

// Stores a 64-bit integer value (the kind the bit arithmetic yields) into a variable.
inline void PutInt64(ScriptValue& variable, int64_t bits) {
  ScriptValue_Free(&variable);
  variable.i64 = bits;
  variable.flags = 0;
  variable.kind = VALUE_INT64;
}

// The script clamp: raised to low, then lowered to high; a NaN compares false and stays NaN.
inline double Clamp(double value, double low, double high) {
  if (value < low) value = low;
  if (value > high) value = high;
  return value;
}

}  // namespace input
