// The mechanisms of levels 17 to 30 in play in the real game: switches, bollards and elevators
// as the rooms wire them. An actor comes to stand on a tile the way the actors mark it, as the
// tile's occupant (and, for the heroine, her current tile), from the step after the callback.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Files/Code/Instance.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "tools/RunSupport/GameRun.h"

namespace {

constexpr double kNoone = -4;

// The board tile placed at a room position.
CInstance* TileAt(int x, int y) {
  for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
    if (GameRun_BuiltinReal(tile, "xstart") == x && GameRun_BuiltinReal(tile, "ystart") == y) return tile;
  }
  return nullptr;
}
double Id(CInstance* instance) { return instance ? GameRun_BuiltinReal(instance, "id") : kNoone; }
double Heroine() { return GameRun_GlobalReal(kGlobal_PlayerID); }
double AChomper() { return Id(GameRun_First(res::obj_mapAlien)); }
double AnOgre() { return Id(GameRun_First(res::obj_mapMarcher)); }
double TheCat() { return Id(GameRun_First(res::obj_mapCat)); }

// "up" or "down": where a bollard has come to rest, "moving" while it is on its way.
std::string Bollard(CInstance* tile) {
  const double setting = GameRun_SlotReal(tile, kSlot_currentSetting);
  if (GameRun_SlotReal(tile, kSlot_animating) > 0.5) return "moving";
  return setting > 0.5 ? "up" : "down";
}

// Plays a room: after each of its frames (1 for the first) play(step, out) may place actors and
// note what it sees; it returns false to end.
std::string PlayRoom(int room, const std::function<bool(int step, std::string& out)>& play) {
  return GameRun_InChild([&] {
    std::string out;
    int step = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        GameRun_GoToRoom(room);
        return true;
      }
      if (GameRun_Room() != room) return frame < 200;
      return play(++step, out) && step < 6000;
    });
    return out;
  });
}

// An actor standing on a tile: its occupant, and for the heroine also her current tile.
void Occupy(CInstance* tile, double actor) {
  GameRun_SetSlot(tile, kSlot_OwnedBy, actor);
  if (actor == Heroine() && tile) GameRun_SetSlot(GameRun_Find(static_cast<int>(actor)), kSlot_currentTile, Id(tile));
}

TEST(Mechanisms, ChomperManSwitchLowersOnlyItsOwnBollardWhichWaitsForItsOccupant) {
  // Cells (c, r) at (16c + 8, 16r).
  const std::string seen = PlayRoom(res::chomper_man, [](int step, std::string& out) {
    CInstance* const leftSwitch = TileAt(200, 320);    // (12, 20), group 0
    CInstance* const leftBollard = TileAt(152, 320);   // (9, 20)
    CInstance* const rightBollard = TileAt(392, 320);  // (24, 20), group 1
    CInstance* const rightSwitch = TileAt(344, 320);   // (21, 20)
    if (step <= 90) Occupy(leftSwitch, AChomper());    // a monster presses nothing
    if (step > 90 && step <= 180) Occupy(leftSwitch, Heroine());
    if (step > 180 && step <= 360) {
      Occupy(leftSwitch, kNoone);
      Occupy(leftBollard, AChomper());  // an actor on the lowered bollard holds it down
    }
    if (step > 360) Occupy(leftBollard, kNoone);
    if (step == 90 || step == 180 || step == 360 || step == 450) {
      out += std::to_string(step) + ": (9,20) " + Bollard(leftBollard) + " (24,20) " + Bollard(rightBollard) +
             " groups " + std::to_string(static_cast<int>(GameRun_SlotReal(leftSwitch, kSlot_Energized))) +
             std::to_string(static_cast<int>(GameRun_SlotReal(rightSwitch, kSlot_Energized))) + "\n";
    }
    return step < 450;
  });
  EXPECT_EQ(seen,
            "90: (9,20) up (24,20) up groups 00\n"
            "180: (9,20) down (24,20) up groups 10\n"
            "360: (9,20) down (24,20) up groups 00\n"
            "450: (9,20) up (24,20) up groups 00\n");
}

