// The layer, element, tilemap and tile-cell built-ins, in their fixed order.
#include "Files/Function/Function_Registrars.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Run/Run.h"
#include "Files/Runner/Error.h"
#include "Platform/MemoryManager.h"

namespace {

// ---- Tilemaps and tile cells ----

constexpr uint32_t kTileIndexMask = 0x7FFFF;
// The three flags occupy bits 28, 29 and 30, clear of the 19 index bits below them (0 to 524287),
// so index and flags can be changed apart from each other. Index 5 with the mirror flag is
// 268435456 + 5 = 268435461; masking with kTileIndexMask gives 5 back.
constexpr uint32_t kTileMirror = 1u << 28;
constexpr uint32_t kTileFlip = 1u << 29;
constexpr uint32_t kTileRotate = 1u << 30;

// Handlers that can fail call this first with their failure answer and again once they have a real
// one. That way an early return after a failed check still leaves a defined result. Keep that
// order when adding a check.
void Real(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

// The wrong-count message of the built-in (shown, not fatal); false when the count is wrong.
bool Count(int argc, int want, const char* message) {
  if (argc == want) return true;
  Error_Show(message, false);
  return false;
}

// The text goes through "%s", so a percent sign in a message is printed and not read as a format.
// It returns void, which lets handlers leave with "return Log(...)". Problems reported here reach
// the runner log, while those sent to Error_Show are shown as non-fatal errors.
void Log(const char* line) { g_RunnerLog->Output("%s", line); }

// The room the layer built-ins act on.
CRoom* Target() { return CLayerManager::TargetRoom(); }

// A layer named by a string or given by id.
CLayer* LayerArg(CRoom* room, const ScriptValue* args, int position) {
  // The kind of the value alone decides how it is looked up. A string is a layer name even when it
  // looks like a number: "3" searches for a layer named 3, while the real 3 searches for the id 3.
  // Callers test the answer for null when nothing matches.
  if (args[position].Kind() == VALUE_STRING)
    return CLayerManager::GetLayerFromName(room, Arg_GetString(args, position));
  return CLayerManager::GetLayerFromID(room, Arg_GetInt32(args, position));
}

// Finds the tilemap whose element id is the first argument, in the target room. The type test must
// come before the downcast, because the lookup covers other element kinds too: the id of a sprite
// element gives null here. The optional layer is written only on success, so a caller must start
// it at null.
CLayerTilemapElement* TilemapArg(const ScriptValue* args, CLayer** layer = nullptr) {
  CLayer* found = nullptr;
  CLayerElement* const element = CLayerManager::GetElementFromID(Target(), Arg_GetInt32(args, 0), &found);
  if (element == nullptr || element->type != LAYER_ELEMENT_TILEMAP) return nullptr;
  if (layer != nullptr) *layer = found;
  return static_cast<CLayerTilemapElement*>(element);
}

// The script names only the layer; the element is found by giving the layer's own name to the name
// lookup. An element of that name which is not a tilemap leaves the answer at -1, the same as no
// element at all.
void F_LayerTilemapGetId(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_tilemap_get_id() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  if (layer == nullptr) return Log("layer_tilemap_get_id() - specified tilemap not found\n");
  CLayerElement* const element = CLayerManager::GetElementFromName(layer, layer->name);
  if (element != nullptr && element->type == LAYER_ELEMENT_TILEMAP) Real(result, element->id);
}

// The answer starts at 0, not -1, so a wrong count or an unknown layer reads as "does not exist".
// The id is looked up within the given layer, and an element of another kind with that id also
// answers 0.
void F_LayerTilemapExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  if (!Count(argc, 2, "layer_tilemap_exists() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  if (layer == nullptr) return Log("layer_tilemap_exists() - specified tilemap not found\n");
  const CLayerElement* const element = CLayerManager::GetElementInLayer(layer, Arg_GetInt32(args, 1));
  if (element != nullptr && element->type == LAYER_ELEMENT_TILEMAP) Real(result, 1);
}

// The arguments are layer, x, y, tile set, width and height, with the size counted in cells. The
// tile set index is stored as given: the handlers that need the tile set look it up when they run
// and deal with a missing one there.
void F_LayerTilemapCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 6, "layer_tilemap_create() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr) return Log("layer_tilemap_create() - could not find specified layer in current room\n");
  const int32_t width = Arg_GetInt32(args, 4);
  const int32_t height = Arg_GetInt32(args, 5);
  // The product is formed in 64 bits because 65536 by 65536 would wrap to 0 in 32 bits and pass as
  // an empty map. Both sides also need their own sign test, since -2 by -3 gives a
  // harmless-looking 6. The limit of INT32_MAX / 4 is 536870911 cells: 20000 by 20000 passes,
  // 30000 by 30000 is refused.
  const int64_t cells = int64_t{width} * height;
  // A negative size, or one whose bytes no allocation can hold, makes no tilemap.
  if (width < 0 || height < 0 || cells > INT32_MAX / 4) {
    return Log("layer_tilemap_create() - tilemap size out of range\n");
  }
  // The element is taken only after the last check that can fail, so no early return leaves one
  // behind that belongs to no layer. The kind asked for must match the type cast to, as the cast
  // itself checks nothing.
  auto* const map = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
  map->tileSet = Arg_GetInt32(args, 3);
  map->x = static_cast<float>(Arg_GetReal(args, 1));
  map->y = static_cast<float>(Arg_GetReal(args, 2));
  map->width = width;
  map->height = height;
  // A map with a zero side allocates nothing and leaves cells and ownsCells as TakeElement set
  // them. It is still added to the layer and gets an id like the others.
  if (cells > 0) {
    map->cells = static_cast<uint32_t*>(MEM_ALLOC(static_cast<size_t>(cells) * sizeof(uint32_t)));
    // A cell of 0 has index 0 and no flags, which tile_get_empty reports as empty, so a new map
    // starts out blank.
    std::memset(map->cells, 0, static_cast<size_t>(cells) * sizeof(uint32_t));
    // Records that the array was allocated for this element. Code that replaces cells has to keep
    // this flag in step with where the new array comes from.
    map->ownsCells = true;
  }
  // The script gets the number AddElement returns for the new element. The last argument is true
  // only when the target room is also the room now running, so adding to another room takes a
  // different path from adding to the live one.
  Real(result, CLayerManager::AddElement(room, layer, map, room == g_RunRoom));
}

// Hands the id straight to RemoveElement without looking at the element first. The script sees -1
// whether or not something was removed, so the answer can't be used as a success test.
void F_LayerTilemapDestroy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_tilemap_destroy() - wrong number of arguments")) return;
  CLayerManager::RemoveElement(Target(), Arg_GetInt32(args, 0), true);
}

// Shared body of the setters that take a tilemap id and one value. An unknown id is ignored
// without a message, and the answer is -1 even when the value was stored. Set is a plain function
// pointer, so the lambdas passed in must capture nothing; they read the value from argument 1.
void SetSilently(ScriptValue& result, int argc, ScriptValue* args, const char* message,
                 void (*Set)(CLayerTilemapElement*, const ScriptValue*)) {
  Real(result, -1);
  if (!Count(argc, 2, message)) return;
  if (CLayerTilemapElement* const map = TilemapArg(args)) Set(map, args);
}

// Only the index changes; the cells stay as they are, even when the new tile set has fewer tiles
// than some of them name. The index isn't checked here either.
void F_TilemapTileset(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetSilently(result, argc, args, "tilemap_tileset() - wrong number of arguments",
              [](CLayerTilemapElement* m, const ScriptValue* a) { m->tileSet = Arg_GetInt32(a, 1); });
}
// The position is kept as a float relative to the layer: AtPixel adds the layer's own offset to
// it. Moving the layer therefore moves the map without this value changing.
void F_TilemapX(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetSilently(result, argc, args, "tilemap_x() - wrong number of arguments",
              [](CLayerTilemapElement* m, const ScriptValue* a) { m->x = static_cast<float>(Arg_GetReal(a, 1)); });
}
void F_TilemapY(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetSilently(result, argc, args, "tilemap_y() - wrong number of arguments",
              [](CLayerTilemapElement* m, const ScriptValue* a) { m->y = static_cast<float>(Arg_GetReal(a, 1)); });
}

// The checks of cell access by coordinates; the cell's address, or null after the built-in's
// message.
uint32_t* CellAt(CLayerTilemapElement* map, int32_t x, int32_t y, const char* name, bool lineBreakOnCorrupt) {
  // Callers get either a pointer they may read or write at once, or null with the message already
  // given, so they just return on null. The missing cell array is tested first because the final
  // address is built from it.
  char line[128];
  if (map->cells == nullptr) {
    std::snprintf(line, sizeof line, "%s() - tilemap element corrupted%s", name, lineBreakOnCorrupt ? "\n" : "");
    Error_Show(line, false);
    return nullptr;
  }
  // The first failing test picks the message, so with both coordinates wrong only x is reported.
  // The valid range is 0 to width - 1: in a map 10 wide, x = 9 is the last column and x = 10 is
  // already refused as larger than the width.
  const char* problem = x < 0              ? "x coordinate smaller than 0"
                        : x >= map->width  ? "x coordinate larger than tilemap width"
                        : y < 0            ? "y coordinate smaller than 0"
                        : y >= map->height ? "y coordinate larger than tilemap height"
                                           : nullptr;
  if (problem != nullptr) {
    g_RunnerLog->Output("%s() - %s\n", name, problem);
    return nullptr;
  }
  // Cells lie row after row, so in a map 10 wide the cell (3, 2) is number 3 + 2 * 10 = 23. The
  // casts make the multiplication run in size_t, and they are only correct because negative
  // coordinates were turned away above.
  return &map->cells[static_cast<size_t>(x) + static_cast<size_t>(y) * static_cast<size_t>(map->width)];
}

// Whether the cell's index fits the tile set; a missing tile set takes any cell.
bool IndexFits(const CLayerTilemapElement* map, uint32_t cell) {
  // The flags are masked off before the comparison; otherwise a mirrored tile 5, stored as
  // 268435461, would exceed the count of an ordinary tile set. Valid indices run from 0 to the
  // count minus 1, so a set of 6 tiles takes index 5 and refuses 6.
  const CBackground* const set = Background_Data(map->tileSet);
  return set == nullptr || static_cast<int64_t>(cell & kTileIndexMask) < set->TileCount();
}

// The arguments are tilemap, cell value, x and y, with the value before the coordinates. The
// script gets -1 back even when the cell was written; the log is where a refused write differs
// from a successful one.
void F_TilemapSet(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 4, "tilemap_set() - wrong number of arguments\n")) return;
  CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_set() - couldn't find specified tilemap\n");
  // The value is read as a signed 32-bit number and then seen as unsigned with the same bits. A
  // cell that came back negative from one of the tile_set functions therefore keeps its pattern.
  const auto cell = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  uint32_t* const at = CellAt(map, Arg_GetInt32(args, 2), Arg_GetInt32(args, 3), "tilemap_set", true);
  if (at == nullptr) return;
  // The write waits for both the coordinate checks and this index check, so a refused call leaves
  // the old cell in place. When both are wrong, the coordinate message is the one logged.
  if (!IndexFits(map, cell)) return Log("tilemap_set() - tile index outside tile set count\n");
  *at = cell;
}

