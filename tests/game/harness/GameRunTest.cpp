// The game's suites' harness: the real game runs in a child on the injected clock, enters a room
// asked from the frame callback, and reports back as text.
#include <gtest/gtest.h>

#include <string>

#include "GameRooms.h"
#include "Support/GameRun.h"

TEST(GameRunTest, TheGameEntersARoomAskedAfterAFrameAndEndsWhenTheCallbackSaysSo) {
  const std::string report = GameRun_InChild([] {
    std::string rooms;
    const int status = GameRun_Play({}, [&](int frame) {
      rooms += std::to_string(GameRun_Room()) + " ";
      if (frame == 2) GameRun_GoToRoom(res::Main_Menu);
      return frame < 4;
    });
    return "status " + std::to_string(status) + " rooms " + rooms;
  });
  EXPECT_EQ(report, "status 0 rooms 0 0 1 1 ");
}
