// The heroine's Step: input bits into hold timers and a latched action, the actor base's step,
// turning back in mid-walk, the holds of an attack and of the exit, her body animation, blooming
// the square under her, the jump delay and her shadow's turn toward the steering direction.
#include <cmath>
#include <cstdint>

#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

constexpr int kDirections = 4;
constexpr int64_t kActionBit = 16;

struct BodyPose {
  int sprite;
  double xscale;
};

// The walking body per facing; carrying (or held by an attacker) uses the carry set.
BodyPose WalkPose(int facing, bool carrying) {
  const bool away = facing == 0 || facing == 1;
  const double xscale = (facing == 1 || facing == 2) ? -1.0 : 1.0;
  if (carrying) return {away ? res::spr_isoPlayer_UL_carry_walk : res::spr_isoPlayer_DL_carry_walk, xscale};
  return {away ? res::spr_isoPlayer_UL_walk : res::spr_isoPlayer_DL_walk, xscale};
}

// Hold timers of one step: a direction held counts up, and its needed hold time is fixed when the
// hold starts; a direction let go resets. Returns whether any direction is held.
bool CountHolds(CInstance* self) {
  const double roomSpeed = RoomSpeed(self);
  const int facing = DirectionOf(Own(self, kSlot_Facing));
  const bool holding = !IsNone(Live(self, Own(self, kSlot_ObjectCarried)));
  bool any = false;
  for (int i = 0; i < kDirections; ++i) {
    if (gm::Truth(OwnAt(self, kSlot_keyPressed, i))) {
      if (gm::Lt(OwnAt(self, kSlot_KeyTimer, i), 1.0)) {
        double required;
        if (i == facing) {
          required = 1.0;
        } else if (holding && gm::Le(Own(self, kSlot_keyCooldown), 0.0)) {
          required = roomSpeed / 6.0;
        } else {
          required = roomSpeed / 30.0;
        }
        SetOwnAt(self, kSlot_KeyTimeRequired, i, required);
      }
      any = true;
      SetOwnAt(self, kSlot_KeyTimer, i, OwnAt(self, kSlot_KeyTimer, i) + 1.0);
    } else {
      SetOwnAt(self, kSlot_KeyTimer, i, 0);
      SetOwnAt(self, kSlot_KeyTimeRequired, i, 1);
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
  const double tile = Own(self, kSlot_currentTile);
  if (!gm::Gt(Own(self, kSlot_MoveCount), 0.0)) return;
  if (gm::Gt(gm::GlobalReal(kGlobal_WaitingTimer), 0.0)) return;
  if (!Exists(self, tile) || gm::Truth(Var(tile, kSlot_InMotion))) return;
  if (InOneOf(Own(self, kSlot_currentState), {StateAttacked(), StateStunned(), StateDying(), StateDead()})) return;
  if (gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered))) return;
  const int facing = DirectionOf(Own(self, kSlot_Facing));
  const int back = Turn(facing, 2);
  if (!gm::Truth(OwnAt(self, kSlot_keyPressed, back)) || gm::Truth(OwnAt(self, kSlot_keyPressed, facing))) return;
  if (IsNone(Own(self, kSlot_previousTile))) return;

  SetOwnAt(self, kSlot_KeyTimeRequired, facing, OwnAt(self, kSlot_KeyTimeRequired, back));
  SetOwnAt(self, kSlot_KeyTimeRequired, back, 1);
  SetOwn(self, kSlot_DesiredMoveDirection, back);
  SetOwn(self, kSlot_MoveDirection, back);
  SetOwn(self, kSlot_Facing, back);
  SetOwn(self, kSlot_DesiredFacing, back);
  const gm::Value destination(gm::Self(self, kSlot_destinationTile));
  gm::Put(gm::Self(self, kSlot_destinationTile), gm::Value(gm::Self(self, kSlot_previousTile)));
  gm::Put(gm::Self(self, kSlot_previousTile), destination);
  if (IsNone(Own(self, kSlot_destinationTile))) SetOwn(self, kSlot_destinationTile, tile);
  if (IsNone(Own(self, kSlot_previousTile))) SetOwn(self, kSlot_previousTile, tile);
  gm::Script(kEntry_ozl_Script_SetupMoveToDestination, self, self);
  SetOwn(self, kSlot_UpdateAnimation, 1);
}

