#pragma once
// The drawing of a version-2 room's layers in place of the depth-ordered walk: layer by layer
// from the greatest depth (the front layer last), each at its depth or the forced one, with its
// shader and its begin and end scripts around its elements (backgrounds, instances, old tile
// lists, sprites, tilemaps, particle systems, single tiles); the draw events of instances on
// layers; and tilemaps and single tiles drawn by scripts. Missing sprites, tile sets, textures
// and scripts are skipped silently. Main thread only.
//
// A layer script or Draw event may destroy layers, elements and instances: each walk takes the
// ids it will visit when it starts and finds each again before it is used, so nothing freed is
// ever reached.

#include <cstdint>

class CBackground;
class CInstance;
class CRoom;
struct CLayer;
struct CLayerTilemapElement;
struct Texture;
struct VisibleRectangle;

// True when the room has layers (then they are drawn instead of backgrounds, instances and tiles).
bool Layer_RoomHasLayers(const CRoom* room);
// Draws the current room's visible layers for the view whose room-space rectangle is given, then
// flushes the batch.
void DrawRoomLayers(const VisibleRectangle& rect);
// The draw event walk of a room with layers: for each visible layer, its scripts around the event
// of each drawable instance on it whose object has the event. With clear, clearFirst runs once
// just before the first such event; true when it ran.
bool Layer_PerformDrawEvent(int32_t type, int32_t subtype, bool clear, void (*clearFirst)());
// Runs a layer's script (-1: nothing) with event_object, event_type and event_number set to the
// layer id, type and subtype, and put back after.
void Layer_RunScript(int32_t layerId, int32_t script, int32_t type, int32_t subtype);

// Draws the tilemap with its origin at (x, y) at the depth of self (tilemap_draw), and one cell's
// tile of a tile set at (x, y) (draw_tile); the callers have made their checks.
void Tilemap_Draw(const CLayerTilemapElement* tilemap, float x, float y, CInstance* self);
void Tile_Draw(int32_t tileSet, uint32_t cell, int32_t frame, float x, float y, CInstance* self);

// Where a tile set's tiles lie on its texture.
struct TileSetUVs {
  Texture* texture = nullptr;  // none: nothing is drawn
  float tileU = 0, tileV = 0;  // one tile's size
  float borderU = 0, borderV = 0;
  float originU = 0, originV = 0;  // the first tile's top-left
  float stepU = 0, stepV = 0;      // from one tile to the next
  float scaleX = 1, scaleY = 1;    // page pixels per image pixel
  bool quads = false;              // false: a trimmed page entry, drawn tile by tile
};
TileSetUVs TileSet_GetUVs(const CBackground& tileSet);