// An elevator's heights step by step, told as runs: "rest <steps> to <h>" while it stands,
// "move <steps> to <h>" while it travels.
struct Trips {
  std::vector<double> heights;
  std::string Text() const {
    std::string text;
    size_t i = 0;
    while (i + 1 < heights.size()) {
      size_t j = i + 1;
      const bool moving = heights[j] != heights[i];
      while (j + 1 < heights.size() && (heights[j + 1] != heights[j]) == moving) ++j;
      text += (moving ? "move " : "rest ") + std::to_string(j - i) + " to " +
              std::to_string(static_cast<int>(heights[j])) + ", ";
      i = j;
    }
    return text;
  }
};

TEST(Mechanisms, ChomperMan2ElevatorsShuttleOnTheirOwnTwentyStepsATrip) {
  const std::string seen = PlayRoom(res::chomper_man2, [](int step, std::string& out) {
    static Trips upper, lower;
    upper.heights.push_back(GameRun_SlotReal(TileAt(184, 192), kSlot_elevation));  // (11, 12)
    lower.heights.push_back(GameRun_SlotReal(TileAt(136, 240), kSlot_elevation));  // (8, 15)
    if (step < 200) return true;
    out = "(11,12) " + upper.Text() + "\n(8,15) " + lower.Text();
    return false;
  });
  // Read from the room's first frame: each rests its second (60 steps from Room Start, or from
  // its arrival), sets out on the next step and moves from the one after, 20 steps a trip.
  EXPECT_EQ(seen,
            "(11,12) rest 61 to 0, move 20 to 20, rest 61 to 20, move 20 to 0, rest 37 to 0, \n"
            "(8,15) rest 61 to 0, move 20 to 20, rest 61 to 20, move 20 to 0, rest 37 to 0, ");
}

TEST(Mechanisms, TowersElevatorsRunOnlyWhileTheHeroineHoldsAMember) {
  // Cells (c, r) at (16c, 16r).
  const std::string seen = PlayRoom(res::towers, [](int step, std::string& out) {
    static Trips tall;
    CInstance* const topSwitch = TileAt(208, 288);  // (13, 18)
    CInstance* const elevator = TileAt(240, 336);   // (15, 21)
    if (step == 100) Occupy(topSwitch, Heroine());
    if (step == 200) Occupy(topSwitch, kNoone);
    tall.heights.push_back(GameRun_SlotReal(elevator, kSlot_elevation));
    if (step == 150 || step == 201) {
      int on = 0;
      for (CInstance* member : GameRun_Instances(res::obj_triggerSquare))
        on += GameRun_SlotReal(member, kSlot_Energized) > 0.5;
      out += std::to_string(step) + ": " + std::to_string(on) + " of 9 powered\n";
    }
    if (step < 400) return true;
    out += "(15,21) " + tall.Text();
    return false;
  });
  EXPECT_EQ(seen,
            "150: 9 of 9 powered\n"
            "201: 0 of 9 powered\n"
            // Powered, it leaves at once and climbs 40 in 40 steps; unpowered at the top, it stays.
            "(15,21) rest 101 to 0, move 40 to 40, rest 258 to 40, ");
}

TEST(Mechanisms, RockGridBollardRisesWhileASwitchIsHeldUnlessTheHeroineNeedsItsWay) {
  // Cells (c, r) at (16c + 8, 16r).
  const std::string seen = PlayRoom(res::rock_grid, [](int step, std::string& out) {
    CInstance* const north = TileAt(328, 288);    // (20, 18)
    CInstance* const south = TileAt(328, 384);    // (20, 24)
    CInstance* const bollard = TileAt(328, 336);  // (20, 21)
    CInstance* const west = TileAt(312, 336);     // (19, 21)
    if (step == 1) Occupy(north, AnOgre());
    if (step == 60) Occupy(north, kNoone), Occupy(south, Heroine());
    if (step == 150) Occupy(south, kNoone);
    if (step == 240) Occupy(west, Heroine()), Occupy(north, TheCat());
    if (step == 59 || step == 149 || step == 239 || step == 330)
      out += std::to_string(step + 1) + " " + Bollard(bollard) + " ";
    return step < 330;
  });
  EXPECT_EQ(seen, "60 down 150 up 240 down 331 down ");
}

