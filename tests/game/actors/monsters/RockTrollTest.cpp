// The rock troll: its closing, watching, opening and sliding cycle, whom it charges, where a
// slide ends, what it does to the heroine, and its grinding sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <utility>
#include <vector>

#include "MonsterWorldFixture.h"

using namespace monster_world;

namespace {

CInstance* g_troll = nullptr;
CInstance* g_trollHeroine = nullptr;

// The troll's cycle as it goes: each change of stage with the step it happened in, the squares
// it arrives on while sliding, and the heroine's state when it changes.
struct Watch {
  double stage = -1, heroineState = 0, tile = kNoone;
  void operator()(int frame, std::string& out) {
    const double s = Slot(g_troll, kSlot_localState);
    if (s != stage) {
      out += std::to_string(frame) + " stage " + N(s) + " facing " + N(Slot(g_troll, kSlot_Facing)) + " state " +
             N(Slot(g_troll, kSlot_currentState)) + "; ";
    }
    stage = s;
    const double t = Slot(g_troll, kSlot_currentTile);
    if (t != tile && frame > 1) out += std::to_string(frame) + " claims " + Where(Find(t)) + "; ";
    tile = t;
    if (g_trollHeroine && Find(Id(g_trollHeroine)) && Slot(g_trollHeroine, kSlot_currentState) != heroineState) {
      heroineState = Slot(g_trollHeroine, kSlot_currentState);
      out += std::to_string(frame) + " heroine state " + N(heroineState) + "; ";
    }
  }
};

}  // namespace

TEST(RockTrollTest, ChargesAHeroineInItsRowEightyStepsASquareAndKillsHerOnHerSquare) {
  Options options;
  options.cast = [] {
    g_trollHeroine = Heroine(4, 5, 60);
    g_troll = Spawn(res::obj_mapBlockHead, 0, 5, 60);
    Record({"audio_play_sound", "audio_stop_sound"});
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    static Watch watch;
    if (frame == 1) {
      out += "shadow scale " + N(Builtin(Find(Slot(g_troll, kSlot_isoShadow)), "image_xscale")) + "; ";
      Script(kEntry_ozl_Script_KillObject, g_trollHeroine, {Id(g_troll)});
      out += "hit: state " + N(Slot(g_troll, kSlot_currentState)) + "; ";
    }
    if (frame == 2) out += "next step: state " + N(Slot(g_troll, kSlot_currentState)) + "; ";
    watch(frame, out);
    if (frame == 495) {
      for (const GameRunCall& call : CallsOf("audio_play_sound(" + std::to_string(res::snd_RockTroll) + ","))
        out += "grinds from " + std::to_string(call.frame - 1) + " " + call.text + "; ";
      out += "shadow scale " + N(Builtin(Find(Slot(g_troll, kSlot_isoShadow)), "image_xscale"));
      return false;
    }
    return true;
  });
  // Hit while closing it is only stunned, and idle again in its next step; it closes over 41
  // steps, watches 120, opens, and slides a square every 80 steps (claiming each half-way) onto
  // the heroine's square, which kills her.
  EXPECT_EQ(
      report,
      "shadow scale 2; hit: state 4; 1 stage 0 facing 2 state 4; next step: state 0; 42 stage 1 facing 2 state 0; "
      "161 stage 2 facing 2 state 0; 205 stage 3 facing 2 state 7; 248 claims 1,5; 328 claims 2,5; 408 claims "
      "3,5; 489 heroine state 10; grinds from 205 audio_play_sound(37, 10, 1) -> 400001; shadow scale 1");
}

namespace {

// A corridor along row 5 from column 0 to 7 (nothing beside it but the squares given) with the
// troll at its west end and the heroine in it at column 6; she may leave the line once the
// troll slides. The troll's cycle until it has closed again or she has died.
std::string TrollCorridor(std::initializer_list<std::pair<int, int>> sides, bool heroineLeaves) {
  static std::vector<std::pair<int, int>> kept;
  static bool leaves = false;
  kept.assign(sides);
  leaves = heroineLeaves;
  Options options;
  options.board = [] {
    for (int c = 0; c <= 8; ++c) {
      for (int r : {4, 6}) {
        if (std::find(kept.begin(), kept.end(), std::make_pair(c, r)) == kept.end()) Remove(c, r);
      }
    }
    Remove(8, 5);
  };
  options.cast = [] {
    g_trollHeroine = Heroine(6, 5, 60);
    g_troll = Spawn(res::obj_mapBlockHead, 0, 5, 60);
    Record({"audio_play_sound", "audio_stop_sound"});
  };
  return Play(options, [](int frame, std::string& out) {
    static Watch watch;
    static bool slid = false;
    watch(frame, out);
    if (Slot(g_troll, kSlot_localState) == 3 && !slid) {
      slid = true;
      if (leaves) Place(g_trollHeroine, 9, 0);
    }
    if (slid && Slot(g_troll, kSlot_localState) == 0) {
      out += "closes at " + Where(g_troll) + "; grinding";
      for (const GameRunCall& call : GameRun_Calls())
        out += " " + std::to_string(call.frame - 1) + " " + call.text.substr(0, 16);
      return false;
    }
    return frame < 1200 && Find(Id(g_trollHeroine)) && Slot(g_trollHeroine, kSlot_currentState) == 0;
  });
}

}  // namespace

