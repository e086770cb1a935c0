#pragma once
// The board as the route-finder reads it in one step: the squares, what stands on them, the
// monsters' squares and how soon each could come to a square, and the routes between squares.
#include <algorithm>
#include <cmath>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "route/Plan.h"
#include "tools/RunSupport/GameRun.h"

namespace route {

inline constexpr double kNoone = -4;

// The keys, as bits of the set held in a step, and their virtual-key codes.
enum Key { kKeyLeft, kKeyUp, kKeyRight, kKeyDown, kKeySpace, kKeyEscape, kKeyCount };
inline constexpr int kVirtualKey[kKeyCount] = {37, 38, 39, 40, 32, 27};
// The arrow that steers each board direction (0 west, 1 north, 2 east, 3 south).
inline constexpr Key kArrowOf[4] = {kKeyLeft, kKeyUp, kKeyRight, kKeyDown};

inline constexpr double kRaceMargin = 30;  // steps she must be ahead of every monster on a square
inline constexpr double kFarAway = 1e9;
inline constexpr double kFleeSteps = 100;  // a monster this near makes her run rather than wait
inline constexpr int kCalmRaceDepth = 3;   // squares raced for when no monster is near
inline constexpr int kRefugeDepth = 64;    // squares raced for on the way to a refuge
inline constexpr int kSettleSteps = 8;     // still steps before she turns or acts in place
inline constexpr int kRetryDelay = 20;     // how much longer she waits on each further resumption
inline constexpr int kTriesPerPlace = 4;   // resumptions at one backing-off distance before a longer one
inline constexpr int kBackOffs[] = {60, 150, 300, 600, 1200};  // steps before the failure to resume from
inline constexpr int kMostTries = 80;
inline constexpr int kStepsAfterEnd = 3;  // steps with every key up after the level-end menu appears

struct Tile {
  int id;
  double x, y, elevation;
  bool walkable, still, bloomable, bloomed;
  bool track;     // an ogre standing on track keeps to track
  bool blocked;   // held by something no monster passes (a cat set down)
  bool elevator;  // a square that rises and sinks, so may come level with its neighbours
  int owner;
  int neighbor[4];
};

inline double Real(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline int IdOf(CInstance* instance) { return static_cast<int>(GameRun_BuiltinReal(instance, "id")); }
inline bool Live(double id) { return id >= 0 && GameRun_Find(static_cast<int>(id)) != nullptr; }

// The heroine, as the game's controller names her; null before the level has made her.
inline CInstance* FindHeroine() {
  const double id = GameRun_GlobalReal(kGlobal_PlayerID);
  CInstance* heroine = id >= 0 ? GameRun_Find(static_cast<int>(id)) : nullptr;
  return heroine && GameRun_BuiltinReal(heroine, "object_index") == res::obj_mapPlayer ? heroine : nullptr;
}

// The monsters: she keeps off the squares they stand on or are heading to, and where she can,
// off the squares next to those.
inline constexpr int kMonsters[] = {res::obj_mapAlien,  res::obj_mapBat,     res::obj_mapMarcher,
                                    res::obj_mapJumper, res::obj_mapMuncher, res::obj_mapBlockHead};

inline constexpr const char* kMonsterNames[] = {"chomper", "bat", "ogre", "jumper", "slug", "troll"};

// An ogre that stands on track only ever steps onto track.
inline bool KeepsToTrack(CInstance* monster) {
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
  int clearance = 1;  // routes avoid the squares at this distance or closer
  int variant = 0;    // rotates the order directions are tried in, to vary ties
  bool race = false;  // whether routes keep ahead of the monsters (danger below)
  static constexpr int kWholeRoute = 1 << 20;
  int raceDepth = kWholeRoute;   // how many squares ahead of her the race is checked
  std::map<int, double> danger;  // steps before the soonest monster could stand on a square

  // exempt: a monster whose squares routes need not keep off (the one she means to lift).
  std::map<int, std::vector<std::pair<int, int>>> threat;  // timed boards: when walking monsters may be on a square
  int heroSteps = 0;                                       // timed boards: her steps a square
  // Her pace as the running game sets it (0 with no heroine): her steps a square, the most she
  // steps up or down without a jump, and the most she climbs, jumps or drops.
  double heroinePace = 0;
  double highestStep = 0;
  double highestRise = 0;
  std::set<int> trollLines;    // the squares rock trolls could slide over to her (trollLines plans)
  std::set<int> timedSquares;  // timed boards: the squares the timed walkers stand on or head to
  bool shortWay = false;       // timed boards: she waits for the short way rather than go far round
  bool batLines = false;       // bats endanger only the squares of their flight
  bool escapes = false;        // timed boards: routes end only where she can go on to a refuge
  Earlier earlier;             // the earlier rules the record being made keeps

  // Her pace as the running game sets it, from the heroine's own slots (none before she exists).
  void ReadHeroinePace() {
    if (CInstance* heroine = FindHeroine()) {
      heroinePace = Real(heroine, kSlot_MoveSteps);
      highestStep = Real(heroine, kSlot_maxStepHeight);
      highestRise = Real(heroine, kSlot_maxJumpHeight);
    }
  }

  // A square as the game holds it.
  static Tile ReadTile(CInstance* instance) {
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
    return t;
  }

  // exempt: a monster whose squares routes need not keep off (the one she means to lift).
  // heroSteps > 0 times the walking monsters instead of keeping off their neighbourhoods.
  // earlier: the earlier rules the record being made keeps.
  static Board Read(int keepAway, int exempt = -1, int heroSteps = 0, bool trollLines = false, bool batLines = false,
                    bool trollWaits = false, const Earlier& earlier = {}) {
    Board board;
    board.earlier = earlier;
    board.heroSteps = heroSteps;
    board.ReadHeroinePace();
    board.batLines = batLines;
    for (CInstance* instance : GameRun_Instances(res::obj_baseTile)) {
      const Tile t = ReadTile(instance);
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
        walker.onTrack = !earlier.looseWalkers && KeepsToTrack(monster);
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
        t.blocked =
            !earlier.looseWalkers && holder && GameRun_BuiltinReal(holder, "object_index") != res::obj_mapPlayer;
      }
    }
    for (auto& [id, walker] : walkers) {
      if (!earlier.looseWalkers) walker.barred = board.StepBack(GameRun_Find(id), walker.onTrack);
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
            std::abs(to->elevation - from->elevation) > highestRise || trollLines.count(n) || monsterSquares.count(n)) {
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
    if (object == res::obj_mapBlockHead && !earlier.plainRace) {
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
        if (!to || !to->walkable || to->blocked || squares.count(n) ||
            std::abs(to->elevation - from.elevation) > reach) {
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
        if (!to || !to->walkable || depth.count(n) || std::abs(to->elevation - from.elevation) > highestRise) continue;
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
    const int rest = earlier.plainTimes ? 0 : std::max(0, static_cast<int>(Real(monster, kSlot_PauseTime)));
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
    if (earlier.plainTimes) return heroSteps;
    const double rise = std::abs(to.elevation - from.elevation);
    return heroSteps + static_cast<int>(2 * rise) + (rise > highestStep ? kJumpPause : 0);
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
    walls.heroinePace = heroinePace;
    walls.highestStep = highestStep;
    walls.highestRise = highestRise;
    return walls;
  }

  // Timed boards: whether from a square she reaches after arrival steps she can walk on to a
  // refuge (a square no monster can come to) with no square of the way held by a timed walker
  // when she is on it, within a few squares.
  bool EscapesToRefuge(int square, int arrival, int heroine) const {
    constexpr int kEscapeSquares = 12;
    if (Refuge(square)) return true;
    std::map<int, int> reached{{square, arrival}};
    std::deque<std::pair<int, int>> queue{{square, 0}};
    while (!queue.empty()) {
      const auto [at, depth] = queue.front();
      queue.pop_front();
      if (depth >= kEscapeSquares) continue;
      const Tile& from = *At(at);
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || reached.count(n) || !to->walkable || (to->owner >= 0 && to->owner != heroine) ||
            std::abs(to->elevation - from.elevation) > highestRise || monsterSquares.count(n)) {
          continue;
        }
        const int when = reached[at] + StepCost(from, *to);
        if (Threatened(n, when, StepCost(from, *to))) continue;
        if (Refuge(n)) return true;
        reached[n] = when;
        queue.emplace_back(n, depth + 1);
      }
    }
    return false;
  }

  // The squares she can reach from start, with the fewest steps to each.
  std::map<int, int> Steps(int start, int heroine) const {
    return Reach(
        start, 0, heroine, [](int, int) { return true; }, [](size_t) { return false; });
  }

  // A breadth-first walk over the squares she can pass from start, counted from depth there, each
  // square with its depth: admit(square, depth) may refuse one, and the walk stops as soon as
  // enough(number of squares reached) holds.
  template <class Admit, class Enough>
  std::map<int, int> Reach(int start, int depth, int heroine, const Admit& admit, const Enough& enough) const {
    std::map<int, int> reached;
    if (!At(start)) return reached;
    reached[start] = depth;
    std::deque<int> queue{start};
    while (!queue.empty()) {
      const int at = queue.front();
      queue.pop_front();
      const Tile& from = *At(at);
      for (const int n : from.neighbor) {
        const Tile* to = At(n);
        if (!to || reached.count(n) || !Passable(from, *to, heroine, false) || !admit(n, reached[at] + 1)) continue;
        reached[n] = reached[at] + 1;
        if (enough(reached.size())) return reached;
        queue.push_back(n);
      }
    }
    return reached;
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
    if (earlier.farDrops) {
      if (to.elevation - from.elevation > highestRise) return false;
    } else if (std::abs(to.elevation - from.elevation) > highestRise &&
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
    constexpr size_t kEscapeSquares = 6;
    const auto ahead = [this](int n, int steps) { return heroinePace * steps + kRaceMargin < Danger(n); };
    const auto enough = [](size_t reached) { return reached > kEscapeSquares; };
    return enough(Reach(square, depth, heroine, ahead, enough).size());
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
        if (race && depth[at] < raceDepth && heroinePace * (depth[at] + 1) + kRaceMargin >= Danger(to->id)) continue;
        depth[to->id] = depth[at] + 1;
        arrival[to->id] = arrival[at] + (heroSteps > 0 ? StepCost(from, *to) : 0);
        firstDirection[to->id] = at == start ? d : firstDirection[at];
        // A whole route raced must also end where she can race on; with escapes, where she can go
        // on to a refuge ahead of the walkers.
        if (done(*to) &&
            (!race || raceDepth < kWholeRoute || earlier.plainRace || Escapes(to->id, depth[to->id], heroine)) &&
            (!escapes || heroSteps <= 0 || EscapesToRefuge(to->id, arrival[to->id], heroine))) {
          if (length) *length = depth[to->id];
          return {firstDirection[to->id], to->id};
        }
        queue.push_back(to->id);
      }
    }
    return {-1, -1};
  }
};

}  // namespace route
