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
  if (gm::Gt(Var(self, kSlot_MoveCount), 0)) return;
  const double tile = Var(self, kSlot_currentTile);
  SetVar(self, kSlot_MoveCount, 0);
  SetVar(self, kSlot_destinationTile, tile);
  SetVar(self, kSlot_previousTile, tile);
  if (gm::Gt(Var(self, kSlot_PickupCooldown), 0)) SetVar(self, kSlot_PickupCooldown, Var(self, kSlot_PickupCooldown) - 1);
  SetVar(self, kSlot_MoveDirection, kNoone);
  if (gm::Eq(Var(self, kSlot_currentState), kStateMoving)) {
    SetVar(self, kSlot_currentState, kStateIdle);
    const double pause = Var(self, kSlot_PauseTime);
    SetVar(self, kSlot_stateTimer, gm::Gt(pause, 0) ? pause : 0);
  }
}

bool SlidingToDeath(CInstance* self, double actor) {
  return gm::Eq(VarOf(actor, kSlot_currentState), kStateSliding) && gm::Truth(VarOf(actor, kSlot_SlideToDeath));
}

// Step 4: the actor comes within half a square of tile, a square other than its own.
void Enter(CInstance* self, CInstance* other, double tile, double oldX, double oldY) {
  const double id = Id(self);
  const double current = RefVar(self, kSlot_currentTile);
  const double state = Var(self, kSlot_currentState);
  if (!gm::Truth(Var(self, kSlot_BlockOwner))) {
    SetVar(self, kSlot_previousTile, Var(self, kSlot_currentTile));
    SetVar(self, kSlot_currentTile, tile);
    return;
  }
  double canEnter = VarOf(tile, kSlot_Walkable);
  // A regeneration square admits actors from the field and those returning or regenerating.
  if (gm::Truth(VarOf(tile, kSlot_RegenField))) {
    if ((!IsNoone(current) && gm::Truth(VarOf(current, kSlot_RegenField))) || gm::Eq(state, kStateRegenerating) ||
        gm::Eq(state, kStateReturning)) {
      canEnter = 1;
    }
  }
  const double owner = Live(self, VarOf(tile, kSlot_OwnedBy));
  if (IsNoone(owner) && Truncated(canEnter)) {
    if (!IsNoone(current) && gm::Eq(VarOf(current, kSlot_OwnedBy), id)) {
      SetVarOf(current, kSlot_OwnedBy, kNoone);
      SetVar(self, kSlot_previousTile, current);
    }
    SetVar(self, kSlot_currentTile, tile);
    SetVarOf(tile, kSlot_OwnedBy, id);
    if (gm::Eq(state, kStateReturning)) {
      SetVar(self, kSlot_currentState, kStateRegenerating);
      SetVar(self, kSlot_stateTimer, Var(self, kSlot_RegenTime));
      SetVar(self, kSlot_RegenOffset, 0);
    }
    return;
  }

  // Refused.
  if (gm::Eq(state, kStateReturning)) {
    SetVar(self, kSlot_MoveCount, std::max(Var(self, kSlot_MoveCount), 1.0));
    return;
  }
  const double heroine = Global(kGlobal_PlayerID);
  if (Truncated(Var(self, kSlot_KillsPlayer)) && !IsNoone(owner) && gm::Eq(owner, heroine) &&
      !SlidingToDeath(self, id)) {
    // A killer walking into her square kills her and holds its place while she is there.
    KillObject(self, owner);
    SetBuiltin(self, g_variable_x, oldX);
    SetBuiltin(self, g_variable_y, oldY);
    return;
  }
  if (!IsNoone(owner) && gm::Truth(VarOf(owner, kSlot_KillsPlayer)) && gm::Eq(id, heroine) &&
      !SlidingToDeath(self, owner)) {
    // She dies walking into a killer from the side it faces; from behind she is only refused.
    if (!gm::Script(kEntry_ozl_Script_IsBehindTarget, self, other, {owner}).True()) {
      KillObject(self, id);
      return;
    }
  }
  if (gm::Ne(state, kStateSliding)) {
    if (gm::Eq(id, heroine)) {
      SetVar(self, kSlot_MoveCount, 0);
      SetVar(self, kSlot_destinationTile, Var(self, kSlot_currentTile));
    } else {
      SetVar(self, kSlot_destinationTile, Var(self, kSlot_currentTile));
      double facing = Var(self, kSlot_Facing) + 2;
      if (facing > 3) facing -= 4;
      SetVar(self, kSlot_Facing, facing);
      SetVar(self, kSlot_UpdateAnimation, 1);
    }
    return;
  }
  SetVar(self, kSlot_MoveCount, 0);
  SetVar(self, kSlot_destinationTile, Var(self, kSlot_currentTile));
  SetVar(self, kSlot_UpdateAnimation, 1);
  if (gm::Truth(Var(self, kSlot_SlideToDeath))) {
    KillObject(self, id);
    if (!IsNoone(owner) && gm::Truth(VarOf(owner, kSlot_CanDie))) KillObject(self, owner);
  } else {
    SetVar(self, kSlot_LockedInPlace, 1);
  }
}

}  // namespace

