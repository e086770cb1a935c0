// The ground each square builds at room start, read back from the room's background tiles:
// top face, foot and column bands by the square's own record, fences by place, tints by value.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "BoardFixture.h"
#include "GameRooms.h"

namespace {

using board::Num;

// A piece of ground relative to its square: "background left top width height dx dy ddepth". A
// foot's top is "R" when it is one of the four feet; a random face's left and top are "V" when
// they name one of the four variants.
std::string Piece(const board::RoomTile& t, double isoX, double isoY, double isoDepth) {
  std::string top = Num(t.top), left = Num(t.left);
  if (t.background == res::bkg_dirtColumBottoms && std::fmod(t.top - 1, 35) == 0 && t.top <= 106) top = "R";
  if (t.background == res::bkg_crackedEarth && (t.left == 0 || t.left == 66) && (t.top == 0 || t.top == 36)) {
    left = top = "V";
  }
  return Num(t.background) + " " + left + " " + top + " " + Num(t.width) + " " + Num(t.height) + " " + Num(t.x - isoX) +
         " " + Num(t.y - isoY) + " " + Num(t.depth - isoDepth);
}

// The square's recorded ground, then the fences within one square of it.
std::string Ground(CInstance* square) {
  const double isoX = board::Slot(square, kSlot_isoX), isoY = board::Slot(square, kSlot_isoY);
  const double isoDepth = board::Slot(square, kSlot_isoDepth);
  std::string out;
  const int count = static_cast<int>(board::Slot(square, kSlot_TileCount));
  for (int i = 0; i < count; ++i) {
    out += Piece(board::ReadTile(board::SlotAt(square, kSlot_Tiles, i)), isoX, isoY, isoDepth) + "\n";
  }
  for (const board::RoomTile& t : board::RoomTiles()) {
    if (t.background != res::bkg_fenceDR && t.background != res::bkg_fenceDL) continue;
    if (std::fabs(t.x - isoX) > 40 || std::fabs(t.y - isoY) > 40) continue;
    out += "fence " + Num(t.background) + " " + Num(t.x - isoX) + " " + Num(t.y - isoY) + " " +
           Num(t.depth - isoDepth) + "\n";
  }
  return out;
}

std::string Band(int row, int height, int dy) {
  return Num(res::bkg_dirtColumnStrata) + " 0 " + std::to_string(row) + " 64 " + std::to_string(height) + " -32 " +
         std::to_string(dy) + " 3\n";
}
std::string Foot(int dy) { return Num(res::bkg_dirtColumBottoms) + " 2 R 64 33 -32 " + std::to_string(dy) + " 3\n"; }
const std::string kFace = Num(res::bkg_crackedEarth) + " V V 66 36 -33 -18 2\n";

template <typename Look>
std::string AfterRoomStart(int room, Look look) {
  return GameRun_InChild([&] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        board::SetUpGlobals();
        board::EnterRoom(room);
        return true;
      }
      if (GameRun_Room() != room) return true;
      out = look();
      return false;
    });
    return out;
  });
}

TEST(StrataTest, EachSquareBuildsItsFaceFootBandsAndFences) {
  const std::string report = AfterRoomStart(res::strata, [] {
    std::string out;
    const struct {
      const char* name;
      int c, r;
    } kCases[] = {{"power square of group 2, front open", 2, 2},
                  {"elevation 10", 8, 2},
                  {"front neighbours as high", 14, 2},
                  {"rails asked", 2, 8},
                  {"gap along +x", 8, 8},
                  {"elevation -14", 14, 8}};
    for (const auto& c : kCases) out += std::string("== ") + c.name + "\n" + Ground(board::TileAt(c.c, c.r));
    return out;
  });
  EXPECT_EQ(report, "== power square of group 2, front open\n" + Num(res::bkg_elevatorTiles) +
                        " 0 36 66 36 -33 -18 2\n" + Foot(64) + Band(16, 17, 0) + Band(32, 17, 16) + Band(48, 17, 32) +
                        Band(64, 17, 48) + "== elevation 10\n" + kFace + Foot(104) + Band(16, 17, 0) +
                        Band(32, 17, 16) + Band(48, 17, 32) + Band(64, 17, 48) + Band(80, 17, 64) + Band(96, 9, 80) +
                        Band(0, 17, 88) + "== front neighbours as high\n" + kFace + Band(16, 17, 0) + Band(32, 17, 16) +
                        "== rails asked\n" + kFace + Foot(64) + Band(16, 17, 0) + Band(32, 17, 16) + Band(48, 17, 32) +
                        Band(64, 17, 48) + "fence " + Num(res::bkg_fenceDR) + " -32 -29 4\n" + "fence " +
                        Num(res::bkg_fenceDR) + " 0 -11 -8\n" + "== gap along +x\n" + kFace + Foot(64) +
                        Band(16, 17, 0) + Band(32, 17, 16) + Band(48, 17, 32) + Band(64, 17, 48) + "fence " +
                        Num(res::bkg_fenceDR) + " 0 -11 -8\n" + "== elevation -14\n" + kFace + Foot(8) +
                        Band(16, 9, 0));
}

