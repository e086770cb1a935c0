/*
 * Makes the one main window through the host backend and turns the messages it sends into engine
 * calls and shared resize state. MainWindow_Create opens the window with MainWindow_WndProc as its
 * handler; the window stays hidden until MainWindow_ShowPending runs. The procedure passes input
 * on through g_calls, and messages left over go to MainWindow_DefaultProcessing, which can feed a
 * new Close or SysCommand message back into the procedure. Resizes change nothing here directly:
 * they write the pending size and the countdown globals. The rest of the state sits in g_window,
 * which each creation replaces, so cursor, size limits and mouse capture count do not carry over
 * from one window to the next.
 */
#include "Win32/Window.h"

#include <algorithm>

#include "Files/Code/Console.h"
#include "Files/Function/Function_Game.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/IO_Main.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Run/RunState.h"
#include "host/window/WindowImages.h"

bool g_HasFocus = true;
WindowExtent g_PendingWindowSize{-1, -1};
int32_t g_DisplayResetCountdown = 0;
bool g_WindowUserResized = false;
WindowExtent g_ClientSize{640, 480};
WindowExtent g_DefaultWindowSize{640, 480};

namespace {

// Virtual-key codes the procedure treats apart.
constexpr int kVkShift = 16;
constexpr int kVkControl = 17;
constexpr int kVkAlt = 18;
constexpr int kVkReturn = 13;
constexpr int kVkF4 = 115;
constexpr int kVkLeftShift = 160;
constexpr int kVkRightShift = 161;
constexpr int kVkLeftControl = 162;
constexpr int kVkRightControl = 163;
constexpr int kVkLeftAlt = 164;
constexpr int kVkRightAlt = 165;

// Key messages hand on the shift, alt and control bits; the wheel adds the three buttons.
constexpr uint32_t kKeyModifierBits = WINDOW_KEYSTATE_SHIFT | WINDOW_KEYSTATE_ALT | WINDOW_KEYSTATE_CONTROL;
constexpr uint32_t kWheelModifierBits =
    kKeyModifierBits | WINDOW_KEYSTATE_LEFT_BUTTON | WINDOW_KEYSTATE_RIGHT_BUTTON | WINDOW_KEYSTATE_MIDDLE_BUTTON;

// How often the first show pumps the window's messages while the window appears (once for a
// borderless window, which has no frame to settle).
constexpr int kFirstShowPumps = 10;

// The window's own state, reset by every creation.
struct WindowState {
  MainWindowSettings settings;
  bool alive = false;
  bool pendingShow = false;
  bool ignoreNextSize = true;  // the size message of the first show changes nothing
  bool sizing = false;         // between the first Sizing message and the end of the sizing
  // Kept apart from the frame the window opens with, so a full-screen start still knows which
  // frame belongs to windowed mode.
  WindowFrame windowedFrame = WindowFrame::Fixed;
  int32_t cursorConstant = 0;
  WindowCursor currentCursor = WindowCursor::Arrow;
  // Scan code of the last right Shift press. OnKeyUp compares it with the released key's code to
  // tell the right Shift from the left.
  uint16_t rightShiftScanCode = 0;
  // Mouse buttons held down at the moment; the mouse is captured when it leaves 0 and released
  // when it returns there.
  int captureCount = 0;
  int32_t minWidth = -1, minHeight = -1, maxWidth = -1, maxHeight = -1;
};
WindowState g_window;

CMainWindowCalls g_defaultCalls;
CMainWindowCalls* g_calls = &g_defaultCalls;

void GiveCursor() {
  if (IWindowBackend* const backend = HostWindow_Backend()) {
    // The option only masks the shape: currentCursor stays as it was, so a later call with the
    // option on gives the same shape again.
    backend->SetCursor(Option_IsSet(OPTION_SHOW_CURSOR) ? g_window.currentCursor : WindowCursor::None);
  }
}

// Hands the stored limits to an open window. Unset (-1), zero and negative values all become 0,
// each on its own: a minimum of 320 by -1 is passed as 320 by 0.
void ApplySizeLimits() {
  IWindowBackend* const backend = HostWindow_Backend();
  if (!backend || !backend->IsOpen()) return;
  auto limit = [](int32_t value) { return value > 0 ? value : 0; };
  backend->SetClientSizeLimits({limit(g_window.minWidth), limit(g_window.minHeight)},
                               {limit(g_window.maxWidth), limit(g_window.maxHeight)});
}

void OnSize(const WindowMessage& message) {
  // During an interactive sizing the size messages are dropped, since OnExitSizeMove reports the
  // final size once. This check and the next come before ignoreNextSize is used up, so a message
  // dropped by either leaves that flag set.
  if (g_window.sizing || g_calls->IsFullscreen()) return;
  const auto kind = WindowSizeKind(message.code);
  if (kind != WindowSizeKind::Restored && kind != WindowSizeKind::Maximised) return;
  if (g_window.ignoreNextSize) {
    g_window.ignoreNextSize = false;
    return;
  }
  g_WindowUserResized = true;
  // A size with a zero side is not kept as pending, but the countdown below still starts: 800 by 0
  // gives (-1, -1), for which the device reset falls back to the default window size.
  g_PendingWindowSize = (message.x != 0 && message.y != 0) ? WindowExtent{message.x, message.y} : WindowExtent{-1, -1};
  g_DisplayResetCountdown = kDisplayResetFrames;
}

// The end of an interactive sizing: the size it ended with, neither side below 1.
void OnExitSizeMove(const WindowMessage& message) {
  // Without a Sizing message before it, the user moved the window but did not size it, so no reset
  // is started.
  if (!g_window.sizing) return;
  g_window.sizing = false;
  g_WindowUserResized = true;
  g_PendingWindowSize = {std::max(message.x, 1), std::max(message.y, 1)};
  g_DisplayResetCountdown = kDisplayResetFrames;
}

// Gives the window the program's icon, small then big: a window system that keeps one icon
// keeps the sharper one.
void GiveIcon(IWindowBackend& backend) {
  for (const bool big : {false, true}) {
    const WindowImage icon = WindowImages_Icon(big);
    if (icon.pixels.empty()) {
      // A missing icon is only logged; the loop goes on to the other size and the window keeps
      // working.
      g_MessageConsole->Output(big ? "Unable to load icon\n" : "Unable to load small icon\n");
      continue;
    }
    backend.SetIcon(icon.pixels.data(), icon.width, icon.height);
  }
}

// The generic code first, then its left or right variant.
intptr_t OnKeyDown(const WindowMessage& message) {
  const int key = message.code;
  // Only the Shift, Alt and Control bits go on; other state, such as the right-Shift bit tested
  // below, is kept out of the value the input module receives.
  const int modifiers = int(message.keyState & kKeyModifierBits);
  const bool repeat = (message.flags & WINDOW_MESSAGE_REPEAT) != 0;
  const bool extended = (message.flags & WINDOW_MESSAGE_EXTENDED) != 0;
  switch (key) {
    case kVkAlt:
      g_calls->KeyDown(kVkAlt, modifiers, repeat);
      // The extended flag marks the right-hand key: a right Alt press reports 18 and then 165, a
      // left one 18 and then 164.
      g_calls->KeyDown(extended ? kVkRightAlt : kVkLeftAlt, modifiers, repeat);
      return 0;
    case kVkControl:
      g_calls->KeyDown(kVkControl, modifiers, repeat);
      g_calls->KeyDown(extended ? kVkRightControl : kVkLeftControl, modifiers, repeat);
      return 0;
    case kVkShift:
      g_calls->KeyDown(kVkShift, modifiers, repeat);
      if (message.keyState & WINDOW_KEYSTATE_RIGHT_SHIFT) {
        // Noted here because the release is told apart by scan code, not by a key-state bit.
        g_window.rightShiftScanCode = message.scanCode;
        g_calls->KeyDown(kVkRightShift, modifiers, repeat);
      } else {
        g_calls->KeyDown(kVkLeftShift, modifiers, repeat);
      }
      return 0;
    default:
      break;
  }
  const bool system = message.kind == WindowMessageKind::SysKeyDown;
  if (system && key == kVkF4) {
    // Alt+F4: a run that goes on to an "-exit" game ends this game and sees F4; any other run
    // lets the window close.
    if (!g_window.settings.hasExitTarget) return MainWindow_DefaultProcessing(message);
    // EndGame comes before the key is reported, and default processing is skipped, so no Close
    // message destroys the window and the run can go on to the next game.
    g_calls->EndGame();
    g_calls->KeyDown(key, modifiers, repeat);
    return 0;
  }
  g_calls->KeyDown(key, modifiers, repeat);
  // The character the system makes of a system key (Alt+Enter's keyboard menu) comes after it.
  if (system) MainWindow_DefaultProcessing(message);
  return 0;
}

void OnKeyUp(const WindowMessage& message) {
  const int key = message.code;
  const int modifiers = int(message.keyState & kKeyModifierBits);
  const bool extended = (message.flags & WINDOW_MESSAGE_EXTENDED) != 0;
  // Goes out for every key, so Shift, Control and Alt report their generic code before the sided
  // one, in the same order as on a press.
  g_calls->KeyUp(key, modifiers);
  switch (key) {
    case kVkAlt:
      g_calls->KeyUp(extended ? kVkRightAlt : kVkLeftAlt, modifiers);
      break;
    case kVkControl:
      g_calls->KeyUp(extended ? kVkRightControl : kVkLeftControl, modifiers);
      break;
    case kVkShift:
      g_calls->KeyUp(message.scanCode == g_window.rightShiftScanCode ? kVkRightShift : kVkLeftShift, modifiers);
      break;
    default:
      break;
  }
}

// Positions are passed signed: a button released left of or above the client area while the
// mouse is captured reports a negative position, not one wrapped to 65535.
void OnButtonDown(const WindowMessage& message) {
  // Only the first button held takes the capture; further presses just raise the count, so
  // dragging with two buttons captures once.
  if (g_window.captureCount == 0) HostWindow_Get().CaptureMouse(true);
  ++g_window.captureCount;
  g_calls->MouseDown(message.code, message.x, message.y);
}

void OnButtonUp(const WindowMessage& message) {
  // The count before this release decides. With two buttons held, the first release sees 2 and
  // keeps the capture; the second sees 1 and lets it go. A release without a counted press sees 0,
  // and the reset below keeps the count from staying at -1.
  const int before = g_window.captureCount--;
  if (before <= 1) {
    g_window.captureCount = 0;
    HostWindow_Get().CaptureMouse(false);
  }
  g_calls->MouseUp(message.code, message.x, message.y);
}

// The sign of the code gives the direction, and 0 calls neither handler. The result is 0 when a
// handler set the flag and 1 otherwise.
intptr_t OnWheel(const WindowMessage& message) {
  const int modifiers = int(message.keyState & kWheelModifierBits);
  bool handled = false;
  if (message.code > 0) g_calls->WheelUp(modifiers, message.x, message.y, &handled);
  if (message.code < 0) g_calls->WheelDown(modifiers, message.x, message.y, &handled);
  return handled ? 0 : 1;
}

}  // namespace

