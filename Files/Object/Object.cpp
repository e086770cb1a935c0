/*
 * Keeps the table of game objects: it reads them from the game data with their events, physics and
 * parents, and answers which event an object has or inherits and which instances belong to it.
 * Object_Load fills the table and links parents, Object_Prepare then readies the events, and
 * CEvent::Execute runs their code. Ancestry is held twice: event look-ups follow m_parentIndex
 * through the table, while the instance lists follow the cached m_parent. Draw look-ups use masks
 * stamped with a shared change count, so code that changes events or parents must call
 * Object_EventsChanged, or the masks go stale.
 */
#include "Files/Object/Object.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Object/Event.h"
#include "Files/Object/WithIterator.h"
#include "Files/Resource/RecordReader.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameChunk.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/Hash.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int32_t kTableBuckets = 512;
// Format versions of the game header that change the record: the physics block from 6, its
// friction, awake and kinematic fields from 9.
constexpr int kVersionPhysics = 6;
constexpr int kVersionPhysicsExtras = 9;
// The action word that holds the event's code index.
constexpr int64_t kActionCodeIndexAt = 32;

// Null until Object_Init or the first insertion through Table(), and again after Object_FreeAll,
// so readers check it first.
CHash<CObjectResource>* g_table = nullptr;
// One past the highest index in use, not the number of live objects: empty entries of the data
// count, and Object_Delete leaves it alone. It is also the next index for Object_Add and the base
// of the bound on every ancestor walk.
int32_t g_count = 0;
bool g_dataMarker = false;  // an object record of the last read carried the data's marker bit

// Object_EventsChanged's count (never 0, which marks a mask never worked out), and the Draw
// events some object has, as of g_anyDrawStamp.
constexpr int32_t kDrawMaskBits = 128;
uint32_t g_eventsStamp = 1;
// Two 64-bit words, one bit per subtype: subtype 70 is word 70 >> 6 = 1, bit 70 & 63 = 6.
uint64_t g_anyDraw[2] = {0, 0};
uint32_t g_anyDrawStamp = 0;

}  // namespace

// ---- CEvent ----

CEvent::~CEvent() { delete m_code; }

namespace {
// Code units taken out of events while an event ran: the running one may be among them, so they
// are freed only once no event runs (or with the objects).
std::vector<std::unique_ptr<CCode>> g_retiredCode;
}  // namespace

// The retired units are dropped before the null check, so a Clear outside any event frees them
// even when this event has no code of its own.
void CEvent::Clear() {
  if (Event_Depth() == 0) g_retiredCode.clear();
  if (m_code == nullptr) return;
  // Must come with the loss of the code: an event without code counts as absent, so the Draw masks
  // of this object and its descendants may change.
  Object_EventsChanged();
  if (Event_Depth() == 0) {
    delete m_code;
  } else {
    g_retiredCode.emplace_back(m_code);
  }
  m_code = nullptr;
}

// Takes the code index from the first action of the list. The old code goes before the new index
// is checked, so a failure after that point leaves the event without code.
bool CEvent::LoadFromChunk(CRecordReader& reader, int64_t at, const char* owner) {
  const uint32_t actionCount = reader.U32(at);
  if (!reader.HasList(at + 4, actionCount, "an event's action list")) return false;
  m_name = "";
  delete m_code;
  m_code = nullptr;
  Object_EventsChanged();
  // An event with no actions is valid; it stays without code, and look-ups pass over it to the
  // ancestors.
  if (actionCount == 0) return true;
  const uint32_t action = reader.U32(at + 4);
  const int32_t codeIndex = reader.I32(action + kActionCodeIndexAt);
  if (reader.Failed()) return false;
  char problem[256];
  // The index is checked before a code unit is made from it; on failure the text in problem joins
  // the owner's description in the reader's error.
  if (!Code_CheckCompiledId(codeIndex, CodeIdUse::Unit, problem, sizeof problem)) {
    return reader.Fail("%s: %s", owner, problem);
  }
  m_code = new CCode(codeIndex, 0);
  return true;
}

// ---- CObjectResource ----

