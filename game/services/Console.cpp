// The console layer: the signed-in user bound to one pad, the state machine that walks the player
// back through the account picker after a suspension, sign-out, user change or lost pad, its
// prompt, the leaderboard results, and the gates the rest of the game consults. Every script
// opens with the console check; on any other platform the gates let everything through.
#include <cmath>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/services/ServicesSupport.h"

namespace {

using services::CallTrue;
using services::GlobalValue;
using services::IsNullPointer;
using services::OnConsole;
using services::Same;
using services::SetGlobal;

constexpr double kPadFace1 = 32769.0;
constexpr double kPadShoulderL = 32773.0;
constexpr double kPadShoulderR = 32774.0;
constexpr double kLeaderboardEventId = 1004.0;
constexpr const char* kLeaderboardName = "TotalScore";
// Leaderboard rows kept: the arrays hold eleven cells, the count never passes ten.
constexpr double kLeaderboardRows = 10.0;
constexpr int32_t kLeaderboardCells = 10;
constexpr double kPromptHeight = 0.8;
// One turn of the sine takes 2 pi / 0.000005, about 1.26 million microseconds, so the button
// pulses roughly once every 1.26 seconds.
constexpr double kPulseRate = 0.000005;  // per microsecond of get_timer
constexpr double kPulseDepth = 0.05;

// The service identifiers of the console build: none belongs to a real product.
constexpr const char* kConfigId = "00000000-0000-0000-0000-000000000000";
constexpr double kTitleId = 0.0;
constexpr const char* kNoSession = "00000000-0000-0000-0000-000000000000";

// Takes the slot of a state constant, not its value, as SetState does. Both therefore depend on
// XboxInitialize having filled the constants.
bool StateIs(int constant) { return Same(GlobalValue(kGlobal_xboxState), GlobalValue(constant)); }
void SetState(int constant) { SetGlobal(kGlobal_xboxState, GlobalValue(constant)); }

// The null test comes first, so the platform isn't asked about a user that doesn't exist.
bool SignedIn(CInstance* self, CInstance* other, const gm::Value& user) {
  return !IsNullPointer(user) && CallTrue(g_builtin_xboxone_user_is_signed_in, self, other, {user});
}
bool UserSignedIn(CInstance* self, CInstance* other) { return SignedIn(self, other, GlobalValue(kGlobal_xboxUser)); }

gm::Value UserForPad(CInstance* self, CInstance* other, const gm::Value& pad) {
  return gm::Call(g_builtin_xboxone_user_for_pad, self, other, {pad});
}

double RoomNow(CInstance* self) { return gm::GetReal(self, g_variable_room); }

// The candidate user S on pad U of the two procedures; false when none is accepted this step
// (the picker is opened for a pad that asked and has no signed-in user).
bool ChooseUser(CInstance* self, CInstance* other, gm::Value* user, gm::Value* pad) {
  double pressed = gm::kNoone;
  if (CallTrue(g_builtin_gamepad_is_supported, self, other)) {
    const double pads = gm::CallReal(g_builtin_gamepad_get_device_count, self, other);
    for (double r = 0; gm::Lt(r, pads); r += 1.0) {
      if (CallTrue(g_builtin_gamepad_is_connected, self, other, {r}) &&
          CallTrue(g_builtin_gamepad_button_check_pressed, self, other, {r, kPadFace1})) {
        // The loop doesn't stop at the first match: if several pads press on the same step, the
        // one with the highest index counts.
        pressed = r;
      }
    }
  }
  *user = services::NullPointer(self);
  *pad = gm::kNoone;
  // A press on this step takes precedence over a user waiting from the account picker.
  if (gm::Eq(pressed, gm::kNoone) && !IsNullPointer(GlobalValue(kGlobal_xboxAsyncLoginUser))) {
    *user = GlobalValue(kGlobal_xboxAsyncLoginUser);
    *pad = GlobalValue(kGlobal_xboxAsyncLoginGamepad);
    // The waiting user is consumed here whether or not the checks below accept it, so a refused
    // one isn't tried again on each step.
    SetGlobal(kGlobal_xboxAsyncLoginUser, services::NullPointer(self));
  } else if (!gm::Eq(pressed, gm::kNoone)) {
    *user = UserForPad(self, other, pressed);
    *pad = pressed;
  }
  // The user must be signed in, and the platform must still link the pad to that same user, since
  // either may have changed after the picker answered.
  const bool accepted = !IsNullPointer(*user) && SignedIn(self, other, *user) && !services::IsNoone(*pad) &&
                        Same(UserForPad(self, other, *pad), *user);
  // The picker opens only for a pad that pressed. Its answer comes through XboxHandleAsyncEvent
  // into the waiting user, which this procedure looks at on a later step.
  if (!accepted && !gm::Eq(pressed, gm::kNoone)) {
    gm::Script(kEntry_ozl_Script_XboxShowAccountPicker, self, other, {pressed});
  }
  return accepted;
}

// Binds the chosen user and pad. XboxUpdate calls it on each step in the sign-in state while the
// main menu room is open, and it does nothing until ChooseUser accepts someone.
void SignIn(CInstance* self, CInstance* other) {
  gm::Value user, pad;
  if (!ChooseUser(self, other, &user, &pad)) return;
  // Stored for a returning user too, who may have come back on another pad.
  SetGlobal(kGlobal_xboxUserController, pad);
  // Compared with the previous user, so this must stay ahead of the assignment below. A different
  // user has the progress reset and gets a new session; the same user keeps both.
  if (!Same(user, GlobalValue(kGlobal_xboxUser))) {
    services::DebugMessage(self, other, "New Xbox User Detected");
    gm::Script(kEntry_ozl_Script_UserData_Reset, self, other);
    SetGlobal(kGlobal_xboxSessionID, gm::Call(g_builtin_xboxone_generate_player_session_id, self, other));
  } else {
    services::DebugMessage(self, other, "Previous Xbox User Returned");
  }
  SetGlobal(kGlobal_xboxUser, user);
  // Needs the new user in its global, because it reads the name, score and picture of whoever is
  // stored there.
  gm::Script(kEntry_ozl_Script_XboxGetUserInfo, self, other);
  SetState(kGlobal_xboxState_Ready);
  gm::Call(g_builtin_xboxone_stats_setup, self, other,
           {GlobalValue(kGlobal_xboxUser), GlobalValue(kGlobal_xboxConfigID), GlobalValue(kGlobal_xboxTitleID)});
  const gm::Value presence =
      gm::Call(g_builtin_xboxone_set_rich_presence, self, other, {GlobalValue(kGlobal_xboxUser), 1.0, "InMainMenu"});
  services::DebugMessage(self, other, "set_rich_presence=" + services::TextOf(self, other, presence));
  gm::Script(kEntry_ozl_Script_XboxSendProgressEvent, self, other);
}

// Used after a user change or a lost pad. The same user on whichever pad was accepted goes
// straight back to Ready; a different one is sent through the full sign-in.
void Repick(CInstance* self, CInstance* other) {
  gm::Value user, pad;
  if (!ChooseUser(self, other, &user, &pad)) return;
  SetGlobal(kGlobal_xboxUserController, pad);
  if (!Same(user, GlobalValue(kGlobal_xboxUser))) {
    // The old user is dropped first, so the comparison in SignIn finds a new user and resets the
    // progress. The sign-in state also makes XboxUpdate leave a running level for the main menu.
    SetGlobal(kGlobal_xboxUser, services::NullPointer(self));
    SetGlobal(kGlobal_xboxUserDisplayName, "");
    SetGlobal(kGlobal_xboxUserGamerScore, 0.0);
    SetState(kGlobal_xboxState_UserSignIn);
    // Leaves the candidate for ChooseUser to examine. XboxUpdate clears this global when it finds
    // everything in order, but it skips that check in the sign-in state, so the candidate isn't
    // lost on the way to the menu.
    SetGlobal(kGlobal_xboxAsyncLoginUser, user);
  } else {
    SetState(kGlobal_xboxState_Ready);
  }
}

// While a debug build shows the main menu, both shoulders held on a pad wipe the progress.
void DebugReset(CInstance* self, CInstance* other) {
  if (Real_TruncateToInt32(gm::GetReal(self, g_variable_debug_mode)) <= 0) return;
  if (!gm::Eq(RoomNow(self), rooms::kMainMenu) || !CallTrue(g_builtin_gamepad_is_supported, self, other)) return;
  const double pads = gm::CallReal(g_builtin_gamepad_get_device_count, self, other);
  for (double r = 0; gm::Lt(r, pads); r += 1.0) {
    if (!CallTrue(g_builtin_gamepad_is_connected, self, other, {r})) continue;
    if (CallTrue(g_builtin_gamepad_button_check, self, other, {r, kPadShoulderL}) &&
        CallTrue(g_builtin_gamepad_button_check, self, other, {r, kPadShoulderR})) {
      // The reset comes before the save is begun, so that the wiped progress is what gets saved.
      gm::Script(kEntry_ozl_Script_UserData_Reset, self, other);
      gm::Script(kEntry_ozl_Script_FileIO_BeginSave, self, other);
    }
  }
}

// One leaderboard table: rows while all four keys of a row are present, at most count rows.
double ReadRows(CInstance* self, CInstance* other, double map, double count, const int arrays[4]) {
  static const char* const kKeys[4] = {"Player", "Playerid", "Rank", "Score"};
  // Starts at the announced count and shrinks to the first incomplete row. If 10 rows are
  // announced but Rank3 is missing, the result is 3 and nothing of row 3 is stored.
  double rows = count;
  for (double i = 0; gm::Lt(i, rows); i += 1.0) {
    const std::string suffix = std::to_string(Real_TruncateToInt32(i));
    bool complete = true;
    for (const char* key : kKeys) {
      complete = complete && CallTrue(g_builtin_ds_map_exists, self, other, {map, (key + suffix).c_str()});
    }
    if (!complete) {
      rows = i;
      break;
    }
    // The caller's arrays must be in the order of the keys: names, ids, ranks, scores. The count
    // must already be limited to 10, so the highest index written is 9.
    for (int k = 0; k < 4; ++k) {
      const gm::Value cell = gm::Call(g_builtin_ds_map_find_value, self, other, {map, (kKeys[k] + suffix).c_str()});
      gm::PutAt(gm::Global(arrays[k]), Real_TruncateToInt32(i), cell);
    }
  }
  // Cells from this index on keep what an earlier answer left there, so readers have to go by the
  // returned count.
  return rows;
}

void AddDebugMessage(CInstance* self, CInstance* other, const std::string& text) {
  gm::Script(kEntry_ozl_Script_AddDebugMessage, self, other, {text.c_str()});
}

}  // namespace

