// The board's geometry: map positions projected to screen positions and drawing depths, the
// room's origin marker, the once-per-room survey that files every tile into a 16 x 16 table of
// lists, and the lookup of the tile at a map position through that table.
#include <algorithm>
#include <cmath>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/MapSupport.h"

namespace {

// One map square is 16 units; it becomes a diamond 64 pixels wide and 32 high.
constexpr double kSquareUnits = 16.0;
constexpr double kHalfDiamondWidth = 32.0;
constexpr double kHalfDiamondHeight = 16.0;
constexpr double kPixelsPerElevation = 4.0;
// Depth: one unit of x + y is 512, one elevation step 2 around a middle of 128.
constexpr double kDepthPerRowUnit = 512.0;
constexpr double kDepthElevationMiddle = 128.0;
constexpr double kDepthPerElevation = 2.0;
// The far end of the board lies this far beyond the largest x + y, so tiles' depths stay positive.
constexpr double kMaxRowMargin = 64.0;

// The tile table: 16 columns by 16 rows over the tiles' extent.
constexpr int kTableSide = 16;
constexpr int kTableCells = kTableSide * kTableSide;
// The survey's starting bounds: the smallest coordinates start high, the largest at 0.
constexpr double kMinStart = 10000.0;
// A lookup matches a tile closer than this along both axes.
constexpr double kMatchUnits = 4.0;

double Clamped(double value, double low, double high) { return std::fmin(std::fmax(value, low), high); }

int ColumnOf(double mx) {
  const double column = std::floor((mx - gm::GlobalReal(kGlobal_tableMinX)) * gm::GlobalReal(kGlobal_tableRatioX));
  return static_cast<int>(Clamped(column, 0, kTableSide - 1));
}

int RowOf(double my) {
  const double row = std::floor((my - gm::GlobalReal(kGlobal_tableMinY)) * gm::GlobalReal(kGlobal_tableRatioY));
  return static_cast<int>(Clamped(row, 0, kTableSide - 1));
}

gm::Value CellList(int column, int row) { return gm::At(gm::Global(kGlobal_tileTable), row * kTableSide + column); }

// The first tile of one cell within the match distance of (mx, my), or noone.
double ScanCell(CInstance* self, CInstance* other, int column, int row, double mx, double my) {
  const gm::Value list = CellList(column, row);
  // An empty list has size 0: one call tells both.
  const int size = gm::Call(g_builtin_ds_list_size, self, other, {list}).Int();
  for (int i = 0; i < size; ++i) {
    const double tile = gm::Call(g_builtin_ds_list_find_value, self, other, {list, i}).Real();
    if (gm::Eq(tile, gm::kNoone)) continue;
    if (gm::Lt(std::fabs(map::XOf(tile) - mx), kMatchUnits) && gm::Lt(std::fabs(map::YOf(tile) - my), kMatchUnits)) {
      return gm::GetOn(tile, g_variable_id).Real();
    }
  }
  return gm::kNoone;
}

// The active instances of an object and its descendants as ids, in the order instance_find counts
// them: one walk of the object's instances, where finding each by its number walks them again.
// The with-loop visits them last first.
std::vector<double> InstancesOf(CInstance* self, CInstance* other, double object) {
  std::vector<double> ids;
  gm::With(object, self, other, [&](CInstance* instance, CInstance*) { ids.push_back(gm::IdOf(instance)); });
  std::reverse(ids.begin(), ids.end());
  return ids;
}

}  // namespace

ScriptValue* ozl_Script_map_to_iso_x(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_map_to_iso_x].name);
  const gm::Value mx = gm::Arg(argc, args, 0), my = gm::Arg(argc, args, 1);
  if (!mx.IsNumber() || !my.IsNumber()) return gm::Return(result, gm::Global(kGlobal_isoOriginX));
  const double gx = mx.Real() / kSquareUnits, gy = my.Real() / kSquareUnits;
  return gm::Return(result, gm::GlobalReal(kGlobal_isoOriginX) + gx * kHalfDiamondWidth - gy * kHalfDiamondWidth);
}

ScriptValue* ozl_Script_map_to_iso_y(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_map_to_iso_y].name);
  const gm::Value mx = gm::Arg(argc, args, 0), my = gm::Arg(argc, args, 1), elevation = gm::Arg(argc, args, 2);
  if (!mx.IsNumber() || !my.IsNumber() || !elevation.IsNumber()) {
    return gm::Return(result, gm::Global(kGlobal_isoOriginY));
  }
  const double gx = mx.Real() / kSquareUnits, gy = my.Real() / kSquareUnits;
  return gm::Return(result, gm::GlobalReal(kGlobal_isoOriginY) + gx * kHalfDiamondHeight + gy * kHalfDiamondHeight -
                                elevation.Real() * kPixelsPerElevation);
}

ScriptValue* ozl_Script_map_to_iso_depth(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_map_to_iso_depth].name);
  const double s = gm::ArgReal(argc, args, 0) + gm::ArgReal(argc, args, 1);
  const double a = gm::GlobalReal(kGlobal_mapSquaresMaxRow) - s + gm::ArgReal(argc, args, 3);
  const double c = kDepthElevationMiddle - gm::ArgReal(argc, args, 2);
  return gm::Return(result, a * kDepthPerRowUnit + c * kDepthPerElevation);
}