CObjectResource::CObjectResource(int32_t index) : m_index(index) { Clear(); }

CObjectResource::~CObjectResource() { Clear(); }

// Each event takes its code unit with it through ~CEvent. Pointer and count are reset together, so
// EventSlot can grow the row again from nothing.
void CObjectResource::FreeEvents() {
  for (EventRow& row : m_events) {
    for (int32_t i = 0; i < row.count; ++i) delete row.events[i];
    MEM_FREE(row.events);
    row.events = nullptr;
    row.count = 0;
  }
}

// Runs from the constructor too, so the pointers freed here must already be null in a new object.
// LoadFromChunk also starts with it, which is why the name is set after loading and not before.
void CObjectResource::Clear() {
  m_spriteIndex = -1;
  m_parentIndex = -1;
  m_maskIndex = -1;
  m_depth = 0;
  m_flags = kObjectClearedFlags;
  m_parent = nullptr;
  MEM_FREE(m_name);
  m_name = nullptr;
  MEM_FREE(m_physics.points);
  m_physics = ObjectPhysics{};
  FreeEvents();
  ClearInstanceLists();
  Object_EventsChanged();
}

// Stores a copy, and null for an empty text. The old name is freed first, so text must not point
// into this object's own m_name.
void CObjectResource::SetName(const char* text) {
  MEM_FREE(m_name);
  m_name = (text != nullptr && *text != '\0') ? VM_StrDup(text) : nullptr;
}

// Takes ownership without copying: text must come from the memory manager, because MEM_FREE
// releases it later.
void CObjectResource::AdoptName(char* text) {
  MEM_FREE(m_name);
  m_name = text;
}

void CObjectResource::ClearInstanceLists() {
  m_instances.Clear();
  m_instancesWithDescendants.Clear();
}

// Grows the row to reach the subtype: asking for 5 in a row of 2 makes it 6 slots, with 2 to 5
// null. The result refers into the row's array, so it is good only until the next call that grows
// the same row. The arguments are not checked here.
CEvent*& CObjectResource::EventSlot(int32_t type, int32_t subtype) {
  EventRow& row = m_events[type];
  if (subtype >= row.count) {
    const int32_t count = subtype + 1;
    // Reallocation through the memory manager hands back the grown part zeroed: new slots are null.
    MemoryManager::Resize(&row.events, static_cast<int64_t>(count) * sizeof(CEvent*), __FILE__, __LINE__);
    row.count = count;
  }
  return row.events[subtype];
}

// The data is a list of types, each pointing to a list of events, each of those starting with its
// subtype. A type's position in the outer list is its number, hence the check against
// EVENT_TYPE_COUNT before m_events is indexed.
bool CObjectResource::ReadEventList(CRecordReader& reader, int64_t at, const char* name) {
  const uint32_t typeCount = reader.U32(at);
  if (!reader.HasList(at + 4, typeCount, "an object's event table")) return false;
  if (typeCount > EVENT_TYPE_COUNT) {
    return reader.Fail("object %d has %u event types (at most %d)", m_index, typeCount, EVENT_TYPE_COUNT);
  }
  for (uint32_t type = 0; type < typeCount; ++type) {
    const uint32_t rowAt = reader.U32(at + 4 + 4 * type);
    const uint32_t entryCount = reader.U32(rowAt);
    if (!reader.HasList(rowAt + 4, entryCount, "an object's event list")) return false;
    for (uint32_t e = 0; e < entryCount; ++e) {
      const uint32_t entryAt = reader.U32(rowAt + 4 + 4 * e);
      const int32_t subtype = reader.I32(entryAt);
      // Checked before the subtype is used, since it sizes the row: a value from a failed read
      // must not reach EventSlot.
      if (reader.Failed()) return false;
      // A collision's subtype is the index of the other object, so with 3 objects it may be 0 to
      // 2. This needs the object count to be set before the first record is read, as Object_Load
      // does.
      const int32_t limit = type == EVENT_COLLISION ? Object_Count() - 1 : kMaxEventSubtype;
      if (subtype < 0 || subtype > limit) {
        return reader.Fail("object %d has an event of type %u with subtype %d (0 to %d)", m_index, type, subtype,
                           limit);
      }
      CEvent*& slot = EventSlot(static_cast<int32_t>(type), subtype);
      // When a subtype occurs twice in the data, the second entry reuses the event and its code
      // replaces the first one's.
      if (slot == nullptr) slot = new CEvent();
      char owner[160];
      std::snprintf(owner, sizeof owner, "object %d (%s), event %u:%d", m_index, name ? name : "", type, subtype);
      if (!slot->LoadFromChunk(reader, entryAt + 4, owner)) return false;
    }
  }
  return true;
}

