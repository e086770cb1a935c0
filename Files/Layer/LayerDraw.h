#pragma once
// The drawing of a version-2 room's layers in place of the depth-ordered walk. Not built yet:
// layers come with their own subsystem; until then no room has layers and drawing them says so
// once on stderr and draws nothing. Main thread only.

#include <cstdint>

class CInstance;
class CRoom;
struct CLayerTilemapElement;
struct VisibleRectangle;

// True when the room has layers to draw (never, until layers are built).
bool Layer_RoomHasLayers(const CRoom* room);
// Draws the room's layers for the view whose room-space rectangle is given.
void DrawRoomLayers(const VisibleRectangle& rect);

// Draws the tilemap with its origin at (x, y) at the depth of self (tilemap_draw), and one cell's
// tile of a tile set at (x, y) (draw_tile); the callers have made their checks. Not built yet:
// each says so once and draws nothing.
void Tilemap_Draw(const CLayerTilemapElement* tilemap, float x, float y, CInstance* self);
void Tile_Draw(int32_t tileSet, uint32_t cell, int32_t frame, float x, float y, CInstance* self);
