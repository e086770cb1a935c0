#include "Files/Object/EventPasses.h"

#include <algorithm>
#include <cmath>

#include "Files/Async/Async.h"
#include "Files/Camera/Camera.h"
#include "Files/Code/Instance.h"
#include "Files/Debug/Profiler.h"
#include "Files/Graphics/WindowVisible.h"
#include "Files/IO/IO_Input.h"
#include "Files/IO/QueuedScripts.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Object/ObjectLists.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Timeline/Timeline.h"
#include "Files/Variable/RoomMouse.h"
#include "Platform/Saturate.h"

namespace {

// The passes' places in the profiler's table of engine scopes.
enum PassScope : int {
  kScopeHandleStep = 3,
  kScopeHandleAlarm = 4,
  kScopeHandleMouse = 8,
  kScopeHandleOther = 9,
};

// A profiler mark around a pass while the profiler runs.
class CPassScope {
 public:
  explicit CPassScope(PassScope scope) : m_active(Profiler::IsRunning()) {
    if (m_active) Profiler::Push(Profiler::kEngineScope, scope);
  }
  ~CPassScope() {
    if (m_active) Profiler::Pop();
  }
  CPassScope(const CPassScope&) = delete;
  CPassScope& operator=(const CPassScope&) = delete;

 private:
  bool m_active;
};

// A pass's start value: the serial as it stands, which then moves on by one.
uint64_t StartPass() { return g_InstanceSerial++; }

// The common walk: the instances of every object on the (type, subtype) list, object by object in
// list order and each object's own instances in their order. The next node is taken before an
// instance is handled; instances marked for destruction, deactivated or created after the pass
// began are skipped. lines are the instance record's lines that the walk reads (fetched ahead of
// it on long lists): an event's code mostly reads and moves the position.
template <typename Handle>
void Walk(int32_t type, int32_t subtype, uint64_t start, Handle&& handle,
          uint8_t lines = CInstanceLookahead::kLinksLine | CInstanceLookahead::kMotionLine) {
  int32_t count = 0;
  const int32_t* const objects = ObjectLists_Get(type, subtype, &count);
  for (int32_t i = 0; i < count; ++i) {
    CObjectResource* const object = Object_Data(objects[i]);
    if (object == nullptr) continue;
    const SLinkedList<CInstance>& list = object->m_instances;
    CInstanceLookahead::Cursor ahead = object->StartInstanceWalk(lines);
    SLinkedListNode<CInstance>* node = list.Head();
    // While the list stays as the order array took it, the array names each node's instance and
    // the node after it, so the walk reads no node. At the first change the walk goes on by the
    // links from the node that came next before the change.
    if (const std::vector<CInstanceLookahead::Entry>* const order = ahead.Order()) {
      const uint32_t taken = list.Changes();
      for (size_t at = 0; at < order->size() && list.Changes() == taken; ++at) {
        const CInstanceLookahead::Entry entry = (*order)[at];
        node = at + 1 < order->size()
                   ? static_cast<SLinkedListNode<CInstance>*>(const_cast<void*>((*order)[at + 1].element))
                   : nullptr;
        ahead.Reached(entry.element);
        CInstance* const instance = const_cast<CInstance*>(entry.instance);
        if (!instance->IsActive() || instance->m_creationSerial > start) continue;
        handle(instance);
      }
    }
    ahead.FetchElements();
    SLinkedListNode<CInstance>* next = nullptr;
    for (; node != nullptr; node = next) {
      next = node->next;
      ahead.Reached(node);
      CInstance* const instance = node->item;
      if (!instance->IsActive() || instance->m_creationSerial > start) continue;
      handle(instance);
    }
  }
}

// Walks (type, subtype) with a pass of its own, performing the event on every instance.
void PerformOnList(int32_t type, int32_t subtype) {
  const uint64_t start = StartPass();
  Walk(type, subtype, start, [&](CInstance* instance) { Perform_Event(instance, instance, type, subtype); });
}

// ---- Mouse ----

int32_t g_mouseX = 0;
int32_t g_mouseY = 0;
int32_t g_mousePreviousX = 0;
int32_t g_mousePreviousY = 0;

bool UnderMouse(CInstance* instance) {
  return instance->HitTestPoint(static_cast<float>(g_mouseX), static_cast<float>(g_mouseY), true);
}

// ---- Other events ----

struct PixelRect {
  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;
};

// The instance's extent: its bounding box when it has a sprite or a mask sprite, else the point.
PixelRect Extent(CInstance* instance, bool* isPoint) {
  if (Sprite_Exists(instance->m_spriteIndex) || Sprite_Exists(instance->m_maskIndex)) {
    *isPoint = false;
    const InstanceBox& box = instance->GetBoundingBox();
    return {box.left, box.top, box.right, box.bottom};
  }
  *isPoint = true;
  return {};
}

// Version-2 views: the clip-space corners through the camera's inverse view-projection matrix.
// The rectangle is the bounds of the four corners, each truncated toward zero (held at the ends
// of the int32 range, NaN as 0); no camera gives an all-zero rectangle.
PixelRect CameraViewRectangle(int32_t cameraId) {
  const CCamera* const camera = g_CameraManager.GetCamera(cameraId);
  if (camera == nullptr) return {0, 0, 0, 0};
  const Matrix44& m = camera->InverseViewProjection();
  float minX = 0.0f;
  float minY = 0.0f;
  float maxX = 0.0f;
  float maxY = 0.0f;
  bool first = true;
  for (const float cx : {-1.0f, 1.0f}) {
    for (const float cy : {-1.0f, 1.0f}) {
      const float x = cx * m.At(0, 0) + cy * m.At(1, 0) + m.At(3, 0);
      const float y = cx * m.At(0, 1) + cy * m.At(1, 1) + m.At(3, 1);
      minX = first ? x : std::min(minX, x);
      maxX = first ? x : std::max(maxX, x);
      minY = first ? y : std::min(minY, y);
      maxY = first ? y : std::max(maxY, y);
      first = false;
    }
  }
  return {Saturate_ToInt32(minX), Saturate_ToInt32(minY), Saturate_ToInt32(maxX), Saturate_ToInt32(maxY)};
}

// The rectangle of view v of the running room in room pixels. A view restored from a saved game
// may reach past the int32 range: its edges are then held at the ends of the range.
PixelRect ViewRectangle(const CRoom& room, int v) {
  const RoomView& view = room.m_views[v];
  if (!GameHeader_Version2Mode()) {
    return {Saturate_RoundToInt32(view.xview), Saturate_RoundToInt32(view.yview),
            Saturate_RoundToInt32(view.xview + view.wview), Saturate_RoundToInt32(view.yview + view.hview)};
  }
  return CameraViewRectangle(view.cameraId);
}

// Wholly outside the rectangle (a point: outside it on either axis).
bool OutsideOf(const PixelRect& e, bool isPoint, float x, float y, const PixelRect& r) {
  if (isPoint) return x < r.left || x > r.right || y < r.top || y > r.bottom;
  return e.right < r.left || e.left > r.right || e.bottom < r.top || e.top > r.bottom;
}

// Not wholly inside the rectangle (a point: outside it).
bool CrossesOrOutside(const PixelRect& e, bool isPoint, float x, float y, const PixelRect& r) {
  if (isPoint) return x < r.left || x > r.right || y < r.top || y > r.bottom;
  return e.left < r.left || e.right > r.right || e.top < r.top || e.bottom > r.bottom;
}

// ---- Timelines ----

// One timeline step of an instance whose timeline runs and has moments.
void StepTimeline(CInstance* instance) {
  const int32_t index = instance->m_timelineIndex;
  const float p0 = instance->m_timelinePosition;
  const float v = instance->m_timelineSpeed;
  const float n = p0 + v;
  // A moment may delete the timeline; each moment looks it up again and the walk stops when it
  // is gone.
  auto timeline = [index]() { return TimeLine_Data(index); };
  auto perform = [&](int32_t moment) { TimeLine_PerformMoment(instance, instance, index, moment); };
  if (v == 0.0f) {
    const int32_t end = timeline()->FirstMomentAtOrAfter(p0);
    for (int32_t i = timeline()->FirstMomentAtOrAfter(instance->m_timelinePrevPosition); i < end && timeline(); ++i) {
      perform(i);
    }
  } else if (v > 0.0f) {
    const int32_t end = timeline()->FirstMomentAtOrAfter(n);
    for (int32_t i = timeline()->FirstMomentAtOrAfter(p0); i < end && timeline(); ++i) perform(i);
  } else {
    const int32_t end = timeline()->FirstMomentAtOrAfter(n);
    for (int32_t i = timeline()->LastMomentAtOrBefore(p0); i > end && timeline(); --i) perform(i);
  }
  if (instance->m_timelinePosition == p0) instance->m_timelinePosition = n;
  instance->m_timelinePrevPosition = p0;
  const CTimeLine* const after = timeline();
  if (!instance->m_timelineLoop || after == nullptr || after->GetCount() == 0) return;
  const float last = static_cast<float>(after->GetTime(after->GetCount() - 1));
  if (v >= 0.0f) {
    if (instance->m_timelinePosition > last) instance->m_timelinePosition = 0.0f;
  } else if (instance->m_timelinePosition < 0.0f) {
    instance->m_timelinePosition = last;
  }
}

}  // namespace

