/*
 * Once per frame the current room's views are brought up to date, then the window's port table is
 * rebuilt from them and the port scale is taken from the box around the visible ports. The update
 * comes first, so the table receives positions already moved this frame. A version-1 view follows
 * an object or instance; a version-2 view leaves its movement to its camera. The same port
 * rectangles also decide how large a drawing area the room asks for.
 */
#include "Files/Graphics/Views.h"

#include <algorithm>
#include <cmath>

#include "Files/Camera/Camera.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Display.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Saturate.h"
#include "Win32/Window.h"

namespace {

// The drawing area a room with views asks for is never smaller than this.
constexpr int32_t kSmallestFittedSize = 8;
// The ports' box starts inverted so that the first port sets it.
constexpr float kBoxStart = 999999.0f;

// The instance a version-1 view follows: an object's first usable instance or an instance id.
CInstance* FollowedInstance(int32_t followed) {
  // Values from kFirstInstanceId up name a single instance; lower ones index an object.
  if (followed >= kFirstInstanceId) {
    CInstance* const instance = Instance_FindById(followed);
    return instance != nullptr && instance->IsActive() ? instance : nullptr;
  }
  const CObjectResource* const object = Object_Data(followed);
  if (object == nullptr) return nullptr;
  // Inactive instances are passed over, so when the first one is deactivated the view moves on to
  // the next active one.
  for (auto* node = object->m_instances.Head(); node != nullptr; node = node->next) {
    if (node->item->IsActive()) return node->item;
  }
  return nullptr;
}

void FollowInstance(RoomView& view, CInstance* instance, const CRoom& room) {
  instance->GetBoundingBox();  // recomputed first when dirty
  const float fx = std::floor(instance->m_x);
  const float fy = std::floor(instance->m_y);
  const float w = view.wview;
  const float h = view.hview;
  const float bx = static_cast<float>(view.hborder);
  const float by = static_cast<float>(view.vborder);
  float x = view.xview;
  float y = view.yview;
  // A border of half the view or more leaves no free zone, so the view centres on the instance.
  // Otherwise it moves just far enough: with xview 100, width 640 and border 32, an instance at
  // 720 gives 720 + 32 - 640 = 112.
  if (2.0f * bx >= w)
    x = fx - w / 2.0f;
  else if (view.xview > fx - bx)
    x = fx - bx;
  else if (fx + bx > view.xview + w)
    x = fx + bx - w;
  if (2.0f * by >= h)
    y = fy - h / 2.0f;
  else if (view.yview > fy - by)
    y = fy - by;
  else if (fy + by > view.yview + h)
    y = fy + by - h;

  // The far edge is checked last and wins when the room is smaller than the view: a 640 wide view
  // in a 500 wide room ends at x = -140.
  if (x < 0.0f) x = 0.0f;
  if (x + w > static_cast<float>(room.m_width)) x = static_cast<float>(room.m_width) - w;
  if (y < 0.0f) y = 0.0f;
  if (y + h > static_cast<float>(room.m_height)) y = static_cast<float>(room.m_height) - h;

  const float sx = static_cast<float>(view.hspeed);
  const float sy = static_cast<float>(view.vspeed);
  // A negative speed means no limit, and 0 holds the view still on that axis. With hspeed 5, a
  // move from 100 to 112 stops at 105 this frame.
  if (view.hspeed >= 0 && std::fabs(x - view.xview) > sx) x = x < view.xview ? view.xview - sx : view.xview + sx;
  if (view.vspeed >= 0 && std::fabs(y - view.yview) > sy) y = y < view.yview ? view.yview - sy : view.yview + sy;
  view.xview = x;
  view.yview = y;
}

}  // namespace

void UpdateViews() {
  CRoom* const room = g_RunRoom;
  if (room == nullptr || !room->m_viewsEnabled) {
    // Without views the table is emptied and the port scale keeps its last value.
    for (int i = 0; i < kRoomViews; ++i) Window_ClearPort(i);
    return;
  }
  const bool version2 = GameHeader_Version2Mode();
  for (RoomView& view : room->m_views) {
    if (!view.visible) continue;
    if (version2) {
      if (view.cameraId != -1) {
        if (CCamera* const camera = g_CameraManager.GetCamera(view.cameraId)) camera->Update();
      }
      continue;
    }
    if (view.objectFollowed < 0) continue;
    if (CInstance* const instance = FollowedInstance(view.objectFollowed)) FollowInstance(view, instance, *room);
  }

  float left = kBoxStart, top = kBoxStart, right = -kBoxStart, bottom = -kBoxStart;
  for (int i = 0; i < kRoomViews; ++i) {
    // Cleared before the visibility test, so a view hidden since the last frame leaves no port
    // behind.
    Window_ClearPort(i);
    const RoomView& view = room->m_views[i];
    if (!view.visible) continue;
    Window_SetPort(i, static_cast<float>(view.xport), static_cast<float>(view.yport), static_cast<float>(view.wport),
                   static_cast<float>(view.hport), view.xview, view.yview, view.wview, view.hview, view.angle,
                   view.surfaceId, view.cameraId);
    left = std::min(left, static_cast<float>(view.xport));
    top = std::min(top, static_cast<float>(view.yport));
    right = std::max(right, static_cast<float>(Saturate_Add(view.xport, view.wport)));
    bottom = std::max(bottom, static_cast<float>(Saturate_Add(view.yport, view.hport)));
  }
  float sw = 0.0f, sh = 0.0f;
  Window_AppSurfaceSize(&sw, &sh);
  // Two 640 x 720 ports side by side make a box of 1280 x 720; a 2560 x 1440 application surface
  // then gives a scale of 2 on both axes.
  Window_SetPortScale(sw / (right - left), sh / (bottom - top));
}

void Window_FitToRoom() {
  const CRoom* const room = g_RunRoom;
  if (room == nullptr) return;
  int32_t width = room->m_width;
  int32_t height = room->m_height;
  if (room->m_viewsEnabled) {
    // With views on, the room's own size plays no part. Edges count from 0, so a port at x 100
    // that is 640 wide asks for 740.
    width = kSmallestFittedSize;
    height = kSmallestFittedSize;
    for (const RoomView& view : room->m_views) {
      if (!view.visible) continue;
      // A port restored from a saved game may reach past the int32 range; it then asks for
      // the largest size, which the screen's size cuts down.
      width = std::max(width, Saturate_Add(view.xport, view.wport));
      height = std::max(height, Saturate_Add(view.yport, view.hport));
    }
  }
  const int32_t screenWidth = Display_GetWidth();
  const int32_t screenHeight = Display_GetHeight();
  // A display size of 0 or less sets no limit.
  if (screenWidth > 0) width = std::min(width, screenWidth);
  if (screenHeight > 0) height = std::min(height, screenHeight);
  if (width != g_DefaultWindowSize.width || height != g_DefaultWindowSize.height) GR_D3D_SetScreenSize(width, height);
}
