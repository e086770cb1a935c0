// The two harmless actors: the cat, which sleeps where it lies and is carried by the heroine,
// and the fruit, which comes out of its square (or its bonus filler), sits for a while, warns,
// shrinks and goes, unless the heroine steps on it first and collects its points.
#include "game/RoomOrder.h"
#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

// Rooms in which the fruit makes no sound: the story and the ending.

bool InStoryOrEnding(CInstance* self) {
  // Only ComeOut asks this, to decide whether the pop may sound; collecting a fruit plays its
  // sound in any room.
  const double room = gm::GetReal(self, g_variable_room);
  return gm::Eq(room, rooms::kStory) || gm::Eq(room, rooms::kEnding);
}

// GameMaker's instance_destroy removes the instance it runs on, so the call is made from inside
// With, with the target as self. Called directly, it would remove the actor in place of its
// figure.
void DestroyInstance(CInstance* self, CInstance* other, double id) {
  gm::With(id, self, other, [](CInstance* target, CInstance* by) { gm::Call(g_builtin_instance_destroy, target, by); });
}

void SetVisible(CInstance* self, double id, bool visible) {
  SetBuiltinOf(self, id, g_variable_visible, visible ? 1 : 0);
}

}  // namespace

// ---- Cat ----------------------------------------------------------------------------------------

void ozl_Object_obj_mapCat_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCat_Create_0].name);
  // The inherited Create runs first so that the values below win over what it sets.
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoCat);
  gm::SetSlot(self, kSlot_MoveSteps, 0);
  gm::SetSlot(self, kSlot_MoveCount, 0);
  gm::SetSlot(self, kSlot_CanBeCarried, 1);
  // With CanDie at 0, KillObject stuns the cat instead of marking it to die, and
  // DropAnythingCarried sets it down instead of destroying it with its carrier.
  gm::SetSlot(self, kSlot_CanDie, 0);
  gm::SetSlot(self, kSlot_KillsPlayer, 0);
  gm::SetSlot(self, kSlot_idleSound, res::snd_catPurr);
  gm::SetSlot(self, kSlot_pickupSound, res::snd_meow2);
  gm::SetSlot(self, kSlot_dropSound, res::snd_meow1);
  gm::SetSlot(self, kSlot_deathSound, kNoone);
  gm::SetSlot(self, kSlot_TriggersElevator, 0);
  gm::SetSlot(self, kSlot_TriggerSwitch, 1);
  gm::SetSlot(self, kSlot_bonusValue, 150);
}

void ozl_Object_obj_mapCat_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCat_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  // Zeroed again after the inherited event, so that no step count set there stays in force.
  gm::SetSlot(self, kSlot_MoveSteps, 0);
  gm::SetSlot(self, kSlot_MoveCount, 0);
}

void ozl_Object_obj_mapCat_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCat_Step_0].name);
  // The test stands before the inherited event, so an open menu halts the shared part of the step
  // as well.
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  const double figure = gm::Slot(self, kSlot_isoObject);
  // UpdateAnimation is a one-shot request, raised for instance by Transfer and DropAnythingCarried
  // when the state changes. It is cleared below, so an animation is chosen once per change and not
  // on each step.
  if (gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) {
    const double pickup = gm::Slot(self, kSlot_PickupDirection);
    // Stunned must be tested first: a cat just set down is stunned and has no carrier, so the next
    // test would put it straight to sleep without the sleepy animation.
    if (gm::Eq(gm::Slot(self, kSlot_currentState), StateStunned())) {
      PlayAnimation(self, figure, res::spr_catSleepy, 1, 0.05);
    } else if (IsNoone(ExistingOrNoone(self, gm::Slot(self, kSlot_CarriedBy)))) {
      PlayAnimation(self, figure, res::spr_catSleeping, 1, 0.01);
    } else if (gm::Gt(pickup, 0.0)) {
      PlayAnimation(self, figure, res::spr_catPickUp, 1, 0.25);
    } else if (gm::Lt(pickup, 0.0)) {
      PlayAnimation(self, figure, res::spr_catPutDown, 1, 0.2);
    } else {
      // Carried with PickupDirection back at 0: the glide is over and the cat rides along.
      PlayAnimation(self, figure, res::spr_catCarried, 1, 0.01);
    }
    gm::SetSlot(self, kSlot_UpdateAnimation, 0);
  }
  // The sleepy animation plays through once, then the cat sleeps again.
  if (gm::Eq(gm::Slot(self, kSlot_currentState), StateStunned()) && InstanceExists(self, figure) &&
      gm::Ge(gm::GetOn(figure, g_variable_image_index).Real(),
             gm::GetOn(figure, g_variable_image_number).Real() - 0.1)) {
    // The test lets go a tenth of a frame early because image_index wraps to 0 at image_number and
    // so never rests there; with 4 frames it fires from 3.9. Leaving the stunned state keeps it
    // from firing again, and the animation is started directly because the request flag may
    // already be spent.
    gm::SetSlot(self, kSlot_currentState, StateIdle());
    PlayAnimation(self, figure, res::spr_catSleeping, 1, 0.01);
  }
}