// ---- Step and alarms ----

void HandleStep(int32_t subtype) {
  CPassScope scope(kScopeHandleStep);
  PerformOnList(EVENT_STEP, subtype);
}

void HandleAlarm() {
  CPassScope scope(kScopeHandleAlarm);
  const uint64_t start = StartPass();
  for (int32_t alarm = 0; alarm < CInstance::kAlarmCount; ++alarm) {
    Walk(
        EVENT_ALARM, alarm, start,
        [&](CInstance* instance) {
          int32_t& value = instance->m_alarm[alarm];
          if (value >= 0) --value;
          if (value == 0) Perform_Event(instance, instance, EVENT_ALARM, alarm);
        },
        CInstanceLookahead::kLinksLine | CInstanceLookahead::kAlarmLine);
  }
}

void HandleTimelines() {
  if (g_RunRoom == nullptr) return;
  const uint64_t start = StartPass();
  CInstance* next = nullptr;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = next) {
    next = instance->m_roomNext;
    if (!instance->IsActive() || instance->m_creationSerial > start) continue;
    if (!instance->m_timelineRunning || instance->m_timelineIndex < 0) continue;
    const CTimeLine* const timeline = TimeLine_Data(instance->m_timelineIndex);
    if (timeline == nullptr || timeline->GetCount() == 0) continue;
    StepTimeline(instance);
  }
}

