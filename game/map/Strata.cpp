// The ground under each board tile, built from background tiles once per room: the top face, the
// strata column stacked from 16-pixel bands as far down as the tiles in front leave it visible,
// the rocky foot where nothing hides it, and fences along some edges. Also the shrub occlusion
// test and the two tinting scripts.
#include <cmath>
#include <set>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/map/MapSupport.h"

namespace {

// The top-face sheets hold four 66 x 36 variants in two columns and two rows.
constexpr double kFaceWidth = 66.0;
constexpr double kFaceHeight = 36.0;
// The column and its foot are 64 pixels wide; a foot is 33 tall, the feet 35 apart on their sheet.
constexpr double kColumnWidth = 64.0;
constexpr double kFootHeight = 33.0;
constexpr double kFootPitch = 35.0;
constexpr double kFootLeft = 2.0;
constexpr double kFootTop = 1.0;
// The column's foot lies this far below the face's centre at elevation 0.
constexpr double kColumnDrop = 64.0;
constexpr double kPixelsPerElevation = 4.0;
// Bands advance 16 pixels and start at the texture's row 16.
constexpr double kBand = 16.0;
constexpr double kFirstBandRow = 16.0;
// Fences: one 29 x 27 picture per side.
constexpr double kFenceWidth = 29.0;
constexpr double kFenceHeight = 27.0;
constexpr int kDirections = 4;

double NeighborOf(CInstance* self, int direction) { return gm::SlotAt(self, kSlot_Neighbor, direction); }

using gm::InstanceExists;

double TileAt(CInstance* self, CInstance* other, double mx, double my) {
  return gm::Script(kEntry_ozl_Script_FindTileInTable, self, other, {mx, my}).Real();
}

double AddTile(CInstance* self, CInstance* other, double background, double left, double top, double width,
               double height, double x, double y, double depth) {
  return gm::Call(g_builtin_tile_add, self, other, {background, left, top, width, height, x, y, depth}).Real();
}

// Records a tile of the ground in Tiles so that a later call can remove it.
void Keep(CInstance* self, double tile) {
  ScriptValue& count = gm::Self(self, kSlot_TileCount);
  const int32_t at = gm::Value(count).Int();
  gm::SetSlotAt(self, kSlot_Tiles, at, tile);
  gm::Put(count, at + 1.0);
}

// A column texture no taller than the first band's row gives bands of no height, and the column
// would never reach its end: the column stops there, and each such background is named once.
void SayColumnTooShort(CInstance* self, CInstance* other, double background, double height) {
  static std::set<double> said;
  if (!said.insert(background).second) return;
  std::string name = "background " + std::to_string(static_cast<long long>(background));
  if (gm::Call(g_builtin_background_exists, self, other, {background}).True()) {
    name = gm::Call(g_builtin_background_get_name, self, other, {background}).Text();
  }
  const std::string text = "MAP: [" + name + "] strata column is " + std::to_string(static_cast<long long>(height)) +
                           " px tall, not more than 16; the columns drawn from it stop short";
  gm::Call(g_builtin_show_debug_message, self, other, {text.c_str()});
}

}  // namespace