// ---- Default calls -------------------------------------------------------------------------

void CMainWindowCalls::KeyDown(int key, int modifiers, bool repeat) { IO_OnKeyDown(key, modifiers, repeat); }
void CMainWindowCalls::KeyUp(int key, int modifiers) { IO_OnKeyUp(key, modifiers); }
void CMainWindowCalls::Char(int unit) { IO_OnChar(unit); }
void CMainWindowCalls::MouseDown(int button, int x, int y) { IO_OnMouseDown(button, x, y); }
void CMainWindowCalls::MouseUp(int button, int x, int y) { IO_OnMouseUp(button, x, y); }
void CMainWindowCalls::WheelUp(int modifiers, int x, int y, bool* handled) { IO_OnWheelUp(modifiers, x, y, handled); }
void CMainWindowCalls::WheelDown(int modifiers, int x, int y, bool* handled) {
  IO_OnWheelDown(modifiers, x, y, handled);
}
void CMainWindowCalls::MouseMove(int x, int y) { IO_SetPendingMousePosition(x, y); }
void CMainWindowCalls::RegisterPauseEvent() { IO_RegisterPauseEvent(); }
void CMainWindowCalls::EndGame() { Game_End(); }
bool CMainWindowCalls::IsFullscreen() { return Window_GetFullscreen(); }
void CMainWindowCalls::SetFullscreen(bool on) { Window_SetFullscreen(on); }
void CMainWindowCalls::PostQuit() { ::PostQuit(); }

