// Fillers, stumps and puddles on a board of small areas: a filler holds while a square beside it
// is unbloomed and blooms 24 steps after it; the way out counts squares through fillers; areas
// bloom from their far side with one area sound; a bonus filler lets its fruit go at its first
// bloom only; a puddle blooms only when the level is complete, and a puddle beside a filler keeps
// both unbloomed.
#include <gtest/gtest.h>

#include <string>

#include "BoardPlayFixture.h"

using namespace board_play;

namespace {

// The board (rows 0, 2 and 4 of the fixture).
CInstance* Square() { return TileAt(0, 0); }
// The arguments are column and row: this filler touches the square at (0,0), so blooming that one
// square is enough to release it.
CInstance* LoneFiller() { return TileAt(1, 0); }
CInstance* BonusFiller() { return TileAt(5, 0); }
CInstance* HeldPuddle() { return TileAt(0, 2); }
CInstance* PuddleFiller() { return TileAt(1, 2); }
CInstance* LonePuddle() { return TileAt(4, 4); }

// Gives "0" or "1" as text, so that results can be joined straight into a report.
std::string Bloom(CInstance* tile) { return Num(Slot(tile, kSlot_Bloomed)); }

// Marks the squares but does not bloom them: the game acts on the mark in its next step. Touches
// set in step 2 therefore count as blooms in step 3.
void TouchAllSquares() {
  for (CInstance* square : GameRun_Instances(res::obj_mapSquare)) SetSlot(square, kSlot_TouchedByPlayer, 1.0);
}

}  // namespace

// The touch is set in step 4, the square blooms in step 5 and the filler follows at 5 + 24 = 29.
TEST(FillersTest, ALoneFillerBloomsTwentyFourStepsAfterTheSquareBesideItAndSproutsAStepLater) {
  const std::string report = PlayRoom(kFillerRoom, [](int step, std::string& out) {
    CInstance* filler = LoneFiller();
    if (step == 4) {
      out += "held " + Num(Slot(filler, kSlot_BloomPrevented)) + "\n";
      SetSlot(Square(), kSlot_TouchedByPlayer, 1.0);  // the square blooms in step 5
    }
    // The window starts one step before the bloom, so a filler that is early or late changes the
    // report. In step 29 the bloom, the new sprite and the sprout's target arrive together; the
    // sprout's value reaches 1 in step 30.
    if (step >= 28 && step <= 30) {
      out += std::to_string(step) + ": bloomed " + Bloom(filler) + " sprout " + Num(Slot(filler, kSlot_SproutTarget)) +
             "/" + Num(Slot(filler, kSlot_SproutValue)) + " sprite " +
             Num(Builtin(filler, "sprite_index") == res::spr_mapFillerBloomed) + "\n";
    }
    return step < 30;
  });
  EXPECT_EQ(report,
            "held 25\n"
            "28: bloomed 0 sprout 0/0 sprite 0\n"
            "29: bloomed 1 sprout 1/0 sprite 1\n"
            "30: bloomed 1 sprout 1/1 sprite 1\n");
}

TEST(FillersTest, TheWayOutCountsSquaresThroughFillers) {
  const std::string report = PlayRoom(kFillerRoom, [](int step, std::string& out) {
    if (step == 4) {
      // The list takes its type from the first pair, so that one must stay spelled out. Along row
      // 2 the distances grow 1, 2, 3 from column 5 to column 7, which makes (7,2) the far side of
      // its area; the direction is 0 for all six.
      for (const auto& [c, r] : {std::pair{1, 0}, {5, 0}, {5, 2}, {6, 2}, {7, 2}, {1, 4}}) {
        out += Num(Slot(TileAt(c, r), kSlot_OutDist)) + "/" + Num(Slot(TileAt(c, r), kSlot_OutDir)) + " ";
      }
    }
    return step < 4;
  });
  EXPECT_EQ(report, "1/0 1/0 1/0 2/0 3/0 1/0 ");
}