// Reads a fixed part of 32 bytes, then, from version 6 on, the physics block and its points, then
// the event table. Since each part's length decides where the next starts, next has to follow
// every optional field. On failure the object is left partly filled, and Object_Load discards it.
bool CObjectResource::LoadFromChunk(CRecordReader& reader, int64_t at, int version) {
  Clear();
  if (!reader.Has(at, 32, "an object record")) return false;
  int32_t sprite = reader.I32(at + 4);
  // The top bit is a marker of the data, not part of the index, unless bits 28 to 30 say the
  // value is something else than a plain index.
  if ((static_cast<uint32_t>(sprite) & 0x70000000u) == 0) {
    // For example, 0x80000005 sets the marker and gives sprite 5, while -1 has bits 28 to 30 set
    // and stays -1, no sprite.
    if (sprite < 0) g_dataMarker = true;
    sprite &= 0x7FFFFFFF;
  }
  m_spriteIndex = sprite;
  // The record holds no collisions-enabled flag: every loaded object keeps it from Clear, or no
  // instance of the data would ever enter the spatial index.
  m_flags = kObjectCollisionsEnabled;
  if (reader.I32(at + 8) != 0) m_flags |= kObjectVisible;
  if (reader.I32(at + 12) != 0) m_flags |= kObjectSolid;
  m_depth = reader.I32(at + 16);
  if (reader.I32(at + 20) != 0) m_flags |= kObjectPersistent;
  m_parentIndex = reader.I32(at + 24);
  m_maskIndex = reader.I32(at + 28);
  int64_t next = at + 32;
  if (version >= kVersionPhysics) {
    if (!reader.Has(at + 32, 36, "an object's physics block")) return false;
    m_physics.usesPhysics = reader.I32(at + 32) != 0;
    m_physics.sensor = reader.I32(at + 36) != 0;
    m_physics.shapeKind = reader.I32(at + 40);
    m_physics.density = reader.F32(at + 44);
    m_physics.restitution = reader.F32(at + 48);
    m_physics.collisionGroup = reader.I32(at + 52);
    m_physics.linearDamping = reader.F32(at + 56);
    m_physics.angularDamping = reader.F32(at + 60);
    const int32_t pointCount = reader.I32(at + 64);
    next = at + 68;
    // Older records end the block at the point count, so the points start at offset 68 instead of
    // 80 and the three fields get fixed values.
    if (version >= kVersionPhysicsExtras) {
      m_physics.friction = reader.F32(at + 68);
      m_physics.awake = reader.I32(at + 72) != 0;
      m_physics.kinematic = reader.I32(at + 76) != 0;
      next = at + 80;
    } else {
      m_physics.friction = 0.2f;
      m_physics.awake = true;
      m_physics.kinematic = false;
    }
    if (pointCount < 0) return reader.Fail("object %d has %d physics shape points", m_index, pointCount);
    // The whole point array, 8 bytes a point, is checked before anything is allocated; the 64-bit
    // product keeps a huge count from wrapping to a small size.
    if (!reader.Has(next, static_cast<int64_t>(pointCount) * 8, "an object's physics shape")) return false;
    if (pointCount > 0) {
      m_physics.points = static_cast<PhysicsPoint*>(MEM_ALLOC(static_cast<int64_t>(pointCount) * sizeof(PhysicsPoint)));
      for (int32_t i = 0; i < pointCount; ++i) {
        m_physics.points[i].x = reader.F32(next + 8 * i);
        m_physics.points[i].y = reader.F32(next + 8 * i + 4);
      }
    }
    m_physics.pointCount = pointCount;
    next += static_cast<int64_t>(pointCount) * 8;
  }
  // The name is passed along for error messages because m_name is still null at this stage.
  return ReadEventList(reader, next, reader.TextAt(at));
}

