// The heroine's Step: input bits into hold timers and a latched action, the actor base's step,
// turning back in mid-walk, the holds of an attack and of the exit, her body animation, blooming
// the square under her, the jump delay and her shadow's turn toward the steering direction.
#include <cmath>
#include <cstdint>

#include "game/actors/HeroineSupport.h"
#include "game/input/ControlBits.h"

using namespace heroine;

namespace {

constexpr int kDirections = 4;

struct BodyPose {
  int sprite;
  double xscale;
};

// The walking body per facing; carrying (or held by an attacker) uses the carry set.
BodyPose WalkPose(int facing, bool carrying) {
  // Two sprites serve four facings by mirroring: 0 is UL, 1 is UL mirrored, 2 is DL mirrored and 3
  // is DL.
  const bool away = facing == 0 || facing == 1;
  const double xscale = (facing == 1 || facing == 2) ? -1.0 : 1.0;
  if (carrying) return {away ? res::spr_isoPlayer_UL_carry_walk : res::spr_isoPlayer_DL_carry_walk, xscale};
  return {away ? res::spr_isoPlayer_UL_walk : res::spr_isoPlayer_DL_walk, xscale};
}

// Hold timers of one step: a direction held counts up, and its needed hold time is fixed when the
// hold starts; a direction let go resets. Returns whether any direction is held.
bool CountHolds(CInstance* self) {
  const double roomSpeed = RoomSpeed(self);
  const int facing = DirectionOf(gm::Slot(self, kSlot_Facing));
  const bool holding = !IsNoone(ExistingOrNoone(self, gm::Slot(self, kSlot_ObjectCarried)));
  bool any = false;
  for (int i = 0; i < kDirections; ++i) {
    if (gm::Truth(gm::SlotAt(self, kSlot_keyPressed, i))) {
      // A timer below 1 means this is the first step of the hold, the only time the need is set.
      // At room speed 60 that is 1 step for her facing, 2 for another direction and 10 for another
      // direction while carrying.
      if (gm::Lt(gm::SlotAt(self, kSlot_KeyTimer, i), 1.0)) {
        double required;
        if (i == facing) {
          // This need also holds while carrying, so walking on forward is not slowed by a load.
          required = 1.0;
        } else if (holding && gm::Le(gm::Slot(self, kSlot_keyCooldown), 0.0)) {
          required = roomSpeed / 6.0;
        } else {
          required = roomSpeed / 30.0;
        }
        gm::SetSlotAt(self, kSlot_KeyTimeRequired, i, required);
      }
      any = true;
      gm::SetSlotAt(self, kSlot_KeyTimer, i, gm::SlotAt(self, kSlot_KeyTimer, i) + 1.0);
    } else {
      gm::SetSlotAt(self, kSlot_KeyTimer, i, 0);
      gm::SetSlotAt(self, kSlot_KeyTimeRequired, i, 1);
    }
  }
  return any;
}

bool InOneOf(double state, std::initializer_list<double> states) {
  for (const double s : states) {
    if (gm::Eq(state, s)) return true;
  }
  return false;
}

// Holding the key opposite her walk (and not the forward one) sends her back at once.
void TurnBackInMidWalk(CInstance* self) {
  const double tile = gm::Slot(self, kSlot_currentTile);
  // Only a walk in progress can be turned, and the tests below leave it alone while the waiting
  // timer runs, her square moves, she is attacked, stunned, dying or dead, or the exit is
  // triggered.
  if (!gm::Gt(gm::Slot(self, kSlot_MoveCount), 0.0)) return;
  if (gm::Gt(gm::GlobalReal(kGlobal_WaitingTimer), 0.0)) return;
  if (!InstanceExists(self, tile) || gm::Truth(gm::SlotOf(tile, kSlot_InMotion))) return;
  if (InOneOf(gm::Slot(self, kSlot_currentState), {StateAttacked(), StateStunned(), StateDying(), StateDead()})) return;
  if (gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered))) return;
  const int facing = DirectionOf(gm::Slot(self, kSlot_Facing));
  const int back = Turn(facing, 2);
  if (!gm::Truth(gm::SlotAt(self, kSlot_keyPressed, back)) || gm::Truth(gm::SlotAt(self, kSlot_keyPressed, facing)))
    return;
  // Without a previous square there is nowhere to go back to.
  if (IsNoone(gm::Slot(self, kSlot_previousTile))) return;

  // Needs are fixed when a hold starts, so they have to be exchanged by hand for the new facing: a
  // back key that needed 2 now needs 1, and the old forward key takes over the 2.
  gm::SetSlotAt(self, kSlot_KeyTimeRequired, facing, gm::SlotAt(self, kSlot_KeyTimeRequired, back));
  gm::SetSlotAt(self, kSlot_KeyTimeRequired, back, 1);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, back);
  gm::SetSlot(self, kSlot_MoveDirection, back);
  gm::SetSlot(self, kSlot_Facing, back);
  gm::SetSlot(self, kSlot_DesiredFacing, back);
  // The destination is kept first because the next line overwrites it. The walk then leads to the
  // square she came from, and a further turn can swap the two again.
  const gm::Value destination(gm::Self(self, kSlot_destinationTile));
  gm::SetSlot(self, kSlot_destinationTile, gm::Value(gm::Self(self, kSlot_previousTile)));
  gm::SetSlot(self, kSlot_previousTile, destination);
  if (IsNoone(gm::Slot(self, kSlot_destinationTile))) gm::SetSlot(self, kSlot_destinationTile, tile);
  // If she had no destination to swap in, her current square stands in as the previous one.
  if (IsNoone(gm::Slot(self, kSlot_previousTile))) gm::SetSlot(self, kSlot_previousTile, tile);
  // Runs after the exchange, so the move is set up with the new direction and squares.
  gm::Script(kEntry_ozl_Script_SetupMoveToDestination, self, self);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
}

