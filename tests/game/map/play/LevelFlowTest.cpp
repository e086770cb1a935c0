// The controller's step carrying a level: the victory jingle and the heroine's pose, the next
// room unlocked, the level-end menu or the ending, the tally's stars and time bonus, the freeze
// while a menu is open, the pause request and the shared voices nobody asks for.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

// The heroine as her own events would have left her, standing on the exit room's first square.
void PlaceHeroine() {
  CInstance* heroine = Heroine();
  // The tests that use the heroine store her id themselves, along with the empty hands and missing
  // visual set below.
  PutGlobal(kGlobal_PlayerID, IdOf(heroine));
  SetSlot(heroine, kSlot_ObjectCarried, kNoone);
  // Starts at 1 so that the 0 expected after the win can only come from the game's own step.
  SetSlot(heroine, kSlot_currentState, 1.0);
  SetSlot(heroine, kSlot_isoObject, kNoone);
}

// Leaves a won level for the controller to find in its next step: tests call this in step 0 and
// read the outcome in step 1. The wait is cleared too, as a level still waiting would hold other
// values in step 1.
void Win() {
  PutGlobal(kGlobal_ExitTriggered, 1.0);
  PutGlobal(kGlobal_WaitingTimer, 0.0);
}

// The global holds the id of a map, not the map itself, so the entry is fetched through the game's
// own lookup and returned as number text.
std::string MapText(int table, const char* key) {
  return Num(CallReal("ds_map_find_value", {gm::Value(*GameRun_Global(table)), key}));
}

// Begin Step stand-in: the pause bit arrives as the input step would set it.
inline double g_pauseAsked = 0;
// Hands the request over for a single step: the stored value is written and then zeroed, so the
// following step writes 0 again and one request cannot open two menus.
void PauseBeginStep(CInstance*, CInstance*) {
  PutGlobal(kGlobal_ControlChange, g_pauseAsked);
  g_pauseAsked = 0;
}

// Writing the progress recounts the completed rooms: here every level counts as completed.
ScriptValue* AllRoomsCompleted(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  // Making both counts equal stands for a finished game without playing the other levels.
  PutGlobal(kGlobal_roomsCompleted, Global(kGlobal_roomsTotal));
  return result;
}

}  // namespace

TEST(LevelFlowTest, TheJingleRunsItsClampedLengthThenTheLevelEndMenuOpensAtTheViewCorner) {
  const std::string report = PlayRoom(kExitRoom, [](int step, std::string& out) {
    CInstance* heroine = Heroine();
    if (step == 0) {
      PlaceHeroine();
      Win();
    }
    // The sound's length in seconds, held between 3 and 7, times 60 steps. A 2 second jingle would
    // count as 180 steps, one of 5 seconds as 300 and one of 10 seconds as 420.
    const double jingle = std::clamp(CallReal("audio_sound_length", {res::mus_endingJingle}), 3.0, 7.0) * 60;
    if (step == 1) {
      // The timers are reported as differences from what the jingle's length predicts, so the
      // expected text stays the same if the sound file changes. The wait is twice the countdown.
      out += "countdown " + Num(Slot(Controller(), kSlot_musicCountdownTimer) - jingle) + " wait " +
             Num(Global(kGlobal_WaitingTimer) - 2 * jingle) + " heroine " + Num(Slot(heroine, kSlot_Facing)) + " " +
             Num(Slot(heroine, kSlot_currentState)) + " on exit " +
             Num(Slot(heroine, kSlot_currentTile) == IdOf(GameRun_First(res::obj_exitSquare))) + " next " +
             Num(Global(kGlobal_nextRoom)) + " last " + Num(Global(kGlobal_lastRoom)) + " unlocked " +
             MapText(kGlobal_unlockTable, "fillers") + "\n";
    }
    // The pose comes with 180 steps of the jingle left.
    const int poseStep = static_cast<int>(jingle) - 180 + 1;
    // The countdown holds the full length in step 1, so it has 180 left at length - 180 + 1: step
    // 121 for a jingle of 300. The step before is reported as well, which pins the change to one
    // exact step.
    if (step == poseStep - 1 || step == poseStep) out += "pose " + Num(Slot(heroine, kSlot_currentState)) + "\n";
    // By the same count the jingle has run out in step length + 1, which is step 301 for a length
    // of 300.
    const int endStep = static_cast<int>(jingle) + 1;
    if (step == endStep - 1 || step == endStep) {
      CInstance* menu = GameRun_First(res::obj_LevelEndMenu);
      out += "menu " + std::string(menu ? "yes" : "no");
      if (menu) {
        // Two flags, one for each axis: the menu must stand at the corner of view 0, wherever the
        // view is at that moment.
        out += " at " + Num(Builtin(menu, "x") == GameRun_BuiltinReal(Controller(), "view_xview", 0)) +
               Num(Builtin(menu, "y") == GameRun_BuiltinReal(Controller(), "view_yview", 0));
      }
      out += "\n";
    }
    return step < endStep;
  });
  EXPECT_EQ(report,
            "countdown 0 wait 0 heroine 3 0 on exit 1 next 7 last 6 unlocked 1\n"
            "pose 0\n"
            "pose 14\n"
            "menu no\n"
            "menu yes at 11\n");
}

