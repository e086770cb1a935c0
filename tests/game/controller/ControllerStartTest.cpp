// The controller's start and its small events on the real game: the globals its Create defines,
// the game start, the room end's save of the front end, the room skip, the asynchronous results
// and the debug message list.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "GameRooms.h"
#include "tests/game/controller/ControllerFixture.h"

using namespace controller_test;

namespace {

// Joins the first count elements of a global array with single spaces, with none before the first.
// Text quotes strings and prints numbers bare, so the text 5 and the number 5 stay distinct in a
// report; a count of 0 gives an empty string.
std::string Array(int slot, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) out += (i ? " " : "") + Text(gm::At(*GameRun_Global(slot), i));
  return out;
}

// The globals as the controller's Create leaves them, read before the first room's start sets
// some of them again (the notification timer, the shared sound slots).
std::string& AfterCreate() {
  static std::string text;
  return text;
}

// Stands in the entry table for the controller's Create. RecordThenCreate goes first: it installs
// the recorders and runs the game's own Create, without which the globals read below would not be
// set yet.
void CreateThenDescribe(CInstance* self, CInstance* other) {
  RecordThenCreate(self, other);
  // A set of the list ids shows sharing: 256 distinct ids mean each cell owns its list, while two
  // cells holding the same list would bring the size down to 255.
  std::set<double> lists;
  int entries = 0;
  for (int cell = 0; cell < 256; ++cell) {
    const double list = GlobalAt(kGlobal_tileTable, cell);
    lists.insert(list);
    // Sizes are never negative, so a sum of 0 proves that each of the 256 lists is empty.
    entries += static_cast<int>(GameRun_CallReal("ds_list_size", {list}));
  }
  std::string& out = AfterCreate();
  out += "lists " + std::to_string(lists.size()) + " entries " + std::to_string(entries) + "\n";
  // The two arrays are read in pairs by index: (-16, 0), (0, -16), (16, 0), (0, 16). As y grows
  // downward in a room, that is left, up, right, down, and the order has to match between the
  // arrays.
  out += "xDir " + Array(kGlobal_xDir, 4) + " yDir " + Array(kGlobal_yDir, 4) + "\n";
  out += "NotificationTimer " + GameRun_GlobalText(kGlobal_NotificationTimer) + " Touchscreen " +
         GameRun_GlobalText(kGlobal_Touchscreen) + " InputDirection " + GameRun_GlobalText(kGlobal_InputDirection) +
         " sfxVolume " + GameRun_GlobalText(kGlobal_sfxVolume) + "\n";
  out += "states " + GameRun_GlobalText(kGlobal_stateMoving) + " " + GameRun_GlobalText(kGlobal_stateEating) + " " +
         GameRun_GlobalText(kGlobal_stateReturning) + " " + GameRun_GlobalText(kGlobal_stateVictory) + "\n";
  out += "shared " + Array(kGlobal_SharedAudioAsset, 5) + " / " + Array(kGlobal_SharedAudioVolReq, 5) + "\n";
  out += "debug " + GameRun_GlobalText(kGlobal_debugMessageCount) + " " + Array(kGlobal_debugMessages, 2) + "\n";
}

}  // namespace

// Create's globals are described inside the event and printed at frame 1, followed by the recorded
// built-in calls. Alarm 7 is then followed for three steps: 1, 0, and -1, which is GameMaker's
// value for an alarm that is not running.
TEST(ControllerStartTest, CreateDefinesTheGlobalsAndGameStartDecidesTouchOnce) {
  GameRunOptions options = RecordingFromStart({"analytics_event", "device_mouse_dbclick_enable"});
  // RecordingFromStart puts the Create entry into an empty list, so front() is that entry. Its
  // function is swapped rather than a second entry added for the same name; recording still works
  // because CreateThenDescribe calls RecordThenCreate itself.
  options.entries.front().second = reinterpret_cast<void*>(&CreateThenDescribe);
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      CInstance* const controller = Controller();
      const double alarm = GameRun_BuiltinReal(controller, "alarm", 7);
      if (frame == 1) {
        out += AfterCreate();
        out += CallsAfter(0);  // the Create's loading of the progress, then the game start, before the first step
      }
      out += "alarm 7 after step " + std::to_string(frame) + ": " + std::to_string(static_cast<int>(alarm)) + "\n";
      return frame < 3;
    });
    return out;
  });
  EXPECT_EQ(report,
            "lists 256 entries 0\n"
            "xDir -16 0 16 0 yDir 0 -16 0 16\n"
            "NotificationTimer 30 Touchscreen 0 InputDirection -4 sfxVolume 0.5\n"
            "states 1 3 12 14\n"
            "shared -4 -4 -4 -4 -4 / 0 0 0 0 0\n"
            "debug 2 \"Debug Message List\" \"testing 2\"\n"
            "+1: analytics_event(\"NewGame\") -> undefined\n"
            "+1: device_mouse_dbclick_enable(0) -> undefined\n"
            "+1: analytics_event(\"GameStart\") -> undefined\n"
            "alarm 7 after step 1: 1\n"
            "alarm 7 after step 2: 0\n"
            "alarm 7 after step 3: -1\n");
}

