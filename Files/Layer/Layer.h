#pragma once
// The records of version-2 rooms' layers: a layer (depth, scrolling offset, visibility, scripts,
// shader, its own clock and its ordered elements), the seven kinds of element, and the per-room
// containers (the depth-ordered layer list, the id maps and the one-entry element cache). The
// records come from pools (Files/Layer/LayerManager.h); nothing here allocates. Main thread only.
#include <cstdint>

#include "Files/Room/RoomTile.h"
#include "Files/Run/Timing.h"
#include "Platform/Hash.h"

class CInstance;
struct CLayer;

enum LayerElementType : int32_t {
  LAYER_ELEMENT_BACKGROUND = 1,
  LAYER_ELEMENT_INSTANCE = 2,
  LAYER_ELEMENT_OLD_TILEMAP = 3,
  LAYER_ELEMENT_SPRITE = 4,
  LAYER_ELEMENT_TILEMAP = 5,
  LAYER_ELEMENT_PARTICLE = 6,
  LAYER_ELEMENT_TILE = 7,
};

// The header every element begins with.
struct CLayerElement {
  int32_t type = 0;
  int32_t id = -1;
  bool ready = false;
  const char* name = nullptr;  // a layer's name or a name in the game data; never owned
  CLayer* layer = nullptr;
  CLayerElement* next = nullptr;
  CLayerElement* previous = nullptr;
};

struct CLayerBackgroundData {
  bool visible = true;
  bool foreground = false;
  int32_t sprite = -1;
  bool htiled = false;
  bool vtiled = false;
  float xscale = 1.0f;
  float yscale = 1.0f;
  int32_t blend = -1;  // 0x00BBGGRR; -1 reads as white
  float alpha = 1.0f;
  float imageIndex = 0.0f;
  float imageSpeed = 0.0f;  // frames per second
};

struct CLayerBackgroundElement : CLayerElement {
  CLayerBackgroundData* data = nullptr;  // owned
};

struct CLayerInstanceElement : CLayerElement {
  int32_t instanceId = -1;
  CInstance* instance = nullptr;  // only while ready
};

struct CLayerTileBlock {
  static constexpr int kTiles = 32;
  RoomTile tiles[kTiles];  // a run-time tile of an old tilemap
  int32_t used = 0;
  CLayerTileBlock* next = nullptr;
  CLayerTileBlock* previous = nullptr;
};

// No operation makes one: the kind's number stays reserved and its records are pooled, copied and
// torn down like the others.
struct CLayerOldTilemapElement : CLayerElement {
  int32_t count = 0;
  CLayerTileBlock* blocksFirst = nullptr;
  int32_t blockCount = 0;
};

struct CLayerSpriteElement : CLayerElement {
  int32_t sprite = -1;
  float imageIndex = 0.0f;
  float imageSpeed = 1.0f;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float angle = 0.0f;
  int32_t blend = -1;
  float alpha = 1.0f;
  float x = 0.0f;
  float y = 0.0f;
};

// Tilemap masks start with every cell bit kept.
constexpr uint32_t kTilemapDefaultMask = 0x7FFFFFFF;

struct CLayerTilemapElement : CLayerElement {
  int32_t tileSet = -1;  // background index
  float x = 0.0f;
  float y = 0.0f;
  int32_t width = 0;  // cells
  int32_t height = 0;
  int32_t frame = 0;
  uint32_t* cells = nullptr;  // width * height, row by row
  bool ownsCells = false;     // false: the cells lie in the game data and are written in place
  uint32_t mask = kTilemapDefaultMask;
};

struct CLayerParticleElement : CLayerElement {
  int32_t system = -1;
};

struct CLayerTileElement : CLayerElement {
  bool visible = true;
  int32_t background = -1;
  float x = 0.0f;
  float y = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
  float xscale = 1.0f;
  float yscale = 1.0f;
  float angle = 0.0f;
  int32_t blend = -1;
  float alpha = 1.0f;
  int32_t sourceLeft = 0;
  int32_t sourceTop = 0;
};

struct CLayer {
  int32_t id = -1;
  int32_t depth = 0;
  float x = 0.0f;
  float y = 0.0f;
  float hspeed = 0.0f;
  float vspeed = 0.0f;
  bool visible = true;
  // Made on demand for a depth: unnamed, unseen by scripts, gone when its last element leaves.
  bool managed = false;
  char* name = nullptr;
  bool ownsName = false;  // false: null or a name in the game data
  int32_t beginScript = -1;
  int32_t endScript = -1;
  int32_t shader = -1;
  CTimingSource clock;
  CLayerElement* first = nullptr;
  CLayerElement* last = nullptr;
  int32_t count = 0;
  CLayer* next = nullptr;
  CLayer* previous = nullptr;
};

// A room's layers: ordered by depth, smallest first; the id maps; the last element found by id.
struct CRoomLayers {
  static constexpr int32_t kMapSlots = 128;
  CLayer* first = nullptr;
  CLayer* last = nullptr;
  int32_t count = 0;
  CHashMap<int32_t, CLayer*> layerIds{kMapSlots};
  CHashMap<int32_t, CLayerElement*> elementIds{kMapSlots};
  CLayerElement* cache = nullptr;
};
