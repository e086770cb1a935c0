/*
 * Keeps a table of the ports through which room views are shown and uses it to convert positions
 * between window and room. The mouse path starts in Window_ViewsMouse, which reads the device;
 * Window_RoomMouse then removes the letterbox bars and picks a port, and Window_ViewMouse converts
 * through that port. Window_RoomToWindow goes the other way for a given port. Version-2 games
 * convert through the port's camera matrices, other games through the port and view rectangles
 * with the view's angle. Ports therefore have to be set for the current views before a position is
 * converted.
 */
#include "Files/Graphics/Graphics_Window.h"

#include <cmath>
#include <cstdio>

#include "Files/Camera/Camera.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/IO_Mouse.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Saturate.h"
#include "Win32/Window.h"
#include "host/window/Window.h"

// ---- The port table and the mouse mapping ----

namespace {

// Clearing a port only drops its active flag and leaves the other values in place, so readers must
// test the flag first.
WindowPort g_ports[kWindowPortCount];
// Equals the number of active entries in g_ports; the set and clear functions keep the two in
// step.
int g_activePorts = 0;
// The mouse factors are divided by these scales.
float g_portScaleX = 1.0f;
float g_portScaleY = 1.0f;

// The game header's info flag: the application surface keeps its aspect ratio in the window.
constexpr uint32_t kInfoFlagKeepAspect = 0x10;
// Views of 0.01 degrees or less are taken as unturned.
constexpr float kAngleEpsilon = 0.01f;
constexpr float kPi = 3.1415927f;
// Only the first eight ports belong to the room's views.
constexpr int kRoomViewPorts = 8;

// A window of no size or a port from a saved game can make any float here: conversions hold at
// the ends of the int32 range, and NaN gives 0.
int32_t Truncate(float value) { return Saturate_ToInt32(value); }
// Nearest integer, halves to even.
int32_t Nearest(float value) { return Saturate_RoundToInt32(value); }

const CCamera* PortCamera(const WindowPort& port) { return g_CameraManager.GetCamera(port.cameraId); }

// The factor from a window offset to application-surface pixels, before the port scale.
float WindowToSurfaceX(int32_t left) {
  float sw = 0.0f, sh = 0.0f;
  Window_AppSurfaceSize(&sw, &sh);
  // Both bars are taken off the client width. A surface 640 wide in a client 1920 wide with bars
  // of 240 gives 640 / 1440, so an offset of 720 becomes surface x 320.
  return (sw / static_cast<float>(g_ClientSize.width - 2 * left)) / g_portScaleX;
}
float WindowToSurfaceY(int32_t top) {
  float sw = 0.0f, sh = 0.0f;
  Window_AppSurfaceSize(&sw, &sh);
  return (sh / static_cast<float>(g_ClientSize.height - 2 * top)) / g_portScaleY;
}

}  // namespace

void Window_SetPort(int index, float portX, float portY, float portWidth, float portHeight, float viewX, float viewY,
                    float viewWidth, float viewHeight, float angle, int32_t surfaceId, int32_t cameraId) {
  if (index < 0 || index >= kWindowPortCount) return;
  WindowPort& port = g_ports[index];
  // Counted only when the port was inactive, so setting the same port again does not count it
  // twice.
  if (!port.active) ++g_activePorts;
  // Filled by position in the record's member order, which has the view before the port, while the
  // parameters have the port first.
  port = WindowPort{true,  viewX,     viewY,      viewWidth, viewHeight, portX,
                    portY, portWidth, portHeight, angle,     surfaceId,  cameraId};
}

void Window_ClearPort(int index) {
  if (index < 0 || index >= kWindowPortCount) return;
  // Clearing a port that is already inactive must not lower the count.
  if (g_ports[index].active) --g_activePorts;
  g_ports[index].active = false;
}

void Window_ClearPorts() {
  for (WindowPort& port : g_ports) port.active = false;
  g_activePorts = 0;
}

// Returns inactive entries too; null means only that the index is out of range.
const WindowPort* Window_Port(int index) { return index >= 0 && index < kWindowPortCount ? &g_ports[index] : nullptr; }
int Window_ActivePortCount() { return g_activePorts; }

void Window_SetPortScale(float scaleX, float scaleY) {
  g_portScaleX = scaleX;
  g_portScaleY = scaleY;
}
float Window_PortScaleX() { return g_portScaleX; }
float Window_PortScaleY() { return g_portScaleY; }

void Window_AppSurfaceSize(float* width, float* height) {
  // Both sizes have to be positive; otherwise the back buffer's size stands in for the pair.
  const bool made = g_RunGlobals.applicationSurfaceWidth > 0 && g_RunGlobals.applicationSurfaceHeight > 0;
  *width = static_cast<float>(made ? g_RunGlobals.applicationSurfaceWidth : WindowSize.width);
  *height = static_cast<float>(made ? g_RunGlobals.applicationSurfaceHeight : WindowSize.height);
}

