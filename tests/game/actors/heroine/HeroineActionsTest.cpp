// The heroine's decision on a board: which facing and which step her held directions give, and
// what the latched action lifts, sets down, launches, throws or shoves. She stands on the middle
// square (2, 2) facing direction 3, toward (2, 3).
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "HeroineStageFixture.h"

using namespace stage;

namespace {

// A decision's surroundings. The board is borrowed from the test that made it, so a Scene must not
// outlive it.
struct Scene {
  Board& board;
  CInstance* heroine;
  // Fixed to (2, 3), the square she faces at the start; it does not follow her when a decision
  // turns her.
  CInstance* Ahead() const { return board.At(2, 3); }
  // Sets how long a direction has been held and how long it must be, so no frames need to pass.
  // She walks once the timer is above the required time, not equal to it: 1 of 1 only turns her, 2
  // of 1 walks.
  void Hold(int direction, double timer, double required) const {
    SetCell(heroine, kSlot_KeyTimer, direction, timer);
    SetCell(heroine, kSlot_KeyTimeRequired, direction, required);
  }
  // A cat in her hands: riding (0), being lifted (1) or being set down (-1).
  CInstance* Held(double pickupDirection) const {
    // The cat is made on a far corner, out of the way of the squares under test. Making it gives
    // it that corner, so the ownership is cleared again. Cat and heroine then point at each other,
    // and the cat's square becomes hers, as with a load that was really lifted.
    CInstance* const cat = MakeActor(res::obj_mapCat, board.At(4, 4));
    SetSlot(board.At(4, 4), kSlot_OwnedBy, kNoone);
    SetSlot(cat, kSlot_CarriedBy, Id(heroine));
    SetSlot(cat, kSlot_PickupDirection, pickupDirection);
    SetSlot(cat, kSlot_currentTile, Id(board.At(2, 2)));
    SetSlot(cat, kSlot_currentState, 8);
    SetSlot(heroine, kSlot_ObjectCarried, Id(cat));
    return cat;
  }
};

struct Case {
  const char* name;
  std::function<void(const Scene&)> stage;
  // What is reported after her decision: her wishes, or what the scene's report function says.
  std::function<std::string(const Scene&)> report;
  const char* expected;
};

// A wish of -4 means none. The favour counter is printed only above 0, so the cases that don't
// touch it keep a short expected text.
std::string Wishes(const Scene& s) {
  std::string out =
      "move " + Num(Slot(s.heroine, kSlot_DesiredMoveDirection)) + " face " + Num(Slot(s.heroine, kSlot_DesiredFacing));
  if (Slot(s.heroine, kSlot_FavorForwardCounter) > 0)
    out += " favour " + Num(Slot(s.heroine, kSlot_FavorForwardCounter));
  return out;
}

// One decision inside the first frame, with no other step around it. The stage function runs after
// she has been placed, so it can change what the placing set, and the report runs while the board
// still exists.
std::string Run(const Case& c) {
  return Play(kBoardRoom, [&](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    const Scene scene{board, heroine};
    c.stage(scene);
    Decide(heroine);
    out = c.report(scene);
    return false;
  });
}

// Each case gets a play and a board of its own, so nothing one case sets can reach the next.
void Expect(const std::vector<Case>& cases) {
  for (const Case& c : cases) EXPECT_EQ(Run(c), c.expected) << c.name;
}

// The held cat's state after an action.
std::string CatReport(const Scene& s) {
  CInstance* const cat = GameRun_Find(static_cast<int>(Slot(s.heroine, kSlot_ObjectCarried)));
  // When her hands are empty the first cat on the board is described instead, so a launched cat or
  // one left on the ground is still reported. With no cat at all the report ends after the latch.
  CInstance* const any = cat ? cat : GameRun_First(res::obj_mapCat);
  std::string out = "holds " + std::string(cat ? "cat" : Num(Slot(s.heroine, kSlot_ObjectCarried)));
  out += " latched " + Num(Slot(s.heroine, kSlot_ActionInputLatched));
  if (!any) return out;
  out += " | cat state " + Num(Slot(any, kSlot_currentState)) + " pickup " + Num(Slot(any, kSlot_PickupDirection)) +
         " by " + (Slot(any, kSlot_CarriedBy) == Id(s.heroine) ? std::string("her") : Num(Slot(any, kSlot_CarriedBy)));
  const double tile = Slot(any, kSlot_currentTile);
  out += " on " + std::string(tile == Id(s.Ahead()) ? "ahead" : tile == Id(s.board.At(2, 2)) ? "hers" : Num(tile));
  // The owner of the square ahead is reported apart from the cat's own square, because the two can
  // differ: a lifted cat stands on her square and leaves the one ahead free.
  const double owner = Slot(s.Ahead(), kSlot_OwnedBy);
  out += " | ahead owned by " + std::string(owner == Id(any) ? "cat" : Num(owner));
  return out;
}

}  // namespace

