// The bat: it cannot be defeated and does not chase. It flies straight lines over the board and
// across gaps, turns a quarter clockwise on every angry stump, turns back at the end of a line,
// and pounces on the heroine when she comes close: it pins her for two seconds while it whirls,
// then rests aloft for three before it may attack again.
#include <algorithm>
#include <cmath>

#include "game/actors/MonsterSupport.h"

using namespace monsters;

namespace {

constexpr double kAttackReach = 5.0;  // map units on each axis, and the heroine's height
constexpr double kWhirlSteps = 20.0;  // a new facing every 20 steps, whatever the room's speed
// Fifteen squares of 16 map units let the bat look up to 240 units past the edge before it gives
// up on a direction.
constexpr int kGapSquares = 15;
// Map units on each axis. It is far less than a square, so a tile in the next row or column never
// passes for one on the bat's line.
constexpr double kGapProbeReach = 3.0;
// The lift in screen pixels at the end of a rest. The seconds still to rest are added to it, so
// the bat sinks slowly while it waits.
constexpr double kRestLift = 16.0;

// The heroine on the square, if an existing instance of the heroine's object owns it.
double HeroineOn(CInstance* self, double square) {
  // A destroyed owner reads as noone here, which keeps the object index from being asked of a
  // missing instance.
  const double owner = LiveIdOrNoone(self, gm::SlotOf(square, kSlot_OwnedBy));
  if (gm::Eq(owner, gm::kNoone)) return gm::kNoone;
  return gm::Eq(gm::GetOn(owner, g_variable_object_index).Real(), res::obj_mapPlayer) ? owner : gm::kNoone;
}

// The bat's own square takes precedence over the four around it. Among the neighbours the loop
// does not stop at a hit, so the highest direction would win. The result is a live heroine or
// noone, and StartAttack relies on that when it writes to her.
double FindVictim(CInstance* self, double tile) {
  double victim = HeroineOn(self, tile);
  if (gm::Ne(victim, gm::kNoone)) return victim;
  for (int i = 0; i < 4; ++i) {
    const double near = gm::SlotOf(tile, kSlot_Neighbor, i);
    if (!IsLiveId(self, near)) continue;
    const double found = HeroineOn(self, near);
    if (gm::Ne(found, gm::kNoone)) victim = found;
  }
  return victim;
}

// Being on a neighbouring square is not enough, since centres lie 16 units apart: the real
// positions must be less than 5 units apart on each axis. With the bat at x 32, a heroine at 36 is
// within reach and one at 37 is not. The states are compared by number, so a heroine in any state
// above stateMoving is left alone.
bool CanPounce(CInstance* self, double victim) {
  if (gm::Gt(gm::SlotOf(victim, kSlot_currentState), gm::GlobalReal(kGlobal_stateMoving))) return false;
  const double dx = gm::GetOn(victim, g_variable_x).Real() - gm::GetReal(self, g_variable_x);
  const double dy = gm::GetOn(victim, g_variable_y).Real() - gm::GetReal(self, g_variable_y);
  return std::fabs(dx) < kAttackReach && std::fabs(dy) < kAttackReach &&
         std::fabs(gm::SlotOf(victim, kSlot_JumpOffset)) < kAttackReach;
}

// Needs a live currentTile and a live victim, both of which Step has checked. Bat and heroine are
// moved to the centre of the bat's square and their step counts cleared, so neither carries on
// with a move begun before the pounce.
void StartAttack(CInstance* self, CInstance* other, double victim) {
  const double tile = gm::Slot(self, kSlot_currentTile);
  const gm::Value tx = gm::GetOn(tile, g_variable_x), ty = gm::GetOn(tile, g_variable_y);
  gm::Set(self, g_variable_x, tx);
  gm::Set(self, g_variable_y, ty);
  gm::SetOn(victim, g_variable_x, tx);
  gm::SetOn(victim, g_variable_y, ty);
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateAttacking));
  gm::SetSlotOf(victim, kSlot_currentState, gm::GlobalReal(kGlobal_stateAttacked));
  gm::SetSlot(self, kSlot_attackTimer, RoomSpeed(self) * 2.0);
  gm::SetSlot(self, kSlot_attackVictim, victim);
  // The whirl overwrites Facing, so the line of flight is kept here for Attack to restore when it
  // lets her go.
  gm::SetSlot(self, kSlot_attackOldFacing, gm::Value(gm::Self(self, kSlot_Facing)));
  gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  gm::SetSlotOf(victim, kSlot_UpdateAnimation, 1.0);
  gm::SetSlot(self, kSlot_MoveCount, 0.0);
  gm::SetSlotOf(victim, kSlot_MoveCount, 0.0);
  gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, other, {res::snd_batAttack, 10.0, 0.0});
}

