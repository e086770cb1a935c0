// The first level's hint texts as its committed record plays: the first group's four show from
// the start, give way over half a second to the second group's five when she reaches the
// square that raises it, and every text of the level shows once the exit has opened.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "ReplayFixture.h"

using namespace replay;

namespace {

constexpr double kFadePerStep = 1.0 / 30;  // 2 / room_speed at 60 steps a second
constexpr double kTolerance = 1e-9;

// What the texts look like after one step.
struct SStep {
  double active = 0;
  bool exit = false;
  std::string cell;                 // her square
  std::map<int, double> low, high;  // each group's lowest and highest alpha
  std::map<int, int> writers;       // each group's number of texts
  int shown = 0, total = 0;         // texts at full alpha, and all of them
};

SStep Look() {
  SStep look;
  look.active = GameRun_GlobalReal(kGlobal_ActiveTextGroup);
  look.exit = GameRun_GlobalReal(kGlobal_ExitTriggered) > 0.5;
  CInstance* heroine = GameRun_Find(static_cast<int>(GameRun_GlobalReal(kGlobal_PlayerID)));
  look.cell = heroine ? CellOf(Real(heroine, kSlot_currentTile)) : "none";
  for (CInstance* writer : GameRun_Instances(res::obj_textWriter)) {
    const int group = static_cast<int>(Real(writer, kSlot_TextGroup));
    const double alpha = Real(writer, kSlot_alpha);
    const bool first = look.writers[group]++ == 0;
    look.low[group] = first ? alpha : std::min(look.low[group], alpha);
    look.high[group] = first ? alpha : std::max(look.high[group], alpha);
    ++look.total;
    if (std::fabs(alpha - 1) < kTolerance) ++look.shown;
  }
  return look;
}

// How a group's texts fade after step `from` towards alpha `target` (1 or 0): over how many steps,
// all together and by the same amount each step.
std::string Fade(const std::vector<SStep>& steps, size_t from, int group, double target) {
  const double start = steps[from].high.at(group), direction = target > start ? 1 : -1;
  std::string out = "group " + Num(group) + " (" + Num(steps[from].writers.at(group)) + " texts) " +
                    (direction > 0 ? "rises" : "falls") + " from alpha " + Num(start);
  for (size_t at = from + 1; at < steps.size(); ++at) {
    const double expected = std::clamp(start + direction * kFadePerStep * static_cast<double>(at - from), 0.0, 1.0);
    const double low = steps[at].low.at(group), high = steps[at].high.at(group);
    if (std::fabs(low - expected) > kTolerance || std::fabs(high - expected) > kTolerance)
      return out + ", but reads " + Num(low) + " to " + Num(high) + " after " + Num(at - from) + " steps\n";
    if (std::fabs(expected - target) < kTolerance) return out + " over " + Num(at - from) + " steps\n";
  }
  return out + " and never gets there\n";
}

// The story of the texts told by the steps the record played in the level.
std::string Texts(const std::vector<SStep>& steps) {
  if (steps.empty()) return "the level never started\n";
  std::string out = Fade(steps, 0, 0, 1);
  size_t raised = 1;
  while (raised < steps.size() && steps[raised].active == 0) ++raised;
  if (raised == steps.size()) return out + "group 0 stays the active one\n";
  out += "she reaches " + steps[raised].cell + ": group " + Num(steps[raised].active) + " is raised\n";
  out += Fade(steps, raised, 0, 0) + Fade(steps, raised, 1, 1);
  // The exit opens within a step whose writers already see it: that step is the first of their fade.
  size_t exit = raised;
  while (exit < steps.size() && !steps[exit].exit) ++exit;
  if (exit == steps.size()) return out + "the exit never opens\n";
  size_t all = exit;
  while (all < steps.size() && steps[all].shown < steps[all].total) ++all;
  out += "the exit opens: " +
         (all == steps.size() ? std::string("the texts never all show")
                              : "all " + Num(steps[all].total) + " texts show from its step " + Num(all - exit + 1)) +
         "\n";
  return out + Num(steps.back().shown) + " of " + Num(steps.back().total) + " texts show at the end\n";
}

}  // namespace

TEST(OpeningLevelTextsTest, TheFirstGroupGivesWayToTheSecondAtItsSquareAndAllShowAfterTheExit) {
  std::string bytes, error;
  ASSERT_TRUE(ReplayRecord_ReadGz(RecordPath("opening_level"), &bytes, &error)) << error;
  const int frames = ReplayRecord_Steps(bytes);
  std::vector<SStep> steps;
  const std::string report = PlayLevel("opening_level", kOpeningLevel, 0, false, [&](int frame, std::string& out) {
    if (GameRun_Room() == kOpeningLevel) steps.push_back(Look());
    if (frame == frames) out += Texts(steps);
  });
  EXPECT_EQ(report,
            "group 0 (4 texts) rises from alpha 0 over 30 steps\n"
            "she reaches (4,26): group 1 is raised\n"
            "group 0 (4 texts) falls from alpha 1 over 30 steps\n"
            "group 1 (5 texts) rises from alpha 0 over 30 steps\n"
            "the exit opens: all 25 texts show from its step 30\n"
            "25 of 25 texts show at the end\n");
}