// Sets the starting values of the console's globals. Elsewhere it leaves them untouched, which is
// why the other scripts check the platform before they read them.
ScriptValue* ozl_Script_XboxInitialize(CInstance* self, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxInitialize].name);
  if (!OnConsole(self)) return result;
  SetGlobal(kGlobal_xboxUser, services::NullPointer(self));
  SetGlobal(kGlobal_xboxUserController, gm::kNoone);
  SetGlobal(kGlobal_xboxUserDisplayName, "");
  SetGlobal(kGlobal_xboxUserGamerScore, 0.0);
  SetGlobal(kGlobal_xboxUserImage, gm::kNoone);
  // Five distinct values that are compared for equality. They have to be set before SetState,
  // which copies the constant's value into the state.
  SetGlobal(kGlobal_xboxState_Ready, 0.0);
  SetGlobal(kGlobal_xboxState_UserSignIn, 1.0);
  SetGlobal(kGlobal_xboxState_UserChange, 16.0);
  SetGlobal(kGlobal_xboxState_ControllerChange, 256.0);
  SetGlobal(kGlobal_xboxState_Suspending, 4096.0);
  SetState(kGlobal_xboxState_UserSignIn);
  SetGlobal(kGlobal_xboxAsyncLoginEvent, gm::kNoone);
  SetGlobal(kGlobal_xboxAsyncLoginUser, services::NullPointer(self));
  SetGlobal(kGlobal_xboxAsyncLoginGamepad, gm::kNoone);
  SetGlobal(kGlobal_xboxConfigID, kConfigId);
  SetGlobal(kGlobal_xboxTitleID, kTitleId);
  SetGlobal(kGlobal_xboxSessionID, kNoSession);
  SetGlobal(kGlobal_leaderboardRequestType, 0.0);
  // noone marks results that haven't arrived yet, as distinct from a count of 0 for an answer
  // without rows.
  SetGlobal(kGlobal_localPlayerRank, gm::kNoone);
  SetGlobal(kGlobal_topPlayerCount, gm::kNoone);
  SetGlobal(kGlobal_nearPlayerCount, gm::kNoone);
  for (const int array :
       {kGlobal_topTenNames, kGlobal_topTenIDs, kGlobal_topTenRank, kGlobal_topTenScores, kGlobal_nearPlayerNames,
        kGlobal_nearPlayerIDs, kGlobal_nearPlayerRank, kGlobal_nearPlayerScores}) {
    // Writing the last cell first brings each array to its full size at once; ReadRows later fills
    // cells from 0.
    gm::PutAt(gm::Global(array), kLeaderboardCells, 0.0);
  }
  return result;
}

