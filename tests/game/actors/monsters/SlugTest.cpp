// The slug: its crawl, its meals of bloomed squares, its slides, and the blast it leaves when it
// dies: whom the blast kills and spares, the squares it spoils, and the chain a row of slugs makes.
#include <gtest/gtest.h>

#include <vector>

#include "MonsterWorldFixture.h"

using namespace monster_world;

namespace {

CInstance* g_slug = nullptr;
CInstance* g_slugHeroine = nullptr;

// A slug on a bloomed square with the heroine further down its column: its meal, and the crawl
// after it.
std::string Meal(double speed) {
  Options options;
  options.speed = speed;
  options.board = [] { Set(Cell(2, 2), kSlot_Bloomed, 1); };
  options.cast = [speed] {
    g_slugHeroine = Heroine(2, 10, speed);
    g_slug = Spawn(res::obj_mapMuncher, 2, 2, speed);
  };
  return Play(options, [](int frame, std::string& out) {
    static double state = 0;
    const double s = Slot(g_slug, kSlot_currentState);
    if (s != state) out += std::to_string(frame) + " state " + N(s) + "; ";
    state = s;
    if (frame == 3) out += "square bloomed " + N(Slot(Cell(2, 2), kSlot_Bloomed)) + "; ";
    if (Slot(g_slug, kSlot_MoveCount) > 0) {
      out += "crawls (" + N(Slot(g_slug, kSlot_MoveSteps)) + " steps a square) toward " +
             Where(Find(Slot(g_slug, kSlot_destinationTile)));
      return false;
    }
    return frame < 300;
  });
}

}  // namespace

TEST(SlugTest, EatsTheBloomOfItsSquareInAMealOfSixtyStepsAtAnySpeedThenCrawlsOn) {
  // The meal's 60 steps count down from the step after it starts; the square loses its bloom in
  // its own End Step.
  EXPECT_EQ(Meal(60), "2 state 3; square bloomed 0; 63 state 1; crawls (45 steps a square) toward 2,3");
  EXPECT_EQ(Meal(30), "2 state 3; square bloomed 0; 63 state 1; crawls (22.5 steps a square) toward 2,3");
}

