// The interaction built-ins (splash screens, dialogs, the high-score table, keyboard, mouse and
// joysticks), in their fixed order; the joystick rows belong to version-1 data only. Dialogs
// and input are not built yet: each row answers as with no user and no device.
#include "Files/Function/Function_Registrars.h"

#include "Files/Function/Function_Rows.h"
#include "Files/Runner/GameHeader.h"

namespace {

constexpr NotBuiltArea kDialogs{"DIALOGS", "the dialog, splash and high-score library",
                                "its built-ins show nothing and answer as if dismissed"};
constexpr NotBuiltArea kInput{"INPUT", "the keyboard, mouse and joystick library",
                              "its built-ins answer as with no key, button or joystick"};

constexpr BuiltinRow kBeforeJoysticks[] = {
    {"splash_set_caption", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_fullscreen", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_border", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_size", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"splash_set_adapt", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_top", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_color", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_main", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_scale", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_cursor", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_interrupt", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_stop_key", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_set_stop_mouse", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"splash_show_video", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"splash_show_image", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"splash_show_text", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"show_image", F_NotBuilt<kDialogs, Absent::Undefined>, 3},
    {"show_video", F_NotBuilt<kDialogs, Absent::Undefined>, 3},
    {"show_text", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"show_message", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"show_question", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"show_message_async", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"show_question_async", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"show_error", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"show_info", F_NotBuilt<kDialogs, Absent::Undefined>, 0},
    {"load_info", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"highscore_show", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"highscore_set_background", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"highscore_set_border", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"highscore_set_font", F_NotBuilt<kDialogs, Absent::Undefined>, 3},
    {"highscore_set_strings", F_NotBuilt<kDialogs, Absent::Undefined>, 3},
    {"highscore_set_colors", F_NotBuilt<kDialogs, Absent::Undefined>, 3},
    {"highscore_show_ext", F_NotBuilt<kDialogs, Absent::Undefined>, 7},
    {"highscore_clear", F_NotBuilt<kDialogs, Absent::Undefined>, 0},
    {"highscore_add", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"highscore_add_current", F_NotBuilt<kDialogs, Absent::Undefined>, 0},
    {"highscore_value", F_NotBuilt<kDialogs, Absent::Zero>, 1},
    {"highscore_name", F_NotBuilt<kDialogs, Absent::EmptyText>, 1},
    {"draw_highscore", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"show_message_ext", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"message_background", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"message_button", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"message_alpha", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"message_text_font", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"message_button_font", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"message_input_font", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"message_mouse_color", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"message_input_color", F_NotBuilt<kDialogs, Absent::Undefined>, 1},
    {"message_position", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"message_size", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"message_caption", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"show_menu", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"show_menu_pos", F_NotBuilt<kDialogs, Absent::Undefined>, 4},
    {"get_integer", F_NotBuilt<kDialogs, Absent::Zero>, 2},
    {"get_integer_async", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"get_string", F_NotBuilt<kDialogs, Absent::EmptyText>, 2},
    {"get_string_async", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"get_login_async", F_NotBuilt<kDialogs, Absent::Undefined>, 2},
    {"get_color", F_NotBuilt<kDialogs, Absent::Zero>, 1},
    {"get_open_filename", F_NotBuilt<kDialogs, Absent::EmptyText>, 2},
    {"get_save_filename", F_NotBuilt<kDialogs, Absent::EmptyText>, 2},
    {"get_open_filename_ext", F_NotBuilt<kDialogs, Absent::EmptyText>, 4},
    {"get_save_filename_ext", F_NotBuilt<kDialogs, Absent::EmptyText>, 4},
    {"get_directory", F_NotBuilt<kDialogs, Absent::EmptyText>, 1},
    {"get_directory_alt", F_NotBuilt<kDialogs, Absent::EmptyText>, 2},
    {"keyboard_get_numlock", F_NotBuilt<kInput, Absent::Zero>, 0},
    {"keyboard_set_numlock", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"keyboard_key_press", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"keyboard_key_release", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"keyboard_set_map", F_NotBuilt<kInput, Absent::Undefined>, 2},
    {"keyboard_get_map", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"keyboard_unset_map", F_NotBuilt<kInput, Absent::Undefined>, 0},
    {"keyboard_check", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"keyboard_check_pressed", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"keyboard_check_released", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"keyboard_check_direct", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"mouse_check_button", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"mouse_check_button_pressed", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"mouse_check_button_released", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"mouse_wheel_up", F_NotBuilt<kInput, Absent::Zero>, 0},
    {"mouse_wheel_down", F_NotBuilt<kInput, Absent::Zero>, 0},
};

constexpr BuiltinRow kJoysticks[] = {
    {"joystick_exists", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_direction", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_name", F_NotBuilt<kInput, Absent::EmptyText>, 1},
    {"joystick_axes", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_buttons", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_has_pov", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_check_button", F_NotBuilt<kInput, Absent::Zero>, 2},
    {"joystick_xpos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_ypos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_zpos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_rpos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_upos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_vpos", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"joystick_pov", F_NotBuilt<kInput, Absent::Zero>, 1},
};

constexpr BuiltinRow kAfterJoysticks[] = {
    {"keyboard_clear", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"mouse_clear", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"io_clear", F_NotBuilt<kInput, Absent::Undefined>, 0},
    {"io_handle", F_NotBuilt<kInput, Absent::Undefined>, 0},
    {"device_mouse_dbclick_enable", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"keyboard_wait", F_NotBuilt<kInput, Absent::Undefined>, 0},
    {"mouse_wait", F_NotBuilt<kInput, Absent::Undefined>, 0},
    {"browser_input_capture", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"gpio_set", F_NotBuilt<kInput, Absent::Undefined>, 2},
    {"gpio_clear", F_NotBuilt<kInput, Absent::Undefined>, 1},
    {"gpio_get", F_NotBuilt<kInput, Absent::Zero>, 1},
    {"gpio_set_mode", F_NotBuilt<kInput, Absent::Undefined>, 2},
    {"F_GPIO_Set_Function", F_NotBuilt<kInput, Absent::Undefined>, 2},
};
static_assert(std::size(kBeforeJoysticks) + std::size(kJoysticks) + std::size(kAfterJoysticks) == 108,
              "the interaction registrar has 108 rows");

}  // namespace

void InitInteractionFunctions() {
  Function_AddRows(kBeforeJoysticks);
  // Version-2 games read joysticks through the gamepad built-ins; these names do not exist there.
  if (!GameHeader_Version2Mode()) Function_AddRows(kJoysticks);
  Function_AddRows(kAfterJoysticks);
}