// Without audio the sound's length is 0, which the lower limit of 3 seconds lifts to 180 steps.
// The level still gets its pause before the menu.
TEST(LevelFlowTest, WithoutAudioTheJinglesCountAsNoLength) {
  GameRunOptions options;
  options.arguments = {"-noaudio"};
  const std::string report = PlayRoom(
      kExitRoom,
      [](int step, std::string& out) {
        if (step == 0) {
          // Has to be read before Win, which sets the same timer to 0.
          out += "start wait " + Num(Global(kGlobal_WaitingTimer)) + "\n";
          PlaceHeroine();
          Win();
        }
        if (step == 1) out += "jingle " + Num(Slot(Controller(), kSlot_musicCountdownTimer));
        return step < 1;
      },
      options);
  EXPECT_EQ(report, "start wait 1\njingle 180");
}

TEST(LevelFlowTest, AfterTheLastLevelTheGameReturnsToTheMenuOrGoesToTheUnseenEnding) {
  // After the last level the next room is 1, the main menu, and it is unlocked in the table like a
  // level would be.
  const std::string last = PlayRoom(kLastRoom, [](int step, std::string& out) {
    if (step == 0) Win();
    if (step == 1)
      out += "next " + Num(Global(kGlobal_nextRoom)) + " unlocked " + MapText(kGlobal_unlockTable, "Main_Menu");
    return step < 1;
  });
  EXPECT_EQ(last, "next 1 unlocked 1");

  GameRunOptions options;
  // Replaces the script that writes the progress, so the win itself makes all rooms count as
  // completed before the next room is entered.
  options.entries = {{"ozl_Script_UserData_OutputFile", reinterpret_cast<void*>(&AllRoomsCompleted)}};
  const std::string ending = PlayRoom(
      kEmptyRoom,
      [](int step, std::string& out) {
        if (step == 0) Win();
        // Stops at the first step in another room. The limit of 1000 steps ends a run that never
        // leaves, and the report then names the starting room and fails the comparison.
        if (GameRun_Room() != kEmptyRoom || step > 1000) {
          out += "room " + std::to_string(GameRun_Room()) + " menu " +
                 std::to_string(GameRun_Instances(res::obj_LevelEndMenu).size());
          return false;
        }
        return true;
      },
      options);
  EXPECT_EQ(ending, "room 4 menu 0");
}

