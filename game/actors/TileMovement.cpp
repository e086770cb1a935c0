// Moves on the board: starting a move toward destinationTile (with a jump over a height within
// reach), advancing it a step at a time with the half-way claim of the next square and what a
// refusal does, easing a stopped actor to its square's centre, the straight return to the
// nearest regeneration square, and whether an actor may decide in this step.
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// One square is 16 map units; an actor claims the next square once less than half of it remains.
constexpr double kSquare = 16;
constexpr double kHalfSquare = 8;
// A stopped actor closes this part of the way to its square's centre each step.
constexpr double kRecenterRate = 0.08;
// The figure of a returning actor is drawn this many pixels lower.
constexpr double kReturnOffset = 4;

double X(CInstance* self) { return Builtin(self, g_variable_x); }
double Y(CInstance* self) { return Builtin(self, g_variable_y); }
double TileX(double tile) { return BuiltinOf(tile, g_variable_x); }
double TileY(double tile) { return BuiltinOf(tile, g_variable_y); }

// Step 5 of a move: the end, once no steps are left.
void EndMoveWhenDone(CInstance* self) {
  // This runs after Enter, which may have changed MoveCount: a refusal that set it to 0 ends the
  // move in the same step, while a waiting returner held at 1 is left alone.
  if (gm::Gt(gm::Slot(self, kSlot_MoveCount), 0)) return;
  const double tile = gm::Slot(self, kSlot_currentTile);
  gm::SetSlot(self, kSlot_MoveCount, 0);
  // At rest all three square slots name the same square, the last one the actor entered, which
  // after a refusal is not the one it headed for.
  gm::SetSlot(self, kSlot_destinationTile, tile);
  gm::SetSlot(self, kSlot_previousTile, tile);
  // The cooldown counts finished moves, not steps: standing still does not shorten it.
  if (gm::Gt(gm::Slot(self, kSlot_PickupCooldown), 0))
    gm::SetSlot(self, kSlot_PickupCooldown, gm::Slot(self, kSlot_PickupCooldown) - 1);
  gm::SetSlot(self, kSlot_MoveDirection, kNoone);
  // Only a walking actor becomes idle here. A sliding, returning or regenerating one keeps its
  // state, and its stateTimer is not overwritten.
  if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateMoving)) {
    gm::SetSlot(self, kSlot_currentState, kStateIdle);
    const double pause = gm::Slot(self, kSlot_PauseTime);
    gm::SetSlot(self, kSlot_stateTimer, gm::Gt(pause, 0) ? pause : 0);
  }
}

bool SlidingToDeath(CInstance* self, double actor) {
  return gm::Eq(gm::SlotOf(actor, kSlot_currentState), kStateSliding) &&
         gm::Truth(gm::SlotOf(actor, kSlot_SlideToDeath));
}

