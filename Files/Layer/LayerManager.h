#pragma once
// The layers of version-2 rooms as instances meet them: placing an instance on a layer, taking it
// off, following a depth change, and finding a layer by id. Not built yet: layers come with their
// own subsystem; until then rooms have no layers, every operation says so once on stderr, nothing
// is placed and no layer is found. Main thread only.
#include <cstdint>

class CInstance;
class CLayer;
class CRoom;

class CLayerManager {
 public:
  // Places the instance on the room's layer for its depth (making a managed layer when needed).
  static void AddInstance(CRoom* room, CInstance* instance);
  // Places the instance on that layer.
  static void AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
  // Takes the instance off its layer.
  static void RemoveInstance(CRoom* room, CInstance* instance);
  // Moves the instance's element after its depth changed.
  static void UpdateInstanceDepth(CRoom* room, CInstance* instance);
  // The room's layer of that id, or null.
  static CLayer* GetLayerFromID(CRoom* room, int32_t id);
  // A managed layer is one made on demand for a depth; scripts do not see it.
  static bool IsManaged(const CLayer* layer);
};
