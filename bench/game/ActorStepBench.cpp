// One step of 1,000 actors wandering a 32 x 32 board, through the compiled game against the same
// arithmetic on plain C++ structs of doubles, side by side in one run. The board is made at run
// time inside `opening_level` with the level's own instances deactivated: 1,024 squares (heights 0,
// 2 and 4 in a fixed pattern, so some moves climb) made with instance_create and linked to their
// neighbours, and 1,000 base actors (`obj_mapEnemy`, 64 steps a square) placed on all of them but
// 24 spread ones, each given its square, figure and shadow by its own Room Start. With no heroine
// every actor wanders: its decision picks a free neighbour at random.
//
// The game's side runs each actor's Step event (`obj_mapEnemy`): gravity, the timers,
// `UpdateMovement`, `UpdateIsoPosAndDepth`, `ObjectMayChooseAction`, the decision (user event 0)
// with `SetupMoveToDestination` for a new move, and the volume. The plain side does the same work
// on one struct per actor, square, figure and shadow, in the same order, with the branches a base
// actor on this board can take. Counter "ratio": the game's median actor-step over the plain
// median; "moving_share" the share of actors in a move after each side's steps (both boards are
// nearly full, so most actors wait for a square to free).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <unordered_map>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Object/Event.h"
#include "Files/Object/Object.h"
#include "Files/Room/Room.h"
#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "bench/game/GameBench.h"
#include "tools/RunSupport/GameRun.h"

namespace {

using namespace gamebench;

constexpr int kSide = 32;
constexpr int kActors = 1000;
constexpr int kNone = -1;

constexpr int kRoomStart = 4;

// The game's map constants, as the projection scripts use them.
constexpr double kSquare = 16, kHalfSquare = 8;
constexpr double kHalfDiamondWidth = 32, kHalfDiamondHeight = 16, kPixelsPerUnit = 4;
constexpr double kDepthPerRowUnit = 512, kDepthElevationMiddle = 128, kDepthPerElevation = 2;
constexpr double kXDir[4] = {-16, 0, 16, 0};
constexpr double kYDir[4] = {0, -16, 0, 16};
constexpr double kIdle = 0, kMoving = 1;

struct PlainSquare {
  double x, y, elevation, depth;
  bool walkable = true, inMotion = false;
  int owner = kNone;
  std::array<int, 4> neighbor{kNone, kNone, kNone, kNone};
};

struct PlainFigure {
  double x = 0, y = 0, depth = 0, blend = 0xFFFFFF, xscale = 1, yscale = 1, alpha = 1;
};

struct PlainActor {
  double x, y;
  int current = kNone, previous = kNone, destination = kNone;
  double moveCount = 0, moveSteps = 64, state = kIdle, stateTimer = 0, pickupCooldown = 0, pauseTime = 0;
  int moveDirection = kNone, desiredMoveDirection = kNone;
  double facing = 2, desiredFacing = 0;
  double jumpOffset = 0, jumpVelocity = 0, isoElevation = 0, isoX = 0, isoY = 0, volume = 0;
  double depthOffset = -2, tileCheckOffset = 12, maxStepHeight = 4, maxJumpHeight = 4;
  double centerInputLimit = 5, jumpInputLimit = -2, regenOffset = 4, carryHeightOffset = 0;
  bool updateAnimation = false;
};

struct PlainBoard {
  std::vector<PlainSquare> squares;
  std::vector<PlainActor> actors;
  std::vector<PlainFigure> figures, shadows;
  double originX = 0, originY = 0, maxRow = 0, gravity = 0.25;
  std::mt19937 random{0};

  double IsoX(double mx, double my) const { return originX + (mx / kSquare - my / kSquare) * kHalfDiamondWidth; }
  double IsoY(double mx, double my, double e) const {
    return originY + (mx / kSquare + my / kSquare) * kHalfDiamondHeight - e * kPixelsPerUnit;
  }
  double IsoDepth(double mx, double my, double e, double bias) const {
    return (maxRow - (mx + my) + bias) * kDepthPerRowUnit + (kDepthElevationMiddle - e) * kDepthPerElevation;
  }