// Turning and walking are separate wishes: a new direction turns her in the first step and walks
// her only after its hold time. Walking off in a direction other than her facing sets the favour
// counter to 10; while it runs, her facing is tried before the other held directions.
TEST(HeroineActionsTest, HeldDirectionsTurnHerThenWalkOnceHeldLongEnough) {
  Expect({
      {"her facing, first step", [](const Scene& s) { s.Hold(3, 1, 1); }, Wishes, "move -4 face 3"},
      {"her facing, second step", [](const Scene& s) { s.Hold(3, 2, 1); }, Wishes, "move 3 face 3"},
      {"a new direction turns her at once", [](const Scene& s) { s.Hold(2, 1, 2); }, Wishes, "move -4 face 2"},
      {"and walks on the third step", [](const Scene& s) { s.Hold(2, 3, 2); }, Wishes, "move 2 face 2 favour 10"},
      {"others before her facing", [](const Scene& s) { s.Hold(3, 5, 1), s.Hold(0, 5, 1); }, Wishes,
       "move 0 face 0 favour 10"},
      {"her facing first while favoured",
       [](const Scene& s) {
         s.Hold(3, 5, 1), s.Hold(0, 5, 1);
         // The same two held directions as in the case before, where direction 0 won. A running
         // counter turns the choice round to 3, and the decision itself leaves it at 4.
         SetSlot(s.heroine, kSlot_FavorForwardCounter, 4);
       },
       Wishes, "move 3 face 3 favour 4"},
  });
}

// The size of the height difference counts, not its sign. Up to 4 is a plain step and needs no
// delay; 5 to 8 is a jump and waits for the jump delay to run out; 9 is too much. An owner id that
// belongs to no instance does not block the square.
TEST(HeroineActionsTest, SheEntersOnlyFreeStillSquaresWithinStepOrJumpHeight) {
  const auto height = [](double e, double delay) {
    return [=](const Scene& s) {
      // Held for 2 steps with 1 required, so only the height or the delay can keep her from
      // walking.
      s.Hold(3, 2, 1);
      SetSlot(s.Ahead(), kSlot_elevation, e);
      SetSlot(s.heroine, kSlot_JumpDelayTimer, delay);
    };
  };
  Expect({
      {"owned", [](const Scene& s) { s.Hold(3, 2, 1), MakeActor(res::obj_mapCat, s.Ahead()); }, Wishes,
       "move -4 face 3"},
      {"owner gone", [](const Scene& s) { s.Hold(3, 2, 1), SetSlot(s.Ahead(), kSlot_OwnedBy, 999999); }, Wishes,
       "move 3 face 3"},
      {"in motion", [](const Scene& s) { s.Hold(3, 2, 1), SetSlot(s.Ahead(), kSlot_InMotion, 1); }, Wishes,
       "move -4 face 3"},
      {"not walkable", [](const Scene& s) { s.Hold(3, 2, 1), SetSlot(s.Ahead(), kSlot_Walkable, 0); }, Wishes,
       "move -4 face 3"},
      {"step of 4", height(4, 0), Wishes, "move 3 face 3"},
      {"jump of 5", height(-5, 0), Wishes, "move 3 face 3"},
      {"jump of 8", height(8, 0), Wishes, "move 3 face 3"},
      {"jump of 6 while the delay runs", height(6, 1), Wishes, "move -4 face 3"},
      {"step of 4 while the delay runs", height(4, 1), Wishes, "move 3 face 3"},
      {"rise of 9", height(9, 0), Wishes, "move -4 face 3"},
  });
}