bool CObjectResource::PrepareEvents() {
  for (int32_t type = 0; type < EVENT_TYPE_COUNT; ++type) {
    const EventRow& row = m_events[type];
    for (int32_t subtype = 0; subtype < row.count; ++subtype) {
      // Set before Prepare so that the current event names the one being prepared; Object_Prepare
      // has already filled in the object index. On failure it still names the event that failed.
      g_CurrentEvent.type = type;
      g_CurrentEvent.number = subtype;
      CEvent* const event = row.events[subtype];
      if (event != nullptr && !event->Prepare()) return false;
    }
  }
  return true;
}

// ---- The object table ----

namespace {

// Visits every object in table order: bucket 0 to 511, each bucket in insertion order.
template <typename F>
bool ForEachObject(F&& visit) {
  // A missing table counts as a completed visit. A visitor returns false to stop early, and that
  // false is passed on: Object_Find uses it for a hit, Object_Prepare for a failure.
  if (g_table == nullptr) return true;
  CHashIterator<CObjectResource> it;
  for (CObjectResource* object = it.Begin(g_table); it.bucket >= 0; object = it.Next()) {
    if (object != nullptr && !visit(object)) return false;
  }
  return true;
}

CHash<CObjectResource>& Table() {
  if (g_table == nullptr) g_table = new CHash<CObjectResource>(kTableBuckets);
  return *g_table;
}

}  // namespace

void Object_Init() {
  Object_EventsChanged();
  Object_FreeAll();
  g_table = new CHash<CObjectResource>(kTableBuckets);
}

bool Object_Load(const CGameChunk& chunk) {
  uint32_t count = 0;
  if (!chunk.RecordList(&count)) return false;
  CRecordReader reader(chunk);
  const int version = GameHeader_BytecodeVersion();
  // Set before the loop because ReadEventList checks collision subtypes against it, and these may
  // name objects not read yet.
  g_count = static_cast<int32_t>(count);
  g_dataMarker = false;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t recordAt = chunk.ListEntry(i);
    // An empty entry leaves a gap: its index still counts in g_count, but Object_Data returns null
    // for it.
    if (recordAt == 0) continue;
    auto object = std::make_unique<CObjectResource>(static_cast<int32_t>(i));
    const char* const name = reader.TextAt(recordAt);
    if (reader.Failed() || !object->LoadFromChunk(reader, recordAt, version)) return false;
    object->SetName(name);
    // The table takes ownership here. Until then the unique_ptr frees an object whose record
    // fails, while objects inserted before it stay in the table.
    Table().Insert(static_cast<int32_t>(i), object.release());
  }
  // Only after the loop, since a parent may have a higher index than its child.
  Object_LinkParents();
  return true;
}

// Invalidates every cached Draw mask at once: each holder compares its own stamp with this count
// and works its mask out again at the next use.
void Object_EventsChanged() {
  if (++g_eventsStamp == 0) g_eventsStamp = 1;
}

uint32_t Object_EventsStamp() { return g_eventsStamp; }

void Object_RecheckDrawEvents() {
  bool hold = true;
  ForEachObject([&hold](CObjectResource* object) {
    // The call stands before hold on purpose: the other way round, the first difference would
    // short-circuit it and the remaining objects would keep unchecked masks.
    hold = object->DrawEventsHold() && hold;
    return true;
  });
  if (!hold) Object_EventsChanged();
}

