// The main window's procedure on the null window back end: creation sizes, the resize protocol,
// key, character, button and wheel hand-offs, focus and the ways the window closes.
#include "Win32/Window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "Files/Graphics/Graphics_Window.h"
#include "Files/Options/OptionFlags.h"
#include "Support/WindowTestSupport.h"
#include "host/window/null/NullWindow.h"

namespace {

using K = WindowMessageKind;

// Writes down every call the procedure makes into the rest of the engine.
class CRecordingCalls : public CMainWindowCalls {
 public:
  // The " repeat" suffix is added only for a repeated press, so a first press of A with no
  // modifiers reads "down 65 m0" and a held one "down 65 m0 repeat".
  void KeyDown(int key, int modifiers, bool repeat) override {
    Add("down " + std::to_string(key) + " m" + std::to_string(modifiers) + (repeat ? " repeat" : ""));
  }
  void KeyUp(int key, int modifiers) override { Add("up " + std::to_string(key) + " m" + std::to_string(modifiers)); }
  void Char(int unit) override { Add("char " + std::to_string(unit)); }
  void MouseDown(int b, int x, int y) override { Add(Point("mouse-down", b, x, y)); }
  void MouseUp(int b, int x, int y) override { Add(Point("mouse-up", b, x, y)); }
  // The answer goes back through the handled pointer. The wheel test uses it to see the procedure
  // return 0 for a handled turn and 1 for an unhandled one.
  void WheelUp(int m, int x, int y, bool* handled) override {
    Add(Point("wheel-up", m, x, y));
    *handled = wheelHandled;
  }
  void WheelDown(int m, int x, int y, bool* handled) override {
    Add(Point("wheel-down", m, x, y));
    *handled = wheelHandled;
  }
  void MouseMove(int x, int y) override { Add("move " + std::to_string(x) + "," + std::to_string(y)); }
  void RegisterPauseEvent() override { Add("pause"); }
  void EndGame() override { Add("end-game"); }
  // Queries are not written down, so they don't show up in the expected call texts.
  bool IsFullscreen() override { return fullscreen; }
  // This only records the request and leaves the fullscreen field as it was. A test that needs the
  // new state on the next message has to set the field itself.
  void SetFullscreen(bool on) override { Add(on ? "fullscreen on" : "fullscreen off"); }
  void PostQuit() override { Add("quit"); }

  // Joins the calls made since the last Take(), one per line in call order, and empties the list.
  // An empty string therefore means that nothing was called in between, and each expectation
  // covers only its own stretch of messages.
  std::string Take() {
    std::string text;
    for (const std::string& call : calls) text += call + "\n";
    calls.clear();
    return text;
  }

  std::vector<std::string> calls;
  bool fullscreen = false;
  bool wheelHandled = true;