// The arguments are tilemap, x and y. The stored cell is given back as an unsigned number, flags
// included, so a mirrored tile 5 reads as 268435461 and scripts must use the tile_get functions to
// take it apart. Because a cell is never negative here, -1 can only mean failure.
void F_TilemapGet(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 3, "tilemap_get() - wrong number of arguments")) return;
  CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_get() - couldn't find specified tilemap\n");
  if (const uint32_t* const at = CellAt(map, Arg_GetInt32(args, 1), Arg_GetInt32(args, 2), "tilemap_get", false))
    Real(result, *at);
}

// Tells AtPixel which built-in it is serving. SetCell takes four arguments with the new cell value
// second; the other three take the tilemap and the pixel's x and y, and change nothing.
enum class PixelUse { SetCell, GetCell, CellX, CellY };

// Cell access by room pixel, for the four built-ins.
void AtPixel(ScriptValue& result, int argc, ScriptValue* args, const char* name, PixelUse use) {
  // The steps are the same for the four uses up to the cell coordinates: find the map and its
  // layer, find the tile set, turn the pixel into a position inside the map, then divide by the
  // tile size. After that each use leaves at its own point, and only SetCell gets as far as the
  // write.
  Real(result, -1);
  char line[128];
  // The message is built before the count is known to be wrong because Count takes finished text.
  // The 128-byte buffer is reused for the later error texts, and snprintf cuts a longer text
  // instead of running past the end.
  const int want = use == PixelUse::SetCell ? 4 : 3;
  std::snprintf(line, sizeof line, "%s() - wrong number of arguments", name);
  if (!Count(argc, want, line)) return;
  // Position of the pixel's x among the arguments, with y right after it. For SetCell the cell
  // value sits at 1, which moves x to 2.
  const int first = use == PixelUse::SetCell ? 2 : 1;
  CLayer* layer = nullptr;
  // The layer is needed as well as the map, since the pixel is in room space and the layer's
  // offset counts toward where the map lies.
  CLayerTilemapElement* const map = TilemapArg(args, &layer);
  if (map == nullptr || layer == nullptr) {
    g_RunnerLog->Output("%s() - couldn't find specified tilemap\n", name);
    return;
  }
  const char* const lineEnd = use == PixelUse::SetCell ? "\n" : "";
  if (map->cells == nullptr) {
    std::snprintf(line, sizeof line, "%s() - tilemap element corrupted%s", name, lineEnd);
    return Error_Show(line, false);
  }
  // Unlike access by cell coordinates, which accepts a map whose tile set is missing, this can't
  // go on without one: the tile size is the only link between pixels and cells.
  const CBackground* const set = Background_Data(map->tileSet);
  if (set == nullptr) {
    std::snprintf(line, sizeof line, "%s() - could not find tileset for this map%s", name, lineEnd);
    return Error_Show(line, false);
  }
  // Takes off the map's offset and the layer's offset to get a position inside the map. With the
  // layer at 100 and the map at 20, room pixel 150 becomes 150 - 120 = 30; with tiles 16 wide that
  // later falls in column 1, as 30 / 16 is 1.875.
  const float rx = static_cast<float>(Arg_GetReal(args, first)) - (map->x + layer->x);
  const float ry = static_cast<float>(Arg_GetReal(args, first + 1)) - (map->y + layer->y);
  const int32_t tw = set->TileWidth();
  const int32_t th = set->TileHeight();
  // A pixel outside the map is not an error: the answer stays -1 and nothing is logged. The
  // products are taken in 64 bits so that a large map with large tiles can't overflow. A tile size
  // of 0 puts the bound at 0, so a numeric pixel leaves here before the divisions below.
  if (rx < 0.0f || rx >= static_cast<float>(int64_t{tw} * map->width) || ry < 0.0f ||
      ry >= static_cast<float>(int64_t{th} * map->height))
    return;
  // Multiplying by the reciprocal in float can round differently from a true division, so a pixel
  // right at a tile edge may land on the neighbouring cell. The clamp further down exists because
  // of this: a result equal to the width would index past the row.
  const float cx = std::floor(rx * (1.0f / static_cast<float>(tw)));
  const float cy = std::floor(ry * (1.0f / static_cast<float>(th)));
  // The two coordinate queries answer the floored value itself and leave before the clamp, since
  // they don't touch the cell array.
  if (use == PixelUse::CellX) return Real(result, cx);
  if (use == PixelUse::CellY) return Real(result, cy);
  // Limits a coordinate to 0 through size - 1 before it becomes an integer. In a map 10 wide, 10.0
  // becomes 9 and 9.0 stays 9. The map has at least one column and row at this point, because with
  // a zero side the range test above has already returned.
  const auto clamp = [](float v, int32_t size) {
    return v < 0.0f ? 0 : v > static_cast<float>(size - 1) ? size - 1 : static_cast<int32_t>(v);
  };
  // A reference into the map's array, so reading and writing below share one address calculation.
  // It follows the same row-by-row layout as CellAt.
  uint32_t& cell = map->cells[static_cast<size_t>(clamp(cx, map->width)) +
                              static_cast<size_t>(clamp(cy, map->height)) * static_cast<size_t>(map->width)];
  if (use == PixelUse::GetCell) return Real(result, cell);
  const auto value = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // The check comes before the assignment so that an index the tile set doesn't have leaves the
  // old cell untouched. The tile set is known to exist here, so IndexFits always compares against
  // a real count. The message can name the built-in outright because only SetCell gets this far.
  if (!IndexFits(map, value)) return Log("tilemap_set_at_pixel() - tile index outside tile set count\n");
  cell = value;
}

// This and the next three handlers differ only in the name, which becomes the prefix of the
// messages, and in the PixelUse value. The two must match, as AtPixel takes the argument count
// from the use and not from the name.
void F_TilemapSetAtPixel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  AtPixel(result, argc, args, "tilemap_set_at_pixel", PixelUse::SetCell);
}
void F_TilemapGetAtPixel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  AtPixel(result, argc, args, "tilemap_get_at_pixel", PixelUse::GetCell);
}
void F_TilemapGetCellXAtPixel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  AtPixel(result, argc, args, "tilemap_get_cell_x_at_pixel", PixelUse::CellX);
}
void F_TilemapGetCellYAtPixel(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  AtPixel(result, argc, args, "tilemap_get_cell_y_at_pixel", PixelUse::CellY);
}

// The getters that answer -1 silently for a missing tilemap.
void GetSilently(ScriptValue& result, int argc, ScriptValue* args, const char* message,
                 double (*Get)(const CLayerTilemapElement*)) {
  // A wrong count and an unknown id both leave -1. For the x and y getters -1 can also be a real
  // position, so a script that needs certainty has to ask layer_tilemap_exists first.
  Real(result, -1);
  if (!Count(argc, 1, message)) return;
  if (const CLayerTilemapElement* const map = TilemapArg(args)) Real(result, Get(map));
}

void F_TilemapGetTileset(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetSilently(result, argc, args, "tilemap_get_tileset() - wrong number of arguments",
              [](const CLayerTilemapElement* m) { return static_cast<double>(m->tileSet); });
}
// The width is in cells. To get it in pixels a script multiplies by tilemap_get_tile_width, which
// takes the size from the tile set.
void F_TilemapGetWidth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetSilently(result, argc, args, "tilemap_get_width() - wrong number of arguments",
              [](const CLayerTilemapElement* m) { return static_cast<double>(m->width); });
}
void F_TilemapGetHeight(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetSilently(result, argc, args, "tilemap_get_height() - wrong number of arguments",
              [](const CLayerTilemapElement* m) { return static_cast<double>(m->height); });
}
// Answers the map's own offset without the layer's. A map at 20 on a layer at 100 answers 20,
// although its left edge lies at 120 in the room.
void F_TilemapGetX(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetSilently(result, argc, args, "tilemap_get_x() - wrong number of arguments",
              [](const CLayerTilemapElement* m) { return static_cast<double>(m->x); });
}
void F_TilemapGetY(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  GetSilently(result, argc, args, "tilemap_get_y() - wrong number of arguments",
              [](const CLayerTilemapElement* m) { return static_cast<double>(m->y); });
}