// ---- Keyboard ----

void HandleKeyboard() {
  bool anyHeld = false;
  bool anyPressed = false;
  bool anyReleased = false;
  for (int32_t key = 8; key < kKeyCodes; ++key) {
    const bool held = IO_KeyState.down[key] != 0;
    const bool pressed = IO_KeyState.pressed[key] != 0;
    if (held || pressed) {
      anyHeld = true;
      PerformKeyboardEvent(key);
      if (pressed) {
        anyPressed = true;
        PerformKeyPressEvent(key);
      }
    }
    if (IO_KeyState.released[key] != 0) {
      anyReleased = true;
      PerformKeyReleaseEvent(key);
    }
  }
  PerformKeyboardEvent(anyHeld ? 1 : 0);
  PerformKeyPressEvent(anyPressed ? 1 : 0);
  PerformKeyReleaseEvent(anyReleased ? 1 : 0);
}

void PerformKeyboardEvent(int32_t key) { PerformOnList(EVENT_KEYBOARD, key); }
void PerformKeyPressEvent(int32_t key) { PerformOnList(EVENT_KEYPRESS, key); }
void PerformKeyReleaseEvent(int32_t key) { PerformOnList(EVENT_KEYRELEASE, key); }

// ---- Mouse and joystick ----

void HandleMouse() {
  CPassScope scope(kScopeHandleMouse);
  if (!Window_Visible()) return;
  g_mousePreviousX = g_mouseX;
  g_mousePreviousY = g_mouseY;
  // A view restored from a saved game can put the mouse at the end of the int32 range, which as
  // a float is one past it: held at the ends, never wrapped.
  g_mouseX = Saturate_ToInt32(Window_ViewsMouseGetX(0));
  g_mouseY = Saturate_ToInt32(Window_ViewsMouseGetY(0));

  bool anyHeld = false;
  for (int32_t button = 1; button <= kMouseButtons; ++button) {
    if (IO_MouseButtonDown(button, 0) || IO_MouseButtonPressed(button, 0)) {
      anyHeld = true;
      PerformMouseEventUnderCursor(button - 1);
      PerformMouseEvent(49 + button);
    }
  }
  if (!anyHeld) PerformMouseEventUnderCursor(3);
  for (int32_t button = 1; button <= kMouseButtons; ++button) {
    if (!IO_MouseButtonPressed(button, 0)) continue;
    PerformMouseEventUnderCursor(button + 3);
    PerformMouseEvent(12);
    PerformMouseEvent(52 + button);
  }
  for (int32_t button = 1; button <= kMouseButtons; ++button) {
    if (!IO_MouseButtonReleased(button, 0)) continue;
    PerformMouseEventUnderCursor(button + 6);
    PerformMouseEvent(13);
    PerformMouseEvent(55 + button);
  }
  HandleMouseEnterLeave();
  if (IO_WheelUp(0)) PerformMouseEvent(60);
  if (IO_WheelDown(0)) PerformMouseEvent(61);
}

