// A whole run on the real file layer and disk: a level's results saved in the step that ends the
// game reach the file, and the next run of the same process reads them back.
#include <string>

#include "Files/Run/RunState.h"
#include "GameRooms.h"
#include "tests/game/services/SaveFixture.h"

namespace {

using namespace save_test;

TEST(RealRunTest, ASaveAskedInTheStepThatEndsTheGameIsReadByTheNextRun) {
  const std::string report = GameRun_InChild([] {
    Checks check;
    int run = 1;
    std::string text;
    GameRun_Play({}, [&](int frame) {
      if (run == 1) {
        if (frame == 1) {
          StartLikeTheController();
          GameRun_GoToRoom(res::slugs_and_apples);
          return true;
        }
        if (GameRun_Room() != res::slugs_and_apples) return frame < 10;
        SetGlobal(kGlobal_roomHighScore, 1500.0);
        SetGlobal(kGlobal_roomHighStarCount, 2.0);
        text = Script(kEntry_ozl_Script_CreateSavedDataString).Text();
        Script(kEntry_ozl_Script_UserData_OutputFile);
        Builtin("game_end");
        // The game starts again in this process once the run has ended; the end of the step acts
        // on game_end before any further asynchronous pass.
        Runner_SetPendingLaunch("game", "", "");
        g_RunFlag = false;
        run = 2;
        return true;
      }
      check.Eq("room of the second run", GameRun_Room(), 0);
      check.Eq("text", text.size(), 1250);
      const std::string file = ReadFile(SaveFile());
      check.Eq("file size", file.size(), 2048);
      check.True("text, zero, zeros", file == text + std::string(2048 - text.size(), '\0'));
      StartLikeTheController();
      check.Eq("load asked", Script(kEntry_ozl_Script_UserData_ProcessLoad).Real(), 0);
      DeliverFileEvents();
      check.Eq("ready at the first call after the load", Script(kEntry_ozl_Script_UserData_ProcessLoad).Real(), 1);
      check.Eq("stars", Entry(kGlobal_starTable, "slugs_and_apples"), 2);
      std::string locked;
      for (int room = 0; room <= 8; ++room) {
        if (!Builtin("ds_map_exists", {Global(kGlobal_unlockTable), Builtin("room_get_name", {room})}).True()) {
          locked += std::to_string(room) + " ";
        }
      }
      check.Eq("locked of rooms 0-8", locked, "");
      check.Eq("first play", Global(kGlobal_FirstPlay).Real(), 0);
      return false;
    });
    check.Eq("runs", run, 2);
    return check.Report();
  });
  EXPECT_EQ(report, "ok");
}

}  // namespace