void Window_GetAppSurfaceRect(int32_t* left, int32_t* top, int32_t* right, int32_t* bottom) {
  const float w = static_cast<float>(WindowSize.width);
  const float h = static_cast<float>(WindowSize.height);
  *left = 0;
  *top = 0;
  *right = WindowSize.width;
  *bottom = WindowSize.height;
  // The whole window is already in the results, so the early returns here and below give the
  // picture without bars.
  if ((GameHeader_InfoFlags() & kInfoFlagKeepAspect) == 0 || !g_RunGlobals.applicationSurfaceDrawEnabled) return;
  float sw = 0.0f, sh = 0.0f;
  Window_AppSurfaceSize(&sw, &sh);
  if (sw <= 0.0f || sh <= 0.0f) return;
  const float aspect = sw / sh;
  // A 640 by 480 surface in a 1280 by 720 window would need a height of 960, so the other branch
  // draws it 960 wide, from 160 to 1120. Equal shapes also go there and get a left edge of 0.
  if (h > w / aspect) {
    const float drawn = (sh / sw) * w;
    *top = Truncate((h - drawn) * 0.5f);
    *bottom = Truncate(static_cast<float>(*top) + drawn);
  } else {
    const float drawn = h * aspect;
    *left = Truncate((w - drawn) * 0.5f);
    *right = Truncate(static_cast<float>(*left) + drawn);
  }
}

// The port's values may come from a saved game and reach past the int32 range, so every
// conversion and difference here is held at the ends of the range (NaN as 0).
void Window_ViewMouse(int index, float x, float y, int32_t* roomX, int32_t* roomY) {
  // Takes x and y as offsets from the shown picture's corner, with the bars already removed. An
  // unusable port leaves the results as the caller set them.
  if (index < 0 || index >= kWindowPortCount) return;
  const WindowPort& port = g_ports[index];
  if (!port.active || port.portWidth == 0.0f || port.portHeight == 0.0f) return;
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  // The position in surface pixels, relative to the port. Both parts are cut to whole numbers
  // before the subtraction, which saturates instead of overflowing.
  const float px =
      static_cast<float>(Saturate_Sub(Saturate_ToInt32(WindowToSurfaceX(left) * x), Saturate_ToInt32(port.portX)));
  const float py =
      static_cast<float>(Saturate_Sub(Saturate_ToInt32(WindowToSurfaceY(top) * y), Saturate_ToInt32(port.portY)));
  if (GameHeader_Version2Mode()) {
    const CCamera* const camera = PortCamera(port);
    if (camera == nullptr) return;
    // Maps the port to the range -1 to 1: the middle of a port 640 wide, 320, gives 0.
    const float nx = (px / port.portWidth) * 2.0f - 1.0f;
    const float ny = (py / port.portHeight) * 2.0f - 1.0f;
    // The point is taken at depth 0, and the result is not divided by w.
    const Matrix44& m = camera->InverseViewProjection();
    *roomX = Saturate_ToInt32(m.m[0] * nx + m.m[4] * ny + m.m[12]);
    *roomY = Saturate_ToInt32(m.m[1] * nx + m.m[5] * ny + m.m[13]);
    return;
  }
  // Scales from port size to view size: with a view 320 wide in a port 640 wide, 100 pixels are 50
  // room units.
  const float fx = px * port.viewWidth / port.portWidth;
  const float fy = py * port.viewHeight / port.portHeight;
  if (std::fabs(port.angle) < kAngleEpsilon) {
    *roomX = Saturate_RoundToInt32(port.viewX + fx);
    *roomY = Saturate_RoundToInt32(port.viewY + fy);
    return;
  }
  // Turns the offset from the view's centre back by the port's angle. At 90 degrees, a point 10 to
  // the right of the centre lands 10 below it in the room.
  const float t = -port.angle * kPi / 180.0f;
  const float dx = fx - port.viewWidth / 2.0f;
  const float dy = fy - port.viewHeight / 2.0f;
  *roomX = Saturate_RoundToInt32(port.viewX + port.viewWidth / 2.0f + std::cos(t) * dx + std::sin(t) * dy);
  *roomY = Saturate_RoundToInt32(port.viewY + port.viewHeight / 2.0f - std::sin(t) * dx + std::cos(t) * dy);
}

