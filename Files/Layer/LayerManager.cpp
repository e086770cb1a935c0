#include "Files/Layer/LayerManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Code/StartupList.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/GameHeader.h"
#include "Platform/MemoryManager.h"

namespace {

// A free list of records of one kind. Records are allocated in batches of the growth count, which
// doubles after each refill from an empty pool, and are only returned to the memory manager at
// program exit; a returned record gets its kind's defaults again.
template <typename T>
class CPool {
 public:
  explicit CPool(int32_t firstGrowth) : m_first(firstGrowth), m_growth(firstGrowth) {}

  // The first batch, without doubling the growth count.
  void Fill() {
    if (m_capacity == 0) Allocate(m_first);
  }
  T* Take() {
    if (m_free.empty()) {
      Allocate(m_growth);
      m_growth *= 2;
    }
    T* const record = m_free.back();
    m_free.pop_back();
    return record;
  }
  void Give(T* record) {
    *record = T{};
    m_free.push_back(record);
  }
  void Free() {
    m_free.clear();
    m_free.shrink_to_fit();
    m_batches.clear();
    m_capacity = 0;
    m_growth = m_first;
  }
  int32_t Capacity() const { return m_capacity; }

 private:
  void Allocate(int32_t count) {
    m_batches.push_back(std::make_unique<T[]>(static_cast<size_t>(count)));
    T* const batch = m_batches.back().get();
    m_free.reserve(m_free.size() + static_cast<size_t>(count));
    // Pushed in reverse so records are taken in address order.
    for (int32_t i = count; i-- > 0;) m_free.push_back(&batch[i]);
    m_capacity += count;
  }

  int32_t m_first;
  int32_t m_growth;
  int32_t m_capacity = 0;
  std::vector<T*> m_free;
  std::vector<std::unique_ptr<T[]>> m_batches;
};

struct LayerModule {
  CPool<CLayer> layers{32};
  CPool<CLayerBackgroundElement> backgrounds{32};
  CPool<CLayerInstanceElement> instances{256};
  CPool<CLayerOldTilemapElement> oldTilemaps{32};
  CPool<CLayerSpriteElement> sprites{64};
  CPool<CLayerTilemapElement> tilemaps{32};
  CPool<CLayerParticleElement> particles{32};
  CPool<CLayerTileElement> tiles{1024};
  CPool<CLayerTileBlock> blocks{32};
  bool poolsReady = false;
  int32_t lastLayerId = 0;
  int32_t largestDataLayerId = 0;
  int32_t nextElementId = 0;
  uint32_t globalTilemapMask = kTilemapDefaultMask;
  int32_t targetRoom = -1;
  bool depthForced = false;
  int32_t forcedDepth = 0;
  std::unique_ptr<CInstance> scriptInstance;
  // Every room that holds layers: their records live in the pools, so the pools cannot go while
  // a room still points into them (the room table and slots are torn down after the pools).
  std::unordered_set<CRoom*> roomsWithLayers;
};
LayerModule g_layers;

[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::LayerPools, [] { CLayerManager::Init(); }, [] { CLayerManager::FreePools(); });

char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t length = std::strlen(name);
  char* const copy = static_cast<char*>(MEM_ALLOC(length + 1));
  std::memcpy(copy, name, length + 1);
  return copy;
}

bool SameNameIgnoringCase(const char* a, const char* b) {
  if (a == nullptr || b == nullptr) return false;
  for (; *a != '\0' && *b != '\0'; ++a, ++b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(*a) != lower(*b)) return false;
  }
  return *a == *b;
}

int32_t NextLayerId() {
  g_layers.lastLayerId = std::max(g_layers.lastLayerId, g_layers.largestDataLayerId) + 1;
  return g_layers.lastLayerId;
}

void ReleaseLayer(CLayer* layer) {
  if (layer->ownsName) MEM_FREE(layer->name);
  layer->name = nullptr;
  layer->ownsName = false;
  g_layers.layers.Give(layer);
}

// ---- The layer list ----