// The tile size belongs to the tile set and not to the map, so two lookups can fail and they are
// treated differently: an unknown tilemap answers -1 silently, while a map whose tile set is
// missing also shows an error.
void TileSize(ScriptValue& result, int argc, ScriptValue* args, const char* name, bool width) {
  Real(result, -1);
  char line[128];
  std::snprintf(line, sizeof line, "%s() - wrong number of arguments", name);
  if (!Count(argc, 1, line)) return;
  const CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return;
  const CBackground* const set = Background_Data(map->tileSet);
  if (set == nullptr) {
    std::snprintf(line, sizeof line, "%s() - could not find tileset for this map", name);
    return Error_Show(line, false);
  }
  Real(result, width ? set->TileWidth() : set->TileHeight());
}
void F_TilemapGetTileWidth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TileSize(result, argc, args, "tilemap_get_tile_width", true);
}
void F_TilemapGetTileHeight(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TileSize(result, argc, args, "tilemap_get_tile_height", false);
}

// Fills the whole map with one cell value, flags included, and not only with empty cells. The
// value is not compared with the tile count as it is in tilemap_set. Passing 0 blanks the map.
void F_TilemapClear(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "tilemap_clear() - wrong number of arguments")) return;
  CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return;
  if (map->cells == nullptr) return Error_Show("tilemap_clear() - tilemap element corrupted", false);
  const auto value = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // The number of cells comes from width and height, so these must keep describing the allocated
  // array; there is no separate length to check against. The factors are widened before they are
  // multiplied.
  const size_t cells = static_cast<size_t>(map->width) * static_cast<size_t>(map->height);
  for (size_t i = 0; i < cells; ++i) map->cells[i] = value;
}

// The position comes from the arguments, and the map's own x and y are not used for it here. The
// calling instance is passed on because Tilemap_Draw draws at its depth.
void F_TilemapDraw(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 3, "tilemap_draw() - wrong number of arguments")) return;
  const CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_draw() - couldn't find specified tilemap\n");
  // Tilemap_Draw counts on its callers having made the checks, so a map without a cell array has
  // to be stopped here.
  if (map->cells == nullptr) return Error_Show("tilemap_draw() - tilemap element corrupted", false);
  Tilemap_Draw(map, static_cast<float>(Arg_GetReal(args, 1)), static_cast<float>(Arg_GetReal(args, 2)), self);
}

// Stores a 32-bit mask on this one tilemap, apart from the global mask shared by them all. It is
// read as unsigned so that the top bit can be set without the value turning negative.
void F_TilemapSetMask(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "tilemap_set_mask() - wrong number of arguments")) return;
  CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_set_mask() - couldn't find specified tilemap\n");
  map->mask = Arg_GetUInt32(args, 1);
}

// The mask is answered as an unsigned number, so a mask with all 32 bits set reads 4294967295 and
// can't be confused with the -1 of a missing tilemap.
void F_TilemapGetMask(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "tilemap_get_mask() - wrong number of arguments")) return;
  const CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_get_mask() - couldn't find specified tilemap\n");
  Real(result, map->mask);
}

void F_TilemapGetFrame(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "tilemap_get_frame() - wrong number of arguments")) return;
  const CLayerTilemapElement* const map = TilemapArg(args);
  if (map == nullptr) return Log("tilemap_get_frame() - couldn't find specified tilemap\n");
  Real(result, map->frame);
}

// GlobalTilemapMask hands out a reference, so this assignment changes the single shared value. It
// isn't tied to the target room or to a tilemap. As with the other setters the answer is -1 on
// success too.
void F_TilemapSetGlobalMask(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "tilemap_set_global_mask() - wrong number of arguments")) return;
  CLayerManager::GlobalTilemapMask() = Arg_GetUInt32(args, 0);
}

// Has no failure case and doesn't test the argument count, so extra arguments are ignored.
void F_TilemapGetGlobalMask(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, CLayerManager::GlobalTilemapMask());
}

// The arguments are tile set, cell, frame, x and y. No tilemap is involved: the tile set is named
// directly, and a missing one ends the call, where IndexFits would have let the cell through.
void F_DrawTile(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 5, "draw_tile() - wrong number of arguments")) return;
  const int32_t tileSet = Arg_GetInt32(args, 0);
  const CBackground* const set = Background_Data(tileSet);
  if (set == nullptr) return Log("draw_tile() - couldn't find specified tilemap\n");
  const auto cell = static_cast<uint32_t>(Arg_GetInt32(args, 1));
  // Only the index part is compared, so the mirror, flip and rotate flags can be set in the cell.
  // They are still present in the value passed to Tile_Draw.
  if (static_cast<int64_t>(cell & kTileIndexMask) >= set->TileCount())
    return Log("draw_tile() - tile index outside tile set count\n");
  Tile_Draw(tileSet, cell, Arg_GetInt32(args, 2), static_cast<float>(Arg_GetReal(args, 3)),
            static_cast<float>(Arg_GetReal(args, 4)), self);
}

// The cell built-ins: set ones answer signed 32-bit numbers, get ones 0/1 or the index.
void Cell(ScriptValue& result, int argc, ScriptValue* args, const char* message, int want,
          int32_t (*Op)(uint32_t cell, const ScriptValue* args)) {
  // The count is tested before any argument is read. That matters for the operations with a second
  // argument, since Op reads it from args itself without a check of its own. The cell is handed
  // over as unsigned so that the bit operations never work on a negative number.
  if (!Count(argc, want, message)) return Real(result, -1);
  Real(result, Op(static_cast<uint32_t>(Arg_GetInt32(args, 0)), args));
}

// Sets or clears one flag and leaves the index and the other flags alone. The second argument
// counts as true above 0.5, so 0.5 itself clears. Setting mirror on cell 5 gives 268435461, and
// clearing it from that gives 5 again.
uint32_t WithBit(uint32_t cell, uint32_t bit, const ScriptValue* args) {
  return Arg_GetReal(args, 1) > 0.5 ? cell | bit : cell & ~bit;
}

// Takes away the index only. A mirrored tile 5 (268435461) becomes 268435456: empty for
// tile_get_empty, yet still carrying its mirror flag. A script that wants a wholly blank cell uses
// 0.
void F_TileSetEmpty(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tile_set_empty() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return static_cast<int32_t>(c & ~kTileIndexMask); });
}
// The old index has to be cleared before the new one is joined on, as OR would mix the two:
// changing index 5 to 2 without the mask would give 7. The bits outside the index survive, so a
// mirrored tile stays mirrored.
void F_TileSetIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tile_set_index() - wrong number of arguments", 2, [](uint32_t c, const ScriptValue* args) {
    return static_cast<int32_t>(static_cast<uint32_t>(Arg_GetInt32(args, 1)) | (c & ~kTileIndexMask));
  });
}
void F_TileSetMirror(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tile_set_mirror() - wrong number of arguments", 2,
       [](uint32_t c, const ScriptValue* args) { return static_cast<int32_t>(WithBit(c, kTileMirror, args)); });
}
void F_TileSetFlip(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tile_set_flip() - wrong number of arguments", 2,
       [](uint32_t c, const ScriptValue* args) { return static_cast<int32_t>(WithBit(c, kTileFlip, args)); });
}
void F_TileSetRotate(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tile_set_rotate() - wrong number of arguments", 2,
       [](uint32_t c, const ScriptValue* args) { return static_cast<int32_t>(WithBit(c, kTileRotate, args)); });
}
// Empty means that the index is 0, whatever the flags say, which matches what tile_set_empty
// leaves behind.
void F_TileGetEmpty(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tilemap_tile_get_empty() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return (c & kTileIndexMask) == 0 ? 1 : 0; });
}
void F_TileGetIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tilemap_tile_get_index() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return static_cast<int32_t>(c & kTileIndexMask); });
}
// The bit is turned into 1 or 0, so scripts can compare the answer with true. Returning the masked
// value would give 268435456.
void F_TileGetMirror(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tilemap_tile_get_mirror() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return (c & kTileMirror) != 0 ? 1 : 0; });
}
void F_TileGetFlip(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tilemap_tile_get_flip() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return (c & kTileFlip) != 0 ? 1 : 0; });
}
void F_TileGetRotate(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Cell(r, argc, a, "tilemap_tile_get_rotate() - wrong number of arguments", 1,
       [](uint32_t c, const ScriptValue*) { return (c & kTileRotate) != 0 ? 1 : 0; });
}

// ---- Layers ----

CLayer* FoundLayer(CRoom* room, const ScriptValue* args, const char* missingLine) {
  // LayerArg with an optional log line. A null missingLine would keep the failure silent; the
  // caller has to test the returned layer either way.
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr && missingLine != nullptr) Log(missingLine);
  return layer;
}

// Takes a name only: the argument is read as a string and not through LayerArg, so an id isn't
// accepted as one here. An unknown name answers -1 without a log line, which lets scripts use this
// as a test.
void F_LayerGetId(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_id() - wrong number of arguments")) return;
  if (const CLayer* const layer = CLayerManager::GetLayerFromName(Target(), Arg_GetString(args, 0)))
    Real(result, layer->id);
}

// A failed lookup answers -1, and -1 is also a possible depth. The log line is what separates the
// two cases.
void F_LayerGetDepth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_depth() - wrong number of arguments")) return;
  if (const CLayer* const layer = FoundLayer(Target(), args, "layer_get_depth() - layer not found in current room\n"))
    Real(result, layer->depth);
}