// ---- Fruit --------------------------------------------------------------------------------------

void ozl_Object_obj_mapBerry_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBerry_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoBerry);
  gm::SetSlot(self, kSlot_MoveCount, 0);
  gm::SetSlot(self, kSlot_CanBeCarried, 0);
  gm::SetSlot(self, kSlot_CanDie, 0);
  gm::SetSlot(self, kSlot_KillsPlayer, 0);
  gm::SetSlot(self, kSlot_TriggersElevator, 0);
  gm::SetSlot(self, kSlot_TriggerSwitch, 0);
  gm::SetSlot(self, kSlot_BlockOwner, 0);
  gm::SetSlot(self, kSlot_shadowScale, 0.75);
  gm::SetSlot(self, kSlot_SlideToDeath, 0);
  gm::SetSlot(self, kSlot_LockedInPlace, 1);
  gm::SetSlot(self, kSlot_Launched, 0);
  // FirstMove gives the first hop its jump velocity; Other_10 clears it when it sets a move
  // direction.
  gm::SetSlot(self, kSlot_FirstMove, 1);
  gm::SetSlot(self, kSlot_Facing, 1);
  // The four timers are only placeholders until Room Start (Other_4) fills them. Left at 0, they
  // would let the fruit come out and be destroyed in its first active step.
  gm::SetSlot(self, kSlot_Countdown, 0);
  gm::SetSlot(self, kSlot_Lifetime, 0);
  gm::SetSlot(self, kSlot_WarningTime, 0);
  gm::SetSlot(self, kSlot_FadeTime, 0);
  // Launch is the wish to come out and Launched the fact. Starting at 1 and 0, they make the step
  // call ComeOut until it succeeds and swaps them.
  gm::SetSlot(self, kSlot_Launch, 1);
}

void ozl_Object_obj_mapBerry_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBerry_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double roomSpeed = RoomSpeed(self);
  gm::SetSlot(self, kSlot_MoveCount, 0);
  // Times are counted in steps. At a room speed of 60 the wait is a random 0 to 90 steps, the
  // lifetime 600 to 720 and the warning 300.
  gm::SetSlot(self, kSlot_Countdown, gm::CallReal(g_builtin_random, self, other, {roomSpeed * 1.5}));
  gm::SetSlot(self, kSlot_Lifetime, roomSpeed * (10.0 + gm::CallReal(g_builtin_random, self, other, {2})));
  gm::SetSlot(self, kSlot_WarningTime, roomSpeed * 5.0);
  // The fade is the tail of the warning, not extra time: at 60 steps a second, its last 30 of 300
  // steps.
  gm::SetSlot(self, kSlot_FadeTime, roomSpeed * 0.5);
}

namespace {

// The fruit comes out once it may: at once on open ground, after its countdown in a filler.
void ComeOut(CInstance* self) {
  const double tile = ExistingOrNoone(self, gm::Slot(self, kSlot_currentTile));
  const bool onOpenGround = !IsNoone(tile) && gm::Truth(gm::SlotOf(tile, kSlot_Walkable));
  // Clearing the countdown sends this same call into the launch branch below.
  if (onOpenGround) gm::SetSlot(self, kSlot_Countdown, 0);
  if (gm::Gt(gm::Slot(self, kSlot_Countdown), 0.0)) {
    // The countdown is usually fractional and may end below zero, as from 0.4 to -0.6, so it is
    // tested with "greater than 0" and not for equality.
    gm::SetSlot(self, kSlot_Countdown, gm::Slot(self, kSlot_Countdown) - 1.0);
  } else if (!IsNoone(tile)) {
    // Reached only with a square; without one, both flags stay as they are and the next step tries
    // again.
    gm::SetSlot(self, kSlot_Launched, 1);
    gm::SetSlot(self, kSlot_Launch, 0);
    gm::SetSlot(self, kSlot_LockedInPlace, 0);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    if (!onOpenGround && !InStoryOrEnding(self)) {
      gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, self, {res::snd_fruitPop, 10, 0});
    }
  }
}

void Collect(CInstance* self, CInstance* other, double figure) {
  // The bonus takes its position from the figure, so it has to be created before the figure is
  // destroyed.
  const double bonus =
      gm::CallReal(g_builtin_instance_create, self, other,
                   {BuiltinOf(self, figure, g_variable_x), BuiltinOf(self, figure, g_variable_y), res::obj_isoBonus});
  // BonusValue on the bonus and bonusValue on the fruit are two different slots that differ only
  // in case.
  if (InstanceExists(self, bonus)) gm::SetSlotOf(bonus, kSlot_BonusValue, gm::Slot(self, kSlot_bonusValue));
  if (!IsNoone(figure)) DestroyInstance(self, other, figure);
  // In GameMaker a destroyed instance still finishes its running event, so the sound below and the
  // rest of the Step can go on using self.
  gm::Call(g_builtin_instance_destroy, self, other);
  gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, self, {res::snd_fruitPickup, 10, 0});
}

