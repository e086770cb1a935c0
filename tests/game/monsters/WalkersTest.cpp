// The walking monsters: the chomper's pace, its delayed rise from a regeneration square and its
// return after a defeat; the ogre's keeping to the track and its jumps; the jumper's silence,
// its calls on jumps and its rests.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "MonsterWorld.h"

using namespace monster_world;

namespace {

CInstance* g_monster = nullptr;
CInstance* g_heroine = nullptr;

std::string Where(CInstance* actor) {
  return N((X(actor) - kFieldX) / kCell) + "," + N((Y(actor) - kFieldY) / kCell);
}

}  // namespace

TEST(WalkersTest, PacesAndTimesFollowTheRoomSpeedAndCreateSeesTheStoredSpeed) {
  std::string all;
  for (const double speed : {60.0, 30.0}) {
    Options options;
    options.speed = speed;
    options.cast = [speed] {
      g_heroine = Heroine(0, 10, speed);
      for (const int object : {res::obj_mapAlien, res::obj_mapMarcher, res::obj_mapJumper}) Spawn(object, 0, 0, speed);
    };
    all += Play(options, [](int, std::string& out) {
      for (const int object : {res::obj_mapAlien, res::obj_mapMarcher, res::obj_mapJumper}) {
        CInstance* const m = GameRun_Instances(object).back();
        out += N(Slot(m, kSlot_MoveSteps)) + " a square";
        if (object == res::obj_mapAlien) out += ", regenerates " + N(Slot(m, kSlot_RegenTime)) + ", rises after " + N(Slot(m, kSlot_SpawnTime));
        if (object == res::obj_mapJumper) out += ", rests " + N(Slot(m, kSlot_PauseTime));
        out += "; ";
      }
      return false;
    });
  }
  // Durations set in Create read the room's stored 30 steps a second, as in every level.
  EXPECT_EQ(all,
            "24 a square, regenerates 480, rises after 300; 24 a square; 24 a square, rests 75; "
            "12 a square, regenerates 480, rises after 300; 12 a square; 12 a square, rests 75; ");
}

namespace {

// A chomper's states as they change, with the step.
struct States {
  double state = -1;
  void operator()(CInstance* m, int frame, std::string& out) {
    const double s = Slot(m, kSlot_currentState);
    if (s != state) out += std::to_string(frame) + " " + N(s) + "; ";
    state = s;
  }
};

}  // namespace

TEST(WalkersTest, AChomperRisesFromItsRegenerationSquareAfterAWhileAndComesBackThereWhenDefeated) {
  Options options;
  options.cast = [] {
    g_heroine = Heroine(2, 11, 60);
    g_monster = Spawn(res::obj_mapAlien, kRegenC, kRegenR, 60);
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    static States states;
    static int killedAt = 0;
    states(g_monster, frame, out);
    if (frame == 400) {
      // Stunned by any rule, it is idle again at the end of its next Step.
      Set(g_monster, kSlot_currentState, 4);
      states.state = 4;
      out += "stunned; ";
    }
    if (frame == 420) {
      out += "at " + Where(g_monster) + "; defeated; ";
      Script(kEntry_ozl_Script_KillObject, g_heroine, {Id(g_monster)});
      killedAt = frame;
    }
    if (killedAt && Slot(g_monster, kSlot_currentState) <= 1 && frame > killedAt + 10) {
      out += "back in play at " + Where(g_monster);
      return false;
    }
    return frame < 1400;
  });
  // Regenerating (9) until its 300 steps have counted down, then walking (1); a stun is shaken off
  // in its next Step; defeated it dies (10), returns (12) to the regeneration square and
  // regenerates there until 480 steps have counted down.
  EXPECT_EQ(report,
            "1 9; 302 1; stunned; 401 0; 402 1; at 7.25,10; defeated; 421 10; 427 12; 449 9; 930 1; back in play at "
            "11,11");
}