// The figure in front of the figure given, when both exist.
void DrawInFrontOf(CInstance* self, double figure) {
  const double own = gm::Slot(self, kSlot_isoObject);
  if (!IsLiveId(self, own) || !IsLiveId(self, figure)) return;
  gm::SetOn(own, g_variable_depth, gm::GetOn(figure, g_variable_depth).Real() - 1.0);
}

// Runs once per Step while the bat is attacking, the step of the pounce included. At 60 steps a
// second the timer is set to 120 and already reads 119 when the first facing is worked out.
void Attack(CInstance* self, CInstance* other) {
  ScriptValue& timer = gm::Self(self, kSlot_attackTimer);
  gm::Put(timer, gm::Real(timer) - 1.0);
  const double victim = gm::Slot(self, kSlot_attackVictim);
  if (gm::Le(gm::Real(timer), 0.0)) {
    gm::Put(timer, 0.0);
    // The rest begins however the attack ended, even if the heroine no longer exists.
    gm::SetSlot(self, kSlot_attackCooldown, RoomSpeed(self) * 3.0);
    gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
    // She is set idle only if she is still in the attacked state; a state she was given in the
    // meantime is not overwritten.
    if (IsLiveId(self, victim) &&
        gm::Eq(gm::SlotOf(victim, kSlot_currentState), gm::GlobalReal(kGlobal_stateAttacked))) {
      gm::SetSlotOf(victim, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
      gm::SetSlotOf(victim, kSlot_UpdateAnimation, 1.0);
      gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
      gm::SetSlot(self, kSlot_attackVictim, gm::kNoone);
      gm::SetSlot(self, kSlot_Facing, gm::Value(gm::Self(self, kSlot_attackOldFacing)));
    }
    return;
  }
  // Destination and step count are pinned anew each step, so the bat holds its square for the
  // whole attack.
  gm::SetSlot(self, kSlot_destinationTile, gm::Value(gm::Self(self, kSlot_currentTile)));
  gm::SetSlot(self, kSlot_MoveCount, 0.0);
  // The facing counts down as the timer runs out: 119 / 20 is 5.95, less 4 is 1.95, so facing 1;
  // from 99 it is 0, from 79 it is 3, from 59 it is 2.
  const double facing = std::floor(std::fmod(gm::Real(timer) / kWhirlSteps, 4.0));
  // A new animation is asked for only when the facing changes, not on every step of the whirl.
  if (gm::Ne(gm::Slot(self, kSlot_Facing), facing)) {
    gm::SetSlot(self, kSlot_Facing, facing);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  }
  if (IsLiveId(self, victim)) DrawInFrontOf(self, gm::SlotOf(victim, kSlot_isoObject));
}

// The square ahead in the bat's facing: the neighbour, or across a gap the first tile within 15
// squares whose centre the probe meets. Sets destinationTile and MoveCount; false for none.
bool LookAhead(CInstance* self, CInstance* other) {
  const double tile = gm::Slot(self, kSlot_currentTile);
  const int facing = gm::Value(gm::Self(self, kSlot_Facing)).Int();
  const double steps = gm::Slot(self, kSlot_MoveSteps);
  const double near = gm::SlotOf(tile, kSlot_Neighbor, facing);
  if (IsLiveId(self, near)) {
    gm::SetSlot(self, kSlot_destinationTile, near);
    gm::SetSlot(self, kSlot_previousTile, tile);
    gm::SetSlot(self, kSlot_MoveCount, steps);
    return true;
  }
  // Nothing adjoins on this side, so a probe walks from the centre of the square, one square at a
  // time.
  double px = gm::GetOn(tile, g_variable_x).Real(), py = gm::GetOn(tile, g_variable_y).Real();
  const double stepX = gm::AtReal(gm::Global(kGlobal_xDir), facing);
  const double stepY = gm::AtReal(gm::Global(kGlobal_yDir), facing);
  for (int k = 1; k <= kGapSquares; ++k) {
    px += stepX;
    py += stepY;
    // The nearest tile may well lie beside the line or behind the probe, so its centre is compared
    // with the probe's position before it is accepted.
    const double found = gm::CallReal(g_builtin_instance_nearest, self, other, {px, py, res::obj_baseTile});
    if (!IsLiveId(self, found)) continue;
    if (std::fabs(gm::GetOn(found, g_variable_x).Real() - px) < kGapProbeReach &&
        std::fabs(gm::GetOn(found, g_variable_y).Real() - py) < kGapProbeReach) {
      gm::SetSlot(self, kSlot_destinationTile, found);
      // The step count grows with the distance, so a gap is crossed at the usual pace: a tile
      // three squares away with 32 steps a square gives 96.
      gm::SetSlot(self, kSlot_MoveCount, steps * k);
      return true;
    }
  }
  return false;
}

// Starts the next move, and is called only when the last one has used up its steps. The turn on a
// stump comes before the look ahead, so the bat leaves the stump in its new direction.
void Fly(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
  ScriptValue& cooldown = gm::Self(self, kSlot_attackCooldown);
  gm::Put(cooldown, std::max(gm::Real(cooldown) - 1.0, 0.0));
  const double tile = gm::Slot(self, kSlot_currentTile);
  if (!IsLiveId(self, tile)) return;
  // A reference to the variable itself: LookAhead reads Facing afresh, so what is put here decides
  // where it looks.
  ScriptValue& facing = gm::Self(self, kSlot_Facing);
  if (gm::Eq(gm::GetOn(tile, g_variable_object_index).Real(), res::obj_angryStump)) {
    const double turned = gm::Real(facing) + 1.0;
    gm::Put(facing, turned > 3.0 ? 0.0 : turned);
  }
  gm::SetSlot(self, kSlot_previousTile, tile);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, gm::Value(facing));
  gm::SetSlot(self, kSlot_MoveDirection, gm::Value(facing));
  // Cleared first, so that if neither direction offers a square no earlier destination is left
  // standing.
  gm::SetSlot(self, kSlot_destinationTile, gm::kNoone);
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateMoving));
  if (LookAhead(self, other)) return;
  // The opposite direction, wrapped into 0-3: 1 becomes 3, and 3 becomes 5, then 1.
  double back = gm::Real(facing) + 2.0;
  if (back > 3.0) back -= 4.0;
  gm::Put(facing, back);
  LookAhead(self, other);
}