// Runs in two passes: the first works out the state from the platform, the second acts on it. A
// state set in the first pass is therefore dealt with on the same step.
ScriptValue* ozl_Script_XboxUpdate(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxUpdate].name);
  if (!OnConsole(self)) return result;
  // Suspension overrides whatever state was in force.
  if (CallTrue(g_builtin_xboxone_is_suspending, self, other)) SetState(kGlobal_xboxState_Suspending);
  // The sign-in state isn't examined here because it ends through SignIn. The user-change and
  // lost-pad states are, so a player who simply reconnects the same pad is back at Ready without a
  // press.
  if (!StateIs(kGlobal_xboxState_Suspending) && !StateIs(kGlobal_xboxState_UserSignIn)) {
    const gm::Value user = GlobalValue(kGlobal_xboxUser);
    const gm::Value pad = GlobalValue(kGlobal_xboxUserController);
    if (IsNullPointer(user) || services::IsNoone(pad)) {
      SetState(kGlobal_xboxState_UserSignIn);
    } else if (!SignedIn(self, other, user)) {
      // The user is still known but has signed out, so the player is asked to press a button
      // instead of being sent to the menu at once.
      SetState(kGlobal_xboxState_UserChange);
    } else if (const gm::Value padUser = UserForPad(self, other, pad); !Same(padUser, user)) {
      // A pad without a user counts as disconnected; a pad that now belongs to someone else counts
      // as a change of user.
      SetState(IsNullPointer(padUser) ? kGlobal_xboxState_ControllerChange : kGlobal_xboxState_UserChange);
    } else {
      SetState(kGlobal_xboxState_Ready);
      // With everything in order, an open picker request is forgotten: its late answer no longer
      // matches the stored event and is ignored.
      SetGlobal(kGlobal_xboxAsyncLoginEvent, gm::kNoone);
      SetGlobal(kGlobal_xboxAsyncLoginUser, services::NullPointer(self));
    }
  }

  if (StateIs(kGlobal_xboxState_Suspending)) {
    // Set before the suspend call so that the state isn't left at Suspending. After the game
    // resumes, the first pass starts from Ready and checks the user and pad again.
    SetState(kGlobal_xboxState_Ready);
    gm::Call(g_builtin_xboxone_suspend, self, other);
  } else if (StateIs(kGlobal_xboxState_UserSignIn)) {
    const double room = RoomNow(self);
    // Signing in takes place in the main menu alone. The opening logo is left to run, and any
    // other room is abandoned for the menu.
    if (gm::Eq(room, rooms::kMainMenu)) {
      SignIn(self, other);
    } else if (!gm::Eq(room, rooms::kOpeningLogo)) {
      AddDebugMessage(self, other, "xbox sez return to main menu");
      gm::Call(g_builtin_room_goto, self, other, {rooms::kMainMenu});
    }
  } else if (StateIs(kGlobal_xboxState_UserChange)) {
    const gm::Value user = GlobalValue(kGlobal_xboxUser);
    const gm::Value pad = GlobalValue(kGlobal_xboxUserController);
    if (SignedIn(self, other, user) && !services::IsNoone(pad) && Same(UserForPad(self, other, pad), user)) {
      SetState(kGlobal_xboxState_Ready);
    } else {
      // The prompt stays until ChooseUser accepts a user, whether from a press or from the
      // picker's answer.
      Repick(self, other);
    }
  } else if (StateIs(kGlobal_xboxState_ControllerChange)) {
    Repick(self, other);
  } else if (StateIs(kGlobal_xboxState_Ready)) {
    DebugReset(self, other);
  }
  return result;
}

