// The action library on a running room: the relative flag and its life per event, alarms,
// lives with their event, the keypad moves, the dice, comparisons and the particle slots.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Files/Code/Instance.h"
#include "Files/Code/Random.h"
#include "Files/Function/ActionWorldFixture.h"
#include "Files/Function/Function_Action.h"
#include "Files/Object/Event.h"
#include "Files/Run/RunState.h"

namespace {

using action_world::CallAs;
using builtin_test::CValue;

// Runs action functions by name, as a game script would, and checks their effect on instances, run
// globals, the random generator and the error text. Tests that need an object describe it in a
// record, attach C++ lambdas to its events through Runs, load it and make an instance; CallAs then
// calls an action with that instance as self, or with null where none is needed. The relative flag
// g_ArgumentRelative, the run globals and the last error are shared state, so tests set or reset
// what they depend on before the call they check.
class ActionTest : public action_world::ActionWorld {};

TEST_F(ActionTest, RelativeMoveLastsForItsEventOnly) {
  // Starts as true so that the final false also proves the second event ran and wrote it.
  bool relativeInNextEvent = true;
  DataWriter::ObjectRecord o = run_world::Obj("obj_mover");
  // Two handlers under one event type, told apart by their numbers 10 and 11: the first sets the
  // flag and moves, the second only records the flag.
  o.events[EVENT_OTHER] = {Runs(10,
                                [](CInstance* self, CInstance*) {
                                  CallAs(self, "action_set_relative", {1});
                                  CallAs(self, "action_move_to", {10, 0});
                                }),
                           Runs(11, [&](CInstance*, CInstance*) { relativeInNextEvent = g_ArgumentRelative; })};
  Load({o});
  CInstance* const self = Make(0, 5.0f, 7.0f);
  Perform_Event(self, self, EVENT_OTHER, 10);
  Perform_Event(self, self, EVENT_OTHER, 11);
  // The flag set in the same handler makes the move an offset: x is 5 + 10 = 15 and y is 7 + 0 =
  // 7.
  EXPECT_FLOAT_EQ(self->m_x, 15.0f);
  EXPECT_FLOAT_EQ(self->m_y, 7.0f);
  EXPECT_FALSE(relativeInNextEvent);
  EXPECT_FALSE(g_ArgumentRelative);
}

TEST_F(ActionTest, SetAlarmAddsOnlyToARunningAlarm) {
  Load({run_world::Obj("obj_alarm")});
  CInstance* const self = Make(0);
  struct Case {
    // Alarm 0 before the call; -1 is an alarm that is not running. A relative 5 then gives 5, not
    // -1 + 5 = 4, while a running 3 gives 3 + 5 = 8.
    int32_t current;
    bool relative;
    int32_t alarm;
    int32_t expected;  // alarm 0 afterwards
  } const cases[] = {
      {-1, true, 0, 5},
      {3, true, 0, 8},
      {3, false, 0, 5},
      // Alarm numbers outside 0..11 are neither read nor written.
      {3, true, 12, 3},
      {3, true, -1, 3},
      {3, true, 1000000, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.current) + (c.relative ? " relative, alarm " : ", alarm ") + std::to_string(c.alarm));
    // Every case sets alarm 0 afresh, since the case before it may have changed it.
    self->WriteAlarm(0, c.current);
    // Set directly because no event is running here to set it through action_set_relative.
    g_ArgumentRelative = c.relative;
    CallAs(self, "action_set_alarm", {5, c.alarm});
    EXPECT_EQ(self->ReadAlarm(0), c.expected);
  }
}

TEST_F(ActionTest, NoMoreLivesRisesOnlyOnTheStepToZero) {
  int raised = 0;
  DataWriter::ObjectRecord o = run_world::Obj("obj_player");
  o.events[EVENT_OTHER] = {Runs(6, [&](CInstance*, CInstance*) { ++raised; })};
  Load({o});
  CInstance* const self = Make(0);
  // The event needs a step from above zero, so the starting value matters: 1 to 0 raises it, while
  // the following 0 to -1 does not.
  g_RunGlobals.lives = 1.0;
  CallAs(self, "action_set_life", {0});
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(g_RunGlobals.lives, 0.0);
  CallAs(self, "action_set_life", {-1});
  EXPECT_EQ(raised, 1);
  EXPECT_EQ(g_RunGlobals.lives, -1.0);

  g_RunGlobals.lives = 2.0;
  g_ArgumentRelative = true;
  // Relative, so 2 + -2 = 0, which is again a step to zero and raises the event a second time.
  CallAs(self, "action_set_life", {-2});
  EXPECT_EQ(raised, 2);
  EXPECT_EQ(g_RunGlobals.lives, 0.0);
}

