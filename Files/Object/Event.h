#pragma once
// Event dispatch: every event that runs in the world goes through PerformEvent, which finds the
// event an object has or inherits, refuses runaway nesting, publishes the running event (the
// current event object, type and number of g_CurrentEvent) and runs its code on a self and an
// other instance. Perform_Event, Perform_Event_Object and Perform_Event_All add the room-change
// gate: while a room change is pending (NewRoom not -1) only create, destroy, alarm and other
// events run, and only for persistent instances or in a persistent room. Main thread only.
#include <cstdint>

struct ScriptValue;
class CEvent;
class CInstance;

// At most this many events run nested; the next one is refused with a fatal error.
constexpr int32_t kMaxEventDepth = 32;

// The number of PerformEvent calls now running an event.
int32_t Event_Depth();

// The event of that object, its own or inherited (the collision search also tries the other
// object's ancestors), or null; foundObject (may be null) receives the index of the object in
// whose table it was found. A bad type or subtype is the fatal error "Invalid event argument".
CEvent* FindEventForObject(int32_t objectIndex, int32_t type, int32_t subtype, int32_t* foundObject);

// Performs the event of that object (own or inherited) on self and other, without the gate.
// Nothing happens when there is no event with code. Above kMaxEventDepth nested events the fatal
// error "PerformEvent recursion depth failure - check for infinite loops, check objects for
// parenting" is reported and nothing runs.
void PerformEvent(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// PerformEvent with the event already found (non-null, with code): foundObject holds it, and it
// runs as (type, subtype). Subject to the gate.
void Perform_FoundEvent(CInstance* self, CInstance* other, CEvent* event, int32_t foundObject, int32_t type,
                        int32_t subtype);

// True when an event of that type may run for self now: always with no room change pending;
// otherwise only types 0, 1, 2 and 7, and only when self (may be null) is persistent or the
// current room is.
bool Event_GatePasses(const CInstance* self, int32_t type);

// The event of self's own object (its index at the time of the call); nothing for a null self.
// Subject to the gate.
void Perform_Event(CInstance* self, CInstance* other, int32_t type, int32_t subtype);
// The event of the given object (which may differ from self's object). Subject to the gate.
void Perform_Event_Object(CInstance* self, CInstance* other, int32_t objectIndex, int32_t type, int32_t subtype);
// The event on every active instance of the current room (each its own self and other), in list
// order. Nothing at all when a room change is pending at the start or there is no current room;
// a change requested by one instance's event gates the instances after it.
void Perform_Event_All(int32_t type, int32_t subtype);

// event_inherited and action_inherited: the parent of the current event object performs the
// current event type and number on self and other (nothing without a parent).
void Event_PerformInherited(CInstance* self, CInstance* other);

// The bodies of the event built-ins: event_perform (type, subtype), event_perform_object
// (object, type, subtype), event_user (n), event_inherited () and action_inherited (). Each
// leaves its result undefined. Their place in the built-in table is the registrar's.
void F_EventPerform(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_EventPerformObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_EventUser(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void F_EventInherited(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