// The later test wins: the attack's speed replaces the slow beat of a raised bat. A carried bat
// keeps the animation it has.
void ChooseAnimation(CInstance* self, CInstance* other) {
  if (Carried(self)) return;
  double speed = 0.2;
  if (gm::Gt(gm::Slot(self, kSlot_vertOffset), 0.0)) speed = 0.1;
  if (InState(self, kGlobal_stateAttacking)) speed = 0.4;
  PlayByFacing(self, other, res::spr_flappyBat_ul, res::spr_flappyBat_dl, speed);
}

}  // namespace

// The inherited event runs first, so the values below replace whatever it sets for the same
// variables.
void ozl_Object_obj_mapBat_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBat_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoFlappyBat);
  gm::SetSlot(self, kSlot_CanRegenerate, 0.0);
  gm::SetSlot(self, kSlot_walkingSound, res::snd_batFlap);
  gm::SetSlot(self, kSlot_walkingLoops, 1.0);
  gm::SetSlot(self, kSlot_MoveCount, 0.0);
  gm::SetSlot(self, kSlot_CanBeCarried, 0.0);
  gm::SetSlot(self, kSlot_CanDie, 0.0);
  gm::SetSlot(self, kSlot_TriggersElevator, 0.0);
  gm::SetSlot(self, kSlot_TriggerSwitch, 0.0);
  gm::SetSlot(self, kSlot_BlockOwner, 0.0);
  gm::SetSlot(self, kSlot_shadowScale, 0.75);
  gm::SetSlot(self, kSlot_SlideToDeath, 0.0);
  gm::SetSlot(self, kSlot_LockedInPlace, 0.0);
  gm::SetSlot(self, kSlot_CustomMovement, 1.0);
  gm::SetSlot(self, kSlot_attackTimer, 0.0);
  gm::SetSlot(self, kSlot_attackVictim, gm::kNoone);
  gm::SetSlot(self, kSlot_attackCooldown, 0.0);
  gm::SetSlot(self, kSlot_attackOldFacing, gm::Value(gm::Self(self, kSlot_Facing)));
  gm::SetSlot(self, kSlot_vertOffset, 0.0);
  gm::SetSlot(self, kSlot_depthOffset, -4.0);
}

