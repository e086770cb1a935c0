// Kills and drops: what a kill does to an actor and to what it carries, and references to
// destroyed instances counting as none.
#include <gtest/gtest.h>

#include "ActorWorldFixture.h"

using namespace actor_world;

namespace {

// Checks how the kill and drop scripts treat a carrier, its load, and ids whose instance no longer
// exists. Each test plays the board room in a child run, arranges fields by hand, calls the game's
// scripts on the fixture's actors, and packs the results into a report compared after the run.
// Carry builds the linked state of carrier and load that three of the tests start from. The two
// tests about destroyed instances span several frames, so that the game's own steps also meet the
// stale ids. Ids must be read before an instance is destroyed, since they are what later checks go
// by.
bool Alive(CInstance* any, double id) { return gm::CallReal(g_builtin_instance_exists, any, any, {id}) > 0.5; }

// The carrier rides the load on its head, as after a finished lift.
void Carry(CInstance* carrier, CInstance* load) {
  // The load's square has to be looked up first, because its currentTile is overwritten with the
  // carrier's a few lines down. Without releasing ownership here the old square would still name a
  // load that is no longer on it.
  CInstance* const square = Find(Slot(load, kSlot_currentTile));
  Set(square, kSlot_OwnedBy, kNoone);
  Set(carrier, kSlot_ObjectCarried, Id(load));
  Set(load, kSlot_CarriedBy, Id(carrier));
  Set(load, kSlot_PickupDirection, 0);
  Set(load, kSlot_currentState, 8);
  Set(load, kSlot_currentTile, Slot(carrier, kSlot_currentTile));
  SetXY(load, X(carrier), Y(carrier));
  Set(load, kSlot_CarryHeightOffset, 40);
}

}  // namespace

// The cat is moved from (2, 2) onto the heroine's square by Carry, so 160,160 and ownership of
// cell (0, 0) show that the kill put it down where she stands. Both ends of the link must be
// cleared: her ObjectCarried and the cat's CarriedBy return to -4, and its PickupDirection to -1.
TEST(CarryingTest, KillingTheHeroineLeavesHerCatStunnedOnHerSquare) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const heroine = Actors()[0];
    CInstance* const cat = Actors()[1];
    MakeHeroine(heroine);
    // This decides the load's fate: with CanDie 0 it is dropped and stunned (state 4), while the
    // load in the next test keeps its created value and is destroyed.
    Set(cat, kSlot_CanDie, 0);
    Carry(heroine, cat);
    Script(kEntry_ozl_Script_KillObject, heroine, {Id(heroine)});
    out = "she dies " + N(Slot(heroine, kSlot_DieOnNextUpdate)) + " holds " + N(Slot(heroine, kSlot_ObjectCarried)) +
          "; cat " + N(Slot(cat, kSlot_currentState)) + " at " + N(X(cat)) + "," + N(Y(cat)) + " owns " +
          N(Slot(Cell(0, 0), kSlot_OwnedBy) == Id(cat)) + " direction " + N(Slot(cat, kSlot_PickupDirection)) +
          " carried by " + N(Slot(cat, kSlot_CarriedBy)) + " height " + N(Slot(cat, kSlot_CarryHeightOffset));
    // Ending in the first frame means DieOnNextUpdate is seen as a flag just set, before a step
    // has acted on it.
    return false;
  });
  EXPECT_EQ(report, "she dies 1 holds -4; cat 4 at 160,160 owns 1 direction -1 carried by -4 height 0");
}

TEST(CarryingTest, KillingACarrierDestroysALoadThatCanDieWithItsFigure) {
  const std::string report = Play(res::Board, [](int, std::string& out) {
    CInstance* const carrier = Actors()[0];
    CInstance* const load = Actors()[1];
    // Both ids are saved before the kill, because the load and its figure are expected to be gone
    // afterwards and can then be asked about by id alone.
    const double loadId = Id(load), figure = Slot(load, kSlot_isoObject);
    Carry(carrier, load);
    Script(kEntry_ozl_Script_KillObject, carrier, {Id(carrier)});
    out = "load " + N(Alive(carrier, loadId)) + " figure " + N(Alive(carrier, figure)) + " holds " +
          N(Slot(carrier, kSlot_ObjectCarried)) + " dies " + N(Slot(carrier, kSlot_DieOnNextUpdate));
    return false;
  });
  EXPECT_EQ(report, "load 0 figure 0 holds -4 dies 1");
}