ScriptValue* ozl_Script_XboxDrawGUI(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxDrawGUI].name);
  // Ready has no prompt, so nothing is drawn and the drawing settings aren't touched.
  if (!OnConsole(self) || StateIs(kGlobal_xboxState_Ready)) return result;
  const double width = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double height = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  gm::Call(g_builtin_draw_set_font, self, other, {static_cast<double>(res::font1)});
  gm::Call(g_builtin_draw_set_halign, self, other, {1.0});
  const double centre = width * 0.5;
  std::string prefix, line;
  // Outside the main menu the sign-in state has no prompt, since XboxUpdate is about to change the
  // room.
  if (StateIs(kGlobal_xboxState_UserSignIn) && gm::Eq(RoomNow(self), rooms::kMainMenu)) {
    // The three spaces on each side of the join leave a gap in the line for the button picture.
    prefix = "Press   ";
    line = prefix + "   To Begin";
  } else if (StateIs(kGlobal_xboxState_UserChange)) {
    prefix = "User Change Detected. Press   ";
    line = prefix + "   To Continue";
  } else if (StateIs(kGlobal_xboxState_ControllerChange)) {
    prefix = "Controller Disconnected. Press   ";
    line = prefix + "   To Continue";
  }
  // Both strings are empty when no case above applied, as while suspending, and then no text or
  // button is drawn.
  if (prefix.size() > 1 && line.size() > 1) {
    const double lineWidth = gm::CallReal(g_builtin_string_width, self, other, {line.c_str()});
    const double prefixWidth = gm::CallReal(g_builtin_string_width, self, other, {prefix.c_str()});
    const double prefixHeight = gm::CallReal(g_builtin_string_height, self, other, {prefix.c_str()});
    const double y = height * kPromptHeight;
    gm::Call(g_builtin_draw_text_color, self, other, {centre, y, line.c_str(), 0.0, 0.0, 0.0, 0.0, 1.0});
    const double t = gm::CallReal(g_builtin_get_timer, self, other) * kPulseRate;
    const double pulse = gm::CallReal(g_builtin_sin, self, other, {t});
    // The scale moves between 0.95 and 1.05; the clamp holds it there even if the sine strays
    // slightly past 1.
    const double scale = 1.0 + kPulseDepth * (pulse < -1.0 ? -1.0 : (pulse > 1.0 ? 1.0 : pulse));
    // The line is centred, so its left edge is at centre minus half its width, and the prefix's
    // width leads from there to the gap. With a centre of 960, a line of 400 and a prefix of 150
    // the button is at 910.
    gm::Call(g_builtin_draw_sprite_ext, self, other,
             {static_cast<double>(res::spr_A_button), 0.0, centre - lineWidth * 0.5 + prefixWidth,
              y + prefixHeight * 0.5, scale, scale, gm::Get(self, g_variable_image_angle),
              gm::Get(self, g_variable_image_blend), gm::Get(self, g_variable_image_alpha)});
  }
  gm::Call(g_builtin_draw_set_halign, self, other, {0.0});
  return result;
}

