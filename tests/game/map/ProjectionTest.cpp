// The board's geometry on fixture boards: projection and depth from the room's origin, the
// survey's counts and extent, and lookups through the tile table at its cell edges.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "BoardFixture.h"
#include "GameRooms.h"

namespace {

using board::Num;

double CallScript(int entry, std::initializer_list<gm::Value> args) {
  return gm::Script(entry, nullptr, nullptr, args).Real();
}

// The tile a lookup finds, named by its placed position, or "noone".
std::string Found(double mx, double my) {
  const double id = CallScript(kEntry_ozl_Script_FindTileInTable, {mx, my});
  if (id == board::kNoone) return "noone";
  CInstance* const tile = GameRun_Find(static_cast<int>(id));
  return Num(GameRun_BuiltinReal(tile, "xstart")) + "," + Num(GameRun_BuiltinReal(tile, "ystart"));
}

TEST(ProjectionTest, ScreenPositionsAndDepthsFollowTheOriginAndTheBoardsFarEnd) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        board::SetUpGlobals();
        board::EnterRoom(res::survey);
        return true;
      }
      if (GameRun_Room() != res::survey) return true;
      out += "origin " + Num(GameRun_GlobalReal(kGlobal_isoOriginX)) + " " +
             Num(GameRun_GlobalReal(kGlobal_isoOriginY)) + "\n";
      out += "x " + Num(CallScript(kEntry_ozl_Script_map_to_iso_x, {0, 0})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_x, {16, 0})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_x, {0, 16})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_x, {"16", 0})) + "\n";
      out += "y " + Num(CallScript(kEntry_ozl_Script_map_to_iso_y, {16, 16, 0})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_y, {16, 16, 2})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_y, {16, 16, "2"})) + "\n";
      out += "max row " + Num(GameRun_GlobalReal(kGlobal_mapSquaresMaxRow)) + "\n";
      out += "depth " + Num(CallScript(kEntry_ozl_Script_map_to_iso_depth, {128, 128, 0, 0})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_depth, {128, 128, 1, 0})) + " " +
             Num(CallScript(kEntry_ozl_Script_map_to_iso_depth, {128, 128, 0, 1})) + "\n";
      out += "opposite";
      for (int d = 0; d < 4; ++d) out += " " + Num(CallScript(kEntry_ozl_Script_GetOppositeDirection, {d}));
      out += "\n";
      return false;
    });
    return out;
  });
  EXPECT_EQ(report,
            "origin 1000 200\n"
            "x 1000 1032 968 1000\n"
            "y 232 224 200\n"
            "max row 320\n"
            "depth 33024 33022 33536\n"
            "opposite 2 3 0 1\n");
}

