// The interaction built-ins (splash screens, dialogs, the high-score table, keyboard, mouse and
// joysticks), in their fixed order; the joystick rows belong to version-1 data only.
#include "Files/Function/Function_Registrars.h"

#include "Files/Code/FunctionPadding.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Runner/GameHeader.h"

namespace {

// Holds the script names of the interaction built-ins as three constant tables and hands them to
// the function registry in a set sequence. Each row ties a name to a body wrapped in
// Function_Padded and gives the argument count twice, once to the wrapper and once to the row, so
// both numbers must change together. InitInteractionFunctions passes this table first, then the
// joystick table if the game's version calls for it, then the remainder. Splitting the list in
// three lets the middle part drop out while the rows around it keep their relative order.
constexpr BuiltinRow kBeforeJoysticks[] = {
    {"splash_set_caption", Function_Padded<F_SplashSetCaption, 1>, 1},
    {"splash_set_fullscreen", Function_Padded<F_SplashSetFullscreen, 1>, 1},
    {"splash_set_border", Function_Padded<F_SplashSetBorder, 1>, 1},
    {"splash_set_size", Function_Padded<F_SplashSetSize, 2>, 2},
    {"splash_set_adapt", Function_Padded<F_SplashSetAdapt, 1>, 1},
    {"splash_set_top", Function_Padded<F_SplashSetTop, 1>, 1},
    {"splash_set_color", Function_Padded<F_SplashSetColor, 1>, 1},
    {"splash_set_main", Function_Padded<F_SplashSetMain, 1>, 1},
    {"splash_set_scale", Function_Padded<F_SplashSetScale, 1>, 1},
    {"splash_set_cursor", Function_Padded<F_SplashSetCursor, 1>, 1},
    {"splash_set_interrupt", Function_Padded<F_SplashSetInterrupt, 1>, 1},
    {"splash_set_stop_key", Function_Padded<F_SplashSetStopKey, 1>, 1},
    {"splash_set_stop_mouse", Function_Padded<F_SplashSetStopMouse, 1>, 1},
    {"splash_show_video", Function_Padded<F_SplashShowVideo, 2>, 2},
    {"splash_show_image", Function_Padded<F_SplashShowImage, 2>, 2},
    {"splash_show_text", Function_Padded<F_SplashShowText, 2>, 2},
    {"show_image", Function_Padded<F_ShowImage, 3>, 3},
    {"show_video", Function_Padded<F_ShowVideo, 3>, 3},
    {"show_text", Function_Padded<F_ShowText, 4>, 4},
    {"show_message", Function_Padded<F_ShowMessage, 1>, 1},
    {"show_question", Function_Padded<F_ShowQuestion, 1>, 1},
    {"show_message_async", Function_Padded<F_ShowMessageAsync, 1>, 1},
    {"show_question_async", Function_Padded<F_ShowQuestionAsync, 1>, 1},
    {"show_error", Function_Padded<F_ShowError, 2>, 2},
    {"show_info", Function_Padded<F_ShowInfo, 0>, 0},
    {"load_info", Function_Padded<F_LoadInfo, 1>, 1},
    {"highscore_show", Function_Padded<F_HighscoreShow, 1>, 1},
    {"highscore_set_background", Function_Padded<F_HighscoreSetBackground, 1>, 1},
    {"highscore_set_border", Function_Padded<F_HighscoreSetBorder, 1>, 1},
    {"highscore_set_font", Function_Padded<F_HighscoreSetFont, 3>, 3},
    {"highscore_set_strings", Function_Padded<F_HighscoreSetStrings, 3>, 3},
    {"highscore_set_colors", Function_Padded<F_HighscoreSetColors, 3>, 3},
    {"highscore_show_ext", Function_Padded<F_HighscoreShowExt, 7>, 7},
    {"highscore_clear", Function_Padded<F_HighscoreClear, 0>, 0},
    {"highscore_add", Function_Padded<F_HighscoreAdd, 2>, 2},
    {"highscore_add_current", Function_Padded<F_HighscoreAddCurrent, 0>, 0},
    {"highscore_value", Function_Padded<F_HighscoreValue, 1>, 1},
    {"highscore_name", Function_Padded<F_HighscoreName, 1>, 1},
    {"draw_highscore", Function_Padded<F_DrawHighscore, 4>, 4},
    {"show_message_ext", Function_Padded<F_ShowMessageExt, 4>, 4},
    {"message_background", Function_Padded<F_MessageBackground, 1>, 1},
    {"message_button", Function_Padded<F_MessageButton, 1>, 1},
    {"message_alpha", Function_Padded<F_MessageAlpha, 1>, 1},
    {"message_text_font", Function_Padded<F_MessageTextFont, 4>, 4},
    {"message_button_font", Function_Padded<F_MessageButtonFont, 4>, 4},
    {"message_input_font", Function_Padded<F_MessageInputFont, 4>, 4},
    {"message_mouse_color", Function_Padded<F_MessageMouseColor, 1>, 1},
    {"message_input_color", Function_Padded<F_MessageInputColor, 1>, 1},
    {"message_position", Function_Padded<F_MessagePosition, 2>, 2},
    {"message_size", Function_Padded<F_MessageSize, 2>, 2},
    {"message_caption", Function_Padded<F_MessageCaption, 2>, 2},
    {"show_menu", Function_Padded<F_ShowMenu, 2>, 2},
    {"show_menu_pos", Function_Padded<F_ShowMenuPos, 4>, 4},
    {"get_integer", Function_Padded<F_GetInteger, 2>, 2},
    {"get_integer_async", Function_Padded<F_GetStringAsync, 2>, 2},
    {"get_string", Function_Padded<F_GetString, 2>, 2},
    {"get_string_async", Function_Padded<F_GetStringAsync, 2>, 2},
    {"get_login_async", Function_Padded<F_GetLoginAsync, 2>, 2},
    {"get_color", Function_Padded<F_GetColor, 1>, 1},
    {"get_open_filename", Function_Padded<F_GetOpenFilename, 2>, 2},
    {"get_save_filename", Function_Padded<F_GetSaveFilename, 2>, 2},
    {"get_open_filename_ext", Function_Padded<F_GetOpenFilename, 4>, 4},
    {"get_save_filename_ext", Function_Padded<F_GetSaveFilename, 4>, 4},
    {"get_directory", Function_Padded<F_GetDirectory, 1>, 1},
    {"get_directory_alt", Function_Padded<F_GetDirectoryAlt, 2>, 2},
    {"keyboard_get_numlock", Function_Padded<F_KeyboardGetNumlock, 0>, 0},
    {"keyboard_set_numlock", Function_Padded<F_KeyboardSetNumlock, 1>, 1},
    {"keyboard_key_press", Function_Padded<F_KeyboardKeyPress, 1>, 1},
    {"keyboard_key_release", Function_Padded<F_KeyboardKeyRelease, 1>, 1},
    {"keyboard_set_map", Function_Padded<F_KeyboardSetMap, 2>, 2},
    {"keyboard_get_map", Function_Padded<F_KeyboardGetMap, 1>, 1},
    {"keyboard_unset_map", Function_Padded<F_KeyboardUnsetMap, 0>, 0},
    {"keyboard_check", Function_Padded<F_KeyboardCheck, 1>, 1},
    {"keyboard_check_pressed", Function_Padded<F_KeyboardCheckPressed, 1>, 1},
    {"keyboard_check_released", Function_Padded<F_KeyboardCheckReleased, 1>, 1},
    {"keyboard_check_direct", Function_Padded<F_KeyboardCheckDirect, 1>, 1},
    {"mouse_check_button", Function_Padded<F_MouseCheckButton, 1>, 1},
    {"mouse_check_button_pressed", Function_Padded<F_MouseCheckButtonPressed, 1>, 1},
    {"mouse_check_button_released", Function_Padded<F_MouseCheckButtonReleased, 1>, 1},
    {"mouse_wheel_up", Function_Padded<F_MouseWheelUp, 0>, 0},
    {"mouse_wheel_down", Function_Padded<F_MouseWheelDown, 0>, 0},
};

// These 14 rows stand alone because they are registered or left out as one block. Each takes one
// argument except joystick_check_button, which takes two. A row moved from here into a
// neighbouring table would also be registered for version-2 games, and a row moved in would vanish
// from them, though the total checked below would still come to 108.
constexpr BuiltinRow kJoysticks[] = {
    {"joystick_exists", Function_Padded<F_JoystickExists, 1>, 1},
    {"joystick_direction", Function_Padded<F_JoystickDirection, 1>, 1},
    {"joystick_name", Function_Padded<F_JoystickName, 1>, 1},
    {"joystick_axes", Function_Padded<F_JoystickAxes, 1>, 1},
    {"joystick_buttons", Function_Padded<F_JoystickButtons, 1>, 1},
    {"joystick_has_pov", Function_Padded<F_JoystickHasPov, 1>, 1},
    {"joystick_check_button", Function_Padded<F_JoystickCheckButton, 2>, 2},
    {"joystick_xpos", Function_Padded<F_JoystickXpos, 1>, 1},
    {"joystick_ypos", Function_Padded<F_JoystickYpos, 1>, 1},
    {"joystick_zpos", Function_Padded<F_JoystickZpos, 1>, 1},
    {"joystick_rpos", Function_Padded<F_JoystickRpos, 1>, 1},
    {"joystick_upos", Function_Padded<F_JoystickUpos, 1>, 1},
    {"joystick_vpos", Function_Padded<F_JoystickVpos, 1>, 1},
    {"joystick_pov", Function_Padded<F_JoystickPov, 1>, 1},
};

// The rows that follow the joystick block, registered whatever the game's version. When all three
// tables are added, keyboard_clear is row 96 of the sequence (81 + 14 + 1); without the joysticks
// it is row 82. The last six names share the body F_NoEffect, yet each still carries its own
// argument count, so gpio_set is wrapped for two arguments and gpio_clear for one.
constexpr BuiltinRow kAfterJoysticks[] = {
    {"keyboard_clear", Function_Padded<F_KeyboardClear, 1>, 1},
    {"mouse_clear", Function_Padded<F_MouseClear, 1>, 1},
    {"io_clear", Function_Padded<F_IoClear, 0>, 0},
    {"io_handle", Function_Padded<F_IoHandle, 0>, 0},
    {"device_mouse_dbclick_enable", Function_Padded<F_DeviceMouseDbclickEnable, 1>, 1},
    {"keyboard_wait", Function_Padded<F_KeyboardWait, 0>, 0},
    {"mouse_wait", Function_Padded<F_MouseWait, 0>, 0},
    {"browser_input_capture", Function_Padded<F_NoEffect, 1>, 1},
    {"gpio_set", Function_Padded<F_NoEffect, 2>, 2},
    {"gpio_clear", Function_Padded<F_NoEffect, 1>, 1},
    {"gpio_get", Function_Padded<F_NoEffect, 1>, 1},
    {"gpio_set_mode", Function_Padded<F_NoEffect, 2>, 2},
    {"F_GPIO_Set_Function", Function_Padded<F_NoEffect, 2>, 2},
};
// Checked at compile time from the array sizes: 81 + 14 + 13 = 108. A row dropped or added by
// accident stops the build, and a deliberate change has to update this number and the message with
// it. Only the total is tested, so two swapped rows, a misspelt name or a wrong argument count
// still compile. The joystick rows are counted here even though a version-2 game registers just
// 94.
static_assert(std::size(kBeforeJoysticks) + std::size(kJoysticks) + std::size(kAfterJoysticks) == 108,
              "the interaction registrar has 108 rows");

}  // namespace

// Registers the tables in list order, choosing the joystick block at run time. The version is
// asked for during this call and the answer is not looked at again here, so the game header's mode
// has to be settled before this runs; a later change would neither add nor remove the joystick
// names.
void InitInteractionFunctions() {
  // No row count is written at the call, so a row added to the table needs no edit here, only in
  // the total asserted above.
  Function_AddRows(kBeforeJoysticks);
  // Version-2 games read joysticks through the gamepad built-ins; these names do not exist there.
  if (!GameHeader_Version2Mode()) Function_AddRows(kJoysticks);
  // Stays outside the version test and after it. Moving it ahead of the joystick rows would change
  // the sequence for version-1 data, while version-2 data would see no difference, since there
  // these 13 rows directly follow mouse_wheel_down.
  Function_AddRows(kAfterJoysticks);
}