void ChooseAnimation(CInstance* self) {
  // A stunned state ends here, and it must do so before the state is read for choosing the pose.
  if (gm::Eq(gm::Slot(self, kSlot_currentState), StateStunned())) gm::SetSlot(self, kSlot_currentState, StateIdle());
  const double state = gm::Slot(self, kSlot_currentState);
  const double figure = gm::Slot(self, kSlot_isoObject);
  if (gm::Eq(state, StateVictory())) {
    PlayAnimation(self, figure, res::spr_isoPlayer_Victory, 1, 0.5);
  } else if (gm::Eq(state, StateDying())) {
    PlayAnimation(self, figure, res::spr_playerDeath, 1, 0.5);
  } else {
    const bool carrying =
        !IsNoone(ExistingOrNoone(self, gm::Slot(self, kSlot_ObjectCarried))) || gm::Eq(state, StateAttacked());
    const BodyPose pose = WalkPose(DirectionOf(gm::Slot(self, kSlot_Facing)), carrying);
    PlayAnimation(self, figure, pose.sprite, pose.xscale, 0.15);
    // Standing still shows the first frame of the pose.
    if (gm::Eq(gm::Slot(self, kSlot_MoveCount), 0.0) && InstanceExists(self, figure)) {
      // Comes after PlayAnimation, which was just given the speed 0.15; the other order would let
      // the walk run on the spot.
      gm::SetOn(figure, g_variable_image_index, 0);
      gm::SetOn(figure, g_variable_image_speed, 0);
    }
  }
  // The pose is chosen again only when something sets this to 1, as Lift, Drop, Throw and
  // TurnBackInMidWalk do.
  gm::SetSlot(self, kSlot_UpdateAnimation, 0);
}

// The jump delay holds at 14 in the air, at least 12 off her square's centre, and only runs
// down once she is centred.
void CountJumpDelay(CInstance* self) {
  const double roomSpeed = RoomSpeed(self);
  const double tile = gm::Slot(self, kSlot_currentTile);
  const double limit = gm::Slot(self, kSlot_CenterInputLimit);
  // ChooseStep allows a jump only at 0, so this timer spaces out her jumps. The values are for
  // room speed 60; at 30 they are 7 and 6.
  if (gm::Ne(gm::Slot(self, kSlot_JumpOffset), 0.0)) {
    gm::SetSlot(self, kSlot_JumpDelayTimer, 14.0 * (roomSpeed / 60.0));
  } else if (InstanceExists(self, tile) && (gm::Gt(std::fabs(gm::GetReal(self, g_variable_x) - XOf(tile)), limit) ||
                                            gm::Gt(std::fabs(gm::GetReal(self, g_variable_y) - YOf(tile)), limit))) {
    // The larger value wins, so landing off centre does not cut a 14 down to 12.
    gm::SetSlot(self, kSlot_JumpDelayTimer, std::fmax(gm::Slot(self, kSlot_JumpDelayTimer), 12.0 * (roomSpeed / 60.0)));
  } else if (gm::Gt(gm::Slot(self, kSlot_JumpDelayTimer), 0.0)) {
    gm::SetSlot(self, kSlot_JumpDelayTimer, gm::Slot(self, kSlot_JumpDelayTimer) - 1.0);
  } else {
    // Brings the timer to exactly 0, which ChooseStep tests for. At room speed 45 it starts at
    // 10.5, counts down to -0.5 and is set to 0 one step later.
    gm::SetSlot(self, kSlot_JumpDelayTimer, 0);
  }
}

}  // namespace

