// The rooms after their Room Start (read after their first step, before anything has moved):
// the board's survey, the star thresholds, the fillers raised, neighbours, power groups,
// elevator ranges and where the heroine, the ogres and the writers stand.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RoomProbeFixture.h"

using namespace rooms;

namespace {

// The elevation a room file gives an instance (0 without a setting).
double FileElevation(const GameData::InstanceDescription& instance) {
  // The loop has no break, so if a file sets elevation more than once, the last setting wins.
  double elevation = 0;
  for (const GameData::CreationSetting& s : instance.settings) {
    if (s.variable == "elevation") elevation = s.real;
  }
  return elevation;
}

// Looks up an instance of a room file by its id. The room number doubles as the index into
// Descriptions(), and at() throws for a number outside it. The pointer leads into that function's
// static list, so it stays valid; an id the room file does not hold gives nullptr.
const GameData::InstanceDescription* ById(int room, int id) {
  for (const GameData::InstanceDescription& instance : Descriptions().at(static_cast<size_t>(room)).instances) {
    if (instance.id == id) return &instance;
  }
  return nullptr;
}

// Walkable neighbour pairs by height difference: "difference:pairs ...".
std::string NeighbourPairs() {
  // An ordered map, so the differences print in ascending order and the text can be compared as a
  // whole.
  std::map<int, int> pairs;
  for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
    if (Slot(tile, kSlot_Walkable) < 0.5) continue;
    for (int d = 0; d < 4; ++d) {
      CInstance* next = GameRun_Find(static_cast<int>(gm::AtReal(*Variable_InstanceSlot(tile, kSlot_Neighbor), d)));
      // Neighbor holds instance ids. Both tiles of a pair can name each other, so the pair is
      // counted from the tile with the lower id and skipped from the other; without this test a
      // mutual pair would count twice.
      if (!next || Id(next) < Id(tile) || Slot(next, kSlot_Walkable) < 0.5) continue;
      // The sign is dropped and the result rounded to a whole key: tiles at 5 and 10 count under
      // 5, whichever is visited first.
      ++pairs[static_cast<int>(std::lround(std::fabs(Slot(tile, kSlot_elevation) - Slot(next, kSlot_elevation))))];
    }
  }
  std::string out;
  for (const auto& [difference, count] : pairs) out += " " + std::to_string(difference) + ":" + std::to_string(count);
  return out;
}

// One line of what Room Start left in the current room.
std::string Survey(int room) {
  const GameData::RoomDescription& description = Descriptions().at(static_cast<size_t>(room));
  const double ox = GameRun_GlobalReal(kGlobal_isoOriginX), oy = GameRun_GlobalReal(kGlobal_isoOriginY);
  std::string out = description.name + ": squares " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + " stars " +
                    Num(GameRun_GlobalReal(kGlobal_threeStarScore)) + "/" +
                    Num(GameRun_GlobalReal(kGlobal_twoStarScore));
  std::string faults;
  for (const GameData::InstanceDescription& want : description.instances) {
    CInstance* instance = GameRun_Find(want.id);
    // An instance the game no longer holds is passed over without a fault, so the checks below
    // cover the ones still present.
    if (!instance) continue;
    const std::string where = " [line " + std::to_string(want.sourceLine) + " ";
    if (want.object == "obj_mapFiller" || want.object == "obj_bonusFiller") {
      const double got = Slot(instance, kSlot_elevation);
      // A filler with no setting must read 0 + 2 = 2. Whole numbers this small are exact in a
      // double, so plain comparison is enough.
      if (got != FileElevation(want) + 2) faults += where + "filler at " + Num(got) + "]";
    }
    if (want.object == "obj_textWriter") {
      // Drawn where its room position projects at height 0, in front of everything.
      const double sx = ox + 2 * (want.x - want.y), sy = oy + want.x + want.y;
      // The projection above takes x - y doubled across and x + y down: a writer at (100, 40)
      // belongs at ox + 120, oy + 140.
      const double wx = Slot(instance, kSlot_isoX), wy = Slot(instance, kSlot_isoY);
      const std::string text = GameRun_SlotText(instance, kSlot_text);
      // These texts also print their absolute place. The fault test below is relative to the
      // origin, so it alone would not notice if the origin itself had moved.
      if (text == "Orvane" || text == "Flappy bats like to get in your hair") {
        out += " \"" + text + "\" at (" + Num(wx) + ", " + Num(wy) + ")";
      }
      if (wx != sx || wy != sy || GameRun_BuiltinReal(instance, "depth") != 1000000) {
        faults += where + "writer at (" + Num(wx) + ", " + Num(wy) + ") depth " +
                  Num(GameRun_BuiltinReal(instance, "depth")) + "]";
      }
    }
  }
  // Faults go on the room's own line, so a room without faults ends right after its star scores or
  // the writers printed above.
  return out + faults + "\n";
}

}  // namespace

