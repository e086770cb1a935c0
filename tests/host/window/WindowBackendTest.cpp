// The back end is chosen once: the environment names one, or the table is tried in order.
#include "host/window/Window.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

class WindowBackendChoice : public ::testing::Test {
 protected:
  void SetUp() override { setenv("SDL_VIDEODRIVER", "offscreen", 1); }
  void TearDown() override {
    HostWindow_Stop();
    unsetenv("QUORVEL_WINDOW");
  }
};

TEST_F(WindowBackendChoice, EnvironmentNamesTheBackend) {
  setenv("QUORVEL_WINDOW", "null", 1);
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
  // Chosen once: a later start keeps it.
  setenv("QUORVEL_WINDOW", "sdl", 1);
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, UnknownNameTriesTheTableInOrder) {
  setenv("QUORVEL_WINDOW", "no-such-backend", 1);
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("sdl"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, SdlThatCannotStartFallsBackToNull) {
  setenv("SDL_VIDEODRIVER", "no-such-driver", 1);
  ASSERT_TRUE(HostWindow_Start());
  EXPECT_EQ(std::string("null"), HostWindow_BackendName());
}

TEST_F(WindowBackendChoice, GetStartsOnFirstUse) {
  setenv("QUORVEL_WINDOW", "null", 1);
  EXPECT_EQ(nullptr, HostWindow_Backend());
  EXPECT_STREQ("null", HostWindow_Get().Name());
  HostWindow_Stop();
  EXPECT_STREQ("", HostWindow_BackendName());
}

}  // namespace