// The name is optional, which is why the count is tested by hand and not with Count. With one
// argument a null name goes to AddLayer; arguments after the second are ignored. The answer is the
// new layer's id, which the other layer functions accept in place of a name.
void F_LayerCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (argc < 1) return Error_Show("layer_create() - must have at least 1 argument", false);
  const CLayer* const layer =
      CLayerManager::AddLayer(Target(), Arg_GetInt32(args, 0), argc >= 2 ? Arg_GetString(args, 1) : nullptr);
  if (layer == nullptr) return Error_Show("layer_create() - can't create layer", false);
  Real(result, layer->id);
}

// The layer is looked up first so that a name works as well as an id, and then removed by its id.
// The pointer must not be used after RemoveLayer returns.
void F_LayerDestroy(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_destroy() - wrong number of arguments")) return;
  CRoom* const room = Target();
  if (const CLayer* const layer = FoundLayer(room, args, "layer_destroy() - layer not found in current room\n"))
    CLayerManager::RemoveLayer(room, layer->id);
}

// Works in two ways. In the running room the instance exists and is moved at once; in another room
// there is just its id, so an element carrying that id is placed on the layer. Both ways take the
// instance off its earlier layer first, and both answer -1 even on success.
void F_LayerAddInstance(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_add_instance() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr)
    return Error_Show("layer_add_instance() - could not find specified layer in current room", false);
  const int32_t id = Arg_GetInt32(args, 1);
  if (room == g_RunRoom) {
    CInstance* const instance = Instance_FindById(id);
    if (instance == nullptr) return Error_Show("layer_add_instance() - could not find specified instance", false);
    // The removal must come before the add: without it an instance that already sits on a layer
    // would be listed on two of them. It is also made when the old layer is the target layer.
    CLayerManager::RemoveInstance(room, instance);
    CLayerManager::AddInstanceToLayer(room, layer, instance);
    return;
  }
  // Another room: the element names the id and binds when that room starts.
  const int32_t holder = CLayerManager::FindLayerOfInstanceId(room, id);
  if (holder != -1) CLayerManager::RemoveInstanceIdFromLayer(room, CLayerManager::GetLayerFromID(room, holder), id);
  // Only the id is filled in. Code that walks instance elements has to allow for a null instance
  // pointer, as layer_depth does.
  auto* const element = static_cast<CLayerInstanceElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_INSTANCE));
  element->instanceId = id;
  CLayerManager::AddElement(room, layer, element, false);
}

// The instance must be on the very layer given, not just on some layer. The two cases are logged
// separately, and in both the instance stays where it is.
void F_LayerRemoveInstance(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_remove_instance() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr)
    return Error_Show("layer_remove_instance() - could not find specified layer in current room", false);
  CInstance* const instance = Instance_FindById(Arg_GetInt32(args, 1));
  if (instance == nullptr) return Error_Show("layer_remove_instance() - could not find specified instance", false);
  // m_onLayer is tested before m_layer is compared, so a layer id left in an instance that is on
  // no layer is never taken as its place.
  if (!instance->m_onLayer) return Log("layer_remove_instance() - instance not on any layer\n");
  if (instance->m_layer != layer->id) return Log("layer_remove_instance() - instance not on specified layer\n");
  CLayerManager::RemoveInstanceFromLayer(g_RunRoom, layer, instance);
}

// Compares the layer recorded in the instance and doesn't search the layer's elements, so it costs
// the same for a crowded layer. A yes is 1; every other outcome leaves -1, including an instance
// that exists on a different layer. Scripts should compare with 1 and not with 0.
void F_LayerHasInstance(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_has_instance() - wrong number of arguments")) return;
  const CLayer* const layer =
      FoundLayer(Target(), args, "layer_has_instance() - could not find specified layer in current room\n");
  if (layer == nullptr) return;
  const CInstance* const instance = Instance_FindById(Arg_GetInt32(args, 1));
  if (instance == nullptr) return Log("layer_has_instance() - could not find specified instance\n");
  if (instance->m_onLayer && instance->m_layer == layer->id) Real(result, 1);
}

// Values above 0.5 count as true, so 1 shows the layer while 0, 0.5 and negative numbers hide it.
void F_LayerSetVisible(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_set_visible() - wrong number of arguments")) return;
  if (CLayer* const layer =
          FoundLayer(Target(), args, "layer_set_visible() - could not find specified layer in current room\n"))
    layer->visible = Arg_GetReal(args, 1) > 0.5;
}

// A missing layer answers 0, the same as a hidden one, but also leaves a log line.
void F_LayerGetVisible(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  if (!Count(argc, 1, "layer_get_visible() - wrong number of arguments")) return;
  if (const CLayer* const layer =
          FoundLayer(Target(), args, "layer_get_visible() - could not find specified layer in current room\n"))
    Real(result, layer->visible ? 1 : 0);
}

void F_LayerExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  if (!Count(argc, 1, "layer_exists() - wrong number of arguments")) return;
  if (LayerArg(Target(), args, 0) != nullptr) Real(result, 1);
}

// A field of the layer set silently (default -1) or read (default given).
void LayerSet(ScriptValue& result, int argc, ScriptValue* args, const char* message,
              void (*Set)(CLayer*, const ScriptValue*)) {
  // Shared body of the layer setters. An unknown layer is ignored without a log line, unlike in
  // the handlers that go through FoundLayer, and the answer is -1 even when the field was set. Set
  // reads the new value from argument 1.
  Real(result, -1);
  if (!Count(argc, 2, message)) return;
  if (CLayer* const layer = LayerArg(Target(), args, 0)) Set(layer, args);
}
void LayerGet(ScriptValue& result, int argc, ScriptValue* args, const char* message, double fallback,
              double (*Get)(const CLayer*)) {
  // The fallback covers both a wrong count and an unknown layer. This differs from SpriteGet,
  // BackgroundGet and TileGet, which answer -1 for a wrong count and keep the fallback for a
  // missing element.
  Real(result, fallback);
  if (!Count(argc, 1, message)) return;
  if (const CLayer* const layer = LayerArg(Target(), args, 0)) Real(result, Get(layer));
}

// The offset is added to that of the tilemaps on the layer when AtPixel looks up a cell. After
// moving a layer from 0 to 32, the same room pixel falls 32 pixels further left inside the map.
void F_LayerX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_x() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->x = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_y() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->y = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerHspeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_hspeed() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->hspeed = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerVspeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_vspeed() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->vspeed = static_cast<float>(Arg_GetReal(v, 1)); });
}
// The script index is stored without a check; -1 is the value that Layer_RunScript treats as
// nothing to run, so passing it takes the script off again.
void F_LayerScriptBegin(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_script_begin() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->beginScript = Arg_GetInt32(v, 1); });
}
void F_LayerScriptEnd(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_script_end() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->endScript = Arg_GetInt32(v, 1); });
}
void F_LayerShader(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerSet(r, argc, a, "layer_shader() - wrong number of arguments",
           [](CLayer* l, const ScriptValue* v) { l->shader = Arg_GetInt32(v, 1); });
}
void F_LayerGetX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_x() - wrong number of arguments", 0, [](const CLayer* l) { return double(l->x); });
}
void F_LayerGetY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_y() - wrong number of arguments", 0, [](const CLayer* l) { return double(l->y); });
}
void F_LayerGetHspeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_hspeed() - wrong number of arguments", 0,
           [](const CLayer* l) { return double(l->hspeed); });
}
void F_LayerGetVspeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_vspeed() - wrong number of arguments", 0,
           [](const CLayer* l) { return double(l->vspeed); });
}
// The fallback -1 is also the value for no script, so an unknown layer and a layer without a begin
// script look the same to the caller.
void F_LayerGetScriptBegin(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_script_begin() - wrong number of arguments", -1,
           [](const CLayer* l) { return double(l->beginScript); });
}
void F_LayerGetScriptEnd(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_script_end() - wrong number of arguments", -1,
           [](const CLayer* l) { return double(l->endScript); });
}
void F_LayerGetShader(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  LayerGet(r, argc, a, "layer_get_shader() - wrong number of arguments", -1,
           [](const CLayer* l) { return double(l->shader); });
}

// Changing a layer's depth has two parts: the layer itself is changed through the manager, and
// then the instances on it are given the same depth, since each carries a depth of its own. Other
// element kinds are passed over.
void F_LayerDepth(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_depth() - wrong number of parameters")) return;
  CRoom* const room = Target();
  CLayer* const layer = FoundLayer(room, args, "layer_depth() - can't find specified layer\n");
  const int32_t depth = Arg_GetInt32(args, 1);
  // A layer that already has the depth ends the call, so its instances are not queued again. The
  // comparison uses whole numbers: the argument has already been read as an integer.
  if (layer == nullptr || layer->depth == depth) return;
  // The walk below still uses the layer pointer afterwards, so this call must keep the same layer
  // object alive.
  CLayerManager::ChangeLayerDepth(room, layer, depth, false);
  for (CLayerElement* e = layer->first; e != nullptr; e = e->next) {
    if (e->type != LAYER_ELEMENT_INSTANCE) continue;
    CInstance* const instance = static_cast<CLayerInstanceElement*>(e)->instance;
    // An element added to a room that isn't running holds an id but may have no instance yet, so
    // there is no depth to set.
    if (instance == nullptr) continue;
    instance->m_depth = static_cast<float>(depth);
    // The instance waits in the table for its depth change to be dealt with later. The Contains
    // test keeps it from being entered twice when its depth changes more than once before that.
    if (!PendingDepthTable.Contains(instance)) PendingDepthTable.Add(instance);
  }
}