TEST(Mechanisms, OneSeeSawSwitchRaisesAllFourBollards) {
  // Cells (c, r) at (16c, 16r + 8).
  const std::string seen = PlayRoom(res::SeeSaw, [](int step, std::string& out) {
    if (step == 1) Occupy(TileAt(416, 296), Heroine());  // (26, 18)
    if (step == 120) {
      for (int row : {16, 20, 26, 30}) out += Bollard(TileAt(272, 16 * row + 8)) + " ";
    }
    return step < 120;
  });
  EXPECT_EQ(seen, "up up up up ");
}

TEST(Mechanisms, PanicRoomSwitchRaisesBothGroupOneBollards) {
  // Cells (r, c) at (272 + 16c, 168 + 16r).
  const std::string seen = PlayRoom(res::panicRoom, [](int step, std::string& out) {
    if (step == 1) Occupy(TileAt(432, 328), Heroine());                                  // (10, 10)
    if (step == 120) out = Bollard(TileAt(336, 424)) + " " + Bollard(TileAt(528, 232));  // (16, 4), (4, 16)
    return step < 120;
  });
  EXPECT_EQ(seen, "up up");
}

// Chompers cannot jump: over a minute of play without the heroine moving, each stays in the
// region it starts in, and wanders in it. chomper_valley's floor is the squares at -5 inside the
// ring; terrace's central region is its plain squares and exit from column 15 and row 16 on,
// without the lower right corner of the board (the rings are all track squares).
TEST(Mechanisms, ChompersStayInTheirRegions) {
  struct Case {
    int room;
    std::function<bool(int c, int r, double object, double height)> inside;
  };
  const Case cases[] = {
      {res::chomper_valley,
       [](int c, int r, double object, double height) {
         return c >= 12 && c <= 24 && r >= 14 && r <= 28 && object == res::obj_mapSquare && height == -5;
       }},
      {res::terrace,
       [](int c, int r, double object, double) {
         const bool square = object == res::obj_mapSquare || object == res::obj_exitSquare;
         return square && c >= 15 && r >= 16 && !(c >= 22 && r >= 23);
       }},
  };
  for (const Case& test : cases) {
    const std::string seen = PlayRoom(test.room, [&](int step, std::string& out) {
      static std::map<double, std::set<double>> visited;
      for (CInstance* chomper : GameRun_Instances(res::obj_mapAlien)) {
        CInstance* const tile = GameRun_Find(static_cast<int>(GameRun_SlotReal(chomper, kSlot_currentTile)));
        if (!tile) continue;
        const double x = GameRun_BuiltinReal(tile, "xstart"), y = GameRun_BuiltinReal(tile, "ystart");
        const int c = static_cast<int>(x) / 16, r = static_cast<int>(y) / 16;
        if (!test.inside(c, r, GameRun_BuiltinReal(tile, "object_index"), GameRun_SlotReal(tile, kSlot_elevation))) {
          out += "step " + std::to_string(step) + ": a chomper on (" + std::to_string(c) + ", " + std::to_string(r) +
                 ")\n";
          return false;
        }
        visited[Id(chomper)].insert(Id(tile));
      }
      if (step < 3600) return true;
      for (const auto& [chomper, tiles] : visited) out += std::to_string(tiles.size() > 1) + " ";
      return false;
    });
    EXPECT_EQ(seen, "1 1 ") << test.room;
  }
}

}  // namespace