// Step 4: the actor comes within half a square of tile, a square other than its own.
void Enter(CInstance* self, CInstance* other, double tile, double oldX, double oldY) {
  const double id = Id(self);
  const double current = RefVar(self, kSlot_currentTile);
  const double state = gm::Slot(self, kSlot_currentState);
  // Without BlockOwner the actor takes no part in ownership: it enters any square, walkable or
  // not, and neither claims nor releases one.
  if (!gm::Truth(gm::Slot(self, kSlot_BlockOwner))) {
    gm::SetSlot(self, kSlot_previousTile, gm::Slot(self, kSlot_currentTile));
    gm::SetSlot(self, kSlot_currentTile, tile);
    return;
  }
  double canEnter = gm::SlotOf(tile, kSlot_Walkable);
  // A regeneration square admits actors from the field and those returning or regenerating.
  if (gm::Truth(gm::SlotOf(tile, kSlot_RegenField))) {
    if ((!IsNoone(current) && gm::Truth(gm::SlotOf(current, kSlot_RegenField))) || gm::Eq(state, kStateRegenerating) ||
        gm::Eq(state, kStateReturning)) {
      canEnter = 1;
    }
  }
  const double owner = LiveIdOrNoone(self, gm::SlotOf(tile, kSlot_OwnedBy));
  if (IsNoone(owner) && Truncated(canEnter)) {
    // The old square is released only if this actor is its owner, so another actor's claim is not
    // wiped. GoToNearestRegen gives its square up at departure, so for a returner this is normally
    // skipped.
    if (!IsNoone(current) && gm::Eq(gm::SlotOf(current, kSlot_OwnedBy), id)) {
      gm::SetSlotOf(current, kSlot_OwnedBy, kNoone);
      gm::SetSlot(self, kSlot_previousTile, current);
    }
    gm::SetSlot(self, kSlot_currentTile, tile);
    gm::SetSlotOf(tile, kSlot_OwnedBy, id);
    // Regeneration starts on the claim, up to half a square before the centre; MoveCount is
    // untouched, so the actor still glides the rest of the way.
    if (gm::Eq(state, kStateReturning)) {
      gm::SetSlot(self, kSlot_currentState, kStateRegenerating);
      gm::SetSlot(self, kSlot_stateTimer, gm::Slot(self, kSlot_RegenTime));
      gm::SetSlot(self, kSlot_RegenOffset, 0);
    }
    return;
  }

  // Refused.
  if (gm::Eq(state, kStateReturning)) {
    // At 0 the next UpdateMovement would take the actor for stopped and drop its destination. With
    // 1 left, it reaches the square's centre, asks again in each step and so waits there until the
    // square is free.
    gm::SetSlot(self, kSlot_MoveCount, std::max(gm::Slot(self, kSlot_MoveCount), 1.0));
    return;
  }
  const double heroine = Global(kGlobal_PlayerID);
  if (Truncated(gm::Slot(self, kSlot_KillsPlayer)) && !IsNoone(owner) && gm::Eq(owner, heroine) &&
      !SlidingToDeath(self, id)) {
    // A killer walking into her square kills her and holds its place while she is there.
    KillObject(self, owner);
    // This takes back the step UpdateMovement has just written. MoveCount is not restored, so the
    // attempt still runs out, and EndMoveWhenDone then points destinationTile back at the actor's
    // own square.
    SetBuiltin(self, g_variable_x, oldX);
    SetBuiltin(self, g_variable_y, oldY);
    return;
  }
  if (!IsNoone(owner) && gm::Truth(gm::SlotOf(owner, kSlot_KillsPlayer)) && gm::Eq(id, heroine) &&
      !SlidingToDeath(self, owner)) {
    // She dies walking into a killer from the side it faces; from behind she is only refused.
    if (!gm::Script(kEntry_ozl_Script_IsBehindTarget, self, other, {owner}).True()) {
      KillObject(self, id);
      return;
    }
  }
  // The heroine stops at once and is eased back by RecenterWhenStopped. Any other actor keeps its
  // remaining steps and spends them walking back to its own square, turned round: facing 1 becomes
  // 3, and 3 becomes 5 - 4 = 1.
  if (gm::Ne(state, kStateSliding)) {
    if (gm::Eq(id, heroine)) {
      gm::SetSlot(self, kSlot_MoveCount, 0);
      gm::SetSlot(self, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
    } else {
      gm::SetSlot(self, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
      double facing = gm::Slot(self, kSlot_Facing) + 2;
      if (facing > 3) facing -= 4;
      gm::SetSlot(self, kSlot_Facing, facing);
      gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    }
    return;
  }
  gm::SetSlot(self, kSlot_MoveCount, 0);
  gm::SetSlot(self, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  // A deadly slide also takes the square's owner with it if that can die; there may be no owner
  // when the square is merely not walkable. Otherwise LockedInPlace is set, and
  // ObjectMayChooseAction answers no for as long as it stays set.
  if (gm::Truth(gm::Slot(self, kSlot_SlideToDeath))) {
    KillObject(self, id);
    if (!IsNoone(owner) && gm::Truth(gm::SlotOf(owner, kSlot_CanDie))) KillObject(self, owner);
  } else {
    gm::SetSlot(self, kSlot_LockedInPlace, 1);
  }
}

}  // namespace

ScriptValue* ozl_Script_SetupMoveToDestination(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                               ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetupMoveToDestination].name);
  (void)other, (void)argc, (void)args;
  // The caller must have set destinationTile before this. A slide takes SlidingSteps whatever the
  // distance or height, and gets no jump.
  const double state = gm::Slot(self, kSlot_currentState);
  if (gm::Eq(state, kStateSliding)) {
    gm::SetSlot(self, kSlot_MoveCount, gm::Slot(self, kSlot_SlidingSteps));
    return result;
  }
  double steps = gm::Slot(self, kSlot_MoveSteps);
  if (gm::Ne(state, kStateRegenerating)) {
    gm::SetSlot(self, kSlot_currentState, kStateMoving);
  } else {
    steps = 2 * steps;  // a regenerating actor moves at half speed
  }
  // Stored before the destination is checked; with no destination, UpdateMovement sets the count
  // back to 0 in its next step.
  gm::SetSlot(self, kSlot_MoveCount, steps);
  const double destination = RefVar(self, kSlot_destinationTile);
  if (IsNoone(destination)) return result;

  const double roomSpeed = RoomSpeed(self);
  const double distance = std::max(std::abs(TileX(destination) - X(self)), std::abs(TileY(destination) - Y(self)));
  // The steps follow the distance, so speed stays even when the actor starts off centre: with 40
  // steps a square, 12 units take 30. The cap of two squares' worth makes longer moves faster
  // instead of longer.
  double moveCount = std::min(steps * distance / kSquare, 2 * steps);
  const double current = RefVar(self, kSlot_currentTile);
  const double h =
      IsNoone(current) ? 0 : gm::SlotOf(destination, kSlot_elevation) - gm::SlotOf(current, kSlot_elevation);
  const double a = std::abs(h);
  // Height adds time on top of the cap: a difference of 5 at room speed 60 adds 10 steps, and at
  // room speed 30 it adds 5.
  moveCount += 2 * a * roomSpeed / 60;
  // UpdateMovement needs at least one step to move at all, and the jump below divides by a time
  // derived from this count.
  moveCount = std::max(std::floor(moveCount), 1.0);
  gm::SetSlot(self, kSlot_MoveCount, moveCount);

  const double maxStep = gm::Slot(self, kSlot_maxStepHeight), maxJump = gm::Slot(self, kSlot_maxJumpHeight);
  // Differences up to maxStepHeight are walked without a jump, and beyond maxJumpHeight no jump is
  // started, though the move itself still is. An actor whose JumpOffset is not 0 is already in a
  // jump and gets no second one.
  if (gm::Gt(maxJump, maxStep) && gm::Eq(gm::Slot(self, kSlot_JumpOffset), 0) && gm::Lt(maxStep, a) &&
      gm::Le(a, maxJump)) {
    // Time is counted in sixtieths of a second, so the arc is the same at any room speed. The
    // velocity solves -h = v * t + 0.5 * g * t * t, with up being negative: for h = 5, t = 40 and
    // gravity 0.25 it is (-5 - 200) / 40 = -5.125.
    const double t = moveCount * 60 / roomSpeed;
    const double velocity = (-h - 0.5 * Global(kGlobal_Gravity) * t * t) / t;
    gm::SetSlot(self, kSlot_JumpVelocity, velocity);
    const double sound = gm::Slot(self, h > 0 ? kSlot_jumpUpSound : kSlot_jumpDownSound);
    if (!IsNoone(sound)) PlaySound(self, kNoone, sound, 5, 0, 0.9 * gm::Slot(self, kSlot_volume));
  }
  return result;
}