// Alarm 7 reaches 0 in step 2, as the test above shows, and that is where the call is expected.
// The run goes on to frame 4 so that a repeated call would add a line and fail the comparison.
TEST(ControllerStartTest, TheAlarmSetAtCreateFitsTheScreenInTheSecondStep) {
  GameRunOptions options;
  options.entries = {ScriptDouble<kEntry_ozl_Script_AdjustScreenView>()};
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      for (const std::string& call : ScriptCalls()) {
        // The double notes its caller, and calls of the same script from other events are passed
        // over, so the report speaks for the alarm alone.
        if (call.find("Alarm_7") != std::string::npos) out += "step " + std::to_string(frame) + ": " + call + "\n";
      }
      // Emptied each frame, so that a call is reported under the step that made it and not again
      // under later ones.
      ScriptCalls().clear();
      return frame < 4;
    });
    return out;
  });
  EXPECT_EQ(report, "step 2: ozl_Script_AdjustScreenView from ozl_Object_obj_gameGlobals_Alarm_7 in room 0\n");
}

// Create leaves two lines in the list. Eight more fill it to ten, the eleventh pushes out the
// oldest, and a number or a missing argument changes nothing, which is why the last two states
// must be equal.
TEST(ControllerStartTest, TheDebugListKeepsTheLastTenLinesAndIgnoresWhatIsNoText) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int) {
      // The count is read again at each call and decides how many elements are printed, so both a
      // wrong count and a wrong order show up in the text.
      auto state = [&] {
        out += GameRun_GlobalText(kGlobal_debugMessageCount) + ": " +
               Array(kGlobal_debugMessages, static_cast<int>(GameRun_GlobalReal(kGlobal_debugMessageCount))) + "\n";
      };
      for (int line = 3; line <= 10; ++line) {
        // The temporary string lives until the end of the full expression, so the pointer from
        // c_str() stays valid for the whole script call.
        RunScript(kEntry_ozl_Script_AddDebugMessage, {("line " + std::to_string(line)).c_str()});
      }
      state();
      RunScript(kEntry_ozl_Script_AddDebugMessage, {"line 11"});
      state();
      RunScript(kEntry_ozl_Script_AddDebugMessage, {12.0});
      RunScript(kEntry_ozl_Script_AddDebugMessage);
      state();
      return false;
    });
    return out;
  });
  const std::string full =
      "10: \"Debug Message List\" \"testing 2\" \"line 3\" \"line 4\" \"line 5\" \"line 6\" \"line 7\" \"line 8\" "
      "\"line 9\" \"line 10\"\n";
  const std::string dropped =
      "10: \"testing 2\" \"line 3\" \"line 4\" \"line 5\" \"line 6\" \"line 7\" \"line 8\" \"line 9\" \"line 10\" "
      "\"line 11\"\n";
  EXPECT_EQ(report, full + dropped + dropped);
}