// Every bat starts a level resting, unable to attack for three seconds.
void ozl_Object_obj_mapBat_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBat_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  // Step starts no flight while MoveSteps is 0 or less.
  gm::SetSlot(self, kSlot_MoveSteps, StepsAtRoomSpeed(self, 32.0));
  gm::SetSlot(self, kSlot_stateTimer, 0.0);
  gm::SetSlot(self, kSlot_attackTimer, 0.0);
  gm::SetSlot(self, kSlot_attackVictim, gm::kNoone);
  gm::SetSlot(self, kSlot_attackCooldown, RoomSpeed(self) * 3.0);
  gm::SetSlot(self, kSlot_attackOldFacing, gm::Value(gm::Self(self, kSlot_Facing)));
}

// The order matters: the rest is counted down before the pounce is tested, and an attack begun in
// this step is carried on at once instead of a flight. The animation comes last, so it answers
// requests made anywhere above. An open menu halts all of it, timers included.
void ozl_Object_obj_mapBat_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBat_Step_0].name);
  if (MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);

  ScriptValue& cooldown = gm::Self(self, kSlot_attackCooldown);
  if (gm::Gt(gm::Real(cooldown), 0.0)) {
    gm::Put(cooldown, gm::Real(cooldown) - 1.0);
    if (gm::Le(gm::Real(cooldown), 0.0)) {
      gm::Put(cooldown, 0.0);
      gm::SetSlot(self, kSlot_vertOffset, 0.0);
      gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
    } else {
      // At 60 steps a second, a cooldown of 90 gives a lift of 16 + 1.5 = 17.5 pixels.
      gm::SetSlot(self, kSlot_vertOffset, kRestLift + gm::Real(cooldown) / RoomSpeed(self));
    }
  }
  const double figure = gm::Slot(self, kSlot_isoObject);
  // Only the drawn figure is raised; the bat's map position, which the reach test uses, stays as
  // it was. Screen y grows downward, hence the subtraction.
  if (IsLiveId(self, figure))
    gm::SetOn(figure, g_variable_y, gm::Slot(self, kSlot_isoY) - gm::Slot(self, kSlot_vertOffset));

  if (!InState(self, kGlobal_stateAttacking) && gm::Le(gm::Slot(self, kSlot_attackCooldown), 0.0)) {
    const double tile = gm::Slot(self, kSlot_currentTile);
    if (IsLiveId(self, tile)) {
      const double victim = FindVictim(self, tile);
      if (gm::Ne(victim, gm::kNoone) && CanPounce(self, victim)) StartAttack(self, other, victim);
    }
  }
  if (InState(self, kGlobal_stateAttacking)) {
    Attack(self, other);
  } else if (gm::Gt(gm::Slot(self, kSlot_AutoMove), 0.0) && gm::Eq(gm::Slot(self, kSlot_MoveCount), 0.0) &&
             gm::Gt(gm::Slot(self, kSlot_MoveSteps), 0.0) && gm::Le(gm::GlobalReal(kGlobal_WaitingTimer), 0.0)) {
    Fly(self, other);
  }
  ShakeOffStun(self);
  if (gm::Eq(gm::Slot(self, kSlot_UpdateAnimation), 1.0)) {
    ChooseAnimation(self, other);
    gm::SetSlot(self, kSlot_UpdateAnimation, 0.0);
  }
}

// In front of the heroine and of what she carries while it attacks.
void ozl_Object_obj_mapBat_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBat_Step_2].name);
  gm::Call(g_builtin_event_inherited, self, other);
  if (!InState(self, kGlobal_stateAttacking)) return;
  const double figure = gm::Slot(self, kSlot_isoObject);
  const double victim = gm::Slot(self, kSlot_attackVictim);
  if (!IsLiveId(self, figure) || !IsLiveId(self, victim)) return;
  DrawInFrontOf(self, gm::SlotOf(victim, kSlot_isoObject));
  const double carried = gm::SlotOf(victim, kSlot_ObjectCarried);
  if (!IsLiveId(self, carried)) return;
  const double carriedFigure = gm::SlotOf(carried, kSlot_isoObject);
  if (!IsLiveId(self, carriedFigure)) return;
  // A lower depth is drawn in front. If the heroine is at -100 the bat is at -101; something
  // carried at -105 takes it to -106, while one at -90 leaves it at -101.
  const double depth =
      std::min(gm::GetOn(figure, g_variable_depth).Real(), gm::GetOn(carriedFigure, g_variable_depth).Real() - 1.0);
  gm::SetOn(figure, g_variable_depth, depth);
}

// The bat takes no decisions through the common choice: its Step flies it.
void ozl_Object_obj_mapBat_Other_10(CInstance*, CInstance*) {
  // The inherited event is deliberately not called, so the parent's handling does not run for the
  // bat.
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapBat_Other_10].name);
}
