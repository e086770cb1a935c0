// A running room's instances: creation into the depth-ordered active list, deletion, removal of
// destroyed instances, activation changes, the detachment of a kept room between visits, the
// per-step background scroll and the run-time instance and tile definitions.

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Object/Collision.h"
#include "Files/Object/Object.h"
#include "Files/Options/OptionFlags.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Run/Run_Command.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"

namespace {

// More destructions than this in one step rebuild the spatial index instead of updating it.
constexpr int32_t kIndexRebuildDestructions = 250;

bool UsesPhysics(int32_t objectIndex) {
  const CObjectResource* const object = Object_Data(objectIndex);
  return object != nullptr && object->m_physics.usesPhysics;
}

// Takes this instance (not another of the same id) out of the instance-id table, by the instance
// whatever its id: a lookup by id answers nothing for a negative id, and an entry left behind
// would name a deleted instance.
void IdTableRemove(CInstance* instance) {
  // Asked without making the table: at exit it may already be freed.
  CHash<CInstance>* const made = Instance_IdTableIfMade();
  if (made == nullptr) return;
  CHash<CInstance>& table = *made;
  CInstance* const found = table.Find(instance->m_id);
  if (found == nullptr) return;
  if (found == instance) {
    table.Detach(instance->m_id);
    return;
  }
  // Another instance holds the id first: take every entry of the id out and put back the others.
  std::vector<CInstance*> others;
  while (CInstance* const entry = table.Find(instance->m_id)) {
    table.Detach(instance->m_id);
    if (entry != instance) others.push_back(entry);
  }
  for (CInstance* other : others) table.Insert(other->m_id, other);
}

bool InIdTable(const CInstance* instance) {
  for (const CHash<CInstance>::Node* node = Instance_IdTable().FindNode(instance->m_id); node != nullptr;
       node = node->next) {
    if (node->value == instance) return true;
  }
  return false;
}

// Version-1 rooms have no layers; only version-2 games place instances on them.
bool RoomHasLayers() { return GameHeader_Version2Mode(); }

// True when the instance is a member of the list that starts at first (walks back to the head).
bool StartsAt(const CInstance* instance, const CInstance* first) {
  while (instance->m_roomPrevious != nullptr) instance = instance->m_roomPrevious;
  return instance == first;
}

}  // namespace

// ---- The deactivated list ----

void DeactivatedList::Append(CInstance* instance) {
  instance->m_roomNext = nullptr;
  instance->m_roomPrevious = last;
  if (last != nullptr)
    last->m_roomNext = instance;
  else
    first = instance;
  last = instance;
  ++count;
}

void DeactivatedList::Remove(CInstance* instance) {
  if (instance->m_roomPrevious != nullptr)
    instance->m_roomPrevious->m_roomNext = instance->m_roomNext;
  else
    first = instance->m_roomNext;
  if (instance->m_roomNext != nullptr)
    instance->m_roomNext->m_roomPrevious = instance->m_roomPrevious;
  else
    last = instance->m_roomPrevious;
  instance->m_roomNext = nullptr;
  instance->m_roomPrevious = nullptr;
  --count;
}

// ---- Creation and deletion ----

CInstance* CRoom::MakeInstance(float x, float y, int32_t id, int32_t objectIndex, const float* depth,
                               bool placeOnLayer) {
  CInstance* const instance = new CInstance(x, y, id, objectIndex, true);
  if (depth != nullptr) instance->m_depth = *depth;
  if (UsesPhysics(objectIndex)) instance->CreatePhysicsBody(this);
  m_active.InsertByDepth(instance);
  Instance_IdTable().Insert(id, instance);
  if (placeOnLayer && RoomHasLayers()) CLayerManager::AddInstance(this, instance);
  Collision_AddInstance(instance);
  return instance;
}

CInstance* CRoom::CreateInstance(float x, float y, int32_t objectIndex) {
  const int32_t id = Room_LastInstanceID() + 1;
  Room_SetLastInstanceID(id);
  return MakeInstance(x, y, id, objectIndex);
}

CInstance* CRoom::CreateInstanceDepth(float x, float y, float depth, int32_t objectIndex) {
  const int32_t id = Room_LastInstanceID() + 1;
  Room_SetLastInstanceID(id);
  CInstance* const instance = new CInstance(x, y, id, objectIndex, true);
  instance->m_depth = depth;
  if (UsesPhysics(objectIndex)) instance->CreatePhysicsBody(this);
  m_active.InsertByDepth(instance);
  Instance_IdTable().Insert(id, instance);
  if (RoomHasLayers()) CLayerManager::AddInstance(this, instance);
  Collision_AddInstance(instance);
  return instance;
}

