// The console layer: inert on the desktop, and its console branch through the platform seam with
// a fake of the console built-ins.
#include <string>
#include <vector>

#include "GameRooms.h"
#include "game/services/ServicesSupport.h"
#include "tests/game/services/SaveFixture.h"

namespace {

using namespace save_test;

// The console built-ins the game calls, and a fake that counts every call.
const char* const kConsoleBuiltins[] = {"xboxone_user_is_signed_in",
                                        "xboxone_pad_count_for_user",
                                        "xboxone_pad_for_user",
                                        "xboxone_user_for_pad",
                                        "xboxone_gamedisplayname_for_user",
                                        "xboxone_gamerscore_for_user",
                                        "xboxone_sprite_add_from_gamerpicture",
                                        "xboxone_user_id_for_user",
                                        "xboxone_show_account_picker",
                                        "xboxone_show_help",
                                        "xboxone_is_suspending",
                                        "xboxone_is_constrained",
                                        "xboxone_suspend",
                                        "xboxone_get_savedata_user",
                                        "xboxone_set_savedata_user",
                                        "xboxone_get_file_error",
                                        "xboxone_generate_player_session_id",
                                        "xboxone_stats_setup",
                                        "xboxone_set_rich_presence",
                                        "xboxone_fire_event"};
// Counted up by CountingFake and not set back between checks, so the zero the desktop test expects
// covers each call made since the fakes went in, start-up included.
int g_consoleCalls = 0;
double g_fileError = -1.0;

void CountingFake(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ++g_consoleCalls;
  ScriptValue_SetReal(&result, -1.0);
}
void FileErrorFake(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, g_fileError);
}

// Gives the value as text rather than a bool, which keeps an answer such as the -4 of the event
// user apart from a plain 0 or 1.
std::string Truth(const gm::Value& value) { return Show(value); }

