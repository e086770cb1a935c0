// The bat: straight flights over squares and gaps, quarter turns on angry stumps, the pounce on a
// heroine close by, the whirl, the rest aloft, and that it never dies nor owns a square.
#include <gtest/gtest.h>

#include <vector>

#include "MonsterWorldFixture.h"

using namespace monster_world;

namespace {

// The cast sets these inside the child that Play runs the game in, so a body or cast may use them
// but the TEST code outside Play may not.
CInstance* g_bat = nullptr;
CInstance* g_bat2 = nullptr;
CInstance* g_batsHeroine = nullptr;

// Each take-off of a bat: the step, the square left, the facing and the steps the flight takes.
void TakeOffs(CInstance* bat, double& lastCount, int frame, std::string& out) {
  // MoveCount runs down during a flight, so a rise marks a new one. This holds even when a shorter
  // flight follows a longer one: the 128-step flight begun at 162 has run out before the 32-step
  // one starts at 290. Each bat needs its own lastCount.
  const double count = Slot(bat, kSlot_MoveCount);
  if (count > lastCount) {
    out += std::to_string(frame) + ": " + Where(Find(Slot(bat, kSlot_previousTile))) + " facing " +
           N(Slot(bat, kSlot_Facing)) + " for " + N(count) + "; ";
  }
  lastCount = count;
}

}  // namespace

// A square is 16 units, flown at half a unit a step. The gap from column 1 to 5 is 4 squares, so 4
// * 32 = 128 steps, and 15 squares take 480. Each take-off falls in the step where the last flight
// ends: 34 + 128 = 162, and 2 + 480 = 482.
TEST(BatTest, FliesASquareIn32StepsCrossesGapsOfUpTo15SquaresInOneFlightAndTurnsBackWhereNothingLiesAhead) {
  Options options;
  // Row 0: squares 0 and 1, a gap of three, square 5, and the next one 16 squares on, out of
  // reach. Row 2: square 0 and one 15 squares on, just within reach.
  options.board = [] {
    for (int c = 2; c < kFieldSize; ++c) {
      if (c != 5) Remove(c, 0);
    }
    for (int c = 1; c < kFieldSize; ++c) Remove(c, 2);
    // Columns 21 and 15 lie outside the 12-square field, so these squares are created by hand. The
    // board callback runs before the squares are linked, so they are included in that pass.
    gm::Call(g_builtin_instance_create, nullptr, nullptr, {kFieldX + kCell * 21, kFieldY, res::obj_mapSquare});
    gm::Call(g_builtin_instance_create, nullptr, nullptr,
             {kFieldX + kCell * 15, kFieldY + kCell * 2, res::obj_mapSquare});
  };
  options.cast = [] {
    g_bat = Spawn(res::obj_mapBat, 0, 0, 60);
    g_bat2 = Spawn(res::obj_mapBat, 0, 2, 60);
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    // Static because the body is called anew after every frame and the counts must last between
    // calls.
    static double count1 = 0, count2 = 0;
    // Every level starts with it resting aloft, unable to attack for three seconds.
    if (frame == 1)
      out += "resting " + N(Slot(g_bat, kSlot_attackCooldown)) + " at " + N(Slot(g_bat, kSlot_vertOffset)) + "; ";
    TakeOffs(g_bat, count1, frame, out);
    TakeOffs(g_bat2, count2, frame, out);
    // The shadow over the gap: full at 7 units from the square left, gone at 11.
    CInstance* const shadow = Find(Slot(g_bat, kSlot_isoShadow));
    // Units east of the centre of square 1,0. At half a unit a step the bat lands exactly on whole
    // numbers, so comparing with == works. The limit of 100 frames leaves out the flight back over
    // the same gap, which starts at 162.
    const double from = X(g_bat) - (kFieldX + kCell);
    if (frame < 100 && (from == 5 || from == 7 || from == 9 || from == 11 || from == 13))
      out += "shadow at " + N(from) + " " + N(Builtin(shadow, "image_alpha")) + "; ";
    // Long enough to include the take-offs at 962, where both bats are back at column 0 and start
    // east again.
    return frame < 970;
  });
  EXPECT_EQ(report,
            "resting 180 at 0; 2: 0,0 facing 2 for 32; 2: 0,2 facing 2 for 480; 34: 1,0 facing 2 for 128; shadow at 5 "
            "0.5; shadow at 7 "
            "0.5; shadow at 9 0.25; shadow at 11 0; shadow at 13 0; 162: 5,0 facing 0 for 128; 290: 1,0 facing 0 for "
            "32; 322: 0,0 facing 2 for 32; 354: 1,0 facing 2 for 128; 482: 5,0 facing 0 for 128; 482: 15,2 facing 0 "
            "for 480; 610: 1,0 facing 0 for 32; 642: 0,0 facing 2 for 32; 674: 1,0 facing 2 for 128; 802: 5,0 facing 0 "
            "for 128; 930: 1,0 facing 0 for 32; 962: 0,0 facing 2 for 32; 962: 0,2 facing 2 for 480; ");
}

