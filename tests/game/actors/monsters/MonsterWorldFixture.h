#pragma once
// The monster suites' world: the fixture game runs in a child; its first frame, in the lobby,
// gives the controller's globals their values (no controller object runs in these rooms, so play
// does not wait and nothing counts down unless a test says so), then the field is entered. After
// the field's first frame the room is set to 60 steps a second as a level's creation code does
// (or left at its stored 30), the test lays out its board (removing squares, raising them), the
// squares are linked to their neighbours by position, and the test makes its cast: each actor is
// created at the room's stored speed and then given its Room Start at the played one, as in a
// level. The body then runs after every later frame and writes a text report.
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "Support/GameWorld.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace monster_world {

constexpr double kCell = 16;
constexpr double kFieldX = 160, kFieldY = 160;
constexpr int kFieldSize = 12;
// The special squares of the field.
constexpr int kStumpC = 6, kStumpR = 9;
constexpr int kRegenC = 11, kRegenR = 11;

using namespace game_world;

// Numbers in a report: up to six significant digits, no negative zero.
inline std::string N(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", std::abs(value) < 1e-9 ? 0.0 : value);
  return text;
}

inline std::vector<CInstance*> Tiles() { return GameRun_Instances(res::obj_baseTile); }
inline CInstance* TileAt(double x, double y) {
  for (CInstance* tile : Tiles()) {
    if (std::abs(X(tile) - x) < 0.5 && std::abs(Y(tile) - y) < 0.5) return tile;
  }
  return nullptr;
}
// An actor's square on the field, "column,row".
inline std::string Where(CInstance* actor) {
  return N((X(actor) - kFieldX) / kCell) + "," + N((Y(actor) - kFieldY) / kCell);
}
// The field's square in column c, row r (null when there is none).
inline CInstance* Cell(int c, int r) { return TileAt(kFieldX + kCell * c, kFieldY + kCell * r); }
// Takes a square out of the field (before the cast is made).
inline void Remove(int c, int r) {
  if (CInstance* tile = Cell(c, r)) gm::Call(g_builtin_instance_destroy, tile, tile);
}

// Runs one of an instance's events as the engine would (event_perform), parents included.
inline void Perform(CInstance* instance, int type, int number) {
  int id = -1;
  if (!Code_Function_Find("event_perform", &id)) return;
  const gm::Value args[] = {gm::Value(type), gm::Value(number)};
  ScriptValue* pointers[] = {const_cast<ScriptValue*>(&args[0].Get()), const_cast<ScriptValue*>(&args[1].Get())};
  gm::Value result;
  VM_CallBuiltin(instance, instance, result.Raw(), 2, id, pointers);
}
constexpr int kEventOther = 7;
constexpr int kRoomStart = 4;

inline void SetRoomSpeed(double speed) {
  CInstance* const any = Tiles().empty() ? nullptr : Tiles().front();
  GameRun_SetBuiltin(any, "room_speed", speed);
}

// Makes an actor of an object on a square of the field: created at the room's stored speed of
// 30, given its Room Start at the speed the room plays at.
inline CInstance* Spawn(int object, int c, int r, double playedSpeed) {
  SetRoomSpeed(30);
  const double id =
      gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {kFieldX + kCell * c, kFieldY + kCell * r, object});
  SetRoomSpeed(playedSpeed);
  CInstance* const actor = Find(id);
  Perform(actor, kEventOther, kRoomStart);
  return actor;
}

// Puts an actor on a square as its Room Start would: centred, owning it when it blocks, stopped.
inline void Place(CInstance* actor, int c, int r) {
  CInstance* const tile = Cell(c, r);
  CInstance* const old = Find(Slot(actor, kSlot_currentTile));
  if (old && Slot(old, kSlot_OwnedBy) == Id(actor)) Set(old, kSlot_OwnedBy, kNoone);
  SetXY(actor, X(tile), Y(tile));
  for (const int slot : {kSlot_currentTile, kSlot_previousTile, kSlot_destinationTile}) Set(actor, slot, Id(tile));
  Set(actor, kSlot_MoveCount, 0);
  Set(actor, kSlot_isoElevation, Slot(tile, kSlot_elevation));
  if (Slot(actor, kSlot_BlockOwner) > 0.5) Set(tile, kSlot_OwnedBy, Id(actor));
  if (Id(actor) == Global(kGlobal_PlayerID)) SetGlobal(kGlobal_PlayerTile, Id(tile));
}

// The heroine on a square, standing still: no input reaches her in these rooms.
inline CInstance* Heroine(int c, int r, double playedSpeed) {
  CInstance* const heroine = Spawn(res::obj_mapPlayer, c, r, playedSpeed);
  SetGlobal(kGlobal_PlayerID, Id(heroine));
  SetGlobal(kGlobal_PlayerTile, Slot(heroine, kSlot_currentTile));
  return heroine;
}

// Built-in calls the suites watch, from now on.
inline void Record(std::initializer_list<const char*> names) { GameRun_RecordCalls(names); }
// The recorded calls whose text starts with the given one.
inline std::vector<GameRunCall> CallsOf(const std::string& start) {
  std::vector<GameRunCall> found;
  for (const GameRunCall& call : GameRun_Calls()) {
    if (call.text.rfind(start, 0) == 0) found.push_back(call);
  }
  return found;
}

namespace detail {
// Links every square to its neighbours by position and gives the defaults of a free, still,
// walkable, flat square (the squares' own code gives the same; the controller's survey, which
// links them in a level, does not run here).
// A square's own code may lower it by a random amount below 2 units; the suites put it back on
// the grid so that positions, distances and ties are exact.
inline void SnapBoard() {
  for (CInstance* tile : Tiles()) SetXY(tile, X(tile), std::round(Y(tile) / kCell) * kCell);
}
inline void LinkBoard() {
  const double dx[4] = {-16, 0, 16, 0}, dy[4] = {0, -16, 0, 16};
  for (CInstance* tile : Tiles()) {
    for (int d = 0; d < 4; ++d) {
      CInstance* const n = TileAt(X(tile) + dx[d], Y(tile) + dy[d]);
      gm::PutAt(gm::Self(tile, kSlot_Neighbor), d, gm::Value(Id(n)));
    }
  }
}
}  // namespace detail

struct Options {
  double speed = 60;                    // steps a second the field plays at
  std::function<void()> board = [] {};  // lays out the board (squares removed, raised ...)
  std::function<void()> cast = [] {};   // makes the actors once the squares are linked
};

// The body: called after each frame in the field with the frame's number there (1: right after
// the cast is made, before any of its steps); returns false to end the run.
using Body = std::function<bool(int frame, std::string& report)>;

inline std::string Play(const Options& options, const Body& body, GameRunOptions run = {}) {
  return GameRun_InChild([&] {
    std::string report;
    int entered = 0;
    GameRun_Play(run, [&](int frame) {
      if (frame == 1) {
        GiveControllerGlobals();
        SetGlobal(kGlobal_ActiveTextGroup, 0);
        SetGlobal(kGlobal_mapSquaresTouched, 0);
        SetGlobal(kGlobal_mapSquaresTotal, 100);
        GameRun_GoToRoom(res::Field);
        return true;
      }
      if (GameRun_Room() != res::Field) return frame < 5;
      if (++entered == 1) {
        SetRoomSpeed(options.speed);
        detail::SnapBoard();
        options.board();
        detail::LinkBoard();
        options.cast();
      }
      return body(entered, report);
    });
    return report.empty() ? std::string("(empty report)") : report;
  });
}

}  // namespace monster_world
