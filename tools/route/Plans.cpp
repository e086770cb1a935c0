// The levels' plans, as data: each level's goals with why they are there.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "GameAssets.h"
#include "GameReferences.h"
#include "route/Plan.h"

namespace route {
namespace {

// ogre_slug_dead_ends: the ledge squares beside the inner ends of the tracks other than the
// bottom one, and the way each track leaves its ledge.
const std::vector<std::pair<Cell, int>> kTrackEnds = {{{19, 19}, 2}, {{19, 10}, 1}, {{10, 10}, 0}};

// rock_grid: the track left of the bollard (20,21), and the bollard: the half the ogres are shut in.
std::vector<Cell> RockGridWestTrack() {
  std::vector<Cell> cells{{20, 21}, {10, 20}};  // (10,20): reached only from the track, the troll above it
  for (int c = 10; c <= 19; ++c) cells.push_back({c, 21});
  for (const int r : {24, 27, 30}) {
    for (int c = 10; c <= 18; ++c) cells.push_back({c, r});
  }
  for (const int c : {10, 14, 18}) {
    for (const int r : {22, 23, 25, 26, 28, 29}) cells.push_back({c, r});
  }
  return cells;
}

// The plans, one a level that needs more than the bare one, in level order: cats onto switches
// in order, then the bloom, the fruit and the exit. Each field is named; what a goal leaves out
// keeps its default (see Goal). A plan's room comes from the room files, by the level's name.
// The table keeps a goal to a line where it fits, which clang-format would spread over a line a
// field.
// clang-format off
const std::vector<Plan> kPlans = {
  {
    .level = "opening_level",
    .originX = 688,
    .originY = 1112,
    .goals = {
        {.kind = GoalKind::kLift, .from = {11, 17}, .facing = 2, .budget = 2400, .what = "lift the cat of (12,17)"},
        {.kind = GoalKind::kDrop, .from = {17, 10}, .budget = 1800, .what = "set it on the switch (16,10)"},
        {.kind = GoalKind::kLift, .from = {21, 10}, .facing = 2, .budget = 900, .what = "lift the cat of (22,10)"},
        {.kind = GoalKind::kDrop, .from = {23, 9}, .facing = 3, .budget = 900, .what = "set it on the switch (23,10)"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .earlier = {.farDrops = true, .settleFirst = true},  // as its record was made
  },
  {
    .level = "ogre_intro",
    .originX = 112,
    .originY = 128,
    .goals = {
        {.kind = GoalKind::kLift, .from = {1, 10}, .facing = 2, .budget = 2400, .what = "lift the cat of (2,10)"},
        {.kind = GoalKind::kDrop, .from = {3, 10}, .budget = 1800, .what = "set it back on (2,10) once bloomed"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .earlier = {.settleFirst = true, .looseWalkers = true},  // as its record was made
  },
  {
    .level = "slugs_and_apples",
    .originX = 112,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the other slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it too: no slug is left to eat the blooms"},
        {.kind = GoalKind::kLift, .from = {3, 2}, .budget = 2400, .what = "lift the cat of (2,2)"},
        {.kind = GoalKind::kDrop, .from = {2, 3}, .facing = 1, .budget = 1800,
         .what = "set it back on (2,2) once bloomed"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    // The record was made before the walkers' ways were known, before she acted at once, before
    // she followed a slug walking away, and before a repeated failure backed off at once.
    .earlier = {.settleFirst = true, .looseWalkers = true, .liftStanding = true, .backOffSlowly = true},
  },
  {
    .level = "ogres_and_bats",
    .originX = 56,
    .originY = 176,
    .goals = {
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600,
         .what = "launch it: left alone it eats the blooms of the middle ring"},
        {.kind = GoalKind::kLift, .from = {10, 7}, .budget = 2400, .what = "lift the cat of (9,7)"},
        {.kind = GoalKind::kDrop, .from = {9, 8}, .facing = 1, .budget = 1800,
         .what = "set it back on (9,7) once bloomed"},
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square"},
        // No fruit round: the last fruit lie on the bats' rings, where a bat holds her for an
        // ogre to catch.
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
  },
  {
    .level = "rock_intro",
    .originX = 112,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .earlier = {.looseWalkers = true},  // as its record was made
  },
  {
    .level = "ogreMound",
    .originX = 112,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .earlier = {.looseWalkers = true, .backOffSlowly = true},  // as its record was made
  },
  {
    .level = "ogre_rings",
    .originX = 104,
    .originY = 176,
    .goals = {
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .keepAway = true,
  },
  {
    .level = "slugs_and_bollards",
    .originX = 104,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the slug of the middle block from behind",
         .object = res::obj_mapMuncher, .cells = {{4, 5}}},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLift, .from = {0, 4}, .facing = 3, .budget = 2400, .what = "lift the cat of (0,5)"},
        {.kind = GoalKind::kDrop, .from = {5, 7}, .facing = 2, .budget = 1800,
         .what = "set it on the switch (6,7): both group 0 bollards fall, the trapped slugs come out"},
        {.kind = GoalKind::kGoTo, .from = {5, 7}, .budget = 600, .what = "wait for the bollards' fall", .settle = 60},
        // The released slugs crawl about the left side and the ogre's track: she waits on the
        // pad, which none of them climbs to, and lifts those that come within two squares of it.
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it (its blast may take others)"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        // Two more in case a blast missed: none may be left behind her to eat the left side's
        // blooms while she is on the right (these end at once with no slug left on this side).
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift any slug left on this side",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift any slug left on this side",
         .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        // The cat on the switch walls the corridor to the right off: the left side first.
        {.kind = GoalKind::kBloomAll, .budget = 6000, .what = "bloom every square left of the cat", .reach = true},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit left of the cat", .reach = true},
        // She carries the cat over the switch (the bollards rise behind her) and sets it back
        // from the corridor's side: the bollards fall again with her past the cat.
        // Only while no monster is within four squares of the corridor's middle (9,7): with the
        // cat set back behind her she has no way out of it but forward.
        {.kind = GoalKind::kLift, .from = {5, 7}, .facing = 2, .budget = 2400,
         .what = "lift the cat off the switch (6,7) once the corridor is calm", .to = {9, 7}, .calm = 4},
        {.kind = GoalKind::kDrop, .from = {7, 7}, .budget = 1800,
         .what = "set it back on the switch from the corridor"},
        {.kind = GoalKind::kGoTo, .from = {7, 7}, .budget = 600, .what = "wait for the bollards' fall", .settle = 60},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a slug of the right block from behind",
         .object = res::obj_mapMuncher, .reach = true},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the last slug from behind",
         .object = res::obj_mapMuncher, .reach = true},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it: no slug is left to eat the blooms"},
        // The cat of the right block stands on a square to bloom, in the troll's row.
        {.kind = GoalKind::kLift, .from = {15, 4}, .facing = 3, .budget = 1800,
         .what = "lift the cat of (15,5) from above"},
        {.kind = GoalKind::kGoTo, .from = {15, 5}, .budget = 600, .what = "bloom its square"},
        // Set back on (15,5) it would wall off (13,5) and (14,5) with the troll in their row.
        {.kind = GoalKind::kDrop, .from = {15, 3}, .facing = 2, .budget = 600,
         .what = "set it on the bloomed (16,3), out of the way"},
        {.kind = GoalKind::kBloomAll, .budget = 6000, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .timed = true,  // the ogre's track and the slugs' crawls are timed, not kept a square from
    .trollLines = true,
  },  // she works beside the troll's column: its open lines are kept off
  {
    .level = "ogres_and_cats_2",
    .originX = 96,
    .originY = 200,
    .goals = {
        {.kind = GoalKind::kLift, .from = {12, 13}, .facing = 3, .budget = 1200, .what = "lift the cat of (12,14)"},
        {.kind = GoalKind::kDrop, .from = {13, 14}, .budget = 1200, .what = "set it back on (12,14) once bloomed"},
        {.kind = GoalKind::kLift, .from = {10, 9}, .budget = 2400, .what = "lift the cat of (9,9)"},
        {.kind = GoalKind::kDrop, .from = {8, 9}, .facing = 2, .budget = 1200,
         .what = "set it back on (9,9) once bloomed"},
        {.kind = GoalKind::kLift, .from = {9, 4}, .facing = 1, .budget = 2400, .what = "lift the cat of (9,3)"},
        {.kind = GoalKind::kDrop, .from = {9, 2}, .facing = 3, .budget = 1200,
         .what = "set it back on (9,3) once bloomed"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        // The fruit of the bonus fillers lands on the ogres' track: she leaves it.
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .timed = true,
  },  // four ogres walk the one track grid: their walks are timed, not kept a square from
  {
    .level = "into_to_bats",
    .originX = 88,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kLift, .from = {6, 0}, .facing = 3, .budget = 2400, .what = "lift the cat of (6,1)"},
        {.kind = GoalKind::kDrop, .from = {6, 2}, .facing = 1, .budget = 1800,
         .what = "set it back on (6,1) once bloomed"},
        {.kind = GoalKind::kLift, .from = {12, 2}, .facing = 1, .budget = 2400, .what = "lift the cat of (12,1)"},
        {.kind = GoalKind::kDrop, .from = {10, 0}, .budget = 1800, .what = "set it on the bloomed (9,0)"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .batLines = false,  // no bats' lines
    .refuges = false,  // no refuges
    .trollWaits = true,
  },  // the rock troll slides along rows she must cross: she does not wait in its lines
  {
    .level = "ogres_and_cats",
    .originX = 104,
    .originY = 200,
    .goals = {
        // Finishes in one try in the random state of the whole-game run; other random states
        // were not seen to finish.
        // No ogre comes onto the plain squares of the bottom row and the left column: she blooms
        // them first while the slug crawls to her from the top-right block over the ring.
        {.kind = GoalKind::kBloomArea, .from = {0, 15}, .budget = 2400, .what = "bloom the bottom row", .to = {11, 16}},
        {.kind = GoalKind::kBloomArea, .from = {0, 7}, .budget = 2400,
         .what = "bloom the left column and the exit's cross", .to = {1, 16}},
        // The slug eats its way west along the bloomed bottom row: she waits beside (9,16), on
        // (9,15) where no ogre comes, and lifts it from the side while it eats there.
        {.kind = GoalKind::kAwaitActor, .from = {9, 15}, .budget = 4800,
         .what = "wait beside (9,16) for the slug to eat there", .object = res::obj_mapMuncher, .cells = {{9, 16}}},
        {.kind = GoalKind::kLiftMonster, .budget = 600, .what = "lift the slug from the side while it eats",
         .object = res::obj_mapMuncher},
        // Two ogres circling the ring close it from both ends: the slug sent along its row 16
        // takes one of them, and she blooms the ring behind the other.
        {.kind = GoalKind::kLaunchAt, .from = {11, 16}, .facing = 2, .budget = 3600,
         .what = "send it along the ring's row 16 once an ogre is on it", .object = res::obj_mapMarcher},
        // The rest region by region, so that a failure is retried near it.
        {.kind = GoalKind::kBloomArea, .from = {12, 10}, .budget = 2400, .what = "bloom the ring", .to = {18, 16},
         .timed = true},
        {.kind = GoalKind::kBloomArea, .from = {18, 7}, .budget = 1200,
         .what = "bloom the plain squares above the ring", .to = {18, 9}, .timed = true},
        {.kind = GoalKind::kBloomArea, .from = {12, 0}, .budget = 9000,
         .what = "bloom the top-right block, its ogres' bounces timed", .to = {18, 6}, .timed = true},
        // Its foot (row 14) waits for the last bloom: the troll comes to rest there.
        {.kind = GoalKind::kBloomArea, .from = {7, 2}, .budget = 8400, .what = "bloom the ladder above its foot",
         .to = {9, 13}, .timed = true},
        {.kind = GoalKind::kBloomArea, .from = {2, 8}, .budget = 3600, .what = "bloom the ladder's left loop",
         .to = {6, 10}, .timed = true, .trollLines = true},
        // The staircase's two jumpers rest after every square and come at her at every junction,
        // so they wait wherever she comes in from: working on the ladder's left she has drawn them
        // to its lower left corner, and she comes in at the other, (6,0), from the top row.
        {.kind = GoalKind::kBloomArea, .from = {7, 0}, .budget = 1800, .what = "bloom the top row", .to = {11, 1},
         .timed = true},
        {.kind = GoalKind::kBloomArea, .from = {0, 0}, .budget = 3600, .what = "bloom the staircase", .to = {6, 6},
         .timed = true},
        // The cat on (2,14) is the one way out of the loop of plain squares the chomper walks:
        // it stays there while she blooms the rest, then she sets it aside and races the
        // chomper round its loop.
        {.kind = GoalKind::kBloomAll, .budget = 4800,
         .what = "bloom every square but the chomper's loop and the cat's square: the ladder's left loop",
         .cells = {{2, 12}, {3, 12}, {4, 12}, {5, 12}, {2, 13}, {5, 13}, {2, 14}, {3, 14}, {4, 14}, {5, 14}}},
        {.kind = GoalKind::kLift, .from = {1, 14}, .facing = 2, .budget = 2400, .what = "lift the cat of (2,14)"},
        // Set on (0,14) it would shut the left column, her only short way back up to the exit.
        {.kind = GoalKind::kDrop, .from = {0, 15}, .facing = 3, .budget = 600,
         .what = "set it in the bloomed corner (0,16), off the way to the exit"},
        {.kind = GoalKind::kBloomAll, .budget = 3600, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .keepAway = 2,  // nine ogres on track corridors: routes keep two squares from them where they can
    .race = true,
  },
  {
    .level = "ogre_and_chomper",
    .originX = 88,
    .originY = 208,
    .goals = {
        // The chomper is shut in the top-right hook (8,2)-(11,2), closed at (8,5) by the
        // second cat. She carries the first cat there, blooms the hook and the row (9,5)-(11,5)
        // below it, and shuts herself into that row with the cat on (11,5): from (9,5) she
        // draws the chomper into the hook by whichever way it comes round to (12,2). Once it
        // is in, she takes the cat up again and sets it on (11,2) from (12,2), behind it; the
        // corner (12,1) is her way out that no ogre reaches. At the end the second cat is
        // lifted and set back while the chomper is at the hook's far end, so (8,5) blooms.
        {.kind = GoalKind::kLift, .from = {0, 0}, .facing = 3, .budget = 600, .what = "lift the cat of (0,1)"},
        {.kind = GoalKind::kGoTo, .from = {0, 1}, .budget = 600, .what = "bloom its square"},
        {.kind = GoalKind::kGoTo, .from = {12, 1}, .budget = 3600, .what = "carry it to the top-right corner"},
        {.kind = GoalKind::kBloomArea, .from = {8, 2}, .budget = 2400,
         .what = "bloom the hook and the column beside it", .to = {12, 4}},
        {.kind = GoalKind::kBloomArea, .from = {9, 5}, .budget = 2400, .what = "bloom the row below the hook",
         .to = {12, 5}},
        {.kind = GoalKind::kDrop, .from = {10, 5}, .facing = 2, .budget = 1200,
         .what = "set the cat on (11,5): the row is shut, the cats at both ends"},
        // The ogre of the right side must not be on her way up to (12,2) meanwhile.
        {.kind = GoalKind::kAwaitMonster, .from = {9, 5}, .budget = 6000,
         .what = "wait there until the chomper goes into the hook", .object = res::obj_mapAlien,
         .cells = {{11, 2}, {10, 2}, {9, 2}, {8, 2}}, .clearTo = {12, 2}},
        {.kind = GoalKind::kLift, .from = {10, 5}, .facing = 2, .budget = 300, .what = "take the cat up again"},
        {.kind = GoalKind::kDrop, .from = {12, 2}, .budget = 900,
         .what = "set it on (11,2): the chomper is shut in the hook"},
        // Both ways out of the corner are ogres' track. The top ogre, walking west past (6,0)
        // with her east of it, takes the spoke down; while it walks to the spoke's end and back
        // she passes (6,0), and it follows her west too late.
        {.kind = GoalKind::kAwaitMonster, .from = {11, 0}, .budget = 2400,
         .what = "wait in the corner until the top ogre walks down its spoke", .object = res::obj_mapMarcher,
         .cells = {{6, 1}, {6, 2}}, .heading = 3},
        {.kind = GoalKind::kGoTo, .from = {1, 0}, .budget = 600, .what = "go west along row 0 behind it"},
        // The top spoke is left for later: going for it from the row, she meets its ogre.
        {.kind = GoalKind::kBloomAll, .budget = 9000,
         .what = "bloom every square but the second cat's (8,5) and the top spoke",
         .cells = {{8, 5}, {6, 1}, {6, 2}, {6, 3}, {6, 4}}},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit", .reach = true},
        // With her below the spoke, its ogre coming up out of it turns west (a tie) and walks to
        // the row's end and back: time to walk up the spoke and down again.
        {.kind = GoalKind::kAwaitMonster, .from = {6, 5}, .budget = 2400,
         .what = "wait below the top spoke until its ogre walks west along row 0", .object = res::obj_mapMarcher,
         .cells = {{5, 0}, {4, 0}}, .heading = 0},
        {.kind = GoalKind::kGoTo, .from = {6, 1}, .budget = 300, .what = "bloom the spoke up to (6,1)"},
        {.kind = GoalKind::kGoTo, .from = {6, 5}, .budget = 300,
         .what = "and go back down before the ogre comes round"},
        {.kind = GoalKind::kAwaitMonster, .from = {7, 5}, .budget = 2400,
         .what = "wait until the chomper is at the hook's far end", .object = res::obj_mapAlien, .cells = {{10, 2}}},
        {.kind = GoalKind::kLift, .from = {7, 5}, .facing = 2, .budget = 300, .what = "lift the cat of (8,5)"},
        {.kind = GoalKind::kGoTo, .from = {8, 5}, .budget = 300, .what = "bloom its square"},
        {.kind = GoalKind::kDrop, .from = {7, 5}, .facing = 2, .budget = 300,
         .what = "set it back before the chomper comes round"},
        // The exit lies past the bottom ogre's row: from the bottom-left corner, she sets off
        // when it walks up its spoke (it takes the spoke with her west of it) and outruns it.
        {.kind = GoalKind::kAwaitMonster, .from = {1, 14}, .budget = 2400,
         .what = "wait in the bottom-left corner until the bottom ogre walks up its spoke",
         .object = res::obj_mapMarcher, .cells = {{6, 13}, {6, 12}}, .heading = 1},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
  },
  {
    .level = "rock_spiral",
    .originX = 88,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift the slug of the top left block from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kDrop, .from = {9, 1}, .facing = 3, .budget = 2400,
         .what = "throw it from the step (9,1) down into the garden, where the chompers gather below her"},
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift the slug of the bottom right block from behind",
         .object = res::obj_mapMuncher},
        // The chompers walk to the neighbouring square nearest her and never turn back: with her
        // on (9,17) they circle the ring round (13,13) for ever. From the step (7,17) they leave
        // it westward through the bottom middle ring and down the garden's way out (9,15).
        {.kind = GoalKind::kAwaitMonster, .from = {7, 17}, .budget = 2400,
         .what = "lure the chompers toward the garden's way out from the step (7,17)", .object = res::obj_mapAlien,
         .cells = {{10, 14}, {9, 14}}},
        // Then the slug is set down on the way out once a chomper is on it: the slide is refused
        // on its square and the blast takes it (and any beside it).
        {.kind = GoalKind::kLaunchAt, .from = {9, 17}, .facing = 1, .budget = 2400,
         .what = "throw it from the step (9,17) up into the garden once a chomper is on the way out",
         .object = res::obj_mapAlien},
        {.kind = GoalKind::kLift, .from = {17, 2}, .facing = 2, .budget = 2400, .what = "lift the cat of (18,2)"},
        {.kind = GoalKind::kDrop, .from = {18, 2}, .budget = 1800,
         .what = "carry it onto (18,2), which blooms, and set it back on (17,2)"},
        {.kind = GoalKind::kLift, .from = {1, 16}, .budget = 2400, .what = "lift the cat of (0,16)"},
        {.kind = GoalKind::kDrop, .from = {0, 16}, .facing = 2, .budget = 1800,
         .what = "carry it onto (0,16), which blooms, and set it back on (1,16)"},
        // (16,10) and (16,11) lie in the right troll's column, where it comes to rest: they are
        // left for last. She stands at the column's top end (16,2) while the troll slides up at
        // her, and leaves it before the troll arrives, so that it stops at a crossing high up;
        // then she walks up the column from its foot (16,16) to (16,11) and back down, well
        // ahead of the troll coming down after her.
        {.kind = GoalKind::kBloomAll, .budget = 9600, .what = "bloom every square but (16,10) and (16,11)",
         .cells = {{16, 10}, {16, 11}}},
        {.kind = GoalKind::kGoTo, .from = {15, 2}, .budget = 1800,
         .what = "go to the top row beside the right troll's column"},
        {.kind = GoalKind::kGoTo, .from = {16, 2}, .budget = 600,
         .what = "stand at the column's top end while the troll slides up at her", .settle = 240},
        {.kind = GoalKind::kGoTo, .from = {11, 1}, .budget = 600, .what = "leave the troll's lines before it arrives"},
        {.kind = GoalKind::kGoTo, .from = {16, 16}, .budget = 2400, .what = "go round to the column's foot"},
        {.kind = GoalKind::kGoTo, .from = {16, 11}, .budget = 300, .what = "walk up the column to (16,11)"},
        {.kind = GoalKind::kGoTo, .from = {15, 16}, .budget = 300,
         .what = "and back down out of it ahead of the troll"},
        {.kind = GoalKind::kBloomAll, .budget = 3600, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .trollLines = true,
  },  // the slugs' and cats' blocks lie beyond the trolls' columns: their open lines are kept off
  {
    .level = "ogre_slug_dead_ends",
    .originX = 144,
    .originY = 144,
    .goals = {
        // The plaza's halves meet only where the cats stand, beside the two triggers, and
        // through the pockets once a trigger holds their bollards down. The right cat goes to
        // the start's U for a while: the column it stood in is the way down to the slugs, and
        // both pockets stay shut.
        {.kind = GoalKind::kGoTo, .from = {16, 7}, .budget = 600,
         .what = "bloom the U's top row on the way to the right cat"},
        {.kind = GoalKind::kLift, .from = {17, 13}, .facing = 3, .budget = 2400, .what = "lift the cat of (17,14)"},
        {.kind = GoalKind::kDrop, .from = {16, 7}, .budget = 1800,
         .what = "set it on the bloomed (15,7), out of the way"},
        // Each ogre keeps to its dead-end track: a slug set down on the track's inner end from
        // the ledge beside it slides up the track into the ogre and both die. Four of the five
        // slugs go this way while the chompers are shut in, each down the nearest track that
        // still has its ogre.
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunchAt, .from = {10, 19}, .facing = 3, .budget = 2400,
         .what = "send it down the nearest track with an ogre, from its ledge", .object = res::obj_mapMarcher,
         .spots = kTrackEnds},
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunchAt, .from = {10, 19}, .facing = 3, .budget = 2400,
         .what = "send it down the nearest track with an ogre, from its ledge", .object = res::obj_mapMarcher,
         .spots = kTrackEnds},
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunchAt, .from = {10, 19}, .facing = 3, .budget = 2400,
         .what = "send it down the nearest track with an ogre, from its ledge", .object = res::obj_mapMarcher,
         .spots = kTrackEnds},
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunchAt, .from = {10, 19}, .facing = 3, .budget = 2400,
         .what = "send it down the nearest track with an ogre, from its ledge", .object = res::obj_mapMarcher,
         .spots = kTrackEnds},
        // With the last slug she stands on the left trigger, facing (12,13): the left chomper
        // comes out and, with the other cat still on (12,15), can only reach her over (12,13),
        // where the slug set down meets it.
        {.kind = GoalKind::kLiftActor, .budget = 2400, .what = "lift the last slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunchAt, .from = {12, 14}, .facing = 1, .budget = 3000,
         .what = "wait on the trigger (12,14) for the left chomper on (12,13)", .object = res::obj_mapAlien},
        {.kind = GoalKind::kLift, .from = {12, 14}, .facing = 3, .budget = 2400, .what = "lift the cat of (12,15)"},
        {.kind = GoalKind::kDrop, .from = {12, 13}, .facing = 3, .budget = 1800,
         .what = "set it on the trigger (12,14): the left pocket stays open"},
        {.kind = GoalKind::kBloomAll, .budget = 9600, .what = "bloom every square but the right pocket",
         .cells = {{20, 14}, {20, 15}, {21, 13}, {22, 13}, {23, 13}, {24, 13}, {24, 14}, {24, 15}, {21, 16}, {22, 16},
                   {23, 16}, {24, 16}}},
        {.kind = GoalKind::kLift, .from = {16, 7}, .budget = 2400, .what = "lift the cat of (15,7)"},
        {.kind = GoalKind::kDrop, .from = {17, 14}, .facing = 3, .budget = 1800,
         .what = "set it on the trigger (17,15): the right pocket opens"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom the right pocket, keeping from its chomper"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit", .reach = true},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .keepAway = 2,
  },
  {
    .level = "ogre_chase",
    .originX = 88,
    .originY = 48,
    .goals = {
        // Her first step presses the upper switches and lets the four upper ogres out; they
        // keep to track, so the map squares of the two gardens are a refuge from them. Each
        // garden's cat sits on the crossing of its refuge: it is set back one square once its
        // square has bloomed. The regions are bloomed one at a time, top to bottom. The ogres
        // circle the loops of track round the gardens and the plots and never turn back, so a
        // track square is gone to only when she can be back on map squares before they come
        // (escapes): short sorties from the gardens, the way down and the exit's ring.
        {.kind = GoalKind::kLift, .from = {23, 12}, .facing = 3, .budget = 2400,
         .what = "lift the cat of the right garden (23,13)"},
        {.kind = GoalKind::kDrop, .from = {23, 13}, .facing = 1, .budget = 1800,
         .what = "set it back on (23,12) once bloomed"},
        {.kind = GoalKind::kBloomArea, .from = {7, 0}, .budget = 4800,
         .what = "bloom the upper corridor and the right garden", .to = {26, 17}},
        {.kind = GoalKind::kLift, .from = {3, 14}, .facing = 3, .budget = 2400,
         .what = "lift the cat of the left garden (3,15)"},
        // Set down anywhere in the garden it would wall part of the refuge off from its ways out:
        // she carries it until the way down to the plots, and leaves it behind her there.
        {.kind = GoalKind::kBloomArea, .from = {0, 11}, .budget = 4800,
         .what = "bloom the lower corridor and the left garden, carrying the cat", .to = {19, 20}},
        {.kind = GoalKind::kDrop, .from = {2, 20}, .facing = 1, .budget = 1800,
         .what = "set the cat down on (2,19), behind her on the way down"},
        {.kind = GoalKind::kBloomAll, .budget = 6000,
         .what = "bloom every square: the plots below and the ring of the exit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .timed = true,
    .escapes = true,
  },
  {
    .level = "splitMound",
    .originX = 272,
    .originY = 168,
    .goals = {
        // The chomper cannot climb out of the low ground (the rims, the ramps' lowest squares
        // and the ground round the exit), and the jumpers keep to their ramps: the ramps, the
        // summit and the valley first, with only jumpers about, then the low ground.
        {.kind = GoalKind::kBloomAll, .budget = 9600,
         .what = "bloom the summit, the valley and the ramps, leaving the low ground",
         .cells = {{14, 1}, {14, 2}, {14, 3}, {14, 4}, {14, 5}, {13, 5}, {12, 5}, {11, 5}, {10, 5}, {1, 14}, {2, 14},
                   {3, 14}, {4, 14}, {5, 14}, {5, 13}, {5, 12}, {5, 11}, {5, 10}, {14, 0}, {13, 1}, {12, 2}, {11, 3},
                   {10, 4}, {9, 5}, {0, 14}, {1, 13}, {2, 12}, {3, 11}, {4, 10}, {5, 9}, {12, 6}, {12, 7}, {9, 6},
                   {9, 7}, {10, 7}, {11, 7}, {9, 8}, {11, 8}, {6, 9}, {7, 9}, {8, 9}, {9, 9}, {10, 9}, {11, 9},
                   {7, 10}, {9, 10}, {11, 10}, {7, 11}, {8, 11}, {9, 11}, {10, 11}, {6, 12}, {7, 12}}},
        // No monster reaches the valley: she waits there while the jumpers come to the ramps'
        // squares nearest it, away from the ways down to the low ground.
        {.kind = GoalKind::kGoTo, .from = {7, 7}, .budget = 1800, .what = "wait in the valley at (7,7)", .settle = 60},
        {.kind = GoalKind::kBloomAll, .budget = 9600, .what = "bloom the low ground, keeping from the chomper"},
        // No fruit round: the fruit of the bonus fillers lands on the ramps and the low ground,
        // in the monsters' ways.
        {.kind = GoalKind::kGoTo, .from = {7, 7}, .budget = 1800, .what = "wait in the valley at (7,7)", .settle = 60},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .timed = true,
  },  // the jumpers' rests and the chomper's walk are timed: she passes a resting jumper
  {
    .level = "chomper_man",
    .originX = 8,
    .originY = 0,
    .goals = {
        // Each slug paces a two-square ditch between a raised bollard and a switch too high
        // for it (and too deep for the chompers). From the switch she lifts it as it walks
        // away from her (from behind) and sets it down sliding along the ditch, where it
        // bursts at the first square that stops it; then the ditch can bloom.
        {.kind = GoalKind::kLift, .from = {12, 20}, .budget = 1500,
         .what = "lift the left slug from its switch as it walks away"},
        {.kind = GoalKind::kDrop, .from = {12, 20}, .budget = 300, .what = "set it sliding along its ditch"},
        // Both slugs go before the bloom: waiting on a switch for a slug to turn away is no
        // wait to make once the chompers are out hunting her.
        {.kind = GoalKind::kLift, .from = {21, 20}, .facing = 2, .budget = 1500,
         .what = "lift the right slug from its switch as it walks away"},
        {.kind = GoalKind::kDrop, .from = {21, 20}, .facing = 2, .budget = 300,
         .what = "set it sliding along its ditch"},
        {.kind = GoalKind::kBloomAll, .budget = 9600, .what = "bloom every square"},
        // No fruit round: the fruit left over lie where the chompers gather below her. The exit
        // lies past the corridor (23,23)-(23,24) or along column 25: she times the chompers' walks
        // rather than race them into a corridor they close from both ends.
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit, timing the chompers' walks", .timed = true},
    },
    .keepAway = 2,  // three chompers chase her: routes keep two squares from them where they can
    .race = true,
  },  // and race them: a corridor they close from both ends is no way to take
  {
    .level = "rock_circle",
    .originX = 8,
    .originY = 0,
    .goals = {
        {.kind = GoalKind::kBloomAll, .budget = 9600, .what = "bloom every square: 195, six trolls slow her"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .trollLines = true,
  },  // six rock trolls: their open lines are kept off
  {
    .level = "chomper_valley",
    .originX = 8,
    .originY = 0,
    .goals = {
        // Under a whole-game run's random state (shake 12) this finishes in one try, 9824 steps.
        {.kind = GoalKind::kBloomAll, .budget = 9600,
         .what = "bloom every square: 254, long ways round the ogres of the ring"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .timed = true,
  },  // the ogres' ring of track is the only way in and out: their walks are timed
  {
    .level = "towers",
    .originX = 0,
    .originY = 0,
    .goals = {
        {.kind = GoalKind::kBloomArea, .from = {11, 16}, .budget = 2400, .what = "bloom the top platform",
         .to = {15, 20}},
        {.kind = GoalKind::kAwait, .from = {13, 18}, .budget = 2400,
         .what = "hold its switch until the elevator (16,16) is up at 40 (stepping off it while the chomper passes)",
         .to = {16, 16}, .height = 40},
        {.kind = GoalKind::kGoTo, .from = {16, 16}, .budget = 900,
         .what = "board the elevator (16,16): off the switch it stayed up"},
        {.kind = GoalKind::kBloomArea, .from = {17, 16}, .budget = 2400,
         .what = "ride it down and bloom the right platform", .to = {25, 19}},
        {.kind = GoalKind::kAwait, .from = {19, 17}, .budget = 900,
         .what = "hold its switch until the elevator (22,20) is up at 20", .to = {22, 20}, .height = 20},
        {.kind = GoalKind::kGoTo, .from = {22, 20}, .budget = 900, .what = "board the elevator (22,20)"},
        {.kind = GoalKind::kBloomArea, .from = {15, 21}, .budget = 3600, .what = "ride it down and bloom the ground",
         .to = {25, 30}},
        {.kind = GoalKind::kAwait, .from = {19, 24}, .budget = 900,
         .what = "hold the ground's switch until the elevator (15,27) is down", .to = {15, 27}},
        {.kind = GoalKind::kGoTo, .from = {15, 27}, .budget = 900, .what = "board the elevator (15,27)"},
        {.kind = GoalKind::kBloomArea, .from = {11, 22}, .budget = 2400, .what = "ride it up and bloom the left block",
         .to = {14, 30}},
        {.kind = GoalKind::kAwait, .from = {12, 24}, .budget = 900,
         .what = "hold its switch until the elevator (15,27) is up at 20", .to = {15, 27}, .height = 20},
        {.kind = GoalKind::kGoTo, .from = {15, 27}, .budget = 900, .what = "board the elevator (15,27) again"},
        {.kind = GoalKind::kGoTo, .from = {16, 27}, .budget = 900, .what = "ride it down to the ground"},
        {.kind = GoalKind::kExit, .budget = 1800,
         .what = "take the exit (no fruit goal: fruit up on the platforms would take her back)"},
    },
  },
  {
    .level = "Level_1_1",
    .originX = 0,
    .originY = 0,
    .goals = {
        // Three slugs crawl the garden eating blooms: each is burst before the bloom.
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift another slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it too"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the last slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it: no slug is left to eat the blooms"},
        // Above the cat of (10,18), (10,15)-(10,17) is a dead end that a chomper closes from
        // (9,15): it is left for later with the cats' squares.
        {.kind = GoalKind::kBloomAll, .budget = 9600,
         .what = "bloom every square but the cats' and the dead end above (10,18)",
         .cells = {{12, 7}, {10, 18}, {10, 15}, {10, 16}, {10, 17}}},
        // Each cat is carried over its own square, which blooms. She lifts the cat of (10,18)
        // from its side in row 18 and, carrying it, walks up the column it closed, now open at
        // both ends, and sets it on (10,15) from (9,15). The cat beside the exit she carries on:
        // set back from (13,7), she would stand in a corridor it closes behind her, and its
        // square is the last to bloom, next to the exit, which then opens.
        {.kind = GoalKind::kLift, .from = {9, 18}, .facing = 2, .budget = 2400,
         .what = "lift the cat of (10,18) from its side"},
        {.kind = GoalKind::kGoTo, .from = {10, 18}, .budget = 600, .what = "bloom its square"},
        {.kind = GoalKind::kGoTo, .from = {10, 15}, .budget = 600,
         .what = "bloom the column above it, carrying the cat"},
        {.kind = GoalKind::kDrop, .from = {9, 15}, .facing = 2, .budget = 1800,
         .what = "set it on the bloomed (10,15) from the side"},
        {.kind = GoalKind::kLift, .from = {12, 6}, .facing = 3, .budget = 2400,
         .what = "lift the cat of (12,7) from above"},
        {.kind = GoalKind::kGoTo, .from = {12, 7}, .budget = 600,
         .what = "bloom its square, carrying the cat on to the exit"},
        {.kind = GoalKind::kBloomAll, .budget = 3600, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .race = true,
  },  // two chompers chase her and come back from their field: she races them
  {
    .level = "rock_grid",
    .originX = 8,
    .originY = 0,
    .goals = {
        // The ogres keep to track and walk toward her. Waiting beside the south switch she draws
        // all six into the western half (the track left of the bollard (20,21)) for a while
        // (steps 1100 to 1350 of this plan's run); the cat set on the switch then raises the
        // bollard and keeps them there.
        {.kind = GoalKind::kLift, .from = {19, 12}, .facing = 2, .budget = 2400, .what = "lift the cat of (20,12)"},
        {.kind = GoalKind::kGoTo, .from = {19, 24}, .budget = 3000,
         .what = "wait beside the south switch until the ogres are all west", .settle = 640},
        {.kind = GoalKind::kDrop, .from = {19, 24}, .facing = 2, .budget = 1800,
         .what = "set it on the south switch (20,24): the bollard rises"},
        {.kind = GoalKind::kBloomAll, .budget = 12000,
         .what = "bloom every square but the western track and the bollard", .cells = RockGridWestTrack ()},
        // The east blooms with no ogre in it. Then the cat comes off the switch and the ogres,
        // free again, come back out of the west toward her while she waits above the north
        // switch, until they are spread over both halves.
        {.kind = GoalKind::kLift, .from = {21, 24}, .budget = 2400,
         .what = "take the cat off the south switch from the east: the bollard falls"},
        {.kind = GoalKind::kGoTo, .from = {20, 17}, .budget = 3000,
         .what = "wait above the north switch while the ogres spread over both halves", .settle = 2000},
        // She came up from the switch facing north, and after the long wait the set-down comes
        // before her turn: the cat lands on (20,16) and the bollard stays down. The western
        // track is then bloomed with the ogres' walks timed, three or so on either side.
        {.kind = GoalKind::kDrop, .from = {20, 17}, .facing = 3, .budget = 1800,
         .what = "set the cat down (on (20,16), before she turns)"},
        {.kind = GoalKind::kBloomAll, .budget = 12000,
         .what = "bloom the western track; the bollard is left for the way to the exit", .cells = {{20, 21}}},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .timed = true,  // the ogres keep to their track grids: their walks are timed
    .trollLines = true,
  },  // four rock trolls: their open lines are kept off
  {
    .level = "batastophy",
    .originX = 8,
    .originY = 0,
    .goals = {
        // Each track band carries an ogre (band and side rings) and a bat (its row). The H's middle
        // (7 above the bands' 2) parts the chompers' ground: one chomper keeps to the top half,
        // the other to the bottom half, and each goes to the squares of its half nearest her. So
        // while she works one half's corner, the other half's chomper waits at the same side of
        // its half: the side rings are done corner by corner, each entered from the opposite
        // corner of the other half, where its own half's chomper was drawn away to.
        {.kind = GoalKind::kBloomArea, .from = {21, 15}, .budget = 3000,
         .what = "bloom the top-right rings and band ends", .to = {26, 21}},
        {.kind = GoalKind::kBloomArea, .from = {5, 25}, .budget = 3000,
         .what = "bloom the bottom-left rings and band ends", .to = {10, 31}},
        {.kind = GoalKind::kBloomArea, .from = {21, 25}, .budget = 3000,
         .what = "bloom the bottom-right rings and band ends", .to = {26, 31}},
        // Back up through the H: with her on its west end, the top chomper shuttles between the
        // dead ends (14,22) and (17,22) below the H; she climbs out west once it walks into the
        // east one.
        {.kind = GoalKind::kGoTo, .from = {14, 23}, .budget = 2400,
         .what = "stand on the H's west end, above both chompers"},
        {.kind = GoalKind::kAwaitMonster, .from = {14, 23}, .budget = 2400,
         .what = "wait for the top band's ogre to walk east, away from the top-left rings",
         .object = res::obj_mapMarcher, .cells = {{12, 17}, {13, 17}}, .heading = 2},
        {.kind = GoalKind::kAwaitMonster, .from = {14, 23}, .budget = 2400,
         .what = "wait for the top chomper to walk into the east dead end", .object = res::obj_mapAlien,
         .cells = {{17, 22}}, .heading = 1},
        // The top-left first: its upper ring is a loop hanging off (8,17), a trap with the top
        // chomper behind her and the band's ogre coming along row 17, so she goes while the
        // ogre walks east (its round trip takes some 800 steps) and the chomper is three
        // squares behind; the middle's many loops are where she can be chased.
        {.kind = GoalKind::kBloomArea, .from = {5, 15}, .budget = 3000,
         .what = "bloom the top-left upper ring and band", .to = {10, 17}},
        {.kind = GoalKind::kBloomArea, .from = {5, 18}, .budget = 3000,
         .what = "bloom the top-left lower ring and band", .to = {10, 21}},
        {.kind = GoalKind::kBloomArea, .from = {11, 13}, .budget = 4000, .what = "bloom the middle of the top half",
         .to = {20, 21}},
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square, keeping ahead of the monsters"},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit"},
        // Down to the exit through the H: the bottom chomper keeps below her side of the H. With
        // her on its west end, it goes west; once it is on the far west column (11) she crosses
        // to the east foot and goes down to the exit ahead of it.
        {.kind = GoalKind::kGoTo, .from = {14, 23}, .budget = 2400,
         .what = "stand on the H's west end, above the bottom chomper"},
        {.kind = GoalKind::kAwaitMonster, .from = {14, 23}, .budget = 2400,
         .what = "wait for the bottom chomper to go west, to column 11", .object = res::obj_mapAlien,
         .cells = {{11, 25}, {11, 26}, {11, 27}}},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .race = true,
    .batLines = true,  // each bat keeps to its row: only its flight is kept ahead of
    .refuges = true,
  },  // she runs for the high ground the chompers cannot climb to
  {
    .level = "SeeSaw",
    .originX = 0,
    .originY = 8,
    .goals = {
        // The chompers cannot climb out of their gardens, which meet only over the four bollards
        // of column 17; any switch held raises them all. She waits beside a switch, carrying the
        // cat, until every chomper has come into the garden on her side, and sets the cat on the
        // switch: the other garden is hers. Then the same again on the other side.
        {.kind = GoalKind::kLift, .from = {8, 18}, .facing = 3, .budget = 1200,
         .what = "lift the cat of (8,19) from the switch (8,18)"},
        {.kind = GoalKind::kAwaitAll, .from = {8, 19}, .budget = 6000,
         .what = "wait below the switch until every chomper is in the left garden", .object = res::obj_mapAlien,
         .cells = {{10, 14}, {16, 32}}},
        {.kind = GoalKind::kDrop, .from = {8, 19}, .facing = 1, .budget = 600,
         .what = "set the cat on the switch (8,18): the bollards shut the chompers in"},
        // The slugs pace the edges' corridors (8,20)-(8,26) and (26,20)-(26,26), eating blooms;
        // an ogre paces each L of track in the frame's corners, which have no way round it. Each
        // slug is carried to the end of a bottom L and sent sliding down its column into the
        // ogre there.
        {.kind = GoalKind::kLiftMonster, .from = {8, 20}, .budget = 2400,
         .what = "lift the slug of the left edge from behind", .object = res::obj_mapMuncher, .cells = {{8, 23}},
         .to = {8, 26}},
        {.kind = GoalKind::kLaunchAt, .from = {8, 29}, .facing = 3, .budget = 3000,
         .what = "send it down the bottom-left track's column once its ogre is on it", .object = res::obj_mapMarcher},
        // That corridor has no side squares: she waits below its foot until its slug starts up
        // it, and follows it in close enough behind to lift it before it turns at the top.
        {.kind = GoalKind::kAwaitMonster, .from = {26, 27}, .budget = 3000,
         .what = "wait below the exit's corridor until its slug walks up it", .object = res::obj_mapMuncher,
         .cells = {{26, 25}}, .heading = 1},
        {.kind = GoalKind::kLiftMonster, .from = {26, 20}, .budget = 3600,
         .what = "lift the slug of the exit's corridor from behind", .object = res::obj_mapMuncher, .cells = {{26, 23}},
         .to = {26, 26}},
        {.kind = GoalKind::kLaunchAt, .from = {26, 29}, .facing = 3, .budget = 3000,
         .what = "send it down the bottom-right track's column once its ogre is on it", .object = res::obj_mapMarcher},
        {.kind = GoalKind::kBloomArea, .from = {17, 12}, .budget = 6000,
         .what = "bloom the right garden and the right of the frame", .to = {26, 34}},
        // The top-left track's ogre paces its L from (15,12) to (8,16). She waits on (16,12), off
        // its track and above the chompers' reach, until it walks west along the row, follows it
        // in to bloom the corner, and comes back east ahead of it (she walks faster).
        {.kind = GoalKind::kAwaitMonster, .from = {16, 12}, .budget = 3000,
         .what = "wait at the top-left track's east end until its ogre walks west", .object = res::obj_mapMarcher,
         .cells = {{11, 12}, {12, 12}}, .heading = 0},
        {.kind = GoalKind::kBloomArea, .from = {8, 12}, .budget = 3600, .what = "bloom the top left of the frame",
         .to = {16, 13}},
        // The track's column below the corner, with its ogre turning at its foot, waits for the
        // end: with the chompers shut in the right garden she steps into it from the left one.
        // She goes back through the right garden and round the bottom to take the cat off the
        // switch from below: the bollards fall, and she carries it down the left edge and round
        // the frame's bottom, where the slugs have burst both ogres. Each way is set by the
        // frame's corners: the ways through the left garden are as short, and hold the chompers.
        {.kind = GoalKind::kGoTo, .from = {17, 34}, .budget = 2400,
         .what = "go down through the right garden to the frame's bottom"},
        {.kind = GoalKind::kGoTo, .from = {8, 30}, .budget = 2400,
         .what = "go round the bottom-left corner to the left edge"},
        {.kind = GoalKind::kLift, .from = {8, 19}, .facing = 1, .budget = 2400,
         .what = "lift the cat off the switch (8,18) from below: the bollards fall"},
        {.kind = GoalKind::kGoTo, .from = {8, 30}, .budget = 2400, .what = "carry the cat down the left edge"},
        {.kind = GoalKind::kGoTo, .from = {17, 34}, .budget = 2400,
         .what = "carry the cat round the frame's bottom, away from the chompers"},
        {.kind = GoalKind::kAwaitAll, .from = {26, 19}, .budget = 6000,
         .what = "carry it to the right edge and wait there until every chomper is in the right garden",
         .object = res::obj_mapAlien, .cells = {{18, 14}, {24, 32}}},
        {.kind = GoalKind::kDrop, .from = {26, 19}, .facing = 1, .budget = 600,
         .what = "set the cat on the switch (26,18): the left garden is hers"},
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square"},
        // The exit's corridor opens only at its ends: the cat shuts the top one, and the way to the
        // bottom one through the right garden, where the chompers are, is as short as the way
        // round the frame's bottom.
        {.kind = GoalKind::kGoTo, .from = {17, 34}, .budget = 2400, .what = "go down to the frame's bottom"},
        {.kind = GoalKind::kGoTo, .from = {26, 30}, .budget = 2400,
         .what = "go round the bottom-right corner, below the exit's corridor"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .timed = true,
  },  // no chomper can reach her: the ogres pacing the frame's tracks are timed
  {
    .level = "plateau",
    .originX = 8,
    .originY = 0,
    .goals = {
        // The slugs crawl the basin at -5, which the chompers cannot climb down to nor the
        // jumpers (they keep to their wedges) come to: left there they eat its blooms for good.
        // She goes down first and bursts both, alone with them.
        {.kind = GoalKind::kLiftMonster, .budget = 3600, .what = "lift a slug of the basin from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the other slug from behind",
         .object = res::obj_mapMuncher},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it too: no slug is left to eat the blooms"},
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square, keeping ahead of the monsters"},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .race = true,
  },
  {
    .level = "terrace",
    .originX = 0,
    .originY = 0,
    .goals = {
        // Each ogre paces its ring's open path to a dead end and back, and the ends drop to the
        // chompers' ground: timing the walkers' squares lets her cross a ring behind its ogre.
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square, timing the ogres on their rings"},
        // No fruit round: the fruit left over lie on the rings and the low platforms, where an
        // ogre pacing the ring and a chomper below its end close on her.
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .timed = true,
  },
  {
    .level = "Honeycomb",
    .originX = 112,
    .originY = 112,
    .goals = {
        // Three slugs eat the blooms. The one of the south-east corner roams the whole middle
        // (the loops' slugs keep to their loops, five too low to climb out): the plateau's
        // blooms draw it up the slope, and she lifts it there, away from the ogres' tracks.
        // Each cat closes a plateau corridor into a dead end where the chomper or a troll's slide
        // corners her: each is moved a square along, onto a square she has bloomed, so that its
        // crossing opens and only a one-square nook is left.
        {.kind = GoalKind::kLift, .from = {5, 6}, .facing = 2, .budget = 900,
         .what = "lift the cat of (6,6) from the west"},
        {.kind = GoalKind::kDrop, .from = {4, 6}, .facing = 2, .budget = 600,
         .what = "set it down on (5,6), opening the crossing of (6,6)"},
        {.kind = GoalKind::kLift, .from = {3, 8}, .facing = 3, .budget = 900,
         .what = "lift the cat of (3,9) from above"},
        {.kind = GoalKind::kDrop, .from = {3, 7}, .facing = 3, .budget = 600,
         .what = "set it down on (3,8), opening the crossing of (3,9)"},
        {.kind = GoalKind::kLiftMonster, .from = {0, 3}, .budget = 3600,
         .what = "bloom the plateau until the slug of the middle comes up, and lift it", .object = res::obj_mapMuncher,
         .to = {9, 12}, .lure = true},
        {.kind = GoalKind::kLaunchAt, .from = {0, 12}, .facing = 2, .budget = 1500,
         .what = "send it along a plateau line at the chomper", .object = res::obj_mapAlien,
         .spots = {{{0, 6}, 2}, {{9, 3}, 3}, {{3, 3}, 3}, {{9, 12}, 0}, {{0, 9}, 2}, {{6, 12}, 1}}},
        // The slug of the south-west loop eats only the loop's blooms: the rest first.
        {.kind = GoalKind::kBloomArea, .from = {0, 3}, .budget = 6000, .what = "bloom the plateau and the slope's top",
         .to = {11, 14}},
        {.kind = GoalKind::kLiftMonster, .from = {10, 0}, .budget = 3600,
         .what = "lift the slug of the north-east loop", .object = res::obj_mapMuncher, .to = {18, 9}},
        // Two ogres circling the loop close it from both ends: the slug sent along row 3 takes one.
        {.kind = GoalKind::kLaunchAt, .from = {10, 3}, .facing = 2, .budget = 1500,
         .what = "send it along the loop's row 3 once an ogre is on it", .object = res::obj_mapMarcher,
         .spots = {{{11, 3}, 2}}},
        // The loop's two ogres close a track square from both ends: their walks are timed.
        // Below row 6 the loop is a U whose arms end at (12,8) and (13,9), five below the slope's
        // top: dead ends for the ogre, and for her too while a troll rests on (12,9). They wait for
        // the last bloom.
        {.kind = GoalKind::kBloomArea, .from = {10, 0}, .budget = 4800,
         .what = "bloom the north-east loop but the arms of its U, timing its ogres",
         .cells = {{12, 7}, {12, 8}, {15, 7}, {15, 8}, {15, 9}, {14, 9}, {13, 9}}, .to = {18, 9}, .timed = true},
        // She leaves the loop by its ledge on row 3, where no walker comes.
        {.kind = GoalKind::kGoTo, .from = {11, 3}, .budget = 1200,
         .what = "leave the loop by its ledge, timing its ogre", .timed = true},
        // (12,16) lies in a troll's column 12, between its rests, and the ledge (7,21)-(8,21) is the
        // south-west slug's: they wait for later.
        {.kind = GoalKind::kBloomArea, .from = {7, 12}, .budget = 4800, .what = "bloom the south-east",
         .cells = {{12, 16}, {7, 21}, {8, 21}}, .to = {18, 21}},
        {.kind = GoalKind::kLiftMonster, .from = {0, 15}, .budget = 3600,
         .what = "lift the slug of the south-west loop", .object = res::obj_mapMuncher, .to = {8, 24}},
        // Along one of the loop's lines at an ogre: from its ledge (7,21)-(8,21), where no walker
        // comes, or from the slope's foot (6,15) above its row 15 and column 6.
        {.kind = GoalKind::kLaunchAt, .from = {7, 21}, .budget = 1500,
         .what = "send it along a line of the loop once an ogre is on it: no slug is left to eat the blooms",
         .object = res::obj_mapMarcher, .spots = {{{8, 21}, 0}, {{6, 15}, 0}, {{5, 15}, 0}, {{6, 15}, 3}}},
        {.kind = GoalKind::kBloomArea, .from = {0, 15}, .budget = 4800,
         .what = "bloom the south-west loop, timing its ogres", .to = {8, 24}, .timed = true},
        {.kind = GoalKind::kBloomAll, .budget = 9000, .what = "bloom every square, keeping ahead of the monsters"},
        {.kind = GoalKind::kFruit, .budget = 3600, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .keepAway = 2,  // the chomper follows her over the plateau: routes keep two squares from it where they can
    .race = true,
    .trollLines = true,
  },  // three rock trolls slide at her along their lines: those are kept off
  {
    .level = "grid",
    .originX = 152,
    .originY = 176,
    .goals = {
        // Two slugs eat the blooms as fast as she makes them: the first blooms, near the foot of
        // her start's slope, draw them to her, and each is lifted and burst there.
        {.kind = GoalKind::kLiftMonster, .from = {0, 0}, .budget = 3600,
         .what = "bloom the north-west until a slug comes, and lift it", .object = res::obj_mapMuncher, .to = {8, 9},
         .lure = true},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLiftMonster, .from = {0, 0}, .budget = 3600, .what = "lift the other slug as it comes",
         .object = res::obj_mapMuncher, .to = {8, 9}, .lure = true},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it: no slug is left to eat the blooms"},
        // The chompers trail her (they are slower) but close the long right-hand column from
        // both ends once she is late there: the east and the south are bloomed first, while
        // they are still coming from the west.
        {.kind = GoalKind::kBloomArea, .from = {18, 1}, .budget = 3000,
         .what = "bloom the east, the right-hand column first", .to = {21, 21}},
        {.kind = GoalKind::kBloomArea, .from = {1, 18}, .budget = 3000, .what = "bloom the south", .to = {21, 21}},
        // The last square is (6,9), a dead end's middle that a rock troll ends up guarding from
        // (5,9): it is left for a quick visit up column 9 and along row 9 from (9,13), in and out before the
        // troll has opened and slid (and before the one in column 9 comes down).
        {.kind = GoalKind::kBloomAll, .budget = 9000,
         .what = "bloom every square but the cat's and the last, keeping ahead of the monsters", .cells = {{1, 0}},
         .leave = 1},
        {.kind = GoalKind::kGoTo, .from = {9, 13}, .budget = 3000, .what = "go to (9,13), below the way into (6,9)"},
        {.kind = GoalKind::kBloomArea, .from = {6, 9}, .budget = 1200,
         .what = "bloom (6,9) beside the resting troll, in and out", .to = {6, 9}, .passTrolls = true},
        // The cat sits on a square of the start's perch that must bloom too; nothing that
        // walks climbs the slopes up there.
        {.kind = GoalKind::kLift, .from = {1, 1}, .facing = 1, .budget = 2400, .what = "lift the cat of (1,0)"},
        {.kind = GoalKind::kDrop, .from = {1, 1}, .budget = 900, .what = "set it on the bloomed (0,1)"},
        // No fruit: it comes up in the troll's pocket at (6,9), and the way there is a column
        // a troll watches; the exit does not need it.
        {.kind = GoalKind::kBloomAll, .budget = 2400, .what = "bloom the cat's square"},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .race = true,
  },
  {
    .level = "panicRoom",
    .originX = 272,
    .originY = 168,
    .goals = {
        // The cats on the rim keep its slugs off her corner. Each is moved in turn to free
        // its arm, and the slug pacing there is lifted from behind as it walks away and
        // launched into a slide that ends in its blast.
        {.kind = GoalKind::kLift, .from = {1, 0}, .facing = 2, .budget = 900, .what = "lift the cat of (2,0)"},
        {.kind = GoalKind::kDrop, .from = {1, 0}, .budget = 600, .what = "set it on the bloomed (0,0)"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the slug of the top arm from behind",
         .object = res::obj_mapMuncher, .cells = {{6, 0}}},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it into a slide that ends in its blast"},
        {.kind = GoalKind::kLift, .from = {0, 1}, .facing = 3, .budget = 900, .what = "lift the cat of (0,2)"},
        {.kind = GoalKind::kDrop, .from = {1, 0}, .facing = 2, .budget = 600,
         .what = "set it on the bloomed (2,0), the top arm clear now"},
        {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift the slug of the left arm from behind",
         .object = res::obj_mapMuncher, .cells = {{0, 6}}},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it too: no slug is left to eat the blooms"},
        // The blasts wither the rim's corner, the cats' squares with it: those two are left
        // for last, and so is the corner of the lane at -7, where the ogre paces its L.
        {.kind = GoalKind::kBloomAll, .budget = 12000,
         .what = "bloom every square but the cats' and the lane's corner, keeping ahead of the monsters",
         .cells = {{0, 0}, {2, 0}, {18, 17}, {17, 18}, {18, 18}}},
        // No monster climbs to the rim: the cats are moved there off their squares, one onto
        // (0,2) and the other onto (0,0) once she has bloomed it.
        {.kind = GoalKind::kLift, .from = {0, 1}, .facing = 1, .budget = 900, .what = "lift the cat of (0,0)"},
        {.kind = GoalKind::kDrop, .from = {0, 1}, .facing = 3, .budget = 600, .what = "set it on the bloomed (0,2)"},
        {.kind = GoalKind::kGoTo, .from = {0, 0}, .budget = 600, .what = "bloom (0,0)"},
        {.kind = GoalKind::kLift, .from = {1, 0}, .facing = 2, .budget = 900, .what = "lift the cat of (2,0)"},
        {.kind = GoalKind::kDrop, .from = {1, 0}, .budget = 600, .what = "set it on the bloomed (0,0)"},
        {.kind = GoalKind::kBloomAll, .budget = 3600, .what = "bloom (2,0) and what is left but the lane's corner",
         .cells = {{18, 17}, {17, 18}, {18, 18}}},
        // The ogre walks the whole lane, end to end: timing it, she goes in behind it and is
        // out before it comes back. No fruit round: the exit is beside the corner.
        {.kind = GoalKind::kBloomArea, .from = {16, 16}, .budget = 3600,
         .what = "bloom the lane's corner behind its ogre", .to = {18, 18}, .timed = true},
        {.kind = GoalKind::kExit, .budget = 3600, .what = "take the exit"},
    },
    .race = true,
    .batLines = true,  // each bat keeps to its lines: only its flight is kept ahead of
    .refuges = true,  // with one close she runs for a square none can reach (the rim above the ramps)
    // Its record, panicRoom_1800 (the level's first 1,800 steps), was made before her drops were
    // limited, the walkers' ways known and trolls raced along their lines only.
    .earlier = {.farDrops = true, .looseWalkers = true, .plainRace = true},
  },
  {
    .level = "chomper_man2",
    .originX = 8,
    .originY = 0,
    .goals = {
        // The monsters climb no more than 4: each slug keeps to its terrace or to the garden at
        // 0 and the plateau (elevators carry them up to her blooms), the chompers to the garden
        // at -10, where they gather below her. She bursts three slugs first (slugs eat blooms)
        // and blooms the top; the slug of the left terrace she carries while she blooms it and
        // throws it from the terrace's ledge into the chompers waiting below, then goes down
        // while they are gone to regenerate. Each lift names its slug's ground, so that she
        // never wavers between two; one burst may take two (a lift with no slug left is skipped).
        {.kind = GoalKind::kLiftMonster, .from = {6, 10}, .budget = 2400,
         .what = "lift a slug of the garden or the plateau from behind", .object = res::obj_mapMuncher,
         .cells = {{8, 12}}, .to = {16, 20}},
        {.kind = GoalKind::kLaunch, .budget = 600,
         .what = "launch it into a slide that ends in its blast (it may take the other)"},
        {.kind = GoalKind::kLiftMonster, .from = {6, 10}, .budget = 2400, .what = "lift the other slug of the garden",
         .object = res::obj_mapMuncher, .cells = {{8, 12}}, .to = {16, 20}},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kLiftMonster, .from = {17, 12}, .budget = 2400, .what = "lift the slug of the upper terrace",
         .object = res::obj_mapMuncher, .cells = {{20, 13}}, .to = {22, 14}},
        {.kind = GoalKind::kLaunch, .budget = 600, .what = "launch it"},
        {.kind = GoalKind::kBloomArea, .from = {6, 10}, .budget = 2400, .what = "bloom the plateau", .to = {10, 14}},
        {.kind = GoalKind::kBloomArea, .from = {12, 12}, .budget = 2400, .what = "bloom the east garden",
         .to = {16, 16}},
        {.kind = GoalKind::kBloomArea, .from = {8, 16}, .budget = 2400, .what = "bloom the south garden",
         .to = {12, 20}},
        {.kind = GoalKind::kBloomArea, .from = {17, 12}, .budget = 2400, .what = "bloom the upper terrace",
         .to = {22, 14}},
        {.kind = GoalKind::kLiftMonster, .from = {8, 21}, .budget = 2400, .what = "lift the slug of the left terrace",
         .object = res::obj_mapMuncher, .cells = {{9, 24}}, .to = {10, 26}},
        {.kind = GoalKind::kBloomArea, .from = {8, 21}, .budget = 2400, .what = "bloom the left terrace, carrying it",
         .to = {10, 26}},
        {.kind = GoalKind::kLaunchAt, .from = {10, 24}, .facing = 2, .budget = 2400,
         .what = "throw it from the ledge (10,24) along row 24 once a chomper is on it", .object = res::obj_mapAlien},
        // The chompers gather below her wherever she waits: the last square is gone for apart.
        {.kind = GoalKind::kBloomAll, .budget = 15000,
         .what = "bloom the garden below but one square, keeping from its chompers", .leave = 1},
        {.kind = GoalKind::kBloomAll, .budget = 6000, .what = "bloom the last square, timing the chompers' walks",
         .timed = true},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        // The exit is the far corner of the garden below, where the chompers follow her. She
        // goes round over the gardens at 0 and the upper terrace, which they cannot climb to, and
        // waits at the terrace's west end while they gather below the east garden. Then she
        // crosses the terrace: a chomper following her east along row 17 turns into the dead end
        // (20,15)-(20,16) below it, and she drops into the garden at (23,13), runs down the spur
        // to (24,17) and on to column 27 ahead of them.
        {.kind = GoalKind::kGoTo, .from = {11, 17}, .budget = 1800, .what = "go up to the south garden"},
        {.kind = GoalKind::kGoTo, .from = {17, 13}, .budget = 1800,
         .what = "cross the east garden to the upper terrace's west end and wait there", .settle = 90},
        {.kind = GoalKind::kGoTo, .from = {27, 17}, .budget = 1800,
         .what = "cross the terrace, drop into the garden at (23,13) and run down its spur to row 17's east end"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit down column 27"},
    },
    .keepAway = 3,  // three chompers chase her: routes keep three squares from them where they can
    .race = true,
  },  // and race them, so that no corridor they close from both ends is taken
};
// clang-format on

// The plans of the level records made before their level's plan changed, as they were then, in
// level order (the whole-game runs, made later, play the level's plan).
// clang-format off
const std::vector<Plan> kRecordPlans = {
  {
    // As the record was made: before she kept from waiting in the rock troll's lines (trollWaits,
    // which its run needed).
    .level = "into_to_bats",
    .originX = 88,
    .originY = 192,
    .goals = {
        {.kind = GoalKind::kLift, .from = {6, 0}, .facing = 3, .budget = 2400, .what = "lift the cat of (6,1)"},
        {.kind = GoalKind::kDrop, .from = {6, 2}, .facing = 1, .budget = 1800,
         .what = "set it back on (6,1) once bloomed"},
        {.kind = GoalKind::kLift, .from = {12, 2}, .facing = 1, .budget = 2400, .what = "lift the cat of (12,1)"},
        {.kind = GoalKind::kDrop, .from = {10, 0}, .budget = 1800, .what = "set it on the bloomed (9,0)"},
        {.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .earlier = {.settleFirst = true, .looseWalkers = true, .backOffSlowly = true},
  },
  {
    // As the record was made: the bloom between the two slugs, two squares from the chompers (its
    // run lifts both slugs first, races the chompers and times the exit).
    .level = "chomper_man",
    .originX = 8,
    .originY = 0,
    .goals = {
        {.kind = GoalKind::kLift, .from = {12, 20}, .budget = 1500,
         .what = "lift the left slug from its switch as it walks away"},
        {.kind = GoalKind::kDrop, .from = {12, 20}, .budget = 300, .what = "set it sliding along its ditch"},
        {.kind = GoalKind::kBloomAll, .budget = 7200, .what = "bloom every square but the right ditch",
         .cells = {{22, 20}, {23, 20}}},
        {.kind = GoalKind::kLift, .from = {21, 20}, .facing = 2, .budget = 1500,
         .what = "lift the right slug from its switch as it walks away"},
        {.kind = GoalKind::kDrop, .from = {21, 20}, .facing = 2, .budget = 300,
         .what = "set it sliding along its ditch"},
        {.kind = GoalKind::kBloomAll, .budget = 2400, .what = "bloom every square"},
        {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
        {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"},
    },
    .keepAway = 2,  // three chompers chase her: routes keep two squares from them where they can
    .earlier = {.looseWalkers = true, .backOffSlowly = true},
  },
};
// clang-format on

// The bare plan: bloom every square, collect the fruit, take the exit.
Plan BarePlan(const Level& level) {
  return {.level = level.name.c_str(),
          .room = level.room,
          .goals = {{.kind = GoalKind::kBloomAll, .budget = 4800, .what = "bloom every square"},
                    {.kind = GoalKind::kFruit, .budget = 1800, .what = "collect the fruit"},
                    {.kind = GoalKind::kExit, .budget = 1800, .what = "take the exit"}}};
}

// The room of a level by its name; a plan for no level is a broken table, said at once.
int RoomOf(const std::string& level) {
  for (const Level& l : Levels()) {
    if (l.name == level) return l.room;
  }
  std::fprintf(stderr, "game_route: a plan names %s, which is no level's room\n", level.c_str());
  std::exit(2);
}

}  // namespace

const std::vector<Level>& Levels() {
  static const std::vector<Level> levels = [] {
    std::vector<Level> found;
    for (const auto& entry : std::filesystem::directory_iterator(ROOMS_DIR)) {
      if (entry.path().extension() != ".txt") continue;
      std::ifstream file(entry.path());
      std::string line, word, name;
      int room = -1;
      // Each room file names itself on its first line that is no comment: "room N NAME", its
      // place in the room order and its name.
      while (std::getline(file, line) && (line.empty() || line[0] == '#')) {
      }
      std::istringstream words(line);
      if (!(words >> word >> room >> name) || word != "room") {
        std::fprintf(stderr, "game_route: %s does not start with its room line\n", entry.path().c_str());
        std::exit(2);
      }
      // The levels are the rooms from the first level on, in the room order.
      if (room >= res::opening_level) found.push_back({name, room});
    }
    std::sort(found.begin(), found.end(), [](const Level& a, const Level& b) { return a.room < b.room; });
    return found;
  }();
  return levels;
}

const std::vector<Plan>& Plans() {
  static const std::vector<Plan> plans = [] {
    std::vector<Plan> withRooms = kPlans;
    for (Plan& plan : withRooms) plan.room = RoomOf(plan.level);
    return withRooms;
  }();
  return plans;
}

const Plan* RecordPlanOf(const std::string& level) {
  static const std::vector<Plan> plans = [] {
    std::vector<Plan> withRooms = kRecordPlans;
    for (Plan& plan : withRooms) plan.room = RoomOf(plan.level);
    return withRooms;
  }();
  const auto own = std::find_if(plans.begin(), plans.end(), [&](const Plan& p) { return level == p.level; });
  return own != plans.end() ? &*own : PlanOf(level);
}

const Plan* PlanOf(const std::string& level) {
  const auto& plans = Plans();
  const auto own = std::find_if(plans.begin(), plans.end(), [&](const Plan& p) { return level == p.level; });
  if (own != plans.end()) return &*own;
  static std::vector<Plan> bare;
  for (const Level& l : Levels()) {
    if (level != l.name) continue;
    bare.reserve(Levels().size());  // plans handed out stay where they are
    bare.push_back(BarePlan(l));
    return &bare.back();
  }
  return nullptr;
}

}  // namespace route