// GetElementFromID reports two things: the element as its return value and the layer holding it
// through the pointer. They are tested separately, so an element found without a layer gets a
// message of its own. The element's kind doesn't matter.
void F_LayerGetElementLayer(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_element_layer() - takes a single parameter")) return;
  CRoom* const room = Target();
  if (room == nullptr) return Log("layer_get_element_layer() - room is invalid\n");
  CLayer* layer = nullptr;
  if (CLayerManager::GetElementFromID(room, Arg_GetInt32(args, 0), &layer) == nullptr)
    return Log("layer_get_element_layer() - can't find specified element\n");
  if (layer == nullptr) return Log("layer_get_element_layer() - element is not on a valid layer\n");
  Real(result, layer->id);
}

// The script receives the numeric value of the element type itself. Renumbering those constants
// would therefore change what existing scripts see.
void F_LayerGetElementType(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_element_type() - takes a single parameter")) return;
  CRoom* const room = Target();
  if (room == nullptr) return Log("layer_get_element_type() - room is invalid\n");
  const CLayerElement* const element = CLayerManager::GetElementFromID(room, Arg_GetInt32(args, 0), nullptr);
  if (element == nullptr) return Log("layer_get_element_type() - can't find specified element\n");
  Real(result, element->type);
}

// The target must be given by id; a layer name isn't resolved here, unlike in most layer
// functions. Element and layer are both looked up in the target room, so an element can't be moved
// to another room this way. Nothing changes unless both are found.
void F_LayerElementMove(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_element_move() - takes two parameters")) return;
  CRoom* const room = Target();
  if (room == nullptr) return Log("layer_element_move() - room is invalid\n");
  CLayerElement* const element = CLayerManager::GetElementFromID(room, Arg_GetInt32(args, 0), nullptr);
  if (element == nullptr) return Log("layer_element_move() - can't find specified element\n");
  CLayer* const layer = CLayerManager::GetLayerFromID(room, Arg_GetInt32(args, 1));
  if (layer == nullptr) return Log("layer_element_move() - can't find target layer\n");
  CLayerManager::MoveElement(room, element, layer);
}

// No count message; a call without the argument changes nothing rather than read past the
// argument block.
void F_LayerSetTargetRoom(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Writes the shared index through the reference that TargetRoomIndex returns. From then on the
  // handlers that call Target() act on the room it selects, until it is set again or reset. The
  // index isn't checked here; handlers meet a bad one as a missing room or layer.
  if (argc >= 1) CLayerManager::TargetRoomIndex() = Arg_GetInt32(args, 0);
}
void F_LayerGetTargetRoom(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, CLayerManager::TargetRoomIndex());
}
void F_LayerResetTargetRoom(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  // Puts back -1, the value for no chosen room, and layer_get_target_room answers -1 after this. A
  // script that works on another room should call it when done, as the setting stays in force for
  // later calls from other scripts.
  CLayerManager::TargetRoomIndex() = -1;
}
void F_LayerForceDrawDepth(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Count(argc, 2, "layer_force_draw_depth() - takes two parameters")) return;
  // The depth below is stored even when the first argument switches forcing off, so a call with
  // (0, 50) leaves forcing off and 50 as the remembered depth. The switch counts as on above 0.5.
  CLayerManager::DrawDepthForced() = Arg_GetReal(args, 0) > 0.5;
  CLayerManager::ForcedDrawDepth() = Arg_GetInt32(args, 1);
}
void F_LayerIsDrawDepthForced(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, CLayerManager::DrawDepthForced() ? 1 : 0);
}
// Answers the stored depth whether or not forcing is on. It has to be read together with
// layer_is_draw_depth_forced to know if it has an effect.
void F_LayerGetForcedDepth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  Real(result, CLayerManager::ForcedDrawDepth());
}

// The answer is an array of ids in the order of the room's layer list. A failed call leaves the
// real -1 instead of an array, so scripts can tell a missing room from a room with no layers to
// list.
void F_LayerGetAll(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue*) {
  Real(result, -1);
  if (argc != 0) return Error_Show("layer_get_all() - doesn't take any arguments", false);
  CRoom* const room = Target();
  if (room == nullptr) return;
  // The ids are collected first because CreateRealArray needs the count and a block of doubles in
  // one go. The conversion loses nothing, as a double holds 32-bit integers exactly.
  std::vector<double> ids;
  for (const CLayer* l = CLayerManager::LayersOf(room).first; l != nullptr; l = l->next) {
    // Layers marked as managed are left out, so the array can be shorter than the room's list and
    // can be empty even when the room has layers.
    if (!l->managed) ids.push_back(l->id);
  }
  CreateRealArray(result, static_cast<int>(ids.size()), ids.data());
}

// Ids of all kinds of element are listed in layer order, instances among them. A script sorts them
// out with layer_get_element_type. An empty layer gives an empty array, an unknown one gives -1.
void F_LayerGetAllElements(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_all_elements() - takes one argument")) return;
  const CLayer* const layer = FoundLayer(Target(), args, "layer_get_all_elements() - can't find specified layer\n");
  if (layer == nullptr) return;
  std::vector<double> ids;
  for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) ids.push_back(e->id);
  CreateRealArray(result, static_cast<int>(ids.size()), ids.data());
}

void F_LayerGetName(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_get_name() - takes a layer name or ID")) return;
  const CLayer* const layer = FoundLayer(Target(), args, "layer_get_name() - can't find specified layer\n");
  // A layer can be without a name, and then the script gets an empty string. An unknown layer
  // answers the number -1, so the type of the answer tells the two apart.
  if (layer != nullptr) ScriptValue_SetString(&result, layer->name != nullptr ? layer->name : "");
}

// ---- Sprite elements, and the destroys of every element family ----

CLayerSpriteElement* SpriteArg(const ScriptValue* args) {
  // The kind is checked before the cast, so the id of a background or tile element counts as no
  // sprite. The layer isn't wanted here, hence the null third argument.
  CLayerElement* const element = CLayerManager::GetElementFromID(Target(), Arg_GetInt32(args, 0), nullptr);
  return element != nullptr && element->type == LAYER_ELEMENT_SPRITE ? static_cast<CLayerSpriteElement*>(element)
                                                                     : nullptr;
}

void SpriteSet(ScriptValue& result, int argc, ScriptValue* args, const char* message,
               void (*Set)(CLayerSpriteElement*, const ScriptValue*)) {
  // Set before the checks and never changed afterwards, so the sprite setters answer -1 on success
  // as well. An id that names no sprite element is ignored silently.
  Real(result, -1);
  if (!Count(argc, 2, message)) return;
  if (CLayerSpriteElement* const sprite = SpriteArg(args)) Set(sprite, args);
}

void SpriteGet(ScriptValue& result, int argc, ScriptValue* args, const char* message, double fallback,
               double (*Get)(const CLayerSpriteElement*)) {
  // Two failure answers are used in turn. A wrong count leaves -1; once the count is right the
  // field's fallback takes its place, and that is what a missing sprite gives. For the x scale
  // this means -1 for a bad call, 1 for an unknown id and the real scale otherwise.
  Real(result, -1);
  if (!Count(argc, 1, message)) return;
  Real(result, fallback);
  if (const CLayerSpriteElement* const sprite = SpriteArg(args)) Real(result, Get(sprite));
}

// Here the element's name is a separate argument, unlike in the tilemap and background versions,
// which use the layer's name. A layer can thus hold several sprites that scripts find by name.
void F_LayerSpriteGetId(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_sprite_get_id() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  const CLayerElement* const element = CLayerManager::GetElementFromName(layer, Arg_GetString(args, 1));
  if (element != nullptr && element->type == LAYER_ELEMENT_SPRITE) Real(result, element->id);
}

void F_LayerSpriteExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  if (!Count(argc, 2, "layer_sprite_exists() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  const CLayerElement* const element = CLayerManager::GetElementInLayer(layer, Arg_GetInt32(args, 1));
  if (element != nullptr && element->type == LAYER_ELEMENT_SPRITE) Real(result, 1);
}

// The arguments are layer, x, y and sprite. Only these are filled in; scale, angle, blend, alpha
// and frame keep the values TakeElement gives a new sprite element. The sprite index is stored
// without a check.
void F_LayerSpriteCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 4, "layer_sprite_create() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr) return Log("layer_sprite_create() - could not find specified layer in current room\n");
  auto* const sprite = static_cast<CLayerSpriteElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE));
  sprite->x = static_cast<float>(Arg_GetReal(args, 1));
  sprite->y = static_cast<float>(Arg_GetReal(args, 2));
  sprite->sprite = Arg_GetInt32(args, 3);
  Real(result, CLayerManager::AddElement(room, layer, sprite, room == g_RunRoom));
}

