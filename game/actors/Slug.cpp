// The slug: it crawls toward bloomed squares and eats the bloom of each it stops on; the heroine
// can lift it from behind, carry it, set it down or push it into a slide, and a slide that is
// refused kills it (and the square's owner), and a dying slug explodes.
#include "game/actors/MonsterSupport.h"

using namespace monsters;

namespace {

// A meal lasts a fixed number of steps, whatever the room's speed.
constexpr double kMealSteps = 60.0;
constexpr double kEatingGainMs = 0.01;

void StartMeal(CInstance* self, CInstance* other) {
  gm::SetSlotOf(gm::Slot(self, kSlot_currentTile), kSlot_TouchedByMuncher, 1.0);
  gm::SetSlot(self, kSlot_stateTimer, kMealSteps);
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateEating));
  gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, gm::kNoone);
  ScriptValue& sound = gm::Self(self, kSlot_activeEatingSound);
  if (gm::Eq(gm::Real(sound), gm::kNoone)) {
    gm::Put(sound,
            gm::Script(kEntry_ozl_Script_PlaySound, self, other,
                       {gm::Value(sound), res::snd_slugEating, 1.0, 0.0, gm::Value(gm::Self(self, kSlot_volume))}));
  } else {
    gm::Call(g_builtin_audio_stop_sound, self, other, {gm::Value(sound)});
    gm::Put(sound, gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {res::snd_slugEating, 1.0, 0.0}));
  }
  if (gm::Ne(gm::Real(gm::Self(self, kSlot_activeEatingSound)), gm::kNoone)) {
    const double gain = gm::Slot(self, kSlot_volume) * gm::GlobalReal(kGlobal_sfxVolume);
    gm::Call(g_builtin_audio_sound_gain, self, other,
             {gm::Value(gm::Self(self, kSlot_activeEatingSound)), gain, kEatingGainMs});
  }
}

}  // namespace

void ozl_Object_obj_mapMuncher_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMuncher_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoAlien);
  gm::SetSlot(self, kSlot_CanBeCarried, 1.0);
  gm::SetSlot(self, kSlot_PickupFromBehindOnly, 1.0);
  gm::SetSlot(self, kSlot_CanSlide, 1.0);
  gm::SetSlot(self, kSlot_CanRegenerate, 0.0);
  gm::SetSlot(self, kSlot_ExplodeOnDeath, 1.0);
  gm::SetSlot(self, kSlot_PreferGrass, 1.0);
  gm::SetSlot(self, kSlot_deathSound, res::snd_slugExplode);
  gm::SetSlot(self, kSlot_dropSound, res::snd_slugRoll);
  gm::SetSlot(self, kSlot_tileCheckOffset, 15.0);
}

void ozl_Object_obj_mapMuncher_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMuncher_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_MoveSteps, StepsAtRoomSpeed(self, 45.0));
}

// The decision: a slug standing still on a bloomed square eats it first, then the common choice.
void ozl_Object_obj_mapMuncher_Other_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMuncher_Other_10].name);
  const double state = gm::Slot(self, kSlot_currentState);
  const double tile = LiveIdOrNoone(self, gm::Slot(self, kSlot_currentTile));
  if (gm::Eq(gm::Slot(self, kSlot_MoveCount), 0.0) && gm::Lt(state, gm::GlobalReal(kGlobal_stateEating)) &&
      gm::Ne(tile, gm::kNoone) && gm::Truth(gm::SlotOf(tile, kSlot_Bloomed)) &&
      gm::Ne(state, gm::GlobalReal(kGlobal_stateSliding))) {
    StartMeal(self, other);
  }
  gm::Call(g_builtin_event_inherited, self, other);
}

void ozl_Object_obj_mapMuncher_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapMuncher_Step_0].name);
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  ShakeOffStun(self);
  if (!gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) return;
  if (InState(self, kGlobal_stateDying)) {
    Play(self, other, res::spr_muncher_death_ul, 1.0, 0.5);
  } else if (Carried(self)) {
    if (gm::Gt(gm::Slot(self, kSlot_PickupDirection), 0.0)) {
      Play(self, other, res::spr_muncher_pickup, 1.0, 0.5);
    } else {
      Play(self, other, res::spr_muncher_carried, 1.0, 0.01);
    }
  } else if (InState(self, kGlobal_stateSliding)) {
    Play(self, other, res::spr_muncher_sliding, 1.0, 1.0);
  } else if (Moving(self)) {
    PlayByFacing(self, other, res::spr_muncher_walk_ul, res::spr_muncher_walk_dl, 0.25);
  } else {
    PlayByFacing(self, other, res::spr_muncher_idle_ul, res::spr_muncher_idle_dl, 0.5);
  }
  gm::SetSlot(self, kSlot_UpdateAnimation, 0.0);
}