// The squares bloom in step 3 and a filler at distance d from the way out follows at 28 - d:
// distance 3 in step 25, 2 in step 26, 1 in step 27. The last agrees with the 24 steps of the lone
// filler.
TEST(FillersTest, AreasBloomFromTheFarSideWithOneAreaSoundAndTheFruitLeavesOnce) {
  const std::string report = PlayRoom(kFillerRoom, [](int step, std::string& out) {
    // Static because the body runs once a step: it remembers the fillers already reported, so each
    // gets one line, at the step it is first seen bloomed.
    static std::string bloomed;
    CInstance* bonus = BonusFiller();
    const double fruit = Slot(bonus, kSlot_Fruit);
    if (step == 2) {
      // Recording has to start before the first bloom, or the area sound of step 25 could be
      // missed in the count below.
      Record({"audio_play_sound"});
      TouchAllSquares();  // the squares bloom in step 3
      out += "fruit held " + Num(GameRun_SlotReal(GameRun_Find(static_cast<int>(fruit)), kSlot_Launch)) + "\n";
    }
    if (step >= 3 && step <= 40) {
      for (CInstance* filler : GameRun_Instances(res::obj_mapFiller)) {
        // The start position divided by 16 gives the column and row that TileAt takes. The
        // brackets keep one name from matching inside another in the search below.
        const std::string name =
            "(" + Num(Builtin(filler, "xstart") / 16) + "," + Num(Builtin(filler, "ystart") / 16) + ")";
        if (Slot(filler, kSlot_Bloomed) > 0.5 && bloomed.find(name) == std::string::npos) {
          bloomed += name;
          out += std::to_string(step) + " " + name + "\n";
        }
      }
    }
    if (step == 40) {
      out += "area sounds at";
      for (const Call& call : CallsOf("audio_play_sound")) {
        if (call.args[0] == res::snd_areaBloom) out += " " + std::to_string(call.frame);
      }
      CInstance* berry = GameRun_Find(static_cast<int>(fruit));
      out +=
          "\nfruit launched " + Num(Slot(berry, kSlot_Launch)) + " spawn " + Num(Slot(bonus, kSlot_SpawnFruit)) + "\n";
      // The launch mark is cleared by hand so that a second launch would show: it must still read
      // 0 in step 80.
      SetSlot(berry, kSlot_Launch, 0.0);
      SetSlot(TileAt(4, 0), kSlot_TouchedByMuncher, 1.0);  // eaten: the bonus filler unblooms
    }
    if (step == 45) {
      out += "bonus after the slug " + Bloom(bonus) + "\n";
      // The square blooms again in step 46 and the bonus filler 24 steps later, in step 70, so
      // step 80 leaves room for a wrongly repeated launch to appear.
      SetSlot(TileAt(4, 0), kSlot_TouchedByPlayer, 1.0);
    }
    if (step == 80) {
      out += "bonus again " + Bloom(bonus) + " fruit " +
             Num(GameRun_SlotReal(GameRun_Find(static_cast<int>(fruit)), kSlot_Launch));
    }
    return step < 80;
  });
  EXPECT_EQ(report,
            "fruit held 0\n"
            "25 (7,2)\n"
            "26 (6,2)\n"
            "27 (1,0)\n"
            "27 (5,0)\n"
            "27 (5,2)\n"
            "27 (1,4)\n"
            "area sounds at 25\n"
            "fruit launched 1 spawn 0\n"
            "bonus after the slug 0\n"
            "bonus again 1 fruit 0");
}

TEST(FillersTest, APuddleBloomsOnlyWithTheWholeLevelAndAPuddleBesideAFillerHoldsBoth) {
  const std::string report = PlayRoom(kFillerRoom, [](int step, std::string& out) {
    if (step == 10) {
      out += "incomplete: " + Bloom(LonePuddle()) + "\n";
      // Only the count is raised to the total; no square is bloomed. The puddle must answer to the
      // count alone, and does so one step later.
      PutGlobal(kGlobal_mapSquaresTouched, Global(kGlobal_mapSquaresTotal));
    }
    if (step == 11) {
      out += "complete: " + Bloom(LonePuddle()) + " sprite " +
             Num(Builtin(LonePuddle(), "sprite_index") == res::spr_mapFillerBloomed) + " sprout " +
             Num(Slot(LonePuddle(), kSlot_SproutTarget)) + "\n";
    }
    // The level has counted as complete for 59 steps by now, far more than the 24 a free filler
    // needs, so two zeros mean the pair is really held and not just slow.
    if (step == 70) {
      out += "beside a filler: " + Bloom(HeldPuddle()) + Bloom(PuddleFiller()) + " held " +
             Num(Slot(HeldPuddle(), kSlot_BloomPrevented)) + "/" + Num(Slot(PuddleFiller(), kSlot_BloomPrevented)) +
             "\n";
      // One square short of the total is enough to unbloom the lone puddle in the next step.
      PutGlobal(kGlobal_mapSquaresTouched, Global(kGlobal_mapSquaresTotal) - 1);
    }
    if (step == 71) out += "incomplete again: " + Bloom(LonePuddle());
    return step < 71;
  });
  EXPECT_EQ(report,
            "incomplete: 0\n"
            "complete: 1 sprite 1 sprout 0\n"
            "beside a filler: 00 held 24/25\n"
            "incomplete again: 0");
}
