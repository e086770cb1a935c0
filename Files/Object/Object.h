#pragma once
// Objects: the definitions that instances are made from (flags, sprite, depth, parent, mask, a
// physics block and a table of events that each hold one compiled code unit), read from the
// "OBJT" chunk into the object table, a 512-bucket hash table keyed by object index. The table
// links parents, prepares the events at start-up and answers look-ups by index and by name.
// At run time an object finds its own and inherited events and keeps two lists of its instances
// (its own, and its own with its descendants'). Main thread only.
#include <cstdint>

#include "Files/Code/InstanceLookahead.h"
#include "Files/Code/InstanceWorld.h"

#include "Platform/SLinkedList.h"

class CCode;
class CInstance;
class CGameChunk;
class CRecordReader;

// Event types: the rows of an object's event table.
enum EventType : int32_t {
  EVENT_CREATE = 0,
  EVENT_DESTROY = 1,
  EVENT_ALARM = 2,
  EVENT_STEP = 3,
  EVENT_COLLISION = 4,
  EVENT_KEYBOARD = 5,
  EVENT_MOUSE = 6,
  EVENT_OTHER = 7,
  EVENT_DRAW = 8,
  EVENT_KEYPRESS = 9,
  EVENT_KEYRELEASE = 10,
  EVENT_UNNAMED = 11,  // read from the data like the others; nothing performs it
  EVENT_TYPE_COUNT
};
inline constexpr const char* kEventTypeNames[] = {"create", "destroy", "alarm", "step",     "collision",  "keyboard",
                                                  "mouse",  "other",   "draw",  "keypress", "keyrelease", "unnamed"};
static_assert(sizeof(kEventTypeNames) / sizeof(kEventTypeNames[0]) == EVENT_TYPE_COUNT);

// The current event type while a timeline moment runs.
constexpr int32_t kEventTypeTimeline = 100000;
// Object indices stop below 100000, where instance ids begin.
constexpr int32_t kMaxObjectIndex = 99999;
// The largest subtype of every event type but collisions: key codes run to 255 (mouse, other and
// draw subtypes stop far below). A collision's subtype is an object of the data, so below the
// object count. Rows are sized by their largest subtype, so these bounds keep a small malformed
// file from asking for gigabytes.
constexpr int32_t kMaxEventSubtype = 255;
// An object's parent index when it has none, as the data writes it.
constexpr int32_t kNoParent = -100;

// Object flags.
constexpr uint32_t kObjectSolid = 0x1;
constexpr uint32_t kObjectVisible = 0x2;
constexpr uint32_t kObjectPersistent = 0x4;
constexpr uint32_t kObjectHasCollisionEvents = 0x8;
constexpr uint32_t kObjectCollisionsEnabled = 0x10;
constexpr uint32_t kObjectClearedFlags = kObjectVisible | kObjectCollisionsEnabled;

// The action relative flag (argument_relative): set by the relative actions while they run, and
// cleared for the run of every event.
extern bool g_ArgumentRelative;

// One event of an object (or one moment of a timeline): its compiled code unit.
class CEvent {
 public:
  CEvent() = default;
  virtual ~CEvent();
  CEvent(const CEvent&) = delete;
  CEvent& operator=(const CEvent&) = delete;

  // Reads an action list {u32 action count, action offsets} at container offset `at`: a new code
  // unit for the code index in word 8 of the first action (none without actions). False (with
  // the reader's message) when the list or the action lies outside the data, or when the code
  // index is refused by the linked compiled table (the message names owner, the record).
  bool LoadFromChunk(CRecordReader& reader, int64_t at, const char* owner);
  // Start-up check of the event; always true.
  bool Prepare() { return true; }
  // object_event_clear: the event loses its code. A unit whose code may be running (an event is
  // under way) is kept until no event runs, then freed.
  void Clear();
  bool HasCode() const { return m_code != nullptr; }
  // Runs the code on (self, other) with the action relative flag (argument_relative) cleared
  // for the run and restored afterwards; errors are reported, the result discarded.
  void Execute(CInstance* self, CInstance* other);

  CCode* m_code = nullptr;  // owned; null when the event has no code
  const char* m_name = "";  // always the empty string
};

struct PhysicsPoint {
  float x;
  float y;
};