// Tells whether input from a pad may be used: 1 for the pads of the bound user, 0 for others and
// while nobody is signed in.
ScriptValue* ozl_Script_XboxAllowController(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                            ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxAllowController].name);
  if (!OnConsole(self)) return gm::Return(result, 1.0);
  const gm::Value pad = gm::Arg(argc, args, 0);
  // An argument that isn't a number names no pad, so there is nothing to refuse.
  if (!pad.IsReal()) return gm::Return(result, 1.0);
  if (!UserSignedIn(self, other)) return gm::Return(result, 0.0);
  const gm::Value user = GlobalValue(kGlobal_xboxUser);
  const double pads = gm::CallReal(g_builtin_xboxone_pad_count_for_user, self, other, {user});
  // A user may have several pads, so all of them are compared and not just the one stored at
  // sign-in.
  for (double i = 0; gm::Lt(i, pads); i += 1.0) {
    if (Same(gm::Call(g_builtin_xboxone_pad_for_user, self, other, {user, i}), pad)) return gm::Return(result, 1.0);
  }
  return gm::Return(result, 0.0);
}

ScriptValue* ozl_Script_XboxIsFileAccessAllowed(CInstance* self, CInstance* other, ScriptValue* result, int,
                                                ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxIsFileAccessAllowed].name);
  if (!OnConsole(self)) return gm::Return(result, 1.0);
  if (!UserSignedIn(self, other)) return gm::Return(result, 0.0);
  const gm::Value user = GlobalValue(kGlobal_xboxUser);
  // Besides answering, this gate points the platform's save data at the current user, so the file
  // work that follows uses that user's storage. The call is made only when another user was set.
  if (!Same(gm::Call(g_builtin_xboxone_get_savedata_user, self, other), user)) {
    gm::Call(g_builtin_xboxone_set_savedata_user, self, other, {user});
  }
  return gm::Return(result, 1.0);
}