void ChooseAnimation(CInstance* self) {
  if (gm::Eq(Own(self, kSlot_currentState), StateStunned())) SetOwn(self, kSlot_currentState, StateIdle());
  const double state = Own(self, kSlot_currentState);
  const double figure = Own(self, kSlot_isoObject);
  if (gm::Eq(state, StateVictory())) {
    PlayAnimation(self, figure, res::spr_isoPlayer_Victory, 1, 0.5);
  } else if (gm::Eq(state, StateDying())) {
    PlayAnimation(self, figure, res::spr_playerDeath, 1, 0.5);
  } else {
    const bool carrying = !IsNone(Live(self, Own(self, kSlot_ObjectCarried))) || gm::Eq(state, StateAttacked());
    const BodyPose pose = WalkPose(DirectionOf(Own(self, kSlot_Facing)), carrying);
    PlayAnimation(self, figure, pose.sprite, pose.xscale, 0.15);
    // Standing still shows the first frame of the pose.
    if (gm::Eq(Own(self, kSlot_MoveCount), 0.0) && Exists(self, figure)) {
      gm::SetOn(figure, g_variable_image_index, 0);
      gm::SetOn(figure, g_variable_image_speed, 0);
    }
  }
  SetOwn(self, kSlot_UpdateAnimation, 0);
}

// The jump delay holds at 14 in the air, at least 12 off her square's centre, and only runs
// down once she is centred.
void CountJumpDelay(CInstance* self) {
  const double roomSpeed = RoomSpeed(self);
  const double tile = Own(self, kSlot_currentTile);
  const double limit = Own(self, kSlot_CenterInputLimit);
  if (gm::Ne(Own(self, kSlot_JumpOffset), 0.0)) {
    SetOwn(self, kSlot_JumpDelayTimer, 14.0 * (roomSpeed / 60.0));
  } else if (Exists(self, tile) && (gm::Gt(std::fabs(gm::GetReal(self, g_variable_x) - XOf(tile)), limit) ||
                                    gm::Gt(std::fabs(gm::GetReal(self, g_variable_y) - YOf(tile)), limit))) {
    SetOwn(self, kSlot_JumpDelayTimer, std::fmax(Own(self, kSlot_JumpDelayTimer), 12.0 * (roomSpeed / 60.0)));
  } else if (gm::Gt(Own(self, kSlot_JumpDelayTimer), 0.0)) {
    SetOwn(self, kSlot_JumpDelayTimer, Own(self, kSlot_JumpDelayTimer) - 1.0);
  } else {
    SetOwn(self, kSlot_JumpDelayTimer, 0);
  }
}

}  // namespace

void ozl_Object_obj_mapPlayer_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Step_0].name);
  if (MenuOpen(self)) return;

  const int64_t control = static_cast<int64_t>(gm::GlobalReal(kGlobal_ControlCode));
  for (int i = 0; i < kDirections; ++i) {
    if (control & (int64_t{1} << i)) SetOwnAt(self, kSlot_keyPressed, i, 1);
  }
  if (control & kActionBit) SetOwn(self, kSlot_ActionInputLatched, 1);

  const bool any = CountHolds(self);
  SetOwn(self, kSlot_keyCooldown, Own(self, kSlot_keyCooldown) - 1.0);
  if (any) SetOwn(self, kSlot_keyCooldown, RoomSpeed(self) / 20.0);
  if (gm::Lt(Own(self, kSlot_keyCooldown), 0.0)) SetOwn(self, kSlot_keyCooldown, 0);

  gm::Call(g_builtin_event_inherited, self, other);

  TurnBackInMidWalk(self);

  if (gm::Eq(Own(self, kSlot_currentState), StateAttacked()) ||
      static_cast<int64_t>(gm::GlobalReal(kGlobal_ExitTriggered)) > 0) {
    SetOwn(self, kSlot_MoveCount, 0);
  }

  gm::Put(gm::Global(kGlobal_PlayerTile), gm::Value(gm::Self(self, kSlot_currentTile)));

  if (gm::Eq(Own(self, kSlot_UpdateAnimation), 1.0)) ChooseAnimation(self);

  const double tile = Own(self, kSlot_currentTile);
  if (Exists(self, tile)) SetVar(tile, kSlot_TouchedByPlayer, 1);

  CountJumpDelay(self);

  if (gm::Gt(Own(self, kSlot_FavorForwardCounter), 0.0)) {
    SetOwn(self, kSlot_FavorForwardCounter, Own(self, kSlot_FavorForwardCounter) - 1.0);
  }

  const double shadow = Own(self, kSlot_isoShadow);
  if (Exists(self, shadow)) {
    gm::SetOn(shadow, g_variable_sprite_index, res::spr_isoPlayerShadow);
    gm::SetOn(shadow, g_variable_image_index, gm::GlobalReal(kGlobal_OutputAngle));
  }

  if (gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered)) && Exists(self, tile)) {
    SetOwn(self, kSlot_destinationTile, tile);
    SetOwn(self, kSlot_currentState, StateIdle());
    SetOwn(self, kSlot_MoveCount, 0);
  }
}
