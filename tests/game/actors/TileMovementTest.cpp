// Moves on the board: their length in steps, the half-way claim, jumps, the moment a moving actor
// may decide again, what a refused square does to monsters, the heroine and sliders, and what
// holds a move.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"

using namespace actor_world;

namespace {

// Steps actors across the board by calling the movement scripts directly, and checks the counts,
// positions, claims and deaths that result. StartMove chooses a destination and has
// SetupMoveToDestination fill in MoveCount; UpdateMovement then spends that count, and about half
// way either claims the next square or is refused. Actors are found here by their currentTile,
// which changes at the claim, so tests look them up before moving them. Directions 0 to 3 mean
// left, up, right and down. Most tests finish inside the first frame; two use later frames to let
// the game's own steps run.
CInstance* ActorOn(int c, int r) {
  for (CInstance* actor : Actors()) {
    if (Slot(actor, kSlot_currentTile) == Id(Cell(c, r))) return actor;
  }
  return nullptr;
}

// Runs UpdateMovement until the move ends (at most limit steps); returns the steps taken.
int Finish(CInstance* actor, int limit = 300) {
  int steps = 0;
  // The limit matters because a move can be held with its count above zero, as when a returning
  // actor waits for an owned square; without it such a move would loop for ever.
  while (Slot(actor, kSlot_MoveCount) > 0 && steps < limit) {
    Script(kEntry_ozl_Script_UpdateMovement, actor);
    ++steps;
  }
  return steps;
}

}  // namespace

// 64 steps of 0.25 cover the 16 units between squares. Step 33 starts exactly 8 units away and
// does not claim; step 34 starts at 168.25, 7.75 away, and does. At that moment the old square is
// freed and the new one owned, with half the walk still to come.
TEST(TileMovementTest, ALevelMoveTakesMoveStepsOfEqualLengthAndClaimsTheSquareHalfWay) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const a = ActorOn(0, 0);
    out += "start " + N(X(a)) + "," + N(Y(a)) + ";";
    StartMove(a, 2);
    out += " count " + N(Slot(a, kSlot_MoveCount)) + " state " + N(Slot(a, kSlot_currentState)) + ";";
    int step = 0, claim = 0;
    double claimFrom = 0;
    bool even = true;
    while (Slot(a, kSlot_MoveCount) > 0 && step < 200) {
      const double before = X(a);
      Script(kEntry_ozl_Script_UpdateMovement, a);
      ++step;
      // Exact comparison works because 0.25 and these positions have exact binary values.
      even = even && X(a) - before == 0.25;
      // The claim shows as currentTile switching to the new square; the distance is taken from
      // where the step began.
      if (!claim && Slot(a, kSlot_currentTile) == Id(Cell(1, 0))) {
        claim = step;
        claimFrom = 176 - before;
        out += " owners " + N(Slot(Cell(0, 0), kSlot_OwnedBy) == kNoone) + N(Slot(Cell(1, 0), kSlot_OwnedBy) == Id(a)) +
               ";";
      }
    }
    out += " claim in step " + std::to_string(claim) + " from " + N(claimFrom) + "; steps " + std::to_string(step) +
           (even ? " of 0.25" : " uneven") + "; at " + N(X(a)) + " state " + N(Slot(a, kSlot_currentState)) +
           " previous=current " + N(Slot(a, kSlot_previousTile) == Slot(a, kSlot_currentTile));
    return false;
  });
  EXPECT_EQ(report,
            "start 160,160; count 64 state 1; owners 11; claim in step 34 from 7.75; steps 64 of 0.25; at 176 state 0 "
            "previous=current 1");
}

