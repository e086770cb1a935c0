#include "route/Try.h"

#include <cstdio>
#include <sstream>

#include "route/Trace.h"
#include "tools/RunSupport/GameRun.h"
#include "tools/RunSupport/ReplayRecord.h"

namespace route {
namespace {

class CTry final : public LevelTry {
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
  bool AfterFrame(int frame) override {
    if (frame == ReplayRecord_kRoomFrame) {
      if (CountDraws()) DrawnBeforeRoom() = DrawsSinceSeed();
      for (int n = Shake(); n > 0; --n) GameRun_CallReal("random", {1});
      GameRun_GoToRoom(m_plan.room);
    }
    if (CountDraws() && GameRun_Room() == m_plan.room) {
      m_note = "drawn " + std::to_string(DrawsSinceSeed()) + " at step " + std::to_string(frame) + ", " +
               std::to_string(DrawnBeforeRoom()) + " before the room";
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

  std::string Report() const override {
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
    if (frame - m_goalStart > goal.budget + m_delay) return Fail(frame, std::string("no time left to ") + goal.what);
    if (frame - m_goalStart < m_delay) return true;
    CInstance* heroine = FindHeroine();
    if (!heroine || GameRun_Room() != m_plan.room) return true;
    // Caught by a monster: the goal is tried again at another time rather than waited out.
    if (Real(heroine, kSlot_currentState) == GameRun_GlobalReal(kGlobal_stateDying)) {
      return Fail(frame, std::string("caught by a monster while trying to ") + goal.what);
    }
    const int me = IdOf(heroine);
    const int tile = static_cast<int>(Real(heroine, kSlot_currentTile));
    const int heroSteps =
        m_plan.timed || goal.timed ? std::max(1, static_cast<int>(Real(heroine, kSlot_MoveSteps))) : 0;
    CInstance* target = goal.kind == GoalKind::kLiftMonster ? LiftTarget(goal, heroine, tile, me, heroSteps) : nullptr;
    Board board = ReadBoard(goal, heroine, target, heroSteps);
    const bool idle = Real(heroine, kSlot_currentState) == 0 && Real(heroine, kSlot_MoveCount) == 0;
    m_idleSteps = idle ? m_idleSteps + 1 : 0;
    const bool carrying = Live(Real(heroine, kSlot_ObjectCarried));
    if (std::FILE* trace = Trace(); trace && frame % TraceEvery() == 0) {
      TraceStep(trace, frame, board, heroine, tile, target, carrying);
    }
    return StepGoal({frame, keys, goal, heroine, me, tile, board, target, carrying});
  }

  // The board as a goal reads it. The one she means to lift is no danger while it walks away from
  // her; coming her way it is kept away from like any other (under the earlier liftStanding, not
  // even then).
  Board ReadBoard(const Goal& goal, CInstance* heroine, CInstance* target, int heroSteps) const {
    const bool exempt = target && (m_plan.earlier.liftStanding || !Faces(target, heroine));
    Board board = Board::Read(m_plan.keepAway, exempt ? IdOf(target) : -1, heroSteps,
                              m_plan.trollLines || goal.trollLines, m_plan.batLines, m_plan.trollWaits, m_plan.earlier);
    board.variant = m_variant;
    // A timed goal weighs the walkers' times instead of racing them, as timed plans do.
    board.race = m_plan.race && !goal.timed;
    board.shortWay = goal.timed;
    board.escapes = m_plan.escapes;
    // A quick visit beside a resting troll is no race: it must open before it slides.
    if (goal.passTrolls) {
      PassTrolls(board);
      board.race = false;
    }
    return board;
  }

  // The monster a kLiftMonster goal goes for: the nearest one; a goal kept to her reach skips
  // those that walls (a cat on a switch, say) keep from her whatever the monsters do, and takes the
  // nearest she can reach a square to lift it from now, if any (one pacing a corridor toward her
  // waits for later).
  CInstance* LiftTarget(const Goal& goal, CInstance* heroine, int tile, int me, int heroSteps) const {
    CInstance* target = nullptr;
    const bool area = goal.to.c != 0 || goal.to.r != 0;
    for (CInstance* candidate : Targets(goal.object, heroine, goal.cells.empty() ? nullptr : &goal.cells.front(),
                                        area ? &goal.from : nullptr, &goal.to)) {
      if (!goal.reach) {
        target = candidate;
        break;
      }
      const Board seen = ReadBoard(goal, heroine, candidate, heroSteps);
      auto [behind, beside] = LiftSquares(seen, candidate, me, m_plan.earlier.liftStanding);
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
    return target;
  }

  // What the trace shows of a step: her square and state, the target's, the squares left to bloom,
  // the threats, the monsters, the elevators, the exit and the map round her.
  void TraceStep(std::FILE* trace, int frame, const Board& board, CInstance* heroine, int tile, CInstance* target,
                 bool carrying) const {
    const Tile* at = board.At(tile);
    std::fprintf(trace, "%d goal %d tile %d (%g,%g) e %g facing %g state %g move %g x %g y %g carrying %d keys %d\n",
                 frame, m_goal, tile, at ? (at->x - m_plan.originX) / 16 : -1, at ? (at->y - m_plan.originY) / 16 : -1,
                 at ? at->elevation : 0, Real(heroine, kSlot_Facing), Real(heroine, kSlot_currentState),
                 Real(heroine, kSlot_MoveCount), GameRun_BuiltinReal(heroine, "x"), GameRun_BuiltinReal(heroine, "y"),
                 carrying, m_held);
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
                     board.monsterSquares.count(id) ? "m"
                     : board.nearMonsters.count(id) ? "n"
                                                    : "");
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
        if (e)
          std::fprintf(trace, " (%g,%g) e %g%s", (e->x - m_plan.originX) / 16, (e->y - m_plan.originY) / 16,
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

  // What a goal's step works with: the board as read for it, her square, the monster she means to
  // lift (kLiftMonster goals) and where the keys of the next step go.
  struct Step {
    int frame;
    int* keys;
    const Goal& goal;
    CInstance* heroine;
    int me;    // her id
    int tile;  // her square
    Board& board;
    CInstance* target;
    bool carrying;
  };

  // One function a goal kind decides the step with; false once the run is over.
  bool StepGoal(const Step& s) {
    switch (s.goal.kind) {
      case GoalKind::kLift:
      case GoalKind::kDrop:
        return LiftOrDrop(s);
      case GoalKind::kLiftMonster:
        return LiftMonster(s);
      case GoalKind::kLaunch:
        return Launch(s);
      case GoalKind::kLaunchAt:
        return LaunchAt(s);
      case GoalKind::kBloomAll:
        return BloomAll(s);
      case GoalKind::kFruit:
        return Fruit(s);
      case GoalKind::kBloomArea:
        return BloomArea(s);
      case GoalKind::kAwait:
        return Await(s);
      case GoalKind::kLiftActor:
        return LiftActor(s);
      case GoalKind::kAwaitActor:
        return AwaitActor(s);
      case GoalKind::kGoTo:
        return GoTo(s);
      case GoalKind::kAwaitMonster:
        return AwaitMonster(s);
      case GoalKind::kAwaitAll:
        return AwaitAll(s);
      case GoalKind::kExit:
        return Exit(s);
    }
    return true;
  }

  // kLift, kDrop: to her square, then (once it is calm, when the goal asks) she turns and acts.
  bool LiftOrDrop(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    CInstance* const heroine = s.heroine;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const bool carrying = s.carrying;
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

  // kLiftMonster: to a square behind or beside the target and the lift.
  bool LiftMonster(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    CInstance* const heroine = s.heroine;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    CInstance* const target = s.target;
    const bool carrying = s.carrying;
    // Done once she holds one (the lift lands a few steps after the press); with none left
    // to lift (a throw can take two at once) there is nothing to do.
    const double carried = Real(heroine, kSlot_ObjectCarried);
    if (carrying && GameRun_BuiltinReal(GameRun_Find(static_cast<int>(carried)), "object_index") == goal.object) {
      return Next(frame);
    }
    if (!target && goal.lure && (goal.to.c != 0 || goal.to.r != 0)) {
      const auto inArea = [this, &goal](const Tile& t) {
        return t.walkable && t.bloomable && !t.bloomed && Between(t, goal.from, goal.to);
      };
      *keys = Walk(board, tile, me, inArea);
      return true;
    }
    if (!target) return Next(frame);
    // Its square (the one it is heading to while it crawls) and the squares next to it she
    // may lift it from: any but the one it faces, directly behind it first.
    const bool still = Real(target, kSlot_MoveCount) == 0;
    const int square = static_cast<int>(Real(target, still ? kSlot_currentTile : kSlot_destinationTile));
    if (!board.At(square)) return true;
    auto [behind, beside] = LiftSquares(board, target, me, m_plan.earlier.liftStanding);
    for (const int id : behind) {
      if (board.tiles[id].owner == IdOf(target)) board.tiles[id].owner = -1;
    }
    if (goal.sortie > 0 && KeepNearRefuge(board, goal.sortie, &behind, &beside) && behind.empty() && beside.empty()) {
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
      if (!*keys && !m_plan.earlier.liftFromBeside && !board.Refuge(tile)) {
        *keys = Walk(board, tile, me, [&board](const Tile& t) { return t.walkable && board.Refuge(t.id); });
      }
      return true;
    }
    // From behind she lifts it as it walks away; from beside only once it stands still, and
    // not while she stands a hair ahead of it on the way it faces (the lift is refused then):
    // she goes round behind it if she can.
    if (!still && (m_plan.earlier.liftStanding || !behind.count(tile))) return true;
    if (!behind.count(tile) && !m_plan.earlier.liftFromBeside && Faces(target, heroine)) {
      *keys = Walk(board, tile, me, [&behind = behind](const Tile& t) { return behind.count(t.id) > 0; });
      return true;
    }
    for (int d = 0; d < 4; ++d) {
      if (board.At(tile)->neighbor[d] == square) *keys = ActFacing(heroine, d);
    }
    return true;
  }

  // kLaunch: sets down what she carries toward the longest free run.
  bool Launch(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    CInstance* const heroine = s.heroine;
    const int tile = s.tile;
    Board& board = s.board;
    const bool carrying = s.carrying;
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
      for (const Tile* t = board.At(n->neighbor[d]); t && t->walkable && t->owner < 0; t = board.At(t->neighbor[d])) {
        ++run;
      }
      if (run > bestRun) std::tie(best, bestRun) = std::make_pair(d, run);
    }
    if (best >= 0) *keys = ActFacing(heroine, best);
    return true;
  }

  // kLaunchAt: sets down what she carries once a monster of the kind is on the run she faces.
  bool LaunchAt(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    CInstance* const heroine = s.heroine;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const bool carrying = s.carrying;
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
    if (WalkingTo(board, tile, me, from, keys)) return true;
    if (m_idleSteps < kSettleSteps) return true;
    if (Real(heroine, kSlot_Facing) != facing) {
      // Turned ahead of time (a one-step tap), so the set-down follows at once.
      if ((m_idleSteps - kSettleSteps) % 12 == 0) *keys = 1 << kArrowOf[facing];
      return true;
    }
    if (inLine(from, facing, goal.object) && m_idleSteps % 4 == 0) *keys = 1 << kKeySpace;
    return true;
  }

  // kBloomAll: to the nearest square left to bloom.
  bool BloomAll(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    std::set<int> left;
    for (const Cell cell : goal.cells) left.insert(board.AtCell(m_plan, cell));
    const auto wanted = [&left](const Tile& t) { return t.bloomable && !t.bloomed && !left.count(t.id); };
    const bool done = goal.reach ? board.Walls().Route(tile, me, wanted).second < 0
                      : left.empty()
                          ? GameRun_GlobalReal(kGlobal_mapSquaresTouched) >= GameRun_GlobalReal(kGlobal_mapSquaresTotal)
                          : std::none_of(board.tiles.begin(), board.tiles.end(), [&wanted](const auto& entry) {
                              return entry.second.walkable && wanted(entry.second);
                            });
    const auto unbloomed = std::count_if(board.tiles.begin(), board.tiles.end(), [&wanted](const auto& entry) {
      return entry.second.walkable && wanted(entry.second);
    });
    if (done || (goal.leave > 0 && unbloomed <= goal.leave)) return Next(frame);
    *keys = Walk(board, tile, me, wanted);
    return true;
  }

  // kFruit: to the nearest fruit.
  bool Fruit(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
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

  // kBloomArea: to the nearest square of the area left to bloom.
  bool BloomArea(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    std::set<int> left;  // squares left for later goals (a cat's)
    for (const Cell cell : goal.cells) left.insert(board.AtCell(m_plan, cell));
    const auto inArea = [this, &goal, &left](const Tile& t) {
      return t.walkable && t.bloomable && !t.bloomed && Between(t, goal.from, goal.to) && !left.count(t.id);
    };
    if (std::none_of(board.tiles.begin(), board.tiles.end(), [&](const auto& e) { return inArea(e.second); })) {
      return Next(frame);
    }
    *keys = Walk(board, tile, me, inArea);
    return true;
  }

  // kAwait: to her square, and waits there until the watched square rests at its height.
  bool Await(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const int to = board.AtCell(m_plan, goal.from);
    const Tile* watched = board.At(board.AtCell(m_plan, goal.to));
    if (!watched) return Fail(frame, std::string("no square to watch to ") + goal.what);
    // Only once she has stood there a while: a square that was resting when her arrival powered
    // it leaves at once, while one that arrives under power rests a while before it goes back.
    // Once she has held it, the square arriving counts wherever she stands (a monster may have
    // sent her off meanwhile).
    if (tile == to && m_idleSteps >= kSettleSteps) m_acted = true;
    if (m_acted && watched->still && std::lround(watched->elevation) == goal.height) return Next(frame);
    if (WalkingTo(board, tile, me, to, keys)) return true;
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

  // kLiftActor: to the square behind an actor of the kind, and the lift.
  bool LiftActor(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const bool carrying = s.carrying;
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

  // kAwaitActor: to her square, and waits there until an actor of the kind stands on a cell.
  bool AwaitActor(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const int to = board.AtCell(m_plan, goal.from);
    if (WalkingTo(board, tile, me, to, keys)) return true;
    std::set<int> cells;
    for (const Cell cell : goal.cells) cells.insert(board.AtCell(m_plan, cell));
    for (CInstance* actor : GameRun_Instances(goal.object)) {
      if (Live(Real(actor, kSlot_CarriedBy)) || Real(actor, kSlot_MoveCount) != 0) continue;
      if (cells.count(static_cast<int>(Real(actor, kSlot_currentTile)))) return Next(frame);
    }
    return true;
  }

  // kGoTo: to her square, and waits there the goal's settle steps.
  bool GoTo(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const int to = board.AtCell(m_plan, goal.from);
    if (WalkingTo(board, tile, me, to, keys)) return true;
    // Idle steps counted from the goal's start: standing still before it does not count.
    if (std::min(m_idleSteps, frame - m_goalStart) >= goal.settle) return Next(frame);
    return true;
  }

  // kAwaitMonster: to her square, and waits there until a monster of the kind comes to a cell.
  bool AwaitMonster(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    CInstance* const heroine = s.heroine;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const int to = board.AtCell(m_plan, goal.from);
    if (WalkingTo(board, tile, me, to, keys)) return true;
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

  // kAwaitAll: to her square, and waits there until every monster of the kind is in the area.
  bool AwaitAll(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const Goal& goal = s.goal;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    const int to = board.AtCell(m_plan, goal.from);
    if (WalkingTo(board, tile, me, to, keys)) return true;
    if (goal.cells.size() != 2) return Fail(frame, std::string("no area to watch to ") + goal.what);
    const Cell a = goal.cells[0], b = goal.cells[1];
    const auto inside = [&](int square) {
      const Tile* t = board.At(square);
      if (!t) return false;
      const long c = std::lround((t->x - m_plan.originX) / 16), r = std::lround((t->y - m_plan.originY) / 16);
      return c >= std::min(a.c, b.c) && c <= std::max(a.c, b.c) && r >= std::min(a.r, b.r) && r <= std::max(a.r, b.r);
    };
    for (CInstance* monster : GameRun_Instances(goal.object)) {
      const double state = Real(monster, kSlot_currentState);
      if (state == GameRun_GlobalReal(kGlobal_stateDying) || state == GameRun_GlobalReal(kGlobal_stateDead)) continue;
      for (const int slot : {kSlot_currentTile, kSlot_destinationTile}) {
        const double square = Real(monster, slot);
        if (square >= 0 && !inside(static_cast<int>(square))) return true;
      }
    }
    m_idleSteps = 0;  // an act that follows turns and acts afresh, at once
    return Next(frame);
  }

  // kExit: to the exit.
  bool Exit(const Step& s) {
    const int frame = s.frame;
    int* const keys = s.keys;
    const int me = s.me;
    const int tile = s.tile;
    Board& board = s.board;
    CInstance* exit = GameRun_First(res::obj_exitSquare);
    if (!exit) return Fail(frame, "the room has no exit");
    const int target = IdOf(exit);
    *keys = Walk(board, tile, me, [target](const Tile& t) { return t.id == target; });
    return true;
  }

  // A rock troll at rest opens before it slides: its neighbours are freed for a quick visit,
  // unless another monster is beside them too.
  static void PassTrolls(Board& board) {
    std::set<int> resting;
    for (CInstance* troll : GameRun_Instances(res::obj_mapBlockHead)) {
      const int at = static_cast<int>(Real(troll, kSlot_currentTile));
      const int to = static_cast<int>(Real(troll, kSlot_destinationTile));
      if (Real(troll, kSlot_MoveCount) == 0 && (to < 0 || to == at)) resting.insert(at);
    }
    std::set<int> others;
    for (const int square : board.monsterSquares) {
      if (!resting.count(square)) others.insert(square);
    }
    for (const int square : resting) {
      const Tile* t = board.At(square);
      if (!t) continue;
      for (const int n : t->neighbor) {
        const Tile* next = board.At(n);
        if (!next || others.count(n)) continue;
        if (std::any_of(std::begin(next->neighbor), std::end(next->neighbor),
                        [&others](int m) { return others.count(m) > 0; })) {
          continue;
        }
        board.nearMonsters.erase(n);
        const auto d = board.monsterDistance.find(n);
        if (d != board.monsterDistance.end() && d->second > 0) board.monsterDistance.erase(d);
      }
    }
  }

  // Whether a square lies in the block of cells whose corners are from and to.
  bool Between(const Tile& t, Cell from, Cell to) const {
    const double c = (t.x - m_plan.originX) / 16, r = (t.y - m_plan.originY) / 16;
    return c >= from.c && c <= to.c && r >= from.r && r <= to.r;
  }

  // Sets the arrow toward the square and says so while she is not on it yet: most goals start
  // by getting her to their square.
  bool WalkingTo(const Board& board, int tile, int me, int square, int* keys) const {
    if (tile == square) return false;
    *keys = Walk(board, tile, me, [square](const Tile& t) { return t.id == square; });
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
    if (goal >= 0 && board.shortWay && board.heroSteps > 0 && SafeToWait(board, tile) &&
        WaitsForShortWay(board, loose, tile, me, done, length)) {
      return 0;
    }
    if (goal < 0 && board.race) {
      // No square to take ahead of the monsters: with one close she flees; with none close she
      // goes her way, racing them only for her next few squares (the far ones will have changed
      // by the time she gets there).
      if (!board.At(tile)) return 0;
      if (board.Danger(tile) < kFleeSteps) return Flee(board, loose, tile, me);
      // Her next few squares must still be hers first.
      loose.raceDepth = kCalmRaceDepth;
      std::tie(direction, goal) = loose.Route(tile, me, done);
    }
    // With escapes, no square to go to: back to the nearest refuge, off the walkers' ways.
    if (goal < 0 && board.escapes && board.heroSteps > 0 && !board.Refuge(tile)) {
      Board flight = loose;
      flight.escapes = false;
      std::tie(direction, goal) = flight.Route(tile, me, [&board](const Tile& t) { return board.Refuge(t.id); });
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
      if (const int best = StepAside(board, tile, me); best >= 0) direction = best;
    }
    // On an elevator whose way on is not level yet she stands still and rides: walking off the
    // other way and back would hold it where it is (not under the earlier farDrops).
    if (const Tile* here = board.At(tile); !board.earlier.farDrops && direction >= 0 && here && here->elevator) {
      const Tile* next = board.At(here->neighbor[direction]);
      if (next && std::abs(next->elevation - here->elevation) > board.highestRise) return 0;
    }
    return direction < 0 ? 0 : 1 << kArrowOf[direction];
  }

  // Whether she may stand and wait where she is: not beside an untimed monster, nor on a troll's
  // open line (it would come at her waiting), nor where a timed walker could catch her soon.
  static bool SafeToWait(const Board& board, int tile) {
    if (board.monsterSquares.count(tile) || board.nearMonsters.count(tile)) return false;
    constexpr int kSafeSquares = 4;  // a walker's walks she must not be caught within, standing
    for (int k = 1; k <= kSafeSquares; ++k) {
      if (board.Threatened(tile, k * board.heroSteps)) return false;
    }
    return true;
  }

  // A timed walker soon clears the way it holds: rather than go a long way round one (a route of
  // length steps), she waits where she is safe for the short way; but walkers come toward her, so
  // after a while of waiting she goes round for a while. True while she waits.
  template <class Done>
  bool WaitsForShortWay(const Board& board, const Board& loose, int tile, int me, const Done& done, int length) const {
    constexpr int kLongestDetour = 6;  // squares more than the way past the monsters
    constexpr int kLongestWait = 150;  // steps waited, then as many gone round
    Board past = loose;                // the way with the timed walkers gone
    past.heroSteps = 0;
    past.threat.clear();
    for (const int square : board.timedSquares) past.monsterSquares.erase(square);
    int shortest = 0;
    if (past.Route(tile, me, done, &shortest).second >= 0 && length > shortest + kLongestDetour) {
      if (m_roundabout++ % (2 * kLongestWait) < kLongestWait) return true;
    } else {
      m_roundabout = 0;
    }
    return false;
  }

  // A racing board's monster close with no square to take ahead of it: she runs for a refuge
  // (plans with refuges) or steps to the neighbour the monsters would reach last (or stays).
  int Flee(const Board& board, const Board& loose, int tile, int me) const {
    const Tile* here = board.At(tile);
    if (m_plan.refuges) {
      Board flight = loose;
      flight.raceDepth = kRefugeDepth;  // below a whole route: a refuge need not lead on
      const auto refuge = [&board](const Tile& t) { return board.Danger(t.id) >= kFarAway; };
      if (const int d = flight.Route(tile, me, refuge).first; d >= 0) return 1 << kArrowOf[d];
    }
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

  // On a timed board, a monster on its way onto her square with no clear square in reach: the free
  // neighbour it would come to last (-1 for none safer than her square).
  int StepAside(const Board& board, int tile, int me) const {
    const Tile* here = board.At(tile);
    int best = -1;
    double safest = board.Danger(tile);
    for (int i = 0; here && i < 4; ++i) {
      const int d = (i + m_variant) % 4;
      const Tile* to = board.At(here->neighbor[d]);
      if (!to || !to->walkable || !to->still || (to->owner >= 0 && to->owner != me) ||
          std::abs(to->elevation - here->elevation) > board.highestRise || board.monsterSquares.count(to->id)) {
        continue;
      }
      if (board.Danger(to->id) > safest) std::tie(best, safest) = std::make_pair(d, board.Danger(to->id));
    }
    return best;
  }

  // Once she has stood still a few steps: a one-step tap turns her without a step, the action
  // follows two steps later; the cycle repeats until the goal sees it done.
  int ActFacing(CInstance* heroine, int facing) {
    // Already facing the way, she acts at once (a slug walking away is lifted before it turns).
    const bool already = !m_plan.earlier.settleFirst && Real(heroine, kSlot_Facing) == facing;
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
  // but the one it faces). Its square is the one it is heading to while it crawls. standing: only
  // free squares (not the one it is walking away from).
  static std::pair<std::set<int>, std::set<int>> LiftSquares(const Board& board, CInstance* target, int me,
                                                             bool standing) {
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
      if (n->owner >= 0 && n->owner != me && (standing || !(n->owner == IdOf(target) && d == (facing + 2) % 4))) {
        continue;
      }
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
    const Board timed = Board::Read(m_plan.keepAway, -1, steps, m_plan.trollLines, false, false, m_plan.earlier);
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
  int m_goalStart = 0;        // where the goal's time is counted from (its start, or the resumption)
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

}  // namespace

std::unique_ptr<LevelTry> NewLevelTry(const Plan& plan, const std::vector<int>& replay, const std::vector<int>& starts,
                                      int delay, int variant, int survive) {
  return std::make_unique<CTry>(plan, replay, starts, delay, variant, survive);
}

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

}  // namespace route