// All cases run in one frame of one child, and a case adds text just when it fails. With all of
// them right, the report holds nothing but the line on the GUI coordinates.
TEST(ControllerStartTest, TheRoomOrderScriptsStepThroughTheLevels) {
  struct Case {
    int entry;
    gm::Value argument;
    std::string expected;
  };
  // The cases sit on the edges of the order: levels run from 5 to 34, and -4 is GameMaker's noone,
  // meaning no such room. A level's leaderboard index is its room less 4, so 34 gives 30; 40 still
  // gives 36, past the last level. Room 3 has index 0, and the text "5" is not taken for a number.
  const std::vector<Case> cases = {
      {kEntry_ozl_Script_IsSpecialRoom, 0.0, "1"},
      {kEntry_ozl_Script_IsSpecialRoom, 2.0, "1"},
      {kEntry_ozl_Script_IsSpecialRoom, 4.0, "1"},
      {kEntry_ozl_Script_IsSpecialRoom, 5.0, "0"},
      {kEntry_ozl_Script_IsSpecialRoom, 34.0, "0"},
      {kEntry_ozl_Script_IsSpecialRoom, -1.0, "0"},
      {kEntry_ozl_Script_IsSpecialRoom, -4.0, "0"},
      {kEntry_ozl_Script_NextPlayableRoom, 0.0, "5"},
      {kEntry_ozl_Script_NextPlayableRoom, 3.0, "5"},
      {kEntry_ozl_Script_NextPlayableRoom, 4.0, "5"},
      {kEntry_ozl_Script_NextPlayableRoom, 5.0, "6"},
      {kEntry_ozl_Script_NextPlayableRoom, 33.0, "34"},
      {kEntry_ozl_Script_NextPlayableRoom, 34.0, "-4"},
      {kEntry_ozl_Script_NextPlayableRoom, -4.0, "-4"},
      {kEntry_ozl_Script_NextPlayableRoom, 35.0, "-4"},
      {kEntry_ozl_Script_PreviousPlayableRoom, 34.0, "33"},
      {kEntry_ozl_Script_PreviousPlayableRoom, 6.0, "5"},
      {kEntry_ozl_Script_PreviousPlayableRoom, 5.0, "-4"},
      {kEntry_ozl_Script_PreviousPlayableRoom, 2.0, "-4"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 5.0, "1"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 34.0, "30"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 3.0, "0"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 1.0, "-4"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 4.0, "-4"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, 40.0, "36"},
      {kEntry_ozl_Script_GetRoomLeaderboardIndex, "5", "-4"},
  };
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play({}, [&](int) {
      for (const Case& c : cases) {
        const gm::Value got = RunScript(c.entry, {c.argument});
        if (Text(got) != c.expected) {
          out += std::string(g_gameFunctions[c.entry].name) + "(" + Text(c.argument) + ") gave " + Text(got) +
                 ", expected " + c.expected + "\n";
        }
      }
      CInstance* const self = Controller();
      // The view's edges are read from the running game, not assumed: the left edge must map to
      // GUI x 0 and the right edge to the full GUI width, wherever the view lies.
      const double left = GameRun_BuiltinReal(self, "view_xview", 0);
      const double right = left + GameRun_BuiltinReal(self, "view_wview", 0);
      const double top = GameRun_BuiltinReal(self, "view_yview", 0);
      out += "gui x " + Text(RunScript(kEntry_ozl_Script_RoomToGuiX, {left})) + " " +
             Text(RunScript(kEntry_ozl_Script_RoomToGuiX, {right})) + " of " +
             Text(GameRun_CallReal("display_get_gui_width", {})) + ", y " +
             Text(RunScript(kEntry_ozl_Script_RoomToGuiY, {top})) + "\n";
      return false;
    });
    return out;
  });
  // The room start fits the view and the GUI layer to the 800 x 450 window: 960 x 540.
  EXPECT_EQ(report, "gui x 0 960 of 960, y 0\n");
}