void PerformMouseEvent(int32_t subtype) { PerformOnList(EVENT_MOUSE, subtype); }

void PerformJoystickEvent(int32_t subtype) { PerformOnList(EVENT_MOUSE, subtype); }

void PerformMouseEventUnderCursor(int32_t subtype) {
  const uint64_t start = StartPass();
  Walk(EVENT_MOUSE, subtype, start, [&](CInstance* instance) {
    if (UnderMouse(instance)) Perform_Event(instance, instance, EVENT_MOUSE, subtype);
  });
}

void HandleMouseEnterLeave() {
  constexpr int32_t kEnter = 10;
  constexpr int32_t kLeave = 11;
  // The update stamps each instance it handles with the pass's start value, so an instance whose
  // object is on both lists is updated once; an instance created since the pass began is also
  // stamped, and takes part from the next step.
  const uint64_t update = StartPass();
  auto refresh = [update](CInstance* instance) {
    if (instance->m_creationSerial >= update) return;
    instance->m_creationSerial = update;
    const int32_t now = UnderMouse(instance) ? CInstance::kMouseOver : CInstance::kMouseNotOver;
    instance->m_mouseOverState = now + 4 * (now ^ (instance->m_mouseOverState & 3));
  };
  // The update's walk is the common one without its creation test: the test above replaces it.
  Walk(EVENT_MOUSE, kEnter, UINT64_MAX, refresh);
  Walk(EVENT_MOUSE, kLeave, UINT64_MAX, refresh);

  const uint64_t enter = StartPass();
  Walk(EVENT_MOUSE, kEnter, enter, [](CInstance* instance) {
    if ((instance->m_mouseOverState & 5) == 5) Perform_Event(instance, instance, EVENT_MOUSE, kEnter);
  });
  const uint64_t leave = StartPass();
  Walk(EVENT_MOUSE, kLeave, leave, [](CInstance* instance) {
    if ((instance->m_mouseOverState & 10) == 10) Perform_Event(instance, instance, EVENT_MOUSE, kLeave);
  });
}