// Facing 0 is west, 1 north, 2 east and 3 south, so a quarter clockwise adds one and 3 wraps to 0.
// Starting at 3 on the stump at 6,9, the bat heads for 5,9.
TEST(BatTest, EachAngryStumpTurnsItAQuarterClockwise) {
  std::string all;
  for (int facing = 0; facing < 4; ++facing) {
    Options options;
    options.cast = [facing] {
      g_bat = Spawn(res::obj_mapBat, kStumpC, kStumpR, 60);
      // Set after Spawn, whose Create and Room Start have already run, and before the bat's first
      // Step, which picks the destination read in frame 2.
      Set(g_bat, kSlot_Facing, facing);
    };
    all += Play(options, [](int frame, std::string& out) {
      if (frame < 2) return true;
      CInstance* const to = Find(Slot(g_bat, kSlot_destinationTile));
      out = N(Slot(g_bat, kSlot_Facing)) + " to " + Where(to) + "; ";
      return false;
    });
  }
  EXPECT_EQ(all, "1 to 6,8; 2 to 7,9; 3 to 6,10; 0 to 5,9; ");
}

namespace {

// Where the heroine stands when her first Step begins: in these runs right after the bat's.
std::string g_seenAt;
// Stands in for her Step entry. It notes her offset from the bat once, then passes control on to
// the real Step so that she still behaves as usual. An offset of 0,0 shows that the bat had
// already drawn her onto itself.
void WatchedHeroineStep(CInstance* self, CInstance* other) {
  if (g_seenAt.empty() && g_bat) g_seenAt = N(X(self) - X(g_bat)) + "," + N(Y(self) - Y(g_bat));
  reinterpret_cast<void (*)(CInstance*, CInstance*)>(GameRun_OriginalEntry("ozl_Object_obj_mapPlayer_Step_0"))(self,
                                                                                                               other);
}

struct Approach {
  const char* name;
  double dx, dy;  // her offset from the centre of the bat's square
  int square;     // her square: 0 the bat's, or 2 the one east of it
  double state;   // her state
  double jump;    // her JumpOffset
};

}  // namespace

// The limit is strict: 4.9 units off is caught and 5 is spared, on either axis and for the jump
// offset alike. The case on the square to the east shows that the bat also looks beyond its own
// square.
TEST(BatTest, PouncesOnlyOnAHeroineWithinFiveUnitsOnBothAxesOnTheGroundAndIdleOrMoving) {
  const Approach cases[] = {
      {"on its square, idle", 4.9, -4.9, 0, 0, 0},
      {"on the square east, moving", 4, 0, 2, 1, 0},
      {"jumping low", 0, 0, 0, 0, -4.9},
      {"5 away across", 5, 0, 0, 0, 0},
      {"5 away down", 0, 5, 0, 0, 0},
      {"jumping over", 0, 0, 0, 0, 5},
      {"stunned", 0, 0, 0, 4, 0},
      {"sliding", 0, 0, 0, 7, 0},
  };
  std::string all;
  GameRunOptions run;
  run.entries.emplace_back("ozl_Object_obj_mapPlayer_Step_0", reinterpret_cast<void*>(&WatchedHeroineStep));
  for (const Approach& a : cases) {
    Options options;
    options.cast = [a] {
      g_bat = Spawn(res::obj_mapBat, 3, 3, 60);
      // With AutoMove off the bat stays on 3,3, and with the cooldown cleared it may attack in its
      // first Step. Left at the 180 steps it starts with, every case would read as spared.
      Set(g_bat, kSlot_AutoMove, 0);
      Set(g_bat, kSlot_attackCooldown, 0);
      g_batsHeroine = Heroine(a.square == 0 ? 3 : 4, 3, 60);
      // Only her coordinates move. The square she was spawned on stays her current one, so
      // position and square can be tested apart.
      SetXY(g_batsHeroine, X(g_bat) + a.dx, Y(g_bat) + a.dy);
      Set(g_batsHeroine, kSlot_currentState, a.state);
      Set(g_batsHeroine, kSlot_JumpOffset, a.jump);
      Record({"audio_play_sound"});
    };
    all += std::string(a.name) + ": " +
           Play(
               options,
               [](int frame, std::string& out) {
                 if (frame < 2) return true;
                 const bool attacked = Slot(g_bat, kSlot_currentState) == 5;
                 out = attacked ? "attacked" : "spared";
                 if (attacked) {
                   out += Slot(g_batsHeroine, kSlot_currentState) == 6 ? ", held" : ", not held";
                   out += " at " + g_seenAt + " of the bat at " + Where(g_bat);
                   // The comma after the sound's number keeps a longer number with the same first
                   // digits from matching.
                   out +=
                       ", " +
                       std::to_string(CallsOf("audio_play_sound(" + std::to_string(res::snd_batAttack) + ",").size()) +
                       " cry";
                 }
                 out += "; ";
                 return false;
               },
               run);
  }
  EXPECT_EQ(
      all,
      "on its square, idle: attacked, held at 0,0 of the bat at 3,3, 1 cry; on the square east, moving: attacked, "
      "held at 0,0 of the bat at 3,3, 1 cry; jumping low: attacked, held at 0,0 of the bat at 3,3, 1 cry; 5 away "
      "across: spared; 5 away down: spared; jumping over: spared; stunned: spared; sliding: spared; ");
}

