#pragma once
// The main window and its events: opens the program's one top-level window on the platform's
// window system, carries out what the engine asks of it (show, frame, size, position, caption,
// cursor, mouse capture), answers desktop and display-mode queries, shows message boxes, and
// turns the system's events into window messages handed to one engine entry point.
//
// The engine sees only the types of this header. A back end (host/window/sdl/, host/window/null/)
// is chosen at run time by HostWindow_Start; everything here runs on the main thread.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// ---- Window messages ------------------------------------------------------------------------

// What a window message reports. The engine's window procedure decides what each one does.
enum class WindowMessageKind : uint8_t {
  Destroy,       // the window is gone (after HostWindow_Destroy)
  Size,          // code: WindowSizeKind; x, y: new client size in pixels
  Activate,      // code: 1 activated, 0 deactivated; WINDOW_MESSAGE_OTHER_PROGRAM when it went to another program
  SetFocus,      // the window took the keyboard focus
  KillFocus,     // the window lost the keyboard focus
  Close,         // the user (or the system) asks the window to close
  ActivateApp,   // code: 1 the program became active, 0 another program did
  KeyDown,       // code: virtual-key code 0..255; scanCode, flags (repeat, extended), keyState
  KeyUp,         // as KeyDown
  SysKeyDown,    // a key went down while Alt was held, or Alt or F10 itself
  SysKeyUp,      // as SysKeyDown
  Char,          // code: one UTF-16 code unit typed
  SysCommand,    // code: WindowSysCommand; param: the command's argument (the key of a keyboard menu)
  MouseMove,     // x, y: client position (negative outside the client area while captured)
  ButtonDown,    // code: 1 left, 2 right, 3 middle; x, y: client position; keyState
  ButtonUp,      // as ButtonDown (also outside the client area)
  Wheel,         // code: wheel delta, WINDOW_WHEEL_DELTA per notch, positive away from the user;
                 // x, y: cursor position in screen pixels; keyState
  Sizing,        // the user (or the window manager) is sizing the window
  ExitSizeMove,  // the sizing ended; x, y: the client size it ended with
  Count
};
extern const char* const g_WindowMessageKindNames[];

// The kind of a Size message.
enum class WindowSizeKind : int32_t { Restored = 0, Minimised = 1, Maximised = 2, Count };

// The system commands the window procedure acts on.
enum WindowSysCommand : int32_t {
  WINDOW_SYSCOMMAND_KEYMENU = 0xF100,  // a keyboard menu request; param is the key (13 = Enter)
};

// WindowMessage::flags bits.
enum : uint8_t {
  WINDOW_MESSAGE_REPEAT = 0x1,         // key messages: the key was already down (auto-repeat)
  WINDOW_MESSAGE_EXTENDED = 0x2,       // key messages: the right-hand Alt or Control, or another extended key
  WINDOW_MESSAGE_OTHER_PROGRAM = 0x4,  // Activate: the activation went to a window of another program
};

// WindowMessage::keyState bits: the keyboard and mouse state at the time of the message. Bits 0..5
// are the modifier bits of the input hand-offs (keys use bits 0..2, the wheel bits 0..5).
enum : uint32_t {
  WINDOW_KEYSTATE_SHIFT = 0x1,
  WINDOW_KEYSTATE_ALT = 0x2,
  WINDOW_KEYSTATE_CONTROL = 0x4,
  WINDOW_KEYSTATE_LEFT_BUTTON = 0x8,
  WINDOW_KEYSTATE_RIGHT_BUTTON = 0x10,
  WINDOW_KEYSTATE_MIDDLE_BUTTON = 0x20,
  WINDOW_KEYSTATE_RIGHT_SHIFT = 0x40,  // the right shift key is down
};

// One notch of the mouse wheel.
constexpr int32_t WINDOW_WHEEL_DELTA = 120;

// One window message. Fields a kind does not use are 0.
struct WindowMessage {
  WindowMessageKind kind = WindowMessageKind::Count;
  uint8_t flags = 0;
  uint16_t scanCode = 0;  // key messages: the physical key's code; equal for both edges of a key
  int32_t code = 0;
  int32_t x = 0;
  int32_t y = 0;
  int32_t param = 0;
  uint32_t keyState = 0;
};