// Each call works on one phase only: lifetime, then warning, then removal. At 60 steps a second a
// fruit with 600 steps of life and 300 of warning is removed on the 901st call.
void Age(CInstance* self, CInstance* other, double figure) {
  const double shadow = gm::Slot(self, kSlot_isoShadow);
  if (gm::Gt(gm::Slot(self, kSlot_Lifetime), 0.0)) {
    gm::SetSlot(self, kSlot_Lifetime, gm::Slot(self, kSlot_Lifetime) - 1.0);
  } else if (gm::Gt(gm::Slot(self, kSlot_WarningTime), 0.0)) {
    gm::SetSlot(self, kSlot_WarningTime, gm::Slot(self, kSlot_WarningTime) - 1.0);
    PlayAnimation(self, figure, res::spr_speedBerryWarning, 1, 0.1);
    const double warning = gm::Slot(self, kSlot_WarningTime);
    const double fade = gm::Slot(self, kSlot_FadeTime);
    if (gm::Lt(warning, fade)) {
      // Runs from nearly full size to half: with a fade of 30, a warning of 29 gives 0.98, 15
      // gives 0.75 and 0 gives 0.5. The shadow gets the same scale, so it stays in proportion.
      const double scale = 0.5 + 0.5 * warning / fade;
      for (const double id : {figure, shadow}) {
        SetBuiltinOf(self, id, g_variable_image_xscale, scale);
        SetBuiltinOf(self, id, g_variable_image_yscale, scale);
      }
    }
  } else {
    if (!IsNoone(figure)) DestroyInstance(self, other, figure);
    gm::Call(g_builtin_instance_destroy, self, other);
  }
}

}  // namespace

void ozl_Object_obj_mapBerry_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBerry_Step_0].name);
  // Returning here also stops the countdown and the ageing, so time spent in a menu costs the
  // fruit nothing.
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  // ComeOut may set Launched, and the test below reads it afresh, so the fruit shows in the very
  // step it comes out.
  if (gm::Truth(gm::Slot(self, kSlot_Launch)) && !gm::Truth(gm::Slot(self, kSlot_Launched))) ComeOut(self);

  const double figure = gm::Slot(self, kSlot_isoObject);
  const double shadow = gm::Slot(self, kSlot_isoShadow);
  if (gm::Truth(gm::Slot(self, kSlot_Launched))) {
    gm::Set(self, g_variable_visible, 1);
    SetVisible(self, figure, true);
    SetVisible(self, shadow, true);
    // While the global wait runs, the fruit is visible but neither ages nor can be collected.
    if (gm::Eq(gm::GlobalReal(kGlobal_WaitingTimer), 0.0)) {
      // Collecting goes by square, not by distance: her square in PlayerTile must be the fruit's
      // own.
      if (gm::Eq(gm::GlobalReal(kGlobal_PlayerTile), gm::Slot(self, kSlot_currentTile))) {
        Collect(self, other, figure);
      } else {
        Age(self, other, figure);
      }
    }
    if (gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) gm::SetSlot(self, kSlot_UpdateAnimation, 0);
  } else {
    SetVisible(self, figure, false);
    SetVisible(self, shadow, false);
    const double tile = ExistingOrNoone(self, gm::Slot(self, kSlot_currentTile));
    // While hidden in a filler, the fruit keeps taking over the filler's OutDir, which Other_10
    // later uses as the direction of the hop.
    if (!IsNoone(tile) && !gm::Truth(gm::SlotOf(tile, kSlot_Walkable)))
      gm::SetSlot(self, kSlot_Facing, gm::SlotOf(tile, kSlot_OutDir));
  }
}

// The fruit's own decision: off its filler it hops once toward the filler's side; on open
// ground it never moves.
void ozl_Object_obj_mapBerry_Other_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBerry_Other_10].name);
  (void)other;
  const double tile = ExistingOrNoone(self, gm::Slot(self, kSlot_currentTile));
  // A move is chosen only when the fruit may move by itself, none is under way (MoveCount 0) and a
  // move has a length (MoveSteps above 0).
  if (!gm::Truth(gm::Slot(self, kSlot_AutoMove)) || gm::Ne(gm::Slot(self, kSlot_MoveCount), 0.0) ||
      !gm::Gt(gm::Slot(self, kSlot_MoveSteps), 0.0)) {
    return;
  }
  if (IsNoone(tile) || gm::Truth(gm::SlotOf(tile, kSlot_Walkable))) return;
  const int facing = DirectionOf(gm::Slot(self, kSlot_Facing));
  // With no square on that side nothing is changed, so FirstMove survives for a later try.
  if (IsNoone(NeighborOf(self, tile, facing))) return;
  gm::SetSlot(self, kSlot_DesiredMoveDirection, facing);
  // Negative is upward on the screen, so the fruit pops up as it leaves; later moves get no such
  // push.
  if (gm::Truth(gm::Slot(self, kSlot_FirstMove))) gm::SetSlot(self, kSlot_JumpVelocity, -4);
  gm::SetSlot(self, kSlot_FirstMove, 0);
}