// The physics block of an object, used when an instance of it gets a body.
struct ObjectPhysics {
  bool usesPhysics = false;
  bool sensor = false;
  int32_t shapeKind = 0;
  int32_t collisionGroup = 0;
  float density = 0.0f;
  float restitution = 0.0f;
  float linearDamping = 0.0f;
  float angularDamping = 0.0f;
  float friction = 0.0f;
  bool awake = false;
  bool kinematic = false;
  int32_t pointCount = 0;
  PhysicsPoint* points = nullptr;  // memory-manager block of pointCount points
};

// One row of the event table: count slots indexed by subtype, null where there is no event.
struct EventRow {
  int32_t count = 0;
  CEvent** events = nullptr;  // memory-manager block of count owned pointers
};

class CObjectResource {
 public:
  explicit CObjectResource(int32_t index);
  virtual ~CObjectResource();
  CObjectResource(const CObjectResource&) = delete;
  CObjectResource& operator=(const CObjectResource&) = delete;

  // Sprite, parent and mask -1, depth 0, flags 0x12, no parent reference, no name, no events,
  // no physics points; both instance lists emptied (the instances are untouched).
  void Clear();
  // The old name is released; a copy of text is stored (none for null or empty text).
  void SetName(const char* text);
  // The old name is released; text (a memory-manager block) is taken as it is.
  void AdoptName(char* text);
  // Reads the "OBJT" record at container offset `at` for a game header of format version
  // `version`. False (with the reader's message) for a record that does not fit the data.
  bool LoadFromChunk(CRecordReader& reader, int64_t at, int version);
  // Sets the current event type and number to each slot in turn and prepares its event; the
  // first false ends the walk with false.
  bool PrepareEvents();
  // Frees the nodes of both instance lists.
  void ClearInstanceLists();

  // The object's own event with code for (type, subtype), or null. A type outside 0..11 or a
  // subtype below 0 is the fatal run-time error "Invalid event argument" and gives null.
  CEvent* GetEvent(int32_t type, int32_t subtype);
  // The event the object has or inherits: its own, then each ancestor's; for a collision (type 4)
  // with an existing object O and nothing found, the same search for each ancestor of O, nearest
  // first. With foundObject, the index of the object whose table held the event is stored there.
  CEvent* GetEventInherited(int32_t type, int32_t subtype, int32_t* foundObject = nullptr);
  // True when the object or an ancestor has an event with code; no argument check (type 0..11,
  // subtype 0 or more).
  bool HasEvent(int32_t type, int32_t subtype) const;
  // HasEvent for a Draw event (type 8): the room draw asks it of every instance in several walks
  // a frame, so the object's Draw events, its own and inherited, are worked out once after each
  // Object_EventsChanged and kept as a mask.
  bool HasDrawEvent(int32_t subtype) const;
  // HasDrawEvent's whole mask: bit s % 64 of mask[s / 64] for subtype s, 0 to 127.
  void DrawEventMask(uint64_t mask[2]) const;
  // Works out the Draw events again when they are current; false when they then differ from
  // what was kept (the mask or the Draw event found).
  bool DrawEventsHold() const;
  // The Draw event (type 8, subtype 0) the object has or inherits, as GetEventInherited finds
  // it, with the index of the object that holds it; null when it has none. Worked out with
  // HasDrawEvent's mask: the depth-ordered walk of the room draw runs it on nearly every
  // instance a frame.
  CEvent* DrawNormalEvent(int32_t* foundObject) const;
  // True when objectIndex is in the parent chain (the object itself does not count).
  bool IsDescendantOf(int32_t objectIndex) const;
  // Appends the instance to the object's instances and to the instances-with-descendants list of
  // the object and every ancestor reached through the parent references.
  void AddInstance(CInstance* instance);
  // Takes the first node holding the instance out of the same lists (a list without it is left
  // alone).
  void RemoveInstance(CInstance* instance);

  const char* Name() const { return m_name; }
  int32_t Index() const { return m_index; }

  uint32_t m_flags = kObjectClearedFlags;
  int32_t m_spriteIndex = -1;
  int32_t m_depth = 0;
  int32_t m_parentIndex = -1;
  int32_t m_maskIndex = -1;
  char* m_name = nullptr;  // owned; null when empty
  int32_t m_index;
  ObjectPhysics m_physics;
  CObjectResource* m_parent = nullptr;  // set by Object_LinkParents
  EventRow m_events[EVENT_TYPE_COUNT];
  SLinkedList<CInstance> m_instances;
  SLinkedList<CInstance> m_instancesWithDescendants;
  // The order of m_instances, for the event passes' walks to fetch ahead of themselves.
  CInstanceLookahead m_instancesAhead;