namespace {

// An attack from its start to the end of the rest after it: the changes of the bat's facing and
// state, its victim's release, and how high the figure hangs while it rests.
std::string Attack(double speed) {
  Options options;
  options.speed = speed;
  options.cast = [] {
    // Play has already set the room to options.speed, so this reads the speed under test. Spawn
    // drops it to 30 and puts it back, so the heroine's line below reads the same value.
    g_bat = Spawn(res::obj_mapBat, 3, 3, GameRun_BuiltinReal(nullptr, "room_speed"));
    Set(g_bat, kSlot_AutoMove, 0);
    Set(g_bat, kSlot_attackCooldown, 0);
    Set(g_bat, kSlot_Facing, 3);
    g_batsHeroine = Heroine(3, 3, GameRun_BuiltinReal(nullptr, "room_speed"));
  };
  return Play(options, [](int frame, std::string& out) {
    // The -1 values match no real facing or state, so the first whirl is reported whatever way the
    // bat faces.
    static double facing = -1, state = -1;
    static int attackFrom = 0, restFrom = 0;
    if (frame == 1) return true;
    const double f = Slot(g_bat, kSlot_Facing), s = Slot(g_bat, kSlot_currentState);
    // Checked before the rest, because a new pounce can begin in the very step the cooldown
    // reaches 0 and would otherwise be logged as another whirl.
    if (restFrom && Slot(g_bat, kSlot_attackCooldown) == 0) {
      out += "rested " + std::to_string(frame - restFrom) + ", hangs " + N(Slot(g_bat, kSlot_vertOffset)) +
             (s == 5 ? ", pounces again" : "");
      return false;
    }
    // Must come before the whirl line, which counts from attackFrom; the first whirl is then at 0.
    if (s == 5 && state != 5) attackFrom = frame;
    if (s == 5 && f != facing) out += "whirl " + N(f) + " at " + std::to_string(frame - attackFrom) + "; ";
    if (s == 0 && state == 5) {
      restFrom = frame;
      // The + 1 counts the first step too: an attack seen from frame 2 to frame 121 ends in its
      // 120th step.
      out += "attack over in its " + std::to_string(frame - attackFrom + 1) + "th step, facing " + N(f) + ", victim " +
             (Slot(g_bat, kSlot_attackVictim) == kNoone ? "let go" : "kept") + " and idle " +
             N(Slot(g_batsHeroine, kSlot_currentState) == 0) + ", rest " + N(Slot(g_bat, kSlot_attackCooldown)) + "; ";
    }
    // Samples the first step of the rest and the last one before it ends. The height fits 16 + 3 *
    // cooldown / rest: 16 + 3 * 179 / 180 = 18.9833 and 16 + 3 * 1 / 180 = 16.0167.
    if (restFrom && (frame == restFrom + 1 || Slot(g_bat, kSlot_attackCooldown) == 1))
      out += "hangs " + N(Slot(g_bat, kSlot_vertOffset)) + "; ";
    // Updated last, since the checks above compare this frame with the one before.
    facing = f;
    state = s;
    return frame < 1000;
  });
}

}  // namespace