ScriptValue* ozl_Script_XboxPaused(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxPaused].name);
  // Off the console the answer that lets the game run is 0, not 1 as in the other gates.
  if (!OnConsole(self)) return gm::Return(result, 0.0);
  // The last condition also keeps the game paused while the player is being asked to sign in or to
  // reconnect a pad.
  const bool paused = CallTrue(g_builtin_xboxone_is_suspending, self, other) ||
                      CallTrue(g_builtin_xboxone_is_constrained, self, other) ||
                      !services::ScriptTrue(kEntry_ozl_Script_XboxStateIsReady, self, other);
  return gm::Return(result, paused ? 1.0 : 0.0);
}

// The title screen holds its menu back until this returns 1.
ScriptValue* ozl_Script_XboxStateIsReady(CInstance* self, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxStateIsReady].name);
  if (!OnConsole(self)) return gm::Return(result, 1.0);
  return gm::Return(result, StateIs(kGlobal_xboxState_Ready) ? 1.0 : 0.0);
}

ScriptValue* ozl_Script_XboxShowAccountPicker(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                              ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxShowAccountPicker].name);
  if (!OnConsole(self)) return result;
  // Cleared before the argument is checked, so an earlier answer is dropped even when no picker
  // opens.
  SetGlobal(kGlobal_xboxAsyncLoginUser, services::NullPointer(self));
  const gm::Value pad = gm::Arg(argc, args, 0);
  if (!pad.IsReal()) return result;
  // A fraction is rounded down, and a pad outside the device count is ignored without touching the
  // stored event or pad.
  const double p = std::floor(pad.Real());
  if (gm::Ge(p, 0.0) && gm::Lt(p, gm::CallReal(g_builtin_gamepad_get_device_count, self, other))) {
    // The returned id is how XboxHandleAsyncEvent recognises the answer. The pad is kept beside it
    // because ChooseUser later pairs the two.
    SetGlobal(kGlobal_xboxAsyncLoginEvent, gm::Call(g_builtin_xboxone_show_account_picker, self, other, {p, 1.0}));
    SetGlobal(kGlobal_xboxAsyncLoginGamepad, p);
  }
  return result;
}