  // A cursor for a walk over m_instances from head to tail that reads those lines of each record.
  CInstanceLookahead::Cursor StartInstanceWalk(uint8_t lines) {
    return m_instancesAhead.Start(m_instances.Count(), m_instances.Changes(), false, lines,
                                  [this](std::vector<CInstanceLookahead::Entry>& order) {
                                    for (auto* node = m_instances.Head(); node != nullptr; node = node->next)
                                      order.push_back({node, node->item});
                                  });
  }

 private:
  void WorkOutDrawEvents() const;
  void FreeEvents();
  bool ReadEventList(CRecordReader& reader, int64_t at, const char* name);
  CEvent*& EventSlot(int32_t type, int32_t subtype);

  // HasDrawEvent's mask (subtypes 0 to 127) and the Object_EventsChanged count it was worked
  // out at (0: never).
  mutable uint64_t m_drawEvents[2] = {0, 0};
  mutable uint32_t m_drawEventsStamp = 0;
  mutable CEvent* m_drawNormalEvent = nullptr;
  mutable int32_t m_drawNormalObject = -1;
};

// ---- The object table ----

// Object count 0 and a new empty table (before the chunk walk).
void Object_Init();
// The "OBJT" reader: payload {u32 count, count u32 record offsets (0: no object)}; records are
// read for the game header's format version. False after the chunk's error for a malformed chunk
// (the objects read before the fault stay in the table, so the free at shutdown releases them).
bool Object_Load(const CGameChunk& chunk);
// True when an object record of the last "OBJT" read had its sprite word's marker bit (the top
// bit, with bits 28-30 clear); the debug overlay's banner shows it.
bool Object_DataMarker();
// Links every object whose parent index names an object in the table to it; other parent
// references are left as they are.
void Object_LinkParents();
// What objects have or inherit may have changed (an event's code, a parent, the table): the
// cached look-ups of HasDrawEvent and Object_AnyHasDrawEvent are worked out again.
void Object_EventsChanged();
// Works out every object's Draw events again and calls Object_EventsChanged when some object's
// differ from what it kept. The room draw calls it as it starts, so that a change made any other
// way (a test's or a debugger's direct edit) is seen by the next draw, while the caches built on
// the count (the draw's lists of instances for each Draw event) stand from frame to frame.
void Object_RecheckDrawEvents();
// Moves on at each Object_EventsChanged: a cache of what objects or instances have is current
// while it stands where the cache was taken.
uint32_t Object_EventsStamp();
// True when some object of indices 0 to Object_Count() - 1 has or inherits the Draw event
// `subtype`.
bool Object_AnyHasDrawEvent(int32_t subtype);
// The start-up step: logs "Preparing %d objects:\n" and one line per object, prepares every
// object's events in table order (false at the first failure), then links parents again.
bool Object_Prepare();
// The number of object slots: the chunk's count plus one per Object_Add.
int32_t Object_Count();
bool Object_Exists(int32_t objectIndex);
// The object's record by index, or null.
CObjectResource* Object_Data(int32_t objectIndex);
// The object's name, or "<undefined>" for an unknown object (null for an object without a name).
const char* Object_Name(int32_t objectIndex);
// The index of the first object in table order whose name equals name byte for byte, or -1.
int Object_Find(const char* name);
// A new object named "__newobject<index>" at index = object count; the count grows by one.
int32_t Object_Add();
// Removes and destroys the object of that index; true also when there was none.
bool Object_Delete(int32_t objectIndex);
// Empties both instance lists of every object (before a saved game is restored).
void Object_ClearInstanceLists();
// Destroys every object and releases the table (shutdown); the count becomes 0.
void Object_FreeAll();

// Where Object_ActiveInstances looks besides the object's own list: ObjectInstanceSources
// (Files/Code/InstanceWorld.h).
// Writes the object's active instances in collection order into out (up to capacity; out may be
// null with capacity 0) and returns how many there are: the object's list of its own and its
// descendants' instances, then the pending tables that sources names.
int Object_ActiveInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity);
