#pragma once
// What the actor engine's events and scripts share: the board steps, the liveness test that makes
// a destroyed id count as no instance, references read through it, and built-in variables of self
// and of others. Main thread only, like all compiled code.
#include <algorithm>
#include <cmath>

#include "Files/Code/InstanceWorld.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/actors/ActorState.h"

namespace actors {

using gm::kNoone;

// The map step of each board direction 0-3 (one square is 16 map units); the same numbers as the
// controller's xDir and yDir.
constexpr double kXDir[4] = {-16, 0, 16, 0};
constexpr double kYDir[4] = {0, -16, 0, 16};
// A direction read from a variable, or -1 when it is none of 0-3.
inline int DirectionIndex(double value) {
  const int d = static_cast<int>(std::floor(value + 0.5));
  return gm::Eq(value, d) && d >= 0 && d <= 3 ? d : -1;
}

// Sound ids from 400000 up are playing instances; smaller numbers are sound assets.
constexpr double kFirstSoundInstance = 400000;
// The colours the placement tints with.
constexpr double kWhite = 16777215;
constexpr double kGrey = 8421504;

inline double Clamp(double value, double low, double high) { return std::max(low, std::min(value, high)); }
// A flag test that takes the integer part and requires it positive.
inline bool Truncated(double value) { return static_cast<long long>(value) > 0; }

// ---- Instances ---------------------------------------------------------------------------------

// Instance tests take only instance ids: a destroyed id, noone or an object index is none.
using gm::IsLiveId;
using gm::IsNoone;
using gm::LiveIdOrNoone;
using gm::MenuOpen;
using gm::RoomSpeed;
inline double Id(CInstance* self) { return gm::GetReal(self, g_variable_id); }
inline bool IsHeroine(CInstance* self) { return gm::Eq(Id(self), gm::GlobalReal(kGlobal_PlayerID)); }

// ---- Variables ---------------------------------------------------------------------------------

inline double Global(int slot) { return gm::GlobalReal(slot); }
inline void SetGlobal(int slot, double value) { gm::Put(gm::Global(slot), value); }

// An instance variable that refers to an instance, read so that a destroyed one counts as noone.
inline double RefVar(CInstance* self, int slot) { return LiveIdOrNoone(self, gm::Slot(self, slot)); }
inline double RefOf(CInstance* self, double id, int slot) { return LiveIdOrNoone(self, gm::SlotOf(id, slot)); }

// Built-in variables of self and of another instance. Writes to another instance are made only
// on live ones: the engine's write to a missing instance is fatal.
inline double Builtin(CInstance* self, const CompiledGameReference& variable) { return gm::GetReal(self, variable); }
inline void SetBuiltin(CInstance* self, const CompiledGameReference& variable, double value) {
  gm::Set(self, variable, gm::Value(value));
}
inline double BuiltinOf(double id, const CompiledGameReference& variable) { return gm::GetOn(id, variable).Real(); }
inline void SetBuiltinOf(CInstance* self, double id, const CompiledGameReference& variable, double value) {
  if (IsLiveId(self, id)) gm::SetOn(id, variable, gm::Value(value));
}

// A square's neighbour in a direction (noone for a direction outside 0-3).
inline double Neighbor(CInstance* self, double tile, int direction) {
  if (direction < 0 || direction > 3) return kNoone;
  return LiveIdOrNoone(self, gm::SlotOf(tile, kSlot_Neighbor, direction));
}

// ---- Scripts of the neighbours -----------------------------------------------------------------

// The result of a sound script as a sound id: anything that is not a number counts as noone.
inline double SoundId(const gm::Value& value) { return value.IsNumber() ? value.Real() : kNoone; }
inline double PlaySound(CInstance* self, double handle, double sound, double priority, double loop, double volume) {
  return SoundId(gm::Script(kEntry_ozl_Script_PlaySound, self, self, {handle, sound, priority, loop, volume}));
}
inline double PlaySFXAudio(CInstance* self, double sound, double priority, double loop) {
  return SoundId(gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, self, {sound, priority, loop}));
}
inline double MapToIsoX(CInstance* self, double mx, double my) {
  return gm::Script(kEntry_ozl_Script_map_to_iso_x, self, self, {mx, my}).Real();
}
inline double MapToIsoY(CInstance* self, double mx, double my, double e) {
  return gm::Script(kEntry_ozl_Script_map_to_iso_y, self, self, {mx, my, e}).Real();
}
inline double MapToIsoDepth(CInstance* self, double mx, double my, double e, double bias) {
  return gm::Script(kEntry_ozl_Script_map_to_iso_depth, self, self, {mx, my, e, bias}).Real();
}
inline void KillObject(CInstance* self, double target) {
  gm::Script(kEntry_ozl_Script_KillObject, self, self, {target});
}
inline void UpdateIsoPosAndDepth(CInstance* self) { gm::Script(kEntry_ozl_Script_UpdateIsoPosAndDepth, self, self); }

}  // namespace actors