// Tints are exact mixes: 40 % of the way from white to lavender at elevation 2, lavender at 5
// and -5, white at -10, 0 and 10; the face carries the square's tint.
TEST(StrataTest, TheElevationTintGoesWhiteLavenderWhiteEveryTenUnits) {
  const std::string report = AfterRoomStart(res::strata, [] {
    std::string out;
    const struct { int c, r; } kCells[] = {{2, 14}, {5, 14}, {8, 14}, {11, 14}, {14, 2}, {8, 2}};
    for (const auto& cell : kCells) {
      CInstance* const square = board::TileAt(cell.c, cell.r);
      char text[64];
      std::snprintf(text, sizeof text, "%g 0x%06X face 0x%06X\n", board::Slot(square, kSlot_elevation),
                    static_cast<unsigned>(board::Slot(square, kSlot_ElevationTint)),
                    static_cast<unsigned>(board::ReadTile(board::SlotAt(square, kSlot_Tiles, 0)).blend));
      out += text;
    }
    return out;
  });
  EXPECT_EQ(report,
            "2 0xFFF1F3 face 0xFFF1F3\n"
            "5 0xFFDCE0 face 0xFFDCE0\n"
            "-5 0xFFDCE0 face 0xFFDCE0\n"
            "-10 0xFFFFFF face 0xFFFFFF\n"
            "0 0xFFFFFF face 0xFFFFFF\n"
            "10 0xFFFFFF face 0xFFFFFF\n");
}

// A column texture of 16 pixels or less (or none) gives bands of no height: the column stops at
// once instead of looping, and each such background is named once. Building again removes what
// the earlier call added.
TEST(StrataTest, AColumnWithoutBandsStopsAndIsNamedOnce) {
  const std::string report = AfterRoomStart(res::strata, [] {
    board::Record("show_debug_message");
    std::string out;
    CInstance* const high = board::TileAt(8, 2);
    CInstance* const low = board::TileAt(14, 8);
    const double firstBand = board::SlotAt(high, kSlot_Tiles, 2);
    for (CInstance* square : {high, low}) {
      board::SetSlot(square, kSlot_SupportCollumn, -1);
      gm::Script(kEntry_ozl_Script_GenerateStrataTiles, square, square);
    }
    out += "old band exists " + Num(GameRun_CallReal("tile_exists", {firstBand})) + "\n";
    out += Ground(high);
    for (const board::CallRecord& call : board::RecordedCalls()) out += "said " + call.text + "\n";
    return out;
  });
  EXPECT_EQ(report, "old band exists 0\n" + kFace + Foot(104) +
                        "said MAP: [background -1] strata column is -1 px tall, not more than 16; the columns drawn "
                        "from it stop short\n");
}

// The square behind (3, 3) is (2, 2): a shrub is scaled when that square is walkable and at most
// one step higher than the shrub's own square. Tinting nothing does nothing.
TEST(StrataTest, AShrubIsScaledWhenItWouldHideAWalkableSquareBehindIt) {
  const std::string report = AfterRoomStart(res::bloom, [] {
    std::string out;
    CInstance* const square = board::TileAt(3, 3);
    CInstance* const behind = board::TileAt(2, 2);
    const struct { double walkable, elevation; } kBehind[] = {{1, 0}, {1, 1}, {1, 2}, {1, -5}, {0, 0}};
    for (const auto& c : kBehind) {
      board::SetSlot(behind, kSlot_Walkable, c.walkable);
      board::SetSlot(behind, kSlot_elevation, c.elevation);
      out += Num(gm::Script(kEntry_ozl_Script_scaleShrubOnOcclusion, square, square).Real()) + " ";
    }
    // Nothing behind: the nearest tile is the square itself.
    out += Num(gm::Script(kEntry_ozl_Script_scaleShrubOnOcclusion, behind, behind).Real()) + "\n";
    gm::Script(kEntry_ozl_Script_SetTileBlend, square, square, {board::kNoone, 255});
    gm::Script(kEntry_ozl_Script_SetTileBlend, square, square, {GameRun_BuiltinReal(square, "id"), 255});
    gm::Script(kEntry_ozl_Script_SetImageBlend, square, square, {board::kNoone, 255});
    out += "blend " + Num(GameRun_BuiltinReal(square, "image_blend"));
    return out;
  });
  EXPECT_EQ(report, "1 1 0 1 0 0\nblend 16777215");
}

}  // namespace