// An object that inherits an event has an ancestor with it, and every ancestor reached is an
// object of the table: so some object has or inherits the event exactly when some object has it
// itself, and the objects' own rows are all there is to read.
bool Object_AnyHasDrawEvent(int32_t subtype) {
  if (subtype < 0 || subtype >= kDrawMaskBits) {
    for (int32_t index = 0; index < Object_Count(); ++index) {
      const CObjectResource* const object = Object_Data(index);
      if (object != nullptr && object->HasEvent(EVENT_DRAW, subtype)) return true;
    }
    return false;
  }
  // One pass over the objects' own rows serves all later questions until the count moves.
  if (g_anyDrawStamp != g_eventsStamp) {
    g_anyDraw[0] = g_anyDraw[1] = 0;
    for (int32_t index = 0; index < Object_Count(); ++index) {
      const CObjectResource* const object = Object_Data(index);
      if (object == nullptr) continue;
      const EventRow& row = object->m_events[EVENT_DRAW];
      const int32_t count = row.count < kDrawMaskBits ? row.count : kDrawMaskBits;
      for (int32_t own = 0; own < count; ++own) {
        const CEvent* const event = row.events[own];
        if (event != nullptr && event->HasCode()) g_anyDraw[own >> 6] |= uint64_t{1} << (own & 63);
      }
    }
    g_anyDrawStamp = g_eventsStamp;
  }
  return ((g_anyDraw[subtype >> 6] >> (subtype & 63)) & 1u) != 0;
}

void Object_LinkParents() {
  Object_EventsChanged();
  ForEachObject([](CObjectResource* object) {
    if (object->m_parentIndex >= 0 && object->m_parentIndex <= kMaxObjectIndex) {
      // A parent index that names no object leaves m_parent as it was, which is null after Clear.
      if (CObjectResource* const parent = Object_Data(object->m_parentIndex)) object->m_parent = parent;
    }
    return true;
  });
}

bool Object_Prepare() {
  g_RunnerLog->Output("Preparing %d objects:\n", g_count);
  const bool ok = ForEachObject([](CObjectResource* object) {
    g_RunnerLog->Output("\tObjects %d: %s\n", object->m_index, object->m_name ? object->m_name : "");
    g_CurrentEvent.objectIndex = object->m_index;
    return object->PrepareEvents();
  });
  if (!ok) return false;
  // Linking again also moves the change count, so Draw masks worked out before preparation are not
  // used after it.
  Object_LinkParents();
  return true;
}

int32_t Object_Count() { return g_count; }
bool Object_DataMarker() { return g_dataMarker; }

CObjectResource* Object_Data(int32_t objectIndex) { return g_table != nullptr ? g_table->Find(objectIndex) : nullptr; }

bool Object_Exists(int32_t objectIndex) { return Object_Data(objectIndex) != nullptr; }

const char* Object_Name(int32_t objectIndex) {
  const CObjectResource* const object = Object_Data(objectIndex);
  return object != nullptr ? object->m_name : "<undefined>";
}

// A linear search by exact, case-sensitive name. If several objects share a name, the first in
// table order wins, which need not be the lowest index; -1 means none.
int Object_Find(const char* name) {
  if (name == nullptr) return -1;
  int found = -1;
  ForEachObject([&](CObjectResource* object) {
    if (object->m_name == nullptr || std::strcmp(object->m_name, name) != 0) return true;
    found = object->m_index;
    return false;
  });
  return found;
}

int32_t Object_Add() {
  const int32_t index = g_count;
  // "__newobject" and the index's digits.
  char text[32];
  // Index 7 gives "__newobject7", length 12, so 13 bytes are allocated. The longest index has 10
  // digits, 22 bytes with the terminator, which fits the buffer.
  const int length = std::snprintf(text, sizeof text, "__newobject%d", index);
  char* const name = static_cast<char*>(MEM_ALLOC(length + 1));
  std::memcpy(name, text, static_cast<size_t>(length) + 1);
  CObjectResource* const object = new CObjectResource(index);
  object->AdoptName(name);
  Table().Insert(index, object);
  ++g_count;
  Object_EventsChanged();
  return index;
}