// Body of the background, sprite and tile destroys. They differ only in the message: the element's
// kind is not looked at here, and the id goes to RemoveElement as it is. The answer is -1 in all
// cases.
void Destroy(ScriptValue& result, int argc, ScriptValue* args, const char* message) {
  Real(result, -1);
  if (!Count(argc, 1, message)) return;
  CLayerManager::RemoveElement(Target(), Arg_GetInt32(args, 0), true);
}
void F_LayerBackgroundDestroy(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Destroy(r, argc, a, "layer_background_destroy() - wrong number of arguments");
}
void F_LayerSpriteDestroy(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Destroy(r, argc, a, "layer_sprite_destroy() - wrong number of arguments");
}
void F_LayerTileDestroy(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  Destroy(r, argc, a, "layer_tile_destroy() - wrong number of arguments");
}
void F_LayerSpriteChange(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_change() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->sprite = Arg_GetInt32(v, 1); });
}
// Sets the frame within the sprite, imageIndex, and not which sprite is shown; that is
// layer_sprite_change. The frame is a float, so fractions are kept.
void F_LayerSpriteIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(
      r, argc, a, "layer_sprite_index() - wrong number of arguments",
      [](CLayerSpriteElement* e, const ScriptValue* v) { e->imageIndex = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteSpeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(
      r, argc, a, "layer_sprite_speed() - wrong number of arguments",
      [](CLayerSpriteElement* e, const ScriptValue* v) { e->imageSpeed = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_xscale() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->xscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_yscale() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->yscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteAngle(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_angle() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->angle = static_cast<float>(Arg_GetReal(v, 1)); });
}
// The colour is kept as a signed 32-bit number. The getter turns it back to unsigned, so a value
// stored as -1 is read as 4294967295.
void F_LayerSpriteBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_blend() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->blend = Arg_GetInt32(v, 1); });
}
void F_LayerSpriteAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_alpha() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->alpha = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_x() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->x = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteSet(r, argc, a, "layer_sprite_y() - wrong number of arguments",
            [](CLayerSpriteElement* e, const ScriptValue* v) { e->y = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerSpriteGetSprite(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_sprite() - wrong number of arguments", -1,
            [](const CLayerSpriteElement* e) { return double(e->sprite); });
}
void F_LayerSpriteGetIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_index() - wrong number of arguments", -1,
            [](const CLayerSpriteElement* e) { return double(e->imageIndex); });
}
void F_LayerSpriteGetSpeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_speed() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(e->imageSpeed); });
}
// The scale getters fall back to 1, the scale that changes nothing, so a script that multiplies by
// the answer for a missing sprite still gets a usable number.
void F_LayerSpriteGetXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_xscale() - wrong number of arguments", 1,
            [](const CLayerSpriteElement* e) { return double(e->xscale); });
}
void F_LayerSpriteGetYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_yscale() - wrong number of arguments", 1,
            [](const CLayerSpriteElement* e) { return double(e->yscale); });
}
void F_LayerSpriteGetAngle(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_angle() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(e->angle); });
}
// The cast to unsigned has to come before the conversion to double; without it a blend with its
// top bit set would reach the script as a negative number.
void F_LayerSpriteGetBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_blend() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(static_cast<uint32_t>(e->blend)); });
}
void F_LayerSpriteGetAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_alpha() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(e->alpha); });
}
void F_LayerSpriteGetX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_x() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(e->x); });
}
void F_LayerSpriteGetY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  SpriteGet(r, argc, a, "layer_sprite_get_y() - wrong number of arguments", 0,
            [](const CLayerSpriteElement* e) { return double(e->y); });
}

// ---- Background elements ----

// The background record of the element with the id, when it is a background element with one.
CLayerBackgroundData* BackgroundArg(const ScriptValue* args) {
  // A background's settings sit in a separate record that the element points to, so this answers
  // the record and not the element. Null means either that the id names no background or that the
  // element has no record; callers treat both alike.
  CLayerElement* const element = CLayerManager::GetElementFromID(Target(), Arg_GetInt32(args, 0), nullptr);
  return element != nullptr && element->type == LAYER_ELEMENT_BACKGROUND
             ? static_cast<CLayerBackgroundElement*>(element)->data
             : nullptr;
}

void BackgroundSet(ScriptValue& result, int argc, ScriptValue* args, const char* message,
                   void (*Set)(CLayerBackgroundData*, const ScriptValue*)) {
  // Same contract as the sprite setters, but Set receives the record. The answer stays -1 whether
  // or not it ran.
  Real(result, -1);
  if (!Count(argc, 2, message)) return;
  if (CLayerBackgroundData* const data = BackgroundArg(args)) Set(data, args);
}

void BackgroundGet(ScriptValue& result, int argc, ScriptValue* args, const char* message, double fallback,
                   double (*Get)(const CLayerBackgroundData*)) {
  // As in SpriteGet, -1 stands for a wrong count only, and the fallback replaces it before the
  // lookup. The visible getter shows the difference: -1 for a bad call, 1 for an unknown
  // background.
  Real(result, -1);
  if (!Count(argc, 1, message)) return;
  Real(result, fallback);
  if (const CLayerBackgroundData* const data = BackgroundArg(args)) Real(result, Get(data));
}

// Looks for an element bearing the layer's own name, so a background must share its layer's name
// to be found this way. An unknown layer is silent here, where the tilemap version logs it.
void F_LayerBackgroundGetId(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_background_get_id() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  if (layer == nullptr) return;
  const CLayerElement* const element = CLayerManager::GetElementFromName(layer, layer->name);
  if (element != nullptr && element->type == LAYER_ELEMENT_BACKGROUND) Real(result, element->id);
}

void F_LayerBackgroundExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  if (!Count(argc, 2, "layer_background_exists() - wrong number of arguments")) return;
  CLayer* const layer = LayerArg(Target(), args, 0);
  const CLayerElement* const element = CLayerManager::GetElementInLayer(layer, Arg_GetInt32(args, 1));
  if (element != nullptr && element->type == LAYER_ELEMENT_BACKGROUND) Real(result, 1);
}

// A background needs two objects: the element that sits in the layer and the record with its
// settings. The record must be attached before AddElement, so that the element is complete by the
// time it becomes part of the room.
void F_LayerBackgroundCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 2, "layer_background_create() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr) return Log("layer_background_create() - could not find specified layer in current room\n");
  auto* const element = static_cast<CLayerBackgroundElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_BACKGROUND));
  element->data = new CLayerBackgroundData();
  element->data->sprite = Arg_GetInt32(args, 1);
  // Set by hand so that a new background animates at normal speed unless a script changes it. The
  // remaining fields keep the values the record is created with.
  element->data->imageSpeed = 1.0f;
  Real(result, CLayerManager::AddElement(room, layer, element, room == g_RunRoom));
}
// This switch belongs to the background alone and is kept apart from the layer's own visible flag.
// As there, values above 0.5 mean true.
void F_LayerBackgroundVisible(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(r, argc, a, "layer_background_visible() - wrong number of arguments",
                [](CLayerBackgroundData* e, const ScriptValue* v) { e->visible = Arg_GetReal(v, 1) > 0.5; });
}
void F_LayerBackgroundChange(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(r, argc, a, "layer_background_change() - wrong number of arguments",
                [](CLayerBackgroundData* e, const ScriptValue* v) { e->sprite = Arg_GetInt32(v, 1); });
}
void F_LayerBackgroundHtiled(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(r, argc, a, "layer_background_htiled() - wrong number of arguments",
                [](CLayerBackgroundData* e, const ScriptValue* v) { e->htiled = Arg_GetReal(v, 1) > 0.5; });
}
void F_LayerBackgroundVtiled(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(r, argc, a, "layer_background_vtiled() - wrong number of arguments",
                [](CLayerBackgroundData* e, const ScriptValue* v) { e->vtiled = Arg_GetReal(v, 1) > 0.5; });
}
void F_LayerBackgroundXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(
      r, argc, a, "layer_background_xscale() - wrong number of arguments",
      [](CLayerBackgroundData* e, const ScriptValue* v) { e->xscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerBackgroundYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(
      r, argc, a, "layer_background_yscale() - wrong number of arguments",
      [](CLayerBackgroundData* e, const ScriptValue* v) { e->yscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerBackgroundBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(r, argc, a, "layer_background_blend() - wrong number of arguments",
                [](CLayerBackgroundData* e, const ScriptValue* v) { e->blend = Arg_GetInt32(v, 1); });
}
void F_LayerBackgroundAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(
      r, argc, a, "layer_background_alpha() - wrong number of arguments",
      [](CLayerBackgroundData* e, const ScriptValue* v) { e->alpha = static_cast<float>(Arg_GetReal(v, 1)); });
}
// Picks the frame of the background's sprite; layer_background_change is the one that picks the
// sprite.
void F_LayerBackgroundIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(
      r, argc, a, "layer_background_index() - wrong number of arguments",
      [](CLayerBackgroundData* e, const ScriptValue* v) { e->imageIndex = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerBackgroundSpeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundSet(
      r, argc, a, "layer_background_speed() - wrong number of arguments",
      [](CLayerBackgroundData* e, const ScriptValue* v) { e->imageSpeed = static_cast<float>(Arg_GetReal(v, 1)); });
}
// An unknown background answers 1 here, so this can't stand in for layer_background_exists.
void F_LayerBackgroundGetVisible(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_visible() - wrong number of arguments", 1,
                [](const CLayerBackgroundData* e) { return e->visible ? 1.0 : 0.0; });
}
void F_LayerBackgroundGetSprite(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_sprite() - wrong number of arguments", -1,
                [](const CLayerBackgroundData* e) { return double(e->sprite); });
}
void F_LayerBackgroundGetHtiled(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_htiled() - wrong number of arguments", 0,
                [](const CLayerBackgroundData* e) { return e->htiled ? 1.0 : 0.0; });
}
void F_LayerBackgroundGetVtiled(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_vtiled() - wrong number of arguments", 0,
                [](const CLayerBackgroundData* e) { return e->vtiled ? 1.0 : 0.0; });
}
void F_LayerBackgroundGetXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_xscale() - wrong number of arguments", 1,
                [](const CLayerBackgroundData* e) { return double(e->xscale); });
}
void F_LayerBackgroundGetYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_yscale() - wrong number of arguments", 1,
                [](const CLayerBackgroundData* e) { return double(e->yscale); });
}
void F_LayerBackgroundGetBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_blend() - wrong number of arguments", 0,
                [](const CLayerBackgroundData* e) { return double(e->blend); });
}
void F_LayerBackgroundGetAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_alpha() - wrong number of arguments", 0,
                [](const CLayerBackgroundData* e) { return double(e->alpha); });
}
// The fallback is -1, which no ordinary frame number uses, so a missing background can be told
// from frame 0.
void F_LayerBackgroundGetIndex(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_index() - wrong number of arguments", -1,
                [](const CLayerBackgroundData* e) { return double(e->imageIndex); });
}
void F_LayerBackgroundGetSpeed(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  BackgroundGet(r, argc, a, "layer_background_get_speed() - wrong number of arguments", 0,
                [](const CLayerBackgroundData* e) { return double(e->imageSpeed); });
}