void Unlink(CRoomLayers& layers, CLayer* layer) {
  (layer->previous != nullptr ? layer->previous->next : layers.first) = layer->next;
  (layer->next != nullptr ? layer->next->previous : layers.last) = layer->previous;
  layer->next = layer->previous = nullptr;
  --layers.count;
}

// Links layer before `before`, or at the end when it is null.
void LinkBefore(CRoomLayers& layers, CLayer* layer, CLayer* before) {
  layer->next = before;
  layer->previous = before != nullptr ? before->previous : layers.last;
  (layer->previous != nullptr ? layer->previous->next : layers.first) = layer;
  (before != nullptr ? before->previous : layers.last) = layer;
  ++layers.count;
}

// ---- The element list of a layer ----

void UnlinkElement(CLayer* layer, CLayerElement* element) {
  (element->previous != nullptr ? element->previous->next : layer->first) = element->next;
  (element->next != nullptr ? element->next->previous : layer->last) = element->previous;
  element->next = element->previous = nullptr;
  --layer->count;
}

void AppendElement(CLayer* layer, CLayerElement* element) {
  element->previous = layer->last;
  element->next = nullptr;
  (layer->last != nullptr ? layer->last->next : layer->first) = element;
  layer->last = element;
  element->layer = layer;
  ++layer->count;
}

void GiveElement(CLayerElement* element) {
  switch (element->type) {
    case LAYER_ELEMENT_BACKGROUND:
      g_layers.backgrounds.Give(static_cast<CLayerBackgroundElement*>(element));
      break;
    case LAYER_ELEMENT_INSTANCE:
      g_layers.instances.Give(static_cast<CLayerInstanceElement*>(element));
      break;
    case LAYER_ELEMENT_OLD_TILEMAP:
      g_layers.oldTilemaps.Give(static_cast<CLayerOldTilemapElement*>(element));
      break;
    case LAYER_ELEMENT_SPRITE:
      g_layers.sprites.Give(static_cast<CLayerSpriteElement*>(element));
      break;
    case LAYER_ELEMENT_TILEMAP:
      g_layers.tilemaps.Give(static_cast<CLayerTilemapElement*>(element));
      break;
    case LAYER_ELEMENT_PARTICLE:
      g_layers.particles.Give(static_cast<CLayerParticleElement*>(element));
      break;
    case LAYER_ELEMENT_TILE:
      g_layers.tiles.Give(static_cast<CLayerTileElement*>(element));
      break;
    default:
      break;
  }
}

template <typename T>
T* TakeOf(CPool<T>& pool, int32_t type) {
  T* const record = pool.Take();
  record->type = type;
  return record;
}

void ClearBinding(CInstance* instance) {
  instance->m_onLayer = false;
  instance->m_layer = -1;
}

// Takes an instance element out of the room and back to its pool, without touching an instance.
void DropInstanceElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  CRoomLayers& layers = CLayerManager::LayersOf(room);
  layers.elementIds.Delete(element->id);
  if (layers.cache == element) layers.cache = nullptr;
  UnlinkElement(layer, element);
  GiveElement(element);
}

void DestroyIfEmptyManaged(CRoom* room, CLayer* layer) {
  if (layer->managed && layer->count == 0) CLayerManager::RemoveLayer(room, layer->id);
}

CLayerInstanceElement* InstanceElementOf(CLayer* layer, const CInstance* instance) {
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->instance == instance)
      return static_cast<CLayerInstanceElement*>(e);
  }
  return nullptr;
}

void FreeOldTileBlocks(CLayerOldTilemapElement* element) {
  for (CLayerTileBlock* block = element->blocksFirst; block != nullptr;) {
    CLayerTileBlock* const next = block->next;
    g_layers.blocks.Give(block);
    block = next;
  }
  element->blocksFirst = nullptr;
  element->blockCount = 0;
}

