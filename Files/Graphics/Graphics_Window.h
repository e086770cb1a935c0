#pragma once
// Window operations that scripts and the room code ask for (full screen, caption, position,
// size, size limits, colour, cursor, the mouse) and the mouse mapping: the port table keeps where
// each visible view was drawn this frame, so that a mouse position in the window turns into room
// coordinates through the view under it (and a room point back into window pixels). Size and
// full-screen changes are never applied here: they set the pending size and the reset countdown
// that the frame loop and the device act on. Main thread only.
#include <cstdint>

// ---- Window operations ----------------------------------------------------------------------

// Full screen on or off at the next frame: nothing when already so; entering remembers the
// windowed back-buffer size to come back to; the device reset is due at the next frame.
void Window_SetFullscreen(bool on);
// The full-screen state as asked for (it takes effect at the next frame's reset).
bool Window_GetFullscreen();
// The colour the room drawing clears the screen to, without its alpha byte (black at start).
uint32_t Window_GetColour();

// The caption: a copy is kept (null or empty: empty) and given to the window. force is accepted
// for the callers that pass it; the caption is always given.
void Window_SetCaption(const char* utf8, bool force);
const char* Window_GetCaption();

// The client area's top-left corner in screen pixels; the size is not changed.
void Window_SetPosition(int32_t x, int32_t y);
int32_t Window_GetX();
int32_t Window_GetY();
// The client size; 0 without a window (the width then logs "GetClientRect failed\n").
int32_t Window_GetWidth();
int32_t Window_GetHeight();
// Asks for a client size: nothing when a side is 0 or below; a side beyond the largest back
// buffer the device can make is cut to it. The size becomes pending; unless it is the current
// client size or the window is full screen, the reset countdown becomes 10 (a countdown above
// 10, or of 1 with the reset due at the next frame, is kept).
void Window_SetSize(int32_t width, int32_t height);
// Position, then size; the reset then leaves the window where it was put.
void Window_SetRectangle(int32_t x, int32_t y, int32_t width, int32_t height);
// The windowed size a reset without a pending size returns to.
int32_t Window_GetDefaultWidth();
int32_t Window_GetDefaultHeight();
// The client-size limits the user cannot size past; 0 or below switches a limit off.
void Window_SetMinWidth(int32_t value);
void Window_SetMaxWidth(int32_t value);
void Window_SetMinHeight(int32_t value);
void Window_SetMaxHeight(int32_t value);
// The window colour: a script colour (0xBBGGRR); kept opaque. Initially black.
void Window_SetColour(uint32_t colour);
uint32_t Window_GetColour();
// The script's cursor constant (0 default, -1 none, -2 .. -22 the cursor shapes): kept; with the
// show-cursor option on, the shape it names is shown at once. Constants above 0 or below -22
// are kept and change nothing else.
void Window_SetCursor(int32_t constant);
int32_t Window_GetCursor();
// Moves the cursor to a client position, only while the window has the focus.
void Window_MouseSet(int32_t x, int32_t y);
// Mouse device 0's position in the window.
int32_t Window_MouseGetX();
int32_t Window_MouseGetY();
// Mouse device 0 through port index into the room; for a port that is not registered, the left
// offset of the application-surface rectangle (both getters).
int32_t Window_ViewMouseGetX(int index);
int32_t Window_ViewMouseGetY(int index);
// Moves the window frame, keeping its size, to the middle of the first display.
void Window_Centre();

// ---- The port table ---------------------------------------------------------------------------

// One view as drawn this frame: its room rectangle, where it lands on the application surface,
// its angle, target surface and camera.
struct WindowPort {
  bool active = false;
  float viewX = 0.0f;
  float viewY = 0.0f;
  float viewWidth = 0.0f;
  float viewHeight = 0.0f;
  float portX = 0.0f;
  float portY = 0.0f;
  float portWidth = 0.0f;
  float portHeight = 0.0f;
  float angle = 0.0f;      // degrees
  int32_t surfaceId = -1;  // -1: drawn to the screen
  int32_t cameraId = -1;   // version-2 rooms
};
constexpr int kWindowPortCount = 32;

// Registers view index (nothing above 31) for this frame.
void Window_SetPort(int index, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                    float viewWidth, float viewHeight, float angle, int32_t surfaceId, int32_t cameraId);
// Marks the port inactive (nothing above 31).
void Window_ClearPort(int index);
// Every port inactive (module start-up).
void Window_ClearPorts();
// The port (null above 31) and the number of active ports.
const WindowPort* Window_Port(int index);
int Window_ActivePortCount();

// The factors from port coordinates to application-surface pixels, set by the view update:
// application-surface size / the size of the box around the visible views' ports.
void Window_SetPortScale(float scaleX, float scaleY);
float Window_PortScaleX();
float Window_PortScaleY();

// The application surface's size in pixels: its own size once it exists, else the back buffer's.
void Window_AppSurfaceSize(float* width, float* height);
// Where the application surface is shown in the window (pixels, right and bottom exclusive): the
// whole back buffer, or letterboxed or pillarboxed when its aspect ratio is kept.
void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom);

// ---- Mouse mapping --------------------------------------------------------------------------

// A window point (relative to the application-surface rectangle) through port index into the
// room; the outputs are left as they were for an index above 31, an inactive port or a port of
// width or height 0 (or a version-2 port whose camera does not exist).
void Window_ViewMouse(int index, float x, float y, int32_t* roomX, int32_t* roomY);
// A window point into the room through the screen view under it (the room scaled to the window
// when no view draws to the screen; the point itself without a current room).
void Window_RoomMouse(float x, float y, int32_t* roomX, int32_t* roomY);
// Mouse device (0..9) in room coordinates; (0, 0) for other devices. The world's readers
// (mouse_x, mouse_y, the mouse pass) take it through Window_ViewsMouseGetX and _GetY.
void Window_ViewsMouse(int device, int32_t* roomX, int32_t* roomY);
// A room point into window pixels through port index; the point rounded when the port is not
// registered or has a view of width or height 0.
void Window_RoomToWindow(int index, float x, float y, int32_t* windowX, int32_t* windowY);