ScriptValue* ozl_Script_UpdateMovement(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UpdateMovement].name);
  (void)argc, (void)args;
  // While the global wait runs nothing changes, not even MoveCount, so a move resumes where it
  // paused.
  if (gm::Gt(Global(kGlobal_WaitingTimer), 0)) return result;

  const double current = RefVar(self, kSlot_currentTile);
  const double destination = RefVar(self, kSlot_destinationTile);
  double moveCount = gm::Slot(self, kSlot_MoveCount);
  // Stopped, or held by a square that moves under the actor or ahead of it.
  if (gm::Le(moveCount, 0) || IsNoone(current) || IsNoone(destination) ||
      gm::Truth(gm::SlotOf(current, kSlot_InMotion)) || gm::Truth(gm::SlotOf(destination, kSlot_InMotion))) {
    gm::SetSlot(self, kSlot_MoveCount, 0);
    gm::SetSlot(self, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
    gm::SetSlot(self, kSlot_previousTile, gm::Slot(self, kSlot_currentTile));
    gm::SetSlot(self, kSlot_MoveDirection, kNoone);
    if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateMoving)) {
      gm::SetSlot(self, kSlot_currentState, kStateIdle);
      gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    }
    gm::Script(kEntry_ozl_Script_RecenterWhenStopped, self, other);
    return result;
  }

  const double oldX = X(self), oldY = Y(self);
  const double destX = TileX(destination), destY = TileY(destination);
  const double dx = destX - oldX, dy = destY - oldY;
  // A count below 1 would make the division below overshoot: with 0.5 left, the step would be
  // twice the remaining way.
  if (moveCount < 1) moveCount = 1;
  // The step is worked out anew from where the actor is now, so it still arrives on time after
  // being put back or given another destination.
  const double sx = dx / moveCount, sy = dy / moveCount;
  moveCount -= 1;
  gm::SetSlot(self, kSlot_MoveCount, moveCount);
  SetBuiltin(self, g_variable_x, oldX + sx);
  SetBuiltin(self, g_variable_y, oldY + sy);
  double tile = kNoone;
  // The distance is the one before this step. Over 16 units in 8 steps it reads 16, 14, 12, 10, 8,
  // 6, so the claim comes in the sixth step, because 8 is not less than 8.
  if (std::abs(dx) < kHalfSquare && std::abs(dy) < kHalfSquare) tile = destination;
  if (gm::Le(moveCount, 0)) {
    gm::SetSlot(self, kSlot_MoveCount, 0);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    // The last step lands exactly on the centre, whatever rounding has built up, and asks for the
    // square even if the half-way test did not.
    tile = destination;
    SetBuiltin(self, g_variable_x, destX);
    SetBuiltin(self, g_variable_y, destY);
  }
  // Enter comes after the position and MoveCount are stored because it may overwrite both. Once a
  // claim succeeds the squares match and it is not called again; after a refusal that keeps the
  // destination, it is tried again each step.
  if (!IsNoone(tile) && gm::Ne(tile, gm::Slot(self, kSlot_currentTile))) Enter(self, other, tile, oldX, oldY);
  EndMoveWhenDone(self);
  return result;
}

