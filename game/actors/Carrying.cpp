// Hitting an actor: KillObject marks one that can die for the actor step to carry out (and makes
// it let go of its load) or stuns one that cannot; DropAnythingCarried ends a carry at once.
#include "game/actors/ActorSupport.h"

using namespace actors;

ScriptValue* ozl_Script_KillObject(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                   ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_KillObject].name);
  const double target = LiveIdOrNoone(self, gm::ArgReal(argc, args, 0));
  if (IsNoone(target)) return result;
  const double state = gm::SlotOf(target, kSlot_currentState);
  if (gm::Truth(gm::SlotOf(target, kSlot_CanDie))) {
    if (gm::Lt(state, kStateDying)) gm::SetSlotOf(target, kSlot_DieOnNextUpdate, 1);
    gm::Script(kEntry_ozl_Script_DropAnythingCarried, self, other, {target});
  } else if (IsNoone(RefOf(self, target, kSlot_CarriedBy)) && gm::Lt(state, kStateStunned)) {
    gm::SetSlotOf(target, kSlot_currentState, kStateStunned);
    gm::SetSlotOf(target, kSlot_UpdateAnimation, 1);
  }
  return result;
}

ScriptValue* ozl_Script_DropAnythingCarried(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                            ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_DropAnythingCarried].name);
  const double carrier = LiveIdOrNoone(self, gm::ArgReal(argc, args, 0));
  if (IsNoone(carrier)) return result;
  const double load = RefOf(self, carrier, kSlot_ObjectCarried);
  if (IsNoone(load)) return result;
  if (gm::Truth(gm::SlotOf(load, kSlot_CanDie))) {
    // A load that can die does not survive its carrier's defeat.
    CInstance* withSelf = self;
    CInstance* withOther = other;
    gm::With(load, withSelf, withOther,
             [](CInstance* instance, CInstance* caller) { gm::Call(g_builtin_instance_destroy, instance, caller); });
  } else {
    const double tile = LiveIdOrNoone(self, gm::SlotOf(carrier, kSlot_currentTile));
    gm::SetSlotOf(load, kSlot_PickupDirection, -1);
    gm::SetSlotOf(load, kSlot_currentTile, tile);
    gm::SetSlotOf(load, kSlot_UpdateAnimation, 1);
    gm::SetSlotOf(load, kSlot_currentState, kStateStunned);
    gm::SetSlotOf(load, kSlot_CarriedBy, kNoone);
    gm::SetSlotOf(load, kSlot_CarryHeightOffset, 0);
    // The load takes the carrier's square over and stands on its centre; without a square it
    // stays where it is.
    if (!IsNoone(tile)) {
      if (gm::Truth(gm::SlotOf(load, kSlot_BlockOwner))) gm::SetSlotOf(tile, kSlot_OwnedBy, load);
      SetBuiltinOf(self, load, g_variable_x, BuiltinOf(tile, g_variable_x));
      SetBuiltinOf(self, load, g_variable_y, BuiltinOf(tile, g_variable_y));
    }
  }
  gm::SetSlotOf(carrier, kSlot_ObjectCarried, kNoone);
  return result;
}