// ---- Tile elements ----

CLayerTileElement* TileArg(const ScriptValue* args) {
  // Covers tile elements, which place one piece of a background image each. Tilemaps are a
  // different kind, so their ids give null here.
  CLayerElement* const element = CLayerManager::GetElementFromID(Target(), Arg_GetInt32(args, 0), nullptr);
  return element != nullptr && element->type == LAYER_ELEMENT_TILE ? static_cast<CLayerTileElement*>(element) : nullptr;
}

// Setter body for single tile elements; despite the name it has nothing to do with tile set
// assets. An id that names no tile is ignored without a message, and the answer is -1 throughout.
void TileSet(ScriptValue& result, int argc, ScriptValue* args, const char* message,
             void (*Set)(CLayerTileElement*, const ScriptValue*)) {
  Real(result, -1);
  if (!Count(argc, 2, message)) return;
  if (CLayerTileElement* const tile = TileArg(args)) Set(tile, args);
}

void TileGet(ScriptValue& result, int argc, ScriptValue* args, const char* message, double fallback,
             double (*Get)(const CLayerTileElement*)) {
  // Follows the same two steps as the sprite and background getters: -1 until the count is known
  // to be right, then the fallback until a tile is found.
  Real(result, -1);
  if (!Count(argc, 1, message)) return;
  Real(result, fallback);
  if (const CLayerTileElement* const tile = TileArg(args)) Real(result, Get(tile));
}

void F_LayerTileExists(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, 0);
  // The two forms ask different questions. With one argument it is whether the target room has an
  // element with that id, and its kind isn't tested, so a sprite's id answers 1. With two it is
  // whether the given layer holds a tile with that id, and the same sprite would answer 0.
  if (argc == 1) {
    if (CLayerManager::GetElementFromID(Target(), Arg_GetInt32(args, 0), nullptr) != nullptr) Real(result, 1);
    return;
  }
  if (argc != 2) return Error_Show("layer_tile_exists() - takes one or two parameters", false);
  CLayer* const layer = LayerArg(Target(), args, 0);
  const CLayerElement* const element = CLayerManager::GetElementInLayer(layer, Arg_GetInt32(args, 1));
  if (element != nullptr && element->type == LAYER_ELEMENT_TILE) Real(result, 1);
}

// The arguments are layer, x, y, background, then left, top, width and height of the piece to cut
// from the image. The region is stored as given and isn't compared with the image size.
void F_LayerTileCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 8, "layer_tile_create() - wrong number of arguments")) return;
  CRoom* const room = Target();
  CLayer* const layer = LayerArg(room, args, 0);
  if (layer == nullptr) return Log("layer_tile_create() - could not find specified layer in current room\n");
  auto* const tile = static_cast<CLayerTileElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILE));
  // Set explicitly so that the tile shows as soon as it is created. Scale, blend and alpha are
  // left at what TakeElement provides.
  tile->visible = true;
  tile->x = static_cast<float>(Arg_GetReal(args, 1));
  tile->y = static_cast<float>(Arg_GetReal(args, 2));
  tile->background = Arg_GetInt32(args, 3);
  tile->sourceLeft = Arg_GetInt32(args, 4);
  tile->sourceTop = Arg_GetInt32(args, 5);
  tile->width = Arg_GetInt32(args, 6);
  tile->height = Arg_GetInt32(args, 7);
  Real(result, CLayerManager::AddElement(room, layer, tile, room == g_RunRoom));
}

// The low 32 bits of the real truncated toward zero; NaN and values past the 64-bit range give 0.
int32_t BlendOf(double value) {
  // Written as a negated range so that NaN is caught too: both comparisons are false for it, which
  // makes the whole test true. The limit lies a little below 2^63, about 9.223e18, because
  // converting a double outside the 64-bit range to an integer is undefined in C++.
  if (!(value > -9.2e18 && value < 9.2e18)) return 0;
  // The first cast drops the fraction, the unsigned ones keep the low 32 bits, and the last reads
  // them as signed. 16777215.9 gives 16777215; 4294967295 gives -1, which layer_tile_get_blend
  // turns back into 4294967295; 4294967301 gives 5.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(value))));
}

// The four numbers are left, top, width and height, in the order layer_tile_get_region returns
// them, so a region read from one tile can be given to another. They are replaced together; the
// tile's position doesn't change.
void F_LayerTileRegion(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 5, "layer_tile_region() - wrong number of arguments")) return;
  if (CLayerTileElement* const tile = TileArg(args)) {
    tile->sourceLeft = Arg_GetInt32(args, 1);
    tile->sourceTop = Arg_GetInt32(args, 2);
    tile->width = Arg_GetInt32(args, 3);
    tile->height = Arg_GetInt32(args, 4);
  }
}

// Success gives an array of four numbers and failure the plain number -1. A script must check for
// that before it indexes the answer.
void F_LayerTileGetRegion(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Real(result, -1);
  if (!Count(argc, 1, "layer_tile_get_region() - wrong number of arguments")) return;
  if (const CLayerTileElement* const tile = TileArg(args)) {
    const double region[4] = {double(tile->sourceLeft), double(tile->sourceTop), double(tile->width),
                              double(tile->height)};
    CreateRealArray(result, 4, region);
  }
}
// The quotation marks inside the message are part of the text the user sees, here and in the tile
// handlers below.
void F_LayerTileChange(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_change\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->background = Arg_GetInt32(v, 1); });
}
void F_LayerTileXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_xscale\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->xscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerTileYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_yscale\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->yscale = static_cast<float>(Arg_GetReal(v, 1)); });
}
// The colour goes through BlendOf and not Arg_GetInt32 as in the sprite and background versions,
// so how large and fractional values are reduced is settled by the code in this file.
void F_LayerTileBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_blend\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->blend = BlendOf(Arg_GetReal(v, 1)); });
}
void F_LayerTileAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_alpha\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->alpha = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerTileX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_x\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->x = static_cast<float>(Arg_GetReal(v, 1)); });
}
void F_LayerTileY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_y\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->y = static_cast<float>(Arg_GetReal(v, 1)); });
}
// Any value other than 0 shows the tile, so 0.3 and -1 count as true. Layers and backgrounds use
// the limit of 0.5 instead, where both of these would hide them.
void F_LayerTileVisible(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileSet(r, argc, a, "\"layer_tile_visible\"() - wrong number of arguments",
          [](CLayerTileElement* e, const ScriptValue* v) { e->visible = Arg_GetReal(v, 1) != 0.0; });
}
// What the built-in calls a sprite is the tile's background field, the same one that
// layer_tile_change and layer_tile_create write.
void F_LayerTileGetSprite(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_sprite\"() - wrong number of arguments", -1,
          [](const CLayerTileElement* e) { return double(e->background); });
}
void F_LayerTileGetXscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_xscale\"() - wrong number of arguments", 1,
          [](const CLayerTileElement* e) { return double(e->xscale); });
}
void F_LayerTileGetYscale(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_yscale\"() - wrong number of arguments", 1,
          [](const CLayerTileElement* e) { return double(e->yscale); });
}
// The unsigned cast undoes the signed storage left by BlendOf, so scripts get back the number they
// set as long as it was a whole number that fits in 32 bits.
void F_LayerTileGetBlend(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_blend\"() - wrong number of arguments", 0,
          [](const CLayerTileElement* e) { return double(static_cast<uint32_t>(e->blend)); });
}
void F_LayerTileGetAlpha(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_alpha\"() - wrong number of arguments", 0,
          [](const CLayerTileElement* e) { return double(e->alpha); });
}
void F_LayerTileGetX(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_x\"() - wrong number of arguments", 0,
          [](const CLayerTileElement* e) { return double(e->x); });
}
void F_LayerTileGetY(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_y\"() - wrong number of arguments", 0,
          [](const CLayerTileElement* e) { return double(e->y); });
}
// A missing tile answers 0 like a hidden one, the opposite of the background version, which
// answers 1.
void F_LayerTileGetVisible(ScriptValue& r, CInstance*, CInstance*, int argc, ScriptValue* a) {
  TileGet(r, argc, a, "\"layer_tile_get_visible\"() - wrong number of arguments", 0,
          [](const CLayerTileElement* e) { return e->visible ? 1.0 : 0.0; });
}