TEST(RockTrollTest, SlidesToTheEndOfACorridorButStopsAtTheFirstCrossingUnlessSheIsStillAhead) {
  const std::string start =
      "1 stage 0 facing 2 state 4; 42 stage 1 facing 2 state 0; 161 stage 2 facing 2 state 0; 205 stage 3 facing 2 "
      "state 7; 248 claims 1,5; 328 claims 2,5; 408 claims 3,5; ";
  // No crossing: on to the end of the line though she has gone; the grinding only while it slides.
  EXPECT_EQ(TrollCorridor({{0, 4}, {0, 6}}, true),
            start +
                "488 claims 4,5; 568 claims 5,5; 648 claims 6,5; 727 claims 7,5; 751 stage 0 facing 2 state 0; "
                "closes at 6.8413,5; grinding 205 audio_play_sound 751 audio_stop_sound");
  // A crossing at column 3 (the start square's sides never count): she has gone, so it stops.
  EXPECT_EQ(TrollCorridor({{0, 4}, {0, 6}, {3, 4}}, true),
            start +
                "432 stage 0 facing 2 state 0; closes at 2.85188,5; grinding 205 audio_play_sound 432 "
                "audio_stop_sound");
  // She is still ahead: on through the crossing and onto her square.
  EXPECT_EQ(TrollCorridor({{0, 4}, {0, 6}, {3, 4}}, false),
            start + "488 claims 4,5; 568 claims 5,5; 649 heroine state 10; ");
}

namespace {

// The troll's cycle for 500 steps, or until it has opened twice.
std::string Cycle(const std::function<void()>& board, const std::function<void()>& cast) {
  Options options;
  options.board = board;
  options.cast = cast;
  return Play(options, [](int frame, std::string& out) {
    static Watch watch;
    static int openings = 0;
    if (Slot(g_troll, kSlot_localState) == 2 && watch.stage != 2) ++openings;
    watch(frame, out);
    return frame < 500 && openings < 2;
  });
}

}  // namespace

TEST(RockTrollTest, LooksOnlyAlongItsRowAndColumnAndClosesAgainWhenTheWayIsBlocked) {
  // Diagonal to it she is never charged.
  EXPECT_EQ(Cycle([] {},
                  [] {
                    g_trollHeroine = Heroine(3, 8, 60);
                    g_troll = Spawn(res::obj_mapBlockHead, 0, 5, 60);
                  }),
            "1 stage 0 facing 2 state 4; 42 stage 1 facing 2 state 0; ");
  // In its column above it: it faces 1; the square ahead is five units higher, so it closes again
  // at once and looks again 120 steps after it has closed.
  EXPECT_EQ(
      Cycle([] { Set(Cell(2, 4), kSlot_elevation, 5); },
            [] {
              g_trollHeroine = Heroine(2, 0, 60);
              g_troll = Spawn(res::obj_mapBlockHead, 2, 5, 60);
            }),
      "1 stage 0 facing 2 state 4; 42 stage 1 facing 2 state 0; 161 stage 2 facing 1 state 0; 205 stage 0 facing 1 "
      "state 0; 246 stage 1 facing 1 state 0; 365 stage 2 facing 1 state 0; ");
  // She stands on its own square (both rules hold): it faces 0, where nothing lies, and closes.
  EXPECT_EQ(
      Cycle([] { Remove(0, 5); },
            [] {
              g_troll = Spawn(res::obj_mapBlockHead, 1, 5, 60);
              Set(g_troll, kSlot_BlockOwner, 0);
              Set(Cell(1, 5), kSlot_OwnedBy, kNoone);
              g_trollHeroine = Heroine(1, 5, 60);
            }),
      "1 stage 0 facing 2 state 4; 42 stage 1 facing 2 state 0; 161 stage 2 facing 0 state 0; 205 stage 0 facing 0 "
      "state 0; 246 stage 1 facing 0 state 0; 365 stage 2 facing 0 state 0; ");
}