// A level move costs four steps per unit at the default pace, but three squares (192) are held to
// 128. Each unit of height, up or down, adds two steps: 64 + 2 * 4 = 72, and at a pace of 17, 17 +
// 2 * 6 = 29. A jump is launched for a climb of 6 and a drop of 8 with reach 8, but not for a rise
// of 9. Sliding takes SlidingSteps as it is, whatever the height.
TEST(TileMovementTest, MoveLengthFollowsDistanceAndHeightAndAJumpWithinReachIsLaunched) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const a = ActorOn(0, 0);
    const auto setup = [&](CInstance* destination) {
      Set(a, kSlot_destinationTile, Id(destination));
      // Cleared before each setup so that a launch from the previous case cannot show up in the
      // next one.
      Set(a, kSlot_JumpVelocity, 0);
      Script(kEntry_ozl_Script_SetupMoveToDestination, a);
      return N(Slot(a, kSlot_MoveCount)) + "/" + N(Slot(a, kSlot_JumpVelocity));
    };
    out += "two squares " + setup(Cell(2, 0));
    out += "; three squares " + setup(Cell(3, 0));
    // Length is measured from the actor's position and not its square: 8 units left give 32 steps.
    SetXY(a, 168, 160);
    out += "; half a square " + setup(Cell(1, 0));
    SetXY(a, 160, 160);
    Set(Cell(1, 0), kSlot_elevation, 4);
    out += "; rise 4 " + setup(Cell(1, 0));
    // The heroine's pace and jump reach.
    Set(a, kSlot_MoveSteps, 17);
    Set(a, kSlot_maxJumpHeight, 8);
    Set(Cell(1, 0), kSlot_elevation, 6);
    out += "; climb 6 " + setup(Cell(1, 0));
    Set(Cell(1, 0), kSlot_elevation, -8);
    out += "; drop 8 " + setup(Cell(1, 0));
    Set(Cell(1, 0), kSlot_elevation, 9);
    out += "; rise 9 " + setup(Cell(1, 0));
    Set(a, kSlot_currentState, 7);
    Set(a, kSlot_SlidingSteps, 8);
    out += "; sliding " + setup(Cell(1, 0));
    return false;
  });
  EXPECT_EQ(report,
            "two squares 128/0; three squares 128/0; half a square 32/0; rise 4 72/0; climb 6 29/-3.8319; drop 8 "
            "33/-3.88258; "
            "rise 9 35/0; sliding 8/0");
}

// The limit includes 5 itself: 5.25 answers 0 and 5 answers 1. The claim came ten steps earlier,
// so owning the new square is not enough to decide again.
TEST(TileMovementTest, AMovingActorMayDecideAgainWithinFiveUnitsOfItsNewSquare) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const a = ActorOn(0, 0);
    StartMove(a, 2);
    while (Slot(a, kSlot_MoveCount) > 0) {
      Script(kEntry_ozl_Script_UpdateMovement, a);
      const double distance = 176 - X(a);
      if (distance <= 5.5 && distance >= 4.75) {
        out += N(distance) + ":" + N(Script(kEntry_ozl_Script_ObjectMayChooseAction, a).Real()) + " ";
      }
    }
    out += "stopped:" + N(Script(kEntry_ozl_Script_ObjectMayChooseAction, a).Real());
    SetGlobal(kGlobal_WaitingTimer, 3);
    out += " waiting:" + N(Script(kEntry_ozl_Script_ObjectMayChooseAction, a).Real());
    // Reset so that the last 0 can come only from the square in motion and not from the waiting
    // timer.
    SetGlobal(kGlobal_WaitingTimer, 0);
    Set(Cell(1, 0), kSlot_InMotion, 1);
    out += " square moving:" + N(Script(kEntry_ozl_Script_ObjectMayChooseAction, a).Real());
    return false;
  });
  EXPECT_EQ(report, "5.5:0 5.25:0 5:1 4.75:1 stopped:1 waiting:0 square moving:0");
}

