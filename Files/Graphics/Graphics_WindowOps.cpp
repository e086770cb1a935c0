// The window operations of Graphics_Window.h: what scripts ask of the main window. Sizes and
// the full-screen switch only set the pending size and the reset countdown.
#include <algorithm>
#include <iterator>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/IO/IO_Mouse.h"
#include "Files/Options/OptionFlags.h"
#include "Win32/Window.h"
#include "host/window/Window.h"

namespace {

// What the window operations keep of their own; the limits and the cursor live with the window.
struct WindowOpsState {
  // Window_GetCaption hands out a pointer into this string, so that pointer holds only until the
  // next Window_SetCaption.
  std::string caption;
  uint32_t colour = 0xFF000000u;  // 0xAARRGGBB, always opaque
};
WindowOpsState g_windowOps;

// The script cursor constants 0, -1, ..., -22 and the shape each one shows.
constexpr WindowCursor kCursorOfConstant[] = {
    WindowCursor::Arrow,    WindowCursor::None,   WindowCursor::Arrow,    WindowCursor::Cross,
    WindowCursor::IBeam,    WindowCursor::None,   WindowCursor::SizeNESW, WindowCursor::SizeNS,
    WindowCursor::SizeNWSE, WindowCursor::SizeWE, WindowCursor::UpArrow,  WindowCursor::Wait,
    WindowCursor::Hand,     WindowCursor::No,     WindowCursor::No,       WindowCursor::No,
    WindowCursor::No,       WindowCursor::No,     WindowCursor::No,       WindowCursor::AppStarting,
    WindowCursor::Help,     WindowCursor::Hand,   WindowCursor::SizeAll};
// Window_SetCursor takes its accepted range from this size and its index from the constant, so a
// lost or extra entry would shift shapes and change which constants count as named.
static_assert(std::size(kCursorOfConstant) == 23);

// The countdown that means "reset at the next frame": a resize never pushes it back.
constexpr int32_t kResetAtNextFrame = 1;

// Having no backend and having a closed window both come back as null, so callers test one
// pointer: setters then skip the window and getters return 0.
IWindowBackend* OpenWindow() {
  IWindowBackend* const backend = HostWindow_Backend();
  return backend && backend->IsOpen() ? backend : nullptr;
}

// A side beyond what the device can make a back buffer of is cut to that (0: not reported).
int32_t ClampToBackBuffer(int32_t side, int32_t largest) { return largest > 0 ? std::min(side, largest) : side; }

}  // namespace

void Window_SetFullscreen(bool on) {
  // Without this return, a second request for full screen would save WindowSize again and could
  // lose the windowed size to come back to.
  if (on == IsFullscreen) return;
  if (on) SavedWindowedSize = WindowSize;
  IsFullscreen = on;
  // This replaces any longer countdown already running, and Window_SetSize leaves a value of 1
  // alone, so a resize asked for afterwards cannot delay the switch.
  g_DisplayResetCountdown = kResetAtNextFrame;
}

bool Window_GetFullscreen() { return IsFullscreen; }

void Window_SetCaption(const char* utf8, bool) {
  // A std::string must not be built from a null pointer, hence the test. The copy is kept even
  // when no window is open.
  g_windowOps.caption = utf8 ? utf8 : "";
  if (IWindowBackend* const window = OpenWindow()) window->SetCaption(g_windowOps.caption.c_str());
}

const char* Window_GetCaption() { return g_windowOps.caption.c_str(); }

void Window_SetPosition(int32_t x, int32_t y) {
  if (IWindowBackend* const window = OpenWindow()) window->SetPosition(x, y);
}

int32_t Window_GetX() {
  const IWindowBackend* const window = OpenWindow();
  return window ? window->GetPosition().x : 0;
}

int32_t Window_GetY() {
  const IWindowBackend* const window = OpenWindow();
  return window ? window->GetPosition().y : 0;
}

int32_t Window_GetWidth() {
  const IWindowBackend* const window = OpenWindow();
  if (!window) {
    g_RunnerLog->Output("GetClientRect failed\n");
    return 0;
  }
  return window->GetClientSize().width;
}

int32_t Window_GetHeight() {
  const IWindowBackend* const window = OpenWindow();
  return window ? window->GetClientSize().height : 0;
}

void Window_SetSize(int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const WindowExtent largest = GR_D3D_LargestBackBuffer();
  // Each side is cut on its own, so the aspect ratio can change: 5000 x 600 with a largest buffer
  // of 4096 x 4096 becomes 4096 x 600.
  const WindowExtent size{ClampToBackBuffer(width, largest.width), ClampToBackBuffer(height, largest.height)};
  // Stored before the tests below, so the newest request replaces an earlier pending size even in
  // full screen or when it equals the client size. A countdown that is already running is not
  // cancelled.
  g_PendingWindowSize = size;
  const WindowExtent client = g_ClientSize;
  if ((client.width == size.width && client.height == size.height) || IsFullscreen) return;
  // With a countdown length of 10, values of 1 or 15 stay, while 0 or 4 go to 10. A series of
  // resizes therefore keeps restarting the wait instead of causing a reset for each one.
  if (g_DisplayResetCountdown > kDisplayResetFrames || g_DisplayResetCountdown == kResetAtNextFrame) return;
  g_DisplayResetCountdown = kDisplayResetFrames;
}

