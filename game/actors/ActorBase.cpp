// The actor base object: its variables and their defaults, the Room Start that puts an actor on
// its square with its figure and shadow, the Destroy that takes them away and the Draw of an
// actor made visible.
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// How far from a square's centre, on each axis, an actor may be placed and still start on it.
constexpr double kStartReach = 8;

// The actor's starting square: the square of the regular family it was placed on, or else the
// nearest square of any kind that an actor may start on (noone when the room has none).
double FindStartTile(CInstance* self, double x, double y) {
  // instance_nearest measures from the given point to each square's origin, so the nearest one may
  // still be far away, hence the reach test. The test is a box, not a circle: with a square at
  // (100, 100), an actor at (108, 92) starts on it, while one at (109, 100) goes on to the wider
  // search.
  double start = gm::CallReal(g_builtin_instance_nearest, self, self, {x, y, res::obj_mapSquare});
  if (!IsNoone(start) && (std::abs(x - BuiltinOf(start, g_variable_x)) > kStartReach ||
                          std::abs(y - BuiltinOf(start, g_variable_y)) > kStartReach)) {
    start = kNoone;
  }
  if (!IsNoone(start)) return start;
  start = gm::CallReal(g_builtin_instance_nearest, self, self, {x, y, res::obj_mapSquare});
  // The regular square, even out of reach, is the one to beat here. distance_to_object measures
  // from the edge of the actor's bounding box, not from its origin, so several squares touching
  // the actor can all be at distance 0. The strict comparison then keeps the earlier one, which
  // makes the order of this list matter.
  for (const int object : {res::obj_mapFiller, res::obj_regenTile, res::obj_trackSquare}) {
    const double candidate = gm::CallReal(g_builtin_instance_nearest, self, self, {x, y, object});
    if (IsNoone(candidate)) continue;
    const double toCandidate = gm::CallReal(g_builtin_distance_to_object, self, self, {candidate});
    const double toStart = gm::CallReal(g_builtin_distance_to_object, self, self, {start});
    if (toCandidate < toStart) start = candidate;
  }
  return start;
}

}  // namespace

