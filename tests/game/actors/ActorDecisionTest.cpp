// The default decision: which neighbouring square an actor heads for, and the base carrier's
// lift and set-down with the glide of the carried actor between square and head.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"

using namespace actor_world;

namespace {

// One row of the decision table. The deciding actor stands on square (2, 2), and directions run 0
// west (1, 2), 1 north (2, 1), 2 east (3, 2), 3 south (2, 3), so opposite ways are two apart. The
// facing matters because the square behind is taken only when no other way is open: a row facing 3
// has north at its back.
struct Choice {
  const char* name;
  int facing;
  int playerC, playerR;  // the heroine's square; -1: none
  double forced;
  void (*arrange)(CInstance* actor);
  double expected;  // DesiredMoveDirection after the decision; -4 when nothing is chosen
};

void Nothing(CInstance*) {}
void NorthClosed(CInstance*) { Set(Cell(2, 1), kSlot_Walkable, 0); }
void SouthAndWestBloomed(CInstance*) {
  Set(Cell(2, 3), kSlot_Bloomed, 1);
  Set(Cell(1, 2), kSlot_Bloomed, 1);
}
// East (3, 2) is nearer to the heroine's square (4, 2) but has not bloomed, so the choice falls
// between the two bloomed squares. South wins with a squared distance of 4 + 1 = 5 against 9 for
// west.
void PrefersGrass(CInstance* actor) {
  SouthAndWestBloomed(actor);
  Set(actor, kSlot_PreferGrass, 1);
}
// With east out, south beats west by straight-line distance, 5 against 9 squared. Counted in
// squares walked both would be 3 and the tie would go to west, so this row also pins the measure.
void EastTooHigh(CInstance*) { Set(Cell(3, 2), kSlot_elevation, 5); }
// Facing 3 puts north at the actor's back and south is closed, so west is the one way left. It is
// chosen although it has an owner, because that owner is the heroine.
void EastOwnedWestHeroines(CInstance*) {
  Set(Cell(3, 2), kSlot_OwnedBy, Id(Actors()[2]));
  Set(Cell(1, 2), kSlot_OwnedBy, Global(kGlobal_PlayerID));
  Set(Cell(2, 3), kSlot_Walkable, 0);
}
// Only the way back (north) is open.
void DeadEnd(CInstance*) {
  for (const auto& [c, r] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 3}}) Set(Cell(c, r), kSlot_Walkable, 0);
}
// The squares are those of DeadEnd, so state 7 alone turns the answer from 1 (back) into -4.
void SlidingIntoDeadEnd(CInstance* actor) {
  DeadEnd(actor);
  Set(actor, kSlot_currentState, 7);
}
// South is the only neighbour left walkable, so the expected 3 means the drop of six was accepted.
void SlidingDropsSix(CInstance* actor) {
  for (const auto& [c, r] : {std::pair{1, 2}, std::pair{3, 2}, std::pair{2, 1}}) Set(Cell(c, r), kSlot_Walkable, 0);
  Set(Cell(2, 3), kSlot_elevation, -6);
  Set(actor, kSlot_currentState, 7);
}

}  // namespace

TEST(ActorDecisionTest, TheBaseDecisionHeadsForTheValidNeighbourNearestTheHeroine) {
  const Choice cases[] = {
      {"nearest east", 3, 4, 2, kNoone, Nothing, 2},
      {"tie goes to the lower direction", 3, 0, 4, kNoone, Nothing, 0},
      {"never back while another way is open", 2, 0, 2, kNoone, Nothing, 1},
      {"a valid forced direction always", 2, 4, 2, 1, Nothing, 1},
      {"an invalid forced direction nothing", 2, 4, 2, 1, NorthClosed, kNoone},
      {"grass preferred when any is bloomed", 3, 4, 2, kNoone, PrefersGrass, 3},
      {"grass ignored without the preference", 3, 4, 2, kNoone, SouthAndWestBloomed, 2},
      {"a rise beyond the jump height is no way", 3, 4, 2, kNoone, EastTooHigh, 3},
      {"owned squares block but hers is free", 3, 4, 2, kNoone, EastOwnedWestHeroines, 0},
      {"a dead end turns it back", 3, 4, 2, kNoone, DeadEnd, 1},
      {"a slider in a dead end chooses nothing", 3, 4, 2, kNoone, SlidingIntoDeadEnd, kNoone},
      {"a slider drops six units", 3, 4, 2, kNoone, SlidingDropsSix, 3},
  };
  for (const Choice& test : cases) {
    // Each row needs a fresh board: the last one heads for (2, 3), which the two rows before it
    // closed.
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const heroine = Actors()[0];
      CInstance* const actor = Actors()[1];
      MakeHeroine(heroine);
      // Distance is judged from this square; the heroine herself is not moved to it.
      SetGlobal(kGlobal_PlayerTile, test.playerC < 0 ? kNoone : Id(Cell(test.playerC, test.playerR)));
      Set(actor, kSlot_AutoMove, 1);
      Set(actor, kSlot_Facing, test.facing);
      Set(actor, kSlot_forcedDirection, test.forced);
      // Cleared so that a direction in the report can only come from the decision run below.
      Set(actor, kSlot_DesiredMoveDirection, kNoone);
      test.arrange(actor);
      Event(kEntry_ozl_Object_obj_mapEnemy_Other_10, actor);
      out = N(Slot(actor, kSlot_DesiredMoveDirection));
      return false;
    });
    EXPECT_EQ(report, N(test.expected)) << test.name;
  }
}