namespace {
// Before an object goes, nothing may keep pointing at it: its instances (they stay, without an
// object record, as instances of a deleted object), instances changing from or to it, and the
// cached parent of its children.
void ForgetObject(CObjectResource* object) {
  while (const auto* const node = object->m_instances.Head()) {
    CInstance* const instance = node->item;
    // Takes the instance off the list's head, which is what ends this loop, and off the ancestors'
    // lists too. It needs the m_parent links, so the children's links are cut only afterwards.
    object->RemoveInstance(instance);
    instance->m_object = nullptr;
  }
  for (CInstance* const instance : PendingChangeTable) {
    if (instance->m_object == object) instance->m_object = nullptr;
    if (instance->m_previousObject == object) instance->m_previousObject = nullptr;
  }
  ForEachObject([object](CObjectResource* other) {
    if (other->m_parent == object) other->m_parent = nullptr;
    return true;
  });
}
}  // namespace

// Returns true for a missing index as well. g_count does not shrink, so Object_Add never hands the
// deleted index out again. Children keep their m_parentIndex, but it finds nothing now, so their
// inheritance ends there.
bool Object_Delete(int32_t objectIndex) {
  Object_EventsChanged();
  if (CObjectResource* const object = Object_Data(objectIndex)) ForgetObject(object);
  if (g_table != nullptr) g_table->Remove(objectIndex, HASH_DELETE);
  return true;
}

void Object_ClearInstanceLists() {
  ForEachObject([](CObjectResource* object) {
    object->ClearInstanceLists();
    return true;
  });
}

// The retired code is freed before the table check because it exists independently of the table.
// Calling this again is harmless, as the table pointer is null by then.
void Object_FreeAll() {
  Object_EventsChanged();
  g_retiredCode.clear();
  g_count = 0;
  if (g_table == nullptr) return;
  g_table->Clear(HASH_DELETE);
  delete g_table;
  g_table = nullptr;
}

// Gives the active instances of the object and its descendants, plus those from the pending tables
// that sources asks for. With kCollectOnce the with-list gathers them, and its previous content is
// lost.
int Object_ActiveInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity) {
  if (Object_Data(objectIndex) == nullptr) return 0;
  if ((sources & kCollectOnce) != 0) {
    WithList_Clear();
    WithList_AddObjectInstances(objectIndex);
    if (sources & (kFromChangedOwn | kFromChangedFamily)) {
      WithList_AddChangedInstances(objectIndex, (sources & kFromChangedFamily) != 0);
    }
    if (sources & (kFromActivatedOwn | kFromActivatedFamily)) {
      WithList_AddActivatedInstances(objectIndex, (sources & kFromActivatedFamily) != 0);
    }
    return WithList_Drain(out, capacity);
  }
  // Without kCollectOnce an instance found in more than one place is written each time.
  int count = 0;
  auto add = [&](CInstance* instance) {
    if (instance == nullptr || !instance->IsActive()) return;
    // Counting goes on past capacity: with room for 2 and 5 active instances, 2 are written and 5
    // returned, so the caller can tell that the array was too small.
    if (count < capacity) out[count] = instance;
    ++count;
  };
  for (auto* node = Object_Data(objectIndex)->m_instancesWithDescendants.Head(); node != nullptr; node = node->next) {
    add(node->item);
  }
  auto addPending = [&](const CPendingInstanceList& table, bool own, bool family) {
    if (!own && !family) return;
    for (CInstance* const instance : table) {
      if (instance == nullptr) continue;
      // The object's own instances match under either flag; family only adds descendants. m_object
      // is tested because ForgetObject sets it to null for instances of a deleted object.
      if (instance->m_objectIndex == objectIndex ||
          (family && instance->m_object != nullptr && instance->m_object->IsDescendantOf(objectIndex))) {
        add(instance);
      }
    }
  };
  addPending(PendingChangeTable, (sources & kFromChangedOwn) != 0, (sources & kFromChangedFamily) != 0);
  addPending(PendingActivationTable, (sources & kFromActivatedOwn) != 0, (sources & kFromActivatedFamily) != 0);
  return count;
}

// ---- Events and instances at run time ----

bool g_ArgumentRelative = false;