namespace {

std::vector<CInstance*> g_cast;
CInstance* g_explosion = nullptr;

// A chomper held where it stands.
CInstance* Still(int object, int c, int r) {
  CInstance* const actor = Spawn(object, c, r, 60);
  Set(actor, kSlot_AutoMove, 0);
  return actor;
}

// The state of each of the cast, by where it started.
std::string SlugStates(const std::vector<std::pair<const char*, CInstance*>>& named) {
  std::string text;
  for (const auto& [name, actor] : named) {
    const double state = Find(Id(actor)) ? Slot(actor, kSlot_currentState) : -1;
    text += std::string(name) + (state >= 10 ? " hit" : " spared") + ", ";
  }
  return text;
}

// A slug facing east at (5, 5) dies and blasts the board around it: chompers on the square
// behind it (4, 5), east (6, 5), south (5, 6), on the diagonal (6, 6) and two east (7, 5) but
// standing 5 units beyond that square's centre, two behind (3, 5); the heroine north (5, 4);
// a destroyed instance named as the owner of (4, 4). Every square around is bloomed.
std::string Blast(bool levelFinished) {
  static bool finished = false;
  finished = levelFinished;
  Options options;
  options.board = [] {
    for (int c = 2; c <= 8; ++c) {
      for (int r = 2; r <= 8; ++r) Set(Cell(c, r), kSlot_Bloomed, 1);
    }
    SetGlobal(kGlobal_mapSquaresTotal, 100);
    SetGlobal(kGlobal_mapSquaresTouched, finished ? 100 : 49);
  };
  options.cast = [] {
    g_slugHeroine = Heroine(5, 4, 60);
    g_cast = {Still(res::obj_mapAlien, 4, 5), Still(res::obj_mapAlien, 6, 5), Still(res::obj_mapAlien, 5, 6),
              Still(res::obj_mapAlien, 6, 6), Still(res::obj_mapAlien, 7, 5), Still(res::obj_mapAlien, 3, 5)};
    SetXY(g_cast[4], X(g_cast[4]) + 5, Y(g_cast[4]));
    g_slug = Still(res::obj_mapMuncher, 5, 5);
    Set(g_slug, kSlot_Facing, 2);
    const double gone = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
    gm::Call(g_builtin_instance_destroy, Find(gone), Find(gone));
    Set(Cell(4, 4), kSlot_OwnedBy, gone);
    Script(kEntry_ozl_Script_KillObject, g_slugHeroine, {Id(g_slug)});
  };
  return Play(options, [](int frame, std::string& out) {
    static int made = 0, firstHit = 0;
    // Held 5 units beyond its square's centre: 37 from the blast's, out of its reach.
    if (Find(Id(g_cast[4]))) SetXY(g_cast[4], X(Cell(7, 5)) + 5, Y(Cell(7, 5)));
    CInstance* const explosion = GameRun_First(res::obj_isoExplosion);
    if (explosion && !made) {
      made = frame;
      g_explosion = explosion;
      out += "blast at step " + std::to_string(frame) + " facing " + N(Slot(explosion, kSlot_Facing)) + " speed " +
             N(Builtin(explosion, "image_speed")) + "; ";
    }
    if (made && !firstHit && Slot(g_cast[1], kSlot_currentState) >= 10) {
      firstHit = frame;
      out += "first kill " + std::to_string(frame - made) + " steps on, at frame " +
             N(Builtin(explosion, "image_index")) + " of " + N(Builtin(explosion, "image_number")) + "; ";
    }
    if (made && !explosion) {
      out += "gone " + std::to_string(frame - made) + " steps on; ";
      out += SlugStates({{"behind", g_cast[0]},
                         {"east", g_cast[1]},
                         {"south", g_cast[2]},
                         {"diagonal", g_cast[3]},
                         {"two east and off", g_cast[4]},
                         {"two behind", g_cast[5]},
                         {"heroine", g_slugHeroine}});
      out += "bloom left:";
      for (const auto& [c, r] : std::vector<std::pair<int, int>>{{5, 5}, {6, 5}, {5, 6}, {4, 5}, {7, 5}})
        out += " " + std::to_string(c) + "," + std::to_string(r) + "=" + N(Slot(Cell(c, r), kSlot_Bloomed));
      return false;
    }
    return frame < 300;
  });
}

}  // namespace

TEST(SlugTest, ItsBlastKillsAroundItButSparesTheHeroineAndWhatLiesBehindAndSpoilsOnlyAnUnfinishedLevel) {
  // Harmless for its first quarter, gone at its last frame (28 steps at a quarter frame a step).
  const std::string timing =
      "blast at step 2 facing 2 speed 0.25; first kill 10 steps on, at frame 2.5 of 8; gone 28 steps on; ";
  const std::string hits =
      "behind spared, east hit, south hit, diagonal hit, two east and off spared, two behind spared, heroine spared, ";
  EXPECT_EQ(Blast(false), timing + hits + "bloom left: 5,5=0 6,5=0 5,6=0 4,5=1 7,5=1");
  EXPECT_EQ(Blast(true), timing + hits + "bloom left: 5,5=1 6,5=1 5,6=1 4,5=1 7,5=1");
}

