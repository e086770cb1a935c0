#pragma once
// The small questions every part of the game's code asks, written once: whether an instance is
// there, noone, the room's speed and whether a menu page is open. Two tests of existence are
// kept apart because the game's code means two things by it: InstanceExists asks the built-in
// whatever the value names (an instance id, an object and its children, self, other), while
// IsLiveId takes only instance ids, so that an object index or a slot still at 0 counts as no
// instance. Main thread only, like all compiled code.
#include "Files/Code/InstanceWorld.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"

namespace gm {

// Whether noone is what a real or a value holds (a value of another kind never is).
inline bool IsNoone(double value) { return Eq(value, kNoone); }
inline bool IsNoone(const Value& value) { return value.IsReal() && Eq(value.Real(), kNoone); }

// instance_exists as the game's code calls it: target an instance id, an object index (any
// instance of it or of its children), self or other.
inline bool InstanceExists(CInstance* self, CInstance* other, double target) {
  return CallReal(g_builtin_instance_exists, self, other, {target}) > 0.5;
}
inline bool InstanceExists(CInstance* self, double target) { return InstanceExists(self, self, target); }
// target itself when instance_exists finds it, else noone.
inline double ExistingOrNoone(CInstance* self, double target) { return InstanceExists(self, target) ? target : kNoone; }

// Whether id is an instance id naming a live instance: noone, object indices, self, other and
// the ids of destroyed instances all give false.
inline bool IsLiveId(CInstance* self, double id) {
  if (id < kFirstInstanceId) return false;
  return InstanceExists(self, id);
}
// The id itself when it names a live instance, else noone.
inline double LiveIdOrNoone(CInstance* self, double id) { return IsLiveId(self, id) ? id : kNoone; }

// The room's speed in steps a second.
inline double RoomSpeed(CInstance* self) { return GetReal(self, g_variable_room_speed); }
// Whether any menu page is open (a menu freezes play).
inline bool MenuOpen(CInstance* self) { return InstanceExists(self, res::obj_baseMenu); }

}  // namespace gm
