// Run 1 played three times, on the null device, on a real X window (an Xvfb server of the test's
// own, GL on llvmpipe) and on the null device again: the game's own save of the world (game_save)
// taken every 600 steps is the same stream each time, and so is the save left at the end. The
// window's play also takes the first level's finished tally, saved by the game's screen_save once
// the level-end page has reached its last stage, and compares it with the committed golden
// picture (remade with GOLDEN_UPDATE=1); its other frames are discarded by the rasteriser but
// for one a second, so the play costs what the engine's work costs.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "AcceptanceRunFixture.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "tests/game/replay/ReplayFixture.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace acceptance;

namespace {

constexpr int kEvery = 600;
constexpr int kLastStage = 6;
constexpr int kStepsIntoTheStage = 30;  // the tally's last stage: its texts have faded in

// The fingerprints of game_save every kEvery steps, then of the save left.
std::string SaveStream(const RunPlay& play, const RunWatch& also = nullptr) {
  TempFolder folder;
  const std::string left = folder.At("left.sav");
  std::string out = PlayRun(play, left, [&also](int frame, std::string& text) {
    if (frame % kEvery == 0) text += Num(frame) + " " + replay::Fingerprint(replay::SaveBytes()) + "\n";
    if (also) also(frame, text);
  });
  return out + "left " + replay::Fingerprint(ReadAll(left)) + "\n";
}

// Writes the tally's picture to path once the page has held its last stage for
// kStepsIntoTheStage steps (the frame before is asked to be drawn whole).
RunWatch TallyTaker(const std::string& path) {
  return [path, held = 0, taken = false](int, std::string&) mutable {
    if (taken) return;
    CInstance* page = GameRun_First(res::obj_LevelEndMenu);
    const bool last =
        page && GameRun_Room() == res::opening_level && GameRun_SlotReal(page, kSlot_scoreDisplay) >= kLastStage;
    held = last ? held + 1 : 0;
    if (held == kStepsIntoTheStage - 1) GameRun_DrawNextFrame();
    if (held < kStepsIntoTheStage) return;
    std::ofstream(path, std::ios::binary) << replay::WrittenByBuiltin("screen_save", "tally.png");
    taken = true;
  };
}

}  // namespace

TEST(DeterminismTest, RunOneSavesTheSameWorldOnNullAndOnAWindowAndTwiceInARowAndItsTallyMatches) {
  const std::string first = SaveStream({1, false});
  ASSERT_EQ(first.find("refused"), std::string::npos) << first;
  ASSERT_NE(first.find(Num(7 * kEvery) + " "), std::string::npos) << first;

  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  TempFolder pictures;
  const std::string tally = pictures.At("tally.png");
  EXPECT_EQ(SaveStream({1, true, server.Display(), true}, TallyTaker(tally)), first);
  const std::string png = ReadAll(tally);
  ASSERT_NE(png, "<missing>") << "no frame of the tally's last stage";
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/tally-level1.png", "tally");

  EXPECT_EQ(SaveStream({1, false}), first);
}