// The hold and the rest scale with the room speed, 120 and 180 steps at 60 but 60 and 90 at 30,
// while a whirl takes 20 steps at either. That gives six whirls or three, each series ending on 0
// before the bat is back at the facing of 3 it was given.
TEST(BatTest, HoldsItsVictimTwoSecondsWhirlingEvery20StepsThenRestsThreeSecondsAloft) {
  EXPECT_EQ(
      Attack(60),
      "whirl 1 at 0; whirl 0 at 20; whirl 3 at 40; whirl 2 at 60; whirl 1 at 80; whirl 0 at 100; attack over in its "
      "120th step, facing 3, victim let go and idle 1, rest 180; hangs 18.9833; hangs 16.0167; rested 180, hangs 0, "
      "pounces again");
  EXPECT_EQ(Attack(30),
            "whirl 2 at 0; whirl 1 at 20; whirl 0 at 40; attack over in its 60th step, facing 3, victim let go and "
            "idle 1, rest "
            "90; hangs 18.9667; hangs 16.0333; rested 90, hangs 0, pounces again");
}

TEST(BatTest, NeverDiesNorOwnsASquareAndTakesDestroyedOwnersAndVictimsForNobody) {
  Options options;
  options.cast = [] {
    // She is made first, so she owns the square when the bat arrives on it. Made second, her own
    // claim could hide one made by the bat.
    g_batsHeroine = Heroine(3, 3, 60);
    g_bat = Spawn(res::obj_mapBat, 3, 3, 60);
    Set(g_bat, kSlot_AutoMove, 0);
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    CInstance* const square = Find(Slot(g_bat, kSlot_currentTile));
    if (frame == 1) {
      out += "square owned by the heroine " + N(Slot(square, kSlot_OwnedBy) == Id(g_batsHeroine)) + "; ";
      Script(kEntry_ozl_Script_KillObject, g_batsHeroine, {Id(g_bat)});
      // The heroine's square names an instance that is gone when the bat next looks.
      const double gone = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
      // Creating an instance and destroying it at once leaves a number that no longer names
      // anything.
      gm::Call(g_builtin_instance_destroy, Find(gone), Find(gone));
      Set(square, kSlot_OwnedBy, gone);
      // Without this the cooldown alone would hold the bat back, and the missing owner would go
      // untested.
      Set(g_bat, kSlot_attackCooldown, 0);
      return true;
    }
    if (frame == 2) {
      out += "after the kill state " + N(Slot(g_bat, kSlot_currentState)) + "; nobody to attack " +
             N(Slot(g_bat, kSlot_currentState) != 5) + "; ";
      // With a living owner back on the square the bat attacks in its next step, so the attack
      // starts at frame 3.
      Set(square, kSlot_OwnedBy, Id(g_batsHeroine));
      return true;
    }
    if (frame == 3) {
      out += "attacking " + N(Slot(g_bat, kSlot_currentState) == 5) + "; ";
      // What she carries is gone when the bat's End Step looks.
      const double gone = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
      gm::Call(g_builtin_instance_destroy, Find(gone), Find(gone));
      Set(g_batsHeroine, kSlot_ObjectCarried, gone);
      return true;
    }
    if (frame == 4) {
      // Destroyed while held. g_batsHeroine must not be read after this frame.
      gm::Call(g_builtin_instance_destroy, g_batsHeroine, g_batsHeroine);
      return true;
    }
    // The attack runs its full length without her: from frame 3 its 120th step is frame 122.
    // attackVictim keeps its old value here, and the facing stays at the last whirl's 0.
    if (Slot(g_bat, kSlot_currentState) != 5) {
      out += "over at " + std::to_string(frame) + " state " + N(Slot(g_bat, kSlot_currentState)) + ", victim kept " +
             N(Slot(g_bat, kSlot_attackVictim) != kNoone) + ", facing " + N(Slot(g_bat, kSlot_Facing)) + ", rest " +
             N(Slot(g_bat, kSlot_attackCooldown));
      return false;
    }
    return frame < 400;
  });
  EXPECT_EQ(report,
            "square owned by the heroine 1; after the kill state 0; nobody to attack 1; attacking 1; over at 122 state "
            "0, victim kept 1, facing 0, rest 180");
}
