#pragma once
// Small helpers the heroine, the items, their figures and the score pop-up share: instance tests
// that take a vanished id for noone, built-in writes that skip a missing figure or shadow, the
// room speed, the state constants and the board's direction arithmetic. Main thread only.
#include <cstdint>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"

namespace heroine {

using gm::kNoone;

// Directions 0-3 wrap; the opposite of d is d + 2.
inline int Turn(int direction, int by) { return ((direction + by) % 4 + 4) % 4; }
inline int DirectionOf(double value) { return Turn(static_cast<int>(value), 0); }

// Instance tests ask the built-in whatever the value names: a reference to a destroyed actor or
// square counts as none.
using gm::ExistingOrNoone;
using gm::InstanceExists;
using gm::IsNoone;
using gm::MenuOpen;
using gm::RoomSpeed;

// The actor states the controller keeps as globals.
inline double StateIdle() { return gm::GlobalReal(kGlobal_stateIdle); }
inline double StateStunned() { return gm::GlobalReal(kGlobal_stateStunned); }
inline double StateAttacked() { return gm::GlobalReal(kGlobal_stateAttacked); }
inline double StateSliding() { return gm::GlobalReal(kGlobal_stateSliding); }
inline double StateCarried() { return gm::GlobalReal(kGlobal_stateCarried); }
inline double StateDying() { return gm::GlobalReal(kGlobal_stateDying); }
inline double StateDead() { return gm::GlobalReal(kGlobal_stateDead); }
inline double StateVictory() { return gm::GlobalReal(kGlobal_stateVictory); }

// A built-in variable of another instance, read or written only when that instance exists.
inline double BuiltinOf(CInstance* self, double id, const CompiledGameReference& variable) {
  return InstanceExists(self, id) ? gm::GetOn(id, variable).Real() : 0.0;
}
inline void SetBuiltinOf(CInstance* self, double id, const CompiledGameReference& variable, const gm::Value& value) {
  if (InstanceExists(self, id)) gm::SetOn(id, variable, value);
}

// The built-in position of another instance (0 when it is gone).
inline double XOf(double id) { return gm::GetOn(id, g_variable_x).Real(); }
inline double YOf(double id) { return gm::GetOn(id, g_variable_y).Real(); }
// The neighbour of a square in direction d, noone when there is none or the square is gone.
inline double NeighborOf(CInstance* self, double square, int d) {
  if (!InstanceExists(self, square)) return kNoone;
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