  void EndMoveWhenDone(PlainActor& a) {
    if (a.moveCount > 0) return;
    a.moveCount = 0;
    a.destination = a.previous = a.current;
    if (a.pickupCooldown > 0) a.pickupCooldown -= 1;
    a.moveDirection = kNone;
    if (a.state == kMoving) {
      a.state = kIdle;
      a.stateTimer = a.pauseTime > 0 ? a.pauseTime : 0;
    }
  }

  void Enter(int self, int tile) {
    PlainActor& a = actors[self];
    PlainSquare& s = squares[tile];
    if (s.owner == kNone && s.walkable) {
      if (a.current != kNone && squares[a.current].owner == self) {
        squares[a.current].owner = kNone;
        a.previous = a.current;
      }
      a.current = tile;
      s.owner = self;
      return;
    }
    // Refused: it turns about.
    a.destination = a.current;
    a.facing = a.facing + 2 > 3 ? a.facing - 2 : a.facing + 2;
    a.updateAnimation = true;
  }

  void UpdateMovement(int self) {
    PlainActor& a = actors[self];
    if (a.moveCount <= 0 || a.current == kNone || a.destination == kNone || squares[a.current].inMotion ||
        squares[a.destination].inMotion) {
      a.moveCount = 0;
      a.destination = a.previous = a.current;
      a.moveDirection = kNone;
      if (a.state == kMoving) {
        a.state = kIdle;
        a.updateAnimation = true;
      }
      if (a.current != kNone) {  // eased to the square's centre
        const PlainSquare& s = squares[a.current];
        a.x += 0.08 * (s.x - a.x);
        a.y += 0.08 * (s.y - a.y);
      }
      return;
    }
    const PlainSquare& d = squares[a.destination];
    const double oldX = a.x, oldY = a.y, dx = d.x - oldX, dy = d.y - oldY;
    double moveCount = std::max(a.moveCount, 1.0);
    const double sx = dx / moveCount, sy = dy / moveCount;
    a.moveCount = moveCount - 1;
    a.x = oldX + sx;
    a.y = oldY + sy;
    int tile = kNone;
    if (std::abs(dx) < kHalfSquare && std::abs(dy) < kHalfSquare) tile = a.destination;
    if (a.moveCount <= 0) {
      a.moveCount = 0;
      a.updateAnimation = true;
      tile = a.destination;
      a.x = d.x;
      a.y = d.y;
    }
    if (tile != kNone && tile != a.current) Enter(self, tile);
    EndMoveWhenDone(a);
  }

  void UpdateIsoPosAndDepth(int self) {
    PlainActor& a = actors[self];
    int ground = a.current != kNone ? a.current : a.destination != kNone ? a.destination : a.previous;
    if (ground == kNone) return;
    const PlainSquare& g = squares[ground];
    double e = g.elevation;
    double rowDepth = IsoDepth(a.x, a.y, e, a.depthOffset);
    bool moving = g.inMotion;
    for (const int i : g.neighbor) {
      if (i == kNone) continue;
      const PlainSquare& n = squares[i];
      if (!n.walkable || n.elevation - g.elevation > 2) continue;
      if (std::abs(a.x - n.x) > a.tileCheckOffset || std::abs(a.y - n.y) > a.tileCheckOffset) continue;
      rowDepth = std::min(rowDepth, n.depth - 3);
      if (n.elevation > e) {
        e = n.elevation;
        moving = n.inMotion;
      }
    }
    const double old = a.isoElevation, diff = e - old;
    const double drawn = (std::abs(diff) < 1 || moving) ? e : old + 0.5 * diff;
    a.isoElevation = drawn;
    if (drawn != old && a.jumpOffset < 0) a.jumpOffset = std::min(a.jumpOffset + kPixelsPerUnit * (drawn - old), 0.0);
    a.isoX = IsoX(a.x, a.y);
    a.isoY = IsoY(a.x, a.y, drawn);
    const double ownDepth = IsoDepth(a.x, a.y, drawn, a.depthOffset);
    PlainFigure& f = figures[self];
    f.blend = 0xFFFFFF;
    f.depth = std::min(rowDepth, ownDepth);
    f.x = a.isoX;
    f.y = a.isoY + a.jumpOffset + a.regenOffset - a.carryHeightOffset;
    PlainFigure& s = shadows[self];
    s.x = a.isoX;
    s.y = a.isoY;
    s.depth = f.depth + 1;
    const double scale = 0.75 - 0.25 * std::clamp((a.carryHeightOffset - a.jumpOffset - a.regenOffset) / 8, 0.0, 1.0);
    s.xscale = s.yscale = scale;
    s.alpha = 0.5;
  }

