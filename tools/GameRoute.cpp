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
//   build/optimised/game_route LEVEL OUT.rec.gz
//   build/optimised/game_route TOUR OUT.rec.gz
//   tools/make-replays        (remakes every record of game/replays/)
//
// Exit status: 0 when the level (or the tour) was finished and the record written, 1 when no
// try finished it, 2 for a command line it refuses.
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
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "Support/GameRun.h"
#include "Support/ReplayRecord.h"

namespace {

constexpr int kStatusFailed = 1;
constexpr int kStatusRefused = 2;
constexpr double kNoone = -4;

// The keys, as bits of the set held in a step, and their virtual-key codes.
enum Key { kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeySpace, kKeyEscape, kKeyCount };
constexpr int kVirtualKey[kKeyCount] = {37, 38, 39, 40, 32, 27};
// The arrow that steers each board direction (0 west, 1 north, 2 east, 3 south).
constexpr Key kArrowOf[4] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};

constexpr int kHighestRise = 8;  // the most she climbs or jumps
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
// a bollard's fall). kLiftActor lifts the nearest actor of an object that walks about (a slug)
// from behind: she goes to the square behind it while it stands, faces it and acts.
enum class GoalKind { kLift, kDrop, kBloomAll, kFruit, kExit, kGoTo, kLiftActor };
struct Goal {
  GoalKind kind;
  Cell from{};     // where she stands to lift or set down
  int facing = 0;  // the direction she faces for it
  int budget;      // steps the goal may take
  const char* what;
  int settle = 0;  // kGoTo: idle steps to wait on the square
  int object = -1;  // kLiftActor: the object of the actor to lift
};