TEST(LevelFlowTest, TheTallyGivesStarsAtTheThresholdsAndTheTimeBonusOnlyWithThree) {
  // One finished level and the bests it meets. Both thresholds include their own value: 100 points
  // against 100 give two stars, 99 give one. The bonus needs three stars, and a level with 0 ticks
  // gets a bonus of 0.
  struct Case {
    double points, threeStars, twoStars, squares, ticks, best;
    const char* expected;
  };
  // expected: stars bonus total best bestStars bestPoints bestTime
  static const Case kCases[] = {
      {300, 300, 100, 40, 1200, 0, "3 200 500 500 3 300 1200"},
      {100, 300, 100, 40, 1200, 0, "2 0 100 100 2 100 1200"},
      {99, 300, 100, 40, 1200, 0, "1 0 99 99 1 99 1200"},
      {300, 300, 100, 29, 6000, 0, "3 28 328 328 3 300 6000"},
      {300, 300, 100, 40, 0, 0, "3 0 300 300 3 300 0"},
      {0, 0, 0, 40, 1200, 0, "3 200 200 200 3 0 1200"},
      // An equal total replaces the four bests; a lower one keeps them.
      {300, 300, 100, 40, 1200, 500, "3 200 500 500 3 300 1200"},
      {99, 300, 100, 40, 1200, 500, "1 0 99 500 7 7 7"},
  };
  const std::string report = PlayRoom(kEmptyRoom, [](int step, std::string& out) {
    // Cases take two steps each. Odd step 2k + 1 sets up case k and even step 2k + 2 reads its
    // result, by which time step / 2 has moved on to k + 1; hence the index - 1 below.
    const int index = step / 2;
    if (step % 2 == 1) {
      // 7 is a marker that no case produces as a result, so a best that still reads 7 was left
      // alone and any other value was written by the tally.
      for (const int best : {kGlobal_roomHighStarCount, kGlobal_roomBestPoints, kGlobal_roomBestTime})
        PutGlobal(best, 7.0);
      const Case& c = kCases[index];
      SetBuiltin(Controller(), "score", c.points);
      PutGlobal(kGlobal_threeStarScore, c.threeStars);
      PutGlobal(kGlobal_twoStarScore, c.twoStars);
      PutGlobal(kGlobal_mapSquaresTotal, c.squares);
      PutGlobal(kGlobal_ticksInRoom, c.ticks);
      PutGlobal(kGlobal_roomHighScore, c.best);
      // The win of the case before has started a jingle. Clearing its countdown and raising the
      // exit flag again lets this case be tallied afresh.
      SetSlot(Controller(), kSlot_musicCountdownTimer, 0.0);
      PutGlobal(kGlobal_ExitTriggered, 1.0);
      PutGlobal(kGlobal_WaitingTimer, 1.0);  // the clock spends this step waiting: the ticks stay
    }
    if (step % 2 == 0 && step > 0) {
      const Case& c = kCases[index - 1];
      const std::string got = Num(Global(kGlobal_roomStarCount)) + " " + Num(Global(kGlobal_roomTimeBonus)) + " " +
                              Num(Global(kGlobal_roomTotalScore)) + " " + Num(Global(kGlobal_roomHighScore)) + " " +
                              Num(Global(kGlobal_roomHighStarCount)) + " " + Num(Global(kGlobal_roomBestPoints)) + " " +
                              Num(Global(kGlobal_roomBestTime));
      // Only mismatches are written, with the case's index in the table. A clean run leaves the
      // report empty, which comes back as "(nothing)".
      if (got != c.expected)
        out += "case " + std::to_string(index - 1) + ": " + got + ", expected " + c.expected + "\n";
    }
    // For eight cases the last step is 16, the even step that reads case 7; no odd step follows
    // it, so the table is not read past its end.
    return step < 2 * static_cast<int>(std::size(kCases));
  });
  EXPECT_EQ(report, "(nothing)");
}

TEST(LevelFlowTest, AMenuFreezesTheClockTheTimersTheJingleAndTheSharedVoices) {
  const std::string report = PlayRoom(kEmptyRoom, [](int step, std::string& out) {
    // Kept static because the voice is started in step 0 and asked about in steps 3 and 15.
    static double voice = 0;
    // Used before and during the freeze, so the two lines of the report compare the same values in
    // the same order.
    auto state = [] {
      return Num(Global(kGlobal_WaitingTimer)) + " " + Num(Global(kGlobal_ticksInRoom)) + " " +
             Num(Slot(Controller(), kSlot_musicCountdownTimer)) + " " + Num(Global(kGlobal_SoundTimerBloom)) + " " +
             Num(Global(kGlobal_NotificationTimer)) + " voice " + Num(CallReal("audio_is_playing", {voice}));
    };
    if (step == 0) {
      // The three timers start at different values and have each lost 3 by step 3, which proves
      // they were running before the menu opened. The room's ticks stay at 0 because the wait is
      // not over.
      PutGlobal(kGlobal_WaitingTimer, 10.0);
      SetSlot(Controller(), kSlot_musicCountdownTimer, 50.0);
      PutGlobal(kGlobal_SoundTimerBloom, 15.0);
      // A shared voice nobody asks for: it would stop at the update in step 10.
      voice = CallReal("audio_play_sound", {res::snd_chomperMarch, 1, 1});
      gm::PutAt(*GameRun_Global(kGlobal_SharedAudioID), 0, voice);
    }
    if (step == 3) {
      CallReal("instance_create", {0, 0, res::obj_pauseMenu});
      out += "before " + state() + "\n";
    }
    // Twelve steps under the menu, past the update in step 10. The wait, ticks, countdown and
    // bloom timer must be unchanged and the voice still playing; the notification timer is the one
    // value that differs, 57 before and 60 here.
    if (step == 15) out += "frozen " + state() + "\n";
    return step < 15;
  });
  EXPECT_EQ(report,
            "before 7 0 47 12 57 voice 1\n"
            "frozen 7 0 47 12 60 voice 1\n");
}

