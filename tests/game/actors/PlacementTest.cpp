// Placing figures: the drawn height eased over a change of square height, the squares an actor
// overlaps, the looks of returning and regenerating, and monsters shrinking away after the exit.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"

using namespace actor_world;

namespace {

// Drives the script that positions an actor's figure and shadow, one call standing for one step,
// and reads back the eased height, scale and visibility. This one-argument Place overloads the
// fixture's two-argument one, which puts an actor on a square. The tests set square heights,
// states or globals first and then call it repeatedly, because height easing and shrinking build
// up from call to call. They run wholly within the first frame, so no step of the game's own comes
// in between.
void Place(CInstance* actor) { Script(kEntry_ozl_Script_UpdateIsoPosAndDepth, actor); }

}  // namespace

// The remainder is printed before each call: 3, then 1.5, then 0.75, which is below one and so is
// closed at once to 0. A rise from 3 to 5 during a jump takes the offset from -20 to -16. With
// InMotion set, the height jumps to 9 in one call, with no easing.
TEST(PlacementTest, TheDrawnHeightHalvesTheRemainingStepUntilBelowOneUnlessTheSquareMoves) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const b = Actors()[1];
    Set(Cell(2, 2), kSlot_elevation, 3);
    for (int i = 0; i < 4; ++i) {
      out += N(3 - Slot(b, kSlot_isoElevation)) + " ";
      Place(b);
    }
    // In the air the figure keeps its screen height while the ground rises under it.
    Set(Cell(2, 2), kSlot_elevation, 5);
    Set(b, kSlot_JumpOffset, -20);
    Place(b);
    out += "jump " + N(Slot(b, kSlot_JumpOffset)) + "; ";
    Set(Cell(2, 2), kSlot_elevation, 9);
    Set(Cell(2, 2), kSlot_InMotion, 1);
    Place(b);
    out += "moving square " + N(Slot(b, kSlot_isoElevation));
    return false;
  });
  EXPECT_EQ(report, "3 1.5 0.75 0 jump -16; moving square 9");
}

// At offset 12 B stands at x 196, four units from its own centre and 12 from the neighbour's, and
// a rise of 2 is lent. Half a unit further off, a rise of 3, or a lower neighbour leaves B at its
// own square's 0.
TEST(PlacementTest, ANeighbourWithinReachAndAtMostTwoHigherLendsItsHeight) {
  struct Case {
    double offset, rise;
    const char* expected;
  };
  for (const Case& test : {Case{12, 2, "2"}, Case{12.5, 2, "0"}, Case{12, 3, "0"}, Case{12, -1, "0"}}) {
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const b = Actors()[1];
      // B stands on (2, 2), offset toward (3, 2).
      SetXY(b, 208 - test.offset, 192);
      Set(Cell(3, 2), kSlot_elevation, test.rise);
      // More calls than the easing needs, so the settled height is compared and not a value on the
      // way.
      for (int i = 0; i < 10; ++i) Place(b);
      out = N(Slot(b, kSlot_isoElevation));
      return false;
    });
    EXPECT_EQ(report, test.expected) << test.offset << " " << test.rise;
  }
}

// Scale grows from 0.25 as the timer runs down: 320 of 640 left gives 0.25 + 0.75 * 0.5 = 0.625,
// and 0 left gives 1. The shadow matches the figure at the first two sizes but reads 0.75 when the
// figure is full size.
TEST(PlacementTest, ReturningAndRegeneratingActorsAreDrawnSmallKeepingTheirMirroring) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const b = Actors()[1];
    CInstance* const figure = Find(Slot(b, kSlot_isoObject));
    CInstance* const shadow = Find(Slot(b, kSlot_isoShadow));
    const auto look = [&] {
      Place(b);
      return N(Builtin(figure, "image_xscale")) + "/" + N(Builtin(figure, "image_yscale")) + " shadow " +
             N(Builtin(shadow, "image_xscale")) + "; ";
    };
    // Mirrored once, before the first look; the minus sign has to survive three rescalings in a
    // row.
    gm::Set(figure, g_variable_image_xscale, gm::Value(-1.0));
    Set(b, kSlot_currentState, 12);
    out += "returning " + look();
    Set(b, kSlot_currentState, 9);
    Set(b, kSlot_RegenTime, 640);
    Set(b, kSlot_stateTimer, 320);
    Set(b, kSlot_RegenOffset, 0);
    out += "half regenerated " + look();
    Set(b, kSlot_stateTimer, 0);
    out += "regenerated " + look();
    return false;
  });
  EXPECT_EQ(
      report,
      "returning -0.25/0.25 shadow 0.25; half regenerated -0.625/0.625 shadow 0.625; regenerated -1/1 shadow 0.75; ");
}

TEST(PlacementTest, AfterTheExitMonstersShrinkAndVanishInThe75thStepButTheHeroineStays) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const heroine = Actors()[0];
    CInstance* const b = Actors()[1];
    MakeHeroine(heroine);
    SetGlobal(kGlobal_ExitTriggered, 1);
    CInstance* const figure = Find(Slot(b, kSlot_isoObject));
    CInstance* const shadow = Find(Slot(b, kSlot_isoShadow));
    int vanished = 0;
    // Stops at the first invisible step; the 80-step bound leaves 0 in the report if the figure
    // never vanishes.
    for (int step = 1; step <= 80 && !vanished; ++step) {
      Place(b);
      // She goes through the same number of calls under the same global, so a scale of 1 shows
      // that being PlayerID exempts her.
      Place(heroine);
      if (Builtin(figure, "visible") < 0.5) vanished = step;
    }
    out = "vanished in step " + std::to_string(vanished) + " shadow shown " + N(Builtin(shadow, "visible")) +
          " heroine scale " + N(Slot(heroine, kSlot_maxScale));
    return false;
  });
  EXPECT_EQ(report, "vanished in step 75 shadow shown 0 heroine scale 1");
}
