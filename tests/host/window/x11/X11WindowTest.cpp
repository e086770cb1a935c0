// The SDL window back end on a real X server (the test's own Xvfb) with the "x11" video driver:
// the window is mapped, takes its frames and sizes, reports the screen, and goes away.
#include <SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "Support/XvfbServer.h"
#include "host/window/sdl/SdlWindow.h"
#include "tools/RunSupport/ScopedEnv.h"

// SDL's X11 driver opens a D-Bus connection (screen saver, input methods) whose library keeps
// a buffer for the life of the process.
extern "C" const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

std::vector<WindowMessage> g_received;

intptr_t Record(const WindowMessage& message) {
  g_received.push_back(message);
  return 0;
}

// Pumps until a message of the kind arrives; the X server answers in its own time, so this waits
// for the event, bounded by a generous minute.
bool PumpUntil(IWindowBackend& backend, WindowMessageKind kind) {
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < giveUp) {
    g_received.clear();
    backend.PumpMessages();
    for (const WindowMessage& m : g_received) {
      if (m.kind == kind) return true;
    }
    SDL_Delay(10);
  }
  return false;
}

TEST(X11Window, OpensARealWindowOnAnXServer) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(1024, 768)) << server.Error();
  ScopedEnv displayName("DISPLAY", server.Display().c_str());
  ScopedEnv driver("SDL_VIDEODRIVER", "x11");

  auto backend = SdlWindow_MakeBackend();
  ASSERT_TRUE(backend->Start()) << SDL_GetError();
  EXPECT_STREQ("x11", SDL_GetCurrentVideoDriver());

  HostDisplayInfo display;
  ASSERT_TRUE(backend->GetDisplay(0, display));
  EXPECT_EQ(1024, display.bounds.right - display.bounds.left);
  EXPECT_EQ(768, display.bounds.bottom - display.bounds.top);
  EXPECT_EQ(24, display.bitsPerPixel);
  EXPECT_FALSE(backend->GetDisplayModes(0).empty());

  WindowOpenParams params;
  params.clientWidth = 320;
  params.clientHeight = 240;
  params.caption = "X11 window";
  params.handler = &Record;
  ASSERT_TRUE(backend->Open(params));
  SDL_Window* const window = SdlWindow_Native();
  ASSERT_NE(nullptr, window);
  EXPECT_TRUE(SdlWindow_HasOpenGL()) << "the GL device makes its context on this window";

  backend->Show();
  ASSERT_TRUE(PumpUntil(*backend, WindowMessageKind::Size)) << "the window is never shown";
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
  EXPECT_EQ(320, backend->GetClientSize().width);
  EXPECT_EQ(240, backend->GetClientSize().height);

  backend->SetFrame(WindowFrame::Sizeable);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
  backend->SetFrame(WindowFrame::Borderless);
  EXPECT_TRUE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_RESIZABLE);
  backend->SetFrame(WindowFrame::Fixed);
  EXPECT_FALSE(SDL_GetWindowFlags(window) & SDL_WINDOW_BORDERLESS);

  backend->SetClientSize(400, 300);
  backend->PumpMessages();
  EXPECT_EQ(400, backend->GetClientSize().width);
  EXPECT_EQ(300, backend->GetClientSize().height);

  backend->SetCaption("renamed");
  EXPECT_STREQ("renamed", SDL_GetWindowTitle(window));
  for (size_t i = 0; i < size_t(WindowCursor::Count); ++i) backend->SetCursor(WindowCursor(i));
  backend->BringToFront();

  g_received.clear();
  backend->Destroy();
  EXPECT_EQ(nullptr, SdlWindow_Native());
  ASSERT_EQ(1u, g_received.size());
  EXPECT_EQ(WindowMessageKind::Destroy, g_received[0].kind);
  backend->Stop();
}

// Unasked, SDL would fall back to its offscreen driver, and the run would go on unseen.
TEST(X11Window, WithNoDesktopAnsweringAndNoDriverAskedForTheBackEndDoesNotStart) {
  ScopedEnv displayName("DISPLAY", ":4093");  // no server there
  ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
  ScopedEnv driver("SDL_VIDEODRIVER", nullptr);
  auto backend = SdlWindow_MakeBackend();
  EXPECT_FALSE(backend->Start()) << "started on " << SDL_GetCurrentVideoDriver();
  backend->Stop();
}

// SDL's own fallback would show an X11 box reading the offscreen display as an X one: a crash.
TEST(X11Window, AMessageBoxOnTheOffscreenDriverIsRefusedEvenWithAnXServerAtHand) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(800, 600)) << server.Error();
  ScopedEnv displayName("DISPLAY", server.Display().c_str());
  ScopedEnv driver("SDL_VIDEODRIVER", "offscreen");
  auto backend = SdlWindow_MakeBackend();
  ASSERT_TRUE(backend->Start()) << SDL_GetError();
  EXPECT_FALSE(backend->ShowMessageBox("Error", "shown to nobody", HostMessageBoxIcon::Error));
  backend->Stop();
}

}  // namespace