void CEvent::Execute(CInstance* self, CInstance* other) {
  // Saved and restored around the run because events nest: the event starts with the flag off, and
  // whatever its code leaves there does not reach the caller.
  const bool relative = g_ArgumentRelative;
  g_ArgumentRelative = false;
  ScriptValue scratch;
  scratch.kind = VALUE_UNDEFINED;
  scratch.flags = 0;
  scratch.i64 = 0;
  Code_ExecuteAndReport(self, other, m_code, &scratch, 1);
  // The result of an event is not used, but it may own memory, so it is released here.
  ScriptValue_FreeToUndefined(&scratch);
  g_ArgumentRelative = relative;
}

namespace {

// The object's own event with code, without the argument check.
CEvent* OwnEvent(const CObjectResource* object, int32_t type, int32_t subtype) {
  // Both numbers index directly, so callers must pass a type within the table and a subtype of 0
  // or more.
  const EventRow& row = object->m_events[type];
  if (subtype >= row.count) return nullptr;
  CEvent* const event = row.events[subtype];
  return event != nullptr && event->HasCode() ? event : nullptr;
}

// The object that a parent index names, or null (negative, beyond the object range, or missing).
CObjectResource* ParentOf(const CObjectResource* object) {
  const int32_t parent = object->m_parentIndex;
  if (parent < 0 || parent > kMaxObjectIndex) return nullptr;
  return Object_Data(parent);
}

// Step 1 of the inherited look-up: the object, then each ancestor. The walk is bounded by the
// object count, so a parent cycle in the data ends it.
CEvent* ChainEvent(CObjectResource* object, int32_t type, int32_t subtype, int32_t* foundObject) {
  for (int32_t guard = Object_Count() + 1; object != nullptr && guard >= 0; --guard) {
    if (CEvent* const event = object->GetEvent(type, subtype)) {
      if (foundObject) *foundObject = object->m_index;
      return event;
    }
    object = ParentOf(object);
  }
  return nullptr;
}

}  // namespace

CEvent* CObjectResource::GetEvent(int32_t type, int32_t subtype) {
  if (subtype < 0 || type < 0 || type >= EVENT_TYPE_COUNT) {
    Error_Report("Invalid event argument", true);
    return nullptr;
  }
  return OwnEvent(this, type, subtype);
}

// A collision is tried against the other object first, then against its ancestors. If A inherits
// from B and C from D, a collision of A with C looks for A:C, B:C, A:D, B:D. So an inherited event
// for the exact object goes before an own event for its parent. foundObject is written only on a
// hit.
CEvent* CObjectResource::GetEventInherited(int32_t type, int32_t subtype, int32_t* foundObject) {
  if (CEvent* const event = ChainEvent(this, type, subtype, foundObject)) return event;
  if (type != EVENT_COLLISION) return nullptr;
  const CObjectResource* const other = Object_Data(subtype);
  if (other == nullptr) return nullptr;
  int32_t guard = Object_Count() + 1;
  for (const CObjectResource* ancestor = ParentOf(other); ancestor != nullptr && guard >= 0;
       ancestor = ParentOf(ancestor), --guard) {
    if (CEvent* const event = ChainEvent(this, EVENT_COLLISION, ancestor->m_index, foundObject)) return event;
  }
  return nullptr;
}

// Looks for the exact subtype only. For collisions it can say no where GetEventInherited finds an
// event through the other object's ancestors.
bool CObjectResource::HasEvent(int32_t type, int32_t subtype) const {
  int32_t guard = Object_Count() + 1;
  for (const CObjectResource* object = this; object != nullptr && guard >= 0; object = ParentOf(object), --guard) {
    if (OwnEvent(object, type, subtype) != nullptr) return true;
  }
  return false;
}

bool CObjectResource::HasDrawEvent(int32_t subtype) const {
  if (subtype < 0 || subtype >= kDrawMaskBits) return HasEvent(EVENT_DRAW, subtype);
  if (m_drawEventsStamp != g_eventsStamp) WorkOutDrawEvents();
  return ((m_drawEvents[subtype >> 6] >> (subtype & 63)) & 1u) != 0;
}

void CObjectResource::DrawEventMask(uint64_t mask[2]) const {
  if (m_drawEventsStamp != g_eventsStamp) WorkOutDrawEvents();
  mask[0] = m_drawEvents[0];
  mask[1] = m_drawEvents[1];
}