void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height) {
  Window_SetPosition(x, y);
  Window_SetSize(width, height);
  // Set whether or not Window_SetSize accepted the size, so a call with a side of 0 still moves
  // the window and sets this flag.
  g_WindowUserResized = true;
}

int32_t Window_GetDefaultWidth() { return g_DefaultWindowSize.width; }
int32_t Window_GetDefaultHeight() { return g_DefaultWindowSize.height; }

void Window_SetMinWidth(int32_t value) {
  // The limits can only be written as a set of four, so each of these setters reads them all and
  // passes three back unchanged. Mind the argument order: both minimums come first, then both
  // maximums.
  const MainWindowSizeLimits l = MainWindow_GetSizeLimits();
  MainWindow_SetSizeLimits(value, l.minHeight, l.maxWidth, l.maxHeight);
}
void Window_SetMaxWidth(int32_t value) {
  const MainWindowSizeLimits l = MainWindow_GetSizeLimits();
  MainWindow_SetSizeLimits(l.minWidth, l.minHeight, value, l.maxHeight);
}
void Window_SetMinHeight(int32_t value) {
  const MainWindowSizeLimits l = MainWindow_GetSizeLimits();
  MainWindow_SetSizeLimits(l.minWidth, value, l.maxWidth, l.maxHeight);
}
void Window_SetMaxHeight(int32_t value) {
  const MainWindowSizeLimits l = MainWindow_GetSizeLimits();
  MainWindow_SetSizeLimits(l.minWidth, l.minHeight, l.maxWidth, value);
}

// The caller's top byte is dropped, not blended: 0x12345678 is kept as 0xFF345678 and read back as
// 0x345678.
void Window_SetColour(uint32_t colour) { g_windowOps.colour = 0xFF000000u | (colour & 0xFFFFFFu); }
uint32_t Window_GetColour() { return g_windowOps.colour & 0xFFFFFFu; }

void Window_SetCursor(int32_t constant) {
  // With 23 entries this accepts 0 down to -22. The cast comes before the minus because negating
  // the unsigned size would wrap to a huge value and make the comparison unsigned.
  const bool named = constant <= 0 && constant > -static_cast<int32_t>(std::size(kCursorOfConstant));
  if (!named || !Option_IsSet(OPTION_SHOW_CURSOR)) {
    MainWindow_SetCursorConstant(constant);
    return;
  }
  // The negated constant is the table index: -4 picks entry 4, the IBeam shape.
  MainWindow_SetCursor(constant, kCursorOfConstant[-constant]);
}

int32_t Window_GetCursor() { return MainWindow_CursorConstant(); }

void Window_MouseSet(int32_t x, int32_t y) {
  if (!g_HasFocus) return;
  if (IWindowBackend* const window = OpenWindow()) window->WarpMouse(x, y);
}

int32_t Window_MouseGetX() {
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(0, &x, &y);
  return x;
}

int32_t Window_MouseGetY() {
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(0, &x, &y);
  return y;
}

// Both outputs start at the rectangle's left offset: a port that maps nothing leaves them so.
int32_t Window_ViewMouseGetX(int index) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(0, &x, &y);
  int32_t roomX = left, roomY = left;
  // Window_ViewMouse wants the point relative to the application-surface rectangle: with black
  // bars of 100 pixels at the left, a mouse x of 250 goes in as 150.
  Window_ViewMouse(index, static_cast<float>(x - left), static_cast<float>(y - top), &roomX, &roomY);
  return roomX;
}

int32_t Window_ViewMouseGetY(int index) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(0, &x, &y);
  int32_t roomX = left, roomY = left;
  // Both mouse coordinates go in although one result is returned, because the mapping works on a
  // whole point and writes both outputs.
  Window_ViewMouse(index, static_cast<float>(x - left), static_cast<float>(y - top), &roomX, &roomY);
  return roomY;
}

void Window_Centre() {
  IWindowBackend* const window = OpenWindow();
  if (!window) return;
  const WindowFrameMetrics frame = window->GetFrameMetrics();
  const WindowPoint client = window->GetPosition();
  const WindowExtent size = window->GetClientSize();
  // The position and size describe the client area, so the frame is added around it: client x 100,
  // width 800 and border 8 give a frame from 92 to 908. The caption counts only at the top.
  const int32_t left = client.x - frame.borderWidth;
  const int32_t top = client.y - frame.captionHeight - frame.borderHeight;
  const int32_t right = client.x + size.width + frame.borderWidth;
  const int32_t bottom = client.y + size.height + frame.borderHeight;
  // This equals half of the display width minus the frame width: (92 + 1920 - 908) / 2 = 552. A
  // frame larger than the display gets a negative corner.
  const int32_t newLeft = (left + Display_GetWidth() - right) / 2;
  const int32_t newTop = (top + Display_GetHeight() - bottom) / 2;
  // SetPosition takes the client corner, so the frame's offset is added back: 552 + 8 = 560.
  window->SetPosition(newLeft + (client.x - left), newTop + (client.y - top));
}