// The engine's one entry point for window messages. Its result is the message's result (what a
// message procedure answers); the pump does not use it.
using WindowMessageHandler = intptr_t (*)(const WindowMessage& message);

// ---- Window description ---------------------------------------------------------------------

// The frame around the client area.
enum class WindowFrame : uint8_t {
  Fixed,       // caption, system menu, minimise box; the user cannot size it
  Sizeable,    // caption, system menu, sizing frame, minimise and maximise boxes
  Borderless,  // no frame at all
  FullScreen,  // no frame, covering the whole desktop of its display
  Count
};
extern const char* const g_WindowFrameNames[];

// The cursor shapes, in the order of the engine's cursor table; None hides the cursor.
enum class WindowCursor : uint8_t {
  Arrow,
  None,
  Cross,
  IBeam,
  SizeNESW,
  SizeNS,
  SizeNWSE,
  SizeWE,
  UpArrow,
  Wait,
  Hand,
  No,
  AppStarting,
  Help,
  SizeAll,
  Count
};
extern const char* const g_WindowCursorNames[];

struct WindowPoint {
  int32_t x = 0;
  int32_t y = 0;
};
struct WindowExtent {
  int32_t width = 0;
  int32_t height = 0;
};
struct WindowRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Sizes of the frame the window system draws around a client area, in pixels. 0 where the
// back end cannot know them (a window manager that draws frames outside the program's reach).
struct WindowFrameMetrics {
  int32_t captionHeight = 0;  // height of the caption bar
  int32_t borderWidth = 0;    // width of a side of the sizing frame
  int32_t borderHeight = 0;   // height of the top or bottom of the sizing frame
};

struct WindowOpenParams {
  int32_t clientWidth = 640;   // pixels, above 0
  int32_t clientHeight = 480;  // pixels, above 0
  int32_t x = 0;               // client area's top-left corner in screen pixels
  int32_t y = 0;
  bool centred = true;  // ignore x, y and centre the window on the first display
  WindowFrame frame = WindowFrame::Fixed;
  const char* caption = "";                // UTF-8; copied
  WindowMessageHandler handler = nullptr;  // receives every message of the window; required
};

// A display (monitor) and its current desktop mode.
struct HostDisplayInfo {
  char name[128] = {};  // the display's name, UTF-8, empty when unknown
  WindowRect bounds;    // desktop position and size in screen pixels
  WindowRect workArea;  // the part not covered by panels and docks
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;  // Hz, 0 when unknown
};

// One display mode a display offers.
struct HostDisplayMode {
  int32_t width = 0;
  int32_t height = 0;
  int32_t bitsPerPixel = 0;
  int32_t refreshRate = 0;  // Hz, 0 when unknown
};

enum class HostMessageBoxIcon : uint8_t { Information, Warning, Error, Count };

// ---- Back ends --------------------------------------------------------------------------------

// A window back end. At most one window is open at a time.
class IWindowBackend {
 public:
  virtual ~IWindowBackend() = default;
  // Short name for the log ("sdl", "null").
  virtual const char* Name() const = 0;
  // Starts the back end's connection to the window system; false (with the reason logged) when it
  // cannot, and the next back end is tried.
  virtual bool Start() = 0;
  // Ends it; any open window is destroyed first.
  virtual void Stop() = 0;

  // Opens the window, hidden. False with a log line when it cannot be made.
  virtual bool Open(const WindowOpenParams& params) = 0;
  // Destroys the window; its Destroy message is delivered by this call. Nothing without a window.
  virtual void Destroy() = 0;
  virtual bool IsOpen() const = 0;
  virtual void Show() = 0;
  // Shows it normally, raises it above other windows and gives it the focus.
  virtual void BringToFront() = 0;
  virtual void SetFrame(WindowFrame frame) = 0;
  virtual WindowFrame GetFrame() const = 0;
  virtual void SetCaption(const char* utf8) = 0;
  virtual void SetClientSize(int32_t width, int32_t height) = 0;
  virtual WindowExtent GetClientSize() const = 0;
  // Top-left corner of the client area in screen pixels.
  virtual void SetPosition(int32_t x, int32_t y) = 0;
  virtual WindowPoint GetPosition() const = 0;
  // Client-size limits the user cannot size past; 0 switches a limit off.
  virtual void SetClientSizeLimits(WindowExtent minimum, WindowExtent maximum) = 0;
  virtual WindowFrameMetrics GetFrameMetrics() const = 0;
  virtual void SetCursor(WindowCursor cursor) = 0;
  // The window's icon: width x height pixels, 0xAARRGGBB, row by row from the top; copied.
  virtual void SetIcon(const uint32_t* pixels, int32_t width, int32_t height) = 0;
  virtual void CaptureMouse(bool capture) = 0;
  // Moves the cursor to a client position.
  virtual void WarpMouse(int32_t x, int32_t y) = 0;
  // The cursor position in screen pixels.
  virtual WindowPoint GetGlobalMouse() const = 0;
  virtual void WarpMouseGlobal(int32_t x, int32_t y) = 0;
  // Delivers every pending event to the window's handler, first a Close for a pending stop
  // request (HostWindow_TakeStopRequest) when a window is open; returns how many messages went
  // out.
  virtual int PumpMessages() = 0;

