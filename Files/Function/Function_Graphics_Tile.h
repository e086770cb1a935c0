#pragma once
// The bodies of the tile built-ins: add, find, inspect, change and remove the current room's
// tiles, one at a time by id or a layer (one exact depth) at a time. An id that names no live
// tile is reported as "Tile does not exist." (not fatal); getters then answer 0. Main thread
// only.
#include "Files/Code/Function.h"

#define TILE_BUILTIN(name) \
  void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

TILE_BUILTIN(F_TileAdd);
TILE_BUILTIN(F_TileDelete);
TILE_BUILTIN(F_TileExists);
TILE_BUILTIN(F_TileGetX);
TILE_BUILTIN(F_TileGetY);
TILE_BUILTIN(F_TileGetLeft);
TILE_BUILTIN(F_TileGetTop);
TILE_BUILTIN(F_TileGetWidth);
TILE_BUILTIN(F_TileGetHeight);
TILE_BUILTIN(F_TileGetDepth);
TILE_BUILTIN(F_TileGetVisible);
TILE_BUILTIN(F_TileGetXScale);
TILE_BUILTIN(F_TileGetYScale);
TILE_BUILTIN(F_TileGetBlend);
TILE_BUILTIN(F_TileGetAlpha);
TILE_BUILTIN(F_TileGetBackground);
TILE_BUILTIN(F_TileSetPosition);
TILE_BUILTIN(F_TileSetVisible);
TILE_BUILTIN(F_TileSetBackground);
TILE_BUILTIN(F_TileSetRegion);
TILE_BUILTIN(F_TileSetDepth);
TILE_BUILTIN(F_TileSetScale);
TILE_BUILTIN(F_TileSetBlend);
TILE_BUILTIN(F_TileSetAlpha);
TILE_BUILTIN(F_TileGetCount);
TILE_BUILTIN(F_TileGetId);
TILE_BUILTIN(F_TileGetIds);
TILE_BUILTIN(F_TileGetIdsAtDepth);
TILE_BUILTIN(F_TileLayerHide);
TILE_BUILTIN(F_TileLayerShow);
TILE_BUILTIN(F_TileLayerDelete);
TILE_BUILTIN(F_TileLayerShift);
TILE_BUILTIN(F_TileLayerDeleteAt);
TILE_BUILTIN(F_TileLayerFind);
TILE_BUILTIN(F_TileLayerDepth);

#undef TILE_BUILTIN
