#pragma once
// One try of a level's plan, played after each frame of a game run, and where the next try
// resumes when one fails.
#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "route/Board.h"

namespace route {

// A try of a plan: after frame n it decides the keys held in frame n + 1 (false ends the run);
// its report says how it ended, the keys it held and where each goal started.
class LevelTry {
 public:
  virtual ~LevelTry() = default;
  virtual bool AfterFrame(int frame) = 0;
  virtual std::string Report() const = 0;
};

// The try replays keys up to a step inside the last goal of starts (the steps each goal up to
// it first started in), then waits delay steps and goes on with ties broken by variant.
// survive: with more than 0, the try ends (every key up) once she has lived that many steps in
// the room, and counts as finished.
std::unique_ptr<LevelTry> NewLevelTry(const Plan& plan, const std::vector<int>& replay, const std::vector<int>& starts,
                                      int delay, int variant, int survive = 0);

struct TryResult {
  bool finished = false;
  int goal = 0, failedAt = 0;
  std::string note;
  std::vector<int> keys;
  std::vector<int> starts;  // where each goal up to the last one played first started
};

// A try's report as the child wrote it: "finished|failed GOAL STEP", the note, the keys held in
// each step as letters, then where each goal started.
TryResult ParseTry(const std::string& text);

// Plays one try in a child process, recording its keys to record.
TryResult RunTry(const Plan& plan, const std::vector<int>& replay, const std::vector<int>& starts, int delay,
                 int variant, const std::string& record, int survive);

// Where the next try of a level (or a run) resumes after a failed one: the keys to replay, the
// steps each goal up to the resumed one first started in, and the wait before it goes on.
class CResumer {
 public:
  // False when the failed try cannot be resumed.
  bool Next(const Plan& plan, const TryResult& result, std::vector<int>* keys, std::vector<int>* starts, int* delay) {
    if (result.keys.empty() || result.starts.size() != static_cast<size_t>(result.goal) + 1) return false;
    // A failure well past the last one is progress: resume close to it again.
    if (result.failedAt > m_frontier + kBackOffs[0]) {
      m_frontier = result.failedAt;
      m_backOff = 0;
      m_triesHere = 0;
    }
    // A resumed try that failed at the very step, the very way, the one before did changed
    // nothing (she was past saving where it resumed): it backs off further at once.
    const bool repeated = !plan.earlier.backOffSlowly && result.failedAt == m_lastFailedAt && result.note == m_lastNote;
    if (repeated) ++m_backOff;
    m_lastFailedAt = result.failedAt;
    m_lastNote = result.note;
    // A walk that fails soon after it began may need the walk before it to end elsewhere (she
    // collected the last fruit beside a bat, say): walking goals resume back into the walking
    // goals just before them, the others only inside themselves.
    const auto walking = [&plan](size_t g) {
      const GoalKind kind = plan.goals[g].kind;
      return kind == GoalKind::kBloomAll || kind == GoalKind::kBloomArea || kind == GoalKind::kFruit ||
             kind == GoalKind::kExit;
    };
    size_t goal = std::min(static_cast<size_t>(result.goal), plan.goals.size() - 1), first = goal;
    while (walking(goal) && first > 0 && walking(first - 1)) --first;
    // A launch caught soon after its lift may need the lift made elsewhere.
    const auto launch = [&plan](size_t g) {
      return plan.goals[g].kind == GoalKind::kLaunch || plan.goals[g].kind == GoalKind::kLaunchAt;
    };
    const auto lift = [&plan](size_t g) {
      return plan.goals[g].kind == GoalKind::kLiftMonster || plan.goals[g].kind == GoalKind::kLiftActor;
    };
    if (launch(goal) && first > 0 && lift(first - 1)) {
      --first;
    }
    // A walk caught soon after a launch (a chomper beside her as the slug slides off) may need the
    // launch, and the lift before it, made elsewhere.
    if (walking(goal) && first > 0 && plan.goals[first - 1].kind == GoalKind::kLaunch) {
      --first;
      if (first > 0 && plan.goals[first - 1].kind == GoalKind::kLiftMonster) --first;
    }
    const GoalKind kind = plan.goals[goal].kind;
    const bool midGoal =
        kind != GoalKind::kLift && kind != GoalKind::kDrop && static_cast<size_t>(m_backOff) < std::size(kBackOffs);
    const int resume =
        midGoal ? std::max(result.starts[first], result.failedAt - kBackOffs[m_backOff]) : result.starts[goal];
    while (goal > first && result.starts[goal] > resume) --goal;
    if (++m_triesHere >= kTriesPerPlace) {
      m_triesHere = 0;
      ++m_backOff;
    }
    starts->assign(result.starts.begin(), result.starts.begin() + static_cast<std::ptrdiff_t>(goal) + 1);
    *delay = kRetryDelay * m_triesHere;
    keys->assign(result.keys.begin(), result.keys.begin() + std::min<size_t>(result.keys.size(), resume));
    // A goal that keeps failing from its very start (a short walk that a monster always meets) is
    // resumed from the last earlier goal she may begin late, a bloom or the fruit, after a longer
    // wait each time, so that she comes to it at another time.
    // (At once when it failed just as the try before did.)
    m_triesAtStart = resume != result.starts[goal] ? 0 : repeated ? 2 * kTriesPerPlace : m_triesAtStart + 1;
    if (m_triesAtStart >= 2 * kTriesPerPlace) {
      for (size_t g = goal; g-- > 0;) {
        const GoalKind earlier = plan.goals[g].kind;
        if (earlier != GoalKind::kBloomAll && earlier != GoalKind::kBloomArea && earlier != GoalKind::kFruit) continue;
        // One that started about when this one did (a fruit round with no fruit left) is no
        // other time to come to it.
        if (result.starts[g] + kBackOffs[0] > result.starts[goal]) continue;
        starts->assign(result.starts.begin(), result.starts.begin() + static_cast<std::ptrdiff_t>(g) + 1);
        keys->assign(result.keys.begin(), result.keys.begin() + std::min<size_t>(result.keys.size(), result.starts[g]));
        *delay = kRetryDelay * ++m_stepsBack;
        m_triesAtStart = 0;
        break;
      }
    }
    return true;
  }

 private:
  int m_frontier = -1, m_backOff = 0, m_triesHere = 0, m_triesAtStart = 0, m_stepsBack = 0;
  int m_lastFailedAt = -1;
  std::string m_lastNote;
};

}  // namespace route