  virtual int GetDisplayCount() const = 0;
  // False for an index out of range or a display that cannot be read.
  virtual bool GetDisplay(int index, HostDisplayInfo& info) const = 0;
  // The modes a display offers, in the system's order; empty for an unknown display.
  virtual std::vector<HostDisplayMode> GetDisplayModes(int index) const = 0;

  // Shows a modal box (above the window when there is one) and waits for it to be dismissed.
  // False when no box could be shown.
  virtual bool ShowMessageBox(const char* title, const char* text, HostMessageBoxIcon icon) = 0;
};

// ---- The module -------------------------------------------------------------------------------

// Chooses the back end once through the host's back-end table (host/Backends.h): the one named
// by the environment variable QUORVEL_WINDOW ("sdl", "null") when set, else the first of sdl,
// null that starts. Logs the choice in one runner-log line. Later calls return true at once.
// False only when no back end starts.
bool HostWindow_Start();
// Installs a back end of the caller's (tests); the previous one is stopped. It must be started.
void HostWindow_UseBackend(std::unique_ptr<IWindowBackend> backend);
// Stops and drops the back end.
void HostWindow_Stop();
// The chosen back end; null before HostWindow_Start.
IWindowBackend* HostWindow_Backend();
// The chosen back end, started on first use (HostWindow_Start); aborts when none starts, which
// cannot happen while the null back end is in the table.
IWindowBackend& HostWindow_Get();
// Name of the chosen back end, "" before HostWindow_Start.
const char* HostWindow_BackendName();

// ---- Stop requests ------------------------------------------------------------------------------

// Installs the process's SIGINT, SIGTERM and SIGHUP handlers and forgets earlier requests. The
// first such signal asks the window to close: every back end's PumpMessages hands it to the
// window's handler as one Close message as soon as a window is open, so the run ends through
// its normal shutdown. A second signal ends the process at once, by that signal.
void HostWindow_CatchStopSignals();
// For the back ends' pumps: true once per stop request, which the pump then delivers as Close;
// logs "WINDOW: [SIGTERM] received; closing the window" (with the signal's name) when true.
bool HostWindow_TakeStopRequest();
// True while a stop request waits for the pump, without taking it: a loop that does not pump the
// window (a modal dialog) ends on it and leaves the Close to the next pump. Any thread.
bool HostWindow_StopPending();

// ---- The display -------------------------------------------------------------------------------

// True when a display answers: an X server at DISPLAY or a Wayland compositor at
// WAYLAND_DISPLAY. Connects to find out, so it is for start-up and rare events, not frames.
bool HostWindow_DisplayFound();
// Whether a run may go on to open its window: true when a display answers or when the
// environment asks for a particular window (QUORVEL_WINDOW, or SDL_VIDEODRIVER such as
// "offscreen"), which is how headless runs are asked for. Otherwise says on standard error that
// no display was found and how to run without one, and returns false.
bool HostWindow_CheckDisplay();

// ---- The desktop's clipboard and display density ----------------------------------------------

// The clipboard's text as UTF-8; false when it holds none. While SDL's video runs this is the
// desktop's clipboard, otherwise one kept by the process (a run without a display).
bool HostWindow_GetClipboardText(std::string* text);
// Puts the text on the clipboard; an empty text leaves it empty.
void HostWindow_SetClipboardText(const char* utf8);
// The first display's pixels per inch; 96 by 96 when it cannot be read.
void HostWindow_GetDpi(float* x, float* y);
