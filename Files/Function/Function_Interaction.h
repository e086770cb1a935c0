#pragma once
// The keyboard, mouse and joystick built-ins of the interaction library, with the plain entry
// that compiled code calls for keyboard_check. They read the step's input state (Files/IO) and,
// for the direct queries, the input back end. Bodies only: each is swapped into its row of the
// interaction (or platform) registrar by name. Main thread only.
#include <cstdint>

class CInstance;
struct ScriptValue;

// Key 0: no key of the 256 is held; 1: any is; 2..255: that key is held; any other: false.
bool Keyboard_Check(int32_t key);
// Mouse button codes -1 any, 0 none, 1..3 of a device (0..9): the held, pressed or released flags.
bool Mouse_CheckButton(int32_t button, int32_t device);
bool Mouse_CheckButtonPressed(int32_t button, int32_t device);
bool Mouse_CheckButtonReleased(int32_t button, int32_t device);

// Draws the high-score table's ten places on lines from y1 down by (y2 - y1) / 10 (truncated):
// each name from x1, each score with its right edge at x2, in room pixels, through the text
// drawing in the current font, colour and alignment ("draw_highscore", and the high-score
// action over the room's box).
void Highscore_Draw(int32_t x1, int32_t y1, int32_t x2, int32_t y2);

#define INTERACTION_BODY(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// Keys.
INTERACTION_BODY(F_KeyboardCheck);          // "keyboard_check"
INTERACTION_BODY(F_KeyboardCheckPressed);   // "keyboard_check_pressed"
INTERACTION_BODY(F_KeyboardCheckReleased);  // "keyboard_check_released"
INTERACTION_BODY(F_KeyboardCheckDirect);    // "keyboard_check_direct"
INTERACTION_BODY(F_KeyboardSetMap);         // "keyboard_set_map"
INTERACTION_BODY(F_KeyboardGetMap);         // "keyboard_get_map"
INTERACTION_BODY(F_KeyboardUnsetMap);       // "keyboard_unset_map"
INTERACTION_BODY(F_KeyboardClear);          // "keyboard_clear"
INTERACTION_BODY(F_KeyboardGetNumlock);     // "keyboard_get_numlock"
INTERACTION_BODY(F_KeyboardSetNumlock);     // "keyboard_set_numlock"
INTERACTION_BODY(F_KeyboardKeyPress);       // "keyboard_key_press"
INTERACTION_BODY(F_KeyboardKeyRelease);     // "keyboard_key_release"
INTERACTION_BODY(F_KeyboardWait);           // "keyboard_wait"
// Mouse.
INTERACTION_BODY(F_MouseCheckButton);          // "mouse_check_button"
INTERACTION_BODY(F_MouseCheckButtonPressed);   // "mouse_check_button_pressed"
INTERACTION_BODY(F_MouseCheckButtonReleased);  // "mouse_check_button_released"
INTERACTION_BODY(F_DeviceMouseCheckButton);    // "device_mouse_check_button", "Pellux_MouseCheckButton"
INTERACTION_BODY(
    F_DeviceMouseCheckButtonPressed);  // "device_mouse_check_button_pressed", "Pellux_MouseCheckButtonPressed"
INTERACTION_BODY(
    F_DeviceMouseCheckButtonReleased);  // "device_mouse_check_button_released", "Pellux_MouseCheckButtonReleased"
