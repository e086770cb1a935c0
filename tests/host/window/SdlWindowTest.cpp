// A real SDL window under the offscreen video driver: it opens, its pump turns pushed SDL events
// into messages for its handler, and it closes.
#include "host/window/sdl/SdlWindow.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "Support/WindowTestSupport.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

// The fixture starts an SDL back end before a test and stops it afterwards. Events in SDL's queue
// come out of PumpMessages as calls to Record, which appends them to g_received, and the tests
// compare described messages with that list. The list is global because the handler is a plain
// function with no link to the fixture, so SetUp clears it, and a test clears it again to drop the
// messages of opening and showing.
std::vector<WindowMessage> g_received;

intptr_t Record(const WindowMessage& message) {
  g_received.push_back(message);
  return 0;
}

class SdlWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_received.clear();
    m_backend = SdlWindow_MakeBackend();
    // A fatal failure here skips the test body, but GoogleTest still runs TearDown, so Stop is
    // also called on a back end whose Start failed.
    ASSERT_TRUE(m_backend->Start()) << SDL_GetError();
  }
  void TearDown() override { m_backend->Stop(); }

  WindowOpenParams Params(int width, int height) {
    WindowOpenParams params;
    params.clientWidth = width;
    params.clientHeight = height;
    params.caption = "Window test";
    params.handler = &Record;
    return params;
  }

  // Needs an open window, since the ID comes from SdlWindow_Native. SDL_PushEvent returns 1 when
  // the event is queued, 0 when a filter drops it and a negative value on error, so comparing with
  // 1 catches both failures.
  void Push(SDL_Event event) {
    event.key.windowID = SDL_GetWindowID(SdlWindow_Native());  // every event kind keeps it here
    ASSERT_EQ(1, SDL_PushEvent(&event)) << SDL_GetError();
  }

  // Members are built before SetUp runs, so the driver is already named when Start is called;
  // being declared first, it also outlives m_backend.
  ScopedEnv m_driver{"SDL_VIDEODRIVER", "offscreen"};
  std::unique_ptr<IWindowBackend> m_backend;
};

TEST_F(SdlWindowTest, OpensShowsAndClosesAWindow) {
  ASSERT_TRUE(m_backend->Open(Params(320, 200)));
  ASSERT_NE(nullptr, SdlWindow_Native());
  EXPECT_TRUE(m_backend->IsOpen());
  EXPECT_EQ(320, m_backend->GetClientSize().width);
  EXPECT_EQ(200, m_backend->GetClientSize().height);
  EXPECT_TRUE(SDL_GetWindowFlags(SdlWindow_Native()) & SDL_WINDOW_HIDDEN);

  m_backend->Show();
  m_backend->PumpMessages();
  EXPECT_FALSE(SDL_GetWindowFlags(SdlWindow_Native()) & SDL_WINDOW_HIDDEN);
  // Being shown plays the size message of a newly shown window.
  ASSERT_FALSE(g_received.empty());
  // Only the first message is compared, so others may follow it.
  EXPECT_EQ(DescribeMessage(Message(WindowMessageKind::Size, int32_t(WindowSizeKind::Restored), 320, 200)),
            DescribeMessage(g_received.front()));

  g_received.clear();
  m_backend->Destroy();
  EXPECT_FALSE(m_backend->IsOpen());
  EXPECT_EQ(nullptr, SdlWindow_Native());
  EXPECT_EQ(DescribeMessages({Message(WindowMessageKind::Destroy)}), DescribeMessages(g_received));
}

TEST_F(SdlWindowTest, PumpDeliversPushedEventsAsMessages) {
  ASSERT_TRUE(m_backend->Open(Params(640, 480)));
  // Drains what opening the window queued, so that the count of 4 below covers the pushed events
  // alone.
  m_backend->PumpMessages();
  g_received.clear();

  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.scancode = SDL_SCANCODE_RSHIFT;
  key.key.keysym.sym = SDLK_RSHIFT;
  key.key.keysym.mod = KMOD_RSHIFT;
  Push(key);
  SDL_Event button{};
  button.type = SDL_MOUSEBUTTONDOWN;
  button.button.button = SDL_BUTTON_RIGHT;
  button.button.x = 12;
  button.button.y = 34;
  Push(button);
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The event is zeroed, so this one character is already a terminated string.
  text.text.text[0] = 'z';
  Push(text);
  SDL_Event close{};
  close.type = SDL_WINDOWEVENT;
  close.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(close);

  EXPECT_EQ(4, m_backend->PumpMessages());
  const uint16_t rightShift = SDL_SCANCODE_RSHIFT;
  // Messages must arrive in push order. Right Shift comes as 16, with its side told by the scan
  // code and the extra key state flag, and SDL's right button, number 3, comes as 2.
  EXPECT_EQ(DescribeMessages({
                Message(WindowMessageKind::KeyDown, 16, 0, 0, 0, rightShift,
                        WINDOW_KEYSTATE_SHIFT | WINDOW_KEYSTATE_RIGHT_SHIFT),
                Message(WindowMessageKind::ButtonDown, 2, 12, 34),
                Message(WindowMessageKind::Char, 'z'),
                Message(WindowMessageKind::Close),
            }),
            DescribeMessages(g_received));
}

TEST_F(SdlWindowTest, SizeFrameAndDisplays) {
  ASSERT_TRUE(m_backend->Open(Params(640, 480)));
  m_backend->Show();
  m_backend->PumpMessages();
  g_received.clear();

  // A size change made by the program is reported like one made by the user.
  m_backend->SetClientSize(800, 600);
  m_backend->PumpMessages();
  EXPECT_EQ(800, m_backend->GetClientSize().width);
  EXPECT_EQ(600, m_backend->GetClientSize().height);
  ASSERT_FALSE(g_received.empty());
  EXPECT_EQ(DescribeMessage(Message(WindowMessageKind::Size, int32_t(WindowSizeKind::Restored), 800, 600)),
            DescribeMessage(g_received.back()));

  // The offscreen driver keeps no frame of its own (the X11 test checks the window's flags).
  m_backend->SetFrame(WindowFrame::Sizeable);
  EXPECT_EQ(WindowFrame::Sizeable, m_backend->GetFrame());

  ASSERT_GE(m_backend->GetDisplayCount(), 1);
  HostDisplayInfo display;
  ASSERT_TRUE(m_backend->GetDisplay(0, display));
  EXPECT_GT(display.bounds.right - display.bounds.left, 0);
  // Valid indexes end at the count minus one, so the count itself is the first that must be
  // refused.
  EXPECT_FALSE(m_backend->GetDisplay(m_backend->GetDisplayCount(), display));
  EXPECT_FALSE(m_backend->GetDisplayModes(0).empty());
  EXPECT_TRUE(m_backend->GetDisplayModes(-1).empty());

  // Every cursor shape can be asked for, the hidden one too.
  for (size_t i = 0; i < size_t(WindowCursor::Count); ++i) m_backend->SetCursor(WindowCursor(i));
}

TEST_F(SdlWindowTest, SecondOpenIsRefused) {
  ASSERT_TRUE(m_backend->Open(Params(64, 64)));
  EXPECT_FALSE(m_backend->Open(Params(64, 64)));
  EXPECT_TRUE(m_backend->IsOpen());
}

}  // namespace
