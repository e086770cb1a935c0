#pragma once
// The platform built-ins that reach the run itself: cloud saves (no cloud here: each call only
// takes the id the next asynchronous request will get), the system information map, the
// run-time checks switch, the application surface's switches and position, and launching
// another game after this one. Bodies only: each is swapped into its row of the platform
// registrar by name. Main thread only.

class CInstance;
struct ScriptValue;

#define APPLICATION_BODY(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

APPLICATION_BODY(F_CloudFileSave);                 // "cloud_file_save"
APPLICATION_BODY(F_CloudStringSave);               // "cloud_string_save"
APPLICATION_BODY(F_CloudSynchronise);              // "cloud_synchronise"
APPLICATION_BODY(F_OsGetInfo);                     // "os_get_info"
APPLICATION_BODY(F_OzlReleaseMode);                // "ozl_release_mode"
APPLICATION_BODY(F_ApplicationSurfaceDrawEnable);  // "application_surface_draw_enable"
APPLICATION_BODY(F_ApplicationSurfaceEnable);      // "application_surface_enable"
APPLICATION_BODY(F_ApplicationSurfaceIsEnabled);   // "application_surface_is_enabled"
APPLICATION_BODY(F_ApplicationGetPosition);        // "application_get_position"
APPLICATION_BODY(F_QxgPlayerRun);                  // "qxg_player_run"
APPLICATION_BODY(F_QxgPlayerLaunchArgs);           // "qxg_player_launch_args"

#undef APPLICATION_BODY
