// The window operations scripts ask for: the full-screen switch and the size request with their
// reset countdown, sizes cut to the largest back buffer, the cursor constants, the values kept
// for the window (caption, colour, limits, position) and the mouse moved only with the focus.
#include "Files/Graphics/Graphics_Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Options/OptionFlags.h"
#include "Support/LogCapture.h"
#include "Support/RecordingGraphics.h"
#include "Win32/Window.h"
#include "host/window/null/NullWindow.h"

namespace {

// Drives the window functions against an 800 x 600 main window on the null back end, and reads the
// results from three places: the getters, the back end itself, and globals such as
// g_PendingWindowSize and g_DisplayResetCountdown. A size or full-screen request only records what
// is wanted and starts the countdown; apart from the one test that calls GR_D3D_Reset itself, no
// frame runs here to carry it out. Because those globals outlive a test, SetUp gives the windowed
// state known values and TearDown puts back what the tests change.
class WindowOperationsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto window = std::make_unique<CNullWindow>();
    // Taken before the move gives the back end away; the tests look at it through this pointer,
    // which owns nothing.
    m_window = window.get();
    // Has to come before MainWindow_Create, so that the window is made on this back end.
    HostWindow_UseBackend(std::move(window));
    m_savedOptions = Option_Flags();
    m_savedWindowSize = WindowSize;
    m_savedColour = Window_GetColour();
    MainWindow_Create(800, 600, MainWindowSettings{});
    ASSERT_TRUE(MainWindow_Exists());
    g_ClientSize = {800, 600};
    IsFullscreen = false;
    SavedWindowedSize = {-1, -1};
  }
  void TearDown() override {
    IsFullscreen = false;
    SavedWindowedSize = {-1, -1};
    WindowSize = m_savedWindowSize;
    g_DisplayResetCountdown = 0;
    // -1 x -1 means that no size is pending.
    g_PendingWindowSize = {-1, -1};
    g_HasFocus = true;
    Option_SetFlags(m_savedOptions);
    // The colour outside the drawn area, which later suites' pictures show.
    Window_SetColour(m_savedColour);
    HostWindow_Stop();
  }

  CNullWindow* m_window = nullptr;
  uint32_t m_savedOptions = 0;
  uint32_t m_savedColour = 0;
  WindowExtent m_savedWindowSize{};
};

TEST_F(WindowOperationsTest, FullScreenIsAskedForAtTheNextFrame) {
  // Switching to full screen copies this size into SavedWindowedSize, so it is given a known value
  // first.
  WindowSize = {800, 600};
  Window_SetFullscreen(false);
  EXPECT_EQ(0, g_DisplayResetCountdown) << "already windowed: no reset";
  Window_SetFullscreen(true);
  EXPECT_TRUE(Window_GetFullscreen());
  EXPECT_EQ(1, g_DisplayResetCountdown);
  EXPECT_EQ(800, SavedWindowedSize.width);
  EXPECT_EQ(600, SavedWindowedSize.height);
  // Cleared by hand, as no frame runs to use it up; a leftover 1 would look like a new request
  // below.
  g_DisplayResetCountdown = 0;
  Window_SetFullscreen(true);
  EXPECT_EQ(0, g_DisplayResetCountdown) << "already full screen: no reset";
  Window_SetFullscreen(false);
  EXPECT_FALSE(Window_GetFullscreen());
  EXPECT_EQ(1, g_DisplayResetCountdown);
}

