/*
 * Lets scripts read and edit the tiles of g_RunRoom. A script's tile id is turned into an index by
 * FindTileIndex and then into a RoomTile pointer by Tile; setters write straight through that
 * pointer, and getters share one template that takes a lambda picking the field. Where a minimum
 * argument count is tested, a shorter call returns quietly with the result untouched, while an
 * unknown id is reported by the functions that need the tile. The layer functions leave the
 * matching of depths to the room and do nothing, or answer -1, when there is no room.
 */
#include "Files/Function/Function_Graphics_Tile.h"

#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Room/Room.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"

namespace {

constexpr const char* kNoTile = "Tile does not exist.";

// A minimum, not an exact count: extra arguments are accepted and ignored.
bool Has(int argc, int needed) { return argc >= needed; }

// The old contents must be freed before the fields are overwritten, or a string or array held
// there would leak.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// The live tile of argument 0's id in the current room; null after the report.
RoomTile* TileArg(const ScriptValue* args) {
  // FindTileIndex gives a negative index for an unknown id, and this relies on Tile answering null
  // for it. Having no current room takes the same path and gives the same report.
  RoomTile* tile = g_RunRoom ? g_RunRoom->Tile(g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0))) : nullptr;
  if (!tile) Error_Report(kNoTile, false);
  return tile;
}

// Getter bodies: the field of the tile, 0 for a missing one.
template <typename Field>
void Get(ScriptValue& result, int argc, const ScriptValue* args, Field field) {
  // The count comes first because TileArg reads argument 0.
  if (!Has(argc, 1)) return;
  const RoomTile* tile = TileArg(args);
  // The lambda's return type varies with the field; the cast brings them all to the one kind a
  // real result holds.
  SetReal(result, tile ? static_cast<double>(field(*tile)) : 0.0);
}

// The result becomes an array of the ids of the tiles that pass, in array order.
template <typename Pass>
void IdArray(ScriptValue& result, Pass pass) {
  // If no tile passes, nothing is written after this and the result stays undefined instead of
  // becoming an empty array.
  ScriptValue_FreeToUndefined(&result);
  int32_t at = 0;
  // The room is used without a null test, so callers must have checked RoomHasTiles first.
  for (int32_t i = 0; i < g_RunRoom->TileCount(); ++i) {
    const RoomTile& tile = *g_RunRoom->Tile(i);
    if (!pass(tile)) continue;
    ScriptValue id{};
    id.kind = VALUE_REAL;
    id.real = tile.id;
    // The write position moves on only for tiles that pass, so the ids are packed: passing tiles
    // at indices 0, 2 and 5 fill cells 0, 1 and 2.
    Variable_WriteIndexed(&result, &id, at++);
  }
}

// Guards the room pointer for IdArray as well as skipping empty rooms.
bool RoomHasTiles() { return g_RunRoom && g_RunRoom->TileCount() > 0; }

}  // namespace

void F_TileAdd(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Without a room the result is left alone, whereas a missing background below answers -1.
  if (!Has(argc, 8) || !g_RunRoom) return;
  const int32_t background = Arg_GetInt32(args, 0);
  if (!Background_Exists(background)) {
    Error_Report("Background does not exist.", false);
    SetReal(result, -1);
    return;
  }
  // Only the eight scripted fields are filled in; visibility, scale, blend and alpha keep what
  // RoomTile starts with.
  RoomTile tile;
  tile.background = background;
  tile.sourceLeft = Arg_GetInt32(args, 1);
  tile.sourceTop = Arg_GetInt32(args, 2);
  tile.width = Arg_GetInt32(args, 3);
  tile.height = Arg_GetInt32(args, 4);
  tile.x = Arg_GetFloat(args, 5);
  tile.y = Arg_GetFloat(args, 6);
  tile.depth = Arg_GetFloat(args, 7);
  // The room returns the tile's index, not its id, so the id is read back from the stored tile.
  const int32_t index = g_RunRoom->AddRuntimeTile(tile);
  SetReal(result, g_RunRoom->Tile(index)->id);
}

void F_TileDelete(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // No room is folded into the not-found index -1, so one test and one report cover both cases.
  const int32_t index = g_RunRoom ? g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0)) : -1;
  if (index < 0) {
    Error_Report(kNoTile, false);
    return;
  }
  g_RunRoom->DeleteRuntimeTile(index);
}

void F_TileExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Only asks, so an unknown id gives 0 without a report. Index 0 is a real tile, hence the test
  // for 0 or more.
  SetReal(result, g_RunRoom && g_RunRoom->FindTileIndex(Arg_GetInt32(args, 0)) >= 0 ? 1.0 : 0.0);
}

