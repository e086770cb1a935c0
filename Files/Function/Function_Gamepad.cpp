// The gamepad built-ins, in their fixed order. Gamepad input is not built yet: each row answers
// as with no pad connected.
#include "Files/Function/Function_Registrars.h"

#include "Files/Function/Function_Rows.h"

namespace {

constexpr NotBuiltArea kArea{"GAMEPADS", "the gamepad library", "its built-ins answer as with no pad connected"};
constexpr BuiltinFunctionBody kZero = F_NotBuilt<kArea, Absent::Zero>;
constexpr BuiltinFunctionBody kEmptyText = F_NotBuilt<kArea, Absent::EmptyText>;
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;

constexpr BuiltinRow kRows[] = {
    {"gamepad_is_supported", kZero, 0},         {"gamepad_get_device_count", kZero, 0},
    {"gamepad_is_connected", kZero, 1},         {"gamepad_get_description", kEmptyText, 1},
    {"gamepad_get_button_threshold", kZero, 1}, {"gamepad_set_button_threshold", kUndefined, 2},
    {"gamepad_get_axis_deadzone", kZero, 1},    {"gamepad_set_axis_deadzone", kUndefined, 2},
    {"gamepad_button_count", kZero, 1},         {"gamepad_button_check", kZero, 2},
    {"gamepad_button_check_pressed", kZero, 2}, {"gamepad_button_check_released", kZero, 2},
    {"gamepad_button_value", kUndefined, 2},    {"gamepad_axis_count", kZero, 1},
    {"gamepad_axis_value", kUndefined, 2},      {"gamepad_set_vibration", kUndefined, 3},
    {"gamepad_set_color", kUndefined, 2},       {"gamepad_set_colour", kUndefined, 2},
};
static_assert(std::size(kRows) == 18, "the registrar's table has 18 rows");

}  // namespace

void InitGamepadFunctions() { Function_AddRows(kRows); }
