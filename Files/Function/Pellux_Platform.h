#pragma once
// The platform built-ins of the maker-prefixed library that reach this engine's own services:
// the on-screen virtual keys, opening URLs, the pause of the step, focus, raw device mouse
// positions, digests and base64 of strings, and the fixed answers of device queries. Bodies
// only: each is swapped into its row (or both rows of a name pair) of the platform registrar
// by name. Main thread only.

class CInstance;
struct ScriptValue;

// The pause tick of the step (Pellux_Tick): a request raised by a deactivation becomes the pause
// of exactly the next step; logs the two pause lines.
void Pellux_PauseTick();

#define PELLUX_BODY(name) void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

PELLUX_BODY(F_VirtualKeyAdd);          // "virtual_key_add", "Pellux_AddVirtualKey"
PELLUX_BODY(F_VirtualKeyDelete);       // "virtual_key_delete", "Pellux_DeleteVirtualKey"
PELLUX_BODY(F_VirtualKeyShow);         // "virtual_key_show", "Pellux_ShowVirtualKey"
PELLUX_BODY(F_VirtualKeyHide);         // "virtual_key_hide", "Pellux_HideVirtualKey"
PELLUX_BODY(F_UrlOpen);                // "url_open", "Pellux_OpenURL"
PELLUX_BODY(F_UrlOpenExt);             // "url_open_ext", "url_open_full", "Pellux_OpenURL_ext", "Pellux_OpenURL_full"
PELLUX_BODY(F_UrlGetDomain);           // "url_get_domain"
PELLUX_BODY(F_OsIsPaused);             // "os_is_paused", "Pellux_OSPauseEvent"
PELLUX_BODY(F_WindowHasFocus);         // "window_has_focus"
PELLUX_BODY(F_DeviceMouseRawX);        // "device_mouse_raw_x", "Pellux_MouseXRaw"
PELLUX_BODY(F_DeviceMouseRawY);        // "device_mouse_raw_y", "Pellux_MouseYRaw"
PELLUX_BODY(F_Base64Encode);           // "base64_encode"
PELLUX_BODY(F_Base64Decode);           // "base64_decode"
PELLUX_BODY(F_Md5StringUtf8);          // "md5_string_utf8"
PELLUX_BODY(F_Md5StringUnicode);       // "md5_string_unicode"
PELLUX_BODY(F_Sha1StringUtf8);         // "sha1_string_utf8"
PELLUX_BODY(F_Sha1StringUnicode);      // "sha1_string_unicode"
PELLUX_BODY(F_Md5File);                // "md5_file"
PELLUX_BODY(F_Sha1File);               // "sha1_file"
PELLUX_BODY(F_CodeIsCompiled);         // "code_is_compiled"
PELLUX_BODY(F_GetTimer);               // "get_timer", "Pellux_GetTimer"
PELLUX_BODY(F_OsGetConfig);            // "os_get_config", "Pellux_GetConfig"
PELLUX_BODY(F_OsGetLanguage);          // "os_get_language"
PELLUX_BODY(F_OsGetRegion);            // "os_get_region"
PELLUX_BODY(F_OsIsNetworkConnected);   // "os_is_network_connected"
PELLUX_BODY(F_DisplayGetDpiX);         // "display_get_dpi_x"
PELLUX_BODY(F_DisplayGetDpiY);         // "display_get_dpi_y"
PELLUX_BODY(F_DisplaySetGuiSize);      // "display_set_gui_size"
PELLUX_BODY(F_DisplaySetGuiMaximise);  // "display_set_gui_maximise"
PELLUX_BODY(F_DisplayGetGuiWidth);     // "display_get_gui_width"
PELLUX_BODY(F_DisplayGetGuiHeight);    // "display_get_gui_height"
// The window and clipboard bodies of the miscellaneous registrar.
PELLUX_BODY(F_SetProgramPriority);   // "set_program_priority"
PELLUX_BODY(F_SetApplicationTitle);  // "set_application_title"
PELLUX_BODY(F_ClipboardHasText);     // "clipboard_has_text"
PELLUX_BODY(F_ClipboardGetText);     // "clipboard_get_text"
PELLUX_BODY(F_ClipboardSetText);     // "clipboard_set_text"
PELLUX_BODY(
    F_ReturnZero);  // "Pellux_GetPlatform", "Pellux_GetCPUDetails", "device_get_tilt_x/y/z", "Pellux_GetTiltX/Y/Z",
                    // "device_is_keypad_open", "Pellux_IsKeypadOpen", "os_lock_orientation", "extension_stubfunc_real"
PELLUX_BODY(F_ReturnMinusOne);   // "Pellux_GetDevice"
PELLUX_BODY(F_ReturnEmptyText);  // "extension_stubfunc_string"
PELLUX_BODY(F_ReturnNothing);    // "os_powersave_enable", "analytics_event", "immersion_play_effect", "immersion_stop"

#undef PELLUX_BODY