ScriptValue* ozl_Script_GenerateStrataTiles(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                            ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GenerateStrataTiles].name);
  // Top-face variant: both draws are always made.
  double tx = std::floor(gm::CallReal(g_builtin_random, self, other, {2}));
  double ty = std::floor(gm::CallReal(g_builtin_random, self, other, {2}));
  const double forced = gm::Slot(self, kSlot_forcedTileIndex);
  if (gm::Ne(forced, gm::kNoone)) {
    for (int variant = 0; variant < 4; ++variant) {
      if (gm::Eq(forced, variant)) {
        tx = variant % 2;
        ty = variant / 2;
      }
    }
  }

  // What an earlier call added goes first.
  ScriptValue& tiles = gm::Self(self, kSlot_Tiles);
  const int32_t previous = gm::Value(gm::Self(self, kSlot_TileCount)).Int();
  for (int32_t i = 0; i < previous; ++i) {
    const double tile = gm::AtReal(tiles, i);
    if (gm::Eq(tile, gm::kNoone)) continue;
    if (gm::Call(g_builtin_tile_exists, self, other, {tile}).True())
      gm::Call(g_builtin_tile_delete, self, other, {tile});
    gm::PutAt(tiles, i, gm::kNoone);
  }
  gm::SetSlot(self, kSlot_TileCount, 0.0);

  const double isoX = gm::Slot(self, kSlot_isoX), isoY = gm::Slot(self, kSlot_isoY);
  const double isoDepth = gm::Slot(self, kSlot_isoDepth);
  const double elevation = gm::Slot(self, kSlot_elevation);

  const double face = AddTile(self, other, gm::Slot(self, kSlot_BackgroundTile), tx * kFaceWidth, ty * kFaceHeight,
                              kFaceWidth, kFaceHeight, isoX - kFaceWidth / 2, isoY - kFaceHeight / 2, isoDepth + 2);
  Keep(self, face);
  gm::Script(kEntry_ozl_Script_SetTileBlend, self, other, {face, gm::Self(self, kSlot_ElevationTint)});

  // The column runs from the face's centre to its foot; the tiles in front hide its upper part.
  double k = kColumnDrop + kPixelsPerElevation * elevation;
  const double foot = std::floor(gm::CallReal(g_builtin_random, self, other, {4}));
  double hidden = kColumnDrop + kPixelsPerElevation * (elevation - 1);
  for (const int direction : {2, 3}) {
    const double neighbor = NeighborOf(self, direction);
    if (gm::Eq(neighbor, gm::kNoone)) {
      hidden = 0;
    } else {
      hidden = std::fmin(hidden, kColumnDrop + kPixelsPerElevation * gm::SlotOf(neighbor, kSlot_elevation));
    }
  }
  if (gm::Lt(hidden, k)) {
    if (gm::Eq(hidden, 0)) {
      Keep(self, AddTile(self, other, gm::Slot(self, kSlot_SupportBottom), kFootLeft, kFootTop + kFootPitch * foot,
                         kColumnWidth, kFootHeight, isoX - kColumnWidth / 2, isoY + k, isoDepth + 3));
    }
    const double column = gm::Slot(self, kSlot_SupportCollumn);
    const double height = gm::CallReal(g_builtin_background_get_height, self, other, {column});
    double offset = 0, row = kFirstBandRow;
    hidden = std::fmax(hidden - kBand, 0);
    while (gm::Gt(k, hidden)) {
      const double band = std::fmin(std::fmin(kBand, k), height - row);
      if (!gm::Gt(band, 0)) {
        SayColumnTooShort(self, other, column, height);
        break;
      }
      k -= band;
      Keep(self, AddTile(self, other, column, 0, row, kColumnWidth, band + 1, isoX - kColumnWidth / 2, isoY + offset,
                         isoDepth + 3));
      row += band;
      offset += band;
      if (gm::Ge(row, height)) row = 0;
    }
  }

  // Fences: on open front sides where the board goes on past a gap, or on every open side of a
  // tile that asks for rails.
  bool rails[kDirections] = {false, false, false, false};
  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  ScriptValue& xDir = gm::Global(kGlobal_xDir);
  ScriptValue& yDir = gm::Global(kGlobal_yDir);
  for (const int direction : {2, 3}) {
    if (gm::Ne(NeighborOf(self, direction), gm::kNoone)) continue;
    const double px = x + 2 * gm::AtReal(xDir, direction), py = y + 2 * gm::AtReal(yDir, direction);
    if (InstanceExists(self, other, TileAt(self, other, px, py))) {
      rails[direction] = true;
    } else if (gm::Ne(px, x)) {
      rails[direction] = InstanceExists(self, other, TileAt(self, other, px, py + 16)) &&
                         !InstanceExists(self, other, TileAt(self, other, px - 16, py + 16));
    } else {
      rails[direction] = InstanceExists(self, other, TileAt(self, other, px + 16, py)) &&
                         !InstanceExists(self, other, TileAt(self, other, px + 16, py - 16));
    }
  }
  if (gm::Slot(self, kSlot_needRail) > 0.5) {
    for (int direction = 0; direction < kDirections; ++direction) {
      rails[direction] = gm::Eq(NeighborOf(self, direction), gm::kNoone);
    }
  }

  struct Fence {
    int side;
    double background, dx, dy, depth;
  };
  // Back fences sort behind the face, front fences in front of it.
  constexpr Fence kFences[] = {
      {0, res::bkg_fenceDR, -32, -29, 4},
      {2, res::bkg_fenceDR, 0, -11, -8},
      {1, res::bkg_fenceDL, 0, -29, 3},
      {3, res::bkg_fenceDL, -32, -12, -8},
  };
  for (const Fence& fence : kFences) {
    if (!rails[fence.side]) continue;
    AddTile(self, other, fence.background, 0, 0, kFenceWidth, kFenceHeight, isoX + fence.dx, isoY + fence.dy,
            isoDepth + fence.depth);
  }
  return result;
}

// 1 when the square directly behind is walkable and not two or more steps higher: a full-size
// shrub here would hide it.
ScriptValue* ozl_Script_scaleShrubOnOcclusion(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                              ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_scaleShrubOnOcclusion].name);
  const double bx = gm::GetReal(self, g_variable_x) - 16, by = gm::GetReal(self, g_variable_y) - 16;
  const double behind = gm::CallReal(g_builtin_instance_nearest, self, other, {bx, by, res::obj_baseTile});
  bool hides = false;
  if (InstanceExists(self, other, behind) && gm::Lt(std::fabs(map::XOf(behind) - bx), 4) &&
      gm::Lt(std::fabs(map::YOf(behind) - by), 4) && gm::Of(behind, kSlot_Walkable).True() &&
      gm::Lt(gm::SlotOf(behind, kSlot_elevation), gm::Slot(self, kSlot_elevation) + 2)) {
    hides = true;
  }
  return gm::Return(result, hides);
}

ScriptValue* ozl_Script_SetImageBlend(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                      ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetImageBlend].name);
  const gm::Value colour = gm::Arg(argc, args, 1);
  gm::With(gm::ArgReal(argc, args, 0), self, other,
           [&](CInstance* target, CInstance*) { gm::Set(target, g_variable_image_blend, colour); });
  return result;
}

ScriptValue* ozl_Script_SetTileBlend(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                     ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetTileBlend].name);
  const gm::Value tile = gm::Arg(argc, args, 0);
  if (gm::Call(g_builtin_tile_exists, self, other, {tile}).True()) {
    gm::Call(g_builtin_tile_set_blend, self, other, {tile, gm::Arg(argc, args, 1)});
  }
  return result;
}