// A copy of one element, with the same id and not ready; null for a kind with nothing to copy.
CLayerElement* CopyElement(const CLayerElement* source) {
  switch (source->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      const auto* const s = static_cast<const CLayerBackgroundElement*>(source);
      if (s->data == nullptr) return nullptr;
      auto* const copy = TakeOf(g_layers.backgrounds, LAYER_ELEMENT_BACKGROUND);
      copy->data = new CLayerBackgroundData(*s->data);
      copy->name = s->name;
      return copy;
    }
    case LAYER_ELEMENT_INSTANCE: {
      auto* const copy = TakeOf(g_layers.instances, LAYER_ELEMENT_INSTANCE);
      copy->instanceId = static_cast<const CLayerInstanceElement*>(source)->instanceId;
      return copy;
    }
    case LAYER_ELEMENT_SPRITE: {
      auto* const copy = TakeOf(g_layers.sprites, LAYER_ELEMENT_SPRITE);
      static_cast<CLayerSpriteElement&>(*copy) = *static_cast<const CLayerSpriteElement*>(source);
      copy->ready = false;
      return copy;
    }
    case LAYER_ELEMENT_TILEMAP: {
      const auto* const s = static_cast<const CLayerTilemapElement*>(source);
      auto* const copy = TakeOf(g_layers.tilemaps, LAYER_ELEMENT_TILEMAP);
      copy->tileSet = s->tileSet;
      copy->x = s->x;
      copy->y = s->y;
      copy->width = s->width;
      copy->height = s->height;
      copy->name = s->name;
      const size_t cells = s->cells != nullptr && s->width > 0 && s->height > 0
                               ? static_cast<size_t>(s->width) * static_cast<size_t>(s->height)
                               : 0;
      if (cells > 0) {
        copy->cells = static_cast<uint32_t*>(MEM_ALLOC(cells * sizeof(uint32_t)));
        std::memcpy(copy->cells, s->cells, cells * sizeof(uint32_t));
        copy->ownsCells = true;
      }
      return copy;
    }
    case LAYER_ELEMENT_PARTICLE: {
      auto* const copy = TakeOf(g_layers.particles, LAYER_ELEMENT_PARTICLE);
      copy->system = static_cast<const CLayerParticleElement*>(source)->system;
      copy->name = source->name;
      return copy;
    }
    case LAYER_ELEMENT_TILE: {
      auto* const copy = TakeOf(g_layers.tiles, LAYER_ELEMENT_TILE);
      static_cast<CLayerTileElement&>(*copy) = *static_cast<const CLayerTileElement*>(source);
      copy->ready = false;
      return copy;
    }
    default:
      return nullptr;
  }
}

}  // namespace

// ---- Pools and module state ----

void CLayerManager::Init() {
  if (!g_layers.poolsReady) {
    g_layers.layers.Fill();
    g_layers.backgrounds.Fill();
    g_layers.instances.Fill();
    g_layers.oldTilemaps.Fill();
    g_layers.sprites.Fill();
    g_layers.tilemaps.Fill();
    g_layers.particles.Fill();
    g_layers.tiles.Fill();
    g_layers.blocks.Fill();
    g_layers.poolsReady = true;
    g_layers.scriptInstance.reset();
  }
  g_layers.globalTilemapMask = kTilemapDefaultMask;
}

void CLayerManager::FreePools() {
  while (!g_layers.roomsWithLayers.empty()) CleanRoomLayers(*g_layers.roomsWithLayers.begin());
  g_layers.scriptInstance.reset();
  g_layers.layers.Free();
  g_layers.backgrounds.Free();
  g_layers.instances.Free();
  g_layers.oldTilemaps.Free();
  g_layers.sprites.Free();
  g_layers.tilemaps.Free();
  g_layers.particles.Free();
  g_layers.tiles.Free();
  g_layers.blocks.Free();
  g_layers.poolsReady = false;
}

int32_t CLayerManager::PoolCapacity(int32_t type) {
  switch (type) {
    case 0:
      return g_layers.layers.Capacity();
    case LAYER_ELEMENT_BACKGROUND:
      return g_layers.backgrounds.Capacity();
    case LAYER_ELEMENT_INSTANCE:
      return g_layers.instances.Capacity();
    case LAYER_ELEMENT_OLD_TILEMAP:
      return g_layers.oldTilemaps.Capacity();
    case LAYER_ELEMENT_SPRITE:
      return g_layers.sprites.Capacity();
    case LAYER_ELEMENT_TILEMAP:
      return g_layers.tilemaps.Capacity();
    case LAYER_ELEMENT_PARTICLE:
      return g_layers.particles.Capacity();
    case LAYER_ELEMENT_TILE:
      return g_layers.tiles.Capacity();
    default:
      return 0;
  }
}