ScriptValue* ozl_Script_SetupMoveToDestination(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                               ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetupMoveToDestination].name);
  (void)other, (void)argc, (void)args;
  const double state = Var(self, kSlot_currentState);
  if (gm::Eq(state, kStateSliding)) {
    SetVar(self, kSlot_MoveCount, Var(self, kSlot_SlidingSteps));
    return result;
  }
  double steps = Var(self, kSlot_MoveSteps);
  if (gm::Ne(state, kStateRegenerating)) {
    SetVar(self, kSlot_currentState, kStateMoving);
  } else {
    steps = 2 * steps;  // a regenerating actor moves at half speed
  }
  SetVar(self, kSlot_MoveCount, steps);
  const double destination = RefVar(self, kSlot_destinationTile);
  if (IsNoone(destination)) return result;

  const double roomSpeed = RoomSpeed(self);
  const double distance = std::max(std::abs(TileX(destination) - X(self)), std::abs(TileY(destination) - Y(self)));
  double moveCount = std::min(steps * distance / kSquare, 2 * steps);
  const double current = RefVar(self, kSlot_currentTile);
  const double h = IsNoone(current) ? 0 : VarOf(destination, kSlot_elevation) - VarOf(current, kSlot_elevation);
  const double a = std::abs(h);
  moveCount += 2 * a * roomSpeed / 60;
  moveCount = std::max(std::floor(moveCount), 1.0);
  SetVar(self, kSlot_MoveCount, moveCount);

  const double maxStep = Var(self, kSlot_maxStepHeight), maxJump = Var(self, kSlot_maxJumpHeight);
  if (gm::Gt(maxJump, maxStep) && gm::Eq(Var(self, kSlot_JumpOffset), 0) && gm::Lt(maxStep, a) && gm::Le(a, maxJump)) {
    const double t = moveCount * 60 / roomSpeed;
    const double velocity = (-h - 0.5 * Global(kGlobal_Gravity) * t * t) / t;
    SetVar(self, kSlot_JumpVelocity, velocity);
    const double sound = Var(self, h > 0 ? kSlot_jumpUpSound : kSlot_jumpDownSound);
    if (!IsNoone(sound)) PlaySound(self, kNoone, sound, 5, 0, 0.9 * Var(self, kSlot_volume));
  }
  return result;
}

ScriptValue* ozl_Script_UpdateMovement(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UpdateMovement].name);
  (void)argc, (void)args;
  if (gm::Gt(Global(kGlobal_WaitingTimer), 0)) return result;

  const double current = RefVar(self, kSlot_currentTile);
  const double destination = RefVar(self, kSlot_destinationTile);
  double moveCount = Var(self, kSlot_MoveCount);
  // Stopped, or held by a square that moves under the actor or ahead of it.
  if (gm::Le(moveCount, 0) || IsNoone(current) || IsNoone(destination) || gm::Truth(VarOf(current, kSlot_InMotion)) ||
      gm::Truth(VarOf(destination, kSlot_InMotion))) {
    SetVar(self, kSlot_MoveCount, 0);
    SetVar(self, kSlot_destinationTile, Var(self, kSlot_currentTile));
    SetVar(self, kSlot_previousTile, Var(self, kSlot_currentTile));
    SetVar(self, kSlot_MoveDirection, kNoone);
    if (gm::Eq(Var(self, kSlot_currentState), kStateMoving)) {
      SetVar(self, kSlot_currentState, kStateIdle);
      SetVar(self, kSlot_UpdateAnimation, 1);
    }
    gm::Script(kEntry_ozl_Script_RecenterWhenStopped, self, other);
    return result;
  }

  const double oldX = X(self), oldY = Y(self);
  const double destX = TileX(destination), destY = TileY(destination);
  const double dx = destX - oldX, dy = destY - oldY;
  if (moveCount < 1) moveCount = 1;
  const double sx = dx / moveCount, sy = dy / moveCount;
  moveCount -= 1;
  SetVar(self, kSlot_MoveCount, moveCount);
  SetBuiltin(self, g_variable_x, oldX + sx);
  SetBuiltin(self, g_variable_y, oldY + sy);
  double tile = kNoone;
  if (std::abs(dx) < kHalfSquare && std::abs(dy) < kHalfSquare) tile = destination;
  if (gm::Le(moveCount, 0)) {
    SetVar(self, kSlot_MoveCount, 0);
    SetVar(self, kSlot_UpdateAnimation, 1);
    tile = destination;
    SetBuiltin(self, g_variable_x, destX);
    SetBuiltin(self, g_variable_y, destY);
  }
  if (!IsNoone(tile) && gm::Ne(tile, Var(self, kSlot_currentTile))) Enter(self, other, tile, oldX, oldY);
  EndMoveWhenDone(self);
  return result;
}

