#pragma once
// What the game suites that build their own world around the game's code share: reading and
// writing an instance's slots, built-ins and the globals, finding instances by id, calling a
// script on an instance, and the globals the controller gives before a board is entered.
// Header-only: it uses the generated references of the game the suite links.
#include <initializer_list>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace game_world {

constexpr double kNoone = -4;

inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline void Set(CInstance* instance, int slot, double value) { gm::Put(gm::Self(instance, slot), value); }
inline double At(CInstance* instance, int slot, int index) { return gm::AtReal(gm::Self(instance, slot), index); }
inline double Global(int slot) { return GameRun_GlobalReal(slot); }
inline void SetGlobal(int slot, double value) { gm::Put(*GameRun_Global(slot), value); }
inline double Id(CInstance* instance) { return instance ? gm::IdOf(instance) : kNoone; }
inline CInstance* Find(double id) { return id < 100000 ? nullptr : GameRun_Find(static_cast<int>(id)); }
inline double X(CInstance* instance) { return GameRun_BuiltinReal(instance, "x"); }
inline double Y(CInstance* instance) { return GameRun_BuiltinReal(instance, "y"); }
inline double Builtin(CInstance* instance, const char* name) { return GameRun_BuiltinReal(instance, name); }
inline void SetXY(CInstance* instance, double x, double y) {
  gm::Set(instance, g_variable_x, gm::Value(x));
  gm::Set(instance, g_variable_y, gm::Value(y));
}
inline gm::Value Script(int entry, CInstance* self, std::initializer_list<gm::Value> args = {}) {
  return gm::Script(entry, self, self, args);
}

// The controller's Create gives every global of the game its first value (the squares' own code
// relies on some); it runs on a stand-in, as no controller object lives in these worlds. Then
// play does not wait, there is no heroine yet, and nobody has been caught.
inline void GiveControllerGlobals() {
  const double standIn = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject});
  gm::Code(kEntry_ozl_Object_obj_gameGlobals_Create_0, Find(standIn), Find(standIn));
  gm::Call(g_builtin_instance_destroy, Find(standIn), Find(standIn));
  SetGlobal(kGlobal_Gravity, 0.25);
  SetGlobal(kGlobal_WaitingTimer, 0);
  SetGlobal(kGlobal_PlayerID, kNoone);
  SetGlobal(kGlobal_PlayerTile, kNoone);
  SetGlobal(kGlobal_ExitTriggered, 0);
  SetGlobal(kGlobal_sfxVolume, 0.5);
  SetGlobal(kGlobal_enemyRecentDeathCount, 0);
  SetGlobal(kGlobal_enemyRecentDeathTimer, 0);
}

}  // namespace game_world
