// Run 1 played three times, on the null device, on GL under llvmpipe and on the null device
// again: the game's own save of the world (game_save) taken every 600 steps is the same stream
// each time, and so is the save left at the end.
#include <gtest/gtest.h>

#include <string>

#include "AcceptanceRun.h"
#include "game/replay/ReplayHarness.h"

using namespace acceptance;

namespace {

constexpr int kEvery = 600;

// The fingerprints of game_save every kEvery steps, then of the save left.
std::string SaveStream(bool gl) {
  TempFolder folder;
  const std::string left = folder.At("left.sav");
  std::string out = PlayRun({1, gl}, left, [](int frame, std::string& text) {
    if (frame % kEvery == 0) text += Num(frame) + " " + replay::Fingerprint(replay::SaveBytes()) + "\n";
  });
  return out + "left " + replay::Fingerprint(ReadAll(left)) + "\n";
}

}  // namespace

TEST(DeterminismTest, RunOneSavesTheSameWorldOnNullAndGlAndTwiceInARow) {
  const std::string first = SaveStream(false);
  ASSERT_EQ(first.find("refused"), std::string::npos) << first;
  ASSERT_NE(first.find(Num(7 * kEvery) + " "), std::string::npos) << first;
  EXPECT_EQ(SaveStream(true), first);
  EXPECT_EQ(SaveStream(false), first);
}
