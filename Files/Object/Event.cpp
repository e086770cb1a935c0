/*
 * Finds the code an object has for an event, its own or inherited, and runs it on an instance. The
 * built-ins pass a gate that holds events back during a room change, then the look-up, then one
 * runner that counts nesting and publishes the running event. An inherited call reads that
 * published record to find the parent to go on from, so the runner restores it after each nested
 * event. PerformEvent itself does not ask the gate.
 */
#include "Files/Object/Event.h"

#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"

namespace {

int32_t g_depth = 0;

constexpr const char* kRecursionError =
    "PerformEvent recursion depth failure - check for infinite loops, check objects for parenting";

// Runs the event found: the depth check, the running event published around its code.
void RunEvent(CInstance* self, CInstance* other, CEvent* event, int32_t found, int32_t type, int32_t subtype) {
  // The refused event was counted too, so its count is given back; otherwise each refusal would
  // lower the depth left for later events.
  if (++g_depth > kMaxEventDepth) {
    Error_Report(kRecursionError, true);
    --g_depth;
    return;
  }
  const CurrentEvent saved = g_CurrentEvent;
  // This is the object that defines the event, not self's own: if object 5 inherits it from 3,
  // event_inherited goes on from 3's parent instead of finding 3's event again.
  g_CurrentEvent.objectIndex = found;
  g_CurrentEvent.type = type;
  g_CurrentEvent.number = subtype;
  event->Execute(self, other);
  --g_depth;
  g_CurrentEvent.objectIndex = saved.objectIndex;
  g_CurrentEvent.type = saved.type;
  g_CurrentEvent.number = saved.number;
}

}  // namespace

int32_t Event_Depth() { return g_depth; }

CEvent* FindEventForObject(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* foundObject) {
  CObjectResource* const object = Object_Data(objectIndex);
  if (object == nullptr) return nullptr;
  return object->GetEventInherited(type, subtype, foundObject);
}

void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  // Most events are of self's own object, whose record the instance holds: no table look-up.
  CObjectResource* object = self != nullptr ? self->m_object : nullptr;
  if (object == nullptr || object->m_index != objectIndex) object = Object_Data(objectIndex);
  if (object == nullptr) return;
  int32_t found = objectIndex;
  CEvent* const event = object->GetEventInherited(type, subtype, &found);
  if (event == nullptr) return;
  RunEvent(self, other, event, found, type, subtype);
}

// For callers that have already looked the event up; event must not be null, as Execute is called
// on it.
void Perform_FoundEvent(CInstance* self, CInstance* other, CEvent* event, int32_t foundObject, int32_t type,
                        int32_t subtype) {
  if (!Event_GatePasses(self, type)) return;
  RunEvent(self, other, event, foundObject, type, subtype);
}

// While a room change is pending, an event passes when self or the running room is persistent and
// its type is one of the four below.
bool Event_GatePasses(const CInstance* self, int32_t type) {
  if (NewRoom == kNewRoomNone) return true;
  const bool persistent = (self != nullptr && self->m_persistent) || (g_RunRoom != nullptr && g_RunRoom->m_persistent);
  if (!persistent) return false;
  return type == EVENT_CREATE || type == EVENT_DESTROY || type == EVENT_ALARM || type == EVENT_OTHER;
}

void Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t subtype) {
  if (self == nullptr) return;
  Perform_Event_Object(self, other, self->m_objectIndex, type, subtype);
}

void Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype) {
  if (!Event_GatePasses(self, type)) return;
  PerformEvent(self, other, objectIndex, type, subtype);
}

void Perform_Event_All(int32_t type, int32_t subtype) {
  if (NewRoom != kNewRoomNone || g_RunRoom == nullptr) return;
  CInstance* next = nullptr;
  for (CInstance* instance = g_RunRoom->m_active.first; instance != nullptr; instance = next) {
    // Read before the event runs, since its code may take the instance out of the room's list.
    next = instance->m_roomNext;
    if (!instance->IsActive()) continue;
    // An earlier instance's event may have started a room change during this walk, so the gate is
    // asked for each instance.
    if (!Event_GatePasses(instance, type)) continue;
    PerformEvent(instance, instance, instance->m_objectIndex, type, subtype);
  }
}

void Event_PerformInherited(CInstance* self, CInstance* other) {
  const CObjectResource* const object = Object_Data(g_CurrentEvent.objectIndex);
  if (object == nullptr || !Object_Exists(object->m_parentIndex)) return;
  Perform_Event_Object(self, other, object->m_parentIndex, g_CurrentEvent.type, g_CurrentEvent.number);
}

// ---- The event built-ins ----

void F_EventPerform(ScriptValue&, CInstance* self, CInstance* other, int, ScriptValue* args) {
  Perform_Event(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_EventPerformObject(ScriptValue&, CInstance* self, CInstance* other, int, ScriptValue* args) {
  Perform_Event_Object(self, other, Arg_GetInt32(args, 0), Arg_GetInt32(args, 1), Arg_GetInt32(args, 2));
}

void F_EventUser(ScriptValue&, CInstance* self, CInstance* other, int, ScriptValue* args) {
  // User events start at subtype 10, so event_user(3) performs subtype 13.
  Perform_Event(self, other, EVENT_OTHER, Arg_GetInt32(args, 0) + 10);
}

void F_EventInherited(ScriptValue&, CInstance* self, CInstance* other, int, ScriptValue*) {
  Event_PerformInherited(self, other);
}