CInstance* CRoom::CreateInstanceOnLayer(float x, float y, CLayer* layer, int32_t objectIndex) {
  const int32_t id = Room_LastInstanceID() + 1;
  Room_SetLastInstanceID(id);
  const float depth = static_cast<float>(layer->depth);
  CInstance* const instance = MakeInstance(x, y, id, objectIndex, &depth, false);
  CLayerManager::AddInstanceToLayer(this, layer, instance);
  return instance;
}

void CRoom::DisposeInstance(CInstance* instance) {
  if (RoomHasLayers()) CLayerManager::RemoveInstance(this, instance);
  IdTableRemove(instance);
  // A pending list must never outlive an instance it names.
  for (CPendingInstanceList* list : {&PendingChangeTable, &PendingDepthTable, &PendingActivationTable}) {
    if (list->Count() > 0) list->Remove(instance);
  }
  delete instance;
}

void CRoom::DeleteInstance(CInstance* instance) {
  // The deactivated flag may be set while the instance still waits on the active list for the
  // next list update, so the list it is on is found from its links.
  if (instance->m_deactivated && StartsAt(instance, m_deactivated.first))
    m_deactivated.Remove(instance);
  else
    m_active.Remove(instance);
  DisposeInstance(instance);
}

void CRoom::DeleteAllInstances() {
  while (CInstance* const instance = m_active.first) {
    m_active.Remove(instance);
    DisposeInstance(instance);
  }
  m_active.count = 0;
}

void CRoom::DeleteAllDeactivated() {
  while (CInstance* const instance = m_deactivated.first) {
    m_deactivated.Remove(instance);
    DisposeInstance(instance);
  }
  m_deactivated.count = 0;
}

void CRoom::RemoveDestroyedInstances() {
  // After many destructions one rebuild of the spatial index costs less than taking each entry
  // out, so the index is dropped first and the removals skip it.
  const bool rebuild =
      g_InstancesDestroyed > kIndexRebuildDestructions && Option_IsSet(OPTION_SPATIAL_INDEX_COLLISIONS);
  if (rebuild) Collision_DropIndex();
  CInstanceLookahead::Cursor ahead = m_active.StartWalk(false, CInstanceLookahead::kLinksLine);
  for (CInstance* instance = m_active.first; instance != nullptr;) {
    CInstance* const next = instance->m_roomNext;
    ahead.Reached(instance);
    if (instance->m_markedForDestruction) {
      m_active.Remove(instance);
      DisposeInstance(instance);
    }
    instance = next;
  }
  if (rebuild) Collision_RebuildIndex();
  g_InstancesDestroyed = 0;
}

void CRoom::ApplyActivation() {
  for (CInstance* instance = m_deactivated.first; instance != nullptr;) {
    CInstance* const next = instance->m_roomNext;
    if (!instance->m_deactivated) {
      m_deactivated.Remove(instance);
      m_active.InsertByDepth(instance);
      if (instance->m_object != nullptr) instance->m_object->AddInstance(instance);
    }
    instance = next;
  }
  for (CInstance* instance = m_active.first; instance != nullptr;) {
    CInstance* const next = instance->m_roomNext;
    if (instance->m_deactivated) {
      m_active.Remove(instance);
      m_deactivated.Append(instance);
      if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
    }
    instance = next;
  }
}

void CRoom::DetachInstances() {
  for (CInstance* instance = m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    if (instance->m_markedForDestruction || instance->m_deactivated || instance->m_persistent) continue;
    if (instance->m_object != nullptr) instance->m_object->RemoveInstance(instance);
    if (RoomHasLayers()) CLayerManager::RemoveInstance(this, instance);
    IdTableRemove(instance);
  }
  // Deactivated instances leave the id table too: left there, they would be found by id in
  // other rooms and entered a second time when the room is visited again.
  for (CInstance* instance = m_deactivated.first; instance != nullptr; instance = instance->m_roomNext) {
    IdTableRemove(instance);
  }
}