ScriptValue* ozl_Script_GetOppositeDirection(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                             ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GetOppositeDirection].name);
  double r = gm::ArgReal(argc, args, 0) + 2;
  if (gm::Ge(r, 4)) r -= 4;
  return gm::Return(result, r);
}

void ozl_Object_obj_isoOrigin_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoOrigin_Create_0].name);
  gm::Put(gm::Global(kGlobal_isoOriginX), gm::Get(self, g_variable_xstart));
  gm::Put(gm::Global(kGlobal_isoOriginY), gm::Get(self, g_variable_ystart));
}

// Surveys the room once: counts the squares that can bloom, finds the tiles' extent for the depth
// order and the table, and files every tile into the table in the order the instances are found.
ScriptValue* ozl_Script_FindMapOrigin(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                      ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FindMapOrigin].name);
  if (gm::Truth(gm::GlobalReal(kGlobal_MapOriginReady))) return result;
  gm::Put(gm::Global(kGlobal_mapSquaresTotal), 0.0);
  gm::Put(gm::Global(kGlobal_mapSquaresTouched), 0.0);
  gm::Put(gm::Global(kGlobal_mapSquaresMaxRow), 0.0);
  gm::Put(gm::Global(kGlobal_tableMinX), kMinStart);
  gm::Put(gm::Global(kGlobal_tableMaxX), 0.0);
  gm::Put(gm::Global(kGlobal_tableMinY), kMinStart);
  gm::Put(gm::Global(kGlobal_tableMaxY), 0.0);
  gm::Put(gm::Global(kGlobal_tableSpanX), 0.0);
  gm::Put(gm::Global(kGlobal_tableSpanY), 0.0);
  for (int i = 0; i < kTableCells; ++i) {
    gm::Call(g_builtin_ds_list_clear, self, other, {gm::At(gm::Global(kGlobal_tileTable), i)});
  }

  double total = 0;
  for (const double square : InstancesOf(self, other, res::obj_mapSquare)) {
    if (gm::Of(square, kSlot_CanBloom).True()) total += 1;
  }
  gm::Put(gm::Global(kGlobal_mapSquaresTotal), total);

  const std::vector<double> tiles = InstancesOf(self, other, res::obj_baseTile);
  double maxRow = 0, minX = kMinStart, maxX = 0, minY = kMinStart, maxY = 0;
  for (const double tile : tiles) {
    const double x = map::XOf(tile), y = map::YOf(tile);
    maxRow = std::fmax(maxRow, x + y);
    minX = std::fmin(minX, x);
    maxX = std::fmax(maxX, x);
    minY = std::fmin(minY, y);
    maxY = std::fmax(maxY, y);
  }
  const double spanX = std::fmax(1, maxX - minX), spanY = std::fmax(1, maxY - minY);
  gm::Put(gm::Global(kGlobal_mapSquaresMaxRow), maxRow + kMaxRowMargin);
  gm::Put(gm::Global(kGlobal_tableMinX), minX);
  gm::Put(gm::Global(kGlobal_tableMaxX), maxX);
  gm::Put(gm::Global(kGlobal_tableMinY), minY);
  gm::Put(gm::Global(kGlobal_tableMaxY), maxY);
  gm::Put(gm::Global(kGlobal_tableSpanX), spanX);
  gm::Put(gm::Global(kGlobal_tableSpanY), spanY);
  gm::Put(gm::Global(kGlobal_tableRatioX), kTableSide / spanX);
  gm::Put(gm::Global(kGlobal_tableRatioY), kTableSide / spanY);

  for (const double tile : tiles) {
    gm::Call(g_builtin_ds_list_add, self, other, {CellList(ColumnOf(map::XOf(tile)), RowOf(map::YOf(tile))), tile});
  }
  gm::Put(gm::Global(kGlobal_MapOriginReady), 1.0);
  return result;
}

// The tile within 4 units of (mx, my) along both axes: its own cell first, then the three cells
// one column back, one row back, or both; the cells further on are not searched.
ScriptValue* ozl_Script_FindTileInTable(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                        ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FindTileInTable].name);
  const double mx = gm::ArgReal(argc, args, 0), my = gm::ArgReal(argc, args, 1);
  const int column = ColumnOf(mx), row = RowOf(my);
  double found = ScanCell(self, other, column, row, mx, my);
  for (int dc = -1; dc <= 0 && gm::Eq(found, gm::kNoone); ++dc) {
    for (int dr = -1; dr <= 0 && gm::Eq(found, gm::kNoone); ++dr) {
      if (dc == 0 && dr == 0) continue;
      const int c = static_cast<int>(Clamped(column + dc, 0, kTableSide - 1));
      const int r = static_cast<int>(Clamped(row + dr, 0, kTableSide - 1));
      found = ScanCell(self, other, c, r, mx, my);
    }
  }
  return gm::Return(result, found);
}
