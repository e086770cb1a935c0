// The gamepad built-ins, in their fixed order.
#include "Files/Function/Function_Registrars.h"

#include "Files/Code/FunctionPadding.h"
#include "Files/Function/Function_Gamepad.h"
#include "Files/Function/Function_Rows.h"

namespace {

// Binds each gamepad script name to its body and hands the whole table to the registration in one
// call. A row states its argument count twice, as the wrapper's template argument and as the last
// field, and the two must be changed together. A built-in's index is its position, so a row
// inserted in the middle shifts those after it.
constexpr BuiltinRow kRows[] = {
    {"gamepad_is_supported", Function_Padded<F_GamepadIsSupported, 0>, 0},
    {"gamepad_get_device_count", Function_Padded<F_GamepadGetDeviceCount, 0>, 0},
    {"gamepad_is_connected", Function_Padded<F_GamepadIsConnected, 1>, 1},
    {"gamepad_get_description", Function_Padded<F_GamepadGetDescription, 1>, 1},
    {"gamepad_get_button_threshold", Function_Padded<F_GamepadGetButtonThreshold, 1>, 1},
    {"gamepad_set_button_threshold", Function_Padded<F_GamepadSetButtonThreshold, 2>, 2},
    {"gamepad_get_axis_deadzone", Function_Padded<F_GamepadGetAxisDeadzone, 1>, 1},
    {"gamepad_set_axis_deadzone", Function_Padded<F_GamepadSetAxisDeadzone, 2>, 2},
    {"gamepad_button_count", Function_Padded<F_GamepadButtonCount, 1>, 1},
    {"gamepad_button_check", Function_Padded<F_GamepadButtonCheck, 2>, 2},
    {"gamepad_button_check_pressed", Function_Padded<F_GamepadButtonCheckPressed, 2>, 2},
    {"gamepad_button_check_released", Function_Padded<F_GamepadButtonCheckReleased, 2>, 2},
    {"gamepad_button_value", Function_Padded<F_GamepadButtonValue, 2>, 2},
    {"gamepad_axis_count", Function_Padded<F_GamepadAxisCount, 1>, 1},
    {"gamepad_axis_value", Function_Padded<F_GamepadAxisValue, 2>, 2},
    {"gamepad_set_vibration", Function_Padded<F_GamepadSetVibration, 3>, 3},
    {"gamepad_set_color", Function_Padded<F_GamepadSetColour, 2>, 2},
    {"gamepad_set_colour", Function_Padded<F_GamepadSetColour, 2>, 2},
};
// Stops the build when a row is added or dropped, but does not notice two rows changing places.
// Both spellings of the colour setter count, though they share one body.
static_assert(std::size(kRows) == 18, "the registrar's table has 18 rows");

}  // namespace

void InitGamepadFunctions() { Function_AddRows(kRows); }
