// Run 1 on a real X window (an Xvfb server of the test's own, GL on llvmpipe): the first level's
// finished tally, saved by the game's screen_save once the level-end page has reached its last
// stage, matches the committed golden picture (remade with GOLDEN_UPDATE=1).
#include <gtest/gtest.h>

#include <string>

#include "AcceptanceRun.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "game/replay/ReplayHarness.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

constexpr int kLastStage = 6;
constexpr int kStepsIntoTheStage = 30;  // the stage's texts have faded in

}  // namespace

TEST(TallyPictureTest, TheFirstLevelsFinishedTallyMatchesTheGoldenPicture) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  int held = 0;
  const std::string png =
      replay::PlayRecordOnDisplay(acceptance::RecordOf(1), server.Display(), -1, "no frame of the tally's last stage",
                                  [&held](int, std::string& picture) {
                                    CInstance* page = GameRun_First(res::obj_LevelEndMenu);
                                    const bool last = page && GameRun_Room() == res::opening_level &&
                                                      GameRun_SlotReal(page, kSlot_scoreDisplay) >= kLastStage;
                                    held = last ? held + 1 : 0;
                                    if (held < kStepsIntoTheStage) return true;
                                    picture = replay::WrittenByBuiltin("screen_save", "tally.png");
                                    return false;
                                  });
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/tally-level1.png", "tally");
}