TEST(LevelFlowTest, ThePauseBitOpensThePauseMenuOutsideTheFrontEnd) {
  GameRunOptions options;
  options.entries = {{"ozl_Object_obj_gameGlobals_Step_1", reinterpret_cast<void*>(&PauseBeginStep)}};
  for (const int room : {static_cast<int>(kEmptyRoom), static_cast<int>(kMainMenu)}) {
    const std::string report = PlayRoom(
        room,
        [](int step, std::string& out) {
          // Asked after step 2 has run, the bit is delivered at the beginning of step 3, and the
          // menu must exist by the end of that same step.
          if (step == 2) g_pauseAsked = 256;
          if (step == 3) {
            CInstance* menu = GameRun_First(res::obj_pauseMenu);
            out += "pause menu " + std::string(menu ? "yes" : "no");
          }
          return step < 3;
        },
        options);
    EXPECT_EQ(report, room == kMainMenu ? "pause menu no" : "pause menu yes") << room;
  }
}

TEST(LevelFlowTest, ASharedVoiceNobodyAsksForStopsWithinTenSteps) {
  const std::string report = PlayRoom(kEmptyRoom, [](int step, std::string& out) {
    static double voice = 0;
    if (step == 0) {
      voice = CallReal("audio_play_sound", {res::snd_chomperMarch, 1, 1});
      // Entering the voice in slot 0 makes it a shared one; a voice that is merely played would
      // not be looked after by the controller.
      gm::PutAt(*GameRun_Global(kGlobal_SharedAudioID), 0, voice);
    }
    if (step == 1) out += "playing " + Num(CallReal("audio_is_playing", {voice})) + "\n";
    // The slot must be back to -4, the engine's value for no instance, as well as the sound
    // stopped, or the slot would go on naming a dead voice.
    if (step == 10) {
      out += "after ten: slot " + Num(gm::AtReal(*GameRun_Global(kGlobal_SharedAudioID), 0)) + " playing " +
             Num(CallReal("audio_is_playing", {voice}));
    }
    return step < 10;
  });
  EXPECT_EQ(report, "playing 1\nafter ten: slot -4 playing 0");
}

// In the story rooms the heroine's visual reaching her camera target ends the room: the jingle
// plays and the game returns to the main menu, the ending marked as seen.
TEST(LevelFlowTest, TheStoryRoomsEndWhenTheHeroineReachesHerCameraTarget) {
  for (const int room : {static_cast<int>(kStoryRoom), static_cast<int>(kEndingRoom)}) {
    const std::string report = PlayRoom(room, [room](int step, std::string& out) {
      static CInstance* heroine = nullptr;
      if (step == 0) {
        heroine = GameRun_Find(static_cast<int>(CallReal("instance_create", {0, 0, res::obj_mapPlayer})));
        // The target only lends its position, (500, 300); the heroine is placed at the same height
        // so that the distance is purely across.
        const double target = CallReal("instance_create", {500, 300, res::obj_isoBollard});
        PutGlobal(kGlobal_PlayerID, IdOf(heroine));
        SetSlot(heroine, kSlot_ObjectCarried, kNoone);
        SetSlot(heroine, kSlot_isoObject, kNoone);
        SetSlot(heroine, kSlot_cameraTarget, target);
        SetSlot(heroine, kSlot_isoX, 400.0);  // 100 away across: not yet
        SetSlot(heroine, kSlot_isoY, 300.0);
        // Cleared first so that a 1 at the end comes from this run. It is expected in the ending
        // room alone; the story room leaves it at 0.
        PutGlobal(kGlobal_endingViewed, 0.0);
      }
      if (step == 5) {
        out += "far: " + Num(Global(kGlobal_ExitTriggered)) + "\n";
        // Read first, then moved: five steps at a distance of 100 must not end the room, while one
        // step at 60 must. The limit therefore lies somewhere between the two.
        SetSlot(heroine, kSlot_isoX, 440.0);  // 60 away
      }
      if (step == 6) out += "near: " + Num(Global(kGlobal_ExitTriggered)) + "\n";
      if (GameRun_Room() != room) {
        out += "then room " + std::to_string(GameRun_Room()) + " ending seen " + Num(Global(kGlobal_endingViewed)) +
               " stars " + Num(Global(kGlobal_roomStarCount));
        return false;
      }
      // Leaves time for the jingle to play out before the room changes; a run that never changes
      // room ends here without the last line and fails.
      return step < 1000;
    });
    EXPECT_EQ(report,
              std::string("far: 0\nnear: 1\nthen room 1 ending seen ") + (room == kEndingRoom ? "1" : "0") + " stars 0")
        << room;
  }
}