// Squares run along x = 0 and y = 0 from 0 to 240, so a cell of the table is 15 units: the tile at
// 224 is filed in column (row) 14, and a query 3.9 beyond it falls into column (row) 15.
TEST(ProjectionTest, TheSurveyCountsWhatCanBloomFilesEveryTileAndLookupsSearchBackOnly) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        board::SetUpGlobals();
        // A room without tiles: the start bounds stand, spans of 1, nothing found.
        CallScript(kEntry_ozl_Script_FindMapOrigin, {});
        out += "empty: total " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + " max row " +
               Num(GameRun_GlobalReal(kGlobal_mapSquaresMaxRow)) + " spans " +
               Num(GameRun_GlobalReal(kGlobal_tableSpanX)) + " " + Num(GameRun_GlobalReal(kGlobal_tableSpanY)) +
               " found " + Found(0, 0) + "\n";
        board::EnterRoom(res::survey);
        return true;
      }
      if (GameRun_Room() != res::survey) return true;
      out += "total " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + " touched " +
             Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + "\n";
      out += "extent " + Num(GameRun_GlobalReal(kGlobal_tableMinX)) + " " + Num(GameRun_GlobalReal(kGlobal_tableMaxX)) +
             " " + Num(GameRun_GlobalReal(kGlobal_tableMinY)) + " " + Num(GameRun_GlobalReal(kGlobal_tableMaxY)) + "\n";
      // Every tile filed once; the largest x and the largest y sit in the last column and row.
      int filed = 0;
      std::string lastColumn, lastRow;
      for (int cell = 0; cell < board::kTableCells; ++cell) {
        const double list = gm::AtReal(gm::Global(kGlobal_tileTable), cell);
        const int size = static_cast<int>(GameRun_CallReal("ds_list_size", {list}));
        filed += size;
        for (int i = 0; i < size; ++i) {
          CInstance* const tile =
              GameRun_Find(static_cast<int>(GameRun_CallReal("ds_list_find_value", {list, double(i)})));
          if (GameRun_BuiltinReal(tile, "xstart") == 240) lastColumn = "cell " + std::to_string(cell);
          if (GameRun_BuiltinReal(tile, "ystart") == 240) lastRow = "cell " + std::to_string(cell);
        }
      }
      out += "filed " + std::to_string(filed) + " of " + std::to_string(GameRun_Instances(res::obj_baseTile).size()) +
             "; x 240 in " + lastColumn + ", y 240 in " + lastRow + "\n";
      // Lookups along row 0 (the tiles' y moved by less than 2 at room start, their x did not).
      out += "lookups " + Found(227.9, 0) + " " + Found(228, 0) + " " + Found(220.1, 0) + " " + Found(19.9, 0) + " " +
             Found(12.1, 0) + "\n";
      // Down column 0, from each tile's present y.
      const double y224 = GameRun_BuiltinReal(board::TileAt(0, 14), "y");
      const double y16 = GameRun_BuiltinReal(board::TileAt(0, 1), "y");
      out += "column lookups " + Found(0, y224 + 3.9) + " " + Found(0, y224 + 4) + " " + Found(0, y16 - 3.9) + "\n";
      // A second survey in the same room changes nothing.
      board::PutGlobal(kGlobal_mapSquaresTouched, 5);
      CallScript(kEntry_ozl_Script_FindMapOrigin, {});
      out += "again touched " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + "\n";
      return false;
    });
    return out;
  });
  EXPECT_EQ(report,
            "empty: total 0 max row 64 spans 1 1 found noone\n"
            // 31 squares; the power square cannot bloom, the filler and the regeneration tile
            // are no squares.
            "total 31 touched 0\n"
            "extent 0 240 0 240\n"
            "filed 34 of 34; x 240 in cell 15, y 240 in cell 240\n"
            // 3.9 beyond a tile from the next cell on, 4 beyond, 3.9 short in its own cell, and
            // 3.9 short from the cell before it, which is not searched.
            "lookups 224,0 noone 224,0 16,0 noone\n"
            "column lookups 0,224 noone noone\n"
            "again touched 5\n");
}

TEST(ProjectionTest, TheFirstLevelHasOneHundredAndTwoSquaresToBloom) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        board::SetUpGlobals();
        board::EnterRoom(res::opening_level);
        return true;
      }
      if (GameRun_Room() != res::opening_level) return true;
      out = "total " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal));
      // A lookup takes the first match of a cell, so each cell lists its tiles in the order
      // instance_find numbers them.
      std::map<double, int> number;
      const int tiles = static_cast<int>(GameRun_CallReal("instance_number", {double(res::obj_baseTile)}));
      for (int i = 0; i < tiles; ++i)
        number[GameRun_CallReal("instance_find", {double(res::obj_baseTile), double(i)})] = i;
      int shared = 0, outOfOrder = 0;
      for (int cell = 0; cell < board::kTableCells; ++cell) {
        const double list = gm::AtReal(gm::Global(kGlobal_tileTable), cell);
        const int size = static_cast<int>(GameRun_CallReal("ds_list_size", {list}));
        shared += size > 1 ? 1 : 0;
        for (int i = 1; i < size; ++i) {
          const double before = GameRun_CallReal("ds_list_find_value", {list, double(i - 1)});
          const double tile = GameRun_CallReal("ds_list_find_value", {list, double(i)});
          outOfOrder += number.at(before) < number.at(tile) ? 0 : 1;
        }
      }
      out += "; cells shared " + std::string(shared > 10 ? "by many" : "by few") + ", out of order " +
             std::to_string(outOfOrder);
      return false;
    });
    return out;
  });
  EXPECT_EQ(report, "total 102; cells shared by many, out of order 0");
}

}  // namespace
