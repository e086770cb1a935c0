#pragma once
// Sets the stage for the heroine's suites from a frame callback: what the controller, the board
// and the actor base give play at room start (the state constants, the direction steps, linked
// squares, actors standing on their squares with figure and shadow), so the heroine's, the
// items' and the figures' own events can be run and read on a known board. Everything set here
// is what those parts set themselves; setting it again after them changes nothing.
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace stage {

constexpr double kNoone = -4;
constexpr int kCell = 16;

// The controller's globals: its Create gives every global of the game its first value (run on a
// stand-in, as no controller object lives in these rooms, so nothing waits or counts down unless
// a suite says so); then the values the suites rely on: the state constants, the step of each
// board direction, no wait, no exit, no input.
inline void ControllerGlobals() {
  const double standIn = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
  CInstance* const controller = GameRun_Find(static_cast<int>(standIn));
  gm::Code(kEntry_ozl_Object_obj_gameGlobals_Create_0, controller, controller);
  gm::Call(g_builtin_instance_destroy, controller, controller);
  const std::pair<int, double> states[] = {
      {kGlobal_stateIdle, 0},     {kGlobal_stateMoving, 1},  {kGlobal_stateStunned, 4},
      {kGlobal_stateAttacked, 6}, {kGlobal_stateSliding, 7}, {kGlobal_stateCarried, 8},
      {kGlobal_stateDying, 10},   {kGlobal_stateDead, 13},   {kGlobal_stateVictory, 14}};
  for (const auto& [slot, value] : states) gm::Put(gm::Global(slot), value);
  const double xDir[] = {-16, 0, 16, 0};
  const double yDir[] = {0, -16, 0, 16};
  for (int d = 0; d < 4; ++d) {
    gm::PutAt(gm::Global(kGlobal_xDir), d, xDir[d]);
    gm::PutAt(gm::Global(kGlobal_yDir), d, yDir[d]);
  }
  gm::Put(gm::Global(kGlobal_WaitingTimer), 0.0);
  gm::Put(gm::Global(kGlobal_ExitTriggered), 0.0);
  gm::Put(gm::Global(kGlobal_ControlCode), 0.0);
  gm::Put(gm::Global(kGlobal_InputDirection), -4.0);
  gm::Put(gm::Global(kGlobal_OutputAngle), 0.0);
}

inline double X(CInstance* instance) { return gm::GetReal(instance, g_variable_x); }
inline double Y(CInstance* instance) { return gm::GetReal(instance, g_variable_y); }
inline double Id(CInstance* instance) { return gm::IdOf(instance); }
// A slot as a real; one never written reads 0.
inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline void SetSlot(CInstance* instance, int slot, double value) { gm::Put(gm::Self(instance, slot), value); }
inline double Cell(CInstance* instance, int slot, int i) { return gm::AtReal(gm::Self(instance, slot), i); }
inline void SetCell(CInstance* instance, int slot, int i, double value) {
  gm::PutAt(gm::Self(instance, slot), i, value);
}

// The room's squares by board cell, linked to their neighbours, walkable, still, free and flat.
class Board {
 public:
  Board() {
    for (CInstance* square : GameRun_Instances(res::obj_baseTile)) {
      m_squares[{Column(X(square)), Row(Y(square))}] = square;
    }
    const int dc[] = {-1, 0, 1, 0};
    const int dr[] = {0, -1, 0, 1};
    for (const auto& [cell, square] : m_squares) {
      for (int d = 0; d < 4; ++d) {
        CInstance* const n = Find(cell.first + dc[d], cell.second + dr[d]);
        SetCell(square, kSlot_Neighbor, d, n ? Id(n) : kNoone);
      }
      SetSlot(square, kSlot_Walkable, 1);
      SetSlot(square, kSlot_InMotion, 0);
      SetSlot(square, kSlot_OwnedBy, kNoone);
      SetSlot(square, kSlot_elevation, 0);
    }
  }
  // The square of a board cell (column, row), null when there is none.
  CInstance* Find(int column, int row) const {
    const auto it = m_squares.find({column, row});
    return it == m_squares.end() ? nullptr : it->second;
  }
  CInstance* At(int column, int row) const { return Find(column, row); }
  double IdAt(int column, int row) const { return Id(At(column, row)); }
  static int Column(double x) { return static_cast<int>(std::lround((x - 96) / kCell)); }
  static int Row(double y) { return static_cast<int>(std::lround((y - 96) / kCell)); }

 private:
  std::map<std::pair<int, int>, CInstance*> m_squares;
};

// A built-in by name, for those the game's own code does not name.
inline gm::Value CallBuiltin(const char* name, CInstance* self, std::initializer_list<gm::Value> args) {
  int id = -1;
  gm::Value result;
  if (!Code_Function_Find(name, &id)) return result;
  std::vector<ScriptValue*> pointers;
  for (const gm::Value& arg : args) pointers.push_back(const_cast<ScriptValue*>(&arg.Get()));
  VM_CallBuiltin(self, self, result.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}

// A built-in variable by name, for those the game's own code does not name.
inline void SetBuiltin(CInstance* instance, const char* name, double value) {
  const gm::Value v(value);
  Variable_SetValue(instance, Code_Variable_Find(name), INT32_MIN, &v.Get());
}

// Runs one of an instance's events as the engine would (event_perform), parents included.
constexpr int kEventStep = 3;
constexpr int kEventOther = 7;
constexpr int kRoomStart = 4;
inline void Perform(CInstance* instance, int type, int number) {
  CallBuiltin("event_perform", instance, {type, number});
}

// An instance of an object made by the room (self for the built-in call: any instance).
inline CInstance* Create(CInstance* by, double x, double y, int object) {
  const double id = gm::CallReal(g_builtin_instance_create, by, by, {x, y, object});
  return GameRun_Find(static_cast<int>(id));
}

// Puts an actor on a square, stopped and idle, owning it when it blocks; gives it a figure and
// a shadow when it has none. The actor base's defaults are already there: instance_create ran the
// actor's Create, which runs the base's (event_inherited), as in the game.
inline void Stand(CInstance* actor, CInstance* square) {
  gm::Set(actor, g_variable_x, X(square));
  gm::Set(actor, g_variable_y, Y(square));
  for (int slot : {kSlot_currentTile, kSlot_previousTile, kSlot_destinationTile}) {
    SetSlot(actor, slot, Id(square));
  }
  SetSlot(actor, kSlot_MoveCount, 0);
  SetSlot(actor, kSlot_MoveDirection, kNoone);
  SetSlot(actor, kSlot_DesiredMoveDirection, kNoone);
  SetSlot(actor, kSlot_currentState, 0);
  SetSlot(actor, kSlot_JumpOffset, 0);
  SetSlot(actor, kSlot_JumpVelocity, 0);
  SetSlot(actor, kSlot_CarriedBy, kNoone);
  SetSlot(actor, kSlot_ObjectCarried, kNoone);
  SetSlot(actor, kSlot_PickupCooldown, 0);
  SetSlot(actor, kSlot_PickupDirection, 0);
  SetSlot(actor, kSlot_activeDropSound, kNoone);
  if (Slot(actor, kSlot_BlockOwner) > 0.5) SetSlot(square, kSlot_OwnedBy, Id(actor));
  const double figureObject = Slot(actor, kSlot_isoObjectType);
  if (!GameRun_Find(static_cast<int>(Slot(actor, kSlot_isoObject)))) {
    SetSlot(actor, kSlot_isoObject, Id(Create(actor, 0, 0, static_cast<int>(figureObject))));
  }
  if (!GameRun_Find(static_cast<int>(Slot(actor, kSlot_isoShadow)))) {
    SetSlot(actor, kSlot_isoShadow, Id(Create(actor, 0, 0, res::obj_dropShadow)));
  }
}

inline CInstance* Figure(CInstance* actor) { return GameRun_Find(static_cast<int>(Slot(actor, kSlot_isoObject))); }
inline CInstance* Shadow(CInstance* actor) { return GameRun_Find(static_cast<int>(Slot(actor, kSlot_isoShadow))); }

// The heroine on a square facing a direction, with no direction held and nothing latched.
inline void StandHeroine(CInstance* heroine, CInstance* square, int facing) {
  Stand(heroine, square);
  gm::Put(gm::Global(kGlobal_PlayerID), Id(heroine));
  gm::Put(gm::Global(kGlobal_PlayerTile), Id(square));
  SetSlot(heroine, kSlot_Facing, facing);
  SetSlot(heroine, kSlot_DesiredFacing, facing);
  SetSlot(heroine, kSlot_CanCarryObjects, 1);
  SetSlot(heroine, kSlot_JumpDelayTimer, 0);
  SetSlot(heroine, kSlot_FavorForwardCounter, 0);
  SetSlot(heroine, kSlot_ActionInputLatched, 0);
  SetSlot(heroine, kSlot_keyCooldown, 0);
  for (int d = 0; d < 4; ++d) {
    SetCell(heroine, kSlot_KeyTimer, d, 0);
    SetCell(heroine, kSlot_KeyTimeRequired, d, 1);
    SetCell(heroine, kSlot_keyPressed, d, 0);
  }
}

// The heroine's decision, as the actor base runs it: wishes start from her facing and move.
inline void Decide(CInstance* heroine) {
  SetSlot(heroine, kSlot_DesiredFacing, Slot(heroine, kSlot_Facing));
  SetSlot(heroine, kSlot_DesiredMoveDirection, Slot(heroine, kSlot_MoveDirection));
  gm::Code(kEntry_ozl_Object_obj_mapPlayer_Other_10, heroine, heroine);
}

// The fixture's rooms.
constexpr int kBoardRoom = 1;

// Runs a room of the fixture in a child: the first frame sets the controller's globals in the
// empty first room and asks for the room; the callback then runs after each frame in it (frame
// 1 is the room's first) and writes what it saw into the report; it returns false to end.
inline std::string Play(int room, const std::function<bool(int frame, std::string& report)>& callback) {
  return GameRun_InChild([&] {
    std::string report;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        ControllerGlobals();
        GameRun_GoToRoom(room);
        return true;
      }
      if (GameRun_Room() != room) {
        report = "the room did not start";
        return false;
      }
      return callback(frame - 1, report);
    });
    return report.empty() ? std::string("(no report)") : report;
  });
}

// A new actor of an object standing on a square, as the room would have made and placed it.
inline CInstance* MakeActor(int object, CInstance* square) {
  CInstance* const actor = Create(square, X(square), Y(square), object);
  Stand(actor, square);
  return actor;
}

inline std::string Num(double value) {
  char text[32];
  // Positions are single-precision: four places are what the suites compare.
  const double rounded = std::round(value * 1e4) / 1e4;
  std::snprintf(text, sizeof text, "%.12g", rounded == 0 ? 0.0 : rounded);
  return text;
}

}  // namespace stage