// The route is room 0, the menu (1), the story room (3), the menu again, then the end of the game.
// Leaving room 0 or room 3 must add no save line; leaving room 1 must add one, both by a room
// change and by the game's end.
TEST(ControllerStartTest, LeavingTheFrontEndSavesTheGameEndIncludedAndEveryRoomEndClearsTheOrigin) {
  GameRunOptions options = RecordingFromStart({"audio_stop_all"});
  options.entries.push_back(ScriptDouble<kEntry_ozl_Script_UserData_OutputFile>());
  // The room start's survey sets the origin flag again at once; with the survey doubled the flag
  // shows what the room end left for it.
  options.entries.push_back(ScriptDouble<kEntry_ozl_Script_FindMapOrigin>());
  const auto saves = [] {
    std::vector<std::string> calls;
    for (const std::string& call : ScriptCalls()) {
      // rfind with position 0 matches at the start of the text and nowhere else, so this drops the
      // calls of the survey script itself. They are doubled just to keep the flag untouched and
      // would clutter the report.
      if (call.rfind(g_gameFunctions[kEntry_ozl_Script_FindMapOrigin].name, 0) != 0) calls.push_back(call);
    }
    ScriptCalls().clear();
    return calls;
  };
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      const int room = GameRun_Room();
      out += "frame " + std::to_string(frame) + " room " + std::to_string(room) + " origin " +
             GameRun_GlobalText(kGlobal_MapOriginReady) + "\n";
      // A room change asked for in one frame shows in the next, so the save made on leaving room 1
      // is printed under frame 4, where the room is already 3.
      for (const std::string& call : saves()) out += "  " + call + "\n";
      // Set after the report has read it, so the next frame tells whether something cleared it: 0
      // at frames 2, 4 and 6, which follow a room change, and 1 at frames 3, 5 and 7, which do
      // not.
      gm::Put(*GameRun_Global(kGlobal_MapOriginReady), 1.0);
      // The front end saves once the title has read the saved progress; these quick visits do
      // not wait for the title to read it.
      gm::Put(*GameRun_Global(kGlobal_userDataReady), 1.0);
      if (frame == 1) GameRun_GoToRoom(res::Main_Menu);
      if (frame == 3) GameRun_GoToRoom(res::StoryRoom);
      if (frame == 5) GameRun_GoToRoom(res::Main_Menu);
      return frame < 7;
    });
    // The last room's end comes after the final frame callback, so its save can be collected only
    // once GameRun_Play has returned.
    for (const std::string& call : saves()) out += "at the end: " + call + "\n";
    int stops = 0;
    for (const GameRunCall& call : GameRun_Calls()) stops += call.text.rfind("audio_stop_all", 0) == 0;
    out += "audio stopped " + std::to_string(stops) + " times\n";
    return out;
  });
  EXPECT_EQ(report,
            "frame 1 room 0 origin 0\n"
            "frame 2 room 1 origin 0\n"
            "frame 3 room 1 origin 1\n"
            "frame 4 room 3 origin 0\n"
            "  ozl_Script_UserData_OutputFile from ozl_Object_obj_gameGlobals_Other_5 in room 1\n"
            "frame 5 room 3 origin 1\n"
            "frame 6 room 1 origin 0\n"
            "frame 7 room 1 origin 1\n"
            "at the end: ozl_Script_UserData_OutputFile from ozl_Object_obj_gameGlobals_Other_5 in room 1\n"
            "audio stopped 7 times\n");
}

TEST(ControllerStartTest, TheRoomSkipGoesOnAndFromTheLastRoomToTheFrontEnd) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      out += std::to_string(GameRun_Room()) + " ";
      if (frame == 1) GameRun_GoToRoom(res::grid);
      // Element 11 of the alarm array is set to 1, so it runs out in the next step. At frame 2
      // this leads from room 33 to 34, and at frame 3 from 34, the last level, to the menu, room
      // 1.
      if (frame == 2 || frame == 3) gm::Set(Controller(), g_variable_alarm, 1.0, 11);
      return frame < 4;
    });
    return out;
  });
  EXPECT_EQ(report, "0 33 34 1 ");
}

// The events are performed directly on the controller, so no real asynchronous operation has to
// finish. Both handlers are doubled: had event 70 or 63 reached either, its name would follow the
// colon.
TEST(ControllerStartTest, AsynchronousResultsReachTheSaveScriptsAndConsoleResultsNothingHere) {
  GameRunOptions options;
  options.entries = {ScriptDouble<kEntry_ozl_Script_FileIO_HandleAsyncEvent>(),
                     ScriptDouble<kEntry_ozl_Script_XboxHandleAsyncEvent>()};
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(res::Main_Menu);
      if (frame < 3) return true;
      constexpr double kOtherEvent = 7.0;
      for (const double subtype : {72.0, 70.0, 63.0}) {
        GameRun_CallReal("event_perform", {kOtherEvent, subtype}, Controller());
        out += "event " + Text(subtype) + ":";
        for (const std::string& call : ScriptCalls()) out += " " + call;
        out += "\n";
        // Cleared after each event so that the next line shows its own calls. Nothing is cleared
        // before the first event, so a handler called in the earlier frames would appear under
        // event 72 and fail the test.
        ScriptCalls().clear();
      }
      return false;
    });
    return out;
  });
  EXPECT_EQ(report,
            "event 72: ozl_Script_FileIO_HandleAsyncEvent from ozl_Object_obj_gameGlobals_Other_72 in room 1\n"
            "event 70:\n"
            "event 63:\n");
}
