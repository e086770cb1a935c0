// The ogre keeps to the stone track while it stands on it and crosses height steps of up to
// twice a walker's by jumping; the jumper is an ogre that walks silently, calls out on every jump
// and rests after every square.
#include "game/actors/MonsterSupport.h"

using namespace monsters;

// The inherited event runs first so that the values below replace its own and maxStepHeight is
// read after it has run; with a maxStepHeight of 4, maxJumpHeight becomes 8. Both jump sounds are
// noone, which leaves the landing sound to mark a jump.
void ozl_Object_obj_mapMarcher_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMarcher_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoAlien);
  gm::SetSlot(self, kSlot_PreferTrack, 1.0);
  gm::SetSlot(self, kSlot_maxJumpHeight, gm::Slot(self, kSlot_maxStepHeight) * 2.0);
  gm::SetSlot(self, kSlot_walkingSound, res::snd_ogreWalk);
  gm::SetSlot(self, kSlot_walkingLoops, 1.0);
  gm::SetSlot(self, kSlot_jumpUpSound, gm::kNoone);
  gm::SetSlot(self, kSlot_jumpDownSound, gm::kNoone);
  gm::SetSlot(self, kSlot_landingSound, res::snd_ogreLanding);
}

void ozl_Object_obj_mapMarcher_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMarcher_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  // 24 steps at 60 steps a second become 12 in a room running at 30, so a square takes 0.4 seconds
  // at either speed.
  gm::SetSlot(self, kSlot_MoveSteps, StepsAtRoomSpeed(self, 24.0));
}

// ShakeOffStun must come before the UpdateAnimation test, because it raises that flag and the idle
// animation is then chosen in this same Step. The flag is lowered even for a carried ogre, which
// keeps the animation it had until the flag is raised again.
void ozl_Object_obj_mapMarcher_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMarcher_Step_0].name);
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  ShakeOffStun(self);
  if (!gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) return;
  if (InState(self, kGlobal_stateDying)) {
    Play(self, other, res::spr_alienDeath, 1.0, 0.5);
  } else if (!Carried(self)) {
    if (Moving(self)) {
      PlayByFacing(self, other, res::spr_alienWalkUL, res::spr_alienWalkDL, 0.15);
    } else {
      PlayByFacing(self, other, res::spr_alienIdleUL, res::spr_alienIdleDL, 1.0);
    }
  }
  gm::SetSlot(self, kSlot_UpdateAnimation, 0.0);
}

void ozl_Object_obj_mapJumper_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapJumper_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_walkingSound, gm::kNoone);
  gm::SetSlot(self, kSlot_walkingLoops, 0.0);
  gm::SetSlot(self, kSlot_jumpUpSound, res::snd_ogreJump);
  gm::SetSlot(self, kSlot_jumpDownSound, res::snd_ogreJump);
  gm::SetSlot(self, kSlot_landingSound, res::snd_ogreLanding);
  // The rest lasts 2.5 seconds: 150 steps at 60 steps a second, 75 at 30.
  gm::SetSlot(self, kSlot_PauseTime, StepsAtRoomSpeed(self, 150.0));
}