  bool MayChoose(const PlainActor& a) const {
    if (a.current == kNone || squares[a.current].inMotion) return false;
    if (!(a.jumpOffset > a.jumpInputLimit)) return false;
    if (a.moveCount == 0) return true;
    const PlainSquare& s = squares[a.current];
    return a.moveCount > 0 && std::abs(a.x - s.x) <= a.centerInputLimit && std::abs(a.y - s.y) <= a.centerInputLimit;
  }

  void ChooseDirection(int self) {
    PlainActor& a = actors[self];
    const PlainSquare& g = squares[a.current];
    bool valid[4] = {false, false, false, false};
    int nValid = 0;
    for (int i = 0; i < 4; ++i) {
      const int n = g.neighbor[i];
      if (n == kNone || (g.walkable && !squares[n].walkable)) continue;
      const double dh = std::abs(squares[n].elevation - g.elevation);
      if (dh <= a.maxJumpHeight && squares[n].owner == kNone) {
        valid[i] = true;
        ++nValid;
      }
    }
    int back = static_cast<int>(a.facing) + 2;
    if (back >= 4) back -= 4;
    if (nValid > 1 && valid[back]) {
      valid[back] = false;
      --nValid;
    }
    if (nValid <= 0) return;
    const int pick = static_cast<int>(std::uniform_real_distribution<double>(0, nValid)(random));
    for (int i = 0, k = 0; i < 4; ++i) {
      if (!valid[i]) continue;
      if (k == pick) a.desiredMoveDirection = i;
      ++k;
    }
  }

  void SetupMoveToDestination(PlainActor& a) {
    a.state = kMoving;
    a.moveCount = a.moveSteps;
    if (a.destination == kNone) return;
    const PlainSquare& d = squares[a.destination];
    const double distance = std::max(std::abs(d.x - a.x), std::abs(d.y - a.y));
    double moveCount = std::min(a.moveSteps * distance / kSquare, 2 * a.moveSteps);
    moveCount += 2 * std::abs(d.elevation - squares[a.current].elevation);
    a.moveCount = std::max(std::floor(moveCount), 1.0);
  }

  void Decide(int self) {
    PlainActor& a = actors[self];
    a.desiredFacing = a.facing;
    a.desiredMoveDirection = a.moveDirection;
    const bool still = a.moveCount == 0 && a.jumpOffset == 0;
    if (still && (a.state != kIdle || a.stateTimer == 0) && a.moveSteps > 0) ChooseDirection(self);
    const int desired = a.desiredMoveDirection;
    if ((a.moveCount == 0 || desired != a.moveDirection) && desired != kNone) {
      a.moveDirection = desired;
      a.facing = desired;
      a.destination = squares[a.current].neighbor[desired];
      a.previous = a.current;
      SetupMoveToDestination(a);
      a.updateAnimation = true;
    } else if (a.desiredFacing != a.facing) {
      a.facing = a.desiredFacing;
      a.updateAnimation = true;
    }
  }