TEST_F(ActionTest, MoveReadsTheKeypadText) {
  Load({run_world::Obj("obj_keypad")});
  CInstance* const self = Make(0);
  // Direction and speed start away from zero so that the zeros after the centre key can only come
  // from the call.
  self->ChangeDirection(90.0f);
  self->ChangeSpeed(3.0f);

  // The text holds nine characters, one per key. The fifth is the centre, which stops the instance
  // whatever speed is passed.
  CallAs(self, "action_move", {"000010000", 4});
  EXPECT_EQ(self->m_direction, 0.0f);
  EXPECT_EQ(self->m_speed, 0.0f);

  // Only the ninth key is set, giving 45 degrees at the passed speed of 4.
  CallAs(self, "action_move", {"000000001", 4});
  EXPECT_FLOAT_EQ(self->m_direction, 45.0f);
  EXPECT_FLOAT_EQ(self->m_speed, 4.0f);

  // With no key chosen the call changes nothing: the speed stays 4 although 9 is passed.
  CallAs(self, "action_move", {"000000000", 9});
  EXPECT_FLOAT_EQ(self->m_speed, 4.0f);

  Error_Reset();
  // Eight characters instead of nine are refused with an error, and the motion is left as it was.
  CallAs(self, "action_move", {"00000001", 9});
  EXPECT_NE(LastError().find("Wrong argument to action_move()."), std::string::npos) << LastError();
  EXPECT_FLOAT_EQ(self->m_speed, 4.0f);
}

// The seed whose first draw among n values is `wanted`.
int32_t SeedDrawing(int32_t n, uint32_t wanted) {
  for (int32_t seed = 0; seed < 10000000; ++seed) {
    // The search leaves the generator seeded and advanced by one draw, so callers must seed again
    // before using the result.
    Random_SetSeed(seed);
    if (Random_Int(n) == wanted) return seed;
  }
  // Records the failure without stopping, so a value still has to be returned.
  ADD_FAILURE() << "no seed draws " << wanted;
  return 0;
}

TEST_F(ActionTest, DiceWinsOneInSidesWithOneDraw) {
  EXPECT_EQ(CallAs(nullptr, "action_if_dice", {1}).Real(), 1.0);
  EXPECT_EQ(CallAs(nullptr, "action_if_dice", {0.5}).Real(), 1.0);
  struct Case {
    // With two sides, draws 0 to 999 win and 1000 to 1999 lose, so 999 and 1000 sit on either side
    // of the limit.
    uint32_t draw;  // among 2000 values for two sides
    double expected;
  } const cases[] = {{0, 1.0}, {999, 1.0}, {1000, 0.0}, {1999, 0.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.draw);
    const int32_t seed = SeedDrawing(2000, c.draw);
    Random_SetSeed(seed);
    Random_Int(2000);
    // The second draw after this seed. If the action below takes exactly one draw, the next one
    // must equal this value; taking none or two would shift the sequence.
    const uint32_t nextDraw = Random_Int(2000);
    Random_SetSeed(seed);
    EXPECT_EQ(CallAs(nullptr, "action_if_dice", {2}).Real(), c.expected);
    EXPECT_EQ(Random_Int(2000), nextDraw);
  }
}

TEST_F(ActionTest, IfVariableComparesValuesOfOneKind) {
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {"abc", "abc", 3}).Real(), 1.0);
  // Code 1 tests for less than: "abc" sorts before "abd", and the swapped pair on the next line
  // gives 0.
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {"abc", "abd", 1}).Real(), 1.0);
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {"abd", "abc", 1}).Real(), 0.0);
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {2, 3, 0}).Real(), 0.0);
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {3, 3, 4}).Real(), 1.0);
  Error_Reset();
  // A number and a text are not converted to each other: even 1 against "1" gives 0 and reports an
  // error.
  EXPECT_EQ(CallAs(nullptr, "action_if_variable", {1, "1", 0}).Real(), 0.0);
  EXPECT_NE(LastError().find("Cannot compare arguments."), std::string::npos) << LastError();
}

TEST_F(ActionTest, KillObjectRunsDestroyOnce) {
  int destroyed = 0;
  DataWriter::ObjectRecord o = run_world::Obj("obj_victim");
  o.events[EVENT_DESTROY] = {Runs(0, [&](CInstance*, CInstance*) { ++destroyed; })};
  Load({o});
  CInstance* const self = Make(0);
  CallAs(self, "action_kill_object", {});
  // The second kill takes the direct C++ route, showing that the guard against a repeated destroy
  // event covers both ways in.
  Action_KillObject(self);
  EXPECT_EQ(destroyed, 1);
  EXPECT_TRUE(self->m_markedForDestruction);
}

// Slot numbers come from scripts: outside the 16 slots nothing happens; inside, an emitter must
// have been made first.
TEST_F(ActionTest, ParticleSlotsAreChecked) {
  // Clears older errors so that the empty text expected below speaks for the next four calls
  // alone.
  Error_Reset();
  CallAs(nullptr, "action_partemit_burst", {16, 0, 5});
  CallAs(nullptr, "action_partemit_stream", {-1, 0, 5});
  CallAs(nullptr, "action_partemit_burst", {0, 1000000, 5});
  CallAs(nullptr, "action_parttype_secondary", {0, 99, 1, -5, 1});
  EXPECT_EQ(LastError(), "");
  // Slot 15 is the last valid one and has no emitter yet, so unlike slot 16 it does report an
  // error.
  CallAs(nullptr, "action_partemit_burst", {15, 0, 5});
  EXPECT_NE(LastError().find("The particle emitter must first be created."), std::string::npos) << LastError();
}

}  // namespace
