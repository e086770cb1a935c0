#pragma once
// The event object lists: for each (event type, subtype) the ascending list of object indices
// whose objects have the event or inherit it, so the per-step passes never ask every object for
// every event; and for the collision pass, the pairs of objects with collision events between
// them. Rebuilt whole at game start and whenever an object's parent or events change. Main
// thread only.
#include <cstdint>

class CObjectResource;

// Subtypes of the per-subtype table (types 0 to 10 have lists; collision uses the pair list).
constexpr int32_t kEventListTypes = 11;
constexpr int32_t kEventListSubtypes = 256;
// The highest subtype built per type. Keyboard, key press and key release cover every key code
// the keyboard pass scans (8 to 255), so keys above 128 raise their events too.
constexpr int32_t kEventListAlarmHighest = 12;
constexpr int32_t kEventListStepHighest = 16;
constexpr int32_t kEventListKeyHighest = 255;
constexpr int32_t kEventListMouseOtherHighest = 128;

// One recorded pair of objects with collision events between them.
struct CollisionPair {
  int32_t firstIndex;
  int32_t secondIndex;
  CObjectResource* first;
  CObjectResource* second;  // null when no object has that index
  uint8_t active;           // always 1 when built
};

// Rebuilds every list and the collision pairs.
void ObjectLists_Build();
// Rebuilds the lists of one type for subtypes 0 to highest (both included).
void ObjectLists_BuildType(int32_t type, int32_t highest);
// Marks objects with collision events (flag bit 3) and, in list mode, records the pairs.
void ObjectLists_BuildCollisionPairs();
// Releases every list array and the pair array (shutdown).
void ObjectLists_Free();

// The list of (type, subtype): its object indices in ascending order and their count (0 and
// any pointer, possibly null, for an empty or unbuilt list or arguments out of range).
const int32_t* ObjectLists_Get(int32_t type, int32_t subtype, int32_t* count);
// The collision pair list in discovery order (empty in spatial-index mode).
const CollisionPair* ObjectLists_CollisionPairs(int32_t* count);
// True when the last build chose spatial-index mode for collisions.
bool ObjectLists_SpatialMode();
