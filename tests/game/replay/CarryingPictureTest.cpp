// A frame of the first level's record on a real X window (an Xvfb server of the test's own, GL on
// llvmpipe), saved by the game's screen_save while she carries the first cat, matches the
// committed golden picture.
#include <gtest/gtest.h>

#include <string>

#include "ReplayFixture.h"
#include "Support/GoldenImage.h"
#include "Support/XvfbServer.h"
#include "tools/RunSupport/ScopedEnv.h"

using namespace replay;

namespace {

// Steps after she lifts the first cat: she is walking with it along row 17.
constexpr int kStepsIntoTheCarry = 40;

}  // namespace

TEST(CarryingPictureTest, HerCarryingACatOnScreenMatchesTheGoldenPicture) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1280, 1024)) << server.Error();
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  int lifted = -1;
  const std::string png =
      PlayRecordOnDisplay(RecordPath("opening_level"), server.Display(), kOpeningLevel,
                          "no frame of her carrying a cat", [&](int frame, std::string& picture) {
                            CInstance* heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
                            if (lifted < 0 && heroine && GameRun_Room() == kOpeningLevel &&
                                GameRun_SlotReal(heroine, kSlot_ObjectCarried) >= 0) {
                              lifted = frame;
                            }
                            if (lifted >= 0 && frame + 1 >= lifted + kStepsIntoTheCarry) GameRun_DrawNextFrame();
                            if (lifted < 0 || frame < lifted + kStepsIntoTheCarry) return true;
                            picture = WrittenByBuiltin("screen_save", "carrying.png");
                            return false;
                          });
  ExpectPngMatchesGolden(png, std::string(GOLDEN_DIR) + "/carrying.png", "carrying");
}