int32_t EventPasses_MouseX() { return g_mouseX; }
int32_t EventPasses_MouseY() { return g_mouseY; }

// ---- Other events ----

void HandleOther() {
  CPassScope scope(kScopeHandleOther);
  if (g_RunRoom == nullptr) return;
  const CRoom& room = *g_RunRoom;
  const PixelRect roomRect = {0, 0, room.m_width, room.m_height};

  uint64_t start = StartPass();
  Walk(EVENT_OTHER, 0, start, [&](CInstance* instance) {
    bool isPoint = false;
    const PixelRect extent = Extent(instance, &isPoint);
    if (OutsideOf(extent, isPoint, instance->m_x, instance->m_y, roomRect)) {
      if (!instance->m_outsideRoom) Perform_Event(instance, instance, EVENT_OTHER, 0);
      instance->m_outsideRoom = true;
    } else {
      instance->m_outsideRoom = false;
    }
  });

  start = StartPass();
  Walk(EVENT_OTHER, 1, start, [&](CInstance* instance) {
    bool isPoint = false;
    const PixelRect extent = Extent(instance, &isPoint);
    if (CrossesOrOutside(extent, isPoint, instance->m_x, instance->m_y, roomRect)) {
      Perform_Event(instance, instance, EVENT_OTHER, 1);
    }
  });

  if (!room.m_viewsEnabled) return;
  // The views are read again in every sub-pass: an event may change them or end the room.
  start = StartPass();
  for (int v = 0; v < kRoomViews; ++v) {
    if (g_RunRoom == nullptr || !g_RunRoom->m_viewsEnabled || !g_RunRoom->m_views[v].visible) continue;
    const PixelRect view = ViewRectangle(*g_RunRoom, v);
    Walk(EVENT_OTHER, 40 + v, start, [&](CInstance* instance) {
      bool isPoint = false;
      const PixelRect extent = Extent(instance, &isPoint);
      if (OutsideOf(extent, isPoint, instance->m_x, instance->m_y, view)) {
        Perform_Event(instance, instance, EVENT_OTHER, 40 + v);
      }
    });
  }
  start = StartPass();
  for (int v = 0; v < kRoomViews; ++v) {
    if (g_RunRoom == nullptr || !g_RunRoom->m_viewsEnabled || !g_RunRoom->m_views[v].visible) continue;
    const PixelRect view = ViewRectangle(*g_RunRoom, v);
    Walk(EVENT_OTHER, 50 + v, start, [&](CInstance* instance) {
      bool isPoint = false;
      const PixelRect extent = Extent(instance, &isPoint);
      if (CrossesOrOutside(extent, isPoint, instance->m_x, instance->m_y, view)) {
        Perform_Event(instance, instance, EVENT_OTHER, 50 + v);
      }
    });
  }
}

// ---- Asynchronous events ----

void UpdateAsyncRequests() {
  Async_RunQueuedScripts();
  Http_ReapThreads();
  Async_ProcessRequests(PerformAsyncEvent);
}

void PerformNetworkingEvent() {
  constexpr int32_t kNetworking = 68;
  const uint64_t start = StartPass();
  Walk(EVENT_OTHER, kNetworking, start, [&](CInstance* instance) {
    PerformEvent(instance, instance, instance->m_objectIndex, EVENT_OTHER, kNetworking);
  });
}

void PerformAsyncEvent(int32_t subtype) {
  const bool performed = (subtype >= 60 && subtype <= 64) || subtype == 67 || (subtype >= 69 && subtype <= 75);
  if (!performed) return;
  const uint64_t start = StartPass();
  Walk(EVENT_OTHER, subtype, start,
       [&](CInstance* instance) { PerformEvent(instance, instance, instance->m_objectIndex, EVENT_OTHER, subtype); });
}
