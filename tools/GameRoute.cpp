// A small route-finder that makes the game's input records. It runs the game in-process (null
// device, silent audio, an injected clock, a fresh save area), enters a level's room after the
// first frame, reads the board and the actors after every frame and presses only a player's
// keys (arrows, space, Escape) as SDL key events, which the engine's "-record" writes to a file.
// Each level has a short plan: which cat to lift and onto which square to set it, then every
// square bloomed by walking to the nearest unbloomed one, the fruit collected, and the exit.
// A try that fails (she is caught, or a goal runs out of time) is resumed from an earlier step:
// the keys pressed so far are replayed up to that step (seed 0, silent audio and the injected
// clock repeat runs exactly), she waits a little there and breaks ties between equally short
// ways differently. Repeated failures at the same place resume further back, up to the start of
// the goal, and each goal start is tried a few times before the level is given up.
//
// A tour is a scripted key list played from the start of the game, no room asked for: each line
// waits for what the screen shows, taps a key, or taps arrows until the highlighted menu button
// is the one wanted, then presses it. Its run ends when the game ends itself.
//
// A run is a whole session from the start of the game on a save area holding the save the run
// before left: a tour to the main menu, the level the menu highlights played by its plan, and a
// tour out through the level-end page and the main menu's Exit (see "Runs" below).
//
//   build/optimised/game_route LEVEL OUT.rec.gz
//   build/optimised/game_route LEVEL OUT.rec.gz STEPS   (ends once she has lived STEPS steps
//                                                        in the room: a record for timing runs)
//   build/optimised/game_route TOUR OUT.rec.gz
//   build/optimised/game_route run NN OUT_DIR   (OUT_DIR/runNN.rec.gz and OUT_DIR/(NN+1).sav)
//   tools/make-replays        (remakes every record of game/replays/; "runs" remakes the runs)
//
// Run it where the build put it: a game's timing depends on the music beside the program (the
// jingles' lengths set a level's start wait), so a copy elsewhere, or a run while `game` is being
// rebuilt, plays a different game from the one the records are played back in.
//
// Exit status: 0 when the level (or the tour, or the run) was finished and the record written,
// 1 when no try finished it, 2 for a command line it refuses.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "Files/Code/Random.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "Support/GameRun.h"
#include "Support/ReplayRecord.h"
#include "Support/TempFolder.h"

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusRefused = 2;
constexpr double kNoone = -4;

// The keys, as bits of the set held in a step, and their virtual-key codes.
enum Key { kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeySpace, kKeyEscape, kKeyCount };
constexpr int kVirtualKey[kKeyCount] = {37, 38, 39, 40, 32, 27};
// The arrow that steers each board direction (0 west, 1 north, 2 east, 3 south).
constexpr Key kArrowOf[4] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};

constexpr int kHighestRise = 8;  // the most she climbs, jumps or drops
constexpr double kHeroineSteps = 17;  // her steps a square at 60 steps a second
constexpr double kRaceMargin = 30;    // steps she must be ahead of every monster on a square
constexpr double kFarAway = 1e9;
constexpr double kFleeSteps = 100;    // a monster this near makes her run rather than wait
constexpr int kCalmRaceDepth = 3;     // squares raced for when no monster is near
constexpr int kRefugeDepth = 64;      // squares raced for on the way to a refuge
constexpr int kSettleSteps = 8;  // still steps before she turns or acts in place
constexpr int kRetryDelay = 20;   // how much longer she waits on each further resumption
constexpr int kTriesPerPlace = 4;  // resumptions at one backing-off distance before a longer one
constexpr int kBackOffs[] = {60, 150, 300, 600, 1200};  // steps before the failure to resume from
constexpr int kMostTries = 80;
constexpr int kStepsAfterEnd = 3;  // steps with every key up after the level-end menu appears

struct Cell {
  int c, r;
};

// kGoTo walks to a square and waits there idle for the goal's settle steps (an elevator's ride,
// a bollard's fall). kBloomAll with cells leaves those squares for later goals. kLift presses
// space every few steps until she carries something (a monster liftable only at moments).
// kLiftMonster lifts the nearest monster of an object kind (a slug) from a square beside or
// behind it, never from the one it faces; kLaunch sets what she carries down where she stands,
// toward the longest free run, so that a sliding thing slides away. kBloomArea blooms the
// walkable squares of the cells from..to only (a platform that an elevator left her on). kAwait
// walks to a square and waits there until the square at `to` rests at `height` (on a switch,
// until it has brought an elevator to the end she boards at). kLiftActor lifts the nearest actor of
// an object that walks about (a slug) from behind: she goes to the square behind it while it
// stands, faces it and acts. kLaunchAt stands on a square facing a straight run and sets what she
// carries down once a monster of the object kind is on that run, so that the slide meets it.
// kAwaitActor walks to a square and waits there until an actor of the object kind stands still on
// one of the cells (a slug come where she can lift it, rather than sought among the monsters).
// kAwaitMonster walks to a square and waits there until a monster of the object kind stands on
// or heads to one of the cells (a chomper gone into a pocket that a cat can then close).
enum class GoalKind { kLift, kDrop, kBloomAll, kFruit, kExit, kGoTo, kLiftMonster, kLaunch, kBloomArea, kAwait,
                      kLiftActor, kLaunchAt, kAwaitMonster, kAwaitActor };
struct Goal {
  GoalKind kind;
  Cell from{};     // where she stands to lift or set down
  int facing = 0;  // the direction she faces for it
  int budget;      // steps the goal may take
  const char* what;
  int settle = 0;             // kGoTo: idle steps to wait on the square
  int object = -1;            // kLiftMonster: the object kind to lift; kLaunchAt: the kind to hit
  // kBloomAll: squares left for later; kLiftMonster: the one nearest its first is lifted (else
  // the one nearest her).
  std::vector<Cell> cells{};
  // kBloomAll, kFruit, kLiftMonster: done once nothing left is within her reach, monsters aside
  // (a cat on a switch walls the rest off until a later goal moves it).
  bool reach = false;
  // kBloomArea: the area's far corner; kAwait: the square watched; kLiftMonster, when set: the
  // far corner of the area (from..to) its monster must stand in (none there: nothing to lift).
  Cell to{};
  int height = 0;  // kAwait: the height it must rest at
  // kLaunchAt: other squares she may stand on, each with the way she faces there; of these and
  // `from`, she takes the nearest whose run holds a monster of the kind (`from` when none does).
  std::vector<std::pair<Cell, int>> spots{};
  // kAwaitMonster: when set, the wait also lasts until her way from the square to this one (an
  // act where she stands, the walk, an act at its end) meets none of the squares the walking
  // monsters may hold by then.
  Cell clearTo{-1, -1};
  // kAwaitMonster: when 0 to 3, only a monster facing that way counts (one walking down a dead
  // end rather than back out of it).
  int heading = -1;
  // kLiftMonster: with more than 0 she waits on a square no monster can come to (a ledge above
  // their crawls) and leaves it only to lift one from a square at most this many steps from such
  // a square (short sorties, none down long corridors the others walk).
  int sortie = 0;
  // kLift, kDrop: with more than 0 she acts only once no monster is within this many squares of
  // `to` (walls alone counted), waiting on her square until then: a crossing into a corridor that
  // is a dead end behind her is begun only while nothing is about to come down it.
  int calm = 0;
  // Whether this goal's routes weigh when the walking monsters could reach each square instead of
  // racing them, as a timed plan's do (a block of ogres that bounce along dead-end lines in a plan
  // that otherwise keeps its distance).
  bool timed = false;
  // Whether this goal's routes keep off the rock trolls' open rows and columns where they can, as
  // a plan's `trollLines` makes every goal's do (the goals that work near a troll).
  bool trollLines = false;
};

struct Plan {
  const char* level;
  int room;
  int originX, originY;  // the map position of cell (0, 0)
  std::vector<Goal> goals;
  int keepAway = 1;  // how many squares routes keep from the monsters' squares when they can
  // Whether routes race the monsters: a square is taken only when she can be there well before
  // any monster could, and with no such square in reach she runs from them (crowded levels).
  bool race = false;
  // Whether routes weigh when the walking monsters could reach each square (see Board::Threat)
  // instead of keeping off every square next to them: for boards whose monsters patrol the only
  // ways through.
  bool timed = false;
  // Whether routes keep off the rock trolls' open rows and columns where they can (see
  // Board::AddTrollLines): for boards where she must wait or work near a troll.
  bool trollLines = false;
  // Whether a bat's danger covers only the squares of its flight (Board::AddBatFlight) instead
  // of every square as the crow flies: for boards whose bats patrol rows she must cross.
  bool batLines = false;
  // Whether, with a monster close and no square to race for, she runs for the nearest square no
  // monster can reach at all (high ground the walkers cannot climb to, off every bat's flight)
  // rather than only to the safest neighbour.
  bool refuges = false;
  // Whether she keeps from waiting in the rock trolls' open rows and columns, crossing them as
  // she likes (a troll whose lines are the only ways to the squares she needs).
  bool trollWaits = false;
};

// ogre_slug_dead_ends: the ledge squares beside the inner ends of the tracks other than the
// bottom one, and the way each track leaves its ledge.
const std::vector<std::pair<Cell, int>> kTrackEnds = {{{19, 19}, 2}, {{19, 10}, 1}, {{10, 10}, 0}};

