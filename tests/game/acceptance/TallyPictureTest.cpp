// Run 1 on a real X window (an Xvfb server of the test's own, GL on llvmpipe): the first level's
// finished tally, saved by the game's screen_save once the level-end page has reached its last
// stage, matches the committed golden picture (remade with GOLDEN_UPDATE=1).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AcceptanceRun.h"
#include "Files/Graphics/PageImage.h"
#include "Support/GoldenImage.h"
#include "Support/ScopedEnv.h"
#include "Support/XvfbServer.h"
#include "game/replay/ReplayHarness.h"

namespace {

constexpr int kLastStage = 6;
constexpr int kStepsIntoTheStage = 30;  // the stage's texts have faded in

}  // namespace

TEST(TallyPictureTest, TheFirstLevelsFinishedTallyMatchesTheGoldenPicture) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const std::string png = GameRun_InChild([&]() -> std::string {
    TempFolder folder;
    const std::string file = folder.At("playback.rec");
    std::string bytes, error;
    if (!replay::UnpackRecord(acceptance::RecordOf(1), file, &bytes, &error)) return "refused: " + error;
    GameRunOptions options;
    options.gl = true;
    options.display = server.Display();
    options.dataHome = folder.At("data");
    options.arguments = {"-playback", file};
    options.frameLimit = ReplayRecord_Steps(bytes);
    std::string picture = "no frame of the tally's last stage";
    int held = 0;
    GameRun_Play(options, [&](int) {
      CInstance* page = GameRun_First(res::obj_LevelEndMenu);
      const bool last = page && GameRun_Room() == res::opening_level &&
                        GameRun_SlotReal(page, kSlot_scoreDisplay) >= kLastStage;
      held = last ? held + 1 : 0;
      if (held < kStepsIntoTheStage) return true;
      picture = replay::WrittenByBuiltin("screen_save", "tally.png");
      return false;
    });
    return picture;
  });
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/tally-level1.png", "tally");
}