// The inherited Create runs first, so the defaults below win over whatever it set for the same
// slots. Noone stands for "none yet" in every slot that refers to an instance, a sound or a
// direction, because 0 is a real direction and a real asset number.
void ozl_Object_obj_mapEnemy_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  // Room Start creates a figure or a shadow only while its slot holds noone, and Destroy skips a
  // slot that does.
  gm::SetSlot(self, kSlot_isoObject, kNoone);
  gm::SetSlot(self, kSlot_isoShadow, kNoone);
  gm::SetSlot(self, kSlot_MoveCount, 0);
  gm::SetSlot(self, kSlot_MoveSteps, 64);
  // Provisional: Room Start replaces it with a count scaled to the room's speed.
  gm::SetSlot(self, kSlot_SlidingSteps, 8);
  gm::SetSlot(self, kSlot_MoveBackAndForthOnly, 0);
  gm::SetSlot(self, kSlot_MoveDirection, kNoone);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  gm::SetSlot(self, kSlot_DesiredFacing, 0);
  gm::SetSlot(self, kSlot_AutoMove, 1);
  gm::SetSlot(self, kSlot_BlockOwner, 1);
  gm::SetSlot(self, kSlot_Facing, 2);
  gm::SetSlot(self, kSlot_StartTile, kNoone);
  gm::SetSlot(self, kSlot_currentTile, kNoone);
  gm::SetSlot(self, kSlot_previousTile, kNoone);
  gm::SetSlot(self, kSlot_destinationTile, kNoone);
  // Room Start creates the figure from this object, so another kind has to be set before then.
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_defaultObject);
  gm::SetSlot(self, kSlot_isoElevation, 0);
  gm::SetSlot(self, kSlot_CanBeCarried, 0);
  gm::SetSlot(self, kSlot_PickupFromBehindOnly, 0);
  gm::SetSlot(self, kSlot_CarriedBy, kNoone);
  // 1 while being lifted, -1 while being set down and 0 at rest. A carrier may move or start a
  // set-down only while its load is at 0.
  gm::SetSlot(self, kSlot_PickupDirection, 0);
  gm::SetSlot(self, kSlot_CarryHeightOffset, 0);
  gm::SetSlot(self, kSlot_CarryHeightTarget, 0);
  gm::SetSlot(self, kSlot_PickupCooldown, 0);
  gm::SetSlot(self, kSlot_CanCarryObjects, 0);
  gm::SetSlot(self, kSlot_ObjectCarried, kNoone);
  gm::SetSlot(self, kSlot_CarryHeight, 40);
  gm::SetSlot(self, kSlot_PickupRate, 0.15);
  gm::SetSlot(self, kSlot_PreferJump, 0);
  gm::SetSlot(self, kSlot_PreferGrass, 0);
  gm::SetSlot(self, kSlot_PreferTrack, 0);
  gm::SetSlot(self, kSlot_JumpOffset, 0);
  gm::SetSlot(self, kSlot_JumpVelocity, 0);
  gm::SetSlot(self, kSlot_CanSlide, 0);
  gm::SetSlot(self, kSlot_CanDie, 1);
  gm::SetSlot(self, kSlot_ExplodeOnDeath, 0);
  gm::SetSlot(self, kSlot_DieOnNextUpdate, 0);
  gm::SetSlot(self, kSlot_CanRegenerate, 0);
  gm::SetSlot(self, kSlot_RegenTime, 640);
  gm::SetSlot(self, kSlot_RegenOffset, 4);
  gm::SetSlot(self, kSlot_PauseTime, 0);
  gm::SetSlot(self, kSlot_KillsPlayer, 1);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  gm::SetSlot(self, kSlot_PutDownCounter, 0);
  gm::SetSlot(self, kSlot_PickUpCounter, 0);
  gm::SetSlot(self, kSlot_LockedInPlace, 0);
  // Counted in steps, not seconds. An idle actor makes no decision of its own until this is 0.
  gm::SetSlot(self, kSlot_stateTimer, 0);
  gm::SetSlot(self, kSlot_JumpVelocityCalc, 0);
  gm::SetSlot(self, kSlot_shadowScale, 1);
  gm::SetSlot(self, kSlot_idleSound, kNoone);
  gm::SetSlot(self, kSlot_walkingSound, kNoone);
  gm::SetSlot(self, kSlot_jumpUpSound, kNoone);
  gm::SetSlot(self, kSlot_jumpDownSound, kNoone);
  gm::SetSlot(self, kSlot_landingSound, kNoone);
  gm::SetSlot(self, kSlot_deathSound, kNoone);
  gm::SetSlot(self, kSlot_pickupSound, kNoone);
  gm::SetSlot(self, kSlot_dropSound, kNoone);
  gm::SetSlot(self, kSlot_activeIdleSound, kNoone);
  gm::SetSlot(self, kSlot_activeWalkingSound, kNoone);
  gm::SetSlot(self, kSlot_activeEatingSound, kNoone);
  gm::SetSlot(self, kSlot_activeDropSound, kNoone);
  // Silent until the first Step works out the volume from the room and the distance to the
  // heroine.
  gm::SetSlot(self, kSlot_volume, 0);
  // Noone leaves the choice to the decision. A direction from 0 to 3 overrides it, but only when
  // that neighbour may be entered.
  gm::SetSlot(self, kSlot_forcedDirection, kNoone);
  gm::SetSlot(self, kSlot_bonusValue, 100);
  gm::SetSlot(self, kSlot_SlideToDeath, 1);
  gm::SetSlot(self, kSlot_CustomMovement, 0);
  gm::SetSlot(self, kSlot_depthOffset, -2);
  gm::SetSlot(self, kSlot_tileCheckOffset, 12);
  // With the step and jump heights equal, no neighbour counts as a jump: one more than 4 away in
  // height is refused before it could be one. A jumping actor needs maxJumpHeight above
  // maxStepHeight.
  gm::SetSlot(self, kSlot_maxStepHeight, 4);
  gm::SetSlot(self, kSlot_maxJumpHeight, 4);
  gm::SetSlot(self, kSlot_maxScale, 1);
  gm::SetSlot(self, kSlot_CenterInputLimit, 5);
  // Height above the ground is negative in JumpOffset, so -2 is two units up. The heroine can
  // break off a move only while she is lower than that.
  gm::SetSlot(self, kSlot_JumpInputLimit, -2);
  // Declared for every actor and set by several kinds, though nothing reads them.
  gm::SetSlot(self, kSlot_TriggersElevator, 1);
  gm::SetSlot(self, kSlot_TriggerSwitch, 0);
  gm::SetSlot(self, kSlot_walkingLoops, 1);
}