TEST(SlugTest, FiveSlugsInARowGoOffOutwardOneAfterAnother) {
  Options options;
  options.cast = [] {
    g_cast.clear();
    for (int c = 2; c <= 6; ++c) g_cast.push_back(Still(res::obj_mapMuncher, c, 8));
    Script(kEntry_ozl_Script_KillObject, g_cast[0], {Id(g_cast[0])});
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    // The slugs by id: a destroyed one's instance is freed.
    static std::vector<double> ids;
    if (ids.empty()) {
      for (CInstance* slug : g_cast) ids.push_back(Id(slug));
    }
    static std::vector<double> states(5, 0);
    for (int i = 0; i < 5; ++i) {
      CInstance* const slug = Find(ids[i]);
      const double s = slug ? Slot(slug, kSlot_currentState) : -1;
      if (s == 10 && states[i] != 10)
        out += "slug " + std::to_string(i + 2) + " dies at " + std::to_string(frame) + " facing " +
               N(Slot(slug, kSlot_Facing)) + "; ";
      states[i] = s;
    }
    const int blasts = static_cast<int>(GameRun_Instances(res::obj_isoExplosion).size());
    return frame < 200 || blasts > 0;
  });
  // Each blast turns its neighbour ahead to face away from it and reaches one square further by
  // distance, so the chain runs east.
  EXPECT_EQ(
      report,
      "slug 2 dies at 2 facing 2; slug 3 dies at 12 facing 2; slug 4 dies at 12 facing 2; slug 5 dies at 22 facing "
      "2; slug 6 dies at 22 facing 2; ");
}

// Thrown into an owned square (as the heroine does when the square before her is taken).
TEST(SlugTest, ASlideRefusedByAnOwnedSquareKillsTheSlugAndTheOwner) {
  Options options;
  options.cast = [] {
    g_slug = Still(res::obj_mapMuncher, 2, 2);
    g_cast = {Still(res::obj_mapAlien, 3, 2)};
    Set(g_slug, kSlot_currentState, 7);
    Set(g_slug, kSlot_Facing, 2);
    Set(g_slug, kSlot_destinationTile, Id(Cell(3, 2)));
    Script(kEntry_ozl_Script_SetupMoveToDestination, g_slug);
    Set(g_slug, kSlot_forcedDirection, 2);
    Set(g_slug, kSlot_AutoMove, 1);
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    static double tile = kNoone;
    if (frame == 1) out += "slides a square in " + N(Slot(g_slug, kSlot_MoveCount)) + " steps; ";
    if (Slot(g_slug, kSlot_currentTile) != tile)
      out += std::to_string(frame) + " on " + Where(Find(Slot(g_slug, kSlot_currentTile))) + "; ";
    tile = Slot(g_slug, kSlot_currentTile);
    static int died = 0;
    if (!died && Slot(g_slug, kSlot_currentState) >= 10) {
      died = frame;
      out += std::to_string(frame) + " slug dies; ";
    }
    if (died && frame == died + 2) {
      out += "the chomper's state " + N(Slot(g_cast[0], kSlot_currentState)) + ", blasts " +
             std::to_string(GameRun_Instances(res::obj_isoExplosion).size());
      return false;
    }
    return frame < 200;
  });
  EXPECT_EQ(report, "slides a square in 8 steps; 1 on 2,2; 8 slug dies; the chomper's state 10, blasts 1");
}

TEST(SlugTest, TheHeroineLiftsASlugOnlyFromBehind) {
  std::string all;
  for (const int slugFacing : {2, 0, 1}) {
    Options options;
    options.cast = [slugFacing] {
      g_slugHeroine = Heroine(2, 2, 60);
      Set(g_slugHeroine, kSlot_Facing, 2);
      Set(g_slugHeroine, kSlot_DesiredFacing, 2);
      g_slug = Still(res::obj_mapMuncher, 3, 2);
      Set(g_slug, kSlot_Facing, slugFacing);
      // The action pressed for one step.
      SetGlobal(kGlobal_ControlCode, 16);
    };
    all += "slug facing " + std::to_string(slugFacing) + ": " + Play(options, [](int frame, std::string& out) {
             if (frame > 1) SetGlobal(kGlobal_ControlCode, 0);
             if (frame < 4) return true;
             out = Slot(g_slug, kSlot_CarriedBy) == Id(g_slugHeroine) ? "lifted; " : "not lifted; ";
             return false;
           });
  }
  // Facing away from her she is behind it; facing her she is not; facing across her line only
  // its own axis counts, and she is level with it there, which counts as behind.
  EXPECT_EQ(all, "slug facing 2: lifted; slug facing 0: not lifted; slug facing 1: lifted; ");
}