ScriptValue* ozl_Script_RecenterWhenStopped(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                            ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_RecenterWhenStopped].name);
  (void)other, (void)argc, (void)args;
  const double tile = RefVar(self, kSlot_currentTile);
  if (!gm::Eq(gm::Slot(self, kSlot_MoveCount), 0) || !IsNoone(RefVar(self, kSlot_CarriedBy)) || IsNoone(tile))
    return result;
  const int facing = DirectionIndex(gm::Slot(self, kSlot_Facing));
  // An unknown facing gives a zero vector, so the product below is 0 and the heroine is eased to
  // the centre like the others.
  const double fx = facing < 0 ? 0 : kXDir[facing], fy = facing < 0 ? 0 : kYDir[facing];
  const double x = X(self), y = Y(self);
  const double cx = TileX(tile) - x, cy = TileY(tile) - y;
  // She stays where she stopped past her square's centre while she faces on: the centre is behind her.
  if (!IsHeroine(self) || gm::Ge(fx * cx + fy * cy, 0)) {
    // The pull weakens as the gap closes: 8 units away becomes 7.36, then about 6.77.
    SetBuiltin(self, g_variable_x, x + kRecenterRate * cx);
    SetBuiltin(self, g_variable_y, y + kRecenterRate * cy);
  }
  return result;
}