void ozl_Object_obj_mapPlayer_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Step_0].name);
  // An open menu stops the whole step, including the inherited one and the timers.
  if (MenuOpen(self)) return;

  const int64_t control = static_cast<int64_t>(gm::GlobalReal(kGlobal_ControlCode));
  // The bits only switch keyPressed on; a bit that is not set leaves the entry as it was.
  for (int i = 0; i < kDirections; ++i) {
    if (control & input::DirectionBit(i)) gm::SetSlotAt(self, kSlot_keyPressed, i, 1);
  }
  // The press stays latched until Act spends it, so it may outlast the step in which it came.
  if (control & input::kBitAction) gm::SetSlot(self, kSlot_ActionInputLatched, 1);

  // The holds are counted before the inherited step, so that step works with current timers, and
  // before keyCooldown changes, so a new hold sees the value the last step left.
  const bool any = CountHolds(self);
  gm::SetSlot(self, kSlot_keyCooldown, gm::Slot(self, kSlot_keyCooldown) - 1.0);
  // At room speed 60 a hold sets 3. After letting go, a new hold begun in one of the next three
  // steps still finds it above 0.
  if (any) gm::SetSlot(self, kSlot_keyCooldown, RoomSpeed(self) / 20.0);
  if (gm::Lt(gm::Slot(self, kSlot_keyCooldown), 0.0)) gm::SetSlot(self, kSlot_keyCooldown, 0);

  gm::Call(g_builtin_event_inherited, self, other);

  TurnBackInMidWalk(self);

  // Set before the animation is chosen, so a held heroine gets the standing frame if her pose is
  // renewed in this step.
  if (gm::Eq(gm::Slot(self, kSlot_currentState), StateAttacked()) ||
      static_cast<int64_t>(gm::GlobalReal(kGlobal_ExitTriggered)) > 0) {
    gm::SetSlot(self, kSlot_MoveCount, 0);
  }

  gm::Put(gm::Global(kGlobal_PlayerTile), gm::Value(gm::Self(self, kSlot_currentTile)));

  if (gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) ChooseAnimation(self);

  // Read again after the inherited step, which may have moved her to another square.
  const double tile = gm::Slot(self, kSlot_currentTile);
  if (InstanceExists(self, tile)) gm::SetSlotOf(tile, kSlot_TouchedByPlayer, 1);

  CountJumpDelay(self);

  if (gm::Gt(gm::Slot(self, kSlot_FavorForwardCounter), 0.0)) {
    gm::SetSlot(self, kSlot_FavorForwardCounter, gm::Slot(self, kSlot_FavorForwardCounter) - 1.0);
  }

  const double shadow = gm::Slot(self, kSlot_isoShadow);
  if (InstanceExists(self, shadow)) {
    gm::SetOn(shadow, g_variable_sprite_index, res::spr_isoPlayerShadow);
    gm::SetOn(shadow, g_variable_image_index, gm::GlobalReal(kGlobal_OutputAngle));
  }

  // Comes last, so it overrides what the step did before: once the exit is triggered she is kept
  // idle, with her own square as destination and no moves left.
  if (gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered)) && InstanceExists(self, tile)) {
    gm::SetSlot(self, kSlot_destinationTile, tile);
    gm::SetSlot(self, kSlot_currentState, StateIdle());
    gm::SetSlot(self, kSlot_MoveCount, 0);
  }
}