// The report grows in stages, each latched by a static that holds the frame it began on: lifted,
// then riding, then set down. The statics carry this from one frame's call to the next, and no
// stage can begin before the one ahead of it.
TEST(ActorDecisionTest, ACarrierLiftsANeighbourGlidesItOntoItsHeadAndSetsItDownStunned) {
  // The carrier on (0, 0) faces east, where the load stands on (1, 0).
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const carrier = Actors()[0];
    CInstance* const load = Actors()[1];
    static int lifted = 0, riding = 0, setDown = 0;
    static double lastX = 0;
    static int glideMoves = 0, snapStep = 0;
    if (frame == 1) {
      Place(load, Cell(1, 0));
      Set(carrier, kSlot_CanCarryObjects, 1);
      Set(load, kSlot_CanBeCarried, 1);
      // Read after the placing, so that jump is not counted as a glide move.
      lastX = X(load);
      return true;
    }
    const double x = X(load);
    if (!lifted && Slot(carrier, kSlot_ObjectCarried) == Id(load)) {
      lifted = frame;
      out += "lifted: facing " + N(Slot(carrier, kSlot_Facing)) + " state " + N(Slot(load, kSlot_currentState)) +
             " square freed " + N(Slot(Cell(1, 0), kSlot_OwnedBy) == kNoone) + ";";
    }
    // The frame of the lift counts as step 1 and already moves the load. Steps 1 to 22 each change
    // x, step 23 puts it exactly on 160, the carrier's x, and counting stops there.
    if (lifted && !snapStep) {
      if (x == 160) {
        snapStep = frame - lifted + 1;
      } else if (x != lastX) {
        ++glideMoves;
      }
    }
    lastX = x;
    CInstance* const shadow = Find(Slot(load, kSlot_isoShadow));
    // PickupDirection reaches 0 when the lift is over, in step 28, five steps after x has arrived.
    if (lifted && !riding && Slot(load, kSlot_PickupDirection) == 0) {
      riding = frame;
      out += " glide moves " + std::to_string(glideMoves) + " snaps in step " + std::to_string(snapStep) +
             "; riding after " + std::to_string(riding - lifted + 1) + " steps at " + N(X(load) - X(carrier)) +
             " height " + N(Slot(load, kSlot_CarryHeightOffset)) + ";";
    }
    // A smaller depth is drawn in front, so a difference of 1 puts the load's figure before the
    // carrier's.
    if (riding && frame == riding + 1) {
      CInstance* const figure = Find(Slot(load, kSlot_isoObject));
      CInstance* const carrierFigure = Find(Slot(carrier, kSlot_isoObject));
      out += " shadow " + N(Builtin(shadow, "visible")) + " " + N(Builtin(shadow, "image_xscale")) + " in front by " +
             N(Builtin(carrierFigure, "depth") - Builtin(figure, "depth")) + ";";
    }
    // The square is already the load's when the set-down begins, while the glide down still has to
    // run.
    if (riding && !setDown && Slot(load, kSlot_PickupDirection) == -1) {
      setDown = frame;
      out += " set down after " + std::to_string(setDown - riding) + " decisions onto " +
             N(Slot(load, kSlot_currentTile) == Id(Cell(1, 0))) + N(Slot(Cell(1, 0), kSlot_OwnedBy) == Id(load)) + ";";
    }
    if (setDown && Slot(load, kSlot_CarriedBy) == kNoone) {
      out += " landed after " + std::to_string(frame - setDown + 1) + " steps at " + N(X(load)) + " state " +
             N(Slot(load, kSlot_currentState)) + " carrier holds " + N(Slot(carrier, kSlot_ObjectCarried));
      return false;
    }
    // A carry that never finishes stops here, and its incomplete report fails the comparison.
    return frame < 300;
  });
  EXPECT_EQ(
      report,
      "lifted: facing 2 state 8 square freed 1; glide moves 22 snaps in step 23; riding after 28 steps at 0 height 40;"
      " shadow 0 0.05 in front by 1; set down after 6 decisions onto 11; landed after 28 steps at 176 state 4 carrier "
      "holds -4");
}
