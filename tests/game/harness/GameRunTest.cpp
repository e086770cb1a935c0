// The game's suites' harness: the real game runs in a child on the injected clock, enters a room
// asked from the frame callback, and reports back as text.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"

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

// What a child prints on standard error comes back beside its report, however much it is: a
// child that fills the error pipe before it reports is read as it goes, never left waiting.
TEST(GameRunTest, AChildsStandardErrorComesBackBesideItsReportWhateverItsSize) {
  const std::string lines(1 << 20, 'e');
  std::string said = "<untouched>";
  const std::string report = GameRun_InChild(
      [&] {
        std::fputs(lines.c_str(), stderr);
        return std::string("reported");
      },
      &said);
  EXPECT_EQ(report, "reported");
  EXPECT_EQ(said.size(), lines.size());
  EXPECT_EQ(said.find_first_not_of('e'), std::string::npos);
}