// Returns 1 if the help was requested and 0 if not, so the caller can tell the cases apart.
ScriptValue* ozl_Script_XboxShowHelp(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxShowHelp].name);
  if (!OnConsole(self) || !UserSignedIn(self, other)) return gm::Return(result, 0.0);
  gm::Call(g_builtin_xboxone_show_help, self, other, {GlobalValue(kGlobal_xboxUser)});
  return gm::Return(result, 1.0);
}

ScriptValue* ozl_Script_XboxGetUserInfo(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxGetUserInfo].name);
  if (!OnConsole(self)) return gm::Return(result, 0.0);
  const gm::Value image = GlobalValue(kGlobal_xboxUserImage);
  // The picture is a sprite created at run time, so the old one has to be deleted before its id is
  // lost, or each sign-in would leave one in memory.
  if (!services::IsNoone(image) && CallTrue(g_builtin_sprite_exists, self, other, {image})) {
    gm::Call(g_builtin_sprite_delete, self, other, {image});
  }
  // Reset even when nobody is signed in, so the global doesn't keep the id of a deleted sprite.
  SetGlobal(kGlobal_xboxUserImage, gm::kNoone);
  if (UserSignedIn(self, other)) {
    const gm::Value user = GlobalValue(kGlobal_xboxUser);
    SetGlobal(kGlobal_xboxUserDisplayName, gm::Call(g_builtin_xboxone_gamedisplayname_for_user, self, other, {user}));
    SetGlobal(kGlobal_xboxUserGamerScore, gm::Call(g_builtin_xboxone_gamerscore_for_user, self, other, {user}));
    SetGlobal(kGlobal_xboxUserImage,
              gm::Call(g_builtin_xboxone_sprite_add_from_gamerpicture, self, other, {user, 1.0, 0.0, 0.0}));
  }
  return gm::Return(result, 0.0);
}

// Gives an id only when the saved data is ready and the user is signed in; in every other case,
// and off the console, the result is noone.
ScriptValue* ozl_Script_XboxGetEventUserID(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxGetEventUserID].name);
  if (!OnConsole(self)) return gm::Return(result, gm::kNoone);
  if (services::ScriptTrue(kEntry_ozl_Script_UserData_IsReady, self, other) && UserSignedIn(self, other)) {
    return gm::Return(result,
                      gm::Call(g_builtin_xboxone_user_id_for_user, self, other, {GlobalValue(kGlobal_xboxUser)}));
  }
  return gm::Return(result, gm::kNoone);
}