CRoomLayers& CLayerManager::LayersOf(CRoom* room) {
  if (!room->m_layers) {
    room->m_layers = std::make_unique<CRoomLayers>();
    g_layers.roomsWithLayers.insert(room);
  }
  return *room->m_layers;
}

uint32_t& CLayerManager::GlobalTilemapMask() { return g_layers.globalTilemapMask; }
int32_t& CLayerManager::TargetRoomIndex() { return g_layers.targetRoom; }
bool& CLayerManager::DrawDepthForced() { return g_layers.depthForced; }
int32_t& CLayerManager::ForcedDrawDepth() { return g_layers.forcedDepth; }

CRoom* CLayerManager::TargetRoom() {
  CRoom* const target = g_layers.targetRoom != -1 ? Room_Data(g_layers.targetRoom) : nullptr;
  return target != nullptr ? target : g_RunRoom;
}
int32_t CLayerManager::NextElementId() { return g_layers.nextElementId; }
int32_t CLayerManager::LastLayerId() { return g_layers.lastLayerId; }

void CLayerManager::ResetIds() {
  g_layers.lastLayerId = 0;
  g_layers.largestDataLayerId = 0;
  g_layers.nextElementId = 0;
}

// ---- Layers ----

CLayer* CLayerManager::GetLayerFromID(CRoom* room, int32_t id) {
  if (room == nullptr || !room->m_layers) return nullptr;
  CLayer** const found = room->m_layers->layerIds.FindValue(id);
  return found != nullptr ? *found : nullptr;
}

CLayer* CLayerManager::GetLayerFromName(CRoom* room, const char* name) {
  if (room == nullptr || name == nullptr || !room->m_layers) return nullptr;
  for (CLayer* layer = room->m_layers->first; layer != nullptr; layer = layer->next) {
    if (SameNameIgnoringCase(layer->name, name)) return layer;
  }
  return nullptr;
}

CLayer* CLayerManager::GetLayerWithDepth(CRoom* room, int32_t depth, bool managedOnly) {
  if (room == nullptr || !room->m_layers) return nullptr;
  for (CLayer* layer = room->m_layers->first; layer != nullptr; layer = layer->next) {
    if (layer->depth == depth && (!managedOnly || layer->managed)) return layer;
  }
  return nullptr;
}

CLayer* CLayerManager::TakeLayer() { return g_layers.layers.Take(); }

CLayer* CLayerManager::AddLayer(CRoom* room, int32_t depth, const char* name) {
  if (room == nullptr) return nullptr;
  CLayer* const layer = TakeLayer();
  layer->id = NextLayerId();
  layer->depth = depth;
  layer->name = CopyName(name);
  layer->ownsName = name != nullptr;
  InsertLayer(room, layer);
  return layer;
}

CLayer* CLayerManager::AddDynamicLayer(CRoom* room, int32_t depth) {
  if (room == nullptr) return nullptr;
  CLayer* const layer = TakeLayer();
  layer->id = NextLayerId();
  layer->depth = depth;
  layer->managed = true;
  InsertLayer(room, layer);
  return layer;
}

void CLayerManager::InsertLayer(CRoom* room, CLayer* layer) {
  if (room == nullptr || layer == nullptr) return;
  CRoomLayers& layers = LayersOf(room);
  CLayer* before = layers.first;
  while (before != nullptr && before->depth <= layer->depth) before = before->next;
  LinkBefore(layers, layer, before);
  if (layers.layerIds.FindValue(layer->id) != nullptr) layers.layerIds.Delete(layer->id);
  layers.layerIds.Insert(layer->id, layer);
}

void CLayerManager::NoteDataLayerId(int32_t id) {
  g_layers.largestDataLayerId = std::max(g_layers.largestDataLayerId, id);
}