// The inherited look-up for Draw subtype 0, answered from the cache. foundObject stays untouched
// when there is no such event.
CEvent* CObjectResource::DrawNormalEvent(int32_t* foundObject) const {
  if (m_drawEventsStamp != g_eventsStamp) WorkOutDrawEvents();
  if (foundObject != nullptr && m_drawNormalEvent != nullptr) *foundObject = m_drawNormalObject;
  return m_drawNormalEvent;
}

bool CObjectResource::DrawEventsHold() const {
  // Masks not worked out at this count are worked out at their next use anyway.
  if (m_drawEventsStamp != g_eventsStamp) return true;
  // Copied first because WorkOutDrawEvents overwrites the cached values. The event and its owner
  // are compared besides the bits, since another object of the chain may now supply the event
  // while the mask stays equal.
  const uint64_t mask[2] = {m_drawEvents[0], m_drawEvents[1]};
  const CEvent* const normal = m_drawNormalEvent;
  const int32_t normalObject = m_drawNormalObject;
  WorkOutDrawEvents();
  return mask[0] == m_drawEvents[0] && mask[1] == m_drawEvents[1] && normal == m_drawNormalEvent &&
         normalObject == m_drawNormalObject;
}

// The same walk as HasEvent's, once for every subtype of the mask; the first object of the walk
// with a Draw event of subtype 0 is the one ChainEvent finds.
void CObjectResource::WorkOutDrawEvents() const {
  m_drawEvents[0] = m_drawEvents[1] = 0;
  m_drawNormalEvent = nullptr;
  m_drawNormalObject = -1;
  int32_t guard = Object_Count() + 1;
  for (const CObjectResource* object = this; object != nullptr && guard >= 0; object = ParentOf(object), --guard) {
    const EventRow& row = object->m_events[EVENT_DRAW];
    const int32_t count = row.count < kDrawMaskBits ? row.count : kDrawMaskBits;
    for (int32_t subtype = 0; subtype < count; ++subtype) {
      CEvent* const event = row.events[subtype];
      if (event == nullptr || !event->HasCode()) continue;
      m_drawEvents[subtype >> 6] |= uint64_t{1} << (subtype & 63);
      // The walk goes from the object upwards, so the first hit is the nearest one; the null test
      // keeps an ancestor from replacing it.
      if (subtype == 0 && m_drawNormalEvent == nullptr) {
        m_drawNormalEvent = event;
        m_drawNormalObject = object->m_index;
      }
    }
  }
  // Stamped last, when the masks are complete; this is what lets the next look-up skip the walk.
  m_drawEventsStamp = g_eventsStamp;
}

// Starts at the parent, so an object is not its own descendant unless a parent cycle leads back to
// it.
bool CObjectResource::IsDescendantOf(int32_t objectIndex) const {
  int32_t guard = Object_Count() + 1;
  for (const CObjectResource* ancestor = ParentOf(this); ancestor != nullptr && guard >= 0;
       ancestor = ParentOf(ancestor), --guard) {
    if (ancestor->m_index == objectIndex) return true;
  }
  return false;
}

// If C's parent is B and B's is A, an instance of C enters m_instances of C alone, but
// m_instancesWithDescendants of C, B and A. That lets Object_ActiveInstances read one list instead
// of searching all descendants.
void CObjectResource::AddInstance(CInstance* instance) {
  m_instances.Append(instance);
  int32_t guard = Object_Count() + 1;
  for (CObjectResource* object = this; object != nullptr && guard >= 0; object = object->m_parent, --guard) {
    object->m_instancesWithDescendants.Append(instance);
  }
}

// Walks the same m_parent chain as AddInstance. The links must be the ones in force when the
// instance was added, or an ancestor no longer on the chain would keep it in its list.
void CObjectResource::RemoveInstance(CInstance* instance) {
  m_instances.Remove(instance);
  int32_t guard = Object_Count() + 1;
  for (CObjectResource* object = this; object != nullptr && guard >= 0; object = object->m_parent, --guard) {
    object->m_instancesWithDescendants.Remove(instance);
  }
}
