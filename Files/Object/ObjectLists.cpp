/*
 * Asks the object table once which objects have or inherit each event, and keeps the answers for
 * the event passes to read. A build sets a type's counts to 0, then appends the index of each
 * object for which GetEventInherited finds an event. Collisions get pairs of objects instead, or
 * just flags on the objects in spatial-index mode. The lists are shared global arrays, so what the
 * getters return holds only until the next build or free.
 */
#include "Files/Object/ObjectLists.h"

#include <algorithm>
#include <iterator>

#include "Files/Object/Object.h"
#include "Files/Options/GameOptions.h"
#include "Platform/MemoryManager.h"

namespace {

// The lists grow by this many entries at a time and keep their arrays between rebuilds.
constexpr int32_t kGrowBy = 5;

struct EventList {
  int32_t capacity;
  int32_t* items;
};

// Capacity lives here and the count in g_counts, so a rebuild can set counts to 0 and refill the
// same memory.
EventList g_lists[kEventListTypes][kEventListSubtypes];
int32_t g_counts[kEventListTypes][kEventListSubtypes];

struct PairList {
  int32_t count;
  int32_t capacity;
  CollisionPair* items;
} g_pairs;

bool g_spatialMode = false;

void Append(int32_t type, int32_t subtype, int32_t objectIndex) {
  EventList& list = g_lists[type][subtype];
  int32_t& count = g_counts[type][subtype];
  // From capacity 0 the first append makes room for 5 entries; the sixth finds count 5 and grows
  // the array to 10.
  if (count >= list.capacity) {
    list.capacity = count + kGrowBy;
    MemoryManager::Resize(&list.items, static_cast<int64_t>(list.capacity) * sizeof(int32_t), __FILE__, __LINE__);
  }
  list.items[count++] = objectIndex;
}

void ClearCounts(int32_t type) { std::fill(std::begin(g_counts[type]), std::end(g_counts[type]), 0); }

// Appends every object that has or inherits (type, subtype), in ascending index order.
void BuildOne(int32_t type, int32_t subtype) {
  const int32_t objects = Object_Count();
  for (int32_t i = 0; i < objects; ++i) {
    CObjectResource* const object = Object_Data(i);
    if (object != nullptr && object->GetEventInherited(type, subtype) != nullptr) Append(type, subtype, i);
  }
}

void AppendPair(int32_t i, int32_t j, CObjectResource* first, CObjectResource* second) {
  if (g_pairs.count >= g_pairs.capacity) {
    g_pairs.capacity = g_pairs.count + kGrowBy;
    MemoryManager::Resize(&g_pairs.items, static_cast<int64_t>(g_pairs.capacity) * sizeof(CollisionPair), __FILE__,
                          __LINE__);
  }
  g_pairs.items[g_pairs.count++] = CollisionPair{i, j, first, second, 1};
}

bool PairRecorded(int32_t low, int32_t high) {
  for (int32_t p = 0; p < g_pairs.count; ++p) {
    // One order is enough: if (3, 5) is a hit too, it is met before (5, 3) because i ascends, and
    // is stored low index first.
    if (g_pairs.items[p].firstIndex == low && g_pairs.items[p].secondIndex == high) return true;
  }
  return false;
}

}  // namespace

void ObjectLists_BuildType(int32_t type, int32_t highest) {
  if (type < 0 || type >= kEventListTypes) return;
  // Clears all 256 counts of the type, so subtypes above highest end up empty instead of keeping
  // an earlier build's entries.
  ClearCounts(type);
  highest = std::min(highest, kEventListSubtypes - 1);
  for (int32_t subtype = 0; subtype <= highest; ++subtype) BuildOne(type, subtype);
}

void ObjectLists_BuildCollisionPairs() {
  MEM_FREE(g_pairs.items);
  g_pairs = PairList{0, 0, nullptr};
  const int32_t objects = Object_Count();

  bool anyWithoutPhysics = false;
  for (int32_t i = 0; i < objects && !anyWithoutPhysics; ++i) {
    const CObjectResource* const object = Object_Data(i);
    anyWithoutPhysics = object != nullptr && !object->m_physics.usesPhysics;
  }
  // Settled before the pair loop, which depends on it. If every object uses physics, list mode is
  // chosen even with the option set.
  g_spatialMode = Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS) && anyWithoutPhysics;

  for (int32_t i = 0; i < objects; ++i) {
    CObjectResource* const object = Object_Data(i);
    if (object == nullptr) continue;
    for (int32_t j = 0; j < objects; ++j) {
      if (object->GetEventInherited(EVENT_COLLISION, j) == nullptr) continue;
      CObjectResource* const other = Object_Data(j);
      // Skipping ahead of the flags loses nothing: both objects were flagged when the pair was
      // recorded.
      if (!g_spatialMode && PairRecorded(std::min(i, j), std::max(i, j))) continue;
      object->m_flags |= kObjectHasCollisionEvents;
      if (other != nullptr) other->m_flags |= kObjectHasCollisionEvents;
      if (!g_spatialMode) AppendPair(i, j, object, other);
    }
  }
}

void ObjectLists_Build() {
  ClearCounts(EVENT_CREATE);
  BuildOne(EVENT_CREATE, 0);
  ClearCounts(EVENT_DESTROY);
  BuildOne(EVENT_DESTROY, 0);
  ObjectLists_BuildType(EVENT_ALARM, kEventListAlarmHighest);
  ObjectLists_BuildType(EVENT_STEP, kEventListStepHighest);
  // The per-subtype collision lists stay empty; the pairs built last stand in for them.
  ClearCounts(EVENT_COLLISION);
  ObjectLists_BuildType(EVENT_KEYBOARD, kEventListKeyHighest);
  ObjectLists_BuildType(EVENT_MOUSE, kEventListMouseOtherHighest);
  ObjectLists_BuildType(EVENT_OTHER, kEventListMouseOtherHighest);
  ClearCounts(EVENT_DRAW);
  BuildOne(EVENT_DRAW, 0);
  ObjectLists_BuildType(EVENT_KEYPRESS, kEventListKeyHighest);
  ObjectLists_BuildType(EVENT_KEYRELEASE, kEventListKeyHighest);
  ObjectLists_BuildCollisionPairs();
}

void ObjectLists_Free() {
  for (int32_t type = 0; type < kEventListTypes; ++type) {
    for (int32_t subtype = 0; subtype < kEventListSubtypes; ++subtype) {
      EventList& list = g_lists[type][subtype];
      if (list.capacity > 0) {
        MEM_FREE(list.items);
        list.items = nullptr;
        list.capacity = 0;
      }
      // Without this, ObjectLists_Get would report entries for an array that is gone.
      g_counts[type][subtype] = 0;
    }
  }
  MEM_FREE(g_pairs.items);
  g_pairs = PairList{0, 0, nullptr};
}

const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count) {
  if (type < 0 || type >= kEventListTypes || subtype < 0 || subtype >= kEventListSubtypes) {
    *count = 0;
    return nullptr;
  }
  *count = g_counts[type][subtype];
  return g_lists[type][subtype].items;
}

const CollisionPair* ObjectLists_CollisionPairs(int32_t* count) {
  *count = g_pairs.count;
  return g_pairs.items;
}

bool ObjectLists_SpatialMode() { return g_spatialMode; }