// The refusal reverses the facing, 2 to 0 and 3 to 1, and the same Finish call carries B home. It
// must end exactly on its centre, still owning its square, whether the way was barred by an owner
// or by an unwalkable square.
TEST(TileMovementTest, AMonsterRefusedHalfWayTurnsAboutAndWalksBackToItsSquare) {
  // B stands on (2, 2); C owns the square B heads for, or that square cannot be walked on (in a
  // room without a heroine, where no owner is hers).
  struct Case {
    int direction, blockC, blockR;
    bool unwalkable;
    const char* expected;
  };
  for (const Case& test : {Case{2, 3, 2, false, "facing 0 back at 192,192 owns 1 count 0"},
                           Case{3, 2, 3, false, "facing 1 back at 192,192 owns 1 count 0"},
                           Case{2, 3, 2, true, "facing 0 back at 192,192 owns 1 count 0"}}) {
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const b = ActorOn(2, 2);
      if (test.unwalkable) {
        Set(Cell(test.blockC, test.blockR), kSlot_Walkable, 0);
      } else {
        // Placing C makes it the owner of B's destination, provided its BlockOwner is set; that
        // ownership is what refuses B.
        Place(ActorOn(4, 4), Cell(test.blockC, test.blockR));
      }
      StartMove(b, test.direction);
      Finish(b);
      out += "facing " + N(Slot(b, kSlot_Facing)) + " back at " + N(X(b)) + "," + N(Y(b)) + " owns " +
             N(Slot(Cell(2, 2), kSlot_OwnedBy) == Id(b)) + " count " + N(Slot(b, kSlot_MoveCount));
      return false;
    });
    EXPECT_EQ(report, test.expected) << "direction " << test.direction;
  }
}

// She has moved 34 steps when refused, so she stands at 160 + 34 * 0.25 = 168.5, half a unit past
// the border at 168. Unlike a monster she is not turned about: her count drops to 0 and she stays
// there while she faces the blocked square.
TEST(TileMovementTest, TheHeroineRefusedHalfWayStopsPastTheBorderUntilSheTurns) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const a = ActorOn(0, 0);
    if (frame == 1) {
      MakeHeroine(a);
      Place(ActorOn(2, 2), Cell(1, 0));
      StartMove(a, 2);
      Finish(a);
      out += "stopped at " + N(X(a)) + " count " + N(Slot(a, kSlot_MoveCount)) + ";";
      return true;
    }
    if (frame == 20) {
      out += " after 19 steps " + N(X(a)) + ";";
      // Changing the facing is all that releases her; no new move is started, and the game's own
      // steps bring her back.
      Set(a, kSlot_Facing, 0);
      return true;
    }
    if (frame == 80) {
      // Rounded to hundredths, so a tiny remainder from easing back does not decide the result.
      out += " turned back " + N(std::round(X(a) * 100) / 100);
      return false;
    }
    return true;
  });
  EXPECT_EQ(report, "stopped at 168.5 count 0; after 19 steps 168.5; turned back 160");
}

// Facing 0 looks left, toward the heroine, and 2 looks away. Walking into its face kills her and
// leaves 64 - 34 = 30 steps on the count; from behind she is merely refused, with the count at 0.
// When the killer enters, its 34th step uses up a count without moving it: 176 - 33 * 0.25 =
// 167.75.
TEST(TileMovementTest, KillerContactsDependOnWhoEntersAndFromWhichSide) {
  struct Case {
    const char* name;
    bool heroineMoves;
    int killerFacing;
    const char* expected;
  };
  // The heroine on (0, 0), the killer on (1, 0); the mover heads for the other's square.
  for (const Case& test : {Case{"into its face", true, 0, "heroine dies 1 killer dies 0 heroine at 168.5 count 30"},
                           Case{"from behind", true, 2, "heroine dies 0 killer dies 0 heroine at 168.5 count 0"},
                           Case{"killer walks in", false, 0, "heroine dies 1 killer at 167.75 count 30"}}) {
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const heroine = ActorOn(0, 0);
      CInstance* const killer = ActorOn(2, 2);
      MakeHeroine(heroine);
      Place(killer, Cell(1, 0));
      Set(killer, kSlot_Facing, test.killerFacing);
      if (test.heroineMoves) {
        StartMove(heroine, 2);
        // Exactly up to the claim and no further, so that the position and count at the moment of
        // contact are what is compared.
        for (int i = 0; i < 34; ++i) Script(kEntry_ozl_Script_UpdateMovement, heroine);
        out += "heroine dies " + N(Slot(heroine, kSlot_DieOnNextUpdate)) + " killer dies " +
               N(Slot(killer, kSlot_DieOnNextUpdate)) + " heroine at " + N(X(heroine)) + " count " +
               N(Slot(heroine, kSlot_MoveCount));
      } else {
        StartMove(killer, 0);
        // It claims in its 34th step, then holds its place while she holds her square.
        for (int i = 0; i < 34; ++i) Script(kEntry_ozl_Script_UpdateMovement, killer);
        out += "heroine dies " + N(Slot(heroine, kSlot_DieOnNextUpdate)) + " killer at " + N(X(killer)) + " count " +
               N(Slot(killer, kSlot_MoveCount));
      }
      return false;
    });
    EXPECT_EQ(report, test.expected) << test.name;
  }
}