  void Step(int self) {
    PlainActor& a = actors[self];
    a.jumpVelocity += gravity;
    a.jumpOffset += a.jumpVelocity;
    if (a.jumpOffset > 0) a.jumpOffset = a.jumpVelocity = 0;
    if (a.pickupCooldown > 0) a.pickupCooldown -= 1;
    if (a.stateTimer > 0) a.stateTimer -= 1;
    UpdateMovement(self);
    UpdateIsoPosAndDepth(self);
    if (MayChoose(a)) {
      Decide(self);
    } else {
      UpdateIsoPosAndDepth(self);
    }
    a.volume = 0.1;  // no heroine in the room
  }
};

// Makes the board in the running room and returns its squares and actors, row by row.
struct GameBoard {
  std::vector<CInstance*> squares, actors;
};

GameBoard MakeBoard() {
  GameBoard board;
  std::vector<int> squareIds;
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const int id = GameRun_Create(res::obj_mapSquare, kSquare * i, kSquare * j);
      squareIds.push_back(id);
      CInstance* const square = GameRun_Find(id);
      GameRun_SetSlot(square, kSlot_elevation, 2.0 * ((i * 7 + j * 3) % 3));
      board.squares.push_back(square);
    }
  }
  for (int j = 0; j < kSide; ++j) {
    for (int i = 0; i < kSide; ++i) {
      const int di[4] = {-1, 0, 1, 0}, dj[4] = {0, -1, 0, 1};
      for (int d = 0; d < 4; ++d) {
        const int ni = i + di[d], nj = j + dj[d];
        const bool inside = ni >= 0 && ni < kSide && nj >= 0 && nj < kSide;
        GameRun_SetSlot(board.squares[j * kSide + i], kSlot_Neighbor, inside ? squareIds[nj * kSide + ni] : -4.0, d);
      }
    }
  }
  // The squares left free: the middle one of each of the first `free` runs of `stride` squares.
  const int squares = kSide * kSide, free = squares - kActors, stride = squares / free;
  for (int k = 0; k < squares && static_cast<int>(board.actors.size()) < kActors; ++k) {
    if (k / stride < free && k % stride == stride / 2) continue;
    const int id = GameRun_Create(res::obj_mapEnemy, GameRun_BuiltinReal(board.squares[k], "x"),
                                  GameRun_BuiltinReal(board.squares[k], "y"));
    board.actors.push_back(GameRun_Find(id));
  }
  for (CInstance* actor : board.actors) Perform_Event(actor, actor, EVENT_OTHER, kRoomStart);
  return board;
}

// The plain board as the game's stands after its actors' Room Start.
PlainBoard ReadBoard(const GameBoard& game) {
  PlainBoard plain;
  plain.originX = GameRun_GlobalReal(kGlobal_isoOriginX);
  plain.originY = GameRun_GlobalReal(kGlobal_isoOriginY);
  plain.maxRow = GameRun_GlobalReal(kGlobal_mapSquaresMaxRow);
  plain.gravity = GameRun_GlobalReal(kGlobal_Gravity);
  std::unordered_map<int, int> squareIndex, actorIndex;
  for (size_t k = 0; k < game.squares.size(); ++k)
    squareIndex[static_cast<int>(GameRun_BuiltinReal(game.squares[k], "id"))] = static_cast<int>(k);
  for (size_t k = 0; k < game.actors.size(); ++k)
    actorIndex[static_cast<int>(GameRun_BuiltinReal(game.actors[k], "id"))] = static_cast<int>(k);
  const auto square = [&](double id) {
    const auto found = squareIndex.find(static_cast<int>(id));
    return found == squareIndex.end() ? kNone : found->second;
  };
  for (int k = 0; k < static_cast<int>(game.squares.size()); ++k) {
    CInstance* const s = game.squares[k];
    PlainSquare p{GameRun_BuiltinReal(s, "x"), GameRun_BuiltinReal(s, "y"), GameRun_SlotReal(s, kSlot_elevation),
                  GameRun_BuiltinReal(s, "depth")};
    const int i = k % kSide, j = k / kSide;
    p.neighbor = {i > 0 ? k - 1 : kNone, j > 0 ? k - kSide : kNone, i < kSide - 1 ? k + 1 : kNone,
                  j < kSide - 1 ? k + kSide : kNone};
    const auto owner = actorIndex.find(static_cast<int>(GameRun_SlotReal(s, kSlot_OwnedBy)));
    p.owner = owner == actorIndex.end() ? kNone : owner->second;
    plain.squares.push_back(p);
  }
  for (CInstance* g : game.actors) {
    PlainActor a{GameRun_BuiltinReal(g, "x"), GameRun_BuiltinReal(g, "y")};
    a.current = square(GameRun_SlotReal(g, kSlot_currentTile));
    a.previous = square(GameRun_SlotReal(g, kSlot_previousTile));
    a.destination = square(GameRun_SlotReal(g, kSlot_destinationTile));
    a.moveSteps = GameRun_SlotReal(g, kSlot_MoveSteps);
    a.facing = GameRun_SlotReal(g, kSlot_Facing);
    a.isoElevation = GameRun_SlotReal(g, kSlot_isoElevation);
    a.regenOffset = GameRun_SlotReal(g, kSlot_RegenOffset);
    plain.actors.push_back(a);
  }
  plain.figures.resize(plain.actors.size());
  plain.shadows.resize(plain.actors.size());
  return plain;
}

