#include "Files/Layer/LayerDraw.h"

#include "Files/Support/NotBuilt.h"

bool Layer_RoomHasLayers(const CRoom*) { return false; }

void DrawRoomLayers(const VisibleRectangle&) {
  NotBuilt_Say("LAYERS", "drawing room layers", "a room's layers draw nothing");
}

void Tilemap_Draw(const CLayerTilemapElement*, float, float, CInstance*) {
  NotBuilt_Say("LAYERS", "drawing tilemaps", "tilemap_draw draws nothing");
}

void Tile_Draw(int32_t, uint32_t, int32_t, float, float, CInstance*) {
  NotBuilt_Say("LAYERS", "drawing tiles of a tile set", "draw_tile draws nothing");
}