// Defeated monsters are reported when their timer runs out.
inline std::string g_uploads;
ScriptValue* RecordUpload(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  g_uploads += " " + std::to_string(GameRun_FramesDone() - 1);  // the room's step it came in
  return result;
}

TEST(LevelFlowTest, RecentMonsterDeathsAreUploadedWhenTheirTimerRunsOut) {
  GameRunOptions options;
  options.entries = {{"ozl_Script_UploadMonsterDeathCount", reinterpret_cast<void*>(&RecordUpload)}};
  const std::string report = PlayRoom(
      kEmptyRoom,
      [](int step, std::string& out) {
        if (step == 0) {
          // Set after step 0 has run, a timer of 5 runs out in step 5, the first upload after the
          // one made on entering the room.
          PutGlobal(kGlobal_enemyRecentDeathCount, 2.0);
          PutGlobal(kGlobal_enemyRecentDeathTimer, 5.0);
        }
        if (step == 8) out += "uploads at" + g_uploads;
        return step < 8;
      },
      options);
  // 0: leaving the first room. The double leaves the count as it is, so the timer, run out, asks
  // again every step until the upload clears the count.
  EXPECT_EQ(report, "uploads at 0 5 6 7 8");
}

// The pop-up adds its points on its first update, as its own Step does.
void BonusStep(CInstance* self, CInstance*) {
  // Adds to the shared score, not to a value of the pop-up, so the controller sees the bonus when
  // it takes the points.
  const double score = GameRun_BuiltinReal(self, "score");
  SetBuiltin(self, "score", score + Slot(self, kSlot_BonusValue));
}

// The score is 40 and the pop-up brings 150, so the points taken must be 190. If they were taken
// before the pop-up's first update, the report would say 40.
TEST(LevelFlowTest, ACatCarriedIntoTheExitAddsItsBonusBeforeThePointsAreTaken) {
  GameRunOptions options;
  options.entries = {{"ozl_Object_obj_isoBonus_Step_0", reinterpret_cast<void*>(&BonusStep)}};
  const std::string report = PlayRoom(
      kExitRoom,
      [](int step, std::string& out) {
        if (step == 0) {
          Record({"audio_play_sound"});
          PlaceHeroine();
          // The cat and its visual stand at different places on purpose: the pop-up is expected at
          // 120,80, which is the visual's position and not the cat's.
          const double cat = CallReal("instance_create", {100, 100, res::obj_mapCat});
          const double catVisual = CallReal("instance_create", {120, 80, res::obj_isoBollard});
          SetSlot(GameRun_Find(static_cast<int>(cat)), kSlot_isoObject, catVisual);
          // A cat survives being dropped and takes the square it is dropped on, as its own Create says.
          SetSlot(GameRun_Find(static_cast<int>(cat)), kSlot_CanDie, 0.0);
          SetSlot(GameRun_Find(static_cast<int>(cat)), kSlot_BlockOwner, 1.0);
          // Has to come after PlaceHeroine, which empties her hands.
          SetSlot(Heroine(), kSlot_ObjectCarried, cat);
          SetSlot(Heroine(), kSlot_currentTile, IdOf(GameRun_First(res::obj_exitSquare)));
          SetBuiltin(Controller(), "score", 40);
          Win();
        }
        if (step == 1) {
          CInstance* bonus = GameRun_First(res::obj_isoBonus);
          const std::vector<Call> sounds = CallsOf("audio_play_sound");
          // The pickup sound is counted, not just looked for, so a bonus given twice would show
          // here as well as in the points.
          out += "points " + Num(Global(kGlobal_roomGamePoints)) + " pop-up at " + Num(Builtin(bonus, "x")) + "," +
                 Num(Builtin(bonus, "y")) + " colour " + Num(Slot(bonus, kSlot_color)) + " pickup sounds " +
                 std::to_string(std::count_if(sounds.begin(), sounds.end(),
                                              [](const Call& call) { return call.args[0] == res::snd_fruitPickup; }));
        }
        return step < 1;
      },
      options);
  EXPECT_EQ(report, "points 190 pop-up at 120,80 colour 16711680 pickup sounds 1");
}