TEST(HeroineActionsTest, ABlockedSideTakesHerOneSquareAheadTowardTheFreeCorner) {
  // She wants to go in direction 2, but (3, 2) is not walkable. The way round leads over (2, 3) to
  // the corner (3, 3), so both of these must be free; if either is owned she just turns to the
  // blocked side.
  const auto blockedSide = [](const Scene& s) {
    s.Hold(2, 1, 2);
    SetSlot(s.board.At(3, 2), kSlot_Walkable, 0);
  };
  Expect({
      {"side first found: no hold time", blockedSide, Wishes, "move 3 face 3"},
      {"corner owned",
       [&](const Scene& s) {
         blockedSide(s);
         MakeActor(res::obj_mapCat, s.board.At(3, 3));
       },
       Wishes, "move -4 face 2"},
      {"ahead owned",
       [&](const Scene& s) {
         blockedSide(s);
         MakeActor(res::obj_mapCat, s.Ahead());
       },
       Wishes, "move -4 face 2"},
      {"side found after her facing: half the hold time, not yet",
       [](const Scene& s) {
         // Her facing is held too and is met first, so the blocked side now needs half its hold
         // time, 2 / 2 = 1. A timer of 1 is not above that; the next case has 2 and goes.
         s.Hold(3, 1, 1), s.Hold(2, 1, 2);
         SetSlot(s.board.At(3, 2), kSlot_Walkable, 0);
       },
       Wishes, "move -4 face 3"},
      {"side found after her facing: half the hold time, done",
       [](const Scene& s) {
         s.Hold(3, 1, 1), s.Hold(2, 2, 2);
         SetSlot(s.board.At(3, 2), kSlot_Walkable, 0);
       },
       Wishes, "move 3 face 3"},
  });
}

// With empty hands she does turn to a square that is not walkable, as the blocked side above
// shows; with a load she passes over it. A load still on its way up stops the walking, one on its
// way down stops the turning as well.
TEST(HeroineActionsTest, CarryingSheFacesOnlyWalkableSquaresAndWalksOnlyWithHerLoadSettled) {
  Expect({
      {"unwalkable side skipped",
       [](const Scene& s) {
         s.Held(0);
         // With 1 step held of 10 required neither direction can walk her, so the result shows
         // only which one she turns to: 0 leads to the unwalkable (1, 2) and is skipped, 1 is
         // taken.
         s.Hold(0, 1, 10), s.Hold(1, 1, 10);
         SetSlot(s.board.At(1, 2), kSlot_Walkable, 0);
       },
       Wishes, "move -4 face 1"},
      {"load still being lifted", [](const Scene& s) { s.Held(1), s.Hold(3, 2, 1); }, Wishes, "move -4 face 3"},
      {"load being set down: no turning either", [](const Scene& s) { s.Held(-1), s.Hold(2, 5, 1); }, Wishes,
       "move -4 face 3"},
  });
}

// The latch is used up by the decision even when nothing can be lifted, so a press does not wait
// for a cat to come within reach. A lift frees the square ahead at once and moves the cat to her
// square.
TEST(HeroineActionsTest, TheActionLiftsTheCatAheadWithinSixUnitsWhenItMayBeLifted) {
  const auto catAhead = [](double e, double cooldown) {
    return [=](const Scene& s) {
      SetSlot(s.heroine, kSlot_ActionInputLatched, 1);
      SetSlot(s.Ahead(), kSlot_elevation, e);
      SetSlot(MakeActor(res::obj_mapCat, s.Ahead()), kSlot_PickupCooldown, cooldown);
    };
  };
  Expect({
      {"nothing there", [](const Scene& s) { SetSlot(s.heroine, kSlot_ActionInputLatched, 1); }, CatReport,
       "holds -4 latched 0"},
      {"cat ahead", catAhead(0, 0), CatReport,
       "holds cat latched 0 | cat state 8 pickup 1 by her on hers | ahead owned by -4"},
      {"six up", catAhead(6, 0), CatReport,
       "holds cat latched 0 | cat state 8 pickup 1 by her on hers | ahead owned by -4"},
      {"seven down", catAhead(-7, 0), CatReport,
       "holds -4 latched 0 | cat state 0 pickup 0 by -4 on ahead | ahead owned by cat"},
      {"cooling down", catAhead(0, 3), CatReport,
       "holds -4 latched 0 | cat state 0 pickup 0 by -4 on ahead | ahead owned by cat"},
      {"not latched",
       [&](const Scene& s) {
         // Stages a cat that could be lifted and then takes the latch back, so the missing press
         // is the only reason it stays down.
         catAhead(0, 0)(s);
         SetSlot(s.heroine, kSlot_ActionInputLatched, 0);
       },
       CatReport, "holds -4 latched 0 | cat state 0 pickup 0 by -4 on ahead | ahead owned by cat"},
  });
}