 private:
  void Add(std::string call) { calls.push_back(std::move(call)); }
  // Shared by buttons and wheel: the first number is the button for a mouse call and the modifier
  // bits for a wheel call, as in "mouse-down 1 10,20" and "wheel-up 33 500,600".
  static std::string Point(const char* what, int a, int x, int y) {
    return std::string(what) + " " + std::to_string(a) + " " + std::to_string(x) + "," + std::to_string(y);
  }
};

// Each test gets a new null window as the back end and a recorder in place of the engine. The
// tests feed messages in and check the window's state, the engine's globals and the recorded
// calls.
class MainWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto window = std::make_unique<CNullWindow>();
    // The raw pointer must be taken before the move below, which hands the ownership over and
    // leaves the local pointer null.
    m_window = window.get();
    HostWindow_UseBackend(std::move(window));
    MainWindow_SetCalls(&m_calls);
    // Saved before SetOptions() runs, because that builds its flags from this value and TearDown()
    // puts it back.
    m_savedOptions = Option_Flags();
    SetOptions(true, true);
  }
  void TearDown() override {
    // The recorder is a member of the fixture and dies with it, so the procedure must not keep its
    // address beyond the test.
    MainWindow_SetCalls(nullptr);
    HostWindow_Stop();
    Option_SetFlags(m_savedOptions);
  }
  // The options the procedure reads when they act.
  void SetOptions(bool showCursor, bool altEnterSwitches) {
    // Starts from the saved flags, not the current ones, so an earlier call leaves no trace and
    // the other option bits keep their values.
    uint32_t flags = m_savedOptions & ~uint32_t(OPTION_SHOW_CURSOR | OPTION_ALT_ENTER_FULLSCREEN);
    if (showCursor) flags |= OPTION_SHOW_CURSOR;
    if (altEnterSwitches) flags |= OPTION_ALT_ENTER_FULLSCREEN;
    Option_SetFlags(flags);
  }

  void Create(int width = 800, int height = 600, MainWindowSettings settings = {}) {
    MainWindow_Create(width, height, settings);
  }
  // Creates the window and gets it through its first show, whose size message is ignored.
  void CreateShown(MainWindowSettings settings = {}) {
    // Lets a table-driven test call this once per row. Whatever the old window's end records, such
    // as "quit", is dropped by the Take() at the end, so each row starts with an empty list.
    MainWindow_Destroy();
    Create(800, 600, settings);
    ASSERT_TRUE(MainWindow_Exists());
    ASSERT_TRUE(MainWindow_ShowPending());
    m_calls.Take();
  }
  // Calls the procedure directly, so the answer can be checked at once. Tests that need the
  // window's own queue use Inject() or SetClientSize() followed by PumpMessages() instead.
  intptr_t Send(const WindowMessage& message) { return MainWindow_WndProc(message); }
  // A key message with the key state the window system would give it.
  static WindowMessage KeyMessage(K kind, int key, uint32_t keyState = 0, uint8_t flags = 0, uint16_t scan = 0) {
    // The order differs from this helper's own parameters: Message() takes the flags, then the
    // scan code, then the key state. The two zeros are the position, which key messages don't use
    // here.
    return Message(kind, key, 0, 0, flags, scan, keyState);
  }

  // Not owned: the host window layer holds the object. A test that installs another back end must
  // not go on using this pointer.
  CNullWindow* m_window = nullptr;
  CRecordingCalls m_calls;
  uint32_t m_savedOptions = 0;
};