void CRoom::AttachInstances() {
  for (CInstance* instance = m_active.first; instance != nullptr; instance = instance->m_roomNext) {
    if (InIdTable(instance)) continue;
    if (!instance->m_deactivated && instance->m_object != nullptr) instance->m_object->AddInstance(instance);
    Instance_IdTable().Insert(instance->m_id, instance);
    // The room start binds it to its layer again (CLayerManager::BuildRoomRuntimeData).
    Collision_AddInstance(instance);
  }
  for (CInstance* instance = m_deactivated.first; instance != nullptr; instance = instance->m_roomNext) {
    if (!InIdTable(instance)) Instance_IdTable().Insert(instance->m_id, instance);
  }
}

// ---- Per step ----

void CRoom::StepLayers() {
  if (!m_layers) return;
  for (CLayer* layer = m_layers->first; layer != nullptr; layer = layer->next) {
    layer->clock.Update();
    const double fps = layer->clock.GetFPS();
    layer->x += layer->hspeed;
    layer->y += layer->vspeed;
    for (CLayerElement* element = layer->first; element != nullptr; element = element->next) {
      if (element->type == LAYER_ELEMENT_BACKGROUND) {
        CLayerBackgroundData* const data = static_cast<CLayerBackgroundElement*>(element)->data;
        if (data != nullptr && fps != 0.0) data->imageIndex += static_cast<float>(data->imageSpeed / fps);
      } else if (element->type == LAYER_ELEMENT_SPRITE && fps != 0.0) {
        auto* const sprite = static_cast<CLayerSpriteElement*>(element);
        sprite->imageIndex += static_cast<float>(sprite->imageSpeed / fps);
      } else if (element->type == LAYER_ELEMENT_TILEMAP) {
        auto* const map = static_cast<CLayerTilemapElement*>(element);
        if (const CBackground* const set = Background_Data(map->tileSet)) {
          // A set without a frame time or frames stays on its first frame rather than dividing
          // by zero.
          const uint64_t frameTime = set->FrameTimeMicroseconds();
          const int32_t frames = set->FramesPerTile();
          map->frame = frameTime == 0 || frames <= 0
                           ? 0
                           : static_cast<int32_t>(layer->clock.Elapsed() / frameTime % static_cast<uint64_t>(frames));
        }
      }
    }
  }
}

void CRoom::ScrollBackgrounds() {
  for (RoomBackground& background : m_backgrounds) {
    background.x += background.hspeed;
    background.y += background.vspeed;
  }
}

// ---- Run-time definitions ----

int32_t CRoom::AddInstanceDefinition(float x, float y, int32_t objectIndex) {
  if (m_definition == nullptr) m_definition = std::make_shared<RoomDefinition>();
  const int32_t id = Room_LastInstanceID() + 1;
  Room_SetLastInstanceID(id);
  RoomInstanceDefinition d{};
  d.x = Real_TruncateToInt32(x);
  d.y = Real_TruncateToInt32(y);
  d.objectIndex = objectIndex;
  d.id = id;
  d.creationCode = -1;
  d.xscale = 1.0f;
  d.yscale = 1.0f;
  d.colour = 0xFFFFFFFFu;
  d.rotation = 0.0f;
  m_definition->instances.push_back(d);
  return id;
}

int32_t CRoom::AddTile(int32_t background, int32_t left, int32_t top, int32_t width, int32_t height, float x, float y,
                       float depth, float xscale, float yscale, uint32_t colour) {
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    return -1;
  }
  if (m_definition == nullptr) m_definition = std::make_shared<RoomDefinition>();
  const int32_t id = Room_LastTileID() + 1;
  Room_SetLastTileID(id);
  RoomTileDefinition d{};
  d.x = Real_TruncateToInt32(x);
  d.y = Real_TruncateToInt32(y);
  d.background = background;
  d.sourceLeft = left;
  d.sourceTop = top;
  d.width = width;
  d.height = height;
  d.depth = Real_TruncateToInt32(depth);
  d.id = id;
  d.xscale = xscale;
  d.yscale = yscale;
  d.colour = colour;
  m_definition->tiles.push_back(d);
  return id;
}

void CRoom::ClearTileDefinitions() {
  if (m_definition == nullptr) m_definition = std::make_shared<RoomDefinition>();
  m_definition->tiles.clear();
}

void CRoom::ClearInstanceDefinitions() {
  if (m_definition == nullptr) m_definition = std::make_shared<RoomDefinition>();
  m_definition->instances.clear();
}
