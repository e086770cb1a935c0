// The main window on a real SDL window (offscreen video driver): made, shown, fed SDL events
// through the pump into the procedure (a user's resize as an interactive sizing), and closed by
// its close button.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>

#include "Win32/Window.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

// Writes each call from the window procedure as one line of text, so a single string comparison
// checks which calls came, with what key and in what order.
class CCallLog : public CMainWindowCalls {
 public:
  void KeyDown(int key, int, bool) override { log += "down " + std::to_string(key) + "\n"; }
  void KeyUp(int key, int) override { log += "up " + std::to_string(key) + "\n"; }
  void PostQuit() override { log += "quit\n"; }
  std::string log;
};

// Queues a window event addressed to the main window by its SDL id, so the window must exist. For
// the size events data1 is the width and data2 the height; nothing is handled until the next
// PumpMessages.
void PushWindowEvent(uint8_t id, int32_t data1 = 0, int32_t data2 = 0) {
  SDL_Event event{};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = SDL_GetWindowID(SdlWindow_Native());
  event.window.event = id;
  event.window.data1 = data1;
  event.window.data2 = data2;
  SDL_PushEvent(&event);
}

// The modifier state travels in the event itself, so the caller gives the one that fits: set on
// the press of a shift key, 0 on its release.
void PushKey(uint32_t type, SDL_Scancode scancode, SDL_Keycode keycode, uint16_t mod) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = SDL_GetWindowID(SdlWindow_Native());
  event.key.keysym.scancode = scancode;
  event.key.keysym.sym = keycode;
  event.key.keysym.mod = mod;
  SDL_PushEvent(&event);
}

TEST(MainWindowOnSdl, OpensTakesInputAndCloses) {
  // Set before the backend starts, as SDL reads the variable when it initialises video.
  ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  auto backend = SdlWindow_MakeBackend();
  ASSERT_TRUE(backend->Start());
  HostWindow_UseBackend(std::move(backend));
  CCallLog calls;
  MainWindow_SetCalls(&calls);

  MainWindowSettings settings;
  settings.infoFlags = MAINWINDOW_INFO_SIZEABLE;
  settings.caption = "Main window";
  MainWindow_Create(480, 270, settings);
  ASSERT_TRUE(MainWindow_Exists());
  ASSERT_NE(nullptr, SdlWindow_Native());
  EXPECT_STREQ("Main window", SDL_GetWindowTitle(SdlWindow_Native()));
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow_Native()) & SDL_WINDOW_RESIZABLE);
  ASSERT_TRUE(MainWindow_ShowPending());
  EXPECT_EQ(0, g_DisplayResetCountdown) << "the first show's size message is ignored";

  PushKey(SDL_KEYDOWN, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, KMOD_RSHIFT);
  PushKey(SDL_KEYUP, SDL_SCANCODE_RSHIFT, SDLK_RSHIFT, 0);
  HostWindow_Get().PumpMessages();
  // One right shift key makes two calls each way, 16 and then 161.
  EXPECT_EQ("down 16\ndown 161\nup 16\nup 161\n", calls.log);

  HostWindow_Get().SetClientSize(500, 300);
  HostWindow_Get().PumpMessages();
  EXPECT_EQ(10, g_DisplayResetCountdown);
  EXPECT_EQ(500, g_PendingWindowSize.width);
  EXPECT_EQ(300, g_PendingWindowSize.height);

  // The user sizes the window to no height: SDL's size change and its resized event.
  g_DisplayResetCountdown = 0;
  // With the countdown cleared, the 10 expected below can come only from this sizing. The height
  // of 0 is raised to 1, so 640 x 0 is pending as 640 x 1.
  PushWindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 640, 0);
  PushWindowEvent(SDL_WINDOWEVENT_RESIZED, 640, 0);
  HostWindow_Get().PumpMessages();
  EXPECT_EQ(10, g_DisplayResetCountdown);
  EXPECT_EQ(640, g_PendingWindowSize.width);
  EXPECT_EQ(1, g_PendingWindowSize.height);

  // Drops the key lines, leaving the close button's call alone in the log.
  calls.log.clear();
  PushWindowEvent(SDL_WINDOWEVENT_CLOSE);
  HostWindow_Get().PumpMessages();
  EXPECT_EQ("quit\n", calls.log);
  EXPECT_FALSE(MainWindow_Exists());
  EXPECT_EQ(nullptr, SdlWindow_Native());

  // The log is a local of this test, so the window code must let go of it before it is destroyed.
  MainWindow_SetCalls(nullptr);
  HostWindow_Stop();
}

}  // namespace