// The plans: cats onto switches in order, then the bloom, the fruit and the exit.
const std::vector<Plan>& Plans() {
  static const std::vector<Plan> plans = {
      {"opening_level",
       5,
       688,
       1112,
       {
           {GoalKind::kLift, {11, 17}, 2, 2400, "lift the cat of (12,17)"},
           {GoalKind::kDrop, {17, 10}, 0, 1800, "set it on the switch (16,10)"},
           {GoalKind::kLift, {21, 10}, 2, 900, "lift the cat of (22,10)"},
           {GoalKind::kDrop, {23, 9}, 3, 900, "set it on the switch (23,10)"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"ogre_intro",
       6,
       112,
       128,
       {
           {GoalKind::kLift, {1, 10}, 2, 2400, "lift the cat of (2,10)"},
           {GoalKind::kDrop, {3, 10}, 0, 1800, "set it back on (2,10) once bloomed"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"slugs_and_apples",
       7,
       112,
       192,
       {
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it into a slide that ends in its blast"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the other slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it too: no slug is left to eat the blooms"},
           {GoalKind::kLift, {3, 2}, 0, 2400, "lift the cat of (2,2)"},
           {GoalKind::kDrop, {2, 3}, 1, 1800, "set it back on (2,2) once bloomed"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"ogres_and_bats",
       8,
       56,
       176,
       {
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it: left alone it eats the blooms of the middle ring"},
           {GoalKind::kLift, {10, 7}, 0, 2400, "lift the cat of (9,7)"},
           {GoalKind::kDrop, {9, 8}, 1, 1800, "set it back on (9,7) once bloomed"},
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square"},
           // No fruit round: the last fruit lie on the bats' rings, where a bat holds her for an
           // ogre to catch.
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"rock_intro",
       10,
       112,
       192,
       {
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"ogreMound",
       9,
       112,
       192,
       {
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"ogre_rings",
       11,
       104,
       176,
       {
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       true},
      {"slugs_and_bollards",
       12,
       104,
       192,
       {
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the slug of the middle block from behind", 0, res::obj_mapMuncher, {{4, 5}}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it into a slide that ends in its blast"},
           {GoalKind::kLift, {0, 4}, 3, 2400, "lift the cat of (0,5)"},
           {GoalKind::kDrop, {5, 7}, 2, 1800, "set it on the switch (6,7): both group 0 bollards fall, the trapped slugs come out"},
           {GoalKind::kGoTo, {5, 7}, 0, 600, "wait for the bollards' fall", 60},
           // The released slugs crawl about the left side and the ogre's track: she waits on the
           // pad, which none of them climbs to, and lifts those that come within two squares of it.
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it (its blast may take others)"},
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift a released slug that comes by the pad", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           // Two more in case a blast missed: none may be left behind her to eat the left side's
           // blooms while she is on the right (these end at once with no slug left on this side).
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift any slug left on this side", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {.kind = GoalKind::kLiftMonster, .budget = 2400, .what = "lift any slug left on this side", .object = res::obj_mapMuncher, .reach = true, .sortie = 2},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           // The cat on the switch walls the corridor to the right off: the left side first.
           {GoalKind::kBloomAll, {}, 0, 6000, "bloom every square left of the cat", 0, -1, {}, true},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit left of the cat", 0, -1, {}, true},
           // She carries the cat over the switch (the bollards rise behind her) and sets it back
           // from the corridor's side: the bollards fall again with her past the cat.
           // Only while no monster is within four squares of the corridor's middle (9,7): with the
           // cat set back behind her she has no way out of it but forward.
           {.kind = GoalKind::kLift, .from = {5, 7}, .facing = 2, .budget = 2400, .what = "lift the cat off the switch (6,7) once the corridor is calm", .to = {9, 7}, .calm = 4},
           {GoalKind::kDrop, {7, 7}, 0, 1800, "set it back on the switch from the corridor"},
           {GoalKind::kGoTo, {7, 7}, 0, 600, "wait for the bollards' fall", 60},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift a slug of the right block from behind", 0, res::obj_mapMuncher, {}, true},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the last slug from behind", 0, res::obj_mapMuncher, {}, true},
           {GoalKind::kLaunch, {}, 0, 600, "launch it: no slug is left to eat the blooms"},
           // The cat of the right block stands on a square to bloom, in the troll's row.
           {GoalKind::kLift, {15, 4}, 3, 1800, "lift the cat of (15,5) from above"},
           {GoalKind::kGoTo, {15, 5}, 0, 600, "bloom its square"},
           // Set back on (15,5) it would wall off (13,5) and (14,5) with the troll in their row.
           {GoalKind::kDrop, {15, 3}, 2, 600, "set it on the bloomed (16,3), out of the way"},
           {GoalKind::kBloomAll, {}, 0, 6000, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       true,    // the ogre's track and the slugs' crawls are timed, not kept a square from
       true},  // she works beside the troll's column: its open lines are kept off
      {"ogres_and_cats_2",
       13,
       96,
       200,
       {
           {GoalKind::kLift, {12, 13}, 3, 1200, "lift the cat of (12,14)"},
           {GoalKind::kDrop, {13, 14}, 0, 1200, "set it back on (12,14) once bloomed"},
           {GoalKind::kLift, {10, 9}, 0, 2400, "lift the cat of (9,9)"},
           {GoalKind::kDrop, {8, 9}, 2, 1200, "set it back on (9,9) once bloomed"},
           {GoalKind::kLift, {9, 4}, 1, 2400, "lift the cat of (9,3)"},
           {GoalKind::kDrop, {9, 2}, 3, 1200, "set it back on (9,3) once bloomed"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           // The fruit of the bonus fillers lands on the ogres' track: she leaves it.
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       true},  // four ogres walk the one track grid: their walks are timed, not kept a square from
      {"into_to_bats",
       14,
       88,
       192,
       {
           {GoalKind::kLift, {6, 0}, 3, 2400, "lift the cat of (6,1)"},
           {GoalKind::kDrop, {6, 2}, 1, 1800, "set it back on (6,1) once bloomed"},
           {GoalKind::kLift, {12, 2}, 1, 2400, "lift the cat of (12,1)"},
           {GoalKind::kDrop, {10, 0}, 0, 1800, "set it on the bloomed (9,0)"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       false,
       false,
       false,  // no bats' lines
       false,  // no refuges
       true},  // the rock troll slides along rows she must cross: she does not wait in its lines
      {"ogres_and_cats",
       15,
       104,
       200,
       {
           // Not finished yet: the best tries bloom 139 of 170 squares (shake 5). The rock troll
           // comes to rest on (7,11), splitting the ladder, and the two ladder ogres close its top
           // rung or its left loop on her. Next to try: bring the troll onto the ladder's foot
           // (8,14) first by standing in its lines, treat pockets with one way out as dead ends in
           // timed goals, and restart a retry from its goal's start when it is caught soon after
           // resuming.
           // No ogre comes onto the plain squares of the bottom row and the left column: she blooms
           // them first while the slug crawls to her from the top-right block over the ring.
           {GoalKind::kBloomArea, {0, 15}, 0, 2400, "bloom the bottom row", 0, -1, {}, false, {11, 16}},
           {GoalKind::kBloomArea, {0, 7}, 0, 2400, "bloom the left column and the exit's cross", 0, -1, {}, false, {1, 16}},
           // The slug eats its way west along the bloomed bottom row: she waits beside (9,16), on
           // (9,15) where no ogre comes, and lifts it from the side while it eats there.
           {GoalKind::kAwaitActor, {9, 15}, 0, 4800, "wait beside (9,16) for the slug to eat there", 0, res::obj_mapMuncher, {{9, 16}}},
           {GoalKind::kLiftMonster, {}, 0, 600, "lift the slug from the side while it eats", 0, res::obj_mapMuncher},
           // Two ogres circling the ring close it from both ends: the slug sent along its row 16
           // takes one of them, and she blooms the ring behind the other.
           {GoalKind::kLaunchAt, {11, 16}, 2, 3600, "send it along the ring's row 16 once an ogre is on it", 0, res::obj_mapMarcher},
           // The rest region by region, so that a failure is retried near it.
           {.kind = GoalKind::kBloomArea, .from = {12, 10}, .budget = 2400, .what = "bloom the ring", .to = {18, 16}, .timed = true},
           {.kind = GoalKind::kBloomArea, .from = {18, 7}, .budget = 1200, .what = "bloom the plain squares above the ring", .to = {18, 9}, .timed = true},
           {.kind = GoalKind::kBloomArea, .from = {12, 0}, .budget = 9000, .what = "bloom the top-right block, its ogres' bounces timed", .to = {18, 6}, .timed = true},
           // Its foot (row 14) waits for the last bloom: the troll comes to rest there.
           {.kind = GoalKind::kBloomArea, .from = {7, 2}, .budget = 4800, .what = "bloom the ladder above its foot", .to = {9, 13}, .timed = true},
           {.kind = GoalKind::kBloomArea, .from = {2, 8}, .budget = 3600, .what = "bloom the ladder's left loop", .to = {6, 10}, .timed = true, .trollLines = true},
           // The staircase's two jumpers rest after every square and come at her at every junction,
           // so they wait wherever she comes in from: working on the ladder's left she has drawn them
           // to its lower left corner, and she comes in at the other, (6,0), from the top row.
           {.kind = GoalKind::kBloomArea, .from = {7, 0}, .budget = 1800, .what = "bloom the top row", .to = {11, 1}, .timed = true},
           {.kind = GoalKind::kBloomArea, .from = {0, 0}, .budget = 3600, .what = "bloom the staircase", .to = {6, 6}, .timed = true},
           // The cat on (2,14) is the one way out of the loop of plain squares the chomper walks:
           // it stays there while she blooms the rest, then she sets it aside and races the
           // chomper round its loop.
           {GoalKind::kBloomAll,
            {},
            0,
            4800,
            "bloom every square but the chomper's loop and the cat's square: the ladder's left loop",
            0,
            -1,
            {{2, 12}, {3, 12}, {4, 12}, {5, 12}, {2, 13}, {5, 13}, {2, 14}, {3, 14}, {4, 14}, {5, 14}}},
           {GoalKind::kLift, {1, 14}, 2, 2400, "lift the cat of (2,14)"},
           {GoalKind::kDrop, {1, 14}, 0, 600, "set it on the bloomed (0,14)"},
           {GoalKind::kBloomAll, {}, 0, 3600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       2,  // nine ogres on track corridors: routes keep two squares from them where they can
       true},
      {"ogre_and_chomper",
       16,
       88,
       208,
       {
           // The chomper is shut in the top-right hook (8,2)-(11,2), closed at (8,5) by the
           // second cat. She carries the first cat there, blooms the hook and the row (9,5)-(11,5)
           // below it, and shuts herself into that row with the cat on (11,5): from (9,5) she
           // draws the chomper into the hook by whichever way it comes round to (12,2). Once it
           // is in, she takes the cat up again and sets it on (11,2) from (12,2), behind it; the
           // corner (12,1) is her way out that no ogre reaches. At the end the second cat is
           // lifted and set back while the chomper is at the hook's far end, so (8,5) blooms.
           {GoalKind::kLift, {0, 0}, 3, 600, "lift the cat of (0,1)"},
           {GoalKind::kGoTo, {0, 1}, 0, 600, "bloom its square"},
           {GoalKind::kGoTo, {12, 1}, 0, 3600, "carry it to the top-right corner"},
           {GoalKind::kBloomArea, {8, 2}, 0, 2400, "bloom the hook and the column beside it", 0, -1, {}, false, {12, 4}},
           {GoalKind::kBloomArea, {9, 5}, 0, 2400, "bloom the row below the hook", 0, -1, {}, false, {12, 5}},
           {GoalKind::kDrop, {10, 5}, 2, 1200, "set the cat on (11,5): the row is shut, the cats at both ends"},
           // The ogre of the right side must not be on her way up to (12,2) meanwhile.
           {GoalKind::kAwaitMonster, {9, 5}, 0, 6000, "wait there until the chomper goes into the hook", 0,
            res::obj_mapAlien, {{11, 2}, {10, 2}, {9, 2}, {8, 2}}, false, {}, 0, {}, {12, 2}},
           {GoalKind::kLift, {10, 5}, 2, 300, "take the cat up again"},
           {GoalKind::kDrop, {12, 2}, 0, 900, "set it on (11,2): the chomper is shut in the hook"},
           // Both ways out of the corner are ogres' track. The top ogre, walking west past (6,0)
           // with her east of it, takes the spoke down; while it walks to the spoke's end and back
           // she passes (6,0), and it follows her west too late.
           {GoalKind::kAwaitMonster, {11, 0}, 0, 2400, "wait in the corner until the top ogre walks down its spoke", 0,
            res::obj_mapMarcher, {{6, 1}, {6, 2}}, false, {}, 0, {}, {-1, -1}, 3},
           {GoalKind::kGoTo, {1, 0}, 0, 600, "go west along row 0 behind it"},
           // The top spoke is left for later: going for it from the row, she meets its ogre.
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square but the second cat's (8,5) and the top spoke", 0, -1,
            {{8, 5}, {6, 1}, {6, 2}, {6, 3}, {6, 4}}},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit", 0, -1, {}, true},
           // With her below the spoke, its ogre coming up out of it turns west (a tie) and walks to
           // the row's end and back: time to walk up the spoke and down again.
           {GoalKind::kAwaitMonster, {6, 5}, 0, 2400, "wait below the top spoke until its ogre walks west along row 0",
            0, res::obj_mapMarcher, {{5, 0}, {4, 0}}, false, {}, 0, {}, {-1, -1}, 0},
           {GoalKind::kGoTo, {6, 1}, 0, 300, "bloom the spoke up to (6,1)"},
           {GoalKind::kGoTo, {6, 5}, 0, 300, "and go back down before the ogre comes round"},
           {GoalKind::kAwaitMonster, {7, 5}, 0, 2400, "wait until the chomper is at the hook's far end", 0,
            res::obj_mapAlien, {{10, 2}}},
           {GoalKind::kLift, {7, 5}, 2, 300, "lift the cat of (8,5)"},
           {GoalKind::kGoTo, {8, 5}, 0, 300, "bloom its square"},
           {GoalKind::kDrop, {7, 5}, 2, 300, "set it back before the chomper comes round"},
           // The exit lies past the bottom ogre's row: from the bottom-left corner, she sets off
           // when it walks up its spoke (it takes the spoke with her west of it) and outruns it.
           {GoalKind::kAwaitMonster, {1, 14}, 0, 2400, "wait in the bottom-left corner until the bottom ogre walks up its spoke",
            0, res::obj_mapMarcher, {{6, 13}, {6, 12}}, false, {}, 0, {}, {-1, -1}, 1},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       }},
      {"rock_spiral",
       17,
       88,
       192,
       {
           {GoalKind::kLiftActor, {}, 0, 2400, "lift the slug of the top left block from behind", 0,
            res::obj_mapMuncher},
           {GoalKind::kDrop, {9, 1}, 3, 2400,
            "throw it from the step (9,1) down into the garden, where the chompers gather below her"},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift the slug of the bottom right block from behind", 0,
            res::obj_mapMuncher},
           {GoalKind::kDrop, {9, 17}, 1, 2400, "throw it from the step (9,17) up into the garden"},
           {GoalKind::kLift, {17, 2}, 2, 2400, "lift the cat of (18,2)"},
           {GoalKind::kDrop, {18, 2}, 0, 1800, "carry it onto (18,2), which blooms, and set it back on (17,2)"},
           {GoalKind::kLift, {1, 16}, 0, 2400, "lift the cat of (0,16)"},
           {GoalKind::kDrop, {0, 16}, 2, 1800, "carry it onto (0,16), which blooms, and set it back on (1,16)"},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       false,
       true},  // the slugs' and cats' blocks lie beyond the trolls' columns: their open lines are kept off
      {"ogre_slug_dead_ends",
       18,
       144,
       144,
       {
           // The plaza's halves meet only where the cats stand, beside the two triggers, and
           // through the pockets once a trigger holds their bollards down. The right cat goes to
           // the start's U for a while: the column it stood in is the way down to the slugs, and
           // both pockets stay shut.
           {GoalKind::kGoTo, {16, 7}, 0, 600, "bloom the U's top row on the way to the right cat"},
           {GoalKind::kLift, {17, 13}, 3, 2400, "lift the cat of (17,14)"},
           {GoalKind::kDrop, {16, 7}, 0, 1800, "set it on the bloomed (15,7), out of the way"},
           // Each ogre keeps to its dead-end track: a slug set down on the track's inner end from
           // the ledge beside it slides up the track into the ogre and both die. Four of the five
           // slugs go this way while the chompers are shut in, each down the nearest track that
           // still has its ogre.
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunchAt, {10, 19}, 3, 2400, "send it down the nearest track with an ogre, from its ledge", 0,
            res::obj_mapMarcher, {}, false, {}, 0, kTrackEnds},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunchAt, {10, 19}, 3, 2400, "send it down the nearest track with an ogre, from its ledge", 0,
            res::obj_mapMarcher, {}, false, {}, 0, kTrackEnds},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunchAt, {10, 19}, 3, 2400, "send it down the nearest track with an ogre, from its ledge", 0,
            res::obj_mapMarcher, {}, false, {}, 0, kTrackEnds},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunchAt, {10, 19}, 3, 2400, "send it down the nearest track with an ogre, from its ledge", 0,
            res::obj_mapMarcher, {}, false, {}, 0, kTrackEnds},
           // With the last slug she stands on the left trigger, facing (12,13): the left chomper
           // comes out and, with the other cat still on (12,15), can only reach her over (12,13),
           // where the slug set down meets it.
           {GoalKind::kLiftActor, {}, 0, 2400, "lift the last slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunchAt, {12, 14}, 1, 3000, "wait on the trigger (12,14) for the left chomper on (12,13)", 0,
            res::obj_mapAlien},
           {GoalKind::kLift, {12, 14}, 3, 2400, "lift the cat of (12,15)"},
           {GoalKind::kDrop, {12, 13}, 3, 1800, "set it on the trigger (12,14): the left pocket stays open"},
           {GoalKind::kBloomAll,
            {},
            0,
            9600,
            "bloom every square but the right pocket",
            0,
            -1,
            {{20, 14}, {20, 15}, {21, 13}, {22, 13}, {23, 13}, {24, 13}, {24, 14}, {24, 15}, {21, 16}, {22, 16},
             {23, 16}, {24, 16}}},
           {GoalKind::kLift, {16, 7}, 0, 2400, "lift the cat of (15,7)"},
           {GoalKind::kDrop, {17, 14}, 3, 1800, "set it on the trigger (17,15): the right pocket opens"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom the right pocket, keeping from its chomper"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit", 0, -1, {}, true},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       2},
      {"ogre_chase",
       19,
       88,
       48,
       {
           // Her first step presses the upper switches and lets the four upper ogres out; they
           // keep to track, so the map squares of the two gardens are a refuge from them. Each
           // garden's cat sits on the crossing of its refuge: it is set back one square once its
           // square has bloomed. The regions are bloomed one at a time, top to bottom.
           {GoalKind::kLift, {23, 12}, 3, 2400, "lift the cat of the right garden (23,13)"},
           {GoalKind::kDrop, {23, 13}, 1, 1800, "set it back on (23,12) once bloomed"},
           {GoalKind::kBloomArea, {7, 0}, 0, 4800, "bloom the upper corridor and the right garden", 0, -1, {}, false, {26, 17}},
           {GoalKind::kLift, {3, 14}, 3, 2400, "lift the cat of the left garden (3,15)"},
           {GoalKind::kDrop, {3, 15}, 1, 1800, "set it back on (3,14) once bloomed"},
           {GoalKind::kBloomArea, {0, 11}, 0, 4800, "bloom the lower corridor and the left garden", 0, -1, {}, false, {19, 20}},
           {GoalKind::kBloomAll, {}, 0, 6000, "bloom every square: the plots below and the ring of the exit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       true},
      {"splitMound",
       20,
       272,
       168,
       {
           // The chomper cannot climb out of the low ground (the rims, the ramps' lowest squares
           // and the ground round the exit), and the jumpers keep to their ramps: the ramps, the
           // summit and the valley first, with only jumpers about, then the low ground.
           {GoalKind::kBloomAll,
            {},
            0,
            9600,
            "bloom the summit, the valley and the ramps, leaving the low ground",
            0,
            -1,
            {{14, 1},  {14, 2},  {14, 3},  {14, 4}, {14, 5}, {13, 5}, {12, 5}, {11, 5}, {10, 5}, {1, 14}, {2, 14},
             {3, 14},  {4, 14},  {5, 14},  {5, 13}, {5, 12}, {5, 11}, {5, 10}, {14, 0}, {13, 1}, {12, 2}, {11, 3},
             {10, 4},  {9, 5},   {0, 14},  {1, 13}, {2, 12}, {3, 11}, {4, 10}, {5, 9},  {12, 6}, {12, 7}, {9, 6},
             {9, 7},   {10, 7},  {11, 7},  {9, 8},  {11, 8}, {6, 9},  {7, 9},  {8, 9},  {9, 9},  {10, 9}, {11, 9},
             {7, 10},  {9, 10},  {11, 10}, {7, 11}, {8, 11}, {9, 11}, {10, 11}, {6, 12}, {7, 12}}},
           // No monster reaches the valley: she waits there while the jumpers come to the ramps'
           // squares nearest it, away from the ways down to the low ground.
           {GoalKind::kGoTo, {7, 7}, 0, 1800, "wait in the valley at (7,7)", 60},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom the low ground, keeping from the chomper"},
           // No fruit round: the fruit of the bonus fillers lands on the ramps and the low ground,
           // in the monsters' ways.
           {GoalKind::kGoTo, {7, 7}, 0, 1800, "wait in the valley at (7,7)", 60},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       true},  // the jumpers' rests and the chomper's walk are timed: she passes a resting jumper
      {"chomper_man",
       21,
       8,
       0,
       {
           // Each slug paces a two-square ditch between a raised bollard and a switch too high
           // for it (and too deep for the chompers). From the switch she lifts it as it walks
           // away from her (from behind) and sets it down sliding along the ditch, where it
           // bursts at the first square that stops it; then the ditch can bloom.
           {GoalKind::kLift, {12, 20}, 0, 1500, "lift the left slug from its switch as it walks away"},
           {GoalKind::kDrop, {12, 20}, 0, 300, "set it sliding along its ditch"},
           // Both slugs go before the bloom: waiting on a switch for a slug to turn away is no
           // wait to make once the chompers are out hunting her.
           {GoalKind::kLift, {21, 20}, 2, 1500, "lift the right slug from its switch as it walks away"},
           {GoalKind::kDrop, {21, 20}, 2, 300, "set it sliding along its ditch"},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       2,      // three chompers chase her: routes keep two squares from them where they can
       true},  // and race them: a corridor they close from both ends is no way to take
      {"rock_circle",
       23,
       8,
       0,
       {
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square: 195, six trolls slow her"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       false,
       true},  // six rock trolls: their open lines are kept off
      {"chomper_valley",
       24,
       8,
       0,
       {
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square: 254, long ways round the ogres of the ring"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       1,
       false,
       true},  // the ogres' ring of track is the only way in and out: their walks are timed
      {"towers",
       25,
       0,
       0,
       {
           {GoalKind::kBloomArea, {11, 16}, 0, 2400, "bloom the top platform", 0, -1, {}, false, {15, 20}},
           {GoalKind::kAwait, {13, 18}, 0, 2400, "hold its switch until the elevator (16,16) is up at 40 (stepping off it while the chomper passes)", 0, -1, {}, false, {16, 16}, 40},
           {GoalKind::kGoTo, {16, 16}, 0, 900, "board the elevator (16,16): off the switch it stayed up"},
           {GoalKind::kBloomArea, {17, 16}, 0, 2400, "ride it down and bloom the right platform", 0, -1, {}, false, {25, 19}},
           {GoalKind::kAwait, {19, 17}, 0, 900, "hold its switch until the elevator (22,20) is up at 20", 0, -1, {}, false, {22, 20}, 20},
           {GoalKind::kGoTo, {22, 20}, 0, 900, "board the elevator (22,20)"},
           {GoalKind::kBloomArea, {15, 21}, 0, 3600, "ride it down and bloom the ground", 0, -1, {}, false, {25, 30}},
           {GoalKind::kAwait, {19, 24}, 0, 900, "hold the ground's switch until the elevator (15,27) is down", 0, -1, {}, false, {15, 27}, 0},
           {GoalKind::kGoTo, {15, 27}, 0, 900, "board the elevator (15,27)"},
           {GoalKind::kBloomArea, {11, 22}, 0, 2400, "ride it up and bloom the left block", 0, -1, {}, false, {14, 30}},
           {GoalKind::kAwait, {12, 24}, 0, 900, "hold its switch until the elevator (15,27) is up at 20", 0, -1, {}, false, {15, 27}, 20},
           {GoalKind::kGoTo, {15, 27}, 0, 900, "board the elevator (15,27) again"},
           {GoalKind::kGoTo, {16, 27}, 0, 900, "ride it down to the ground"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit (no fruit goal: fruit up on the platforms would take her back)"},
       }},
      {"Level_1_1",
       26,
       0,
       0,
       {
           // Three slugs crawl the garden eating blooms: each is burst before the bloom.
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it into a slide that ends in its blast"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift another slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it too"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the last slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kLaunch, {}, 0, 600, "launch it: no slug is left to eat the blooms"},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square but the cats'", 0, -1, {{12, 7}, {10, 18}}},
           // Each cat is carried over its own square (which blooms) and set back on it.
           {GoalKind::kLift, {12, 6}, 3, 2400, "lift the cat of (12,7) from above"},
           {GoalKind::kDrop, {13, 7}, 0, 1800, "carry it over (12,7) and set it back there"},
           {GoalKind::kLift, {10, 17}, 3, 2400, "lift the cat of (10,18) from above"},
           {GoalKind::kDrop, {9, 18}, 2, 1800, "carry it over (10,18) and set it back there"},
           {GoalKind::kBloomAll, {}, 0, 3600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},  // two chompers chase her and come back from their field: she races them
      {"rock_grid",
       27,
       8,
       0,
       {
           {GoalKind::kLift, {19, 12}, 2, 2400, "lift the cat of (20,12)"},
           {GoalKind::kDrop, {21, 12}, 0, 1800, "carry it over (20,12) and set it back there"},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       false,
       true,    // the ogres keep to their track grids: their walks are timed
       true},  // four rock trolls: their open lines are kept off
      {"batastophy",
       28,
       8,
       0,
       {
           // Each track band carries an ogre (band and side rings) and a bat (its row); the two
           // chompers follow her over all but the high ground: the platforms at 5 and 10 above, at
           // -5 and -10 below, and the middle of the H at 7 and 2. Not finished yet: in a side ring
           // a chomper that followed her and the band's ogre or bat close on her from both sides
           // (the best tries bloom 145 to 151 of the 219 squares).
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of the monsters"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true,
       false,
       false,
       true,   // each bat keeps to its row: only its flight is kept ahead of
       true},  // she runs for the high ground the chompers cannot climb to
      {"SeeSaw",
       29,
       0,
       8,
       {
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of ten chompers"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},
      {"plateau",
       30,
       8,
       0,
       {
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of the monsters"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},
      {"terrace",
       31,
       0,
       0,
       {
           // Each ogre paces its ring's open path to a dead end and back, and the ends drop to the
           // chompers' ground: timing the walkers' squares lets her cross a ring behind its ogre.
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, timing the ogres on their rings"},
           // No fruit round: the fruit left over lie on the rings and the low platforms, where an
           // ogre pacing the ring and a chomper below its end close on her.
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       false,
       true},
      {"Honeycomb",
       32,
       112,
       112,
       {
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of the monsters"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},
      {"grid",
       33,
       152,
       176,
       {
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of the monsters"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},
      {"panicRoom",
       34,
       272,
       168,
       {
           // The cats on the rim keep its slugs off her corner. Each is moved in turn to free
           // its arm, and the slug pacing there is lifted from behind as it walks away and
           // launched into a slide that ends in its blast.
           {GoalKind::kLift, {1, 0}, 2, 900, "lift the cat of (2,0)"},
           {GoalKind::kDrop, {1, 0}, 0, 600, "set it on the bloomed (0,0)"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the slug of the top arm from behind", 0, res::obj_mapMuncher, {{6, 0}}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it into a slide that ends in its blast"},
           {GoalKind::kLift, {0, 1}, 3, 900, "lift the cat of (0,2)"},
           {GoalKind::kDrop, {1, 0}, 2, 600, "set it on the bloomed (2,0), the top arm clear now"},
           {GoalKind::kLiftMonster, {}, 0, 2400, "lift the slug of the left arm from behind", 0, res::obj_mapMuncher, {{0, 6}}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it too: no slug is left to eat the blooms"},
           {GoalKind::kBloomAll, {}, 0, 9000, "bloom every square, keeping ahead of 27 monsters"},
           {GoalKind::kFruit, {}, 0, 3600, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 3600, "take the exit"},
       },
       1,
       true},
      {"chomper_man2",
       22,
       8,
       0,
       {
           // The monsters climb no more than 4: each slug keeps to its terrace or to the garden at
           // 0 and the plateau (elevators carry them up to her blooms), the chompers to the garden
           // at -10, where they gather below her. She bursts three slugs first (slugs eat blooms)
           // and blooms the top; the slug of the left terrace she carries while she blooms it and
           // throws it from the terrace's ledge into the chompers waiting below, then goes down
           // while they are gone to regenerate. Each lift names its slug's ground, so that she
           // never wavers between two; one burst may take two (a lift with no slug left is skipped).
           {GoalKind::kLiftMonster, {6, 10}, 0, 2400, "lift a slug of the garden or the plateau from behind", 0, res::obj_mapMuncher, {{8, 12}}, false, {16, 20}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it into a slide that ends in its blast (it may take the other)"},
           {GoalKind::kLiftMonster, {6, 10}, 0, 2400, "lift the other slug of the garden", 0, res::obj_mapMuncher, {{8, 12}}, false, {16, 20}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {GoalKind::kLiftMonster, {17, 12}, 0, 2400, "lift the slug of the upper terrace", 0, res::obj_mapMuncher, {{20, 13}}, false, {22, 14}},
           {GoalKind::kLaunch, {}, 0, 600, "launch it"},
           {GoalKind::kBloomArea, {6, 10}, 0, 2400, "bloom the plateau", 0, -1, {}, false, {10, 14}},
           {GoalKind::kBloomArea, {12, 12}, 0, 2400, "bloom the east garden", 0, -1, {}, false, {16, 16}},
           {GoalKind::kBloomArea, {8, 16}, 0, 2400, "bloom the south garden", 0, -1, {}, false, {12, 20}},
           {GoalKind::kBloomArea, {17, 12}, 0, 2400, "bloom the upper terrace", 0, -1, {}, false, {22, 14}},
           {GoalKind::kLiftMonster, {8, 21}, 0, 2400, "lift the slug of the left terrace", 0, res::obj_mapMuncher, {{9, 24}}, false, {10, 26}},
           {GoalKind::kBloomArea, {8, 21}, 0, 2400, "bloom the left terrace, carrying it", 0, -1, {}, false, {10, 26}},
           {GoalKind::kLaunchAt, {10, 24}, 2, 2400, "throw it from the ledge (10,24) along row 24 once a chomper is on it", 0, res::obj_mapAlien},
           {GoalKind::kBloomAll, {}, 0, 15000, "bloom the garden below, keeping from its chompers"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       3,      // three chompers chase her: routes keep three squares from them where they can
       true},  // and race them, so that no corridor they close from both ends is taken
  };
  return plans;
}

// Every level's room, for the levels with no plan of their own: they get the bare one.
struct Level {
  const char* name;
  int room;
};
#define LEVEL(name) \
  Level { #name, res::name }
constexpr Level kLevels[] = {
    LEVEL(opening_level), LEVEL(ogre_intro),     LEVEL(slugs_and_apples), LEVEL(ogres_and_bats),
    LEVEL(ogreMound),     LEVEL(rock_intro),     LEVEL(ogre_rings),       LEVEL(slugs_and_bollards),
    LEVEL(ogres_and_cats_2), LEVEL(into_to_bats), LEVEL(ogres_and_cats),  LEVEL(ogre_and_chomper),
    LEVEL(rock_spiral),   LEVEL(ogre_slug_dead_ends), LEVEL(ogre_chase),  LEVEL(splitMound),
    LEVEL(chomper_man),   LEVEL(chomper_man2),   LEVEL(rock_circle),      LEVEL(chomper_valley),
    LEVEL(towers),        LEVEL(Level_1_1),      LEVEL(rock_grid),        LEVEL(batastophy),
    LEVEL(SeeSaw),        LEVEL(plateau),        LEVEL(terrace),          LEVEL(Honeycomb),
    LEVEL(grid),          LEVEL(panicRoom),
};
#undef LEVEL

// The plan of a level: its own, or the bare one (bloom, fruit, exit); null for no level.
const Plan* PlanOf(const std::string& level) {
  const auto& plans = Plans();
  const auto own = std::find_if(plans.begin(), plans.end(), [&](const Plan& p) { return level == p.level; });
  if (own != plans.end()) return &*own;
  static std::vector<Plan> bare;
  for (const Level& l : kLevels) {
    if (level != l.name) continue;
    bare.reserve(std::size(kLevels));  // plans handed out stay where they are
    bare.push_back({l.name,
                    l.room,
                    0,
                    0,
                    {{GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
                     {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
                     {GoalKind::kExit, {}, 0, 1800, "take the exit"}}});
    return &bare.back();
  }
  return nullptr;
}

// ---- The board as read in one step ----

struct Tile {
  int id;
  double x, y, elevation;
  bool walkable, still, bloomable, bloomed;
  bool track;    // an ogre standing on track keeps to track
  bool blocked;  // held by something no monster passes (a cat set down)
  bool elevator;  // a square that rises and sinks, so may come level with its neighbours
  int owner;
  int neighbor[4];
};

double Real(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
int IdOf(CInstance* instance) { return static_cast<int>(GameRun_BuiltinReal(instance, "id")); }
bool Live(double id) { return id >= 0 && GameRun_Find(static_cast<int>(id)) != nullptr; }

// The monsters: she keeps off the squares they stand on or are heading to, and where she can,
// off the squares next to those.
constexpr int kMonsters[] = {res::obj_mapAlien,   res::obj_mapBat,      res::obj_mapMarcher,
                             res::obj_mapJumper,  res::obj_mapMuncher,  res::obj_mapBlockHead};

constexpr const char* kMonsterNames[] = {"chomper", "bat", "ogre", "jumper", "slug", "troll"};

// An ogre that stands on track only ever steps onto track.
bool KeepsToTrack(CInstance* monster) {
  if (Real(monster, kSlot_PreferTrack) <= 0.5) return false;
  CInstance* square = GameRun_Find(static_cast<int>(Real(monster, kSlot_currentTile)));
  return square && Real(square, kSlot_TrackTile) > 0.5;
}

struct Board {
  std::map<int, Tile> tiles;
  std::set<int> monsterSquares;  // squares a monster owns, stands on or is heading to
  std::set<int> nearMonsters;    // their neighbours
  std::set<int> monsters;        // the monsters' ids
  // Squares within the plan's keep-away distance of a monster's square (0 on it), counted in
  // steps between walkable squares.
  std::map<int, int> monsterDistance;
  int clearance = 1;             // routes avoid the squares at this distance or closer
  int variant = 0;               // rotates the order directions are tried in, to vary ties
  bool race = false;             // whether routes keep ahead of the monsters (danger below)
  static constexpr int kWholeRoute = 1 << 20;
  int raceDepth = kWholeRoute;   // how many squares ahead of her the race is checked
  std::map<int, double> danger;  // steps before the soonest monster could stand on a square

  // exempt: a monster whose squares routes need not keep off (the one she means to lift).
  std::map<int, std::vector<std::pair<int, int>>> threat;  // timed boards: when walking monsters may be on a square
  int heroSteps = 0;             // timed boards: her steps a square
  std::set<int> trollLines;      // the squares rock trolls could slide over to her (trollLines plans)
  std::set<int> timedSquares;    // timed boards: the squares the timed walkers stand on or head to
  bool shortWay = false;         // timed boards: she waits for the short way rather than go far round
  bool batLines = false;         // bats endanger only the squares of their flight

  // exempt: a monster whose squares routes need not keep off (the one she means to lift).
  // heroSteps > 0 times the walking monsters instead of keeping off their neighbourhoods.
  static Board Read(int keepAway, int exempt = -1, int heroSteps = 0, bool trollLines = false,
                    bool batLines = false, bool trollWaits = false) {
    Board board;
    board.heroSteps = heroSteps;
    board.batLines = batLines;
    for (CInstance* instance : GameRun_Instances(res::obj_baseTile)) {
      Tile t{};
      t.id = IdOf(instance);
      t.x = GameRun_BuiltinReal(instance, "xstart");
      t.y = GameRun_BuiltinReal(instance, "ystart");
      t.elevation = Real(instance, kSlot_elevation);
      t.walkable = Real(instance, kSlot_Walkable) > 0.5;
      t.still = Real(instance, kSlot_InMotion) <= 0.5;
      t.bloomable = Real(instance, kSlot_CanBloom) > 0.5;
      t.bloomed = Real(instance, kSlot_Bloomed) > 0.5;
      t.track = Real(instance, kSlot_TrackTile) > 0.5;
      t.elevator = GameRun_BuiltinReal(instance, "object_index") == res::obj_elevatorSquare;
      const double owner = Real(instance, kSlot_OwnedBy);
      t.owner = Live(owner) ? static_cast<int>(owner) : -1;
      for (int d = 0; d < 4; ++d) t.neighbor[d] = static_cast<int>(GameRun_SlotElement(instance, kSlot_Neighbor, d));
      board.tiles[t.id] = t;
    }
    // Each monster's squares (where it stands, is heading and owns) and whether it keeps to track.
    struct Walker {
      std::set<int> squares;
      bool onTrack = false;
      std::pair<int, int> barred{-1, -1};  // the step back it will not take next
    };
    std::map<int, Walker> walkers;
    std::set<int> timed;  // walkers weighed by when they could be on each square (timed plans)
    for (const int object : kMonsters) {
      for (CInstance* monster : GameRun_Instances(object)) {
        if (IdOf(monster) == exempt || walkers.count(IdOf(monster))) continue;
        if (Live(Real(monster, kSlot_CarriedBy))) continue;  // the one she carries is in nobody's way
        Walker& walker = walkers[IdOf(monster)];
        for (const int slot : {kSlot_currentTile, kSlot_destinationTile}) {
          const double square = Real(monster, slot);
          if (square >= 0) walker.squares.insert(static_cast<int>(square));
        }
        walker.onTrack = KeepsToTrack(monster);
        if (heroSteps > 0 && object != res::obj_mapBat && object != res::obj_mapBlockHead) {
          timed.insert(IdOf(monster));
          board.Threat(monster);
        }
      }
    }
    for (auto& [id, t] : board.tiles) {
      if (t.owner >= 0 && walkers.count(t.owner)) walkers[t.owner].squares.insert(id);
      if (t.owner >= 0 && !walkers.count(t.owner) && t.owner != exempt) {
        CInstance* holder = GameRun_Find(t.owner);
        t.blocked = holder && GameRun_BuiltinReal(holder, "object_index") != res::obj_mapPlayer;
      }
    }
    for (auto& [id, walker] : walkers) {
      walker.barred = board.StepBack(GameRun_Find(id), walker.onTrack);
      board.AddDanger(GameRun_Find(id), walker.onTrack, walker.barred);
    }
    // The squares near each monster, counted in steps (not the one behind a walker that will
    // not turn back): the nearest monster counts. An ogre's track is not counted here, as the
    // keep-away of the levels made so far was measured without it; races count it.
    for (const auto& [id, walker] : walkers) {
      const auto& squares = walker.squares;
      const auto barred = walker.barred;
      std::map<int, int> distance;
      std::deque<int> queue(squares.begin(), squares.end());
      for (const int square : squares) {
        distance[square] = 0;
        board.monsterSquares.insert(square);
        if (timed.count(id)) board.timedSquares.insert(square);
      }
      if (timed.count(id)) continue;  // its squares are weighed by their times instead
      while (!queue.empty()) {
        const int at = queue.front();
        queue.pop_front();
        const int next = distance[at] + 1;
        const Tile* t = board.At(at);
        if (!t) continue;
        for (const int n : t->neighbor) {
          const Tile* to = board.At(n);
          if (std::make_pair(at, n) == barred) continue;
          if (next == 1) board.nearMonsters.insert(n);
          if (next > keepAway || !to || !to->walkable || to->blocked || distance.count(n)) continue;
          distance[n] = next;
          queue.push_back(n);
        }
      }
      for (const auto& [square, steps] : distance) {
        auto [at, fresh] = board.monsterDistance.try_emplace(square, steps);
        if (!fresh) at->second = std::min(at->second, steps);
      }
    }
    for (const auto& [id, walker] : walkers) board.monsters.insert(id);
    if (exempt >= 0) board.monsters.insert(exempt);
    for (CInstance* troll :
         trollLines || trollWaits ? GameRun_Instances(res::obj_mapBlockHead) : std::vector<CInstance*>{}) {
      board.AddTrollLines(troll, trollLines);
    }
    board.clearance = keepAway;
    return board;
  }

  // A walking monster never turns back while it has another way: the step from the square it is
  // on (or heading to) back the way it came, as a pair of squares; none for one with no other
  // way, or one that does not choose its way square by square (a bat, a rock troll).
  std::pair<int, int> StepBack(CInstance* monster, bool onTrack) const {
    const std::pair<int, int> none{-1, -1};
    if (!monster) return none;
    const int object = static_cast<int>(GameRun_BuiltinReal(monster, "object_index"));
    if (object == res::obj_mapBat || object == res::obj_mapBlockHead) return none;
    const Tile* from = At(static_cast<int>(Real(monster, kSlot_destinationTile)));
    if (!from) from = At(static_cast<int>(Real(monster, kSlot_currentTile)));
    const double facing = Real(monster, kSlot_Facing);
    if (!from || facing < 0 || facing > 3) return none;
    const int back = (static_cast<int>(facing) + 2) % 4;
    const double reach = std::max(Real(monster, kSlot_maxJumpHeight), Real(monster, kSlot_maxStepHeight));
    for (int d = 0; d < 4; ++d) {
      const Tile* to = At(from->neighbor[d]);
      if (d == back || !to || !to->walkable || (onTrack && !to->track)) continue;
      if (std::abs(to->elevation - from->elevation) <= reach) return {from->id, from->neighbor[back]};
    }
    return none;
  }

  // A rock troll slides at her along its row or column once she stands in either: the squares
  // it could slide over to her are kept off like a monster's neighbours (she crosses them, but
  // does not wait there).
  // keepOff: kept off like a monster's neighbours; else only noted (no square to wait on).
  void AddTrollLines(CInstance* troll, bool keepOff = true) {
    const Tile* start = At(static_cast<int>(Real(troll, kSlot_currentTile)));
    if (!start) return;
    const double heroine = GameRun_GlobalReal(kGlobal_PlayerID);
    const double step = Real(troll, kSlot_maxStepHeight);
    for (int d = 0; d < 4; ++d) {
      const Tile* from = start;
      for (const Tile* t = At(start->neighbor[d]); t && t->walkable && (t->owner < 0 || t->owner == heroine) &&
                                                   std::abs(t->elevation - from->elevation) <= step;
           from = t, t = At(t->neighbor[d])) {
        if (keepOff) nearMonsters.insert(t->id);
        trollLines.insert(t->id);
      }
    }
  }

  // Whether a square lies in a small pocket that a troll's lines close: the squares she could
  // reach from it without crossing a line, a monster's square or a wall are few. A troll that
  // stops in the pocket's mouth, or slides along it, leaves her no way out.
  bool Pocket(int square, int heroine) const {
    constexpr int kPocketSquares = 8;
    if (trollLines.empty() || trollLines.count(square)) return false;
    std::set<int> seen{square};
    std::deque<int> queue{square};
    while (!queue.empty()) {
      const Tile* from = At(queue.front());
      queue.pop_front();
      if (!from) continue;
      for (const int n : from->neighbor) {
        const Tile* to = At(n);
        if (!to || seen.count(n) || !to->walkable || (to->owner >= 0 && to->owner != heroine) ||
            std::abs(to->elevation - from->elevation) > kHighestRise || trollLines.count(n) || monsterSquares.count(n)) {
          continue;
        }
        seen.insert(n);
        if (static_cast<int>(seen.size()) > kPocketSquares) return false;
        queue.push_back(n);
      }
    }
    return true;
  }

  // How soon a monster could reach each square: walkers over the squares they may climb to, at
  // their pace (a jumper's rest counted in), bats straight over gaps. One that is rising again
  // sets off once its time is up; one stunned, dying or carried is no danger.
  void AddDanger(CInstance* monster, bool onTrack, std::pair<int, int> barred) {
    if (!monster) return;
    const double state = Real(monster, kSlot_currentState);
    for (const int global : {kGlobal_stateStunned, kGlobal_stateDying}) {
      if (state == GameRun_GlobalReal(global)) return;
    }
    const double wait =
        state == GameRun_GlobalReal(kGlobal_stateRegenerating) ? std::max(0.0, Real(monster, kSlot_stateTimer)) : 0;
    if (Live(Real(monster, kSlot_CarriedBy))) return;
    const int object = static_cast<int>(GameRun_BuiltinReal(monster, "object_index"));
    const double pace = std::max(1.0, Real(monster, kSlot_MoveSteps));
    // A jumper rests after every square, but its rest may be over now.
    const double rest = object == res::obj_mapJumper ? Real(monster, kSlot_PauseTime) : 0;
    const Tile* start = At(static_cast<int>(Real(monster, kSlot_currentTile)));
    if (!start) return;
    const auto note = [this, wait](int id, double steps) {
      steps += wait;
      auto [at, fresh] = danger.try_emplace(id, steps);
      if (!fresh) at->second = std::min(at->second, steps);
    };
    if (object == res::obj_mapBat && batLines) {
      AddBatFlight(monster, pace, note);
      return;
    }
    if (object == res::obj_mapBat) {
      for (const auto& [id, t] : tiles) note(id, pace * (std::abs(t.x - start->x) + std::abs(t.y - start->y)) / 16);
      return;
    }
    if (object == res::obj_mapBlockHead) {
      // A troll moves only in a slide along its row or column, over squares within a step's
      // height of the one it left: only those lines are in its reach.
      const double step = Real(monster, kSlot_maxStepHeight);
      note(start->id, 0);
      for (int d = 0; d < 4; ++d) {
        int squares = 0;
        for (const Tile *from = start, *to = At(start->neighbor[d]);
             to && to->walkable && std::abs(to->elevation - from->elevation) <= step;
             from = to, to = At(to->neighbor[d])) {
          note(to->id, pace * ++squares);
        }
      }
      return;
    }
    const double reach = std::max(Real(monster, kSlot_maxJumpHeight), Real(monster, kSlot_maxStepHeight));
    std::map<int, int> squares{{start->id, 0}};
    std::deque<int> queue{start->id};
    const Tile* heading = At(static_cast<int>(Real(monster, kSlot_destinationTile)));
    if (heading && !squares.count(heading->id)) {
      squares[heading->id] = 0;
      // On its way off its square it goes on from the next one, not back through this one.
      if (barred.first == heading->id) {
        note(start->id, 0);
        queue.clear();
      }
      queue.push_back(heading->id);
    }
    while (!queue.empty()) {
      const Tile& from = *At(queue.front());
      queue.pop_front();
      note(from.id, squares[from.id] == 0 ? 0 : pace * squares[from.id] + rest * (squares[from.id] - 1));
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || !to->walkable || to->blocked || squares.count(n) || std::abs(to->elevation - from.elevation) > reach) {
          continue;
        }
        if ((onTrack && !to->track) || std::make_pair(from.id, n) == barred) continue;
        squares[n] = squares[from.id] + 1;
        queue.push_back(n);
      }
    }
  }
  // A bat flies straight on from square to square (across gaps of up to 14 squares), turns a
  // quarter clockwise on an angry stump and back at the end of its line: the squares of that
  // flight, at the steps it reaches each, over a few lengths of the line.
  template <class Note>
  void AddBatFlight(CInstance* bat, double pace, const Note& note) const {
    static constexpr int kDx[4] = {-16, 0, 16, 0}, kDy[4] = {0, -16, 0, 16};
    const bool flying = Real(bat, kSlot_MoveCount) > 0;
    const Tile* at = At(static_cast<int>(Real(bat, flying ? kSlot_destinationTile : kSlot_currentTile)));
    if (!at) at = At(static_cast<int>(Real(bat, kSlot_currentTile)));
    int facing = static_cast<int>(Real(bat, kSlot_Facing));
    if (!at || facing < 0 || facing > 3) return;
    std::map<std::pair<long, long>, const Tile*> byPlace;
    for (const auto& [id, t] : tiles) byPlace[{std::lround(t.x), std::lround(t.y)}] = &t;
    // The square k squares ahead of one, if a tile stands there.
    const auto ahead = [&](const Tile& from, int d, int k) -> const Tile* {
      const auto found = byPlace.find({std::lround(from.x) + k * kDx[d], std::lround(from.y) + k * kDy[d]});
      return found == byPlace.end() ? nullptr : found->second;
    };
    double when = flying ? Real(bat, kSlot_MoveCount) : 0;
    note(at->id, when);
    constexpr int kFlights = 120;  // squares of flight foreseen
    for (int flight = 0; flight < kFlights; ++flight) {
      CInstance* square = GameRun_Find(at->id);
      if (square && GameRun_BuiltinReal(square, "object_index") == res::obj_angryStump) facing = (facing + 1) % 4;
      const Tile* next = nullptr;
      int squares = 0;
      for (int turn = 0; turn < 2 && !next; ++turn) {
        if (turn == 1) facing = (facing + 2) % 4;
        for (int k = 1; k < 16 && !next; ++k) {
          next = ahead(*at, facing, k);
          squares = k;
        }
      }
      if (!next) return;
      when += pace * squares;
      note(next->id, when);
      at = next;
    }
  }

  double Danger(int id) const {
    const auto found = danger.find(id);
    return found == danger.end() ? kFarAway : found->second;
  }
  // Whether no monster could come to the square at all (no walker climbs to it, no bat or
  // troll is about).
  bool Refuge(int id) const { return Danger(id) >= kFarAway; }
  // The walkable squares at most steps from a refuge, walls alone counted (none without one).
  std::set<int> NearRefuge(int steps) const {
    std::map<int, int> depth;
    std::deque<int> queue;
    for (const auto& [id, t] : tiles) {
      if (t.walkable && Refuge(id)) {
        depth[id] = 0;
        queue.push_back(id);
      }
    }
    while (!queue.empty()) {
      const Tile& from = *At(queue.front());
      queue.pop_front();
      if (depth[from.id] >= steps) continue;
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || !to->walkable || depth.count(n) || std::abs(to->elevation - from.elevation) > kHighestRise) continue;
        depth[n] = depth[from.id] + 1;
        queue.push_back(n);
      }
    }
    std::set<int> near;
    for (const auto& entry : depth) near.insert(entry.first);
    return near;
  }

  // Marks the steps a walking monster may stand on each square it can reach within a horizon: it
  // goes on to the square it is heading to, then never turns back but at a dead end, keeps to
  // track squares once on one when it prefers them, and climbs or drops no more than its jump.
  // It holds a square from the start of its walk there to the start of its walk on (a kill needs
  // one of the two to walk onto the square the other holds). A jumper's rest after each square
  // is counted (the one it is resting now, or will rest once its walk ends, first); a walker
  // that stops only to decide is timed as if it never stopped, so its times err early.
  void Threat(CInstance* monster) {
    const int steps = std::max(1, static_cast<int>(Real(monster, kSlot_MoveSteps)));
    const bool preferTrack = Real(monster, kSlot_PreferTrack) >= 1;
    const double jump = Real(monster, kSlot_maxJumpHeight);
    const bool moving = Real(monster, kSlot_MoveCount) > 0;
    const int rest = std::max(0, static_cast<int>(Real(monster, kSlot_PauseTime)));
    const int lead = rest == 0 ? 0
                     : moving  ? static_cast<int>(Real(monster, kSlot_MoveCount)) + rest
                               : std::max(0, static_cast<int>(Real(monster, kSlot_stateTimer)));
    const int start = static_cast<int>(Real(monster, moving ? kSlot_destinationTile : kSlot_currentTile));
    if (!At(start)) return;
    const auto enters = [&](const Tile& from, const Tile* to) {
      return to && to->walkable && (!preferTrack || !from.track || to->track) &&
             std::abs(to->elevation - from.elevation) <= jump;
    };
    constexpr int kHorizon = 24;  // squares ahead worth foreseeing
    std::set<std::tuple<int, int, int>> visited;
    std::deque<std::tuple<int, int, int>> queue;  // square, facing, squares walked
    queue.emplace_back(start, static_cast<int>(Real(monster, kSlot_Facing)), 0);
    while (!queue.empty()) {
      const auto state = queue.front();
      const auto [square, facing, walked] = state;
      queue.pop_front();
      if (!visited.insert(state).second) continue;
      const Tile& from = *At(square);
      threat[square].emplace_back(lead + (walked - 1) * (steps + rest), lead + walked * (steps + rest));
      if (walked >= kHorizon) continue;
      int ways = 0;
      for (int d = 0; d < 4; ++d) ways += enters(from, At(from.neighbor[d]));
      for (int d = 0; d < 4; ++d) {
        if (!enters(from, At(from.neighbor[d])) || (ways > 1 && d == (facing + 2) % 4)) continue;
        queue.emplace_back(from.neighbor[d], d, walked + 1);
      }
    }
  }
  // Whether a walking monster may hold the square while she does, when she gets there after
  // arrival steps (she holds it from the start of her walk there, walk steps before, a square's
  // walk when not given; with half a square's slack on each side while routes keep clear, for
  // turns and waits).
  bool Threatened(int square, int arrival, int walk = 0) const {
    const auto found = threat.find(square);
    if (found == threat.end()) return false;
    const int slack = clearance > 0 ? heroSteps / 2 : 2;
    if (walk <= 0) walk = heroSteps;
    for (const auto& [from, to] : found->second) {
      if (from < arrival + slack && arrival - walk - slack < to) return true;
    }
    return false;
  }

  // Her steps from one square onto its neighbour (timed boards): a height difference lengthens
  // the walk, and a jump (more than she steps) waits for the landing of the last one and a longer
  // key hold, as measured on the ramps of a slope.
  int StepCost(const Tile& from, const Tile& to) const {
    constexpr int kJumpPause = 17;
    constexpr double kHighestStep = 4;
    const double rise = std::abs(to.elevation - from.elevation);
    return heroSteps + static_cast<int>(2 * rise) + (rise > kHighestStep ? kJumpPause : 0);
  }

  // The board with its walls only: no monster in the way (nor the squares they hold), no
  // clearance kept. A cat on its square is a wall.
  Board Walls() const {
    Board walls;
    walls.tiles = tiles;
    for (auto& [id, t] : walls.tiles) {
      if (monsters.count(t.owner)) t.owner = -1;
    }
    walls.clearance = 0;
    walls.variant = variant;
    return walls;
  }

  // The squares she can reach from start, with the fewest steps to each.
  std::map<int, int> Steps(int start, int heroine) const {
    std::map<int, int> steps;
    if (!At(start)) return steps;
    steps[start] = 0;
    std::deque<int> queue{start};
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const Tile& from = *At(at);
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || steps.count(n) || !Passable(from, *to, heroine, false)) continue;
        steps[n] = steps[at] + 1;
        queue.push_back(n);
      }
    }
    return steps;
  }

  const Tile* At(int id) const {
    const auto found = tiles.find(id);
    return found == tiles.end() ? nullptr : &found->second;
  }
  int AtCell(const Plan& plan, Cell cell) const {
    for (const auto& [id, t] : tiles) {
      if (std::lround(t.x) == plan.originX + 16 * cell.c && std::lround(t.y) == plan.originY + 16 * cell.r) {
        return id;
      }
    }
    return -1;
  }

  // Whether she may step from one square onto its neighbour (the first step also needs a square
  // that is not moving: later ones may have stopped by the time she gets there).
  // arrival is the step she would get there (timed boards).
  bool Passable(const Tile& from, const Tile& to, int heroine, bool first, int arrival = 0) const {
    if (!to.walkable) return false;
    if (to.owner >= 0 && to.owner != heroine) return false;
    // She drops no further than she climbs; an elevator that is out of reach now may come level by
    // the time she gets there, but the first step onto one needs it level. Standing on one, she
    // may wait for it to carry her level with the square she wants (see Walk).
    if (std::abs(to.elevation - from.elevation) > kHighestRise &&
        ((first && !from.elevator) || (!to.elevator && !from.elevator))) {
      return false;
    }
    if (monsterSquares.count(to.id) || (clearance > 0 && nearMonsters.count(to.id))) return false;
    if (const auto d = monsterDistance.find(to.id); d != monsterDistance.end() && d->second <= clearance) return false;
    // Only the next few squares are weighed: she cannot wait on the way, and routes are chosen
    // again every step.
    constexpr int kLookAhead = 6;
    if (heroSteps > 0 && arrival <= kLookAhead * heroSteps && Threatened(to.id, arrival, StepCost(from, to))) {
      return false;
    }
    return !first || to.still;
  }

  // Whether, having reached a square after depth squares, she could still race on to a few
  // more squares ahead of every monster: a square at the closed end of a pocket, or in a corridor
  // that monsters close from both ends, is no square to take.
  bool Escapes(int square, int depth, int heroine) const {
    constexpr int kEscapeSquares = 6;
    std::map<int, int> reached{{square, depth}};
    std::deque<int> queue{square};
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const Tile& from = *At(at);
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || reached.count(n) || !Passable(from, *to, heroine, false)) continue;
        if (kHeroineSteps * (reached[at] + 1) + kRaceMargin >= Danger(n)) continue;
        reached[n] = reached[at] + 1;
        if (static_cast<int>(reached.size()) > kEscapeSquares) return true;
        queue.push_back(n);
      }
    }
    return false;
  }

  // The first direction of a shortest way from start to a square that done accepts, and that
  // square; -1 when none is reachable (or start itself is accepted: direction -1, goal start).
  template <class Done>
  std::pair<int, int> Route(int start, int heroine, const Done& done, int* length = nullptr) const {
    if (length) *length = 0;
    if (!At(start)) return {-1, -1};
    if (done(*At(start))) return {-1, start};
    std::map<int, int> firstDirection, depth, arrival;  // arrival: her steps to get there (timed boards)
    std::deque<int> queue{start};
    firstDirection[start] = -1;
    depth[start] = 0;
    arrival[start] = 0;
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const Tile& from = *At(at);
      for (int i = 0; i < 4; ++i) {
        const int d = (i + variant) % 4;
        const Tile* to = At(from.neighbor[d]);
        if (!to || firstDirection.count(to->id) ||
            !Passable(from, *to, heroine, at == start, arrival[at] + (heroSteps > 0 ? StepCost(from, *to) : 0))) {
          continue;
        }
        if (race && depth[at] < raceDepth && kHeroineSteps * (depth[at] + 1) + kRaceMargin >= Danger(to->id)) continue;
        depth[to->id] = depth[at] + 1;
        arrival[to->id] = arrival[at] + (heroSteps > 0 ? StepCost(from, *to) : 0);
        firstDirection[to->id] = at == start ? d : firstDirection[at];
        // A whole route raced must also end where she can race on.
        if (done(*to) && (!race || raceDepth < kWholeRoute || Escapes(to->id, depth[to->id], heroine))) {
          if (length) *length = depth[to->id];
          return {firstDirection[to->id], to->id};
        }
        queue.push_back(to->id);
      }
    }
    return {-1, -1};
  }
};

// A trace of every twentieth step (or as GAME_ROUTE_TRACE_EVERY says), to the file
// GAME_ROUTE_TRACE names (none without it).
std::FILE* Trace() {
  static std::FILE* trace =
      std::getenv("GAME_ROUTE_TRACE") ? std::fopen(std::getenv("GAME_ROUTE_TRACE"), "a") : nullptr;
  return trace;
}

// Steps between traced steps: GAME_ROUTE_TRACE_EVERY, 20 without it.
int TraceEvery() {
  static const int every = std::max(1, std::atoi(std::getenv("GAME_ROUTE_TRACE_EVERY") ? std::getenv("GAME_ROUTE_TRACE_EVERY") : "20"));
  return every;
}

// Random numbers drawn before a level's room is entered: GAME_ROUTE_SHAKE, none without it. A
// whole-game run enters each level with the generator somewhere else than level mode does: runs
// 3 to 29 draw 12 numbers in their menus before the level's room (GAME_ROUTE_DRAWS shows it), so
// GAME_ROUTE_SHAKE=12 plays a level exactly as a run plays it. A record made shaken does not play
// back in level mode.
int Shake() {
  static const int shake = std::max(0, std::atoi(std::getenv("GAME_ROUTE_SHAKE") ? std::getenv("GAME_ROUTE_SHAKE") : "0"));
  return shake;
}

// GAME_ROUTE_DRAWS set: a try stops in the level room's first step and its note says how many
// random numbers the game has drawn since its seed. The difference between a run's count and
// level mode's is the shake that enters the level in the run's random state.
bool CountDraws() {
  static const bool count = std::getenv("GAME_ROUTE_DRAWS") != nullptr;
  return count;
}
long g_drawnBeforeRoom = 0;  // the count in the last step before the level's room

// Reseeds with the seed last given and draws until the generator is back where it was (the
// count), or gives up with -1 after `most` draws (the generator then stands elsewhere).
long DrawsSinceSeed(long most = 100000000) {
  uint32_t words[kRandomStateWords];
  for (int i = 0; i < kRandomStateWords; ++i) words[i] = Random_GetStateWord(i);
  const int index = Random_GetIndex();
  Random_SetSeed(Random_GetSeed());
  for (long n = 0; n <= most; ++n) {
    bool same = Random_GetIndex() == index;
    for (int i = 0; same && i < kRandomStateWords; ++i) same = Random_GetStateWord(i) == words[i];
    if (same) return n;
    Random_Next();
  }
  return -1;
}

// A picture of the board for the trace, one line a row from the board's top-left square: @ her,
// a monster by its letter (c chomper, b bat, o ogre, j jumper, s slug, r rock troll), m a square
// a monster owns or heads to, C a cat, F fruit, X the exit, u unbloomed, . walkable, # not.
void TraceMap(std::FILE* trace, const Board& board, int heroineTile) {
  if (board.tiles.empty()) return;
  double left = 1e9, top = 1e9;
  for (const auto& [id, t] : board.tiles) {
    left = std::min(left, t.x);
    top = std::min(top, t.y);
  }
  std::map<std::pair<int, int>, char> cells;
  const auto cellOf = [&](const Tile& t) {
    return std::make_pair(static_cast<int>(std::lround((t.y - top) / 16)),
                          static_cast<int>(std::lround((t.x - left) / 16)));
  };
  const auto mark = [&](double tile, char c) {
    if (const Tile* t = board.At(static_cast<int>(tile))) cells[cellOf(*t)] = c;
  };
  for (const auto& [id, t] : board.tiles) {
    cells[cellOf(t)] = !t.walkable ? '#' : board.monsterSquares.count(id) ? 'm' : t.bloomable && !t.bloomed ? 'u' : '.';
  }
  if (CInstance* exit = GameRun_First(res::obj_exitSquare)) mark(IdOf(exit), 'X');
  for (CInstance* cat : GameRun_Instances(res::obj_mapCat)) mark(Real(cat, kSlot_currentTile), 'C');
  for (CInstance* fruit : GameRun_Instances(res::obj_mapBerry)) mark(Real(fruit, kSlot_currentTile), 'F');
  constexpr std::pair<int, char> kLetters[] = {{res::obj_mapAlien, 'c'},   {res::obj_mapBat, 'b'},
                                               {res::obj_mapMarcher, 'o'}, {res::obj_mapJumper, 'j'},
                                               {res::obj_mapMuncher, 's'}, {res::obj_mapBlockHead, 'r'}};
  for (const auto& [object, letter] : kLetters) {
    for (CInstance* monster : GameRun_Instances(object)) {
      if (GameRun_BuiltinReal(monster, "object_index") == object) mark(Real(monster, kSlot_currentTile), letter);
    }
  }
  mark(heroineTile, '@');
  int rows = 0, columns = 0;
  for (const auto& [cell, c] : cells) {
    rows = std::max(rows, cell.first + 1);
    columns = std::max(columns, cell.second + 1);
  }
  for (int r = 0; r < rows; ++r) {
    std::string line(static_cast<size_t>(columns), ' ');
    for (int c = 0; c < columns; ++c) {
      if (const auto found = cells.find({r, c}); found != cells.end()) line[static_cast<size_t>(c)] = found->second;
    }
    std::fprintf(trace, "  |%s| %d\n", line.c_str(), r);
  }
}

// ---- One try ----

class CTry {
 public:
  // The try replays keys up to a step inside the last goal of starts (the steps each goal up to
  // it first started in), then waits delay steps and goes on with ties broken by variant.
  // survive: with more than 0, the try ends (every key up) once she has lived that many steps in
  // the room, and counts as finished.
  CTry(const Plan& plan, const std::vector<int>& replay, const std::vector<int>& starts, int delay, int variant,
       int survive = 0)
      : m_survive(survive),
        m_plan(plan),
        m_keysLog(replay),
        m_replaySteps(static_cast<int>(replay.size())),
        m_goal(static_cast<int>(starts.size()) - 1),
        m_starts(starts),
        m_delay(delay),
        m_variant(variant) {}

  // After frame n: decides the keys held in frame n + 1. False ends the run.
  bool AfterFrame(int frame) {
    if (frame == ReplayRecord_kRoomFrame) {
      if (CountDraws()) g_drawnBeforeRoom = DrawsSinceSeed();
      for (int n = Shake(); n > 0; --n) GameRun_CallReal("random", {1});
      GameRun_GoToRoom(m_plan.room);
    }
    if (CountDraws() && GameRun_Room() == m_plan.room) {
      m_note = "drawn " + std::to_string(DrawsSinceSeed()) + " at step " + std::to_string(frame) + ", " +
               std::to_string(g_drawnBeforeRoom) + " before the room";
      return false;
    }
    int keys = 0;
    if (frame < m_replaySteps) {
      keys = m_keysLog[static_cast<size_t>(frame)];
    } else {
      if (frame == m_replaySteps) m_goalStart = frame;
      if (!Decide(frame, &keys)) return false;
      m_keysLog.resize(static_cast<size_t>(frame) + 1, 0);
      m_keysLog[static_cast<size_t>(frame)] = keys;
    }
    Press(keys);
    return true;
  }

  std::string Report() const {
    std::ostringstream out;
    out << (m_finished ? "finished" : "failed") << ' ' << m_goal << ' ' << m_failedAt << '\n';
    out << m_note << '\n';
    for (const int keys : m_keysLog) out << static_cast<char>('a' + keys);
    out << '\n';
    for (const int start : m_starts) out << start << ' ';
    out << '\n';
    return out.str();
  }

 private:
  void Press(int keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool was = (m_held >> k) & 1, now = (keys >> k) & 1;
      if (was != now) GameRun_PushKey(kVirtualKey[k], now);
    }
    m_held = keys;
  }

  CInstance* Heroine() const {
    const double id = GameRun_GlobalReal(kGlobal_PlayerID);
    CInstance* heroine = id >= 0 ? GameRun_Find(static_cast<int>(id)) : nullptr;
    if (heroine && GameRun_BuiltinReal(heroine, "object_index") != res::obj_mapPlayer) return nullptr;
    return heroine;
  }

  // Decides the keys of the next step for the current goal; false once the run is over.
  bool Decide(int frame, int* keys) {
    if (m_ending >= 0) return ++m_ending <= kStepsAfterEnd;
    if (GameRun_First(res::obj_LevelEndMenu)) {
      m_finished = true;
      m_ending = 0;
      m_note = "level-end menu at step " + std::to_string(frame);
      return true;
    }
    if (m_survive > 0 && frame >= ReplayRecord_kRoomFrame + m_survive) {
      m_finished = true;
      m_ending = 0;
      m_note = "she lived " + std::to_string(m_survive) + " steps in the room (step " + std::to_string(frame) + ")";
      return true;
    }
    if (m_goal >= static_cast<int>(m_plan.goals.size())) return Fail(frame, "the plan ended before the level");
    const Goal& goal = m_plan.goals[static_cast<size_t>(m_goal)];
    if (frame - m_goalStart > goal.budget + m_delay)
      return Fail(frame, std::string("no time left to ") + goal.what);
    if (frame - m_goalStart < m_delay) return true;
    CInstance* heroine = Heroine();
    if (!heroine || GameRun_Room() != m_plan.room) return true;
    // Caught by a monster: the goal is tried again at another time rather than waited out.
    if (Real(heroine, kSlot_currentState) == GameRun_GlobalReal(kGlobal_stateDying)) {
      return Fail(frame, std::string("caught by a monster while trying to ") + goal.what);
    }
    const int me = IdOf(heroine);
    const int tile = static_cast<int>(Real(heroine, kSlot_currentTile));
    const int heroSteps =
        m_plan.timed || goal.timed ? std::max(1, static_cast<int>(Real(heroine, kSlot_MoveSteps))) : 0;
    // The one she means to lift is no danger while it walks away from her; coming her way it is
    // kept away from like any other.
    const auto read = [&](CInstance* target) {
      Board board = Board::Read(m_plan.keepAway, target && !Faces(target, heroine) ? IdOf(target) : -1, heroSteps,
                                m_plan.trollLines || goal.trollLines, m_plan.batLines, m_plan.trollWaits);
      board.variant = m_variant;
      // A timed goal weighs the walkers' times instead of racing them, as timed plans do.
      board.race = m_plan.race && !goal.timed;
      board.shortWay = goal.timed;
      return board;
    };
    // The nearest one; a goal kept to her reach skips those that walls (a cat on a switch, say)
    // keep from her whatever the monsters do, and takes the nearest she can reach a square to
    // lift it from now, if any (one pacing a corridor toward her waits for later).
    CInstance* target = nullptr;
    if (goal.kind == GoalKind::kLiftMonster) {
      const bool area = goal.to.c != 0 || goal.to.r != 0;
      for (CInstance* candidate : Targets(goal.object, heroine, goal.cells.empty() ? nullptr : &goal.cells.front(),
                                          area ? &goal.from : nullptr, &goal.to)) {
        if (!goal.reach) {
          target = candidate;
          break;
        }
        const Board seen = read(candidate);
        auto [behind, beside] = LiftSquares(seen, candidate, me);
        const auto among = [&behind = behind, &beside = beside](const Tile& t) {
          return behind.count(t.id) > 0 || beside.count(t.id) > 0;
        };
        if (goal.reach && seen.Walls().Route(tile, me, among).second < 0) continue;
        if (!target) target = candidate;
        // On a sortie only the lift squares near the refuge count.
        if (goal.sortie > 0) KeepNearRefuge(seen, goal.sortie, &behind, &beside);
        if (Reachable(seen, tile, me, among)) {
          target = candidate;
          break;
        }
      }
    }
    Board board = read(target);
    const bool idle = Real(heroine, kSlot_currentState) == 0 && Real(heroine, kSlot_MoveCount) == 0;
    m_idleSteps = idle ? m_idleSteps + 1 : 0;
    const bool carrying = Live(Real(heroine, kSlot_ObjectCarried));
    if (std::FILE* trace = Trace(); trace && frame % TraceEvery() == 0) {
      const Tile* at = board.At(tile);
      std::fprintf(trace, "%d goal %d tile %d (%g,%g) e %g facing %g state %g move %g x %g y %g carrying %d keys %d\n",
                   frame, m_goal, tile, at ? (at->x - m_plan.originX) / 16 : -1,
                   at ? (at->y - m_plan.originY) / 16 : -1, at ? at->elevation : 0, Real(heroine, kSlot_Facing),
                   Real(heroine, kSlot_currentState), Real(heroine, kSlot_MoveCount),
                   GameRun_BuiltinReal(heroine, "x"), GameRun_BuiltinReal(heroine, "y"), carrying, m_held);
      if (target) {
        const Tile* on = board.At(static_cast<int>(Real(target, kSlot_currentTile)));
        std::fprintf(trace, "  target (%g,%g) facing %g state %g move %g x %g y %g\n",
                     on ? (on->x - m_plan.originX) / 16 : -1, on ? (on->y - m_plan.originY) / 16 : -1,
                     Real(target, kSlot_Facing), Real(target, kSlot_currentState), Real(target, kSlot_MoveCount),
                     GameRun_BuiltinReal(target, "x"), GameRun_BuiltinReal(target, "y"));
      }
      std::fprintf(trace, "  touched %g of %g exit triggered %g score %g fruit %zu\n",
                   GameRun_GlobalReal(kGlobal_mapSquaresTouched), GameRun_GlobalReal(kGlobal_mapSquaresTotal),
                   GameRun_GlobalReal(kGlobal_ExitTriggered), GameRun_BuiltinReal(nullptr, "score"),
                   GameRun_Instances(res::obj_mapBerry).size());
      std::fprintf(trace, "  unbloomed");
      for (const auto& [id, t] : board.tiles) {
        if (t.bloomable && !t.bloomed) {
          std::fprintf(trace, " (%g,%g)%s", (t.x - m_plan.originX) / 16, (t.y - m_plan.originY) / 16,
                       board.monsterSquares.count(id) ? "m" : board.nearMonsters.count(id) ? "n" : "");
        }
      }
      std::fprintf(trace, "\n");
      if (!board.threat.empty()) {
        std::fprintf(trace, "  threat");
        for (const auto& [id, times] : board.threat) {
          const Tile* t = board.At(id);
          std::fprintf(trace, " (%g,%g)", (t->x - m_plan.originX) / 16, (t->y - m_plan.originY) / 16);
          for (const auto& [from, to] : times) {
            if (from < 200) std::fprintf(trace, "%d-%d,", from, to);
          }
        }
        std::fprintf(trace, "\n");
      }
      std::fprintf(trace, "  monsters");
      for (size_t kind = 0; kind < std::size(kMonsters); ++kind) {
        const int object = kMonsters[kind];
        for (CInstance* monster : GameRun_Instances(object)) {
          if (GameRun_BuiltinReal(monster, "object_index") != object) continue;  // once, as itself
          const Tile* on = board.At(static_cast<int>(Real(monster, kSlot_currentTile)));
          std::fprintf(trace, " %s(%g,%g)s%gf%gm%g%s", kMonsterNames[kind], on ? (on->x - m_plan.originX) / 16 : -1,
                       on ? (on->y - m_plan.originY) / 16 : -1, Real(monster, kSlot_currentState),
                       Real(monster, kSlot_Facing), Real(monster, kSlot_MoveCount),
                       on && on->owner == IdOf(monster) ? "" : "?");
        }
      }
      std::fprintf(trace, "\n");
      if (!GameRun_Instances(res::obj_elevatorSquare).empty()) {
        std::fprintf(trace, "  elevators");
        for (CInstance* elevator : GameRun_Instances(res::obj_elevatorSquare)) {
          const Tile* e = board.At(IdOf(elevator));
          if (e) std::fprintf(trace, " (%g,%g) e %g%s", (e->x - m_plan.originX) / 16, (e->y - m_plan.originY) / 16,
                              e->elevation, e->still ? "" : " moving");
        }
        std::fprintf(trace, "\n");
      }
      if (CInstance* exit = GameRun_First(res::obj_exitSquare)) {
        std::fprintf(trace, "  exit energized %g owner %g\n", Real(exit, kSlot_Energized), Real(exit, kSlot_OwnedBy));
      }
      TraceMap(trace, board, tile);
      if (at) {
        std::fprintf(trace, "  walkable %d still %d owner %d neighbours %d %d %d %d\n", at->walkable, at->still,
                     at->owner, at->neighbor[0], at->neighbor[1], at->neighbor[2], at->neighbor[3]);
        if (const Tile* n = board.At(at->neighbor[1])) {
          std::fprintf(trace, "  north %d walkable %d still %d owner %d e %g\n", n->id, n->walkable, n->still, n->owner,
                       n->elevation);
        }
      }
    }

    switch (goal.kind) {
      case GoalKind::kLift:
      case GoalKind::kDrop: {
        const bool lifting = goal.kind == GoalKind::kLift;
        if (lifting == carrying && m_acted) return Next(frame);
        const int from = board.AtCell(m_plan, goal.from);
        if (tile != from) {
          *keys = Walk(board, tile, me, [from](const Tile& t) { return t.id == from; });
          m_acted = false;
          return true;
        }
        if (goal.calm > 0 && lifting != carrying && !Calm(board, board.AtCell(m_plan, goal.to), goal.calm)) {
          m_idleSteps = 0;  // the turn and the press start over once it is calm
          return true;
        }
        *keys = ActFacing(heroine, goal.facing);
        return true;
      }
      case GoalKind::kLiftMonster: {
        // Done once she holds one (the lift lands a few steps after the press); with none left
        // to lift (a throw can take two at once) there is nothing to do.
        const double carried = Real(heroine, kSlot_ObjectCarried);
        if (carrying && GameRun_BuiltinReal(GameRun_Find(static_cast<int>(carried)), "object_index") == goal.object) {
          return Next(frame);
        }
        if (!target) return Next(frame);
        // Its square (the one it is heading to while it crawls) and the squares next to it she
        // may lift it from: any but the one it faces, directly behind it first.
        const bool still = Real(target, kSlot_MoveCount) == 0;
        const int square = static_cast<int>(Real(target, still ? kSlot_currentTile : kSlot_destinationTile));
        if (!board.At(square)) return true;
        auto [behind, beside] = LiftSquares(board, target, me);
        for (const int id : behind) {
          if (board.tiles[id].owner == IdOf(target)) board.tiles[id].owner = -1;
        }
        if (goal.sortie > 0 && KeepNearRefuge(board, goal.sortie, &behind, &beside) && behind.empty() &&
            beside.empty()) {
          // Too far from the refuge for a sortie: she waits there for one to come by.
          if (!board.Refuge(tile)) {
            *keys = Walk(board, tile, me, [&board](const Tile& t) { return t.walkable && board.Refuge(t.id); });
          }
          return true;
        }
        if (!behind.count(tile) && !beside.count(tile)) {
          const auto accepts = [&](const std::set<int>& squares) {
            return [&squares](const Tile& t) { return squares.count(t.id) > 0; };
          };
          *keys = Walk(board, tile, me, accepts(behind));
          if (!*keys) *keys = Walk(board, tile, me, accepts(beside));
          // With no way to it she waits where no monster can come (a ledge above their crawls)
          // rather than where she stands, which may be a pocket one crawls into.
          if (!*keys && !board.Refuge(tile)) {
            *keys = Walk(board, tile, me, [&board](const Tile& t) { return t.walkable && board.Refuge(t.id); });
          }
          return true;
        }
        // From behind she lifts it as it walks away; from beside only once it stands still, and
        // not while she stands a hair ahead of it on the way it faces (the lift is refused then):
        // she goes round behind it if she can.
        if (!still && !behind.count(tile)) return true;
        if (!behind.count(tile) && Faces(target, heroine)) {
          *keys = Walk(board, tile, me, [&behind = behind](const Tile& t) { return behind.count(t.id) > 0; });
          return true;
        }
        for (int d = 0; d < 4; ++d) {
          if (board.At(tile)->neighbor[d] == square) *keys = ActFacing(heroine, d);
        }
        return true;
      }
      case GoalKind::kLaunch: {
        if (!carrying) return Next(frame);
        // Toward the longest straight run of free walkable squares: a slide stops at its end.
        const Tile* at = board.At(tile);
        if (!at) return true;
        int best = -1, bestRun = 0;
        for (int i = 0; i < 4; ++i) {
          const int d = (i + m_variant) % 4;
          const Tile* n = board.At(at->neighbor[d]);
          if (!n || !n->walkable || !n->still || n->owner >= 0 || std::abs(n->elevation - at->elevation) > 6) continue;
          int run = 1;
          for (const Tile* t = board.At(n->neighbor[d]); t && t->walkable && t->owner < 0;
               t = board.At(t->neighbor[d])) {
            ++run;
          }
          if (run > bestRun) std::tie(best, bestRun) = std::make_pair(d, run);
        }
        if (best >= 0) *keys = ActFacing(heroine, best);
        return true;
      }
      case GoalKind::kLaunchAt: {
        if (!carrying) return Next(frame);
        // The squares a slide from a square would cross: straight on over free walkable squares.
        const auto inLine = [&board](int square, int facing, int object) {
          std::set<int> run;
          for (const Tile* t = board.At(board.At(square)->neighbor[facing]); t && t->walkable;
               t = board.At(t->neighbor[facing])) {
            run.insert(t->id);
          }
          for (CInstance* monster : GameRun_Instances(object)) {
            const double state = Real(monster, kSlot_currentState);
            if (state == GameRun_GlobalReal(kGlobal_stateDying) || state == GameRun_GlobalReal(kGlobal_stateDead)) {
              continue;
            }
            for (const int slot : {kSlot_currentTile, kSlot_destinationTile}) {
              if (run.count(static_cast<int>(Real(monster, slot)))) return true;
            }
          }
          return false;
        };
        int from = board.AtCell(m_plan, goal.from), facing = goal.facing;
        if (!goal.spots.empty()) {
          const std::map<int, int> steps = board.Walls().Steps(tile, me);
          std::vector<std::pair<Cell, int>> spots{{goal.from, goal.facing}};
          spots.insert(spots.end(), goal.spots.begin(), goal.spots.end());
          int nearest = -1;
          for (const auto& [cell, way] : spots) {
            const int spot = board.AtCell(m_plan, cell);
            const auto reached = steps.find(spot);
            if (reached == steps.end() || !inLine(spot, way, goal.object)) continue;
            if (nearest < 0 || reached->second < nearest) {
              nearest = reached->second;
              from = spot;
              facing = way;
            }
          }
        }
        if (!board.At(from)) return Fail(frame, std::string("no square to stand on to ") + goal.what);
        if (tile != from) {
          *keys = Walk(board, tile, me, [from](const Tile& t) { return t.id == from; });
          return true;
        }
        if (m_idleSteps < kSettleSteps) return true;
        if (Real(heroine, kSlot_Facing) != facing) {
          // Turned ahead of time (a one-step tap), so the set-down follows at once.
          if ((m_idleSteps - kSettleSteps) % 12 == 0) *keys = 1 << kArrowOf[facing];
          return true;
        }
        if (inLine(from, facing, goal.object) && m_idleSteps % 4 == 0) *keys = 1 << kKeySpace;
        return true;
      }
      case GoalKind::kBloomAll: {
        std::set<int> left;
        for (const Cell cell : goal.cells) left.insert(board.AtCell(m_plan, cell));
        const auto wanted = [&left](const Tile& t) { return t.bloomable && !t.bloomed && !left.count(t.id); };
        const bool done =
            goal.reach ? board.Walls().Route(tile, me, wanted).second < 0
            : left.empty()
                ? GameRun_GlobalReal(kGlobal_mapSquaresTouched) >= GameRun_GlobalReal(kGlobal_mapSquaresTotal)
                : std::none_of(board.tiles.begin(), board.tiles.end(), [&wanted](const auto& entry) {
                    return entry.second.walkable && wanted(entry.second);
                  });
        if (done) return Next(frame);
        *keys = Walk(board, tile, me, wanted);
        return true;
      }
      case GoalKind::kFruit: {
        std::vector<int> fruitTiles;
        for (CInstance* fruit : GameRun_Instances(res::obj_mapBerry)) {
          fruitTiles.push_back(static_cast<int>(Real(fruit, kSlot_currentTile)));
        }
        const auto wanted = [&fruitTiles, tile](const Tile& t) {
          return t.id != tile && std::find(fruitTiles.begin(), fruitTiles.end(), t.id) != fruitTiles.end();
        };
        if (fruitTiles.empty() || (goal.reach && board.Walls().Route(tile, me, wanted).second < 0)) return Next(frame);
        *keys = Walk(board, tile, me, wanted);
        return true;
      }
      case GoalKind::kBloomArea: {
        const auto inArea = [this, &goal](const Tile& t) {
          const double c = (t.x - m_plan.originX) / 16, r = (t.y - m_plan.originY) / 16;
          return t.walkable && t.bloomable && !t.bloomed && c >= goal.from.c && c <= goal.to.c && r >= goal.from.r &&
                 r <= goal.to.r;
        };
        if (std::none_of(board.tiles.begin(), board.tiles.end(), [&](const auto& e) { return inArea(e.second); })) {
          return Next(frame);
        }
        *keys = Walk(board, tile, me, inArea);
        return true;
      }
      case GoalKind::kAwait: {
        const int to = board.AtCell(m_plan, goal.from);
        const Tile* watched = board.At(board.AtCell(m_plan, goal.to));
        if (!watched) return Fail(frame, std::string("no square to watch to ") + goal.what);
        // Only once she has stood there a while: a square that was resting when her arrival powered
        // it leaves at once, while one that arrives under power rests a while before it goes back.
        // Once she has held it, the square arriving counts wherever she stands (a monster may have
        // sent her off meanwhile).
        if (tile == to && m_idleSteps >= kSettleSteps) m_acted = true;
        if (m_acted && watched->still && std::lround(watched->elevation) == goal.height) return Next(frame);
        if (tile != to) {
          *keys = Walk(board, tile, me, [to](const Tile& t) { return t.id == to; });
          return true;
        }
        // A monster come next to her while she waits: she steps aside and comes back once it
        // has gone (the square is a dead end of her routes while she holds it).
        const auto near = [&board](int square) {
          const auto d = board.monsterDistance.find(square);
          return board.nearMonsters.count(square) > 0 || (d != board.monsterDistance.end() && d->second <= board.clearance);
        };
        if (near(tile)) {
          *keys = Walk(board, tile, me, [&near, tile](const Tile& t) { return t.id != tile && !near(t.id); });
          return true;
        }
        return true;
      }
      case GoalKind::kLiftActor: {
        if (carrying) return Next(frame);
        // The squares behind the actors of the object, and the way each faces.
        std::map<int, int> behind;
        for (CInstance* actor : GameRun_Instances(goal.object)) {
          if (Live(Real(actor, kSlot_CarriedBy))) continue;
          const Tile* at = board.At(static_cast<int>(Real(actor, kSlot_currentTile)));
          const int facing = static_cast<int>(Real(actor, kSlot_Facing));
          if (!at || facing < 0 || facing > 3) continue;
          if (board.At(at->neighbor[(facing + 2) % 4])) behind[at->neighbor[(facing + 2) % 4]] = facing;
        }
        const auto here = behind.find(tile);
        if (here == behind.end()) {
          m_acted = false;
          *keys = Walk(board, tile, me, [&behind](const Tile& t) { return behind.count(t.id) > 0; });
          // With no way behind one (others in the way), she blooms on: the actors move meanwhile.
          if (*keys == 0) *keys = Walk(board, tile, me, [](const Tile& t) { return t.bloomable && !t.bloomed; });
          return true;
        }
        if (m_idleSteps < kSettleSteps) return true;
        const int phase = (m_idleSteps - kSettleSteps) % 12;
        if (phase == 0) *keys = 1 << kArrowOf[here->second];
        if (phase == 3) *keys = 1 << kKeySpace;
        if (phase == 6) m_acted = true;
        return true;
      }
      case GoalKind::kAwaitActor: {
        const int to = board.AtCell(m_plan, goal.from);
        if (tile != to) {
          *keys = Walk(board, tile, me, [to](const Tile& t) { return t.id == to; });
          return true;
        }
        std::set<int> cells;
        for (const Cell cell : goal.cells) cells.insert(board.AtCell(m_plan, cell));
        for (CInstance* actor : GameRun_Instances(goal.object)) {
          if (Live(Real(actor, kSlot_CarriedBy)) || Real(actor, kSlot_MoveCount) != 0) continue;
          if (cells.count(static_cast<int>(Real(actor, kSlot_currentTile)))) return Next(frame);
        }
        return true;
      }
      case GoalKind::kGoTo: {
        const int to = board.AtCell(m_plan, goal.from);
        if (tile != to) {
          *keys = Walk(board, tile, me, [to](const Tile& t) { return t.id == to; });
          return true;
        }
        // Idle steps counted from the goal's start: standing still before it does not count.
        if (std::min(m_idleSteps, frame - m_goalStart) >= goal.settle) return Next(frame);
        return true;
      }
      case GoalKind::kAwaitMonster: {
        const int to = board.AtCell(m_plan, goal.from);
        if (tile != to) {
          *keys = Walk(board, tile, me, [to](const Tile& t) { return t.id == to; });
          return true;
        }
        std::set<int> watched;
        for (const Cell cell : goal.cells) watched.insert(board.AtCell(m_plan, cell));
        for (CInstance* monster : GameRun_Instances(goal.object)) {
          const double state = Real(monster, kSlot_currentState);
          if (state == GameRun_GlobalReal(kGlobal_stateDying) || state == GameRun_GlobalReal(kGlobal_stateDead)) continue;
          if (goal.heading >= 0 && Real(monster, kSlot_Facing) != goal.heading) continue;
          for (const int slot : {kSlot_currentTile, kSlot_destinationTile}) {
            if (!watched.count(static_cast<int>(Real(monster, slot)))) continue;
            if (goal.clearTo.c < 0 || WayClear(heroine, tile, me, board.AtCell(m_plan, goal.clearTo))) {
              return Next(frame);
            }
          }
        }
        return true;
      }
      case GoalKind::kExit: {
        CInstance* exit = GameRun_First(res::obj_exitSquare);
        if (!exit) return Fail(frame, "the room has no exit");
        const int target = IdOf(exit);
        *keys = Walk(board, tile, me, [target](const Tile& t) { return t.id == target; });
        return true;
      }
    }
    return true;
  }

  // The arrow toward a square that done accepts; no key on it or when none can be reached.
  // Routes keep the plan's distance from the monsters' squares when they can, then come closer
  // a square at a time down to only keeping off them; with no way at all she waits (or, on a
  // square a monster is coming to or next to, steps aside).
  template <class Done>
  int Walk(const Board& board, int tile, int me, const Done& done) const {
    Board loose = board;
    int direction = -1, goal = -1, length = 0;
    for (loose.clearance = board.clearance; goal < 0 && loose.clearance >= 0; --loose.clearance) {
      std::tie(direction, goal) = loose.Route(tile, me, done, &length);
    }
    loose.clearance = 0;
    // A timed walker soon clears the way it holds: rather than go a long way round one, she waits
    // where she is safe for the short way; but walkers come toward her, so after a while of waiting
    // she goes round for a while.
    const auto safeHere = [&board, tile] {
      // Not beside an untimed monster, nor on a troll's open line: it would come at her waiting.
      if (board.monsterSquares.count(tile) || board.nearMonsters.count(tile)) return false;
      constexpr int kSafeSquares = 4;  // a walker's walks she must not be caught within, standing
      for (int k = 1; k <= kSafeSquares; ++k) {
        if (board.Threatened(tile, k * board.heroSteps)) return false;
      }
      return true;
    };
    if (goal >= 0 && board.shortWay && board.heroSteps > 0 && safeHere()) {
      constexpr int kLongestDetour = 6;  // squares more than the way past the monsters
      constexpr int kLongestWait = 150;  // steps waited, then as many gone round
      Board past = loose;  // the way with the timed walkers gone
      past.heroSteps = 0;
      past.threat.clear();
      for (const int square : board.timedSquares) past.monsterSquares.erase(square);
      int shortest = 0;
      if (past.Route(tile, me, done, &shortest).second >= 0 && length > shortest + kLongestDetour) {
        if (m_roundabout++ % (2 * kLongestWait) < kLongestWait) return 0;
      } else {
        m_roundabout = 0;
      }
    }
    if (goal < 0 && board.race) {
      // No square to take ahead of the monsters: with one close she steps to the neighbour they
      // would reach last (or stays); with none close she goes her way, racing them only for her
      // next few squares (the far ones will have changed by the time she gets there).
      const Tile* here = board.At(tile);
      if (!here) return 0;
      if (board.Danger(tile) < kFleeSteps && m_plan.refuges) {
        Board flight = loose;
        flight.raceDepth = kRefugeDepth;  // below a whole route: a refuge need not lead on
        const auto refuge = [&board](const Tile& t) { return board.Danger(t.id) >= kFarAway; };
        if (const int d = flight.Route(tile, me, refuge).first; d >= 0) return 1 << kArrowOf[d];
      }
      if (board.Danger(tile) < kFleeSteps) {
        int best = -1;
        double safest = board.Danger(tile);
        for (int i = 0; i < 4; ++i) {
          const int d = (i + m_variant) % 4;
          const Tile* to = board.At(here->neighbor[d]);
          if (to && loose.Passable(*here, *to, me, true) && board.Danger(to->id) > safest) {
            safest = board.Danger(to->id);
            best = d;
          }
        }
        return best < 0 ? 0 : 1 << kArrowOf[best];
      }
      // Her next few squares must still be hers first.
      loose.raceDepth = kCalmRaceDepth;
      std::tie(direction, goal) = loose.Route(tile, me, done);
    }
    const auto clear = [&board](int square) {
      return !board.monsterSquares.count(square) && !board.nearMonsters.count(square) &&
             !board.trollLines.count(square) && !(board.heroSteps > 0 && board.Threatened(square, board.heroSteps));
    };
    if (goal < 0 && (!clear(tile) || board.Pocket(tile, me))) {
      // Out of a troll's way, or out of a pocket its lines close, but not into such a pocket
      // (unless no other square is in reach).
      std::tie(direction, goal) =
          loose.Route(tile, me, [&](const Tile& t) { return clear(t.id) && !board.Pocket(t.id, me); });
      if (goal < 0 && !clear(tile)) {
        std::tie(direction, goal) = loose.Route(tile, me, [&clear](const Tile& t) { return clear(t.id); });
      }
    }
    // On a timed board, a monster on its way onto her square with no clear square in reach: she
    // steps to the free neighbour it would come to last rather than wait for it (a troll's line or
    // a square another could reach later is better than the square being walked onto).
    if (goal < 0 && board.heroSteps > 0 && board.monsterSquares.count(tile)) {
      const Tile* here = board.At(tile);
      int best = -1;
      double safest = board.Danger(tile);
      for (int i = 0; here && i < 4; ++i) {
        const int d = (i + m_variant) % 4;
        const Tile* to = board.At(here->neighbor[d]);
        if (!to || !to->walkable || !to->still || (to->owner >= 0 && to->owner != me) ||
            std::abs(to->elevation - here->elevation) > kHighestRise || board.monsterSquares.count(to->id)) {
          continue;
        }
        if (board.Danger(to->id) > safest) std::tie(best, safest) = std::make_pair(d, board.Danger(to->id));
      }
      if (best >= 0) direction = best;
    }
    // On an elevator whose way on is not level yet she stands still and rides: walking off the
    // other way and back would hold it where it is.
    if (const Tile* here = board.At(tile); direction >= 0 && here && here->elevator) {
      const Tile* next = board.At(here->neighbor[direction]);
      if (next && std::abs(next->elevation - here->elevation) > kHighestRise) return 0;
    }
    return direction < 0 ? 0 : 1 << kArrowOf[direction];
  }

  // Once she has stood still a few steps: a one-step tap turns her without a step, the action
  // follows two steps later; the cycle repeats until the goal sees it done.
  int ActFacing(CInstance* heroine, int facing) {
    // Already facing the way, she acts at once (a slug walking away is lifted before it turns).
    const bool already = Real(heroine, kSlot_Facing) == facing;
    const int settle = already ? 1 : kSettleSteps;
    if (m_idleSteps < settle) return 0;
    const int phase = (m_idleSteps - settle + (already ? 3 : 0)) % 12;
    if (phase == 6) m_acted = true;
    return phase == 0 ? 1 << kArrowOf[facing] : phase == 3 ? 1 << kKeySpace : 0;
  }


  // Whether a monster faces her: she is ahead of it along the axis it faces.
  static bool Faces(CInstance* monster, CInstance* heroine) {
    static constexpr int kDx[4] = {-1, 0, 1, 0}, kDy[4] = {0, -1, 0, 1};
    const int facing = static_cast<int>(Real(monster, kSlot_Facing));
    if (facing < 0 || facing > 3) return false;
    const double dx = GameRun_BuiltinReal(heroine, "x") - GameRun_BuiltinReal(monster, "x");
    const double dy = GameRun_BuiltinReal(heroine, "y") - GameRun_BuiltinReal(monster, "y");
    return dx * kDx[facing] + dy * kDy[facing] > 0;
  }

  // The squares next to a monster she may lift it from: directly behind it, and beside it (any
  // but the one it faces). Its square is the one it is heading to while it crawls.
  static std::pair<std::set<int>, std::set<int>> LiftSquares(const Board& board, CInstance* target, int me) {
    std::set<int> behind, beside;
    const bool still = Real(target, kSlot_MoveCount) == 0;
    const int square = static_cast<int>(Real(target, still ? kSlot_currentTile : kSlot_destinationTile));
    const int facing = static_cast<int>(Real(target, kSlot_Facing));
    const Tile* at = board.At(square);
    if (!at) return {behind, beside};
    for (int d = 0; d < 4; ++d) {
      const Tile* n = board.At(at->neighbor[d]);
      if (d == facing || !n || !n->walkable || std::abs(n->elevation - at->elevation) > 6) continue;
      // The square it is walking away from may still be its own: behind it she is at most
      // refused, so she follows it there.
      if (n->owner >= 0 && n->owner != me && !(n->owner == IdOf(target) && d == (facing + 2) % 4)) continue;
      (d == (facing + 2) % 4 ? behind : beside).insert(n->id);
    }
    return {behind, beside};
  }

  // Whether her shortest way from a square to another, begun after an act where she stands and
  // ended with an act on the last square, keeps off every square a walking monster may hold when
  // she is there (see Board::Threat; neither the monsters nor what stands on a square now are
  // walls for the way itself).
  bool WayClear(CInstance* heroine, int from, int me, int to) const {
    constexpr int kActSteps = 30;  // turning and lifting or setting down, with her settle
    const int steps = std::max(1, static_cast<int>(Real(heroine, kSlot_MoveSteps)));
    const Board timed = Board::Read(m_plan.keepAway, -1, steps, m_plan.trollLines);
    // What stands on the way now (the cat she is about to lift) is no wall for it.
    Board walls = timed.Walls();
    for (auto& [id, t] : walls.tiles) t.owner = -1;
    std::map<int, int> cameFrom{{from, from}};
    std::deque<int> queue{from};
    while (!queue.empty() && !cameFrom.count(to)) {
      const Tile& at = *walls.At(queue.front());
      queue.pop_front();
      for (const int n : at.neighbor) {
        const Tile* next = walls.At(n);
        if (!next || cameFrom.count(n) || !walls.Passable(at, *next, me, false)) continue;
        cameFrom[n] = at.id;
        queue.push_back(n);
      }
    }
    if (!cameFrom.count(to)) return false;
    std::vector<int> way;
    for (int at = to; at != from; at = cameFrom[at]) way.insert(way.begin(), at);
    for (size_t k = 0; k < way.size(); ++k) {
      const int arrival = kActSteps + static_cast<int>(k + 1) * steps;
      const int leaving = k + 1 == way.size() ? arrival + kActSteps : arrival;
      for (int when = arrival; when <= leaving; when += std::max(1, steps / 2)) {
        if (timed.Threatened(way[k], when)) return false;
      }
    }
    return true;
  }

  // Whether no monster stands on or is heading to a square within steps of the square, walls alone
  // counted (the one she carries aside).
  static bool Calm(const Board& board, int square, int steps) {
    std::map<int, int> depth{{square, 0}};
    std::deque<int> queue{square};
    while (!queue.empty()) {
      const Tile* from = board.At(queue.front());
      queue.pop_front();
      if (!from || depth[from->id] >= steps) continue;
      for (const int n : from->neighbor) {
        const Tile* to = board.At(n);
        if (!to || !to->walkable || depth.count(n)) continue;
        depth[n] = depth[from->id] + 1;
        queue.push_back(n);
      }
    }
    return std::none_of(board.monsterSquares.begin(), board.monsterSquares.end(),
                        [&depth](int id) { return depth.count(id) > 0; });
  }

  // Keeps the lift squares within steps of a refuge; false (and keeps them all) with no refuge.
  static bool KeepNearRefuge(const Board& board, int steps, std::set<int>* behind, std::set<int>* beside) {
    const std::set<int> near = board.NearRefuge(steps);
    if (near.empty()) return false;
    for (std::set<int>* squares : {behind, beside}) {
      for (auto i = squares->begin(); i != squares->end();) i = near.count(*i) ? std::next(i) : squares->erase(i);
    }
    return true;
  }

  // Whether a way leads to a square that done accepts, coming as close to the monsters as Walk
  // may (she may already stand on one).
  template <class Done>
  static bool Reachable(const Board& board, int tile, int me, const Done& done) {
    Board loose = board;
    for (loose.clearance = board.clearance; loose.clearance >= 0; --loose.clearance) {
      if (loose.Route(tile, me, done).second >= 0) return true;
    }
    return false;
  }

  // The monsters of an object kind that stand free to be lifted, nearest her (or the cell near,
  // when given) first; with from given, only those standing within from..to.
  std::vector<CInstance*> Targets(int object, CInstance* heroine, const Cell* near, const Cell* from = nullptr,
                                  const Cell* to = nullptr) const {
    std::vector<std::pair<double, CInstance*>> found;
    double x = GameRun_BuiltinReal(heroine, "x"), y = GameRun_BuiltinReal(heroine, "y");
    if (near) std::tie(x, y) = std::make_pair(m_plan.originX + 16.0 * near->c, m_plan.originY + 16.0 * near->r);
    for (CInstance* monster : GameRun_Instances(object)) {
      const double state = Real(monster, kSlot_currentState);
      if (Live(Real(monster, kSlot_CarriedBy)) || state == GameRun_GlobalReal(kGlobal_stateSliding) ||
          state == GameRun_GlobalReal(kGlobal_stateDying) || state == GameRun_GlobalReal(kGlobal_stateDead)) {
        continue;
      }
      if (from) {
        const double c = (GameRun_BuiltinReal(monster, "x") - m_plan.originX) / 16;
        const double r = (GameRun_BuiltinReal(monster, "y") - m_plan.originY) / 16;
        if (c < from->c - 0.5 || c > to->c + 0.5 || r < from->r - 0.5 || r > to->r + 0.5) continue;
      }
      found.emplace_back(std::hypot(GameRun_BuiltinReal(monster, "x") - x, GameRun_BuiltinReal(monster, "y") - y),
                         monster);
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<CInstance*> targets;
    for (const auto& entry : found) targets.push_back(entry.second);
    return targets;
  }

  bool Next(int frame) {
    ++m_goal;
    m_goalStart = frame;
    m_starts.push_back(frame);
    m_acted = false;
    m_delay = 0;
    return true;
  }
  bool Fail(int frame, const std::string& why) {
    m_note = why + " (step " + std::to_string(frame) + ")";
    m_failedAt = frame;
    return false;
  }

  int m_survive;
  const Plan& m_plan;
  std::vector<int> m_keysLog;  // the keys held in each step, by frame
  int m_replaySteps;
  int m_goal;
  int m_goalStart = 0;  // where the goal's time is counted from (its start, or the resumption)
  std::vector<int> m_starts;  // where each goal up to the current one first started
  int m_delay;
  int m_variant;
  int m_failedAt = 0;
  int m_held = 0;
  int m_idleSteps = 0;
  mutable int m_roundabout = 0;  // steps a long way round has been waited out or taken
  int m_ending = -1;
  bool m_acted = false;
  bool m_finished = false;
  std::string m_note;
};

struct TryResult {
  bool finished = false;
  int goal = 0, failedAt = 0;
  std::string note;
  std::vector<int> keys;
  std::vector<int> starts;  // where each goal up to the last one played first started
};

// A try's report as the child wrote it: "finished|failed GOAL STEP", the note, the keys held in
// each step as letters, then where each goal started.
TryResult ParseTry(const std::string& text) {
  TryResult result;
  std::istringstream in(text);
  std::string status, keys;
  in >> status >> result.goal >> result.failedAt;
  in.ignore();
  std::getline(in, result.note);
  std::getline(in, keys);
  for (int start; in >> start;) result.starts.push_back(start);
  result.finished = status == "finished";
  if (status != "finished" && status != "failed") result.note = text;
  for (const char k : keys) result.keys.push_back(k - 'a');
  return result;
}

TryResult RunTry(const Plan& plan, const std::vector<int>& replay, const std::vector<int>& starts, int delay,
                 int variant, const std::string& record, int survive) {
  const std::string text = GameRun_InChild([&] {
    CTry attempt(plan, replay, starts, delay, variant, survive);
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = 60 * 60 * 10;
    GameRun_Play(options, [&attempt](int frame) { return attempt.AfterFrame(frame); });
    return attempt.Report();
  });
  return ParseTry(text);
}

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
    const bool repeated = result.failedAt == m_lastFailedAt && result.note == m_lastNote;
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

// ---- Tours: scripted key lists from the start of the game ----

enum class Do { kAwait, kTap, kChoose, kIdle, kCheck, kHold, kFlick };
struct Line {
  Do what;
  int key = 0;                             // kTap: the key
  std::function<bool()> ready;             // kAwait: what the screen must show; kCheck: what must hold
  std::function<bool(CInstance*)> wanted;  // kChoose: the button to highlight
  int steps = 0;                           // kAwait: still steps once ready; kIdle: steps
  std::string why;                         // kCheck: what the run is stopped with when it does not hold
};

constexpr int kTapHeld = 2;      // steps a tapped key stays down
constexpr int kTapRest = 10;     // steps with every key up after a tap
constexpr int kMenuSettle = 75;  // steps for a page to appear and take input
constexpr int kMostArrows = 30;
constexpr int kTourSteps = 60 * 60 * 5;

Line Await(std::function<bool()> ready, int settle = kMenuSettle) {
  return {Do::kAwait, 0, std::move(ready), {}, settle};
}
Line Tap(Key key) { return {Do::kTap, key, {}, {}, 0}; }
Line Idle(int steps) { return {Do::kIdle, 0, {}, {}, steps}; }
// Puts a key down and up again within one step: the step sees it pressed and no step sees it
// held, so a press that ends the game leaves a record whose last step has every key up.
Line Flick(Key key) { return {Do::kFlick, key, {}, {}, 0}; }
// Holds a key down for some steps (she walks on), then rests with every key up.
Line Hold(Key key, int steps) { return {Do::kHold, key, {}, {}, steps}; }
Line Choose(std::function<bool(CInstance*)> wanted) { return {Do::kChoose, 0, {}, std::move(wanted), 0}; }
Line Check(std::function<bool()> holds, std::string why) {
  return {Do::kCheck, 0, std::move(holds), {}, 0, std::move(why)};
}
// Highlights the button wanted and presses it with space.
void Press(std::vector<Line>& lines, std::function<bool(CInstance*)> wanted) {
  lines.push_back(Idle(20));
  lines.push_back(Choose(std::move(wanted)));
  lines.push_back(Tap(kKeySpace));
}

double SpriteOf(CInstance* button) { return GameRun_BuiltinReal(button, "sprite_index"); }
std::function<bool(CInstance*)> Sprite(int a, int b = -1) {
  return [a, b](CInstance* button) { return SpriteOf(button) == a || SpriteOf(button) == b; };
}
bool Exists(int object) { return GameRun_First(object) != nullptr; }
double HelpPage() {
  CInstance* help = GameRun_First(res::obj_helpAndOptions);
  return help ? Real(help, kSlot_optionsState) : -1;
}
std::function<bool()> OnHelpPage(double page) {
  return
      [page] { return HelpPage() == page && Real(GameRun_First(res::obj_helpAndOptions), kSlot_desiredState) == page; };
}

// The highlighted button of the menu model, or null.
CInstance* ActiveButton() {
  const double active = GameRun_GlobalReal(kGlobal_ActiveButton);
  if (active < 0) return nullptr;
  for (CInstance* button : GameRun_Instances(res::obj_menuButton)) {
    if (Real(button, kSlot_buttonIndex) == active) return button;
  }
  return nullptr;
}

struct Tour {
  const char* name;
  std::vector<Line> lines;
};

const std::vector<Tour>& Tours() {
  static const std::vector<Tour> tours = [] {
    constexpr double kHub = 1, kOptions = 3, kHelp = 5;
    std::vector<Line> l;
    // The splash is skipped once its logo has landed; the title opens the main menu.
    l.push_back(Await([] { return Exists(res::obj_brevikLogo); }, 60));
    l.push_back(Tap(kKeySpace));
    l.push_back(Await([] { return Exists(res::obj_mainMenu); }));
    // Level 1: paused, restarted, paused again and left for the menu.
    Press(l, [](CInstance* b) {
      return GameRun_BuiltinReal(b, "object_index") == res::obj_mapItem && Real(b, kSlot_MapNumber) == 0;
    });
    const auto inLevel = [] { return Exists(res::obj_mapPlayer) && !Exists(res::obj_pauseMenu); };
    l.push_back(Await(inLevel, 90));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu); }));
    Press(l, Sprite(res::spr_repeatButton));
    Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
    l.push_back(Await(inLevel, 90));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu); }));
    Press(l, Sprite(res::spr_menuButton));
    Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
    l.push_back(Await([] { return Exists(res::obj_mainMenu); }));
    // Help and options: the help page, then the sound effects up two tenths.
    Press(l, Sprite(res::spr_helpOptionsTiny, res::spr_helpOptionsButton));
    l.push_back(Await(OnHelpPage(kHub), 30));
    Press(l, Sprite(res::spr_helpButton));
    l.push_back(Await(OnHelpPage(kHelp), 30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await(OnHelpPage(kHub), 30));
    Press(l, Sprite(res::spr_optionButton));
    l.push_back(Await(OnHelpPage(kOptions), 30));
    const auto sfxPlus = [](CInstance* b) {
      CInstance* help = GameRun_First(res::obj_helpAndOptions);
      return help && GameRun_BuiltinReal(b, "id") == Real(help, kSlot_sfxPlus);
    };
    Press(l, sfxPlus);
    Press(l, sfxPlus);
    l.push_back(Idle(30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await(OnHelpPage(kHub), 30));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return !Exists(res::obj_helpAndOptions); }, 30));
    // Exit, Yes: the game saves and ends.
    Press(l, Sprite(res::spr_exitButton));
    Press(l, Sprite(res::spr_yesButtonTiny, res::spr_yesButton));
    return std::vector<Tour>{{"menu_tour", l}};
  }();
  return tours;
}

// Plays a tour's lines after each frame, pressing keys as SDL key events.
class CTourRun {
 public:
  explicit CTourRun(const Tour& tour) : m_tour(tour) {}

  bool AfterFrame(int frame) {
    if (m_line >= m_tour.lines.size()) {
      Press(0);
      return true;  // the game ends itself; a run that does not is ended by its step limit
    }
    const Line& line = m_tour.lines[m_line];
    if (std::FILE* trace = Trace(); trace && frame % 20 == 0) {
      CInstance* active = ActiveButton();
      std::fprintf(trace, "%d line %zu room %d pause %d heroine %d main %d help %g active sprite %g\n", frame, m_line,
                   GameRun_Room(), Exists(res::obj_pauseMenu), Exists(res::obj_mapPlayer), Exists(res::obj_mainMenu),
                   HelpPage(), active ? SpriteOf(active) : -1);
    }
    int keys = 0;
    switch (line.what) {
      case Do::kAwait:
        if (m_count < 0 && line.ready()) m_count = 0;
        if (m_count >= 0 && ++m_count > line.steps) Next();
        break;
      case Do::kIdle:
        if (++m_count >= line.steps) Next();
        break;
      case Do::kFlick:
        if (m_count < 0) {
          m_count = 0;
          Press(1 << line.key);
        }
        if (++m_count >= 1 + kTapRest) Next();
        break;
      case Do::kHold:
        if (m_count < 0) m_count = 0;
        keys = m_count < line.steps ? 1 << line.key : 0;
        if (++m_count >= line.steps + kTapRest) Next();
        break;
      case Do::kCheck:
        if (!line.ready()) {
          m_note = line.why + " (line " + std::to_string(m_line) + ", step " + std::to_string(frame) + ")";
          return false;
        }
        Next();
        break;
      case Do::kTap:
        if (m_count < 0) m_count = 0;
        keys = m_count < kTapHeld ? 1 << line.key : 0;
        if (++m_count >= kTapHeld + kTapRest) Next();
        break;
      case Do::kChoose: {
        // Taps an arrow, then rests; an arrow that moves nothing turns the search around.
        if (m_count < 0) m_count = 0;
        const int phase = m_count % (kTapHeld + kTapRest);
        CInstance* active = ActiveButton();
        if (phase == 0) {
          if (!active || Real(active, kSlot_ready) <= 0.5) break;
          if (line.wanted(active)) {
            Next();
            break;
          }
          const double id = GameRun_BuiltinReal(active, "id");
          if (id == m_lastActive) m_arrow = m_arrow == kKeyRight ? kKeyLeft : kKeyRight;
          m_lastActive = id;
          if (++m_arrows > kMostArrows) {
            m_note =
                "no such button to highlight (line " + std::to_string(m_line) + ", step " + std::to_string(frame) + ")";
            return false;
          }
        }
        keys = phase < kTapHeld ? 1 << m_arrow : 0;
        ++m_count;
        break;
      }
    }
    Press(keys);
    return true;
  }

  // Done once the last line has begun its tap (the game may end in the step that takes it).
  bool Done() const { return m_line >= m_tour.lines.size() || (m_line + 1 == m_tour.lines.size() && m_count > 0); }
  // Every line played through, its keys up again.
  bool Over() const { return m_line >= m_tour.lines.size(); }
  int Held() const { return m_held; }
  const std::string& Note() const { return m_note; }
  size_t LineAt() const { return m_line; }

 private:
  void Next() {
    ++m_line;
    m_count = -1;
    m_arrows = 0;
    m_lastActive = -1;
    m_arrow = kKeyRight;
  }
  void Press(int keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool was = (m_held >> k) & 1, now = (keys >> k) & 1;
      if (was != now) GameRun_PushKey(kVirtualKey[k], now);
    }
    m_held = keys;
  }

  const Tour& m_tour;
  size_t m_line = 0;
  int m_count = -1;
  int m_arrows = 0;
  double m_lastActive = -1;
  Key m_arrow = kKeyRight;
  int m_held = 0;
  std::string m_note;
};

// Records a tour; returns the report line ("finished ..." or why not).
std::string RunTour(const Tour& tour, const std::string& record) {
  return GameRun_InChild([&] {
    CTourRun run(tour);
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = kTourSteps;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      return run.AfterFrame(frame);
    });
    if (!run.Note().empty()) return run.Note();
    if (!run.Done())
      return "stopped at line " + std::to_string(run.LineAt()) + " (step " + std::to_string(frames) + ")";
    if (frames >= kTourSteps) return std::string("the game did not end");
    return "finished: the game ended with status " + std::to_string(status) + " after " + std::to_string(frames) +
           " steps";
  });
}

// ---- Runs: whole sessions from the start of the game, one level each ----
//
// Run k (1 to 30) plays level k and run 31 the last level again. A run is a tour prefix (the
// splash waits its hold, the title loads the saved progress and opens the main menu; run 1
// watches the story first) that presses the level item the main menu highlights, the level's
// plan played by a CTry (the menu entered the room), and a tour suffix that leaves the level and
// ends the game. One run is caught once on purpose and takes the death menu's Restart before its
// plan. A try that fails inside the level is resumed as in level mode: the run's keys are
// replayed from its start (the prefix repeats exactly, as everything else does).

constexpr int kLastRun = 31;
constexpr int kLevelCount = static_cast<int>(std::size(kLevels));
constexpr int kCaughtRun = 2;  // the run caught once on purpose
constexpr int kRunSteps = 60 * 60 * 20;
constexpr int kPlayOnSteps = 30;  // run 1: steps she walks in level 2 between its pauses

const Level& LevelOfRun(int run) { return kLevels[std::min(run, kLevelCount) - 1]; }

CInstance* RunHeroine() {
  const double id = GameRun_GlobalReal(kGlobal_PlayerID);
  CInstance* heroine = id >= 0 ? GameRun_Find(static_cast<int>(id)) : nullptr;
  return heroine && GameRun_BuiltinReal(heroine, "object_index") == res::obj_mapPlayer ? heroine : nullptr;
}
bool Dying(CInstance* heroine) { return Real(heroine, kSlot_currentState) == GameRun_GlobalReal(kGlobal_stateDying); }
bool ButtonReady() { return ActiveButton() && Real(ActiveButton(), kSlot_ready) > 0.5; }
bool MainMenuReady() { return GameRun_Room() == res::Main_Menu && Exists(res::obj_mainMenu) && ButtonReady(); }
bool InRoom(int room) {
  CInstance* heroine = RunHeroine();
  return GameRun_Room() == room && heroine && !Dying(heroine) && !Exists(res::obj_pauseMenu) &&
         !Exists(res::obj_deathMenu);
}
bool AnyButton(int sprite, int tiny) {
  for (CInstance* button : GameRun_Instances(res::obj_menuButton)) {
    if (SpriteOf(button) == sprite || SpriteOf(button) == tiny) return true;
  }
  return false;
}

// From the start of the game to the press of the level item the main menu highlights.
std::vector<Line> RunPrefix(int run) {
  std::vector<Line> l;
  l.push_back(Await(MainMenuReady));
  if (run == 1) {
    Press(l, Sprite(res::spr_storyButton));
    l.push_back(Await([] { return GameRun_Room() == res::StoryRoom; }, 1));
    l.push_back(Await(MainMenuReady));
  }
  const int item = std::min(run, kLevelCount) - 1;
  l.push_back(Idle(20));
  l.push_back(Check(
      [item] {
        CInstance* active = ActiveButton();
        return active && GameRun_BuiltinReal(active, "object_index") == res::obj_mapItem &&
               Real(active, kSlot_MapNumber) == item;
      },
      "the main menu does not highlight level " + std::to_string(item + 1)));
  l.push_back(Tap(kKeySpace));
  return l;
}

// Exit, Yes on the main menu: the game saves and ends in the step that takes the Yes, which is
// flicked so that the record ends with every key up.
void ExitAndYes(std::vector<Line>& l) {
  Press(l, Sprite(res::spr_exitButton));
  l.push_back(Idle(20));
  l.push_back(Choose(Sprite(res::spr_yesButtonTiny, res::spr_yesButton)));
  l.push_back(Flick(kKeySpace));
}

// Menu, Yes on the page over the level, then Exit, Yes.
void LeaveAndExit(std::vector<Line>& l) {
  Press(l, Sprite(res::spr_menuButton));
  Press(l, Sprite(res::spr_yesButton, res::spr_yesButtonTiny));
  l.push_back(Await(MainMenuReady));
  ExitAndYes(l);
}

// From the level's end to the end of the game.
std::vector<Line> RunSuffix(int run) {
  std::vector<Line> l;
  if (run == kLevelCount) {
    // The ending, first seen, plays to the main menu instead of a level-end page.
    l.push_back(Await([] { return GameRun_Room() == res::EndingRoom; }, 1));
    l.push_back(Await(MainMenuReady));
    ExitAndYes(l);
    return l;
  }
  // The tally watched to its last stage.
  l.push_back(Await(
      [] {
        CInstance* page = GameRun_First(res::obj_LevelEndMenu);
        return page && Real(page, kSlot_scoreDisplay) >= 6 && ButtonReady();
      },
      30));
  if (run == kLastRun) {
    l.push_back(Check(
        [] {
          return !AnyButton(res::spr_nextButton, res::spr_nextButtonTiny) && ActiveButton() &&
                 SpriteOf(ActiveButton()) == res::spr_menuButton;
        },
        "the last level's page offers Next or does not highlight Menu"));
  }
  if (run == 1) {
    // Next, then level 2: paused, resumed, a little play, paused again and left.
    const int next = LevelOfRun(2).room;
    Press(l, Sprite(res::spr_nextButton, res::spr_nextButtonTiny));
    l.push_back(Await([next] { return InRoom(next); }, 240));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu) && ButtonReady(); }));
    Press(l, Sprite(res::spr_playButton));
    l.push_back(Await([next] { return InRoom(next); }, 30));
    l.push_back(Hold(kKeyUp, kPlayOnSteps));
    l.push_back(Tap(kKeyEscape));
    l.push_back(Await([] { return Exists(res::obj_pauseMenu) && ButtonReady(); }));
  }
  LeaveAndExit(l);
  return l;
}

// The caught run's way to its death menu's Restart: she walks into the nearest monster.
std::vector<Line> RunRestart(int room) {
  std::vector<Line> l;
  l.push_back(Await([] { return Exists(res::obj_deathMenu) && ButtonReady(); }));
  Press(l, Sprite(res::spr_repeatButton));
  l.push_back(Await([room] { return InRoom(room); }, 1));
  return l;
}

// Steers her into the nearest monster: onto a monster's square when next to one, else toward a
// square next to one; the monsters' squares are no obstacle here.
int IntoAMonster() {
  CInstance* heroine = RunHeroine();
  if (!heroine) return 0;
  Board board = Board::Read(0);
  const std::set<int> monsters = board.monsterSquares;
  board.monsterSquares.clear();
  board.nearMonsters.clear();
  board.monsterDistance.clear();
  const int tile = static_cast<int>(Real(heroine, kSlot_currentTile));
  const Tile* at = board.At(tile);
  if (!at) return 0;
  for (int d = 0; d < 4; ++d) {
    if (monsters.count(at->neighbor[d])) return 1 << kArrowOf[d];
  }
  const auto nextToOne = [&monsters](const Tile& t) {
    return std::any_of(std::begin(t.neighbor), std::end(t.neighbor), [&](int n) { return monsters.count(n) > 0; });
  };
  const int direction = board.Route(tile, IdOf(heroine), nextToOne).first;
  return direction < 0 ? 0 : 1 << kArrowOf[direction];
}

struct RunResume {
  std::vector<int> keys;    // the keys of the run's first steps to replay, by frame
  std::vector<int> starts;  // where each goal up to the resumed one first started; none: the level's start
  int delay = 0, variant = 0;
};

// One try of a run, after each frame; its report reads as a level try's.
class CRun {
 public:
  CRun(int run, const Plan& plan, const RunResume& resume)
      : m_run(run),
        m_plan(plan),
        m_resume(resume),
        m_prefixLines{"prefix", RunPrefix(run)},
        m_restartLines{"restart", RunRestart(plan.room)},
        m_suffixLines{"suffix", RunSuffix(run)},
        m_prefix(m_prefixLines),
        m_restart(m_restartLines),
        m_suffix(m_suffixLines) {}

  bool AfterFrame(int frame) {
    if (CountDraws() && GameRun_Room() != m_plan.room) g_drawnBeforeRoom = DrawsSinceSeed();
    if (std::FILE* trace = Trace(); trace && frame % 20 == 0) {
      std::fprintf(trace, "%d run %d phase %d room %d\n", frame, m_run, static_cast<int>(m_phase), GameRun_Room());
    }
    switch (m_phase) {
      case Phase::kPrefix:
        return PlayLines(m_prefix, frame, m_run == kCaughtRun ? Phase::kCaught : Phase::kLevel);
      case Phase::kCaught: {
        CInstance* heroine = RunHeroine();
        if (heroine && Dying(heroine)) {
          Press(0);
          Enter(Phase::kRestart, frame + 1);
        } else {
          Press(GameRun_Room() == m_plan.room ? IntoAMonster() : 0);
        }
        Log(frame, m_held);
        if (frame - m_phaseStart > kCaughtSteps) return Stop(frame, "she was not caught");
        return true;
      }
      case Phase::kRestart:
        return PlayLines(m_restart, frame, Phase::kLevel);
      case Phase::kLevel:
        return Level(frame);
      case Phase::kSuffix:
        return Suffix(frame);
    }
    return true;
  }

  std::string Report() const {
    if (m_try && !m_levelDone) return m_try->Report();
    return std::string(m_finished ? "finished" : "failed") + " 0 0\n" + m_note + "\n\n";
  }

 private:
  enum class Phase { kPrefix, kCaught, kRestart, kLevel, kSuffix };
  static constexpr int kCaughtSteps = 60 * 60;

  bool PlayLines(CTourRun& lines, int frame, Phase next) {
    if (!lines.AfterFrame(frame)) return Stop(frame, lines.Note());
    m_held = lines.Held();
    Log(frame, m_held);
    if (lines.Over()) Enter(next, frame + 1);
    return true;
  }
  void Enter(Phase phase, int frame) {
    m_phase = phase;
    m_phaseStart = frame;
  }

  bool Level(int frame) {
    if (!m_try) {
      // The level starts here: resumed keys must repeat what this try has pressed so far.
      std::vector<int> replay = m_keys;
      if (m_resume.keys.size() > m_keys.size()) {
        if (!std::equal(m_keys.begin(), m_keys.end(), m_resume.keys.begin())) {
          return Stop(frame, "the run's start did not repeat");
        }
        replay = m_resume.keys;
      }
      const std::vector<int> starts = m_resume.starts.empty() ? std::vector<int>{frame} : m_resume.starts;
      m_try = std::make_unique<CTry>(m_plan, replay, starts, m_resume.delay, m_resume.variant);
    }
    // The last level with its ending unseen goes on to the ending, with no page.
    const bool ending = GameRun_Room() == res::EndingRoom;
    if (!ending && m_try->AfterFrame(frame)) return true;
    if (!ending && m_try->Report().rfind("finished", 0) != 0) return false;
    m_levelDone = true;
    Enter(Phase::kSuffix, frame);
    return Suffix(frame);
  }

  bool Suffix(int frame) {
    if (!m_suffix.AfterFrame(frame)) return Stop(frame, m_suffix.Note());
    if (m_suffix.Done() && !m_finished) {
      m_finished = true;
      m_note = "the game's end asked at step " + std::to_string(frame);
    }
    return true;
  }

  void Press(int keys) {
    for (int k = 0; k < kKeyCount; ++k) {
      const bool was = (m_held >> k) & 1, now = (keys >> k) & 1;
      if (was != now) GameRun_PushKey(kVirtualKey[k], now);
    }
    m_held = keys;
  }
  void Log(int frame, int keys) {
    m_keys.resize(static_cast<size_t>(frame) + 1, 0);
    m_keys[static_cast<size_t>(frame)] = keys;
  }
  bool Stop(int frame, const std::string& why) {
    m_note = why + " (step " + std::to_string(frame) + ")";
    m_finished = false;
    m_levelDone = true;  // the report is the run's, not the level's
    return false;
  }

  int m_run;
  const Plan& m_plan;
  RunResume m_resume;
  Tour m_prefixLines, m_restartLines, m_suffixLines;
  CTourRun m_prefix, m_restart, m_suffix;
  Phase m_phase = Phase::kPrefix;
  int m_phaseStart = 0;
  int m_held = 0;
  std::vector<int> m_keys;  // the keys held in each step before the level, by frame
  std::unique_ptr<CTry> m_try;
  bool m_levelDone = false;
  bool m_finished = false;
  std::string m_note;
};

std::string ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
bool WriteBytes(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

// One try of a run in a fresh save area holding startSave (none when empty); a finished try
// leaves the save of its end in endSave.
TryResult RunRunTry(int run, const Plan& plan, const RunResume& resume, const std::string& startSave,
                    const std::string& record, const std::string& endSave) {
  const std::string text = GameRun_InChild([&] {
    CRun attempt(run, plan, resume);
    TempFolder area;
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = kRunSteps;
    options.dataHome = area.At("data");
    options.startSave = startSave;
    std::filesystem::create_directories(options.dataHome);
    std::string savePath;
    int frames = 0;
    const int status = GameRun_Play(options, [&](int frame) {
      frames = frame;
      if (frame == 1) savePath = GameRun_SaveFilePath();
      return attempt.AfterFrame(frame);
    });
    std::string report = attempt.Report();
    if (report.rfind("finished", 0) != 0) return report;
    if (frames >= kRunSteps || status != 0) {
      return "failed 0 0\nthe game did not end by itself with status 0 (status " + std::to_string(status) +
             ", step " + std::to_string(frames) + ")\n\n";
    }
    if (!WriteBytes(endSave, ReadBytes(savePath))) return std::string("failed 0 0\ncannot write ") + endSave + "\n\n";
    return report;
  });
  return ParseTry(text);
}

std::string TwoDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof text, "%02d", n);
  return text;
}

// Makes run NN into outDir: runNN.rec.gz and the save it leaves, (NN+1).sav. Its start save is
// game/replays/NN.sav (none for run 1).
int MakeRun(int run, const std::string& outDir) {
  const Level& level = LevelOfRun(run);
  const Plan* plan = PlanOf(level.name);
  const std::string startPath = std::string(REPLAY_DIR) + "/" + TwoDigits(run) + ".sav";
  std::string startSave;
  if (run > 1) {
    if (!std::filesystem::exists(startPath)) {
      std::fprintf(stderr, "game_route: run %d needs its start save %s\n", run, startPath.c_str());
      return kStatusFailed;
    }
    startSave = ReadBytes(startPath);
  }
  std::filesystem::create_directories(outDir);
  const std::string dir = std::filesystem::absolute(outDir).string();
  const std::string out = dir + "/run" + TwoDigits(run) + ".rec.gz";
  const std::string record = out + ".raw";
  const std::string endSave = dir + "/" + TwoDigits(run + 1) + ".sav";

  RunResume resume;
  CResumer resumer;
  for (int attempt = 1;; ++attempt) {
    resume.variant = attempt - 1;
    const TryResult result = RunRunTry(run, *plan, resume, startSave, record, endSave);
    std::printf("game_route: run %d (%s) try %d from goal %zu at step %zu: %s\n", run, level.name, attempt,
                resume.starts.empty() ? 0 : resume.starts.size() - 1, resume.keys.size(), result.note.c_str());
    std::fflush(stdout);
    if (result.finished) break;
    // Resumed as a level's try is; a failure before the level (in the menus) is not resumed.
    if (attempt >= kMostTries || !resumer.Next(*plan, result, &resume.keys, &resume.starts, &resume.delay)) {
      std::fprintf(stderr, "game_route: run %d: given up after %d tries\n", run, attempt);
      std::filesystem::remove(record);
      return kStatusFailed;
    }
  }

  const std::string bytes = ReadBytes(record);
  std::filesystem::remove(record);
  const std::string fault = ReplayRecord_Fault(bytes);
  std::string error;
  if (!fault.empty()) {
    std::fprintf(stderr, "game_route: the record of run %d is refused: %s\n", run, fault.c_str());
    return kStatusFailed;
  }
  if (!ReplayRecord_WriteGz(out, bytes, &error)) {
    std::fprintf(stderr, "game_route: %s\n", error.c_str());
    return kStatusFailed;
  }
  std::printf("game_route: run %d: %d steps written to %s, its save to %s\n", run, ReplayRecord_Steps(bytes),
              out.c_str(), endSave.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "run") {
    char* end = nullptr;
    const long run = std::strtol(argv[2], &end, 10);
    if (*argv[2] && !*end && run >= 1 && run <= kLastRun) return MakeRun(static_cast<int>(run), argv[3]);
  }
  int survive = 0;
  if (argc == 4) {
    char* end = nullptr;
    survive = static_cast<int>(std::strtol(argv[3], &end, 10));
    if (!*argv[3] || *end || survive <= 0) survive = -1;
  }
  if ((argc != 3 && argc != 4) || survive < 0) {
    std::fprintf(stderr,
                 "usage: game_route LEVEL OUT.rec.gz [STEPS] | TOUR OUT.rec.gz | run NN OUT_DIR (NN 1 to %d)\n",
                 kLastRun);
    return kStatusRefused;
  }
  const std::string level = argv[1];
  const auto& tours = Tours();
  if (const auto tour = std::find_if(tours.begin(), tours.end(), [&](const Tour& t) { return level == t.name; });
      tour != tours.end()) {
    const std::string out = std::filesystem::absolute(argv[2]).string();
    const std::string record = out + ".raw";
    const std::string result = RunTour(*tour, record);
    std::printf("game_route: %s: %s\n", level.c_str(), result.c_str());
    std::ifstream raw(record, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
    std::filesystem::remove(record);
    std::string error;
    if (result.rfind("finished", 0) != 0) return kStatusFailed;
    if (!ReplayRecord_WriteGz(out, bytes, &error)) {
      std::fprintf(stderr, "game_route: %s\n", error.c_str());
      return kStatusFailed;
    }
    std::printf("game_route: %s: %d steps written to %s\n", level.c_str(), ReplayRecord_Steps(bytes), out.c_str());
    return 0;
  }
  const Plan* plan = PlanOf(level);
  if (!plan) {
    std::fprintf(stderr, "game_route: no plan for %s\n", level.c_str());
    return kStatusRefused;
  }
  const std::string out = std::filesystem::absolute(argv[2]).string();
  const std::string record = out + ".raw";

  std::vector<int> keys;
  std::vector<int> starts{0};
  int delay = 0;
  CResumer resumer;
  for (int run = 1;; ++run) {
    const TryResult result = RunTry(*plan, keys, starts, delay, run - 1, record, survive);
    std::printf("game_route: %s try %d from goal %zu at step %zu: %s\n", level.c_str(), run, starts.size() - 1,
                keys.size(), result.note.c_str());
    std::fflush(stdout);
    if (result.finished) break;
    if (run >= kMostTries || !resumer.Next(*plan, result, &keys, &starts, &delay)) {
      std::fprintf(stderr, "game_route: %s: given up after %d tries\n", level.c_str(), run);
      return kStatusFailed;
    }
  }

  std::ifstream raw(record, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(raw)), std::istreambuf_iterator<char>());
  std::filesystem::remove(record);
  const std::string fault = ReplayRecord_Fault(bytes);
  std::string error;
  if (!fault.empty()) {
    std::fprintf(stderr, "game_route: the record of %s is refused: %s\n", level.c_str(), fault.c_str());
    return kStatusFailed;
  }
  if (!ReplayRecord_WriteGz(out, bytes, &error)) {
    std::fprintf(stderr, "game_route: %s\n", error.c_str());
    return kStatusFailed;
  }
  std::printf("game_route: %s: %d steps written to %s%s\n", level.c_str(), ReplayRecord_Steps(bytes), out.c_str(),
              Shake() ? " (shaken: it does not play back)" : "");
  return 0;
}