ScriptValue* ozl_Script_GoToNearestRegen(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GoToNearestRegen].name);
  (void)other, (void)argc, (void)args;
  // The answer is 1 if the actor sets off and 0 if not. The test relies on the numeric order of
  // the states: from kStateReturning upward an actor is not sent.
  if (!Truncated(gm::Slot(self, kSlot_CanRegenerate)) || !gm::Lt(gm::Slot(self, kSlot_currentState), kStateReturning)) {
    return gm::Return(result, 0);
  }
  const double regen =
      LiveIdOrNoone(self, gm::CallReal(g_builtin_instance_nearest, self, self, {X(self), Y(self), res::obj_regenTile}));
  if (IsNoone(regen)) return gm::Return(result, 0);
  // One straight move of MoveSteps steps however far: the squares in between are not claimed.
  gm::SetSlot(self, kSlot_currentState, kStateReturning);
  gm::SetSlot(self, kSlot_destinationTile, regen);
  gm::SetSlot(self, kSlot_previousTile, gm::Slot(self, kSlot_currentTile));
  gm::SetSlot(self, kSlot_MoveCount, gm::Slot(self, kSlot_MoveSteps));
  gm::SetSlot(self, kSlot_RegenOffset, kReturnOffset);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  const double tile = RefVar(self, kSlot_currentTile);
  // The square is freed at departure so others can use it meanwhile. currentTile stays set, since
  // UpdateMovement stops an actor that has none.
  if (!IsNoone(tile) && gm::Eq(gm::SlotOf(tile, kSlot_OwnedBy), Id(self))) gm::SetSlotOf(tile, kSlot_OwnedBy, kNoone);
  return gm::Return(result, 1);
}

ScriptValue* ozl_Script_ObjectMayChooseAction(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                              ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ObjectMayChooseAction].name);
  (void)other, (void)argc, (void)args;
  const auto answer = [&](bool may) { return gm::Return(result, may ? 1 : 0); };
  if (gm::Gt(Global(kGlobal_WaitingTimer), 0) || Truncated(gm::Slot(self, kSlot_LockedInPlace))) return answer(false);
  if (gm::Truth(Global(kGlobal_ExitTriggered)) || gm::Truth(gm::Slot(self, kSlot_CustomMovement))) return answer(false);
  const double tile = RefVar(self, kSlot_currentTile);
  if (IsNoone(tile) || gm::Truth(gm::SlotOf(tile, kSlot_InMotion))) return answer(false);
  const double state = gm::Slot(self, kSlot_currentState);
  for (const double held : {kStateAttacked, kStateStunned, kStateDying, kStateDead}) {
    if (gm::Eq(state, held)) return answer(false);
  }
  // The offset must be strictly above the limit; an equal one still answers no. The last test also
  // refuses any state numbered above kStateDying that the list does not name.
  if (!gm::Gt(gm::Slot(self, kSlot_JumpOffset), gm::Slot(self, kSlot_JumpInputLimit)) ||
      !IsNoone(RefVar(self, kSlot_CarriedBy)) || !gm::Lt(state, kStateDying)) {
    return answer(false);
  }
  const double moveCount = gm::Slot(self, kSlot_MoveCount);
  if (gm::Eq(moveCount, 0)) return answer(true);
  // In mid-move a new choice is allowed only near the centre of currentTile, on both axes. As that
  // slot changes half-way, this covers the start of a move from the old square and its end on the
  // new one. A slide must finish first.
  const double limit = gm::Slot(self, kSlot_CenterInputLimit);
  return answer(gm::Gt(moveCount, 0) && gm::Ne(state, kStateSliding) &&
                gm::Le(std::abs(X(self) - TileX(tile)), limit) && gm::Le(std::abs(Y(self) - TileY(tile)), limit));
}