void CLayerManager::ChangeLayerDepth(CRoom* room, CLayer* layer, int32_t depth, bool merge) {
  if (room == nullptr || layer == nullptr || layer->depth == depth) return;
  CRoomLayers& layers = LayersOf(room);
  const bool decreasing = depth < layer->depth;
  layer->depth = depth;
  if (decreasing) {
    CLayer* after = layer->previous;
    while (after != nullptr && after->depth >= depth) after = after->previous;
    if (after != nullptr && after->next == layer) return;
    Unlink(layers, layer);
    LinkBefore(layers, layer, after != nullptr ? after->next : layers.first);
    return;
  }
  for (CLayer* other = layer->next; other != nullptr; other = other->next) {
    if (other->depth > depth) {
      if (layer->next == other) return;
      Unlink(layers, layer);
      LinkBefore(layers, layer, other);
      return;
    }
    if (other->depth == depth && merge && other->managed && layer->managed) {
      for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
        if (e->type == LAYER_ELEMENT_INSTANCE) {
          CInstance* const instance = static_cast<CLayerInstanceElement*>(e)->instance;
          if (instance != nullptr) instance->m_layer = other->id;
        }
        e->layer = other;
      }
      if (layer->first != nullptr) {
        layer->first->previous = other->last;
        (other->last != nullptr ? other->last->next : other->first) = layer->first;
        other->last = layer->last;
        other->count += layer->count;
      }
      layer->first = layer->last = nullptr;
      layer->count = 0;
      Unlink(layers, layer);
      layers.layerIds.Delete(layer->id);
      ReleaseLayer(layer);
      return;
    }
  }
  Unlink(layers, layer);
  LinkBefore(layers, layer, nullptr);
}

void CLayerManager::RemoveLayer(CRoom* room, int32_t id) {
  CLayer* const layer = GetLayerFromID(room, id);
  if (layer == nullptr) return;
  while (layer->first != nullptr) DeleteElement(room, layer, layer->first);
  CRoomLayers& layers = LayersOf(room);
  Unlink(layers, layer);
  layers.layerIds.Delete(id);
  ReleaseLayer(layer);
}

bool CLayerManager::IsManaged(const CLayer* layer) { return layer != nullptr && layer->managed; }

// ---- Elements ----

CLayerElement* CLayerManager::TakeElement(int32_t type) {
  switch (type) {
    case LAYER_ELEMENT_BACKGROUND:
      return TakeOf(g_layers.backgrounds, type);
    case LAYER_ELEMENT_INSTANCE:
      return TakeOf(g_layers.instances, type);
    case LAYER_ELEMENT_OLD_TILEMAP:
      return TakeOf(g_layers.oldTilemaps, type);
    case LAYER_ELEMENT_SPRITE:
      return TakeOf(g_layers.sprites, type);
    case LAYER_ELEMENT_TILEMAP:
      return TakeOf(g_layers.tilemaps, type);
    case LAYER_ELEMENT_PARTICLE:
      return TakeOf(g_layers.particles, type);
    case LAYER_ELEMENT_TILE:
      return TakeOf(g_layers.tiles, type);
    default:
      return nullptr;
  }
}

CLayerParticleElement* CLayerManager::GetNewParticleElement() {
  return TakeOf(g_layers.particles, LAYER_ELEMENT_PARTICLE);
}

int32_t CLayerManager::AddElement(CRoom* room, CLayer* layer, CLayerElement* element, bool setUp) {
  if (room == nullptr || layer == nullptr || element == nullptr) return -1;
  element->id = g_layers.nextElementId++;
  LinkElement(room, layer, element);
  if (setUp) InitElementRuntimeData(room, layer, element);
  return element->id;
}

int32_t CLayerManager::AddElementAtDepth(CRoom* room, int32_t depth, CLayerElement* element, bool setUp,
                                         bool createLayer) {
  if (room == nullptr || element == nullptr) return -1;
  CLayer* layer = GetLayerWithDepth(room, depth, createLayer);
  if (layer == nullptr) {
    if (!createLayer) return -1;
    layer = AddDynamicLayer(room, depth);
  }
  return AddElement(room, layer, element, setUp);
}

