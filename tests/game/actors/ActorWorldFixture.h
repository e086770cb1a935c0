#pragma once
// The actor suites' world: the fixture game runs in a child; its first frame, in the lobby, sets
// the controller's globals (no controller object runs in these rooms, so play does not wait and
// nothing counts down unless a test says so), then the
// board room is entered. After its first frame the squares get the tile defaults their own code
// would give them where that code has not run (neighbours by position, walkable, free, still),
// and stand exactly on the grid;
// then the room's actors are created and put on their squares by their Room Start, as a room
// start does, and the test's body runs: at once (frame 1, before any actor step) and after every
// later frame. The body builds a text report that the parent compares.
#include <cmath>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "Support/GameWorld.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace actor_world {

constexpr double kCell = 16;
// The board room's cell (0, 0).
constexpr double kBoardX = 160, kBoardY = 160;

using namespace game_world;
inline void Event(int entry, CInstance* self) { gm::Code(entry, self, self); }

// Numbers in a report: up to six significant digits.
inline std::string N(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", std::abs(value) < 1e-12 ? 0.0 : value);
  return text;
}

inline std::vector<CInstance*> Tiles() { return GameRun_Instances(res::obj_baseTile); }
inline std::vector<CInstance*> Actors() { return GameRun_Instances(res::obj_mapEnemy); }
inline CInstance* TileAt(double x, double y) {
  for (CInstance* tile : Tiles()) {
    if (std::abs(X(tile) - x) < 0.5 && std::abs(Y(tile) - y) < 0.5) return tile;
  }
  return nullptr;
}
// The board room's square in column c, row r.
inline CInstance* Cell(int c, int r) { return TileAt(kBoardX + kCell * c, kBoardY + kCell * r); }

// Puts an actor on a square as its Room Start would: centred, owning it, stopped.
inline void Place(CInstance* actor, CInstance* tile) {
  CInstance* const old = Find(Slot(actor, kSlot_currentTile));
  if (old && Slot(old, kSlot_OwnedBy) == Id(actor)) Set(old, kSlot_OwnedBy, kNoone);
  SetXY(actor, X(tile), Y(tile));
  for (const int slot : {kSlot_currentTile, kSlot_previousTile, kSlot_destinationTile}) Set(actor, slot, Id(tile));
  Set(actor, kSlot_MoveCount, 0);
  Set(actor, kSlot_MoveDirection, kNoone);
  Set(actor, kSlot_isoElevation, Slot(tile, kSlot_elevation));
  if (Slot(actor, kSlot_BlockOwner) > 0.5) Set(tile, kSlot_OwnedBy, Id(actor));
}

// Starts a move toward the neighbour in direction d as the actor step does.
inline void StartMove(CInstance* actor, int d) {
  CInstance* const tile = Find(Slot(actor, kSlot_currentTile));
  Set(actor, kSlot_MoveDirection, d);
  Set(actor, kSlot_Facing, d);
  Set(actor, kSlot_destinationTile, At(tile, kSlot_Neighbor, d));
  Set(actor, kSlot_previousTile, Id(tile));
  Script(kEntry_ozl_Script_SetupMoveToDestination, actor);
}

// Makes an actor the heroine for the scripts that ask (PlayerID, PlayerTile).
inline void MakeHeroine(CInstance* actor) {
  SetGlobal(kGlobal_PlayerID, Id(actor));
  SetGlobal(kGlobal_PlayerTile, Slot(actor, kSlot_currentTile));
}

namespace detail {
inline bool Undefined(CInstance* instance, int slot) {
  const ScriptValue& value = gm::Self(instance, slot);
  return value.Kind() == VALUE_UNDEFINED || value.Kind() == VALUE_UNSET;
}
inline void Default(CInstance* instance, int slot, double value) {
  if (Undefined(instance, slot)) Set(instance, slot, value);
}
// The tile defaults, where the tiles' own code has not given them.
inline void PrepareBoard() {
  const double dx[4] = {-16, 0, 16, 0}, dy[4] = {0, -16, 0, 16};
  for (CInstance* tile : Tiles()) {
    // A square's own code may lower it by a random amount below 2 units; the suites put it
    // back on the grid so that positions, distances and ties are exact.
    SetXY(tile, X(tile), std::round(Y(tile) / kCell) * kCell);
  }
  for (CInstance* tile : Tiles()) {
    const bool regen = Builtin(tile, "object_index") == res::obj_regenTile;
    Default(tile, kSlot_Walkable, regen ? 0 : 1);
    Default(tile, kSlot_RegenField, regen ? 1 : 0);
    Default(tile, kSlot_OwnedBy, kNoone);
    for (const int slot : {kSlot_InMotion, kSlot_TrackTile, kSlot_Bloomed, kSlot_elevation}) Default(tile, slot, 0);
    if (Undefined(tile, kSlot_Neighbor)) {
      for (int d = 0; d < 4; ++d) {
        CInstance* const n = TileAt(X(tile) + dx[d], Y(tile) + dy[d]);
        gm::PutAt(gm::Self(tile, kSlot_Neighbor), d, gm::Value(Id(n)));
      }
    }
  }
}
// Where each room's actors are placed, in instance order: the board's on cells (0, 0) (placed
// a little off its centre), (2, 2) and (4, 4).
inline std::vector<std::pair<double, double>> ActorsOf(int room) {
  if (room == res::Board) return {{161, 158}, {192, 192}, {224, 224}};
  if (room == res::Bare) return {{300, 200}};
  if (room == res::Story) return {{160, 160}, {176, 160}};
  return {};
}
}  // namespace detail

// The body: called after each frame in the room with the frame's number there; returns false to
// end the run. The report is what the run returns.
using Body = std::function<bool(int frame, std::string& report)>;

inline std::string Play(int room, const Body& body, GameRunOptions options = {}) {
  return GameRun_InChild([&] {
    std::string report;
    int entered = 0;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) {
        GiveControllerGlobals();
        GameRun_GoToRoom(room);
        return true;
      }
      if (GameRun_Room() != room) return frame < 5;
      if (++entered == 1) {
        detail::PrepareBoard();
        for (const auto& [x, y] : detail::ActorsOf(room)) {
          const double id = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {x, y, res::obj_mapEnemy});
          Event(kEntry_ozl_Object_obj_mapEnemy_Other_4, Find(id));
          // The suites steer the actors themselves.
          Set(Find(id), kSlot_AutoMove, 0);
        }
      }
      return body(entered, report);
    });
    return report.empty() ? std::string("(empty report)") : report;
  });
}

}  // namespace actor_world
