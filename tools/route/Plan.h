#pragma once
// A level's plan for the route-finder: the goals she works through in order (cats onto switches,
// slugs thrown at monsters, the bloom, the fruit, the exit) and the rules her routes keep.
#include <string>
#include <utility>
#include <vector>

#include "GameRooms.h"

namespace route {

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
// kAwaitAll walks to a square and waits there until every monster of the object kind stands and
// heads inside the area whose corners are the goal's two cells (all the chompers drawn into one
// garden, so that a cat on a switch can shut them in there).
enum class GoalKind {
  kLift,
  kDrop,
  kBloomAll,
  kFruit,
  kExit,
  kGoTo,
  kLiftMonster,
  kLaunch,
  kBloomArea,
  kAwait,
  kLiftActor,
  kLaunchAt,
  kAwaitMonster,
  kAwaitActor,
  kAwaitAll
};
struct Goal {
  GoalKind kind;
  Cell from{};     // where she stands to lift or set down
  int facing = 0;  // the direction she faces for it
  int budget;      // steps the goal may take
  const char* what;
  int settle = 0;   // kGoTo: idle steps to wait on the square
  int object = -1;  // kLiftMonster: the object kind to lift; kLaunchAt: the kind to hit
  // kBloomAll, kBloomArea: squares left for later; kLiftMonster: the one nearest its first is lifted (else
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
  // kBloomAll: with more than 0, done once at most this many walkable squares are left to bloom
  // (the last few, in the monsters' midst, are gone for by later goals).
  int leave = 0;
  // kLiftMonster with an area: while none of its kind stands in the area she blooms the area's
  // squares (the blooms draw slugs to it) and then waits there, rather than skip the lift.
  bool lure = false;
  // kBloomArea: a rock troll that is not sliding keeps her off its own square only, not its
  // neighbours: a square beside one is taken and left again before it can open and slide.
  bool passTrolls = false;
};

// Rules of earlier route-finders that later ones changed, each kept for the committed records
// made before the change (game/replays/): a record remade under today's rules would differ. All
// false: today's rules.
struct Earlier {
  // Her routes may drop from any height, only her climbs are limited (and so she takes no
  // elevator that is not level yet, nor stands on one waiting for it to come level).
  bool farDrops = false;
  // She settles and taps the arrow before every act, even when she already faces the way (made
  // before she acted at once).
  bool settleFirst = false;
  // Routes take every walking monster as free to go any way: back the way it came, off its
  // track, past a cat set down (made before the walkers' ways were known).
  bool looseWalkers = false;
  // She lifts a monster only while it stands, from a free square beside or behind it, and takes
  // the one she means to lift for no danger even when it comes her way (made before she followed
  // one walking away and lifted it from behind as it went).
  bool liftStanding = false;
  // She lifts a standing monster from beside it even when it faces her, and with no way to a
  // square to lift it from waits where she stands (made before she went round behind one that
  // faced her, or waited on a refuge).
  bool liftFromBeside = false;
  // Races take a rock troll for a walker over any square it can climb to, and a raced route may
  // end anywhere (made before trolls were raced along their lines only, and a raced square had
  // to let her race on).
  bool plainRace = false;
  // A resumed try that fails at the very step, the very way, the try before did backs off only
  // as any other failure does (made before it backed off further at once).
  bool backOffSlowly = false;
  // Timed routes take every step of hers from a square to the next as one plain walk, whatever
  // the height between them, and time the walkers as if they never rested (made before her
  // slower climbs and jumps and a jumper's rests were counted).
  bool plainTimes = false;
};

struct Plan {
  const char* level;
  int room = -1;         // from the room files, by the level's name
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
  // Timed plans: a square is gone to only when she can go on from it to a square no monster can
  // reach (see Board::EscapesToRefuge) ahead of the walkers, and with no such square in reach she
  // goes back to one: for chasers that circle loops of track round gardens they cannot enter,
  // where a square between two of them is a trap.
  bool escapes = false;
  // The earlier rules the level's own record was made with (a whole-game run sets its own).
  Earlier earlier{};
};

// A level: its room's name and place in the room order.
struct Level {
  std::string name;
  int room;
};
// Every level, read from the room files (game/data/rooms/): the rooms from the first level on, in
// the room order. The levels with no plan of their own get the bare one.
const std::vector<Level>& Levels();

// Every plan written for a level, in level order.
const std::vector<Plan>& Plans();
// The plan of a level: its own, or the bare one (bloom, fruit, exit); null for no level.
const Plan* PlanOf(const std::string& level);
// The plan a level's own record (game/replays/LEVEL.rec.gz) is made with: the level's plan, or,
// where that has changed since the record was made, the plan as it was then.
const Plan* RecordPlanOf(const std::string& level);

}  // namespace route