CMainWindowCalls* MainWindow_SetCalls(CMainWindowCalls* calls) {
  // The default is reported as null, so a caller can pass the returned value straight back to
  // restore what was there before.
  CMainWindowCalls* const previous = g_calls == &g_defaultCalls ? nullptr : g_calls;
  g_calls = calls ? calls : &g_defaultCalls;
  return previous;
}

// ---- The procedure ---------------------------------------------------------------------------

intptr_t MainWindow_WndProc(const WindowMessage& message) {
  // A case that returns gives its own result; one that breaks goes on to the default processing at
  // the end, which answers 0 for each kind that gets there, as SysKeyDown has already returned
  // through OnKeyDown.
  switch (message.kind) {
    case WindowMessageKind::Destroy:
      g_window.alive = false;
      // Buttons still held when the window goes will send it no release, so the count is cleared
      // here.
      g_window.captureCount = 0;
      g_calls->PostQuit();
      break;
    case WindowMessageKind::Size:
      OnSize(message);
      break;
    case WindowMessageKind::Activate:
      // Code 0 means the window lost its active state; the pause event is registered only when
      // another program took it over.
      if (message.code == 0 && (message.flags & WINDOW_MESSAGE_OTHER_PROGRAM)) g_calls->RegisterPauseEvent();
      break;
    case WindowMessageKind::SetFocus:
      g_HasFocus = true;
      return 0;
    case WindowMessageKind::KillFocus:
      g_HasFocus = false;
      return 0;
    case WindowMessageKind::Close:
      // Closing only asks the backend to destroy the window; the state change and the quit follow
      // from the Destroy message.
      MainWindow_Destroy();
      return 0;
    case WindowMessageKind::ActivateApp:
      g_HasFocus = message.code != 0;
      break;
    case WindowMessageKind::KeyDown:
    case WindowMessageKind::SysKeyDown:
      return OnKeyDown(message);
    case WindowMessageKind::KeyUp:
    case WindowMessageKind::SysKeyUp:
      OnKeyUp(message);
      return 0;
    case WindowMessageKind::Char:
      g_calls->Char(message.code);
      return 0;
    case WindowMessageKind::SysCommand:
      // Reached through MainWindow_DefaultProcessing, which makes this command from Alt+Enter. The
      // option is read at each press, so a change takes effect at once.
      if (message.code == WINDOW_SYSCOMMAND_KEYMENU && message.param == kVkReturn &&
          Option_IsSet(OPTION_ALT_ENTER_FULLSCREEN)) {
        g_calls->SetFullscreen(!g_calls->IsFullscreen());
      }
      break;
    case WindowMessageKind::MouseMove:
      g_calls->MouseMove(message.x, message.y);
      break;
    case WindowMessageKind::ButtonDown:
      OnButtonDown(message);
      break;
    case WindowMessageKind::ButtonUp:
      OnButtonUp(message);
      break;
    case WindowMessageKind::Wheel:
      return OnWheel(message);
    case WindowMessageKind::Sizing:
      // Set by each Sizing message and cleared in OnExitSizeMove; until then OnSize ignores the
      // sizes in between.
      g_window.sizing = true;
      return 0;
    case WindowMessageKind::ExitSizeMove:
      OnExitSizeMove(message);
      return 0;
    case WindowMessageKind::Count:
      return 0;
  }
  return MainWindow_DefaultProcessing(message);
}

