// The Windows 8 and push-notification registrars. Neither service exists on this platform: every
// Windows 8 built-in logs that and answers 0; a local notification cannot be sent (0) and there is
// none to read or cancel (-1).
#include "Files/Function/Function_Registrars.h"

#include "Files/Code/Console.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Rows.h"

namespace {

// Reads no argument, so one body can serve rows registered with anything from 0 to 8 arguments and
// needs no padding.
void F_Win8Unsupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("Windows8 functionality not supported\n");
  ScriptValue_SetReal(&result, 0.0);
}

// Serves only the row that sends a notification; its 0 tells the script that nothing was sent.
void F_PushUnsupported(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  g_RunnerLog->Output("Push notification functionality not supported on this platform\n");
  ScriptValue_SetReal(&result, 0.0);
}

// Logs nothing, unlike the two bodies above, so a script may ask again and again without filling
// the log. The -1 keeps "none found" apart from the 0 of a failed send.
void F_NoLocalNotification(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, -1.0);
}

// The argument counts still matter though the body ignores them, as they are what the function
// table is told about each name.
constexpr BuiltinRow kWin8Rows[] = {
    {"win8_livetile_tile_notification", F_Win8Unsupported, 4},
    {"win8_livetile_tile_clear", F_Win8Unsupported, 0},
    {"win8_livetile_badge_notification", F_Win8Unsupported, 1},
    {"win8_livetile_badge_clear", F_Win8Unsupported, 0},
    {"win8_livetile_queue_enable", F_Win8Unsupported, 1},
    {"win8_appbar_enable", F_Win8Unsupported, 1},
    {"win8_appbar_add_element", F_Win8Unsupported, 6},
    {"win8_appbar_remove_element", F_Win8Unsupported, 1},
    {"win8_share_image", F_Win8Unsupported, 3},
    {"win8_share_screenshot", F_Win8Unsupported, 2},
    {"win8_share_file", F_Win8Unsupported, 3},
    {"win8_share_url", F_Win8Unsupported, 3},
    {"win8_share_text", F_Win8Unsupported, 3},
    {"win8_settingscharm_add_entry", F_Win8Unsupported, 2},
    {"win8_settingscharm_add_html_entry", F_Win8Unsupported, 3},
    {"win8_settingscharm_add_xaml_entry", F_Win8Unsupported, 4},
    {"win8_settingscharm_set_xaml_property", F_Win8Unsupported, 4},
    {"win8_settingscharm_get_xaml_property", F_Win8Unsupported, 3},
    {"win8_settingscharm_remove_entry", F_Win8Unsupported, 1},
    {"win8_search_enable", F_Win8Unsupported, 1},
    {"win8_search_disable", F_Win8Unsupported, 0},
    {"win8_search_add_suggestions", F_Win8Unsupported, 1},
    {"win8_device_touchscreen_available", F_Win8Unsupported, 0},
    {"win8_secondarytile_pin", F_Win8Unsupported, 8},
    {"win8_secondarytile_delete", F_Win8Unsupported, 1},
    {"win8_secondarytile_badge_notification", F_Win8Unsupported, 2},
    {"win8_livetile_notification_begin", F_Win8Unsupported, 1},
    {"win8_livetile_notification_secondary_begin", F_Win8Unsupported, 2},
    {"win8_livetile_notification_expiry", F_Win8Unsupported, 1},
    {"win8_livetile_notification_tag", F_Win8Unsupported, 1},
    {"win8_livetile_notification_text_add", F_Win8Unsupported, 1},
    {"win8_livetile_notification_image_add", F_Win8Unsupported, 1},
    {"win8_livetile_notification_end", F_Win8Unsupported, 0},
};
// Stops the build when a row is lost or added by accident; it checks the number only, so swapped
// rows or a wrong argument count pass unnoticed.
static_assert(std::size(kWin8Rows) == 33, "the Windows 8 registrar has 33 rows");

// The first row differs in body from the other three because sending answers 0, while reading and
// cancelling answer -1.
constexpr BuiltinRow kPushRows[] = {
    {"push_local_notification", F_PushUnsupported, 4},
    {"push_get_first_local_notification", F_NoLocalNotification, 1},
    {"push_get_next_local_notification", F_NoLocalNotification, 1},
    {"push_cancel_local_notification", F_NoLocalNotification, 1},
};
static_assert(std::size(kPushRows) == 4, "the push registrar has 4 rows");

}  // namespace

void InitPushNotificationFunctions() {
  // Ends without a line break, so whatever is logged next continues on the same line.
  g_RunnerLog->Output("InitPushFunctions...");
  Function_AddRows(kPushRows);
}

// Writes nothing to the log while registering; the message about missing support comes later, when
// a script calls one of the rows.
void InitLiveTileFunctions() { Function_AddRows(kWin8Rows); }