struct Plan {
  const char* level;
  int room;
  int originX, originY;  // the map position of cell (0, 0)
  std::vector<Goal> goals;
  // 2: routes keep two squares off the monsters where they can (a level of fast chasers on
  // rings of track), before the one square every level keeps.
  int clearance = 1;
};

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
           {GoalKind::kLift, {3, 2}, 0, 2400, "lift the cat of (2,2)"},
           {GoalKind::kDrop, {2, 3}, 1, 1800, "set it back on (2,2) once bloomed"},
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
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
       }},
      {"ogre_slug_dead_ends",
       18,
       144,
       144,
       {
           // The cat beside the trigger (12,14) closes the only way between the plaza's halves:
           // it goes to the end of the plaza's top row, out of the way.
           {GoalKind::kLift, {12, 14}, 3, 2400, "lift the cat of (12,15) from the trigger square"},
           {GoalKind::kDrop, {11, 13}, 0, 1800, "set it on (10,13)"},
           // Each ogre keeps to its dead-end track: a slug set down on the track's inner end from
           // the ledge beside it slides up the track into the ogre and both die.
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kDrop, {10, 19}, 3, 2400, "send it down the bottom track from the ledge (10,19)"},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kDrop, {19, 19}, 2, 2400, "send it along the right track from the ledge (19,19)"},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kDrop, {10, 10}, 0, 2400, "send it along the left track from the ledge (10,10)"},
           {GoalKind::kLiftActor, {}, 0, 2400, "lift a slug from behind", 0, res::obj_mapMuncher},
           {GoalKind::kDrop, {19, 10}, 1, 2400, "send it up the top track from the ledge (19,10)"},
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"ogre_chase",
       19,
       88,
       48,
       {
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       },
       2},
      {"splitMound",
       20,
       272,
       168,
       {
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"chomper_man",
       21,
       8,
       0,
       {
           {GoalKind::kBloomAll, {}, 0, 4800, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
      {"chomper_man2",
       22,
       8,
       0,
       {
           {GoalKind::kBloomAll, {}, 0, 9600, "bloom every square"},
           {GoalKind::kFruit, {}, 0, 1800, "collect the fruit"},
           {GoalKind::kExit, {}, 0, 1800, "take the exit"},
       }},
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

struct Board {
  std::map<int, Tile> tiles;
  std::set<int> monsterSquares;  // squares a monster owns, stands on or is heading to
  std::set<int> nearMonsters;    // their neighbours
  std::set<int> farMonsters;     // the neighbours of those
  bool keepClear = true;         // whether routes also avoid nearMonsters
  bool keepFar = false;          // whether routes also avoid farMonsters
  int variant = 0;               // rotates the order directions are tried in, to vary ties

  static Board Read() {
    Board board;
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
      const double owner = Real(instance, kSlot_OwnedBy);
      t.owner = Live(owner) ? static_cast<int>(owner) : -1;
      for (int d = 0; d < 4; ++d) t.neighbor[d] = static_cast<int>(GameRun_SlotElement(instance, kSlot_Neighbor, d));
      board.tiles[t.id] = t;
    }
    std::set<int> seen;
    for (const int object : kMonsters) {
      for (CInstance* monster : GameRun_Instances(object)) {
        if (!seen.insert(IdOf(monster)).second) continue;
        if (Live(Real(monster, kSlot_CarriedBy))) continue;  // the one she carries
        for (const int slot : {kSlot_currentTile, kSlot_destinationTile}) {
          const double square = Real(monster, slot);
          if (square >= 0) board.monsterSquares.insert(static_cast<int>(square));
        }
      }
    }
    for (const auto& [id, t] : board.tiles) {
      if (t.owner >= 0 && seen.count(t.owner)) board.monsterSquares.insert(id);
    }
    for (const int square : board.monsterSquares) {
      if (const Tile* t = board.At(square)) {
        for (const int n : t->neighbor) board.nearMonsters.insert(n);
      }
    }
    for (const int square : board.nearMonsters) {
      if (const Tile* t = board.At(square)) {
        for (const int n : t->neighbor) board.farMonsters.insert(n);
      }
    }
    return board;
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
  bool Passable(const Tile& from, const Tile& to, int heroine, bool first) const {
    if (!to.walkable) return false;
    if (to.owner >= 0 && to.owner != heroine) return false;
    if (to.elevation - from.elevation > kHighestRise) return false;
    if (monsterSquares.count(to.id) || (keepClear && nearMonsters.count(to.id))) return false;
    if (keepFar && farMonsters.count(to.id)) return false;
    return !first || to.still;
  }

  // The first direction of a shortest way from start to a square that done accepts, and that
  // square; -1 when none is reachable (or start itself is accepted: direction -1, goal start).
  template <class Done>
  std::pair<int, int> Route(int start, int heroine, const Done& done) const {
    if (!At(start)) return {-1, -1};
    if (done(*At(start))) return {-1, start};
    std::map<int, int> firstDirection;
    std::deque<int> queue{start};
    firstDirection[start] = -1;
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const Tile& from = *At(at);
      for (int i = 0; i < 4; ++i) {
        const int d = (i + variant) % 4;
        const Tile* to = At(from.neighbor[d]);
        if (!to || firstDirection.count(to->id) || !Passable(from, *to, heroine, at == start)) continue;
        firstDirection[to->id] = at == start ? d : firstDirection[at];
        if (done(*to)) return {firstDirection[to->id], to->id};
        queue.push_back(to->id);
      }
    }
    return {-1, -1};
  }
};

// A trace of every twentieth step, to the file GAME_ROUTE_TRACE names (none without it).
std::FILE* Trace() {
  static std::FILE* trace =
      std::getenv("GAME_ROUTE_TRACE") ? std::fopen(std::getenv("GAME_ROUTE_TRACE"), "a") : nullptr;
  return trace;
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
  // The try replays keys up to a step inside startGoal, then waits delay steps and goes on with
  // ties broken by variant.
  // goalOrigin is the step the resumed goal first started in.
  CTry(const Plan& plan, const std::vector<int>& replay, int startGoal, int goalOrigin, int delay, int variant)
      : m_plan(plan),
        m_keysLog(replay),
        m_replaySteps(static_cast<int>(replay.size())),
        m_goal(startGoal),
        m_goalOrigin(goalOrigin),
        m_delay(delay),
        m_variant(variant) {}

  // After frame n: decides the keys held in frame n + 1. False ends the run.
  bool AfterFrame(int frame) {
    if (frame == ReplayRecord_kRoomFrame) GameRun_GoToRoom(m_plan.room);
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
    out << (m_finished ? "finished" : "failed") << ' ' << m_goal << ' ' << m_goalOrigin << ' ' << m_failedAt << '\n';
    out << m_note << '\n';
    for (const int keys : m_keysLog) out << static_cast<char>('a' + keys);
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
    Board board = Board::Read();
    board.variant = m_variant;
    const int me = IdOf(heroine);
    const int tile = static_cast<int>(Real(heroine, kSlot_currentTile));
    const bool idle = Real(heroine, kSlot_currentState) == 0 && Real(heroine, kSlot_MoveCount) == 0;
    m_idleSteps = idle ? m_idleSteps + 1 : 0;
    const bool carrying = Live(Real(heroine, kSlot_ObjectCarried));
    if (std::FILE* trace = Trace(); trace && frame % 20 == 0) {
      const Tile* at = board.At(tile);
      std::fprintf(trace, "%d goal %d tile %d (%g,%g) e %g state %g move %g x %g y %g carrying %d keys %d\n", frame,
                   m_goal, tile, at ? (at->x - m_plan.originX) / 16 : -1, at ? (at->y - m_plan.originY) / 16 : -1,
                   at ? at->elevation : 0, Real(heroine, kSlot_currentState), Real(heroine, kSlot_MoveCount),
                   GameRun_BuiltinReal(heroine, "x"), GameRun_BuiltinReal(heroine, "y"), carrying, m_held);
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
        if (m_idleSteps < kSettleSteps) return true;
        // A one-step tap turns her without a step; the action follows two steps later.
        const int phase = (m_idleSteps - kSettleSteps) % 12;
        if (phase == 0) *keys = 1 << kArrowOf[goal.facing];
        if (phase == 3) *keys = 1 << kKeySpace;
        if (phase == 6) m_acted = true;
        return true;
      }
      case GoalKind::kBloomAll: {
        if (GameRun_GlobalReal(kGlobal_mapSquaresTouched) >= GameRun_GlobalReal(kGlobal_mapSquaresTotal)) {
          return Next(frame);
        }
        *keys = Walk(board, tile, me, [](const Tile& t) { return t.bloomable && !t.bloomed; });
        return true;
      }
      case GoalKind::kFruit: {
        std::vector<int> fruitTiles;
        for (CInstance* fruit : GameRun_Instances(res::obj_mapBerry)) {
          fruitTiles.push_back(static_cast<int>(Real(fruit, kSlot_currentTile)));
        }
        if (fruitTiles.empty()) return Next(frame);
        *keys = Walk(board, tile, me, [&fruitTiles, tile](const Tile& t) {
          return t.id != tile && std::find(fruitTiles.begin(), fruitTiles.end(), t.id) != fruitTiles.end();
        });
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
      case GoalKind::kGoTo: {
        const int to = board.AtCell(m_plan, goal.from);
        if (tile != to) {
          *keys = Walk(board, tile, me, [to](const Tile& t) { return t.id == to; });
          return true;
        }
        if (m_idleSteps >= goal.settle) return Next(frame);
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
  // Routes keep clear of the monsters' neighbourhoods when they can, and otherwise only off their
  // squares; with no way at all she waits (or, on a square a monster is coming to, steps aside).
  template <class Done>
  int Walk(const Board& board, int tile, int me, const Done& done) const {
    Board loose = board;
    loose.keepClear = false;
    int direction = -1, goal = -1;
    if (m_plan.clearance >= 2) {
      Board far = board;
      far.keepFar = true;
      std::tie(direction, goal) = far.Route(tile, me, done);
    }
    if (goal < 0) std::tie(direction, goal) = board.Route(tile, me, done);
    if (goal < 0) std::tie(direction, goal) = loose.Route(tile, me, done);
    if (goal < 0 && (board.monsterSquares.count(tile) || board.nearMonsters.count(tile))) {
      std::tie(direction, goal) = loose.Route(
          tile, me, [&board](const Tile& t) { return !board.monsterSquares.count(t.id) && !board.nearMonsters.count(t.id); });
    }
    return direction < 0 ? 0 : 1 << kArrowOf[direction];
  }

  bool Next(int frame) {
    ++m_goal;
    m_goalStart = m_goalOrigin = frame;
    m_acted = false;
    m_delay = 0;
    return true;
  }
  bool Fail(int frame, const std::string& why) {
    m_note = why + " (step " + std::to_string(frame) + ")";
    m_failedAt = frame;
    return false;
  }

  const Plan& m_plan;
  std::vector<int> m_keysLog;  // the keys held in each step, by frame
  int m_replaySteps;
  int m_goal;
  int m_goalStart = 0;  // where the goal's time is counted from (its start, or the resumption)
  int m_goalOrigin;     // where the goal first started
  int m_delay;
  int m_variant;
  int m_failedAt = 0;
  int m_held = 0;
  int m_idleSteps = 0;
  int m_ending = -1;
  bool m_acted = false;
  bool m_finished = false;
  std::string m_note;
};

struct TryResult {
  bool finished = false;
  int goal = 0, goalStart = 0, failedAt = 0;
  std::string note;
  std::vector<int> keys;
};

TryResult RunTry(const Plan& plan, const std::vector<int>& replay, int goal, int goalOrigin, int delay, int variant,
                 const std::string& record) {
  const std::string text = GameRun_InChild([&] {
    CTry attempt(plan, replay, goal, goalOrigin, delay, variant);
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {"-record", record};
    options.frameLimit = 60 * 60 * 10;
    GameRun_Play(options, [&attempt](int frame) { return attempt.AfterFrame(frame); });
    return attempt.Report();
  });
  TryResult result;
  std::istringstream in(text);
  std::string status, keys;
  in >> status >> result.goal >> result.goalStart >> result.failedAt;
  in.ignore();
  std::getline(in, result.note);
  std::getline(in, keys);
  result.finished = status == "finished";
  if (status != "finished" && status != "failed") result.note = text;
  for (const char k : keys) result.keys.push_back(k - 'a');
  return result;
}

// ---- Tours: scripted key lists from the start of the game ----

enum class Do { kAwait, kTap, kChoose, kIdle };
struct Line {
  Do what;
  int key = 0;                             // kTap: the key
  std::function<bool()> ready;             // kAwait: what the screen must show
  std::function<bool(CInstance*)> wanted;  // kChoose: the button to highlight
  int steps = 0;                           // kAwait: still steps once ready; kIdle: steps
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
Line Choose(std::function<bool(CInstance*)> wanted) { return {Do::kChoose, 0, {}, std::move(wanted), 0}; }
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: game_route LEVEL OUT.rec.gz\n");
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
  int goal = 0, goalOrigin = 0, delay = 0, frontier = -1, backOff = 0, triesHere = 0;
  for (int run = 1;; ++run) {
    const TryResult result = RunTry(*plan, keys, goal, goalOrigin, delay, run - 1, record);
    std::printf("game_route: %s try %d from goal %d at step %zu: %s\n", level.c_str(), run, goal, keys.size(),
                result.note.c_str());
    std::fflush(stdout);
    if (result.finished) break;
    if (result.keys.empty() || run >= kMostTries) {
      std::fprintf(stderr, "game_route: %s: given up after %d tries\n", level.c_str(), run);
      return kStatusFailed;
    }
    // A failure well past the last one is progress: resume close to it again.
    if (result.failedAt > frontier + kBackOffs[0]) {
      frontier = result.failedAt;
      backOff = 0;
      triesHere = 0;
    }
    const GoalKind kind = plan->goals[static_cast<size_t>(result.goal)].kind;
    const bool midGoal =
        kind != GoalKind::kLift && kind != GoalKind::kLiftActor && static_cast<size_t>(backOff) < std::size(kBackOffs);
    const int resume = midGoal ? std::max(result.goalStart, result.failedAt - kBackOffs[backOff]) : result.goalStart;
    if (++triesHere >= kTriesPerPlace) {
      triesHere = 0;
      ++backOff;
    }
    goal = result.goal;
    goalOrigin = result.goalStart;
    delay = kRetryDelay * triesHere;
    keys.assign(result.keys.begin(), result.keys.begin() + std::min<size_t>(result.keys.size(), resume));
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
  std::printf("game_route: %s: %d steps written to %s\n", level.c_str(), ReplayRecord_Steps(bytes), out.c_str());
  return 0;
}