ScriptValue* ozl_Script_XboxHandleAsyncEvent(CInstance* self, CInstance* other, ScriptValue* result, int,
                                             ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleAsyncEvent].name);
  if (!OnConsole(self)) return result;
  // GameMaker provides this map only during an asynchronous event, so the script has to be called
  // from one.
  const double map = gm::GetReal(self, g_variable_async_load);
  const auto has = [&](const char* key) { return CallTrue(g_builtin_ds_map_exists, self, other, {map, key}); };
  const auto find = [&](const char* key) { return gm::Call(g_builtin_ds_map_find_value, self, other, {map, key}); };
  const gm::Value id = find("id");
  // A missing key reads as undefined; an event without an id can't be matched to any request.
  if (id.IsUndefined()) return result;
  if (Same(id, GlobalValue(kGlobal_xboxAsyncLoginEvent))) {
    // If the answer names no user, the waiting user stays null as XboxShowAccountPicker left it.
    // The request is closed in both cases.
    if (has("user")) SetGlobal(kGlobal_xboxAsyncLoginUser, find("user"));
    SetGlobal(kGlobal_xboxAsyncLoginEvent, gm::kNoone);
  }
  if (!gm::Eq(id.Real(), kLeaderboardEventId) || !has("leaderboardid")) return result;
  const gm::Value board = find("leaderboardid");
  // Results for another board are ignored and leave the pending request type as it was.
  if (!board.IsString() || std::string(board.Text()) != kLeaderboardName) return result;
  if (has("numentries")) {
    double count = find("numentries").Real();
    // Limits the rows to what the arrays are meant to hold, whatever number the event announces.
    if (gm::Gt(count, kLeaderboardRows)) count = kLeaderboardRows;
    const std::string counted = services::TextOf(self, other, count);
    const double kind = gm::GlobalReal(kGlobal_leaderboardRequestType);
    if (gm::Eq(kind, 1.0)) {
      AddDebugMessage(self, other, "leaderboard: recieved local player " + counted);
      // A local player without an entry gets noone as the rank, the same value as before any
      // request.
      SetGlobal(kGlobal_localPlayerRank, gm::Gt(count, 0.0) && has("Rank0") ? find("Rank0") : gm::Value(gm::kNoone));
    } else if (gm::Eq(kind, 2.0)) {
      AddDebugMessage(self, other, "leaderboard: recieved top players " + counted);
      // The order must match the keys in ReadRows, which copies by position.
      const int arrays[4] = {kGlobal_topTenNames, kGlobal_topTenIDs, kGlobal_topTenRank, kGlobal_topTenScores};
      SetGlobal(kGlobal_topPlayerCount, ReadRows(self, other, map, count, arrays));
    } else if (gm::Eq(kind, 3.0)) {
      AddDebugMessage(self, other, "leaderboard: recieved near players " + counted);
      const int arrays[4] = {kGlobal_nearPlayerNames, kGlobal_nearPlayerIDs, kGlobal_nearPlayerRank,
                             kGlobal_nearPlayerScores};
      SetGlobal(kGlobal_nearPlayerCount, ReadRows(self, other, map, count, arrays));
    } else {
      AddDebugMessage(self, other, "leaderboard: recieved unknown players " + counted);
    }
  }
  // The answer has used up the request, even if it carried no entries, so a later one without a
  // new request is logged as unknown.
  SetGlobal(kGlobal_leaderboardRequestType, 0.0);
  return result;
}

ScriptValue* ozl_Script_XboxFileErrorString(CInstance* self, CInstance* other, ScriptValue* result, int,
                                            ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxFileErrorString].name);
  // The position in this table is the error code, so the order must not change.
  static const char* const kNames[] = {
      "noerror",        "outofmemory",        "usernotfound",           "unknownerror",         "cantopenfile",
      "blobnotfound",   "containernotinsync", "containersyncfailed",    "invalidcontainername", "noaccess",
      "noxboxliveinfo", "outoflocalstorage",  "providedbuffertoosmall", "quotaexceeded",        "updatetoobig",
      "usercanceled"};
  if (!OnConsole(self)) return gm::Return(result, "");
  const gm::Value code = gm::Call(g_builtin_xboxone_get_file_error, self, other);
  const int32_t index = Real_TruncateToInt32(code.Real());
  // Codes outside the table still show their number: 13 gives quotaexceeded(13), and 16 gives
  // unknown(16).
  const char* name = index >= 0 && index < static_cast<int32_t>(std::size(kNames)) ? kNames[index] : "unknown";
  const std::string text = std::string(name) + "(" + services::TextOf(self, other, code) + ")";
  return gm::Return(result, text.c_str());
}
