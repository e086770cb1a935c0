// The monster levels' committed records played back: each finishes its level with every square
// bloomed, the exit triggered and the level-end menu made, the heroine having kept clear of the
// monsters the whole way; and a second playback of each ends with the same saved game, so the
// monsters' chases, meals, blasts and charges replay exactly. The sanitizers' build plays the
// first steps of each record twice and compares the saves there.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "ReplayFixture.h"

using namespace replay;

namespace {

struct MonsterLevel {
  const char* level;
  int room;
};

const MonsterLevel kMonsterLevels[] = {
    {"ogre_intro", 6},  {"slugs_and_apples", 7}, {"ogreMound", 9},
    {"rock_intro", 10}, {"into_to_bats", 14},    {"chomper_man", 21},
};

int RecordSteps(const char* level) {
  std::string bytes, error;
  return ReplayRecord_ReadGz(RecordPath(level), &bytes, &error) ? ReplayRecord_Steps(bytes) : 0;
}

// Plays a level's record on the null device for `steps` steps and reports how the level stands
// after the last one, then the saved game's fingerprint.
std::string PlayAndSave(const MonsterLevel& level, int steps) {
  bool menu = false;
  return PlayLevel(level.level, level.room, steps, false, [&menu, steps](int frame, std::string& out) {
    if (GameRun_Room() != 0 && GameRun_First(res::obj_LevelEndMenu)) menu = true;
    if (frame < steps) return;
    out = "room " + Num(GameRun_Room()) + ", squares " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + " of " +
          Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + ", exit triggered " +
          Num(GameRun_GlobalReal(kGlobal_ExitTriggered)) + ", level-end menu " + (menu ? "made" : "not made") +
          "\nsave " + Fingerprint(SaveBytes()) + "\n";
  });
}

std::string StandLine(const std::string& report) { return report.substr(0, report.find('\n') + 1); }

}  // namespace

TEST(MonsterLevelsReplayTest, EachRecordFinishesItsLevelAndTwoPlaybacksSaveTheSameGame) {
  for (const MonsterLevel& level : kMonsterLevels) {
    const int whole = RecordSteps(level.level);
    ASSERT_GT(whole, 0) << level.level;
    const int steps = kSanitized ? std::min(whole, kSanitizedSteps) : whole;
    const std::string first = PlayAndSave(level, steps);
    if (steps == whole) {
      const std::string total = Num(first.empty() ? -1 : std::stod(first.substr(first.find(" of ") + 4)));
      EXPECT_NE(total, "0") << level.level;
      EXPECT_EQ(StandLine(first), "room " + Num(level.room) + ", squares " + total + " of " + total +
                                      ", exit triggered 1, level-end menu made\n")
          << level.level;
    } else {
      EXPECT_EQ(0u, first.rfind("room " + Num(level.room) + ",", 0)) << level.level << ": " << first;
    }
    EXPECT_NE(std::string::npos, SaveLine(first).find(" bytes ")) << level.level << ": " << first;
    const std::string second = PlayAndSave(level, steps);
    EXPECT_EQ(first, second) << level.level;
  }
}