TEST_F(WindowOperationsTest, SizeRequestsAndTheirCountdown) {
  struct Case {
    const char* name;
    int32_t width, height;
    int32_t countdownBefore;
    bool fullScreen;
    int32_t countdownAfter;
    WindowExtent pending;
  };
  // An accepted new size raises the countdown to 10 but never shortens it: 4 becomes 10, 12 stays
  // 12, and 1 stays 1 because the reset is already due. The current size and full screen still
  // record the pending size without starting a countdown, while a width or height of 0 or below
  // records nothing.
  const Case cases[] = {
      {"a new size", 1024, 768, 0, false, 10, {1024, 768}},
      {"the current size", 800, 600, 0, false, 0, {800, 600}},
      {"a running countdown starts again", 1024, 768, 4, false, 10, {1024, 768}},
      {"a reset due at the next frame stays due", 1024, 768, 1, false, 1, {1024, 768}},
      {"a longer countdown is kept", 1024, 768, 12, false, 12, {1024, 768}},
      {"full screen", 1024, 768, 0, true, 0, {1024, 768}},
      {"zero width", 0, 768, 0, false, 0, {-1, -1}},
      {"negative height", 1024, -3, 0, false, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share these globals, so each one sets its own starting point.
    g_PendingWindowSize = {-1, -1};
    g_DisplayResetCountdown = c.countdownBefore;
    IsFullscreen = c.fullScreen;
    Window_SetSize(c.width, c.height);
    EXPECT_EQ(c.countdownAfter, g_DisplayResetCountdown);
    EXPECT_EQ(c.pending.width, g_PendingWindowSize.width);
    EXPECT_EQ(c.pending.height, g_PendingWindowSize.height);
  }
}

TEST_F(WindowOperationsTest, SizesBeyondTheLargestBackBufferAreCut) {
  const CRecordingGraphics graphics(800, 600);
  const WindowExtent largest = GR_D3D_LargestBackBuffer();
  ASSERT_GT(largest.width, 0);
  // Each side is cut by itself: the width drops to the largest, the height of 300 passes
  // unchanged.
  Window_SetSize(largest.width + 5000, 300);
  EXPECT_EQ(largest.width, g_PendingWindowSize.width);
  EXPECT_EQ(300, g_PendingWindowSize.height);
  // A size the user gave the window is cut at the reset that makes its back buffer.
  g_PendingWindowSize = {400, largest.height * 2};
  // The pending size was written directly, past the cut in Window_SetSize, so this shows the
  // reset's own cut.
  EXPECT_TRUE(GR_D3D_Reset());
  EXPECT_EQ(400, WindowSize.width);
  EXPECT_EQ(largest.height, WindowSize.height);
}

TEST_F(WindowOperationsTest, CursorConstantsShowTheirShapes) {
  Option_SetFlags(m_savedOptions | OPTION_SHOW_CURSOR);
  struct Case {
    int32_t constant;
    WindowCursor shown;
  };
  const Case cases[] = {
      {-20, WindowCursor::Help},    {-5, WindowCursor::None},         {-1, WindowCursor::None},
      {-10, WindowCursor::UpArrow}, {-19, WindowCursor::AppStarting}, {-21, WindowCursor::Hand},
      {-16, WindowCursor::No},      {-22, WindowCursor::SizeAll},     {0, WindowCursor::Arrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.constant);
    Window_SetCursor(c.constant);
    EXPECT_EQ(c.constant, Window_GetCursor());
    EXPECT_EQ(c.shown, m_window->Cursor());
  }
  // Constants that name no shape are kept and change nothing else.
  Window_SetCursor(-3);
  // One step outside either end of the table above, which runs from -22 to 0; the cross set by -3
  // must stay.
  for (const int32_t unnamed : {1, -23}) {
    Window_SetCursor(unnamed);
    EXPECT_EQ(unnamed, Window_GetCursor());
    EXPECT_EQ(WindowCursor::Cross, m_window->Cursor());
  }
  // With the show-cursor option off only the constant is kept.
  Option_SetFlags(m_savedOptions & ~uint32_t(OPTION_SHOW_CURSOR));
  Window_SetCursor(-20);
  EXPECT_EQ(-20, Window_GetCursor());
  EXPECT_EQ(WindowCursor::Cross, MainWindow_CurrentCursor());
}

TEST_F(WindowOperationsTest, KeptValuesReachTheWindow) {
  Window_SetCaption("Level 1", false);
  EXPECT_EQ("Level 1", m_window->Caption());
  // A null caption is kept as an empty string, so the getter still returns a readable pointer.
  Window_SetCaption(nullptr, false);
  EXPECT_STREQ("", Window_GetCaption());
  EXPECT_EQ("", m_window->Caption());

  // Only the low 24 bits are kept: 0x12345678 becomes 0x345678.
  Window_SetColour(0x12345678u);
  EXPECT_EQ(0x345678u, Window_GetColour());

  Window_SetMinWidth(200);
  Window_SetMaxHeight(900);
  Window_SetMinHeight(-4);
  EXPECT_EQ(200, m_window->MinimumSize().width);
  EXPECT_EQ(0, m_window->MinimumSize().height) << "a limit of 0 or below is off";
  EXPECT_EQ(900, m_window->MaximumSize().height);

  // The position is readable at once, while the size waits as a pending request and leaves the
  // default size at 800 x 600.
  Window_SetRectangle(30, 40, 1000, 700);
  EXPECT_EQ(30, Window_GetX());
  EXPECT_EQ(40, Window_GetY());
  EXPECT_EQ(1000, g_PendingWindowSize.width);
  EXPECT_TRUE(g_WindowUserResized) << "the reset leaves the window where it was put";
  EXPECT_EQ(800, Window_GetDefaultWidth());
  EXPECT_EQ(600, Window_GetDefaultHeight());
}

TEST_F(WindowOperationsTest, TheMouseMovesOnlyWithTheFocus) {
  Window_SetPosition(100, 50);
  g_HasFocus = false;
  Window_MouseSet(10, 20);
  EXPECT_EQ(0, m_window->GetGlobalMouse().x);
  g_HasFocus = true;
  // The point is relative to the window, which stands at (100, 50): 100 + 10 = 110 and 50 + 20 =
  // 70 on the screen.
  Window_MouseSet(10, 20);
  EXPECT_EQ(110, m_window->GetGlobalMouse().x);
  EXPECT_EQ(70, m_window->GetGlobalMouse().y);
}

TEST_F(WindowOperationsTest, WithoutAWindowTheSizeIsZeroAndSaysSo) {
  MainWindow_Destroy();
  // Starts capturing before the size is asked for, since the message is logged during those calls.
  const RunnerLogCapture log;
  EXPECT_EQ(0, Window_GetWidth());
  EXPECT_EQ(0, Window_GetHeight());
  EXPECT_TRUE(log.Contains("GetClientRect failed\n")) << log.Text();
}

}  // namespace