// Deactivates the level's own instances; the persistent ones (the game's globals object, which
// reads the input) stay, as the rooms after this benchmark need them.
void DeactivateLevel() {
  std::vector<double> ids;
  for (CInstance* i = g_RunRoom ? g_RunRoom->m_active.first : nullptr; i; i = i->m_roomNext) {
    if (!i->m_persistent) ids.push_back(GameRun_BuiltinReal(i, "id"));
  }
  for (const double id : ids) GameRun_CallReal("instance_deactivate_object", {id});
}

double MovingShare(const std::vector<CInstance*>& actors) {
  int moving = 0;
  for (CInstance* a : actors) moving += GameRun_SlotReal(a, kSlot_MoveCount) > 0 ? 1 : 0;
  return static_cast<double>(moving) / static_cast<double>(actors.size());
}
double MovingShare(const PlainBoard& board) {
  int moving = 0;
  for (const PlainActor& a : board.actors) moving += a.moveCount > 0 ? 1 : 0;
  return static_cast<double>(moving) / static_cast<double>(board.actors.size());
}

void BM_ActorStep(benchmark::State& state) {
  LeaveRoom();
  EnterRoomNs(res::opening_level);
  DeactivateLevel();
  GameRun_SetGlobal(kGlobal_WaitingTimer, 0);
  GameRun_SetGlobal(kGlobal_ExitTriggered, 0);
  const GameBoard game = MakeBoard();
  // One whole frame, as the game would run next: it also settles the engine's lists of
  // instances activated or changed this step, which a frame's end empties.
  MainLoop_SetWaitingEnabled(false);
  MainLoop_Frame();
  MainLoop_SetWaitingEnabled(true);
  PlainBoard plain = ReadBoard(game);
  std::vector<double> gameNs, plainNs, gameMoving, plainMoving;
  for (auto _ : state) {
    const double g = CpuNs([&] {
      for (CInstance* actor : game.actors) Perform_Event(actor, actor, EVENT_STEP, 0);
    });
    const double p = CpuNs([&] {
      for (int k = 0; k < static_cast<int>(plain.actors.size()); ++k) plain.Step(k);
      benchmark::DoNotOptimize(plain.actors.data());
    });
    gameNs.push_back(g / static_cast<double>(game.actors.size()));
    plainNs.push_back(p / static_cast<double>(plain.actors.size()));
    gameMoving.push_back(MovingShare(game.actors));
    plainMoving.push_back(MovingShare(plain));
    state.SetIterationTime(g * 1e-9);
  }
  state.counters["actors"] = static_cast<double>(game.actors.size());
  ReportSpread(state, "game_ns", gameNs, 1.0);
  ReportSpread(state, "plain_ns", plainNs, 1.0);
  state.counters["ratio"] = Median(gameNs) / Median(plainNs);
  state.counters["moving_share_game"] = Median(gameMoving);
  state.counters["moving_share_plain"] = Median(plainMoving);
  LeaveRoom();
}
BENCHMARK(BM_ActorStep)->Iterations(300)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
