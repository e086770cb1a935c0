#pragma once
// Objects of the game world as the runtime core reaches them: an object's record by index, its
// name, and the active instances that belong to it. Not built yet: the object table and the
// instance lists come with the game world; until then every call says so once on stderr and
// finds nothing.
#include <cstdint>

class CObjectResource;
class CInstance;

// The object's record by index, or null.
CObjectResource* Object_Data(int32_t objectIndex);
// The index of the object of that exact name, or -1.
int Object_Find(const char* name);
// The object's name, or null for an unknown object.
const char* Object_Name(int32_t objectIndex);

// Where Object_ActiveInstances looks besides the object's own list of its and its descendants'
// instances, in this order after that list:
enum ObjectInstanceSources : uint32_t {
  kFromChangedOwn = 1,         // PendingChangeTable, instances whose own object is the object
  kFromChangedFamily = 2,      // PendingChangeTable, the object or one of its ancestors
  kFromActivatedOwn = 4,       // PendingActivationTable, own object
  kFromActivatedFamily = 8,    // PendingActivationTable, object or ancestor
  kCollectOnce = 16,           // an instance met again moves to the end instead of repeating
};

// Writes the object's active instances in collection order into out (up to capacity; out may be
// null with capacity 0) and returns how many there are.
int Object_ActiveInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity);
