/*
 * Checks the microsecond clock, the sleep that combines a timer wait with a spin, and the timing
 * source that measures frames. Each test creates a CFakeClock before it calls the timing code,
 * which then takes its time from that clock. Reading the fake clock can itself move the time, so
 * tests that expect exact values set the read step to 0.
 */
#include "Files/Run/Timing.h"

#include <gtest/gtest.h>

#include "tools/RunSupport/FakeClock.h"

namespace {

// The sleep margin outlives a test, and SleepEdges changes it, so it is put back to 10 ms on both
// sides of each test.
class TimingTest : public ::testing::Test {
 protected:
  void SetUp() override { Timing_SetSleepMargin(10); }
  void TearDown() override { Timing_SetSleepMargin(10); }
};

TEST_F(TimingTest, ClockCountsMicrosecondsFromItsStart) {
  CFakeClock clock(5000000);
  clock.SetReadStep(0);
  clock.Advance(1234);
  EXPECT_EQ(Timing_Time(), 1234);
}

TEST_F(TimingTest, NanosecondCounterDoesNotOverflowOnLongRuns) {
  // Three days of a nanosecond counter: counts * 1,000,000 would be far past 64 bits.
  CFakeClock clock(0, 1000000000);
  clock.SetReadStep(0);
  const int64_t threeDaysUs = 3LL * 24 * 3600 * 1000000;
  clock.Advance(threeDaysUs);
  EXPECT_EQ(Timing_Time(), threeDaysUs);
}

TEST_F(TimingTest, WithoutACounterTheTickCountStandsIn) {
  CFakeClock clock(7000000, 0);
  clock.SetReadStep(0);
  clock.Advance(2500);
  EXPECT_EQ(Timing_Time(), 2000);  // millisecond ticks
}

TEST_F(TimingTest, SleepUsesTheTimerForAllButTheMarginThenSpins) {
  CFakeClock clock;
  const int64_t start = Timing_Time();
  const int64_t stopped = Timing_Sleep(12666);
  ASSERT_EQ(clock.TimerWaitsMs().size(), 1u);
  EXPECT_EQ(clock.TimerWaitsMs()[0], 2);  // (12,666 - 10,000) / 1,000
  EXPECT_GE(stopped, start + 12666);
  EXPECT_LE(stopped, start + 12666 + 2);  // the spin ends at the first read past the end
}

TEST_F(TimingTest, SleepEdges) {
  struct Case {
    const char* name;
    int64_t us;
    int marginMs;
    std::vector<int64_t> timerMs;
  };
  // The timer gets the wait less the margin, in whole milliseconds. 5,000,000 us is first cut to
  // 3,000,000, and less 10,000 that leaves 2,990 ms; 16,000 us with a 3 ms margin leaves 13.
  const Case cases[] = {
      {"nothing to wait", 0, 10, {}},
      {"negative", -5, 10, {}},
      {"within the margin: spin only", 9999, 10, {}},
      {"three seconds at most", 5000000, 10, {2990}},
      {"margin from the command line", 16000, 3, {13}},
  };
  for (const Case& c : cases) {
    CFakeClock clock;
    Timing_SetSleepMargin(c.marginMs);
    Timing_Sleep(c.us);
    EXPECT_EQ(clock.TimerWaitsMs(), c.timerMs) << c.name;
    if (c.us <= 0) {
      EXPECT_EQ(clock.Reads(), 0) << c.name << ": returns before reading the clock";
    }
  }
}

TEST_F(TimingTest, ASpinEndsWhenTheClockGoesBack) {
  CFakeClock clock(1000000);
  // Each read lies 100 us before the last, so the end at start + 5,000 would never come. The spin
  // has to notice the step back to finish.
  clock.SetReadStep(-100);
  const int64_t stopped = Timing_Sleep(5000);
  EXPECT_LT(stopped, 0);
  EXPECT_LT(clock.Reads(), 5);
}

TEST_F(TimingTest, TimingSourceStepsAtItsTargetOrFollowsTheClock) {
  CFakeClock clock(1000000);
  clock.SetReadStep(0);
  CTimingSource source;
  // At 50 frames a second each update adds 1,000,000 / 50 = 20,000 us.
  source.SetFPS(50);
  clock.Advance(123456);  // a fixed step, whatever the real time
  source.Update();
  EXPECT_EQ(source.LastDelta(), 20000u);
  EXPECT_EQ(source.Elapsed(), 20000u);
  EXPECT_EQ(source.GetFPS(), 50.0);
  source.SetPaused(true);
  source.Update();
  EXPECT_EQ(source.Elapsed(), 20000u);

  // Until a real interval is measured the rate reads 30. The first update sets the starting point;
  // the second measures 25,000 us, which is 40 a second. The pause set above is still on and does
  // not stop this measuring.
  source.SetFPS(0);  // real time
  EXPECT_EQ(source.GetFPS(), 30.0);
  source.Update();
  clock.Advance(25000);
  source.Update();
  EXPECT_EQ(source.LastDelta(), 25000u);
  EXPECT_EQ(source.GetFPS(), 40.0);
}

}  // namespace
