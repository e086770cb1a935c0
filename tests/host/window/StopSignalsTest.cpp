// Stop signals: the first SIGINT, SIGTERM or SIGHUP becomes one Close message that the window
// back end's pump delivers once a window is open; a second one ends the process at once.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <vector>

#include "Support/LogCapture.h"
#include "host/window/null/NullWindow.h"

namespace {

// The tests raise real signals in a process and watch what becomes of them, either through
// CNullWindow, whose pump calls RecordMessage to note the kind in g_kinds, or through the way a
// child process ends. Signal handling belongs to the whole process, so the fixture saves it before
// a test and restores it afterwards.
std::vector<WindowMessageKind> g_kinds;

intptr_t RecordMessage(const WindowMessage& message) {
  g_kinds.push_back(message.kind);
  return 0;
}

class StopSignalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // With a null new action, sigaction only reads the current one.
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], nullptr, &m_saved[i]);
    g_kinds.clear();
  }
  void TearDown() override {
    for (size_t i = 0; i < std::size(kSignals); ++i) sigaction(kSignals[i], &m_saved[i], nullptr);
  }
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
  struct sigaction m_saved[std::size(kSignals)] = {};
};

TEST_F(StopSignalsTest, TheFirstSignalBecomesOneCloseOnceAWindowIsOpen) {
  for (const int signalNumber : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signalNumber);
    g_kinds.clear();
    // Called again in each round so that the round's signal counts as a first one.
    HostWindow_CatchStopSignals();
    CNullWindow window;
    ASSERT_EQ(std::raise(signalNumber), 0);
    EXPECT_EQ(window.PumpMessages(), 0) << "no window to close yet: the request waits";

    WindowOpenParams params;
    params.handler = &RecordMessage;
    ASSERT_TRUE(window.Open(params));
    RunnerLogCapture log;
    EXPECT_EQ(window.PumpMessages(), 1);
    EXPECT_EQ(window.PumpMessages(), 0) << "one signal, one close";
    EXPECT_EQ(g_kinds, std::vector<WindowMessageKind>{WindowMessageKind::Close});
    EXPECT_TRUE(log.Contains("] received; closing the window\n")) << log.Text();
  }
}

TEST_F(StopSignalsTest, ASecondSignalEndsTheProcessAtOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        HostWindow_CatchStopSignals();
        std::raise(SIGTERM);
        std::raise(SIGINT);
        std::exit(0);
      },
      ::testing::KilledBySignal(SIGINT), "");
}

}  // namespace