// With the target at 192 facing right, 208 is in front and 176 behind. Standing level with it,
// straight below, also counts as behind, since the distance along the faced axis is zero. Facing
// up, a position above it is in front.
TEST(TileMovementTest, IsBehindTargetCountsOnlyTheAxisTheTargetFaces) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const target = ActorOn(2, 2);
    CInstance* const self = ActorOn(0, 0);
    Set(target, kSlot_Facing, 2);
    for (const double dx : {16.0, -16.0, 0.0}) {
      // For dx 0 the asker is put one square below, so that the two do not stand on the same spot.
      SetXY(self, 192 + dx, dx == 0 ? 208 : 192);
      out += N(dx) + ":" + N(Script(kEntry_ozl_Script_IsBehindTarget, self, {Id(target)}).Real()) + " ";
    }
    Set(target, kSlot_Facing, 1);
    SetXY(self, 192, 176);
    out += "facing 1 from above:" + N(Script(kEntry_ozl_Script_IsBehindTarget, self, {Id(target)}).Real());
    return false;
  });
  EXPECT_EQ(report, "16:0 -16:1 0:1 facing 1 from above:0");
}

// SlideToDeath kills the slider and also the owner if that one can die. Without it nobody dies,
// even an owner that could, and the slider is locked in place instead.
TEST(TileMovementTest, ASlideStoppedByAnOwnedSquareKillsOrLocks) {
  struct Case {
    double slideToDeath, ownerCanDie;
    const char* expected;
  };
  for (const Case& test :
       {Case{1, 1, "slider dies 1 owner dies 1 locked 0"}, Case{1, 0, "slider dies 1 owner dies 0 locked 0"},
        Case{0, 1, "slider dies 0 owner dies 0 locked 1"}}) {
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const slider = ActorOn(2, 2);
      CInstance* const owner = ActorOn(4, 4);
      Place(owner, Cell(3, 2));
      Set(owner, kSlot_CanDie, test.ownerCanDie);
      Set(slider, kSlot_SlideToDeath, test.slideToDeath);
      // Must come before StartMove, because the move's setup reads state 7 to take the sliding
      // length instead of the walking one.
      Set(slider, kSlot_currentState, 7);
      StartMove(slider, 2);
      Finish(slider);
      out += "slider dies " + N(Slot(slider, kSlot_DieOnNextUpdate)) + " owner dies " +
             N(Slot(owner, kSlot_DieOnNextUpdate)) + " locked " + N(Slot(slider, kSlot_LockedInPlace));
      // A locked slider must also be refused a decision; the extra text appears only if it is not,
      // and then breaks the comparison.
      if (Slot(slider, kSlot_LockedInPlace) > 0.5 &&
          Script(kEntry_ozl_Script_ObjectMayChooseAction, slider).Real() != 0) {
        out += " but may still decide";
      }
      return false;
    });
    EXPECT_EQ(report, test.expected);
  }
}

