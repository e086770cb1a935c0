#pragma once
// The layers of version-2 rooms: making, finding, reordering and destroying layers and their
// elements, the pools the records come from, the ids they get, instances bound to layers, and
// what a room's start, end, copy and discard do to its layers. Every operation tolerates a
// missing room, layer, element or instance by doing nothing. Main thread only.
#include <cstdint>

#include "Files/Layer/Layer.h"

class CInstance;
class CRecordReader;
class CRoom;

class CLayerManager {
 public:
  // Fills the pools once per run (start-up does it) and sets the global tilemap mask.
  static void Init();
  // Returns every pooled record to the memory manager (program exit).
  static void FreePools();
  // Records allocated so far for a kind's pool (type 1..7), 0 for the layer pool.
  static int32_t PoolCapacity(int32_t type);

  // The room's layer containers (made on first use).
  static CRoomLayers& LayersOf(CRoom* room);

  // ---- Layers ----
  static CLayer* GetLayerFromID(CRoom* room, int32_t id);
  static CLayer* GetLayerFromName(CRoom* room, const char* name);
  static CLayer* GetLayerWithDepth(CRoom* room, int32_t depth, bool managedOnly);
  static CLayer* AddLayer(CRoom* room, int32_t depth, const char* name);
  static CLayer* AddDynamicLayer(CRoom* room, int32_t depth);
  // A layer from the pool with its defaults, not in any room (the data reader fills it).
  static CLayer* TakeLayer();
  // Links the layer into the room's list by depth, after the layers of its depth, and its id
  // into the id map. A layer of the data raises the largest data id.
  static void InsertLayer(CRoom* room, CLayer* layer);
  static void NoteDataLayerId(int32_t id);
  static void ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge);
  static void RemoveLayer(CRoom* room, int32_t id);
  static bool IsManaged(const CLayer* layer);

  // ---- Elements ----
  // A record of the kind (1..7) from its pool, with the kind's defaults.
  static CLayerElement* TakeElement(int32_t type);
  static CLayerParticleElement* GetNewParticleElement();
  static int32_t AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUp);
  static int32_t AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUp, bool createLayer);
  static void LinkElement(CRoom* room, CLayer* layer, CLayerElement* element);
  static CLayerElement* GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer);
  static CLayerElement* GetElementFromName(CLayer* layer, const char* name);
  static CLayerElement* GetElementInLayer(CLayer* layer, int32_t id);
  static void RemoveElement(CRoom* room, int32_t id, bool destroyEmptyManagedLayer);
  static void DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element);
  static void MoveElement(CRoom* room, CLayerElement* element, CLayer* layer);
  static void InitElementRuntimeData(CRoom* room, CLayer* layer, CLayerElement* element);
  static void CleanElementRuntimeData(CLayerElement* element);

  // ---- Instances on layers ----
  // Places the instance on the room's layer of its requested id, or on the managed layer of its
  // depth (made when needed); version-2 mode only, and only for an instance on no layer.
  static CLayerInstanceElement* AddInstance(CRoom* room, CInstance* instance);
  static CLayerInstanceElement* AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance);
  static void RemoveInstance(CRoom* room, CInstance* instance);
  static void RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance);
  static void RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId);
  static int32_t FindLayerOfInstanceId(const CRoom* room, int32_t instanceId);
  // Follows a change of the instance's depth: a layer it has alone moves, else it moves to the
  // managed layer of the new depth.
  static void UpdateInstanceDepth(CRoom* room, CInstance* instance);

  // ---- From the data ----
  // Reads a version-2 room record's layer list (offset 0: none) into the room's definition
  // layers; false (the reader failed, naming the room) for an offset, count or cell array outside
  // the data.
  static bool BuildRoomLayers(CRoom* room, CRecordReader& reader, uint32_t listOffset);

  // ---- The room's life ----
  static void BuildRoomRuntimeData(CRoom* room);
  static void CleanRoomRuntimeData(CRoom* room);
  static void CopyRoomLayers(CRoom* room, const CRoom* source);
  static void CleanRoomLayers(CRoom* room);
  // The plain instance that layer scripts run as (null outside version-2 rooms).
  static CInstance* LayerScriptInstance();

  // ---- Module state ----
  // The room the layer built-ins act on: the room of the target index when it exists, else the
  // current room. The index is -1 (the current room) at start and kept across room changes.
  static int32_t& TargetRoomIndex();
  // The forced draw depth: when on, drawing uses this one depth for every layer.
  static bool& DrawDepthForced();
  static int32_t& ForcedDrawDepth();
  static CRoom* TargetRoom();
  static uint32_t& GlobalTilemapMask();
  // The next ids: for tests and the save of a game.
  static int32_t NextElementId();
  static int32_t LastLayerId();
  // Forgets the ids and the data's largest layer id (a new game run).
  static void ResetIds();
};