// Whether the load can slide decides between the two. A set-down takes the square ahead right
// away, but she keeps holding the cat while it goes down (pickup -1); a launch empties her hands
// in the same decision. A load still being lifted stays as it is, though the latch is cleared.
TEST(HeroineActionsTest, TheActionSetsDownOrLaunchesASettledLoadOnTheFreeSquareAhead) {
  const auto putDown = [](double pickup, double canSlide) {
    return [=](const Scene& s) {
      SetSlot(s.heroine, kSlot_ActionInputLatched, 1);
      SetSlot(s.Held(pickup), kSlot_CanSlide, canSlide);
    };
  };
  Expect({
      {"set down", putDown(0, 0), CatReport,
       "holds cat latched 0 | cat state 0 pickup -1 by her on ahead | ahead owned by cat"},
      {"still being lifted", putDown(1, 0), CatReport,
       "holds cat latched 0 | cat state 8 pickup 1 by her on hers | ahead owned by -4"},
      {"launched", putDown(0, 1), CatReport,
       "holds -4 latched 0 | cat state 7 pickup 0 by -4 on ahead | ahead owned by cat"},
      {"onto a standing actor",
       [&](const Scene& s) {
         putDown(0, 0)(s);
         MakeActor(res::obj_mapCat, s.Ahead());
       },
       [](const Scene& s) {
         return "holds " + Num(Slot(s.heroine, kSlot_ObjectCarried) > 0) + " latched " +
                Num(Slot(s.heroine, kSlot_ActionInputLatched));
       },
       "holds 1 latched 0"},
  });
}

// A launched load takes its direction and starts from the square's centre.
TEST(HeroineActionsTest, ALaunchedLoadSlidesFromTheSquareCentreInHerDirection) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    const Scene s{board, heroine};
    CInstance* const cat = s.Held(0);
    SetSlot(cat, kSlot_CanSlide, 1);
    // Any height other than 0 will do: it makes the 0 in the report show that the launch cleared
    // the carry height.
    SetSlot(cat, kSlot_CarryHeightOffset, 30);
    SetSlot(heroine, kSlot_ActionInputLatched, 1);
    Decide(heroine);
    // The place is given relative to the square ahead, so 0,0 is its centre. Her own wish stays
    // -4: she does not walk in the decision that launches.
    out = "at " + Num(X(cat) - X(s.Ahead())) + "," + Num(Y(cat) - Y(s.Ahead())) + " wish " +
          Num(Slot(cat, kSlot_DesiredMoveDirection)) + " facing " + Num(Slot(cat, kSlot_Facing)) + " height " +
          Num(Slot(cat, kSlot_CarryHeightOffset)) + " her wish " + Num(Slot(heroine, kSlot_DesiredMoveDirection));
    return false;
  });
  EXPECT_EQ(report, "at 0,0 wish 3 facing 3 height 0 her wish -4");
}

// Without a drop sound nothing is asked to play, so no voice is kept for the load.
TEST(HeroineActionsTest, ASetDownWithoutADropSoundKeepsNoVoice) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    const Scene s{board, heroine};
    CInstance* const cat = s.Held(0);
    // The cat normally has a drop sound, so it is taken away here; the set-down still goes ahead,
    // as pickup -1 shows.
    SetSlot(cat, kSlot_dropSound, kNoone);
    SetSlot(heroine, kSlot_ActionInputLatched, 1);
    Decide(heroine);
    out = "pickup " + Num(Slot(cat, kSlot_PickupDirection)) + " voice " + Num(Slot(cat, kSlot_activeDropSound));
    return false;
  });
  EXPECT_EQ(report, "pickup -1 voice -4");
}