// A tile at x 0 and a missing tile both answer 0; only the report tells them apart.
void F_TileGetX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.x; });
}
void F_TileGetY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.y; });
}
// Left and top are positions in the background image, unlike x and y, which place the tile in the
// room.
void F_TileGetLeft(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.sourceLeft; });
}
void F_TileGetTop(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.sourceTop; });
}
// The stored width, without the scale: a tile 16 wide with an xscale of 2 still answers 16.
void F_TileGetWidth(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.width; });
}
void F_TileGetHeight(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.height; });
}
void F_TileGetDepth(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.depth; });
}
// The flag is turned into 1 or 0 before the template casts it.
void F_TileGetVisible(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.visible ? 1 : 0; });
}
void F_TileGetXScale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.xscale; });
}
void F_TileGetYScale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.yscale; });
}
void F_TileGetBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.blend; });
}
void F_TileGetAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.alpha; });
}
void F_TileGetBackground(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Get(r, argc, args, [](const RoomTile& t) { return t.background; });
}

// Asks for all three arguments before touching the tile, so x is never changed without y.
void F_TileSetPosition(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  if (RoomTile* tile = TileArg(args)) {
    tile->x = Arg_GetFloat(args, 1);
    tile->y = Arg_GetFloat(args, 2);
  }
}

void F_TileSetVisible(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  if (RoomTile* tile = TileArg(args)) tile->visible = Arg_GetBool(args, 1);
}

void F_TileSetBackground(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  if (RoomTile* tile = TileArg(args)) tile->background = Arg_GetInt32(args, 1);
}

// Replaces source corner and size together; the tile's place in the room and its scale stay as
// they were.
void F_TileSetRegion(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 5)) return;
  if (RoomTile* tile = TileArg(args)) {
    tile->sourceLeft = Arg_GetInt32(args, 1);
    tile->sourceTop = Arg_GetInt32(args, 2);
    tile->width = Arg_GetInt32(args, 3);
    tile->height = Arg_GetInt32(args, 4);
  }
}

void F_TileSetDepth(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  // From here on F_TileGetIdsAtDepth finds the tile under the new depth only.
  if (RoomTile* tile = TileArg(args)) tile->depth = Arg_GetFloat(args, 1);
}

void F_TileSetScale(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  if (RoomTile* tile = TileArg(args)) {
    tile->xscale = Arg_GetFloat(args, 1);
    tile->yscale = Arg_GetFloat(args, 2);
  }
}

void F_TileSetBlend(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  if (RoomTile* tile = TileArg(args)) tile->blend = Arg_GetInt32(args, 1);
}

void F_TileSetAlpha(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  if (RoomTile* tile = TileArg(args)) tile->alpha = Arg_GetFloat(args, 1);
}

// Needs no arguments and checks none; without a room the count is 0.
void F_TileGetCount(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_RunRoom ? g_RunRoom->TileCount() : 0);
}

// The argument is a position in the room's tile array, not an id: with three tiles, 0, 1 and 2 are
// valid. Where Tile gives null the answer is -1, with no report.
void F_TileGetId(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const RoomTile* tile = g_RunRoom ? g_RunRoom->Tile(Arg_GetInt32(args, 0)) : nullptr;
  SetReal(result, tile ? tile->id : -1);
}

void F_TileGetIds(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  // This comes before the argument check, so in a room without tiles even a call with arguments
  // returns silently and leaves the result alone.
  if (!RoomHasTiles()) return;
  if (argc != 0) {
    Error_Report("Incorrect argument count", false);
    return;
  }
  IdArray(result, [](const RoomTile&) { return true; });
}

void F_TileGetIdsAtDepth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1) || !RoomHasTiles()) return;
  const float depth = Arg_GetFloat(args, 0);
  // An exact float comparison. It works for a depth such as 0.1 because the stored depth and the
  // one asked for both go through Arg_GetFloat and are rounded alike.
  IdArray(result, [depth](const RoomTile& t) { return t.depth == depth; });
}

void F_TileLayerHide(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1) && g_RunRoom) g_RunRoom->HideTileLayer(Arg_GetFloat(args, 0));
}

void F_TileLayerShow(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1) && g_RunRoom) g_RunRoom->ShowTileLayer(Arg_GetFloat(args, 0));
}

void F_TileLayerDelete(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1) && g_RunRoom) g_RunRoom->DeleteTileLayer(Arg_GetFloat(args, 0));
}

void F_TileLayerShift(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The three floats go to the room in script order; the result is left alone.
  if (Has(argc, 3) && g_RunRoom) {
    g_RunRoom->ShiftTileLayer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
  }
}

void F_TileLayerDeleteAt(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 3) && g_RunRoom) {
    g_RunRoom->DeleteTileLayerAt(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
  }
}

void F_TileLayerFind(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 3)) return;
  const int32_t index =
      g_RunRoom ? g_RunRoom->FindTileInLayer(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1), Arg_GetFloat(args, 2)) : -1;
  // Turns the room's index into the id scripts work with. An index of 0 or more can only have come
  // from a live room, so the room needs no second test here.
  SetReal(result, index >= 0 ? g_RunRoom->Tile(index)->id : -1);
}

void F_TileLayerDepth(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The first depth picks the layer and the second is its new depth.
  if (Has(argc, 2) && g_RunRoom) g_RunRoom->SetTileLayerDepth(Arg_GetFloat(args, 0), Arg_GetFloat(args, 1));
}
