// The back end is chosen once: the environment names one, or the table is tried in order.
#include "host/window/Window.h"

#include <gtest/gtest.h>

#include <string>

#include "tools/RunSupport/ScopedEnv.h"

namespace {

// Checks which back end HostWindow_Start settles on as the environment changes. The choice
// outlives a single call, so TearDown stops it and lets the next test choose afresh. The two
// members set a base of offscreen SDL and no named back end, which a test overrides with its own
// ScopedEnv.
class WindowBackendChoice : public ::testing::Test {
 protected:
  void TearDown() override { HostWindow_Stop(); }
  ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
  ScopedEnv m_choice{"QUORVEL_WINDOW", nullptr};
};

TEST_F(WindowBackendChoice, EnvironmentNamesTheBackend) {
  {
    ScopedEnv choice("QUORVEL_WINDOW", "null");
    ASSERT_TRUE(HostWindow_Start());
  }
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
  // Chosen once: a later start keeps it.
  ScopedEnv choice("QUORVEL_WINDOW", "sdl");
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, UnknownNameTriesTheTableInOrder) {
  ScopedEnv choice("QUORVEL_WINDOW", "no-such-backend");
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("sdl"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, SdlThatCannotStartFallsBackToNull) {
  // No back end is named here, so sdl is tried first and its failed start moves the choice on.
  ScopedEnv driver("SDL_VIDEODRIVER", "no-such-driver");
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, GetStartsOnFirstUse) {
  ScopedEnv choice("QUORVEL_WINDOW", "null");
  // This must come before HostWindow_Get, which starts a back end; HostWindow_Backend only
  // reports.
  EXPECT_EQ(nullptr, HostWindow_Backend());
  EXPECT_STREQ("null", HostWindow_Get().Name());
  HostWindow_Stop();
  EXPECT_STREQ("", HostWindow_BackendName());
}

}  // namespace
