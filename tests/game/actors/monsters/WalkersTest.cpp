// The walking monsters: the chomper's pace, its delayed rise from a regeneration square and its
// return after a defeat; the ogre's keeping to the track and its jumps; the jumper's silence,
// its calls on jumps and its rests.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "MonsterWorldFixture.h"

using namespace monster_world;

namespace {

CInstance* g_monster = nullptr;
CInstance* g_walkersHeroine = nullptr;

}  // namespace

TEST(WalkersTest, PacesAndTimesFollowTheRoomSpeedAndCreateSeesTheStoredSpeed) {
  std::string all;
  for (const double speed : {60.0, 30.0}) {
    Options options;
    options.speed = speed;
    options.cast = [speed] {
      g_walkersHeroine = Heroine(0, 10, speed);
      for (const int object : {res::obj_mapAlien, res::obj_mapMarcher, res::obj_mapJumper}) Spawn(object, 0, 0, speed);
    };
    all += Play(options, [](int, std::string& out) {
      for (const int object : {res::obj_mapAlien, res::obj_mapMarcher, res::obj_mapJumper}) {
        CInstance* const m = GameRun_Instances(object).back();
        out += N(Slot(m, kSlot_MoveSteps)) + " a square";
        if (object == res::obj_mapAlien)
          out += ", regenerates " + N(Slot(m, kSlot_RegenTime)) + ", rises after " + N(Slot(m, kSlot_SpawnTime));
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
struct WalkerStates {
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
    g_walkersHeroine = Heroine(2, 11, 60);
    g_monster = Spawn(res::obj_mapAlien, kRegenC, kRegenR, 60);
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    static WalkerStates states;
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
      Script(kEntry_ozl_Script_KillObject, g_walkersHeroine, {Id(g_monster)});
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

TEST(WalkersTest, AnOgreOnTheTrackTakesOnlyTrackSquaresAndOffItWalksLikeAChomper) {
  std::string all;
  for (const int start : {2, 3}) {
    Options options;
    // The track: row 2 from column 2 to 8; the heroine waits straight down from the ogre's start.
    options.board = [] {
      for (int c = 2; c <= 8; ++c) Set(Cell(c, 2), kSlot_TrackTile, 1);
    };
    options.cast = [start] {
      g_walkersHeroine = Heroine(start, 11, 60);
      g_monster = Spawn(res::obj_mapMarcher, start, start, 60);
    };
    all += Play(options, [](int frame, std::string& out) {
      static double tile = kNoone;
      if (Slot(g_monster, kSlot_currentTile) != tile) {
        tile = Slot(g_monster, kSlot_currentTile);
        out += Where(Find(tile)) + " ";
      }
      if (frame < 130) return true;
      out += "| ";
      return false;
    });
  }
  // On the track it follows the track east though the heroine is south; off it it heads for her.
  EXPECT_EQ(all, "2,2 3,2 4,2 5,2 6,2 7,2 | 3,3 3,4 3,5 3,6 3,7 3,8 | ");
}

namespace {

// An ogre or a jumper walking east along a corridor in row 5 toward the heroine at its end, over
// a square raised by `rise` at column 2: when it claims, leaves and stops on each square, and the
// sounds it makes.
std::string WalkerCorridor(int object, double rise) {
  static int kind = 0;
  static double height = 0;
  kind = object;
  height = rise;
  Options options;
  options.board = [] {
    for (int c = 0; c <= 9; ++c) {
      Remove(c, 4);
      Remove(c, 6);
    }
    Set(Cell(2, 5), kSlot_elevation, height);
  };
  options.cast = [] {
    g_walkersHeroine = Heroine(9, 5, 60);
    g_monster = Spawn(kind, 0, 5, 60);
    Record({"audio_play_sound"});
  };
  return Play(options, [](int frame, std::string& out) {
    static bool moving = false;
    static double tile = kNoone;
    if (Slot(g_monster, kSlot_currentTile) != tile) {
      tile = Slot(g_monster, kSlot_currentTile);
      out += std::to_string(frame) + " claims " + Where(Find(tile)) + "; ";
    }
    if ((Slot(g_monster, kSlot_MoveCount) > 0) != moving) {
      moving = !moving;
      out += std::to_string(frame) + (moving ? " leaves " : " stops on ") +
             Where(Find(Slot(g_monster, kSlot_currentTile))) + "; ";
    }
    if (frame < 250 && Slot(g_monster, kSlot_currentTile) != Id(Cell(4, 5))) return true;
    const std::map<int, std::string> names = {
        {res::snd_ogreWalk, "walk"}, {res::snd_ogreJump, "jump"}, {res::snd_ogreLanding, "landing"}};
    out += "sounds:";
    for (const GameRunCall& call : GameRun_Calls()) {
      const int sound = std::atoi(call.text.c_str() + std::string("audio_play_sound(").size());
      const auto name = names.find(sound);
      out += " " + std::to_string(call.frame - 1) + " " + (name == names.end() ? std::to_string(sound) : name->second);
    }
    return false;
  });
}

}  // namespace

TEST(WalkersTest, OgresJumpRisesOfFiveToEightAndTheJumperCallsOnItsJumpsAndRestsAfterEverySquare) {
  // Up six and down six by jumps, each ending in a landing.
  EXPECT_EQ(WalkerCorridor(res::obj_mapMarcher, 6),
            "1 claims 0,5; 2 leaves 0,5; 15 claims 1,5; 46 claims 2,5; 82 claims 3,5; 98 stops on 3,5; 101 leaves 3,5; "
            "114 claims 4,5; sounds: 2 walk 56 landing 56 walk 101 landing 101 walk");
  // Nine is beyond its reach: it turns back at the foot of the rise.
  EXPECT_EQ(
      WalkerCorridor(res::obj_mapMarcher, 9),
      "1 claims 0,5; 2 leaves 0,5; 15 claims 1,5; 39 claims 0,5; 63 claims 1,5; 87 claims 0,5; 111 claims 1,5; 135 "
      "claims 0,5; 159 claims 1,5; 183 claims 0,5; 207 claims 1,5; 231 claims 0,5; sounds: 2 walk");
  // Silent on foot, calling on the jump up and the jump down, resting 75 steps on every square.
  EXPECT_EQ(WalkerCorridor(res::obj_mapJumper, 6),
            "1 claims 0,5; 2 leaves 0,5; 15 claims 1,5; 26 stops on 1,5; 101 leaves 1,5; 121 claims 2,5; 137 stops on "
            "2,5; 212 leaves 2,5; 232 claims 3,5; 248 stops on 3,5; sounds: 101 jump 131 landing 212 jump");
}

// Every monster keeps going when its figure has gone: what it writes to the figure is skipped.
TEST(WalkersTest, MonstersWhoseFiguresAreGoneGoOnWithoutThem) {
  Options options;
  options.cast = [] {
    g_walkersHeroine = Heroine(0, 11, 60);
    for (const int object : {res::obj_mapAlien, res::obj_mapBat, res::obj_mapMarcher, res::obj_mapJumper,
                             res::obj_mapMuncher, res::obj_mapBlockHead}) {
      CInstance* const m = Spawn(object, 2 + (object % 6), 3, 60);
      CInstance* const figure = Find(Slot(m, kSlot_isoObject));
      gm::Call(g_builtin_instance_destroy, figure, figure);
    }
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    if (frame < 300) return true;
    out = "ran " + std::to_string(frame) + " steps";
    return false;
  });
  EXPECT_EQ(report, "ran 300 steps");
}