// Each row ties the name scripts use to its handler and an argument count. The order is fixed, so
// a row must keep its place. The handlers test the count themselves and can be more lenient than
// the row: layer_create and layer_tile_exists are listed with 2 but also accept 1.
constexpr BuiltinRow kRows[] = {
    {"layer_tilemap_get_id", F_LayerTilemapGetId, 1},
    {"layer_tilemap_exists", F_LayerTilemapExists, 2},
    {"layer_tilemap_create", F_LayerTilemapCreate, 6},
    {"layer_tilemap_destroy", F_LayerTilemapDestroy, 1},
    {"tilemap_tileset", F_TilemapTileset, 2},
    {"tilemap_x", F_TilemapX, 2},
    {"tilemap_y", F_TilemapY, 2},
    {"tilemap_set", F_TilemapSet, 4},
    {"tilemap_set_at_pixel", F_TilemapSetAtPixel, 4},
    {"tilemap_get_tileset", F_TilemapGetTileset, 1},
    {"tilemap_get_tile_width", F_TilemapGetTileWidth, 1},
    {"tilemap_get_tile_height", F_TilemapGetTileHeight, 1},
    {"tilemap_get_width", F_TilemapGetWidth, 1},
    {"tilemap_get_height", F_TilemapGetHeight, 1},
    {"tilemap_get_x", F_TilemapGetX, 1},
    {"tilemap_get_y", F_TilemapGetY, 1},
    {"tilemap_get", F_TilemapGet, 3},
    {"tilemap_get_at_pixel", F_TilemapGetAtPixel, 3},
    {"tilemap_get_cell_x_at_pixel", F_TilemapGetCellXAtPixel, 3},
    {"tilemap_get_cell_y_at_pixel", F_TilemapGetCellYAtPixel, 3},
    {"tilemap_clear", F_TilemapClear, 2},
    {"tilemap_draw", F_TilemapDraw, 3},
    {"tilemap_set_mask", F_TilemapSetMask, 2},
    {"tilemap_get_mask", F_TilemapGetMask, 1},
    {"tilemap_get_frame", F_TilemapGetFrame, 1},
    {"tilemap_set_global_mask", F_TilemapSetGlobalMask, 1},
    {"tilemap_get_global_mask", F_TilemapGetGlobalMask, 0},
    {"draw_tile", F_DrawTile, 5},
    {"tile_set_empty", F_TileSetEmpty, 1},
    {"tile_set_index", F_TileSetIndex, 2},
    {"tile_set_mirror", F_TileSetMirror, 2},
    {"tile_set_flip", F_TileSetFlip, 2},
    {"tile_set_rotate", F_TileSetRotate, 2},
    {"tile_get_empty", F_TileGetEmpty, 1},
    {"tile_get_index", F_TileGetIndex, 1},
    {"tile_get_mirror", F_TileGetMirror, 1},
    {"tile_get_flip", F_TileGetFlip, 1},
    {"tile_get_rotate", F_TileGetRotate, 1},
    {"layer_get_id", F_LayerGetId, 1},
    {"layer_get_depth", F_LayerGetDepth, 1},
    {"layer_create", F_LayerCreate, 2},
    {"layer_destroy", F_LayerDestroy, 1},
    {"layer_add_instance", F_LayerAddInstance, 2},
    {"layer_remove_instance", F_LayerRemoveInstance, 2},
    {"layer_has_instance", F_LayerHasInstance, 2},
    {"layer_set_visible", F_LayerSetVisible, 2},
    {"layer_get_visible", F_LayerGetVisible, 1},
    {"layer_exists", F_LayerExists, 1},
    {"layer_x", F_LayerX, 2},
    {"layer_y", F_LayerY, 2},
    {"layer_get_x", F_LayerGetX, 1},
    {"layer_get_y", F_LayerGetY, 1},
    {"layer_hspeed", F_LayerHspeed, 2},
    {"layer_vspeed", F_LayerVspeed, 2},
    {"layer_get_hspeed", F_LayerGetHspeed, 1},
    {"layer_get_vspeed", F_LayerGetVspeed, 1},
    {"layer_script_begin", F_LayerScriptBegin, 2},
    {"layer_script_end", F_LayerScriptEnd, 2},
    {"layer_shader", F_LayerShader, 2},
    {"layer_get_script_begin", F_LayerGetScriptBegin, 1},
    {"layer_get_script_end", F_LayerGetScriptEnd, 1},
    {"layer_get_shader", F_LayerGetShader, 1},
    {"layer_get_all", F_LayerGetAll, 0},
    {"layer_get_all_elements", F_LayerGetAllElements, 1},
    {"layer_get_name", F_LayerGetName, 1},
    {"layer_depth", F_LayerDepth, 2},
    {"layer_get_element_layer", F_LayerGetElementLayer, 1},
    {"layer_get_element_type", F_LayerGetElementType, 1},
    {"layer_element_move", F_LayerElementMove, 2},
    {"layer_set_target_room", F_LayerSetTargetRoom, 1},
    {"layer_get_target_room", F_LayerGetTargetRoom, 0},
    {"layer_reset_target_room", F_LayerResetTargetRoom, 0},
    {"layer_force_draw_depth", F_LayerForceDrawDepth, 2},
    {"layer_is_draw_depth_forced", F_LayerIsDrawDepthForced, 0},
    {"layer_get_forced_depth", F_LayerGetForcedDepth, 0},
    {"layer_background_get_id", F_LayerBackgroundGetId, 1},
    {"layer_background_exists", F_LayerBackgroundExists, 2},
    {"layer_background_create", F_LayerBackgroundCreate, 2},
    {"layer_background_visible", F_LayerBackgroundVisible, 2},
    {"layer_background_change", F_LayerBackgroundChange, 2},
    {"layer_background_htiled", F_LayerBackgroundHtiled, 2},
    {"layer_background_vtiled", F_LayerBackgroundVtiled, 2},
    {"layer_background_xscale", F_LayerBackgroundXscale, 2},
    {"layer_background_yscale", F_LayerBackgroundYscale, 2},
    {"layer_background_blend", F_LayerBackgroundBlend, 2},
    {"layer_background_alpha", F_LayerBackgroundAlpha, 2},
    {"layer_background_index", F_LayerBackgroundIndex, 2},
    {"layer_background_speed", F_LayerBackgroundSpeed, 2},
    {"layer_background_get_visible", F_LayerBackgroundGetVisible, 1},
    {"layer_background_get_sprite", F_LayerBackgroundGetSprite, 1},
    {"layer_background_get_htiled", F_LayerBackgroundGetHtiled, 1},
    {"layer_background_get_vtiled", F_LayerBackgroundGetVtiled, 1},
    {"layer_background_get_xscale", F_LayerBackgroundGetXscale, 1},
    {"layer_background_get_yscale", F_LayerBackgroundGetYscale, 1},
    {"layer_background_get_blend", F_LayerBackgroundGetBlend, 1},
    {"layer_background_get_alpha", F_LayerBackgroundGetAlpha, 1},
    {"layer_background_get_index", F_LayerBackgroundGetIndex, 1},
    {"layer_background_get_speed", F_LayerBackgroundGetSpeed, 1},
    {"layer_sprite_get_id", F_LayerSpriteGetId, 2},
    {"layer_sprite_exists", F_LayerSpriteExists, 2},
    {"layer_sprite_create", F_LayerSpriteCreate, 4},
    {"layer_sprite_change", F_LayerSpriteChange, 2},
    {"layer_sprite_index", F_LayerSpriteIndex, 2},
    {"layer_sprite_speed", F_LayerSpriteSpeed, 2},
    {"layer_sprite_xscale", F_LayerSpriteXscale, 2},
    {"layer_sprite_yscale", F_LayerSpriteYscale, 2},
    {"layer_sprite_angle", F_LayerSpriteAngle, 2},
    {"layer_sprite_blend", F_LayerSpriteBlend, 2},
    {"layer_sprite_alpha", F_LayerSpriteAlpha, 2},
    {"layer_sprite_x", F_LayerSpriteX, 2},
    {"layer_sprite_y", F_LayerSpriteY, 2},
    {"layer_sprite_get_sprite", F_LayerSpriteGetSprite, 1},
    {"layer_sprite_get_index", F_LayerSpriteGetIndex, 1},
    {"layer_sprite_get_speed", F_LayerSpriteGetSpeed, 1},
    {"layer_sprite_get_xscale", F_LayerSpriteGetXscale, 1},
    {"layer_sprite_get_yscale", F_LayerSpriteGetYscale, 1},
    {"layer_sprite_get_angle", F_LayerSpriteGetAngle, 1},
    {"layer_sprite_get_blend", F_LayerSpriteGetBlend, 1},
    {"layer_sprite_get_alpha", F_LayerSpriteGetAlpha, 1},
    {"layer_sprite_get_x", F_LayerSpriteGetX, 1},
    {"layer_sprite_get_y", F_LayerSpriteGetY, 1},
    {"layer_tile_exists", F_LayerTileExists, 2},
    {"layer_tile_create", F_LayerTileCreate, 8},
    {"layer_tile_change", F_LayerTileChange, 2},
    {"layer_tile_xscale", F_LayerTileXscale, 2},
    {"layer_tile_yscale", F_LayerTileYscale, 2},
    {"layer_tile_blend", F_LayerTileBlend, 2},
    {"layer_tile_alpha", F_LayerTileAlpha, 2},
    {"layer_tile_x", F_LayerTileX, 2},
    {"layer_tile_y", F_LayerTileY, 2},
    {"layer_tile_visible", F_LayerTileVisible, 2},
    {"layer_tile_region", F_LayerTileRegion, 5},
    {"layer_tile_get_sprite", F_LayerTileGetSprite, 1},
    {"layer_tile_get_xscale", F_LayerTileGetXscale, 1},
    {"layer_tile_get_yscale", F_LayerTileGetYscale, 1},
    {"layer_tile_get_blend", F_LayerTileGetBlend, 1},
    {"layer_tile_get_alpha", F_LayerTileGetAlpha, 1},
    {"layer_tile_get_x", F_LayerTileGetX, 1},
    {"layer_tile_get_y", F_LayerTileGetY, 1},
    {"layer_tile_get_visible", F_LayerTileGetVisible, 1},
    {"layer_tile_get_region", F_LayerTileGetRegion, 1},
    {"layer_background_destroy", F_LayerBackgroundDestroy, 1},
    {"layer_sprite_destroy", F_LayerSpriteDestroy, 1},
    {"layer_tile_destroy", F_LayerTileDestroy, 1},
};
// Counted while compiling, so a row lost or added by mistake stops the build. It can't notice two
// rows that have changed places; that has to be checked by eye.
static_assert(std::size(kRows) == 144, "the registrar's table has 144 rows");

}  // namespace

// The one function here that other files can call, as the rest sits in the unnamed namespace. The
// built-ins are unknown to scripts until it has run. The table is a constant with static lifetime,
// so it stays valid after the call.
void InitLayerFunctions() { Function_AddRows(kRows); }