void Window_RoomMouse(float x, float y, int32_t* roomX, int32_t* roomY) {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
  Window_GetAppSurfaceRect(&left, &top, &right, &bottom);
  const float dx = x - static_cast<float>(left);
  const float dy = y - static_cast<float>(top);
  const CRoom* const room = g_RunRoom;
  if (room == nullptr) {
    *roomX = Truncate(dx);
    *roomY = Truncate(dy);
    return;
  }
  // The index test has to come before the view lookup, because the table has more uses than the
  // room's eight views. Ports with a surface id of their own take no part in the mouse search.
  const auto onScreen = [room](int i) {
    const WindowPort& port = g_ports[i];
    return i < kRoomViewPorts && port.active && room->m_views[i].visible && port.surfaceId == -1;
  };
  bool any = false;
  for (int i = 0; i < kRoomViewPorts; ++i) any = any || onScreen(i);
  // With no view on screen the room is stretched over the picture: for a room 1000 wide, a client
  // 1920 wide and bars of 240, an offset of 720 gives room x 500.
  if (any) {
    // Goes from the last port down, so where views overlap the higher index wins.
    for (int i = kWindowPortCount - 1; i >= 0; --i) {
      if (!onScreen(i)) continue;
      // Writes the results on each try. If no port contains the mouse, the values of the last port
      // converted remain, so a position outside the views is still expressed in a view's
      // coordinates.
      Window_ViewMouse(i, dx, dy, roomX, roomY);
      const WindowPort& port = g_ports[i];
      bool inside = false;
      if (GameHeader_Version2Mode()) {
        // Here the test is made in surface pixels against the port's rectangle; the other branch
        // tests the room position against the unturned view rectangle. Right and bottom edges are
        // excluded in both, so views side by side do not both claim the shared edge.
        const float wx = static_cast<float>(Truncate(WindowToSurfaceX(left) * dx));
        const float wy = static_cast<float>(Truncate(WindowToSurfaceY(top) * dy));
        inside = wx >= port.portX && wx < port.portX + port.portWidth && wy >= port.portY &&
                 wy < port.portY + port.portHeight;
      } else {
        const float rx = static_cast<float>(*roomX);
        const float ry = static_cast<float>(*roomY);
        inside = port.viewX <= rx && rx < port.viewX + port.viewWidth && port.viewY <= ry &&
                 ry < port.viewY + port.viewHeight;
      }
      if (inside) return;
    }
    return;
  }
  *roomX = Truncate(dx * static_cast<float>(room->m_width) / static_cast<float>(g_ClientSize.width - 2 * left));
  *roomY = Truncate(dy * static_cast<float>(room->m_height) / static_cast<float>(g_ClientSize.height - 2 * top));
}

void Window_ViewsMouse(int device, int32_t* roomX, int32_t* roomY) {
  *roomX = 0;
  *roomY = 0;
  // An unknown device leaves the position at 0, 0.
  if (device < 0 || device >= kMouseDevices) return;
  int32_t x = 0, y = 0;
  IO_GetWindowMouse(device, &x, &y);
  // Without a room the window position is handed back as it is, bars included.
  if (g_RunRoom == nullptr) {
    *roomX = x;
    *roomY = y;
    return;
  }
  Window_RoomMouse(static_cast<float>(x), static_cast<float>(y), roomX, roomY);
}

void Window_RoomToWindow(int index, float x, float y, int32_t* windowX, int32_t* windowY) {
  *windowX = Nearest(x);
  *windowY = Nearest(y);
  // The results already hold the rounded room position, which is what each early return from here
  // on gives back.
  if (index < 0 || index >= kWindowPortCount) return;
  const WindowPort& port = g_ports[index];
  if (!port.active || port.viewWidth == 0.0f || port.viewHeight == 0.0f) return;
  if (GameHeader_Version2Mode()) {
    const CCamera* const camera = PortCamera(port);
    if (camera == nullptr) return;
    const Matrix44& m = camera->ViewProjection();
    // The point as a row vector at depth 0 times the camera's matrix. The division by cw below
    // maps it to -1 to 1, which is then spread over the port, so 0 lands in the port's middle.
    const float cx = x * m.m[0] + y * m.m[4] + m.m[12];
    const float cy = x * m.m[1] + y * m.m[5] + m.m[13];
    const float cw = x * m.m[3] + y * m.m[7] + m.m[15];
    if (cw == 0.0f) return;
    *windowX = Truncate((cx / cw * 0.5f + 0.5f) * port.portWidth + port.portX);
    *windowY = Truncate((cy / cw * 0.5f + 0.5f) * port.portHeight + port.portY);
    return;
  }
  // Scales from view size to port size: with viewX 100 and a view 320 wide in a port 640 wide,
  // room x 200 gives 200.
  const float c = (x - port.viewX) * port.portWidth / port.viewWidth;
  const float v = (y - port.viewY) * port.portHeight / port.viewHeight;
  if (std::fabs(port.angle) < kAngleEpsilon) {
    *windowX = Nearest(port.portX + c);
    *windowY = Nearest(port.portY + v);
    return;
  }
  // The angle has the opposite sign to the one in Window_ViewMouse, and the turn is made about the
  // port's centre after scaling. At 90 degrees, a point 10 below the centre comes out 10 to its
  // right.
  const float t = port.angle * kPi / 180.0f;
  const float cc = c - port.portWidth / 2.0f;
  const float e = v - port.portHeight / 2.0f;
  *windowX = Nearest(port.portX + port.portWidth / 2.0f + std::cos(t) * cc + std::sin(t) * e);
  *windowY = Nearest(port.portY + port.portHeight / 2.0f - std::sin(t) * cc + std::cos(t) * e);
}
