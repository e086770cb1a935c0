#include "Files/Run/MainLoop.h"

#include <gtest/gtest.h>

#include <vector>

#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/CommandLine.h"
#include "Win32/WinMain.h"
#include "tools/RunSupport/FakeClock.h"

namespace {

constexpr int64_t kWorkUs = 4000;

class MainLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Timing_SetSleepMargin(10);
    g_RunOptions.manualVSync = false;
    g_RunFlag = true;
    NewRoom = kNewRoomNone;
  }
  void TearDown() override {
    g_RunOptions.manualVSync = false;
    g_RunFlag = false;
    Run_ForgetQuit();  // a quit taken here would end the later suites' long loops
  }
};

TEST_F(MainLoopTest, SleepTimeOfAFrame) {
  struct Case {
    int rate;
    int64_t elapsedUs;
    int64_t sleepUs;
  };
  const Case cases[] = {
      {60, 4000, 12666},                   // 16,666.67 - 4,000, truncated
      {60, 20000, 0},                      // the step took longer than the frame
      {30, 0, 33333},    {1, 0, 1000000},  // at most a second
      {1000000, 0, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MainLoop_SleepTime(c.rate, c.elapsedUs), c.sleepUs) << "rate " << c.rate << ", work " << c.elapsedUs;
  }
}

TEST_F(MainLoopTest, AFrameAtSpeed60With4000usOfWorkSleeps12666us) {
  CFakeClock clock(10000000);
  Run_EnterMainLoop();
  clock.Advance(kWorkUs - 1);  // the main loop's own clock read moved it by 1
  clock.ClearRecord();
  const int64_t before = clock.NowUs();
  MainLoop_Frame();
  EXPECT_EQ(MainLoop_FrameRate(), 60);  // no current room
  EXPECT_EQ(MainLoop_LastSleepTime(), 12666);
  ASSERT_EQ(clock.TimerWaitsMs(), std::vector<int64_t>{2});
  // The timer took 2,000 us; the spin covered the rest of the 12,666.
  EXPECT_GE(clock.NowUs() - before, 12666);
  EXPECT_LT(clock.NowUs() - before, 12666 + 100);
}

TEST_F(MainLoopTest, FramesPerSecondChangeOnlyOnWholeSecondsOfTheClock) {
  CFakeClock clock;
  clock.Advance(500000);  // half a second in: the first count covers only the rest of it
  Run_EnterMainLoop();
  std::vector<int> seen;
  int64_t lastSecond = clock.NowUs() / 1000000;
  for (int frame = 0; frame < 150; ++frame) {
    clock.Advance(kWorkUs);
    const int before = MainLoop_Fps();
    MainLoop_Frame();
    const int64_t second = Timing_Time() / 1000000;
    if (MainLoop_Fps() != before) {
      EXPECT_GT(second, lastSecond) << "fps changed inside a second at frame " << frame;
      seen.push_back(MainLoop_Fps());
    }
    lastSecond = second;
  }
  ASSERT_GE(seen.size(), 2u);
  EXPECT_GE(seen[0], 29);  // the first half second
  EXPECT_LE(seen[0], 31);
  EXPECT_GE(seen[1], 59);  // a whole second at 60
  EXPECT_LE(seen[1], 61);
}

TEST_F(MainLoopTest, ManualVSyncNeverSleeps) {
  CFakeClock clock(1000000);
  g_RunOptions.manualVSync = true;
  Run_EnterMainLoop();
  clock.ClearRecord();
  const int64_t before = clock.NowUs();
  for (int frame = 0; frame < 10; ++frame) MainLoop_Frame();
  EXPECT_TRUE(clock.TimerWaitsMs().empty());
  EXPECT_EQ(MainLoop_LastSleepTime(), 0);
  EXPECT_LT(clock.NowUs() - before, 1000);  // no spin either
}

TEST_F(MainLoopTest, StopRequestsEndTheRun) {
  CFakeClock clock(1000000);
  Run_EnterMainLoop();
  for (const int32_t request : {kNewRoomEndGame, kNewRoomStopRun}) {
    g_RunFlag = true;
    NewRoom = request;
    MainLoop_Frame();
    EXPECT_FALSE(g_RunFlag) << request;
  }
  g_RunFlag = true;
  NewRoom = -7;  // no such request: dropped rather than taken for a room
  MainLoop_Frame();
  EXPECT_TRUE(g_RunFlag);
  EXPECT_EQ(NewRoom, kNewRoomNone);
}

TEST_F(MainLoopTest, APendingLaunchStopsTheRunAtTheEndOfTheFrame) {
  CFakeClock clock(1000000);
  Run_EnterMainLoop();
  Runner_SetPendingLaunch("/games/next.win", "", "");
  MainLoop_Frame();
  EXPECT_FALSE(g_RunFlag);
  EXPECT_EQ(NewRoom, kNewRoomStopRun);
  Runner_SetPendingLaunch(nullptr, nullptr, nullptr);
}

TEST_F(MainLoopTest, AQuitDuringTheWaitEndsTheFrameBeforeTheStep) {
  CFakeClock clock(1000000);
  Run_EnterMainLoop();
  clock.Advance(kWorkUs);
  PostQuit();  // the pump inside the wait sees it
  MainLoop_Frame();
  EXPECT_FALSE(g_RunFlag);
  EXPECT_EQ(MainLoop_Fps(), 0);
}

}  // namespace
