// The monster levels' committed records played back: each finishes its level with every square
// bloomed, the exit triggered and the level-end menu made, the heroine having kept clear of the
// monsters the whole way.
#include <gtest/gtest.h>

#include <string>

#include "ReplayHarness.h"

using namespace replay;

namespace {

struct MonsterLevel {
  const char* level;
  int room;
};

const MonsterLevel kMonsterLevels[] = {
    {"ogre_intro", 6},
    {"slugs_and_apples", 7},
    {"ogreMound", 9},
    {"rock_intro", 10},
    {"into_to_bats", 14},
    {"chomper_man", 21},
};

std::string Num(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", value + 0.0);
  return text;
}

}  // namespace

TEST(MonsterLevelsReplayTest, EachRecordFinishesItsLevel) {
  for (const MonsterLevel& level : kMonsterLevels) {
    bool menu = false;
    const std::string report = PlayLevel(level.level, level.room, 0, false, [&menu](int, std::string& out) {
      if (GameRun_Room() != 0 && GameRun_First(res::obj_LevelEndMenu)) menu = true;
      out = "squares " + Num(GameRun_GlobalReal(kGlobal_mapSquaresTouched)) + " of " +
            Num(GameRun_GlobalReal(kGlobal_mapSquaresTotal)) + ", exit triggered " +
            Num(GameRun_GlobalReal(kGlobal_ExitTriggered)) + ", level-end menu " + (menu ? "made" : "not made") +
            "\n";
    });
    const std::string total = Num(report.empty() ? -1 : std::stod(report.substr(report.find(" of ") + 4)));
    EXPECT_NE(total, "0") << level.level;
    EXPECT_EQ(report, "squares " + total + " of " + total + ", exit triggered 1, level-end menu made\n")
        << level.level;
  }
}
