#pragma once
// Window operations that scripts and the room code ask for (full screen, caption, position,
// size, cursor) and the mouse mapping: the port table keeps where each visible view was drawn
// this frame, so that a mouse position in the window turns into room coordinates through the
// view under it (and a room point back into window pixels). Of the operations only the
// full-screen switch is declared so far, for the window procedure's Alt+Enter. Main thread only.
#include <cstdint>

// Asks for full screen on or off at the next frame. Not built yet: says so once on stderr and
// changes nothing.
void Window_SetFullscreen(bool on);
// True while the main window covers its display (its frame is the full-screen one).
bool Window_GetFullscreen();
// The colour the room drawing clears the screen to, without its alpha byte (black at start).
uint32_t Window_GetColour();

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
