// The real game from its start, untouched: the splash room, then the title room until its main
// menu has been open a while. Every function the run reaches is the game's own, so no notice of
// a function that is not built appears, and nothing fails at run time.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "GameAssets.h"
#include "GameRooms.h"
#include "Support/RuntimeErrorCapture.h"
#include "tools/RunSupport/GameRun.h"

namespace {

constexpr int kStepsWithTheMenu = 300;
constexpr int kFrameLimit = 1200;

TEST(RealGameStartTest, TheSplashAndTheTitleRunWithoutNoticesOfMissingCodeOrErrors) {
  const std::string report = GameRun_InChild([] {
    testing::internal::CaptureStderr();
    std::string rooms;
    int lastRoom = -1, menuSteps = 0;
    {
      RuntimeErrorCapture errors;
      GameRun_Play({}, [&](int frame) {
        if (GameRun_Room() != lastRoom) {
          lastRoom = GameRun_Room();
          rooms += std::to_string(lastRoom) + " ";
        }
        if (!GameRun_Instances(res::obj_baseMenu).empty()) ++menuSteps;
        return menuSteps < kStepsWithTheMenu && frame < kFrameLimit;
      });
      rooms += "| errors: " + errors.All();
    }
    std::string notices;
    std::istringstream said(testing::internal::GetCapturedStderr());
    for (std::string line; std::getline(said, line);) {
      if (line.rfind("GAME: ", 0) == 0) notices += line + "\n";
    }
    return "rooms " + rooms + "| menu steps " + std::to_string(menuSteps) + "\n" + notices;
  });
  EXPECT_EQ(report, "rooms 0 1 | errors: | menu steps 300\n");
}

}  // namespace