// Each case pairs CanDie with a state. With CanDie 0, states 0 and 3 become 4, but 7 and 8 are
// left as they were. With CanDie 1, state 1 keeps its state and gets the dying flag, while state
// 12 gets neither. A fresh run per case keeps one kill from affecting the next.
TEST(CarryingTest, AKillStunsOnlyAnActorThatCannotDieAndIsFreeAndNotYetDying) {
  struct Case {
    const char* name;
    double canDie, state;
    bool carried;
    const char* expected;  // state, DieOnNextUpdate
  };
  for (const Case& test : {Case{"idle", 0, 0, false, "4 0"}, Case{"eating", 0, 3, false, "4 0"},
                           Case{"sliding", 0, 7, false, "7 0"}, Case{"carried", 0, 8, true, "8 0"},
                           Case{"alive", 1, 1, false, "1 1"}, Case{"returning", 1, 12, false, "12 0"}}) {
    const std::string report = Play(res::Board, [&](int, std::string& out) {
      CInstance* const target = Actors()[1];
      if (test.carried) Carry(Actors()[0], target);
      Set(target, kSlot_CanDie, test.canDie);
      // Set after Carry, which writes state 8 itself; the table's value is the one that must stand
      // when the kill runs.
      Set(target, kSlot_currentState, test.state);
      Script(kEntry_ozl_Script_KillObject, target, {Id(target)});
      out = N(Slot(target, kSlot_currentState)) + " " + N(Slot(target, kSlot_DieOnNextUpdate));
      return false;
    });
    EXPECT_EQ(report, test.expected) << test.name;
  }
}

TEST(CarryingTest, MissingAndDestroyedInstancesCountAsNoone) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const a = Actors()[0];
    CInstance* const b = Actors()[1];
    // Static because the body is called anew each frame: the id saved in frame 1 is needed in
    // frame 2, when the instance is gone.
    static double gone = 0;
    if (frame == 1) {
      // Kills and drops of nothing.
      Script(kEntry_ozl_Script_KillObject, a, {kNoone});
      Script(kEntry_ozl_Script_DropAnythingCarried, a, {kNoone});
      Script(kEntry_ozl_Script_DropAnythingCarried, a, {Id(a)});
      out += "empty drop holds " + N(Slot(a, kSlot_ObjectCarried)) + ";";
      // C is destroyed while B still names it as its load, A's square names it as owner, and
      // A names it as its carrier.
      CInstance* const c = Actors()[2];
      gone = Id(c);
      Set(b, kSlot_ObjectCarried, gone);
      Set(Cell(1, 0), kSlot_OwnedBy, gone);
      gm::Call(g_builtin_instance_destroy, c, c);
      return true;
    }
    if (frame == 2) {
      // The stale id stays in ObjectCarried, unlike a real drop, which resets it to -4. Code
      // reading the field must therefore check that the instance still exists.
      Script(kEntry_ozl_Script_DropAnythingCarried, b, {Id(b)});
      Script(kEntry_ozl_Script_KillObject, b, {gone});
      out += " drop of a destroyed load keeps " + N(Slot(b, kSlot_ObjectCarried) == gone) + ";";
      StartMove(a, 2);
      // 64 steps are a whole level move at the default pace, so A passes the half-way claim and
      // must take the square over from the owner that no longer exists.
      for (int i = 0; i < 64; ++i) Script(kEntry_ozl_Script_UpdateMovement, a);
      out += " square of a destroyed owner taken " + N(Slot(Cell(1, 0), kSlot_OwnedBy) == Id(a)) + ";";
      Set(a, kSlot_CarriedBy, gone);
      Set(a, kSlot_PickupDirection, 0);
      Set(a, kSlot_currentState, 0);
      return true;
    }
    // Frames 3 to 9 let the game's own steps run on the stale CarriedBy before the question is put
    // in frame 10.
    if (frame < 10) return true;
    // Carried by a destroyed carrier counts as not carried: it may decide and is eased home.
    out += " may decide " + N(Script(kEntry_ozl_Script_ObjectMayChooseAction, a).Real());
    return false;
  });
  EXPECT_EQ(report,
            "empty drop holds -4; drop of a destroyed load keeps 1; square of a destroyed owner taken 1; may decide 1");
}

// Destroying the figure in frame 1, before any actor step, makes the following steps handle a
// rider whose carrier has none. By frame 5 the load must still share the carrier's x and stay in
// state 8.
TEST(CarryingTest, ARiderWhoseCarriersFigureIsGoneIsSkippedNotAnError) {
  const std::string report = Play(res::Board, [](int frame, std::string& out) {
    CInstance* const carrier = Actors()[0];
    CInstance* const load = Actors()[1];
    if (frame == 1) {
      Carry(carrier, load);
      CInstance* const figure = Find(Slot(carrier, kSlot_isoObject));
      gm::Call(g_builtin_instance_destroy, figure, figure);
      return true;
    }
    if (frame < 5) return true;
    out = "riding at " + N(X(load) - X(carrier)) + " state " + N(Slot(load, kSlot_currentState));
    return false;
  });
  EXPECT_EQ(report, "riding at 0 state 8");
}
