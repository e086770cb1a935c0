// The chomper: the plain walking monster, and the only one that comes back: defeated, it returns
// to the nearest regeneration square and rises again; placed on one, it rises after a while.
#include "game/actors/MonsterSupport.h"

using namespace monsters;

void ozl_Object_obj_mapAlien_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapAlien_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double speed = RoomSpeed(self);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoAlien);
  gm::SetSlot(self, kSlot_CanRegenerate, 1.0);
  gm::SetSlot(self, kSlot_walkingSound, res::snd_chomperMarch);
  gm::SetSlot(self, kSlot_walkingLoops, 1.0);
  // Both times are in steps: at a room speed of 60, 960 for RegenTime and 600 for SpawnTime. They
  // are set in Create because Room Start already copies SpawnTime into the timer.
  gm::SetSlot(self, kSlot_RegenTime, speed * 16.0);
  gm::SetSlot(self, kSlot_SpawnTime, speed * 10.0);
}

void ozl_Object_obj_mapAlien_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapAlien_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_MoveSteps, StepsAtRoomSpeed(self, 24.0));
  gm::SetSlot(self, kSlot_stateTimer, 0.0);
  const double tile = LiveIdOrNoone(self, gm::Slot(self, kSlot_currentTile));
  if (gm::Ne(tile, gm::kNoone) && gm::Truth(gm::SlotOf(tile, kSlot_RegenField))) {
    const double regenerating = gm::GlobalReal(kGlobal_stateRegenerating);
    // Current and desired state are set alike, so a chomper placed on a regeneration square starts
    // with no change of state outstanding.
    gm::SetSlot(self, kSlot_currentState, regenerating);
    gm::SetSlot(self, kSlot_desiredState, regenerating);
    // The first rise waits SpawnTime, not the longer RegenTime; on any other square the timer
    // stays at 0.
    gm::SetSlot(self, kSlot_stateTimer, gm::Value(gm::Self(self, kSlot_SpawnTime)));
  }
}

void ozl_Object_obj_mapAlien_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapAlien_Step_0].name);
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  // Stands before the flag test, so it runs on every active step and not only when an animation is
  // due.
  ShakeOffStun(self);
  if (!gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) return;
  if (InState(self, kGlobal_stateDying)) {
    Play(self, other, res::spr_sporeDeath, 1.0, 0.5);
  } else if (InState(self, kGlobal_stateRegenerating)) {
    PlayByFacing(self, other, res::spr_spore_swim_ul, res::spr_spore_swim_dl, 0.2);
  } else if (InState(self, kGlobal_stateReturning) || !Carried(self)) {
    // Returning is tested along with the carrier so that a returning chomper walks in any case.
    // Carried in another state, it keeps its present sprite, and the request is still cleared
    // below.
    PlayByFacing(self, other, res::spr_spore_walk_ul, res::spr_spore_walk_dl, 0.2);
  }
  gm::SetSlot(self, kSlot_UpdateAnimation, 0.0);
}
