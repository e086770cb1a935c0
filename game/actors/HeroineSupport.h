#pragma once
// Small helpers the heroine, the items, their figures and the score pop-up share: instance tests
// that take a vanished id for noone, built-in writes that skip a missing figure or shadow, the
// room speed, the state constants and the board's direction arithmetic. Main thread only.
#include <cstdint>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"

namespace heroine {

using gm::kNoone;

// Directions 0-3 wrap; the opposite of d is d + 2.
inline int Turn(int direction, int by) { return ((direction + by) % 4 + 4) % 4; }
inline int DirectionOf(double value) { return Turn(static_cast<int>(value), 0); }

// Whether id names a live instance (noone and destroyed ids do not).
inline bool Exists(CInstance* self, double id) {
  if (gm::Eq(id, kNoone)) return false;
  return gm::Call(g_builtin_instance_exists, self, self, {id}).True();
}
// The id when it names a live instance, else noone: a reference to a destroyed actor or square
// counts as none.
inline double Live(CInstance* self, double id) { return Exists(self, id) ? id : kNoone; }
inline bool IsNone(double id) { return gm::Eq(id, kNoone); }

// Whether any menu page is open (a menu freezes play).
inline bool MenuOpen(CInstance* self) {
  return gm::Call(g_builtin_instance_exists, self, self, {res::obj_baseMenu}).True();
}

inline double RoomSpeed(CInstance* self) { return gm::GetReal(self, g_variable_room_speed); }

// The actor states the controller keeps as globals.
inline double StateIdle() { return gm::GlobalReal(kGlobal_stateIdle); }
inline double StateMoving() { return gm::GlobalReal(kGlobal_stateMoving); }
inline double StateStunned() { return gm::GlobalReal(kGlobal_stateStunned); }
inline double StateAttacked() { return gm::GlobalReal(kGlobal_stateAttacked); }
inline double StateSliding() { return gm::GlobalReal(kGlobal_stateSliding); }
inline double StateCarried() { return gm::GlobalReal(kGlobal_stateCarried); }
inline double StateDying() { return gm::GlobalReal(kGlobal_stateDying); }
inline double StateDead() { return gm::GlobalReal(kGlobal_stateDead); }
inline double StateVictory() { return gm::GlobalReal(kGlobal_stateVictory); }

// A built-in variable of another instance, read or written only when that instance exists.
inline double BuiltinOf(CInstance* self, double id, const CompiledGameReference& variable) {
  return Exists(self, id) ? gm::GetOn(id, variable).Real() : 0.0;
}
inline void SetBuiltinOf(CInstance* self, double id, const CompiledGameReference& variable, const gm::Value& value) {
  if (Exists(self, id)) gm::SetOn(id, variable, value);
}

// The built-in position of another instance (0 when it is gone).
inline double XOf(double id) { return gm::GetOn(id, g_variable_x).Real(); }
inline double YOf(double id) { return gm::GetOn(id, g_variable_y).Real(); }
// The neighbour of a square in direction d, noone when there is none or the square is gone.
inline double NeighborOf(CInstance* self, double square, int d) {
  if (!Exists(self, square)) return kNoone;
  const gm::Value n = gm::Of(square, kSlot_Neighbor, d);
  return n.IsUndefined() ? kNoone : n.Real();
}

// The id of the instance running the code.
inline double IdOf(CInstance* self) { return gm::IdOf(self); }

// play_animation on a figure through the table.
inline void PlayAnimation(CInstance* self, double figure, int sprite, double xscale, double speed) {
  gm::Script(kEntry_ozl_Script_play_animation, self, self, {figure, sprite, xscale, speed});
}

}  // namespace heroine