// Walks the rooms from VideoTrailer to splitMound, one callback each: survey the room asked for
// last time, then ask for the next. The text is built in the child and compared here as one
// string.
TEST(RoomStartTest, EachRoomSurveysItsBoardAndPlacesItsWriters) {
  const std::string report = GameRun_InChild([&] {
    std::string out;
    // One below the first room, so the first callback surveys nothing and its ++room asks for
    // VideoTrailer.
    int room = res::VideoTrailer - 1;
    GameRun_Play({}, [&](int) {
      // If the game is not in the room asked for, that room's lines are left out and the walk goes
      // on; the comparison at the end then fails.
      if (room >= res::VideoTrailer && GameRun_Room() == room) {
        out += Survey(room);
        if (room == res::VideoTrailer) {
          // The chomper stands 16 units from three tiles; the first in the list takes it.
          const GameData::InstanceDescription* tile =
              ById(room, static_cast<int>(Slot(GameRun_First(res::obj_mapAlien), kSlot_currentTile)));
          out += "  chomper on the tile of code " + (tile ? std::to_string(tile->codeId) : std::string("none")) + "\n";
        }
        if (room == res::VideoTrailer || room == res::opening_level) {
          CInstance* elevator = GameRun_First(res::obj_elevatorSquare);
          out += "  elevator " + Num(Slot(elevator, kSlot_minElevation)) + ".." +
                 Num(Slot(elevator, kSlot_maxElevation)) + "\n";
        }
        if (room == res::rock_spiral || room == res::ogre_slug_dead_ends) out += "  pairs" + NeighbourPairs() + "\n";
        if (room == res::StoryRoom) {
          CInstance* heroine = GameRun_First(res::obj_mapPlayer);
          out += "  heroine (" + Num(Slot(heroine, kSlot_isoX)) + ", " + Num(Slot(heroine, kSlot_isoY)) + ")\n";
        }
        if (room == res::ogre_chase) {
          // The inner set folds equal squares into one entry. A group whose squares agree prints
          // one "members tint colour" text, and a square that differs adds a second.
          std::map<double, std::set<std::string>> groups;
          int raised = 0;
          for (CInstance* square : GameRun_Instances(res::obj_powerSquare)) {
            // The tint is a colour number with red in the low byte. Red 255 merged 0.8 toward
            // white has 255 red, 204 green and 204 blue: 255 + 204 * 256 + 204 * 65536 = 13421823.
            groups[Slot(square, kSlot_PowerGroup)].insert(Num(Slot(square, kSlot_PowerGroupMembers)) + " tint " +
                                                          Num(Slot(square, kSlot_TintOn)));
          }
          // A bollard counts as raised when it cannot be walked on.
          for (CInstance* bollard : GameRun_Instances(res::obj_bollardTile))
            raised += Slot(bollard, kSlot_Walkable) < 0.5;
          for (const auto& [group, members] : groups) {
            out += "  group " + Num(group) + ":";
            for (const std::string& m : members) out += " " + m;
            out += "\n";
          }
          out += "  bollards raised " + std::to_string(raised) + "\n  ogres on";
          for (CInstance* ogre : GameRun_Instances(res::obj_mapMarcher)) {
            // The tile's place comes from the room file and is turned into a cell of 16 units: x
            // 88, y 208 gives (0,10). An ogre whose currentTile is no instance of the file prints
            // "none".
            const GameData::InstanceDescription* tile = ById(room, static_cast<int>(Slot(ogre, kSlot_currentTile)));
            out += tile ? " (" + Num((tile->x - 88) / 16) + "," + Num((tile->y - 48) / 16) + ")" : " none";
          }
          out += "\n";
        }
      }
      // Tested after the survey, so splitMound is still reported before the run ends.
      if (room == res::splitMound) return false;
      GameRun_GoToRoom(++room);
      return true;
    });
    return out;
  });
  // Fillers stand 2 above their setting and every writer where its room position projects (no
  // fault listed after a room's line); the group tints are red and blue merged 0.8 toward white;
  // the five ogres placed off the board take the last trigger square of their path.
  EXPECT_EQ(report,
            "VideoTrailer: squares 115 stars 600/400 \"Orvane\" at (1528, 2024) \"Orvane\" at (872, 1888)\n"
            "  chomper on the tile of code 364\n"
            "  elevator -10..30\n"
            "StoryRoom: squares 52 stars 300/100\n"
            "  heroine (3008, 936)\n"
            "EndingRoom: squares 51 stars 700/500\n"
            "opening_level: squares 102 stars 400/200\n"
            "  elevator 0..15\n"
            "ogre_intro: squares 55 stars 700/500\n"
            "slugs_and_apples: squares 83 stars 1200/840\n"
            "ogres_and_bats: squares 165 stars 3150/2100 \"Flappy bats like to get in your hair\" at (2224, 488)\n"
            "ogreMound: squares 88 stars 1000/720\n"
            "rock_intro: squares 79 stars 1980/1320\n"
            "ogre_rings: squares 101 stars 1400/960\n"
            "slugs_and_bollards: squares 115 stars 1500/1020\n"
            "ogres_and_cats_2: squares 100 stars 1200/840\n"
            "into_to_bats: squares 198 stars 900/660\n"
            "ogres_and_cats: squares 170 stars 1300/900\n"
            "ogre_and_chomper: squares 99 stars 800/600\n"
            "rock_spiral: squares 187 stars 1200/840\n"
            "  pairs 0:164 1:20 5:24\n"
            "ogre_slug_dead_ends: squares 146 stars 2250/1500\n"
            "  pairs 0:107 1:30 2:7 5:10\n"
            "ogre_chase: squares 150 stars 2340/1560\n"
            "  group 0: 27 tint 13421823\n"
            "  group 1: 27 tint 16764108\n"
            "  bollards raised 8\n"
            "  ogres on (0,10) (7,6) (11,3) (15,0) (26,18) (19,22) (15,25) (11,28) (0,21) (0,27) (6,27)\n"
            "splitMound: squares 145 stars 2160/1440\n");
}