intptr_t MainWindow_DefaultProcessing(const WindowMessage& message) {
  // This also ends the recursion: the Close and SysCommand messages made below are of other kinds,
  // so they cannot start another round.
  if (message.kind != WindowMessageKind::SysKeyDown) return 0;
  if (message.code == kVkF4) {
    WindowMessage close;
    close.kind = WindowMessageKind::Close;
    return MainWindow_WndProc(close);
  }
  // A held Alt+Enter repeats its key but asks for one switch.
  if (message.code == kVkReturn && !(message.flags & WINDOW_MESSAGE_REPEAT)) {
    WindowMessage command;
    command.kind = WindowMessageKind::SysCommand;
    command.code = WINDOW_SYSCOMMAND_KEYMENU;
    command.param = kVkReturn;
    return MainWindow_WndProc(command);
  }
  return 0;
}

// ---- Creation and life -----------------------------------------------------------------------

void MainWindow_Create(int32_t width, int32_t height, const MainWindowSettings& settings) {
  // Must come before Open, whose handler works on this state. It also drops size limits and cursor
  // set earlier.
  g_window = WindowState{};
  g_window.settings = settings;
  if (!g_window.settings.caption) g_window.settings.caption = "";
  g_HasFocus = true;
  g_PendingWindowSize = {-1, -1};
  g_DisplayResetCountdown = 0;
  g_WindowUserResized = false;

  IWindowBackend& backend = HostWindow_Get();
  const uint32_t info = settings.infoFlags;
  const bool borderless = (info & MAINWINDOW_INFO_BORDERLESS) != 0;

  // The screen, and the height left for a client area once the frame is drawn around it.
  HostDisplayInfo display;
  // Without display data the requested size stands in for the screen, so the width is not reduced
  // and the window is placed around the origin.
  if (!backend.GetDisplay(0, display)) display.bounds = {0, 0, width, height};
  const int32_t screenWidth = display.bounds.right - display.bounds.left;
  const int32_t screenHeight = display.bounds.bottom - display.bounds.top;
  const WindowFrameMetrics metrics = backend.GetFrameMetrics();
  int32_t usableHeight = screenHeight;
  // The caption and both horizontal borders take room from the client area: a 1080 high screen
  // with a 30 caption and borders of 8 leaves 1080 - 46 = 1034.
  if (!borderless) usableHeight -= metrics.captionHeight + 2 * metrics.borderHeight;

  const WindowExtent client{std::min(width, screenWidth), std::min(height, usableHeight)};
  g_ClientSize = client;
  // Keeps the size as requested, not as cut to the screen above; g_ClientSize holds the cut one.
  g_DefaultWindowSize = {width, height};

  g_window.windowedFrame = borderless                               ? WindowFrame::Borderless
                           : (info & MAINWINDOW_INFO_SIZEABLE) != 0 ? WindowFrame::Sizeable
                                                                    : WindowFrame::Fixed;
  const bool startFullscreen = (info & MAINWINDOW_INFO_FULLSCREEN) != 0;
  const WindowFrame frame = startFullscreen ? WindowFrame::FullScreen : g_window.windowedFrame;

  // The outer frame centred on the screen; the client area sits inside it.
  g_MessageConsole->Output("AdjustWindowRectEx\n");
  const bool framed = frame == WindowFrame::Fixed || frame == WindowFrame::Sizeable;
  // A full-screen or borderless window has no frame to allow for, so its offsets are 0 and outer
  // equals client.
  const int32_t frameLeft = framed ? metrics.borderWidth : 0;
  const int32_t frameTop = framed ? metrics.captionHeight + metrics.borderHeight : 0;
  const WindowExtent outer{client.width + 2 * frameLeft,
                           client.height + frameTop + (framed ? metrics.borderHeight : 0)};
  g_MessageConsole->Output("RegisterClassEx\n");
  g_MessageConsole->Output("CreateWindowEx\n");

  WindowOpenParams params;
  params.clientWidth = client.width;
  params.clientHeight = client.height;
  params.centred = false;
  // The position is that of the client area, hence the frame offset added after centring the outer
  // frame. On a 1080 high screen, a 480 high client with a 30 caption and borders of 8 has an
  // outer height of 526, so y is 277 + 38 = 315.
  params.x = display.bounds.left + (screenWidth - outer.width) / 2 + frameLeft;
  params.y = display.bounds.top + (screenHeight - outer.height) / 2 + frameTop;
  params.frame = frame;
  params.caption = g_window.settings.caption;
  params.handler = &MainWindow_WndProc;
  // On failure alive and pendingShow are still false from the reset, so MainWindow_Exists and
  // MainWindow_ShowPending both answer false.
  if (!backend.Open(params)) {
    g_MessageConsole->Output("Failed to create mainwindow\n");
    return;
  }
  g_window.alive = true;
  g_window.pendingShow = true;
  Window_SetCaption(g_window.settings.caption, true);
  GiveIcon(backend);

  const bool arrow = (info & MAINWINDOW_INFO_SHOW_CURSOR) != 0 && Option_IsSet(OPTION_SHOW_CURSOR);
  g_window.currentCursor = arrow ? WindowCursor::Arrow : WindowCursor::None;
  // The constant follows the shape: 0 for the default arrow, -1 for none.
  g_window.cursorConstant = arrow ? 0 : -1;
  GiveCursor();
}

