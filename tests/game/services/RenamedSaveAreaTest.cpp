// The game is called Nimbrel in its window, its save area and its header; a player who saved
// under its earlier name, Isoblossom, finds the progress moved into the new folder at start-up and
// read by the game, and a file the new folder already holds is never overwritten.
#include <filesystem>
#include <string>

#include "Files/Runner/GameHeader.h"
#include "tests/game/services/SaveFixture.h"
#include "tools/RunSupport/TempFolder.h"

namespace renamed_area_test {

using namespace save_test;
namespace fs = std::filesystem;

// A save the game wrote (what run 1 leaves: level 1 done), and small companions of the kinds a
// game keeps beside its save.
const std::string kOldSave = ReadFile(fs::path(REPLAY_DIR) / "02.sav");
const std::string kNewSave = ReadFile(fs::path(REPLAY_DIR) / "03.sav");
constexpr const char* kSaveInArea = "game_files_folder/game_save.sav";

// Lays out the per-user folder, starts the game on it and, after the first frame, checks the
// names and the folders, then loads the save as the controller does. The new folder holds a save
// of its own when newSave is not empty.
std::string StartOn(const std::string& dataHome, const std::string& newSave) {
  return GameRun_InChild([&] {
    Checks check;
    GameRunOptions options;
    options.dataHome = dataHome;
    GameRun_Play(options, [&](int) {
      check.Eq("display name", GameHeader_DisplayName(), "Nimbrel");
      check.Eq("project name", GameHeader_ProjectName(), "Nimbrel");
      check.Eq("caption", Builtin("window_get_caption").Text(), "Nimbrel");
      check.Eq("save area", GetSavePrePend(), dataHome + "/Nimbrel/");
      const fs::path now = fs::path(dataHome) / "Nimbrel";
      const fs::path old = fs::path(dataHome) / "Isoblossom";
      check.True("the save moved",
                 newSave.empty() ? ReadFile(now / kSaveInArea) == kOldSave : ReadFile(now / kSaveInArea) == kNewSave);
      check.Eq("options", ReadFile(now / "options.ini"), "[game]\nvolume=0.5\n");
      check.Eq("scores", ReadFile(now / "scores/hiscore.dat"), "1500");
      if (newSave.empty()) {
        check.Eq("old folder left", fs::exists(old), false);
      } else {
        check.True("the old save is kept where it was", ReadFile(old / kSaveInArea) == kOldSave);
        check.Eq("nothing else is left", std::distance(fs::recursive_directory_iterator(old), {}), 2);
      }
      StartLikeTheController();
      Script(kEntry_ozl_Script_UserData_ProcessLoad);
      DeliverFileEvents();
      check.Eq("loaded", Script(kEntry_ozl_Script_UserData_ProcessLoad).Real(), 1);
      check.Eq("first play", Global(kGlobal_FirstPlay).Real(), 0);
      return false;
    });
    return check.Report();
  });
}

TEST(RenamedSaveAreaTest, TheOldFoldersProgressMovesIntoTheNewOneAndIsRead) {
  ASSERT_GT(kOldSave.size(), 100u);
  ASSERT_NE(kOldSave, kNewSave);
  for (const bool newHasASave : {false, true}) {
    SCOPED_TRACE(newHasASave ? "the new folder has a save" : "no new folder yet");
    TempFolder folder;
    folder.Write(std::string("data/Isoblossom/") + kSaveInArea, kOldSave);
    folder.Write("data/Isoblossom/options.ini", "[game]\nvolume=0.5\n");
    folder.Write("data/Isoblossom/scores/hiscore.dat", "1500");
    if (newHasASave) folder.Write(std::string("data/Nimbrel/") + kSaveInArea, kNewSave);
    EXPECT_EQ(StartOn(folder.At("data"), newHasASave ? kNewSave : ""), "ok");
  }
}

}  // namespace renamed_area_test