void CLayerManager::LinkElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  AppendElement(layer, element);
  CRoomLayers& layers = LayersOf(room);
  if (layers.elementIds.FindValue(element->id) != nullptr) layers.elementIds.Delete(element->id);
  layers.elementIds.Insert(element->id, element);
}

CLayerElement* CLayerManager::GetElementFromID(CRoom* room, int32_t id, CLayer** outLayer) {
  if (room == nullptr || !room->m_layers) return nullptr;
  CRoomLayers& layers = *room->m_layers;
  CLayerElement* element = layers.cache != nullptr && layers.cache->id == id ? layers.cache : nullptr;
  if (element == nullptr) {
    CLayerElement** const found = layers.elementIds.FindValue(id);
    if (found == nullptr) return nullptr;
    element = *found;
    layers.cache = element;
  }
  if (outLayer != nullptr) *outLayer = element->layer;
  return element;
}

CLayerElement* CLayerManager::GetElementFromName(CLayer* layer, const char* name) {
  if (layer == nullptr || name == nullptr) return nullptr;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (SameNameIgnoringCase(e->name, name)) return e;
  }
  return nullptr;
}

CLayerElement* CLayerManager::GetElementInLayer(CLayer* layer, int32_t id) {
  if (layer == nullptr) return nullptr;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->id == id) return e;
  }
  return nullptr;
}

void CLayerManager::DeleteElement(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr) return;
  CRoomLayers& layers = LayersOf(room);
  layers.elementIds.Delete(element->id);
  if (layers.cache == element) layers.cache = nullptr;
  // An instance element's instance is looked up before the set-up is undone, which forgets it.
  CInstance* const instance =
      element->type == LAYER_ELEMENT_INSTANCE ? static_cast<CLayerInstanceElement*>(element)->instance : nullptr;
  CleanElementRuntimeData(element);
  switch (element->type) {
    case LAYER_ELEMENT_BACKGROUND: {
      auto* const e = static_cast<CLayerBackgroundElement*>(element);
      delete e->data;
      e->data = nullptr;
      break;
    }
    case LAYER_ELEMENT_INSTANCE:
      if (instance != nullptr) ClearBinding(instance);
      break;
    case LAYER_ELEMENT_TILEMAP: {
      auto* const e = static_cast<CLayerTilemapElement*>(element);
      if (e->ownsCells) MEM_FREE(e->cells);
      e->cells = nullptr;
      e->ownsCells = false;
      break;
    }
    default:
      break;
  }
  UnlinkElement(layer, element);
  GiveElement(element);
}

void CLayerManager::RemoveElement(CRoom* room, int32_t id, bool destroyEmptyManagedLayer) {
  CLayer* layer = nullptr;
  CLayerElement* const element = GetElementFromID(room, id, &layer);
  if (element == nullptr || layer == nullptr) return;
  DeleteElement(room, layer, element);
  if (destroyEmptyManagedLayer) DestroyIfEmptyManaged(room, layer);
}

void CLayerManager::MoveElement(CRoom* room, CLayerElement* element, CLayer* layer) {
  if (room == nullptr || element == nullptr || layer == nullptr || element->layer == layer) return;
  if (element->layer != nullptr) UnlinkElement(element->layer, element);
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    if (CInstance* const instance = static_cast<CLayerInstanceElement*>(element)->instance) {
      instance->m_layer = layer->id;
      instance->m_onLayer = true;
    }
  }
  AppendElement(layer, element);
}

void CLayerManager::InitElementRuntimeData(CRoom* room, CLayer* layer, CLayerElement* element) {
  if (room == nullptr || layer == nullptr || element == nullptr || element->ready) return;
  if (element->type < LAYER_ELEMENT_BACKGROUND || element->type > LAYER_ELEMENT_TILE) return;
  if (element->type != LAYER_ELEMENT_INSTANCE) {
    element->ready = true;
    return;
  }
  auto* const e = static_cast<CLayerInstanceElement*>(element);
  CInstance* const instance = Instance_FindById(e->instanceId);
  if (instance == nullptr) return;
  if (instance->m_layer != -1 && instance->m_onLayer) {
    // Bound elsewhere: that element goes (its layer stays, even when left empty).
    for (CLayer* other = LayersOf(room).first; other != nullptr; other = other->next) {
      if (other->id != instance->m_layer) continue;
      if (CLayerInstanceElement* const old = InstanceElementOf(other, instance)) {
        DropInstanceElement(room, other, old);
        break;
      }
    }
  }
  e->instance = instance;
  instance->m_layer = layer->id;
  instance->m_onLayer = true;
  e->ready = true;
}