void MainWindow_Destroy() {
  IWindowBackend* const backend = HostWindow_Backend();
  // Does not touch g_window.alive; the procedure clears it when the Destroy message arrives. A
  // second call after the window has gone does nothing.
  if (backend && backend->IsOpen()) backend->Destroy();
}

bool MainWindow_Exists() { return g_window.alive; }

bool MainWindow_ShowPending() {
  if (!g_window.pendingShow) return false;
  // Cleared before the pumping, so a present made from a message handler meanwhile returns false
  // instead of showing the window again.
  g_window.pendingShow = false;
  IWindowBackend* const backend = HostWindow_Backend();
  if (!backend || !backend->IsOpen()) return true;
  // Goes by the windowed frame, not the one in use: a sizeable window that starts full screen
  // still gets ten rounds.
  const int pumps = g_window.windowedFrame == WindowFrame::Borderless ? 1 : kFirstShowPumps;
  // Asked again each round, because a message handled by the pump may close the window.
  for (int i = 0; i < pumps && backend->IsOpen(); ++i) {
    backend->Show();
    backend->PumpMessages();
  }
  return true;
}

WindowFrame MainWindow_WindowedFrame() { return g_window.windowedFrame; }

void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight) {
  // Stored as given, so MainWindow_GetSizeLimits returns the script's own values, even negative
  // ones. Without an open window they are only stored, and creation resets them.
  g_window.minWidth = minWidth;
  g_window.minHeight = minHeight;
  g_window.maxWidth = maxWidth;
  g_window.maxHeight = maxHeight;
  ApplySizeLimits();
}

MainWindowSizeLimits MainWindow_GetSizeLimits() {
  return {g_window.minWidth, g_window.minHeight, g_window.maxWidth, g_window.maxHeight};
}

int32_t MainWindow_CursorConstant() { return g_window.cursorConstant; }
void MainWindow_SetCursorConstant(int32_t constant) { g_window.cursorConstant = constant; }
WindowCursor MainWindow_CurrentCursor() { return g_window.currentCursor; }

void MainWindow_SetCursor(int32_t constant, WindowCursor cursor) {
  // Both values are kept even while the show-cursor option is off; GiveCursor then gives the
  // window no cursor.
  g_window.cursorConstant = constant;
  g_window.currentCursor = cursor;
  GiveCursor();
}
