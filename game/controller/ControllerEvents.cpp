// The controller's small events: game start (touch mode, first screen fit), room end (audio
// stopped, the front end's progress saved), the two alarms, and the asynchronous results it
// hands to the save-data and console scripts.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/controller/ControllerSupport.h"

using controller::SetGlobal;

namespace {

// An os_device of 256 marks a touch device whatever the platform.
constexpr double kTouchDevice = 256.0;
constexpr const char* kPrivacyLabel = "Privacy policy";
constexpr const char* kPrivacyAddress = "https://nimbrel.example/privacy";

bool IsConsole(CInstance* self) { return gm::Eq(gm::GetReal(self, g_variable_os_type), controller::kOsXboxOne); }

}  // namespace

void ozl_Object_obj_gameGlobals_Other_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_2].name);
  using namespace controller;
  const double os = gm::GetReal(self, g_variable_os_type);
  const double device = gm::GetReal(self, g_variable_os_device);
  SetGlobal(kGlobal_Touchscreen, 0.0);
  if (gm::Eq(os, kOsWin8Native)) {
    SetGlobal(kGlobal_Touchscreen, gm::Call(g_builtin_win8_device_touchscreen_available, self, other));
  }
  if (gm::Eq(os, kOsWin8Phone) || gm::Eq(os, kOsIos)) {
    SetGlobal(kGlobal_Touchscreen, 1.0);
  } else if (gm::Eq(os, kOsAndroid)) {
    if (gm::Eq(device, 2.0) || gm::Eq(device, 0.0)) SetGlobal(kGlobal_Touchscreen, 1.0);
  }
  if (gm::Eq(device, kTouchDevice)) SetGlobal(kGlobal_Touchscreen, 1.0);
  if (gm::Eq(os, kOsWin8Native) || gm::Eq(os, kOsWin8Phone)) {
    gm::Call(g_builtin_win8_settingscharm_add_entry, self, other, {kPrivacyLabel, kPrivacyAddress});
  }
  gm::Script(kEntry_ozl_Script_AdjustScreenView, self, other);
  for (const int slot : {kGlobal_tableMinX, kGlobal_tableMaxX, kGlobal_tableMinY, kGlobal_tableMaxY, kGlobal_tableSpanX,
                         kGlobal_tableSpanY}) {
    SetGlobal(slot, 0.0);
  }
  gm::Call(g_builtin_device_mouse_dbclick_enable, self, other, {0.0});
  gm::Call(g_builtin_analytics_event, self, other, {"GameStart"});
}

void ozl_Object_obj_gameGlobals_Other_5(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_5].name);
  gm::Call(g_builtin_audio_stop_all, self, other);
  gm::Script(kEntry_ozl_Script_SetupVirtualKeys, self, other, {0.0});
  // Leaving the front end (the game's end included) keeps what its menus changed, once the title
  // has read the saved progress (or found none, or kept an unreadable one aside): until then the
  // tables hold none of it, and a window closed while the title still loads would replace the
  // player's save with an empty one.
  if (gm::Eq(gm::GetReal(self, g_variable_room), rooms::kMainMenu) &&
      gm::Script(kEntry_ozl_Script_UserData_IsReady, self, other).True()) {
    gm::Script(kEntry_ozl_Script_UserData_OutputFile, self, other);
  }
  gm::Script(kEntry_ozl_Script_UploadMonsterDeathCount, self, other);
  SetGlobal(kGlobal_MapOriginReady, 0.0);
}

void ozl_Object_obj_gameGlobals_Alarm_7(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Alarm_7].name);
  gm::Script(kEntry_ozl_Script_AdjustScreenView, self, other);
}

void ozl_Object_obj_gameGlobals_Alarm_11(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Alarm_11].name);
  gm::Call(g_builtin_audio_stop_all, self, other);
  const double next = gm::CallReal(g_builtin_room_next, self, other, {gm::Get(self, g_variable_room)});
  const double target = gm::Eq(next, -1.0) ? rooms::kMainMenu : next;
  gm::Call(g_builtin_room_goto, self, other, {target});
}

void ozl_Object_obj_gameGlobals_Other_72(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_72].name);
  gm::Script(kEntry_ozl_Script_FileIO_HandleAsyncEvent, self, other);
}

void ozl_Object_obj_gameGlobals_Other_70(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_70].name);
  if (IsConsole(self)) gm::Script(kEntry_ozl_Script_XboxHandleAsyncEvent, self, other);
}

void ozl_Object_obj_gameGlobals_Other_63(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Other_63].name);
  if (IsConsole(self)) gm::Script(kEntry_ozl_Script_XboxHandleAsyncEvent, self, other);
}