INTERACTION_BODY(F_DeviceMouseX);       // "device_mouse_x", "Pellux_MouseX"
INTERACTION_BODY(F_DeviceMouseY);       // "device_mouse_y", "Pellux_MouseY"
INTERACTION_BODY(F_MouseClear);         // "mouse_clear"
INTERACTION_BODY(F_MouseWheelUp);       // "mouse_wheel_up"
INTERACTION_BODY(F_MouseWheelDown);     // "mouse_wheel_down"
INTERACTION_BODY(F_MouseWait);          // "mouse_wait"
INTERACTION_BODY(F_DeviceMouseDbclickEnable);  // "device_mouse_dbclick_enable"
// Input as a whole.
INTERACTION_BODY(F_IoClear);   // "io_clear"
INTERACTION_BODY(F_IoHandle);  // "io_handle"
// The first two joysticks.
INTERACTION_BODY(F_JoystickExists);       // "joystick_exists"
INTERACTION_BODY(F_JoystickName);         // "joystick_name"
INTERACTION_BODY(F_JoystickAxes);         // "joystick_axes"
INTERACTION_BODY(F_JoystickButtons);      // "joystick_buttons"
INTERACTION_BODY(F_JoystickHasPov);       // "joystick_has_pov"
INTERACTION_BODY(F_JoystickCheckButton);  // "joystick_check_button"
INTERACTION_BODY(F_JoystickXpos);         // "joystick_xpos"
INTERACTION_BODY(F_JoystickYpos);         // "joystick_ypos"
INTERACTION_BODY(F_JoystickZpos);         // "joystick_zpos"
INTERACTION_BODY(F_JoystickRpos);         // "joystick_rpos"
INTERACTION_BODY(F_JoystickUpos);         // "joystick_upos"
INTERACTION_BODY(F_JoystickVpos);         // "joystick_vpos"
INTERACTION_BODY(F_JoystickPov);          // "joystick_pov"
INTERACTION_BODY(F_JoystickDirection);    // "joystick_direction"
// Dialogs (the dialog caption is the game's display name).
INTERACTION_BODY(F_ShowMessage);        // "show_message"
INTERACTION_BODY(F_ShowQuestion);       // "show_question"
INTERACTION_BODY(F_ShowMessageAsync);   // "show_message_async"
INTERACTION_BODY(F_ShowQuestionAsync);  // "show_question_async"
INTERACTION_BODY(F_GetString);          // "get_string"
INTERACTION_BODY(F_GetInteger);         // "get_integer"
INTERACTION_BODY(F_GetStringAsync);     // "get_string_async", "get_integer_async"
INTERACTION_BODY(F_GetLoginAsync);      // "get_login_async"
INTERACTION_BODY(F_GetOpenFilename);    // "get_open_filename", "get_open_filename_ext"
INTERACTION_BODY(F_GetSaveFilename);    // "get_save_filename", "get_save_filename_ext"
// Splash and show displays: the settings are kept; this platform shows nothing.
INTERACTION_BODY(F_SplashSetCaption);     // "splash_set_caption"
INTERACTION_BODY(F_SplashSetFullscreen);  // "splash_set_fullscreen"
INTERACTION_BODY(F_SplashSetBorder);      // "splash_set_border"
INTERACTION_BODY(F_SplashSetSize);        // "splash_set_size"
INTERACTION_BODY(F_SplashSetAdapt);       // "splash_set_adapt"
INTERACTION_BODY(F_SplashSetTop);         // "splash_set_top"
INTERACTION_BODY(F_SplashSetColor);       // "splash_set_color"
INTERACTION_BODY(F_SplashSetMain);        // "splash_set_main"
INTERACTION_BODY(F_SplashSetScale);       // "splash_set_scale"
INTERACTION_BODY(F_SplashSetCursor);      // "splash_set_cursor"
INTERACTION_BODY(F_SplashSetInterrupt);   // "splash_set_interrupt"
INTERACTION_BODY(F_SplashSetStopKey);     // "splash_set_stop_key"
INTERACTION_BODY(F_SplashSetStopMouse);   // "splash_set_stop_mouse"
INTERACTION_BODY(F_SplashShowVideo);      // "splash_show_video"
INTERACTION_BODY(F_SplashShowImage);      // "splash_show_image"
INTERACTION_BODY(F_SplashShowText);       // "splash_show_text"
INTERACTION_BODY(F_ShowImage);            // "show_image"
INTERACTION_BODY(F_ShowVideo);            // "show_video"
INTERACTION_BODY(F_ShowText);             // "show_text"
// The high-score table and its display settings.
INTERACTION_BODY(F_HighscoreShow);           // "highscore_show"
INTERACTION_BODY(F_HighscoreShowExt);        // "highscore_show_ext"
INTERACTION_BODY(F_HighscoreSetBackground);  // "highscore_set_background"
INTERACTION_BODY(F_HighscoreSetBorder);      // "highscore_set_border"
INTERACTION_BODY(F_HighscoreSetColors);      // "highscore_set_colors"
INTERACTION_BODY(F_HighscoreSetFont);        // "highscore_set_font"
INTERACTION_BODY(F_HighscoreSetStrings);     // "highscore_set_strings"
INTERACTION_BODY(F_HighscoreClear);          // "highscore_clear"
INTERACTION_BODY(F_HighscoreAdd);            // "highscore_add"
INTERACTION_BODY(F_HighscoreAddCurrent);     // "highscore_add_current"
INTERACTION_BODY(F_HighscoreValue);          // "highscore_value"
INTERACTION_BODY(F_HighscoreName);           // "highscore_name"
INTERACTION_BODY(F_DrawHighscore);           // "draw_highscore"
INTERACTION_BODY(F_ShowError);               // "show_error"
// Functions this platform does not offer: one console line each, and their fixed results.
INTERACTION_BODY(F_ShowInfo);           // "show_info"
INTERACTION_BODY(F_LoadInfo);           // "load_info"
INTERACTION_BODY(F_ShowMessageExt);     // "show_message_ext"
INTERACTION_BODY(F_MessageBackground);  // "message_background"
INTERACTION_BODY(F_MessageButton);      // "message_button"
INTERACTION_BODY(F_MessageTextFont);    // "message_text_font"
INTERACTION_BODY(F_MessageButtonFont);  // "message_button_font"
INTERACTION_BODY(F_MessageInputFont);   // "message_input_font"
INTERACTION_BODY(F_MessageAlpha);       // "message_alpha"
INTERACTION_BODY(F_MessageMouseColor);  // "message_mouse_color"
INTERACTION_BODY(F_MessageInputColor);  // "message_input_color"
INTERACTION_BODY(F_MessagePosition);    // "message_position"
INTERACTION_BODY(F_MessageSize);        // "message_size"
INTERACTION_BODY(F_MessageCaption);     // "message_caption"
INTERACTION_BODY(F_ShowMenu);           // "show_menu"
INTERACTION_BODY(F_ShowMenuPos);        // "show_menu_pos"
INTERACTION_BODY(F_GetColor);           // "get_color"
INTERACTION_BODY(F_GetDirectory);       // "get_directory"
INTERACTION_BODY(F_GetDirectoryAlt);    // "get_directory_alt"
// Nothing to do on this platform; the result stays undefined.
INTERACTION_BODY(F_NoEffect);  // "browser_input_capture", "gpio_set", "gpio_clear", "gpio_get", "gpio_set_mode",
                               // "F_GPIO_Set_Function"

#undef INTERACTION_BODY