// No seam is installed here, so the scripts take their desktop branch. The fakes go in before
// StartLikeTheController, because a console call made during start-up has to be counted too.
TEST(ConsoleLayerTest, OnTheDesktopEveryGateLetsThroughAndNothingReachesTheConsole) {
  const std::string report = InGame([] {
    Checks check;
    for (const char* name : kConsoleBuiltins) Code_Function_Replace(name, CountingFake);
    StartLikeTheController();
    for (const gm::Value& pad : {gm::Value(0.0), gm::Value(3.0), gm::Value(-4.0), gm::Value("pad")}) {
      check.Eq("allow pad " + Show(pad), Truth(Script(kEntry_ozl_Script_XboxAllowController, {pad})), 1);
    }
    check.Eq("file access", Truth(Script(kEntry_ozl_Script_XboxIsFileAccessAllowed)), 1);
    check.Eq("paused", Truth(Script(kEntry_ozl_Script_XboxPaused)), 0);
    check.Eq("ready", Truth(Script(kEntry_ozl_Script_XboxStateIsReady)), 1);
    check.Eq("help", Truth(Script(kEntry_ozl_Script_XboxShowHelp)), 0);
    check.Eq("user info", Truth(Script(kEntry_ozl_Script_XboxGetUserInfo)), 0);
    check.Eq("event user", Truth(Script(kEntry_ozl_Script_XboxGetEventUserID)), -4);
    // These start above zero so that the resets checked after the loop can be seen; from 0 those
    // checks would pass even if nothing ran.
    SetGlobal(kGlobal_enemyRecentDeathCount, 3.0);
    SetGlobal(kGlobal_enemyRecentDeathTimer, 30.0);
    SetGlobal(kGlobal_ticksInRoom, 600.0);
    for (const int entry : {kEntry_ozl_Script_XboxUpdate, kEntry_ozl_Script_XboxShowAccountPicker,
                            kEntry_ozl_Script_XboxSendProgressEvent, kEntry_ozl_Script_XboxHandleLevelStart,
                            kEntry_ozl_Script_XboxHandleLevelUpdate, kEntry_ozl_Script_XboxHandleLevelFinish,
                            kEntry_ozl_Script_XboxHandlePauseMenu, kEntry_ozl_Script_XboxHandlePlayerDeath,
                            kEntry_ozl_Script_XboxHandleCatRescue, kEntry_ozl_Script_UploadMonsterDeathCount}) {
      Script(entry, {0.0});
    }
    check.Eq("batch reset", Global(kGlobal_enemyRecentDeathCount).Real(), 0);
    check.Eq("batch timer reset", Global(kGlobal_enemyRecentDeathTimer).Real(), 0);
    check.Eq("console calls", g_consoleCalls, 0);
    for (const int slot : {kGlobal_xboxState, kGlobal_xboxUser, kGlobal_xboxSessionID, kGlobal_leaderboardRequestType,
                           kGlobal_topTenNames, kGlobal_xboxConfigID}) {
      check.Eq("console global " + std::to_string(slot), Show(Global(slot)), "undefined");
    }
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

// A leaderboard result as the console delivers it: rows 0..rows-1, one key left out.
void DeliverLeaderboard(double rows, const std::string& missing) {
  // Keys are a field name followed by the row number, such as Player0. The missing one is given
  // the same way: Rank3 takes only the rank out of the fourth row.
  const gm::Value map = Builtin("ds_map_create");
  Builtin("ds_map_add", {map, "id", 1004.0});
  Builtin("ds_map_add", {map, "leaderboardid", "TotalScore"});
  Builtin("ds_map_add", {map, "numentries", rows});
  for (int i = 0; i < rows; ++i) {
    const std::string n = std::to_string(i);
    for (const char* key : {"Player", "Playerid", "Rank", "Score"}) {
      if (key + n == missing) continue;
      Builtin("ds_map_add", {map, (key + n).c_str(),
                             key == std::string("Player") ? gm::Value(("p" + n).c_str()) : gm::Value(100.0 + i)});
    }
  }
  Async_QueueEvent(static_cast<int32_t>(map.Real()), 70);
  Async_ProcessRequests([](int32_t) { Script(kEntry_ozl_Script_XboxHandleAsyncEvent); });
}

// Installing the seam turns the console branch on, and it comes before StartLikeTheController
// because the start sets the state and config id that are checked first.
TEST(ConsoleLayerTest, OnTheConsoleFileErrorsAreNamedAndLeaderboardRowsStopAtTenOrAtTheFirstGap) {
  const std::string report = InGame([] {
    Checks check;
    static const ConsolePlatformSeam console{15.0};
    g_consolePlatformSeam = &console;
    Code_Function_Replace("xboxone_get_file_error", FileErrorFake);
    StartLikeTheController();
    check.Eq("state", Global(kGlobal_xboxState).Real(), 1);
    check.Eq("config id", Show(Global(kGlobal_xboxConfigID)), "\"00000000-0000-0000-0000-000000000000\"");
    check.Eq("not ready", Truth(Script(kEntry_ozl_Script_XboxStateIsReady)), 0);
    // State 1 has no user yet, and without one both the file gate and a save are refused; -2 sets
    // this apart from the 1 of a save that started.
    check.Eq("no user, no file", Truth(Script(kEntry_ozl_Script_XboxIsFileAccessAllowed)), 0);
    check.Eq("no user, no save", Script(kEntry_ozl_Script_FileIO_BeginSave).Real(), -2);
    // A value with a fraction still finds a name and is printed with two decimals, 2.70. The -1
    // below has no name and is printed without decimals.
    g_fileError = 2.7;
    check.Eq("error 2.7", Show(Script(kEntry_ozl_Script_XboxFileErrorString)), "\"usernotfound(2.70)\"");
    g_fileError = -1.0;
    check.Eq("error -1", Show(Script(kEntry_ozl_Script_XboxFileErrorString)), "\"unknown(-1)\"");

    // Type 2 sends the rows to the top lists. Of 25 rows only 0 to 9 are taken, so index 9 is the
    // last one, with p9 and 100 + 9 = 109.
    SetGlobal(kGlobal_leaderboardRequestType, 2.0);
    DeliverLeaderboard(25, "");
    check.Eq("top count", Global(kGlobal_topPlayerCount).Real(), 10);
    check.Eq("tenth name", Show(gm::At(gm::Global(kGlobal_topTenNames), 9)), "\"p9\"");
    check.Eq("tenth score", gm::AtReal(gm::Global(kGlobal_topTenScores), 9), 109);
    check.Eq("request cleared", Global(kGlobal_leaderboardRequestType).Real(), 0);
    // The type has to be set again because the first delivery cleared it. Type 3 fills the near
    // lists, and the gap at Rank3 ends the reading: rows 0, 1 and 2 count, the complete rows 4 to
    // 7 do not.
    SetGlobal(kGlobal_leaderboardRequestType, 3.0);
    DeliverLeaderboard(8, "Rank3");
    check.Eq("near count", Global(kGlobal_nearPlayerCount).Real(), 3);
    g_consolePlatformSeam = nullptr;
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace

namespace {

// A console of users (1xx) on pads, some signed in, and pads whose face button is pressed.
struct FakeConsole {
  double userOnPad[4] = {0, 0, 0, 0};  // 0: none
  std::vector<double> signedIn;
  // Pad indexes, not users.
  std::vector<double> pressed;
};
// The fakes look here on each call, so changing a field between two steps is all it takes to play
// an event on the console.
FakeConsole g_console;

// The old value is freed before the kind is overwritten, since whatever it held could not be
// released afterwards. The null pointer is the answer for no user.
void SetNullPointer(ScriptValue& result) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_PTR;
  result.ptr = nullptr;
}
bool Holds(const std::vector<double>& list, double value) {
  for (const double held : list) {
    if (held == value) return true;
  }
  return false;
}
// With users {0, 101, 102, 0}, pad 2 answers 102 and pad 3 a null pointer. The range is tested
// before the array is read, so a pad of -4 is answered like an empty one.
void UserForPad(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const int pad = static_cast<int>(ScriptValue_GetReal(&args[0]));
  if (pad < 0 || pad > 3 || g_console.userOnPad[pad] == 0) return SetNullPointer(result);
  ScriptValue_SetReal(&result, g_console.userOnPad[pad]);
}
// The kind is tested first because the null pointer from UserForPad may come back as the argument,
// and it must not be read as a real.
void SignedIn(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ScriptValue_SetReal(&result, args[0].Kind() == VALUE_REAL && Holds(g_console.signedIn, args[0].real) ? 1 : 0);
}
// Only the pad is looked at: a pad listed as pressed reports whichever button is asked for.
void Pressed(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ScriptValue_SetReal(&result, Holds(g_console.pressed, ScriptValue_GetReal(&args[0])) ? 1 : 0);
}
void PadCountForUser(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, 1);
}
// Starts from -4, none, and overwrites it on a match; a user on two pads gets the higher one.
void PadForUser(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  ScriptValue_SetReal(&result, -4);
  for (int pad = 0; pad < 4; ++pad) {
    if (g_console.userOnPad[pad] == ScriptValue_GetReal(&args[0])) ScriptValue_SetReal(&result, pad);
  }
}
void Yes(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(&result, 1); }
void Four(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(&result, 4); }
void No(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { ScriptValue_SetReal(&result, 0); }

// Follows one run through the states: 0 signed in, 16 signed out, 0 on the return, 256 when the
// pad loses its user, 1 when another user takes over. Each step builds on the globals left by the
// one before.
TEST(ConsoleLayerTest, TheStateMachineSignsInTheHighestPressingPadAndFollowsSignOutsAndUserChanges) {
  const std::string report = InGame(
      [] {
        Checks check;
        static const ConsolePlatformSeam console{15.0};
        g_consolePlatformSeam = &console;
        // The counting fake goes in for the whole list first; the lines after it replace some of
        // those names again, so the order matters.
        for (const char* name : kConsoleBuiltins) Code_Function_Replace(name, CountingFake);
        Code_Function_Replace("xboxone_user_for_pad", UserForPad);
        Code_Function_Replace("xboxone_user_is_signed_in", SignedIn);
        Code_Function_Replace("xboxone_pad_count_for_user", PadCountForUser);
        Code_Function_Replace("xboxone_pad_for_user", PadForUser);
        Code_Function_Replace("xboxone_is_suspending", No);
        Code_Function_Replace("xboxone_is_constrained", No);
        Code_Function_Replace("gamepad_is_supported", Yes);
        Code_Function_Replace("gamepad_get_device_count", Four);
        Code_Function_Replace("gamepad_is_connected", Yes);
        Code_Function_Replace("gamepad_button_check_pressed", Pressed);
        StartLikeTheController();
        const auto step = [] {
          Script(kEntry_ozl_Script_XboxUpdate);
          return Global(kGlobal_xboxState).Real();
        };

        // Pads 1 and 2 both have a signed-in user and both press, so only the choice of the higher
        // pad explains user 102.
        g_console = {{0, 101, 102, 0}, {101, 102}, {1, 2}};
        ConsoleRecorder said;
        check.Eq("signed in", step(), 0);
        check.Eq("the higher pad", Global(kGlobal_xboxUserController).Real(), 2);
        check.Eq("its user", Global(kGlobal_xboxUser).Real(), 102);
        check.True("new user line", Has(Said(said), "New Xbox User Detected"));
        check.Eq("ready", Truth(Script(kEntry_ozl_Script_XboxStateIsReady)), 1);
        check.Eq("own pad allowed", Truth(Script(kEntry_ozl_Script_XboxAllowController, {2.0})), 1);
        check.Eq("another pad refused", Truth(Script(kEntry_ozl_Script_XboxAllowController, {1.0})), 0);

        // No pad presses now, so user 101, still signed in on pad 1, must not take the place of
        // 102, who has left the list.
        g_console.pressed.clear();
        g_console.signedIn = {101};
        check.Eq("signed out", step(), 16);
        check.Eq("paused", Truth(Script(kEntry_ozl_Script_XboxPaused)), 1);
        check.Eq("still waiting", step(), 16);

        // Cleared so that the lines of the first sign-in are not found again; the same user coming
        // back needs no press and logs no new user.
        said.Clear();
        g_console.signedIn = {101, 102};
        check.Eq("back on the same pad", step(), 0);
        check.True("no sign-in lines", !Has(Said(said), "Xbox User"));

        g_console.userOnPad[2] = 0;
        check.Eq("pad lost", step(), 256);
        // Pad 2 now carries 103 and presses. The new user is parked in xboxAsyncLoginUser and the
        // old one dropped, leaving state 1, the one the console also starts in.
        g_console.userOnPad[2] = 103;
        g_console.signedIn = {101, 102, 103};
        g_console.pressed = {2};
        check.Eq("another user picked", step(), 1);
        check.Eq("handed over", Global(kGlobal_xboxAsyncLoginUser).Real(), 103);
        check.True("old user dropped", services::IsNullPointer(Global(kGlobal_xboxUser)));
        g_consolePlatformSeam = nullptr;
        return check.Report();
      },
      res::Main_Menu);
  EXPECT_EQ(report, "ok");
}

}  // namespace
