#pragma once
// The main window: the program's one top-level window, made once at start-up before the device
// that renders into it and destroyed last at shutdown. Its window procedure is the one entry
// point of the window messages: it hands keyboard, mouse and wheel input to the input module,
// tracks focus, runs the resize protocol (a size message, or an interactive sizing that ends in
// ExitSizeMove, sets a pending size and a frame countdown that the frame loop and the device act
// on), gives the window its icon, applies the script's client-size limits, keeps the cursor shape
// and ends the run when the window is destroyed. Main thread only.
#include <cstdint>

#include "host/window/Window.h"

// ---- State shared with the device and the frame loop -----------------------------------------

// 1 while the window has the keyboard focus (initially 1).
extern bool g_HasFocus;
// The client size asked for by a resize; (-1, -1) when none is pending.
extern WindowExtent g_PendingWindowSize;
// Frames until the device is reset for the pending size or mode; 0 when nothing is pending.
extern int32_t g_DisplayResetCountdown;
// Set once the user (or a script) changed the window's size: the device reset then leaves the
// window where it is instead of centring it, and clears the flag.
extern bool g_WindowUserResized;
// The window's client size as last measured (640 x 480 until the window is made).
extern WindowExtent g_ClientSize;
// The windowed size a device reset without a pending size returns to: the game header's size.
extern WindowExtent g_DefaultWindowSize;

// The countdown a resize starts: the window frame follows the pending size for nine frames,
// then the device is reset.
constexpr int32_t kDisplayResetFrames = 10;

// ---- Creation ------------------------------------------------------------------------------

// The game header's info flags that shape the window.
enum : uint32_t {
  MAINWINDOW_INFO_FULLSCREEN = 0x1,     // start full screen
  MAINWINDOW_INFO_SHOW_CURSOR = 0x20,   // show the arrow cursor
  MAINWINDOW_INFO_SIZEABLE = 0x40,      // the user may size the window
  MAINWINDOW_INFO_BORDERLESS = 0x4000,  // no frame at all
};

// What creation and the procedure read of the game and the command line. The options' show-cursor
// and Alt+Enter flags are read when they act: the window is made before the options are loaded.
struct MainWindowSettings {
  uint32_t infoFlags = 0;      // the game header's info flags
  bool hasExitTarget = false;  // the run has an "-exit" game to go on to
  const char* caption = "";    // the game's display name, UTF-8
};

// Makes the window for a requested client size (the game header's window size), hidden until
// the first present (MainWindow_ShowPending). Resets the window state first. On failure logs
// "Failed to create mainwindow\n" on the message console and leaves no window (the device
// creation that follows fails).
void MainWindow_Create(int32_t width, int32_t height, const MainWindowSettings& settings);
// Destroys the window (its Destroy message posts the quit message). Nothing without a window.
void MainWindow_Destroy();
// True from creation until the window is destroyed.
bool MainWindow_Exists();

// The window procedure: does what the message asks and returns the message's result; messages
// it does not act on get MainWindow_DefaultProcessing.
intptr_t MainWindow_WndProc(const WindowMessage& message);
// What the window system does with a message nobody took: Alt+F4 closes the window and
// Alt+Enter becomes the keyboard-menu command for Enter; everything else answers 0.
intptr_t MainWindow_DefaultProcessing(const WindowMessage& message);

// Called by every present: shows the window the first time (pumping its messages while it
// appears) and returns true; afterwards returns false at once.
bool MainWindow_ShowPending();

// The frame the window has when not full screen (the device reset restores it).
WindowFrame MainWindow_WindowedFrame();

// The script's client-size limits; a value of 0 or below switches that limit off.
void MainWindow_SetSizeLimits(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
struct MainWindowSizeLimits {
  int32_t minWidth, minHeight, maxWidth, maxHeight;  // -1 each until set
};
MainWindowSizeLimits MainWindow_GetSizeLimits();

// The cursor: the script's cursor constant (0 default, -1 none, ...) and the shape shown for it.
// The shape is given to the window only while the show-cursor option is on; else no cursor.
int32_t MainWindow_CursorConstant();
WindowCursor MainWindow_CurrentCursor();
void MainWindow_SetCursor(int32_t constant, WindowCursor cursor);
// Keeps a cursor constant without changing the shape (the show-cursor option is off, or the
// constant names no shape).
void MainWindow_SetCursorConstant(int32_t constant);

// ---- Calls out of the procedure -----------------------------------------------------------

// Everything the procedure asks of the rest of the engine; by default the input module, the
// game control, the window operations and the message pump. Tests put a recorder in its place.
class CMainWindowCalls {
 public:
  virtual ~CMainWindowCalls() = default;
  virtual void KeyDown(int key, int modifiers, bool repeat);
  virtual void KeyUp(int key, int modifiers);
  virtual void Char(int unit);
  virtual void MouseDown(int button, int x, int y);
  virtual void MouseUp(int button, int x, int y);
  virtual void WheelUp(int modifiers, int x, int y, bool* handled);
  virtual void WheelDown(int modifiers, int x, int y, bool* handled);
  virtual void MouseMove(int x, int y);
  virtual void RegisterPauseEvent();
  virtual void EndGame();
  virtual bool IsFullscreen();
  virtual void SetFullscreen(bool on);
  virtual void PostQuit();
};
// Null puts the default back. Returns the previous one (null when it was the default).
CMainWindowCalls* MainWindow_SetCalls(CMainWindowCalls* calls);