// The order matters: the square gives the position and elevation, these give the figure's place
// and depth, and the shadow takes its depth from the figure. State and facing are reset here too,
// so values set before Room Start are lost for those slots.
void ozl_Object_obj_mapEnemy_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Other_4].name);
  const double id = Id(self);
  double x = Builtin(self, g_variable_x), y = Builtin(self, g_variable_y);
  const double start = FindStartTile(self, x, y);
  gm::SetSlot(self, kSlot_StartTile, start);
  // A room without squares leaves the actor where it was placed, on no square.
  double groundElevation = 0;
  if (!IsNoone(start)) {
    groundElevation = gm::SlotOf(start, kSlot_elevation);
    gm::SetSlot(self, kSlot_isoElevation, groundElevation);
    // The actor is moved exactly onto the square's origin, and x and y are read again so that the
    // projection and depth below use the new position.
    SetBuiltin(self, g_variable_x, BuiltinOf(start, g_variable_x));
    SetBuiltin(self, g_variable_y, BuiltinOf(start, g_variable_y));
    x = Builtin(self, g_variable_x);
    y = Builtin(self, g_variable_y);
  }
  const double isoX = MapToIsoX(self, x, y), isoY = MapToIsoY(self, x, y, 0);
  gm::SetSlot(self, kSlot_isoX, isoX);
  gm::SetSlot(self, kSlot_isoY, isoY);
  // All three squares agree while an actor stands still; a move later makes the destination
  // differ.
  gm::SetSlot(self, kSlot_currentTile, start);
  gm::SetSlot(self, kSlot_previousTile, start);
  gm::SetSlot(self, kSlot_destinationTile, start);

  // An actor that already has a figure keeps it, so running this event again does not leave a
  // second one behind.
  if (IsNoone(gm::Slot(self, kSlot_isoObject))) {
    const double figure =
        gm::CallReal(g_builtin_instance_create, self, other, {isoX, isoY, gm::Slot(self, kSlot_isoObjectType)});
    gm::SetSlot(self, kSlot_isoObject, figure);
    // The link back from the figure to the actor that owns it.
    gm::SetSlotOf(figure, kSlot_Parent, id);
  }
  const double figure = RefVar(self, kSlot_isoObject);
  SetBuiltinOf(self, figure, g_variable_depth,
               MapToIsoDepth(self, x, y, groundElevation, gm::Slot(self, kSlot_depthOffset)));
  gm::SetSlot(self, kSlot_MoveCount, 0);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  // Claiming the square keeps other actors out, since the decision refuses a neighbour with a live
  // owner other than the heroine. An actor whose BlockOwner is not 1 stands here without being
  // noticed by that test.
  if (gm::Eq(gm::Slot(self, kSlot_BlockOwner), 1) && !IsNoone(start)) gm::SetSlotOf(start, kSlot_OwnedBy, id);
  gm::SetSlot(self, kSlot_currentState, kStateIdle);
  gm::SetSlot(self, kSlot_desiredState, kStateIdle);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);

  if (IsNoone(gm::Slot(self, kSlot_isoShadow))) {
    gm::SetSlot(self, kSlot_isoShadow,
                gm::CallReal(g_builtin_instance_create, self, other, {isoX, isoY, res::obj_dropShadow}));
  }
  const double shadow = RefVar(self, kSlot_isoShadow);
  if (!IsNoone(shadow)) {
    // A greater depth is drawn earlier, so one more than the figure's puts the shadow just behind
    // it.
    SetBuiltinOf(self, shadow, g_variable_depth, BuiltinOf(figure, g_variable_depth) + 1);
    SetBuiltinOf(self, shadow, g_variable_image_alpha, 0.5);
    SetBuiltinOf(self, shadow, g_variable_image_xscale, gm::Slot(self, kSlot_shadowScale));
    SetBuiltinOf(self, shadow, g_variable_image_yscale, gm::Slot(self, kSlot_shadowScale));
  }
  gm::SetSlot(self, kSlot_Facing, 2);
  // Keeps a slide equally long in time at any room speed: 8 steps at 60 a second, 4 at 30.
  gm::SetSlot(self, kSlot_SlidingSteps, 8 * (RoomSpeed(self) / 60));
  gm::SetSlot(self, kSlot_maxScale, 1);
}

// The figure and shadow are instances of their own and would stay in the room after the actor is
// gone.
void ozl_Object_obj_mapEnemy_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Destroy_0].name);
  for (const int slot : {kSlot_isoObject, kSlot_isoShadow}) {
    const double target = RefVar(self, slot);
    if (IsNoone(target)) continue;
    CInstance* withSelf = self;
    CInstance* withOther = other;
    // instance_destroy acts on the instance it runs as, so it has to be called from inside the
    // With, or the actor itself would be the target.
    gm::With(target, withSelf, withOther,
             [](CInstance* instance, CInstance* caller) { gm::Call(g_builtin_instance_destroy, instance, caller); });
  }
}

void ozl_Object_obj_mapEnemy_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Draw_0].name);
  // An actor riding on its carrier is not drawn.
  if (IsNoone(RefVar(self, kSlot_CarriedBy)) || gm::Ne(gm::Slot(self, kSlot_PickupDirection), 0)) {
    // An object with a Draw event gets no default drawing, hence the explicit draw_self. A carried
    // actor is still drawn while it is being lifted or set down, when PickupDirection is not 0.
    gm::Call(g_builtin_draw_self, self, other);
  }
}
