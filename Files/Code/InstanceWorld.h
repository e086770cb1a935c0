#pragma once
// What the runtime core asks of the game world, which sits above it: the instances that a
// variable target names, object names for messages, resource names for constants, and the
// external functions that call ids may name. The world installs its answers at start-up
// (World_InstallCoreServices, Files/Object/CoreServices.h); until then the core sees an empty
// world: no instances, objects, resources or external functions. Main thread only.
#include <cstdint>

class CInstance;

// Instance selectors of with-statements and dotted access; 0..99,999 are object indices and
// 100,000 and above instance ids.
enum InstanceSelector : int32_t {
  kSelectSelf = -1,
  kSelectOther = -2,
  kSelectAll = -3,
  kSelectNoone = -4,
  kSelectGlobal = -5,
  kSelectBuiltin = -6,  // self, for a with-statement
  kSelectLocal = -7,
};
constexpr int32_t kFirstInstanceId = 100000;

// Where ObjectInstances looks besides the object's own list of its and its descendants'
// instances, in this order after that list:
enum ObjectInstanceSources : uint32_t {
  kFromChangedOwn = 1,       // PendingChangeTable, instances whose own object is the object
  kFromChangedFamily = 2,    // PendingChangeTable, the object or one of its ancestors
  kFromActivatedOwn = 4,     // PendingActivationTable, own object
  kFromActivatedFamily = 8,  // PendingActivationTable, object or ancestor
  kCollectOnce = 16,         // an instance met again moves to the end instead of repeating
};

class IInstanceWorld {
 public:
  virtual ~IInstanceWorld() = default;
  // The current room's active instances in list order into out (up to capacity; out may be
  // null with capacity 0); returns how many there are.
  virtual int RoomInstances(CInstance** out, int capacity) = 0;
  // The object's active instances in collection order (Object_ActiveInstances).
  virtual int ObjectInstances(int32_t objectIndex, uint32_t sources, CInstance** out, int capacity) = 0;
  // The object's name; null when there is no such object.
  virtual const char* ObjectName(int32_t objectIndex) = 0;
  // The index of the resource of this exact name, the tables tried in the order constants
  // resolve them; -1 when none has it.
  virtual int FindAsset(const char* name) = 0;
  // The index of the external function of this name; -1 when none.
  virtual int FindExtensionFunction(const char* name) = 0;
  // The instance is being destroyed: the world drops every record it keeps of it (its object's
  // lists, its skeleton, its collision records).
  virtual void InstanceDestroyed(CInstance* instance) = 0;
};

// Installs the world (null: the empty world); returns the one it replaces. Not owned.
IInstanceWorld* CoreWorld_Install(IInstanceWorld* world);
// The installed world, or the empty one.
IInstanceWorld& CoreWorld();
// True once a world is installed.
bool CoreWorld_Installed();