// The trip runs diagonally over other squares from 192,192 to 256,160, yet counts 64 like a single
// level step. Leaving frees the old square at once and not half way, and a second request while
// under way answers 0.
TEST(TileMovementTest, AReturningActorGoesStraightToTheRegenerationSquareAndWaitsWhileItIsOwned) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const b = ActorOn(2, 2);
    CInstance* const regen = TileAt(256, 160);
    CInstance* const holder = ActorOn(4, 4);
    Set(b, kSlot_CanRegenerate, 1);
    Set(b, kSlot_RegenTime, 30);
    // The holder owns the square without standing on it; ownership alone is what keeps B waiting.
    Set(regen, kSlot_OwnedBy, Id(holder));
    const double sent = Script(kEntry_ozl_Script_GoToNearestRegen, b).Real();
    out += "sent " + N(sent) + " state " + N(Slot(b, kSlot_currentState)) + " count " + N(Slot(b, kSlot_MoveCount)) +
           " left square free " + N(Slot(Cell(2, 2), kSlot_OwnedBy) == kNoone) + ";";
    out += " again " + N(Script(kEntry_ozl_Script_GoToNearestRegen, b).Real()) + ";";
    // Six more updates than the count, to show that the last step is held: B has arrived, but the
    // count stays at 1 until the square is free.
    for (int i = 0; i < 70; ++i) Script(kEntry_ozl_Script_UpdateMovement, b);
    out += " waits at " + N(X(b)) + "," + N(Y(b)) + " count " + N(Slot(b, kSlot_MoveCount)) + ";";
    Set(regen, kSlot_OwnedBy, kNoone);
    // One update after the release is enough: B takes the square, enters state 9, and its timer
    // starts from the RegenTime of 30 set above.
    Script(kEntry_ozl_Script_UpdateMovement, b);
    out += " then state " + N(Slot(b, kSlot_currentState)) + " timer " + N(Slot(b, kSlot_stateTimer)) + " offset " +
           N(Slot(b, kSlot_RegenOffset)) + " owns " + N(Slot(regen, kSlot_OwnedBy) == Id(b));
    return false;
  });
  EXPECT_EQ(report,
            "sent 1 state 12 count 64 left square free 1; again 0; waits at 256,160 count 1; then state 9 timer 30 "
            "offset 0 owns 1");
}

// The two holds differ. While play waits, the count stays at 64 and the move can resume; a square
// ahead in motion cancels the move, with count 0 and state 0. Neither lets the actor leave 160.
TEST(TileMovementTest, NothingMovesWhilePlayWaitsOrTheSquareAheadMoves) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const a = ActorOn(0, 0);
    StartMove(a, 2);
    SetGlobal(kGlobal_WaitingTimer, 5);
    Script(kEntry_ozl_Script_UpdateMovement, a);
    out += "waiting: at " + N(X(a)) + " count " + N(Slot(a, kSlot_MoveCount)) + ";";
    SetGlobal(kGlobal_WaitingTimer, 0);
    Set(Cell(1, 0), kSlot_InMotion, 1);
    Script(kEntry_ozl_Script_UpdateMovement, a);
    out += " square moving: at " + N(X(a)) + " count " + N(Slot(a, kSlot_MoveCount)) + " state " +
           N(Slot(a, kSlot_currentState));
    return false;
  });
  EXPECT_EQ(report, "waiting: at 160 count 64; square moving: at 160 count 0 state 0");
}

// With no squares to stand on, currentTile must remain -4 and the position must not drift over 29
// frames of the game's own steps.
TEST(TileMovementTest, AnActorInARoomWithoutSquaresStaysPutAndClaimsNothing) {
  const std::string report = Play(res::Bare, [](int frame, std::string& out) {
    CInstance* const a = Actors().front();
    // The fixture switches AutoMove off after creating actors; here it is switched back on so that
    // the actor's own choosing of moves also has to cope without a square.
    if (frame == 1) Set(a, kSlot_AutoMove, 1);
    if (frame < 30) return true;
    out += "at " + N(X(a)) + "," + N(Y(a)) + " tile " + N(Slot(a, kSlot_currentTile)) + " state " +
           N(Slot(a, kSlot_currentState)) + " volume " + N(Slot(a, kSlot_volume));
    return false;
  });
  EXPECT_EQ(report, "at 300,200 tile -4 state 0 volume 0.1");
}