// Setting down onto a square an actor is entering pushes that actor on, away from her, onto a
// free, walkable and still square; otherwise the set-down waits.
TEST(HeroineActionsTest, SettingDownShovesAnActorOnItsWayOntoTheNextStillSquare) {
  struct Shove {
    const char* name;
    double offsetY;       // the moving actor's place on the square ahead, along her direction
    double nextInMotion;  // the square beyond
    const char* expected;
  };
  // The first two cases start on either side of the square's centre and end in the same place, so
  // her direction decides where the mover goes and not its own position. In the last case (2, 4)
  // is in motion, so the mover keeps its square and the cat does not get it.
  const Shove cases[] = {
      {"onward", 4, 0, "mover on 2,4 at 0,9.6 facing 3 | ahead owned by cat"},
      {"never back toward her", -4, 0, "mover on 2,4 at 0,9.6 facing 3 | ahead owned by cat"},
      {"not onto a moving square", 4, 1, "mover on 2,3 at 0,4 facing 2 | ahead owned by mover"},
  };
  for (const Shove& c : cases) {
    const std::string report = Play(kBoardRoom, [&](int, std::string& out) {
      Board board;
      CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
      StandHeroine(heroine, board.At(2, 2), 3);
      const Scene s{board, heroine};
      CInstance* const cat = s.Held(0);
      CInstance* const mover = MakeActor(res::obj_mapCat, s.Ahead());
      // A move count above 0 is what makes the mover count as on its way; without it this would be
      // a standing actor, which is not pushed on.
      SetSlot(mover, kSlot_MoveCount, 3);
      gm::Set(mover, g_variable_y, Y(s.Ahead()) + c.offsetY);
      SetSlot(board.At(2, 4), kSlot_InMotion, c.nextInMotion);
      SetSlot(heroine, kSlot_ActionInputLatched, 1);
      Decide(heroine);
      const double tile = Slot(mover, kSlot_currentTile);
      // Read after the decision: the square must have passed from the mover to the cat when the
      // push works, and still be the mover's when it does not.
      const double owner = Slot(s.Ahead(), kSlot_OwnedBy);
      out = "mover on " +
            std::string(tile == Id(board.At(2, 4)) ? "2,4"
                        : tile == Id(s.Ahead())    ? "2,3"
                                                   : Num(tile)) +
            " at " + Num(X(mover) - X(s.Ahead())) + "," + Num(Y(mover) - Y(s.Ahead())) + " facing " +
            Num(Slot(mover, kSlot_Facing)) + " | ahead owned by " +
            (owner == Id(cat)     ? "cat"
             : owner == Id(mover) ? "mover"
                                  : Num(owner));
      return false;
    });
    EXPECT_EQ(report, c.expected) << c.name;
  }
}

// A sliding load thrown at a standing actor that can die: both are marked, the load slides from
// the occupied square, and she holds nothing.
TEST(HeroineActionsTest, ASlidingLoadIsThrownAtAStandingActorThatCanDie) {
  const std::string report = Play(kBoardRoom, [](int, std::string& out) {
    Board board;
    CInstance* const heroine = MakeActor(res::obj_mapPlayer, board.At(2, 2));
    StandHeroine(heroine, board.At(2, 2), 3);
    const Scene s{board, heroine};
    CInstance* const load = s.Held(0);
    // The throw needs all three: a load that can slide, its slide-to-death mark, and a target that
    // can die. A cat on the square ahead without these keeps her from putting her load there.
    SetSlot(load, kSlot_CanSlide, 1);
    SetSlot(load, kSlot_SlideToDeath, 1);
    CInstance* const target = MakeActor(res::obj_mapCat, s.Ahead());
    SetSlot(target, kSlot_CanDie, 1);
    // Set to something other than her direction, so the 3 in the report shows that the throw
    // turned the target.
    SetSlot(target, kSlot_Facing, 0);
    SetSlot(heroine, kSlot_ActionInputLatched, 1);
    Decide(heroine);
    // Load and target share the square after the throw: the load's current square is the one
    // ahead, while the ownership stays with the target.
    out = "holds " + Num(Slot(heroine, kSlot_ObjectCarried)) + " | load state " + Num(Slot(load, kSlot_currentState)) +
          " on ahead " + Num(Slot(load, kSlot_currentTile) == Id(s.Ahead())) + " at " + Num(X(load) - X(s.Ahead())) +
          "," + Num(Y(load) - Y(s.Ahead())) + " | target facing " + Num(Slot(target, kSlot_Facing)) +
          " | ahead owned by target " + Num(Slot(s.Ahead(), kSlot_OwnedBy) == Id(target));
    return false;
  });
  EXPECT_EQ(report, "holds -4 | load state 7 on ahead 1 at 0,0 | target facing 3 | ahead owned by target 1");
}
