/*
 * Answers the gamepad built-ins by turning the first argument into a pad slot, calling one method
 * or reading one field of that pad, and writing a real into the result. Slot does the shared
 * opening for the device calls: it stores 0 first, so an early return for a bad device or too few
 * arguments already has its answer. CheckButton and SetUnit build on it and take a member pointer,
 * so the three button tests and the two settings each share one path. No state is kept here; the
 * settings live in the pad.
 */
#include "Files/Function/Function_Gamepad.h"

#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/Gamepad_Class.h"
#include "Files/Runner/Error.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The slot the first argument names; null (and the result 0) outside the table.
CGamepad* Slot(ScriptValue& result, int argc, ScriptValue* args, int32_t* index = nullptr) {
  // Stored before any test, so callers can return at once on null, and setters that write no
  // result of their own still answer 0.
  SetReal(result, 0);
  if (argc < 1) return nullptr;
  const int32_t slot = Arg_GetInt32(args, 0);
  // Written before the table lookup, because the mapping calls need the slot number as well as the
  // pad. With no arguments it stays at the caller's initial 0.
  if (index) *index = slot;
  return Gamepad_Slot(slot);
}

using ButtonTest = bool (CGamepad::*)(int32_t) const;

// The warning call comes before the slot lookup, so it runs even when the device is out of range.
// The button constant is mapped per slot before the chosen test sees it.
void CheckButton(ScriptValue& result, int argc, ScriptValue* args, ButtonTest test) {
  XInput_WarnMissing();
  int32_t index = 0;
  const CGamepad* const pad = Slot(result, argc, args, &index);
  if (!pad || argc < 2) return;
  SetReal(result, (pad->*test)(Gamepad_MapButton(index, Arg_GetInt32(args, 1))) ? 1.0 : 0.0);
}

// A setting in 0..1; outside it, the non-fatal error and nothing stored.
void SetUnit(ScriptValue& result, int argc, ScriptValue* args, float CGamepad::*field, const char* error) {
  CGamepad* const pad = Slot(result, argc, args);
  if (!pad || argc < 2) return;
  const double value = Arg_GetReal(args, 1);
  // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
  // The ends 0 and 1 are accepted.
  if (!(value >= 0.0 && value <= 1.0)) {
    Error_Report(error, false);
    return;
  }
  pad->*field = float(value);
}

}  // namespace

void F_GamepadIsSupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, XInput_IsLoaded() ? 1.0 : 0.0);
}

void F_GamepadGetDeviceCount(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, Gamepad_SlotCount());
}

void F_GamepadIsConnected(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (const CGamepad* pad = Slot(result, argc, args)) SetReal(result, pad->IsConnected() ? 1.0 : 0.0);
}

void F_GamepadGetDescription(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const CGamepad* const pad = Slot(result, argc, args);
  // Slot has left a real 0 in the result; the string replaces it on both paths, so a script gets a
  // string even when there is no pad.
  ScriptValue_SetString(&result, pad ? pad->GetDescription() : "");
}

void F_GamepadGetButtonThreshold(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (const CGamepad* pad = Slot(result, argc, args)) SetReal(result, pad->threshold);
}

void F_GamepadSetButtonThreshold(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetUnit(result, argc, args, &CGamepad::threshold, "Button threshold is outside the accepted range");
}

void F_GamepadGetAxisDeadzone(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (const CGamepad* pad = Slot(result, argc, args)) SetReal(result, pad->deadZone);
}

void F_GamepadSetAxisDeadzone(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetUnit(result, argc, args, &CGamepad::deadZone, "Axis dead zone is outside the accepted range");
}

void F_GamepadButtonCount(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (const CGamepad* pad = Slot(result, argc, args)) SetReal(result, pad->GetButtonCount());
}

void F_GamepadButtonCheck(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CheckButton(result, argc, args, &CGamepad::IsButtonDown);
}

void F_GamepadButtonCheckPressed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CheckButton(result, argc, args, &CGamepad::IsButtonPressed);
}

void F_GamepadButtonCheckReleased(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CheckButton(result, argc, args, &CGamepad::IsButtonReleased);
}

void F_GamepadButtonValue(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  XInput_WarnMissing();
  int32_t index = 0;
  const CGamepad* const pad = Slot(result, argc, args, &index);
  if (pad && argc >= 2) SetReal(result, pad->GetButtonValue(Gamepad_MapButton(index, Arg_GetInt32(args, 1))));
}

void F_GamepadAxisCount(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (const CGamepad* pad = Slot(result, argc, args)) SetReal(result, pad->GetAxisCount());
}

void F_GamepadAxisValue(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  XInput_WarnMissing();
  int32_t index = 0;
  const CGamepad* const pad = Slot(result, argc, args, &index);
  if (pad && argc >= 2) SetReal(result, pad->GetAxisValue(Gamepad_MapAxis(index, Arg_GetInt32(args, 1))));
}

void F_GamepadSetVibration(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  XInput_WarnMissing();
  CGamepad* const pad = Slot(result, argc, args);
  // Both motor values go to the pad as given, with no range check here, unlike the settings that
  // pass through SetUnit.
  if (pad && argc >= 3) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

void F_GamepadSetColour(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  XInput_WarnMissing();
  CGamepad* const pad = Slot(result, argc, args);
  if (!pad || argc < 2) return;
  const uint32_t colour = Arg_GetUInt32(args, 1);
  // Swaps the lowest and third bytes, keeps the middle one, drops the input's top byte and sets
  // the new top byte to 1. For example 0x123456 becomes 0x01563412.
  const uint32_t padColour = 0x01000000u | ((colour & 0xFFu) << 16) | (colour & 0xFF00u) | ((colour >> 16) & 0xFFu);
  g_RunnerLog->Output("setting pad color to 0x%x\n", padColour);
  pad->SetColour(padColour);
}
