#pragma once
// The gamepad built-ins: slot queries and settings over the pad slots of Files/IO/Gamepad_Class,
// reading buttons and axes through the script constants' mapping. A device outside the slot
// table gives 0 (or a string without text for the description) and changes nothing. Bodies only:
// each is swapped into its row of the gamepad registrar by name. Main thread only.

class CInstance;
struct ScriptValue;

#define GAMEPAD_BODY(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

GAMEPAD_BODY(F_GamepadIsSupported);          // "gamepad_is_supported"
GAMEPAD_BODY(F_GamepadGetDeviceCount);       // "gamepad_get_device_count"
GAMEPAD_BODY(F_GamepadIsConnected);          // "gamepad_is_connected"
GAMEPAD_BODY(F_GamepadGetDescription);       // "gamepad_get_description"
GAMEPAD_BODY(F_GamepadGetButtonThreshold);   // "gamepad_get_button_threshold"
GAMEPAD_BODY(F_GamepadSetButtonThreshold);   // "gamepad_set_button_threshold"
GAMEPAD_BODY(F_GamepadGetAxisDeadzone);      // "gamepad_get_axis_deadzone"
GAMEPAD_BODY(F_GamepadSetAxisDeadzone);      // "gamepad_set_axis_deadzone"
GAMEPAD_BODY(F_GamepadButtonCount);          // "gamepad_button_count"
GAMEPAD_BODY(F_GamepadButtonCheck);          // "gamepad_button_check"
GAMEPAD_BODY(F_GamepadButtonCheckPressed);   // "gamepad_button_check_pressed"
GAMEPAD_BODY(F_GamepadButtonCheckReleased);  // "gamepad_button_check_released"
GAMEPAD_BODY(F_GamepadButtonValue);          // "gamepad_button_value"
GAMEPAD_BODY(F_GamepadAxisCount);            // "gamepad_axis_count"
GAMEPAD_BODY(F_GamepadAxisValue);            // "gamepad_axis_value"
GAMEPAD_BODY(F_GamepadSetVibration);         // "gamepad_set_vibration"
GAMEPAD_BODY(F_GamepadSetColour);            // "gamepad_set_color", "gamepad_set_colour"

#undef GAMEPAD_BODY