void CLayerManager::CleanElementRuntimeData(CLayerElement* element) {
  if (element == nullptr) return;
  if (element->type == LAYER_ELEMENT_INSTANCE) {
    // Only a bound element lets its instance go: a room definition's elements name the ids of
    // live instances that another copy of the room holds.
    auto* const e = static_cast<CLayerInstanceElement*>(element);
    if (e->ready && e->instance != nullptr && e->instance->m_onLayer && e->instance->m_layer == element->layer->id)
      ClearBinding(e->instance);
    e->instance = nullptr;
  } else if (element->type == LAYER_ELEMENT_OLD_TILEMAP) {
    FreeOldTileBlocks(static_cast<CLayerOldTilemapElement*>(element));
  }
  element->ready = false;
}

// ---- Instances on layers ----

CLayerInstanceElement* CLayerManager::AddInstanceToLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || instance->m_onLayer) return nullptr;
  auto* const element = TakeOf(g_layers.instances, LAYER_ELEMENT_INSTANCE);
  element->instanceId = instance->m_id;
  element->instance = instance;
  element->ready = true;
  instance->m_layer = layer->id;
  instance->m_onLayer = true;
  element->id = g_layers.nextElementId++;
  LinkElement(room, layer, element);
  return element;
}

CLayerInstanceElement* CLayerManager::AddInstance(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !GameHeader_Version2Mode() || instance->m_onLayer) return nullptr;
  if (instance->m_layer == -1) {
    const auto depth =
        static_cast<int32_t>(std::trunc(std::fmax(std::fmin(instance->m_depth, 2147483520.0f), -2147483648.0f)));
    CLayer* layer = GetLayerWithDepth(room, depth, true);
    if (layer == nullptr) layer = AddDynamicLayer(room, depth);
    return AddInstanceToLayer(room, layer, instance);
  }
  return AddInstanceToLayer(room, GetLayerFromID(room, instance->m_layer), instance);
}

void CLayerManager::RemoveInstance(CRoom* room, CInstance* instance) {
  if (instance == nullptr || !instance->m_onLayer) return;
  if (CLayer* const layer = GetLayerFromID(room, instance->m_layer)) {
    RemoveInstanceFromLayer(room, layer, instance);
  } else {
    ClearBinding(instance);
  }
}

void CLayerManager::RemoveInstanceFromLayer(CRoom* room, CLayer* layer, CInstance* instance) {
  if (room == nullptr || layer == nullptr || instance == nullptr || !instance->m_onLayer) return;
  CLayerInstanceElement* const element = InstanceElementOf(layer, instance);
  if (element == nullptr) return;
  DropInstanceElement(room, layer, element);
  ClearBinding(instance);
  DestroyIfEmptyManaged(room, layer);
}

void CLayerManager::RemoveInstanceIdFromLayer(CRoom* room, CLayer* layer, int32_t instanceId) {
  if (room == nullptr || layer == nullptr || instanceId == -1) return;
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->instanceId == instanceId) {
      DropInstanceElement(room, layer, e);
      DestroyIfEmptyManaged(room, layer);
      return;
    }
  }
}

int32_t CLayerManager::FindLayerOfInstanceId(const CRoom* room, int32_t instanceId) {
  if (room == nullptr || !room->m_layers) return -1;
  for (CLayer* layer = room->m_layers->first; layer != nullptr; layer = layer->next) {
    for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
      if (e->type == LAYER_ELEMENT_INSTANCE && static_cast<CLayerInstanceElement*>(e)->instanceId == instanceId)
        return layer->id;
    }
  }
  return -1;
}