ScriptValue* ozl_Script_RecenterWhenStopped(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                            ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_RecenterWhenStopped].name);
  (void)other, (void)argc, (void)args;
  const double tile = RefVar(self, kSlot_currentTile);
  if (!gm::Eq(Var(self, kSlot_MoveCount), 0) || !IsNoone(RefVar(self, kSlot_CarriedBy)) || IsNoone(tile)) return result;
  const int facing = DirectionIndex(Var(self, kSlot_Facing));
  const double fx = facing < 0 ? 0 : kXDir[facing], fy = facing < 0 ? 0 : kYDir[facing];
  const double x = X(self), y = Y(self);
  const double cx = TileX(tile) - x, cy = TileY(tile) - y;
  // She stays where she stopped past her square's centre while she faces on: the centre is behind her.
  if (!IsHeroine(self) || gm::Ge(fx * cx + fy * cy, 0)) {
    SetBuiltin(self, g_variable_x, x + kRecenterRate * cx);
    SetBuiltin(self, g_variable_y, y + kRecenterRate * cy);
  }
  return result;
}

ScriptValue* ozl_Script_GoToNearestRegen(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GoToNearestRegen].name);
  (void)other, (void)argc, (void)args;
  if (!Truncated(Var(self, kSlot_CanRegenerate)) || !gm::Lt(Var(self, kSlot_currentState), kStateReturning)) {
    return gm::Return(result, 0);
  }
  const double regen = Live(self, gm::CallReal(g_builtin_instance_nearest, self, self, {X(self), Y(self), res::obj_regenTile}));
  if (IsNoone(regen)) return gm::Return(result, 0);
  // One straight move of MoveSteps steps however far: the squares in between are not claimed.
  SetVar(self, kSlot_currentState, kStateReturning);
  SetVar(self, kSlot_destinationTile, regen);
  SetVar(self, kSlot_previousTile, Var(self, kSlot_currentTile));
  SetVar(self, kSlot_MoveCount, Var(self, kSlot_MoveSteps));
  SetVar(self, kSlot_RegenOffset, kReturnOffset);
  SetVar(self, kSlot_UpdateAnimation, 1);
  const double tile = RefVar(self, kSlot_currentTile);
  if (!IsNoone(tile) && gm::Eq(VarOf(tile, kSlot_OwnedBy), Id(self))) SetVarOf(tile, kSlot_OwnedBy, kNoone);
  return gm::Return(result, 1);
}

ScriptValue* ozl_Script_ObjectMayChooseAction(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                              ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ObjectMayChooseAction].name);
  (void)other, (void)argc, (void)args;
  const auto answer = [&](bool may) { return gm::Return(result, may ? 1 : 0); };
  if (gm::Gt(Global(kGlobal_WaitingTimer), 0) || Truncated(Var(self, kSlot_LockedInPlace))) return answer(false);
  if (gm::Truth(Global(kGlobal_ExitTriggered)) || gm::Truth(Var(self, kSlot_CustomMovement))) return answer(false);
  const double tile = RefVar(self, kSlot_currentTile);
  if (IsNoone(tile) || gm::Truth(VarOf(tile, kSlot_InMotion))) return answer(false);
  const double state = Var(self, kSlot_currentState);
  for (const double held : {kStateAttacked, kStateStunned, kStateDying, kStateDead}) {
    if (gm::Eq(state, held)) return answer(false);
  }
  if (!gm::Gt(Var(self, kSlot_JumpOffset), Var(self, kSlot_JumpInputLimit)) || !IsNoone(RefVar(self, kSlot_CarriedBy)) ||
      !gm::Lt(state, kStateDying)) {
    return answer(false);
  }
  const double moveCount = Var(self, kSlot_MoveCount);
  if (gm::Eq(moveCount, 0)) return answer(true);
  const double limit = Var(self, kSlot_CenterInputLimit);
  return answer(gm::Gt(moveCount, 0) && gm::Ne(state, kStateSliding) &&
                gm::Le(std::abs(X(self) - TileX(tile)), limit) && gm::Le(std::abs(Y(self) - TileY(tile)), limit));
}