// A window is centred from its requested size and cut to the display. For 800 x 600 on 1920 x 1080
// that gives (1920 - 800) / 2 = 560 and (1080 - 600) / 2 = 240. Odd remainders round down: 641 x
// 481 lands at 639, 299.
TEST_F(MainWindowTest, CreationSizesFramesAndCursor) {
  struct Case {
    const char* name;
    int width, height;
    MainWindowSettings settings;
    WindowExtent client;
    WindowPoint position;
    WindowFrame frame, windowedFrame;
    WindowCursor cursor;
    // The script-side number that goes with the cursor: 0 for the arrow and -1 for none in these
    // rows.
    int32_t cursorConstant;
    // The default lets rows leave this out; only the row that turns the show-cursor option off
    // gives it.
    bool cursorOption = true;
  };
  MainWindowSettings arrow;
  arrow.infoFlags = MAINWINDOW_INFO_SHOW_CURSOR;
  MainWindowSettings sizeable;
  sizeable.infoFlags = MAINWINDOW_INFO_SIZEABLE;
  MainWindowSettings borderless;
  // Both bits are set on purpose: the expected frame is Borderless, so borderless wins over
  // sizeable.
  borderless.infoFlags = MAINWINDOW_INFO_BORDERLESS | MAINWINDOW_INFO_SIZEABLE;
  MainWindowSettings fullscreen;
  // The sizeable bit doesn't change the full-screen frame, but it must survive as the windowed
  // frame. The client area fills the display while the position stays the centred one for 640 x
  // 480, which is 640, 300.
  fullscreen.infoFlags = MAINWINDOW_INFO_FULLSCREEN | MAINWINDOW_INFO_SIZEABLE;
  const WindowExtent display = CNullWindow::kDisplaySize;  // 1920 x 1080
  const std::vector<Case> cases = {
      {"centred, no cursor",
       800,
       600,
       {},
       {800, 600},
       {560, 240},
       WindowFrame::Fixed,
       WindowFrame::Fixed,
       WindowCursor::None,
       -1},
      {"arrow cursor",
       800,
       600,
       arrow,
       {800, 600},
       {560, 240},
       WindowFrame::Fixed,
       WindowFrame::Fixed,
       WindowCursor::Arrow,
       0},
      {"arrow cursor with the option off",
       800,
       600,
       arrow,
       {800, 600},
       {560, 240},
       WindowFrame::Fixed,
       WindowFrame::Fixed,
       WindowCursor::None,
       -1,
       false},
      {"larger than the screen",
       2500,
       1201,
       {},
       display,
       {0, 0},
       WindowFrame::Fixed,
       WindowFrame::Fixed,
       WindowCursor::None,
       -1},
      {"sizeable",
       641,
       481,
       sizeable,
       {641, 481},
       {639, 299},
       WindowFrame::Sizeable,
       WindowFrame::Sizeable,
       WindowCursor::None,
       -1},
      {"borderless",
       640,
       480,
       borderless,
       {640, 480},
       {640, 300},
       WindowFrame::Borderless,
       WindowFrame::Borderless,
       WindowCursor::None,
       -1},
      {"full screen",
       640,
       480,
       fullscreen,
       display,
       {640, 300},
       WindowFrame::FullScreen,
       WindowFrame::Sizeable,
       WindowCursor::None,
       -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The table is const, so the caption goes into a copy.
    MainWindowSettings settings = c.settings;
    settings.caption = "Game";
    // Must come before the creation, which decides the first cursor from the option.
    SetOptions(c.cursorOption, true);
    Create(c.width, c.height, settings);
    ASSERT_TRUE(MainWindow_Exists());
    EXPECT_EQ(c.client.width, m_window->GetClientSize().width);
    EXPECT_EQ(c.client.height, m_window->GetClientSize().height);
    // Three sizes are kept apart. In the full-screen row the real client area is 1920 x 1080 while
    // g_ClientSize stays at 640 x 480. In the oversized row g_ClientSize is cut to 1920 x 1080
    // while g_DefaultWindowSize keeps the full request of 2500 x 1201.
    EXPECT_EQ(std::min(c.width, display.width), g_ClientSize.width);
    EXPECT_EQ(std::min(c.height, display.height), g_ClientSize.height);
    EXPECT_EQ(c.width, g_DefaultWindowSize.width);
    EXPECT_EQ(c.height, g_DefaultWindowSize.height);
    EXPECT_EQ(c.position.x, m_window->GetPosition().x);
    EXPECT_EQ(c.position.y, m_window->GetPosition().y);
    EXPECT_EQ(c.frame, m_window->GetFrame());
    EXPECT_EQ(c.windowedFrame, MainWindow_WindowedFrame());
    EXPECT_EQ(c.cursor, m_window->Cursor());
    EXPECT_EQ(c.cursorConstant, MainWindow_CursorConstant());
    EXPECT_EQ("Game", m_window->Caption());
    EXPECT_EQ(0, m_window->ShowCount()) << "hidden until the first present";
    MainWindow_Destroy();
  }
}

TEST_F(MainWindowTest, CreationThatFailsLeavesNoWindow) {
  // Stands for a window system that refuses to open a window; everything else behaves as in the
  // null window.
  class CRefusingWindow : public CNullWindow {
   public:
    bool Open(const WindowOpenParams&) override { return false; }
  };
  // Replaces the back end from SetUp(), so the check below asks HostWindow_Get() and not m_window.
  HostWindow_UseBackend(std::make_unique<CRefusingWindow>());
  Create();
  EXPECT_FALSE(MainWindow_Exists());
  EXPECT_FALSE(HostWindow_Get().IsOpen());
}

TEST_F(MainWindowTest, FirstShowHappensOnceAndItsSizeMessageIsIgnored) {
  Create();
  // The answer tells whether this call did the showing: true the first time, false after that. One
  // such call on a framed window shows it ten times.
  EXPECT_TRUE(MainWindow_ShowPending());
  EXPECT_EQ(10, m_window->ShowCount());
  EXPECT_FALSE(MainWindow_ShowPending());
  EXPECT_EQ(10, m_window->ShowCount());
  // The countdown, the pending size and the user-resized flag all keep their idle values, so the
  // first show is not taken for a resize by the user.
  EXPECT_EQ(0, g_DisplayResetCountdown);
  EXPECT_EQ(-1, g_PendingWindowSize.width);
  EXPECT_FALSE(g_WindowUserResized);

  MainWindowSettings borderless;
  borderless.infoFlags = MAINWINDOW_INFO_BORDERLESS;
  MainWindow_Destroy();
  Create(800, 600, borderless);
  EXPECT_TRUE(MainWindow_ShowPending());
  // The null window counts over its whole life, across both creations: 10 shows for the framed
  // window plus 1 for this one.
  EXPECT_EQ(11, m_window->ShowCount()) << "a borderless window is shown once";
}

// A size message sets the countdown to 10 unless the window is minimised or full screen. The size
// itself is pended only when both sides are non-zero, so 1024 x 0 starts the countdown but leaves
// the pending size at -1, -1.
TEST_F(MainWindowTest, SizeMessagesStartTheResetCountdown) {
  constexpr int32_t kRestored = int32_t(WindowSizeKind::Restored);
  constexpr int32_t kMinimised = int32_t(WindowSizeKind::Minimised);
  constexpr int32_t kMaximised = int32_t(WindowSizeKind::Maximised);
  struct Case {
    const char* name;
    WindowMessage message;
    bool fullscreen;
    int32_t countdown;
    WindowExtent pending;
  };
  const std::vector<Case> cases = {
      {"restored", Message(K::Size, kRestored, 1024, 768), false, 10, {1024, 768}},
      {"maximised", Message(K::Size, kMaximised, 1920, 1000), false, 10, {1920, 1000}},
      {"minimised", Message(K::Size, kMinimised), false, 0, {-1, -1}},
      {"zero height", Message(K::Size, kRestored, 1024, 0), false, 10, {-1, -1}},
      {"zero width", Message(K::Size, kRestored, 0, 768), false, 10, {-1, -1}},
      {"while full screen", Message(K::Size, kRestored, 1024, 768), true, 0, {-1, -1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new window for each row brings the globals back to idle; otherwise the 10 left by one row
    // would hide a row that expects 0.
    CreateShown();
    // Set only after the window is made and cleared at the end of the row, so that each creation
    // runs with the windowed state.
    m_calls.fullscreen = c.fullscreen;
    EXPECT_EQ(0, Send(c.message));
    EXPECT_EQ(c.countdown, g_DisplayResetCountdown);
    EXPECT_EQ(c.pending.width, g_PendingWindowSize.width);
    EXPECT_EQ(c.pending.height, g_PendingWindowSize.height);
    EXPECT_EQ(c.countdown != 0, g_WindowUserResized);
    m_calls.fullscreen = false;
  }
}

TEST_F(MainWindowTest, ResizeThroughTheWindowSystemIsSeenOnTheNextPump) {
  CreateShown();
  // A marker that is neither 0 nor 10, so the checks can tell an untouched countdown from one that
  // was started again.
  g_DisplayResetCountdown = 3;
  m_window->SetClientSize(1000, 700);
  EXPECT_EQ(3, g_DisplayResetCountdown) << "nothing before the pump";
  m_window->PumpMessages();
  EXPECT_EQ(10, g_DisplayResetCountdown);
  EXPECT_EQ(1000, g_PendingWindowSize.width);
  EXPECT_EQ(700, g_PendingWindowSize.height);
}

// An interactive sizing: the size messages inside it change nothing, its end pends the size it
// ended with (each side at least 1); an end without a sizing is nothing.
TEST_F(MainWindowTest, InteractiveSizingPendsItsFinalSize) {
  CreateShown();
  // Without a Sizing message before it, the end of a sizing is ignored even though it carries a
  // usable size.
  EXPECT_EQ(0, Send(Message(K::ExitSizeMove, 0, 700, 500)));
  EXPECT_EQ(0, g_DisplayResetCountdown) << "no sizing was under way";
  EXPECT_EQ(0, Send(Message(K::Sizing)));
  Send(Message(K::Size, int32_t(WindowSizeKind::Restored), 640, 0));
  EXPECT_EQ(0, g_DisplayResetCountdown) << "the size message inside the sizing";
  EXPECT_FALSE(g_WindowUserResized);
  // The height of 0 is raised to 1 here, giving 640 x 1, whereas a plain size message with a zero
  // side pends no size at all.
  EXPECT_EQ(0, Send(Message(K::ExitSizeMove, 0, 640, 0)));
  EXPECT_EQ(10, g_DisplayResetCountdown);
  EXPECT_EQ(640, g_PendingWindowSize.width);
  EXPECT_EQ(1, g_PendingWindowSize.height);
  EXPECT_TRUE(g_WindowUserResized);
  // Cleared so that the 10 below can only come from the next message.
  g_DisplayResetCountdown = 0;
  Send(Message(K::Size, int32_t(WindowSizeKind::Restored), 900, 700));
  EXPECT_EQ(10, g_DisplayResetCountdown) << "size messages count again after the sizing";
}

TEST_F(MainWindowTest, CreationGivesTheIconAndTheCaption) {
  MainWindowSettings settings;
  settings.caption = "Quorvel";
  CreateShown(settings);
  EXPECT_EQ(32, m_window->IconSize().width) << "the big icon is given last";
  EXPECT_EQ(32, m_window->IconSize().height);
  EXPECT_EQ("Quorvel", m_window->Caption());
  // The caption is checked in both places: the one given to the window system and the one the
  // engine reports.
  EXPECT_STREQ("Quorvel", Window_GetCaption());
}

// Shift, Control and Alt are sent twice, first under the general code (16, 17, 18) and then under
// the left or right one (160 to 165). The modifier number adds 1 for Shift, 2 for Alt and 4 for
// Control.
TEST_F(MainWindowTest, KeysSendTheirCodeThenTheirSide) {
  const uint32_t shift = WINDOW_KEYSTATE_SHIFT;
  const uint32_t rightShift = shift | WINDOW_KEYSTATE_RIGHT_SHIFT;
  const uint8_t extended = WINDOW_MESSAGE_EXTENDED;
  struct Case {
    const char* name;
    std::vector<WindowMessage> messages;
    const char* calls;
  };
  // Control and Alt take their side from the extended flag. A Shift release takes it from the scan
  // code: in the third row the key state still names the right Shift, but scan 225 gives 160.
  // Shift with Control gives 1 + 4 = 5, and the mouse button bit is left out. Characters pass as
  // single UTF-16 units, so half of a surrogate pair goes through alone.
  const std::vector<Case> cases = {
      {"right shift, both edges",
       {KeyMessage(K::KeyDown, 16, rightShift, 0, 229), KeyMessage(K::KeyUp, 16, 0, 0, 229)},
       "down 16 m1\ndown 161 m1\nup 16 m0\nup 161 m0\n"},
      {"left shift, both edges",
       {KeyMessage(K::KeyDown, 16, shift, 0, 225), KeyMessage(K::KeyUp, 16, 0, 0, 225)},
       "down 16 m1\ndown 160 m1\nup 16 m0\nup 160 m0\n"},
      {"left shift up while right is remembered",
       {KeyMessage(K::KeyDown, 16, rightShift, 0, 229), KeyMessage(K::KeyUp, 16, rightShift, 0, 225)},
       "down 16 m1\ndown 161 m1\nup 16 m1\nup 160 m1\n"},
      {"left and right control",
       {KeyMessage(K::KeyDown, 17, 4), KeyMessage(K::KeyUp, 17, 0), KeyMessage(K::KeyDown, 17, 4, extended),
        KeyMessage(K::KeyUp, 17, 0, extended)},
       "down 17 m4\ndown 162 m4\nup 17 m0\nup 162 m0\ndown 17 m4\ndown 163 m4\nup 17 m0\nup 163 m0\n"},
      {"left and right alt as system keys",
       {KeyMessage(K::SysKeyDown, 18, 2), KeyMessage(K::SysKeyUp, 18, 0), KeyMessage(K::SysKeyDown, 18, 2, extended),
        KeyMessage(K::SysKeyUp, 18, 0, extended)},
       "down 18 m2\ndown 164 m2\nup 18 m0\nup 164 m0\ndown 18 m2\ndown 165 m2\nup 18 m0\nup 165 m0\n"},
      {"repeat and modifier bits; button bits are not key modifiers",
       {KeyMessage(K::KeyDown, 'A', shift | WINDOW_KEYSTATE_CONTROL | WINDOW_KEYSTATE_LEFT_BUTTON,
                   WINDOW_MESSAGE_REPEAT)},
       "down 65 m5 repeat\n"},
      {"system key other than F4", {KeyMessage(K::SysKeyDown, 'X', 2)}, "down 88 m2\n"},
      {"characters",
       {Message(K::Char, 'q'), Message(K::Char, 8), Message(K::Char, 0xD83D)},
       "char 113\nchar 8\nchar 55357\n"},
  };
  for (const Case& c : cases) {
    CreateShown();
    for (const WindowMessage& message : c.messages) EXPECT_EQ(0, Send(message)) << c.name;
    EXPECT_EQ(c.calls, m_calls.Take()) << "case: " << c.name;
    EXPECT_TRUE(MainWindow_Exists()) << c.name;
  }
}

TEST_F(MainWindowTest, AltF4ClosesTheWindowUnlessTheRunHasAnExitTarget) {
  CreateShown();
  // 115 is the virtual key code of F4.
  Send(KeyMessage(K::SysKeyDown, 115, WINDOW_KEYSTATE_ALT));
  EXPECT_EQ("quit\n", m_calls.Take()) << "the window closes; F4 is not seen";
  EXPECT_FALSE(MainWindow_Exists());
  EXPECT_FALSE(m_window->IsOpen());

  MainWindowSettings exitTarget;
  exitTarget.hasExitTarget = true;
  // Makes a new window, since the one above is gone. With an exit target the procedure calls
  // EndGame() first, then passes the key on as usual and keeps the window open.
  CreateShown(exitTarget);
  EXPECT_EQ(0, Send(KeyMessage(K::SysKeyDown, 115, WINDOW_KEYSTATE_ALT)));
  EXPECT_EQ("end-game\ndown 115 m2\n", m_calls.Take());
  EXPECT_TRUE(MainWindow_Exists());

  // F4 without Alt is an ordinary key.
  Send(KeyMessage(K::KeyDown, 115));
  EXPECT_EQ("down 115 m0\n", m_calls.Take());
}

TEST_F(MainWindowTest, AltEnterSwitchesFullScreenWhenTheOptionIsOn) {
  // 13 is the virtual key code of Enter. The key is handed on before the switch is asked for, as
  // the order of the recorded calls shows.
  const WindowMessage altEnter = KeyMessage(K::SysKeyDown, 13, WINDOW_KEYSTATE_ALT);
  CreateShown();
  Send(altEnter);
  EXPECT_EQ("down 13 m2\nfullscreen on\n", m_calls.Take());
  // The recorder doesn't follow its own SetFullscreen(), so the new state is set by hand to make
  // the next press switch back.
  m_calls.fullscreen = true;
  Send(altEnter);
  EXPECT_EQ("down 13 m2\nfullscreen off\n", m_calls.Take());
  WindowMessage held = altEnter;
  held.flags = WINDOW_MESSAGE_REPEAT;
  Send(held);
  EXPECT_EQ("down 13 m2 repeat\n", m_calls.Take()) << "a held Alt+Enter switches once";
  WindowMessage otherMenuKey = Message(K::SysCommand, WINDOW_SYSCOMMAND_KEYMENU);
  // A space and not Enter: the menu-key command alone must not switch full screen.
  otherMenuKey.param = ' ';
  Send(otherMenuKey);
  EXPECT_EQ("", m_calls.Take());

  // Changed with the window already open, which shows that the option is read when the key
  // arrives. The key itself is still handed on.
  SetOptions(true, false);
  Send(altEnter);
  EXPECT_EQ("down 13 m2\n", m_calls.Take());
}

TEST_F(MainWindowTest, ButtonsCaptureTheMouseWhileAnyIsHeld) {
  CreateShown();
  Send(Message(K::ButtonDown, 1, 10, 20));
  EXPECT_TRUE(m_window->MouseCaptured());
  Send(Message(K::ButtonDown, 2, 11, 21));
  // Positions outside the client area, here left of it, are passed on unchanged, negative values
  // included.
  Send(Message(K::ButtonUp, 1, -5, 22));
  EXPECT_TRUE(m_window->MouseCaptured()) << "one button still held";
  Send(Message(K::ButtonUp, 2, 12, 23));
  EXPECT_FALSE(m_window->MouseCaptured());
  // The held count goes 1, 2, 1, 0, and the capture changes only at the first press and the last
  // release.
  EXPECT_EQ(2, m_window->CaptureChanges());
  EXPECT_EQ("mouse-down 1 10,20\nmouse-down 2 11,21\nmouse-up 1 -5,22\nmouse-up 2 12,23\n", m_calls.Take());

  // A release without a press (the press went to another window) leaves the count at 0.
  Send(Message(K::ButtonUp, 3, 0, 0));
  Send(Message(K::ButtonDown, 3, 1, 1));
  EXPECT_TRUE(m_window->MouseCaptured());
  Send(Message(K::ButtonUp, 3, 1, 1));
  EXPECT_FALSE(m_window->MouseCaptured());

  m_calls.Take();
  Send(Message(K::MouseMove, 0, -7, 300));
  EXPECT_EQ("move -7,300\n", m_calls.Take());
}

TEST_F(MainWindowTest, WheelPassesModifiersAndAnswersWhetherItWasHandled) {
  CreateShown();
  // Of these bits the wheel call gets Shift as 1 and the middle button as 32, together 33. Unlike
  // key calls it does include mouse buttons; the bit for the right Shift is left out.
  const uint32_t state = WINDOW_KEYSTATE_SHIFT | WINDOW_KEYSTATE_RIGHT_SHIFT | WINDOW_KEYSTATE_MIDDLE_BUTTON;
  EXPECT_EQ(0, Send(Message(K::Wheel, 120, 500, 600, 0, 0, state)));
  // A turn of -240, twice the usual step of 120, still makes one call.
  EXPECT_EQ(0, Send(Message(K::Wheel, -240, 1, 2, 0, 0, WINDOW_KEYSTATE_ALT)));
  EXPECT_EQ("wheel-up 33 500,600\nwheel-down 2 1,2\n", m_calls.Take());
  m_calls.wheelHandled = false;
  EXPECT_EQ(1, Send(Message(K::Wheel, 120, 0, 0)));
  // A turn of 0 has no direction: neither call is made and the message counts as unhandled, so the
  // list below holds only the turn before it.
  EXPECT_EQ(1, Send(Message(K::Wheel, 0, 0, 0)));
  EXPECT_EQ("wheel-up 0 0,0\n", m_calls.Take());
}

TEST_F(MainWindowTest, FocusAndActivation) {
  CreateShown();
  EXPECT_TRUE(g_HasFocus);
  EXPECT_EQ(0, Send(Message(K::KillFocus)));
  EXPECT_FALSE(g_HasFocus);
  EXPECT_EQ(0, Send(Message(K::SetFocus)));
  EXPECT_TRUE(g_HasFocus);
  Send(Message(K::ActivateApp, 0));
  EXPECT_FALSE(g_HasFocus);
  Send(Message(K::ActivateApp, 1));
  EXPECT_TRUE(g_HasFocus);

  // The pause needs both conditions: the window is being deactivated (0) and the other side is
  // another program. The two messages after this each miss one of them and record nothing.
  Send(Message(K::Activate, 0, 0, 0, WINDOW_MESSAGE_OTHER_PROGRAM));
  EXPECT_EQ("pause\n", m_calls.Take()) << "lost to another program";
  Send(Message(K::Activate, 0));
  Send(Message(K::Activate, 1, 0, 0, WINDOW_MESSAGE_OTHER_PROGRAM));
  EXPECT_EQ("", m_calls.Take());
}

TEST_F(MainWindowTest, CloseDestroysTheWindowAndPostsQuit) {
  CreateShown();
  // Both messages are queued before the pump, so the key is already waiting when the close
  // destroys the window.
  m_window->Inject(Message(K::Close));
  m_window->Inject(Message(K::KeyDown, 'A'));  // after the window is gone: dropped
  m_window->PumpMessages();
  EXPECT_EQ("quit\n", m_calls.Take());
  EXPECT_FALSE(MainWindow_Exists());
  MainWindow_Destroy();  // nothing more without a window
  EXPECT_EQ("", m_calls.Take());
}

TEST_F(MainWindowTest, SizeLimitsAndCursorReachTheWindow) {
  MainWindowSettings settings;
  settings.infoFlags = MAINWINDOW_INFO_SIZEABLE;
  CreateShown(settings);
  // A limit that is 0 or negative reaches the window as 0: the -1 given for the greatest height is
  // read back as 0.
  MainWindow_SetSizeLimits(320, 0, 1280, -1);
  EXPECT_EQ(320, m_window->MinimumSize().width);
  EXPECT_EQ(0, m_window->MinimumSize().height);
  EXPECT_EQ(1280, m_window->MaximumSize().width);
  EXPECT_EQ(0, m_window->MaximumSize().height);

  MainWindow_SetCursor(-20, WindowCursor::Help);
  EXPECT_EQ(WindowCursor::Help, m_window->Cursor());
  EXPECT_EQ(-20, MainWindow_CursorConstant());

  // The option decides only what the window shows. The chosen cursor is still remembered, so the
  // window has None while MainWindow_CurrentCursor() answers Cross.
  SetOptions(false, true);
  MainWindow_SetCursor(-3, WindowCursor::Cross);
  EXPECT_EQ(WindowCursor::None, m_window->Cursor()) << "the show-cursor option is off";
  EXPECT_EQ(WindowCursor::Cross, MainWindow_CurrentCursor());
}

}  // namespace
