// The route-finder's goal kinds played on a small fixture level (rooms/5_goals.txt): each case
// is a short plan, and the try must carry out every goal of it, so that the plan ends before the
// level does. (The exit's goal ends with the level-end menu, which opens after the jingle that
// the fixture game does not play: the whole levels' records cover it.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/RunSupport/TempFolder.h"
#include "tools/route/Try.h"

namespace {

using route::Goal;
using route::GoalKind;

constexpr int kGoalsRoom = 5;  // rooms/5_goals.txt: heroine (0,0), cat (2,0), fruit (4,1), exit (4,2)

struct Case {
  const char* name;
  std::vector<Goal> goals;
};

TEST(GoalKindsTest, EachKindCarriesOutItsGoalOnTheFixtureLevel) {
  const Goal liftCat{.kind = GoalKind::kLift, .from = {1, 0}, .facing = 2, .budget = 900, .what = "lift the cat"};
  const Goal bloomReach{.kind = GoalKind::kBloomAll, .budget = 2400, .what = "bloom what she reaches", .reach = true};
  const Case cases[] = {
      {"kGoTo walks to its square and waits there",
       {{.kind = GoalKind::kGoTo, .from = {4, 0}, .budget = 900, .what = "go to (4,0)", .settle = 20}}},
      {"kLift lifts the cat from beside it", {liftCat}},
      {"kDrop sets it down facing the goal's way",
       {liftCat, {.kind = GoalKind::kDrop, .from = {1, 1}, .facing = 3, .budget = 900, .what = "set it on (1,2)"}}},
      {"kLaunch sets it down toward the longest free run",
       {liftCat, {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"}}},
      {"kBloomAll blooms what she can reach (the cat's square aside)", {bloomReach}},
      {"kBloomArea blooms the squares of its area",
       {{.kind = GoalKind::kBloomArea, .from = {0, 1}, .budget = 1200, .what = "bloom row 1", .to = {4, 1}}}},
      {"kFruit collects the fruit", {{.kind = GoalKind::kFruit, .budget = 1200, .what = "collect the fruit"}}},
  };
  const TempFolder folder;
  for (const Case& c : cases) {
    const route::Plan plan{.level = "goals", .room = kGoalsRoom, .originX = 0, .originY = 0, .goals = c.goals};
    const route::TryResult result = route::RunTry(plan, {}, {0}, 0, 0, folder.At("try.rec"), 0);
    EXPECT_FALSE(result.finished) << c.name << ": " << result.note;
    EXPECT_EQ(result.goal, static_cast<int>(c.goals.size())) << c.name << ": " << result.note;
    EXPECT_EQ(result.note.rfind("the plan ended before the level", 0), 0u) << c.name << ": " << result.note;
  }
}

// A record made under an earlier rule is remade under it: with settleFirst she settles and taps
// the arrow before she acts even when she already faces the way (she walks onto her square facing
// the cat), so the same lift ends later than at once.
TEST(GoalKindsTest, SettleFirstActsOnlyOnceSettledWhenAlreadyFacing) {
  const TempFolder folder;
  int liftedAt[2] = {};
  for (const bool settleFirst : {false, true}) {
    route::Plan plan{.level = "goals", .room = kGoalsRoom, .originX = 0, .originY = 0};
    plan.goals = {{.kind = GoalKind::kLift, .from = {1, 0}, .facing = 2, .budget = 900, .what = "lift the cat"}};
    plan.earlier.settleFirst = settleFirst;
    const route::TryResult result = route::RunTry(plan, {}, {0}, 0, 0, folder.At("try.rec"), 0);
    ASSERT_EQ(result.starts.size(), 2u) << result.note;
    liftedAt[settleFirst] = result.starts[1];
  }
  EXPECT_GE(liftedAt[1] - liftedAt[0], route::kSettleSteps) << liftedAt[0] << " then " << liftedAt[1];
}

}  // namespace