void CLayerManager::UpdateInstanceDepth(CRoom* room, CInstance* instance) {
  if (room == nullptr || instance == nullptr || !instance->m_onLayer) return;
  CLayer* const layer = GetLayerFromID(room, instance->m_layer);
  if (layer == nullptr) return;
  const auto depth =
      static_cast<int32_t>(std::trunc(std::fmax(std::fmin(instance->m_depth, 2147483520.0f), -2147483648.0f)));
  if (depth == layer->depth) return;
  if (layer->count == 1 && layer->first->type == LAYER_ELEMENT_INSTANCE &&
      static_cast<CLayerInstanceElement*>(layer->first)->instance == instance) {
    ChangeLayerDepth(room, layer, depth, true);
    return;
  }
  RemoveInstance(room, instance);
  instance->m_layer = -1;
  AddInstance(room, instance);
}

// ---- The room's life ----

void CLayerManager::BuildRoomRuntimeData(CRoom* room) {
  if (room == nullptr || !GameHeader_Version2Mode()) return;
  Init();
  CRoomLayers& layers = LayersOf(room);
  for (CLayer* layer = layers.first; layer != nullptr; layer = layer->next) {
    layer->clock.Reset();
    for (CLayerElement* e = layer->first; e != nullptr;) {
      // A binding may drop an element of another layer, never one ahead on this one but the
      // instance's own earlier element, so the next one is taken first.
      CLayerElement* const next = e->next;
      if (!e->ready) InitElementRuntimeData(room, layer, e);
      e = next;
    }
  }
  for (CInstance* instance = room->m_active.first; instance != nullptr; instance = instance->m_roomNext)
    AddInstance(room, instance);
  for (CInstance* instance = room->m_deactivated.first; instance != nullptr; instance = instance->m_roomNext)
    AddInstance(room, instance);
  if (!g_layers.scriptInstance) g_layers.scriptInstance = std::make_unique<CInstance>(0.0f, 0.0f, 0, -1, false);
}

void CLayerManager::CleanRoomRuntimeData(CRoom* room) {
  if (room != nullptr && room->m_layers) {
    for (CLayer* layer = room->m_layers->first; layer != nullptr; layer = layer->next) {
      for (CLayerElement* e = layer->first; e != nullptr; e = e->next) CleanElementRuntimeData(e);
    }
  }
  g_layers.scriptInstance.reset();
}

void CLayerManager::CopyRoomLayers(CRoom* room, const CRoom* source) {
  if (room == nullptr || source == nullptr || room == source) return;
  CleanRoomLayers(room);
  if (!source->m_layers) return;
  CRoomLayers& layers = LayersOf(room);
  for (const CLayer* s = source->m_layers->first; s != nullptr; s = s->next) {
    CLayer* const layer = TakeLayer();
    layer->id = s->id;
    layer->depth = s->depth;
    layer->x = s->x;
    layer->y = s->y;
    layer->hspeed = s->hspeed;
    layer->vspeed = s->vspeed;
    layer->visible = s->visible;
    layer->beginScript = s->beginScript;
    layer->endScript = s->endScript;
    layer->shader = s->shader;
    layer->name = s->ownsName ? CopyName(s->name) : s->name;
    layer->ownsName = s->ownsName;
    for (const CLayerElement* e = s->first; e != nullptr; e = e->next) {
      CLayerElement* const copy = CopyElement(e);
      if (copy == nullptr) continue;
      copy->id = e->id;
      LinkElement(room, layer, copy);
    }
    LinkBefore(layers, layer, nullptr);
    if (layers.layerIds.FindValue(layer->id) != nullptr) layers.layerIds.Delete(layer->id);
    layers.layerIds.Insert(layer->id, layer);
  }
}

void CLayerManager::CleanRoomLayers(CRoom* room) {
  if (room == nullptr || !room->m_layers) return;
  CRoomLayers& layers = *room->m_layers;
  while (CLayer* const layer = layers.first) {
    while (layer->first != nullptr) DeleteElement(room, layer, layer->first);
    Unlink(layers, layer);
    ReleaseLayer(layer);
  }
  room->m_layers.reset();
  g_layers.roomsWithLayers.erase(room);
}

CInstance* CLayerManager::LayerScriptInstance() { return g_layers.scriptInstance.get(); }
