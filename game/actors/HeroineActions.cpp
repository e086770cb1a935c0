// The heroine's decision (her User Defined 0): the held directions become a facing and a step
// to the next square, and the latched action lifts, sets down, launches, throws or shoves. She
// only writes wishes here (DesiredFacing, DesiredMoveDirection); the actor base moves her.
#include <cmath>

#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

constexpr int kDirections = 4;
// Lifting and setting down reach a square at most this many height units above or below hers.
constexpr double kCarryReach = 6.0;
// A shoved actor is put this far (as a share of a square) from its square toward the next one.
constexpr double kShoveShare = 0.6;

// The difference is absolute, so a limit holds alike upward and downward: heights 12 and 18 give 6
// either way, which is still within kCarryReach.
double HeightBetween(double a, double b) {
  return std::fabs(gm::SlotOf(a, kSlot_elevation) - gm::SlotOf(b, kSlot_elevation));
}
// Walkable, Still and OwnerOf read the square's slots without testing that it exists, so callers
// test InstanceExists first.
bool Walkable(double square) { return gm::Truth(gm::SlotOf(square, kSlot_Walkable)); }
bool Still(double square) { return !gm::Truth(gm::SlotOf(square, kSlot_InMotion)); }
// The actor that owns a square, noone when free or when the owner is gone.
double OwnerOf(CInstance* self, double square) { return ExistingOrNoone(self, gm::SlotOf(square, kSlot_OwnedBy)); }

// What she holds, noone when nothing (or when it is gone).
double Held(CInstance* self) { return ExistingOrNoone(self, gm::Slot(self, kSlot_ObjectCarried)); }

// Tries the held directions from her present facing onward and takes the first that fits: facing 1
// gives the order 1, 2, 3, 0. When none fits, DesiredFacing keeps its old value.
void ChooseFacing(CInstance* self, double tile) {
  const int facing = DirectionOf(gm::Slot(self, kSlot_Facing));
  const bool holding = !IsNoone(Held(self));
  for (int k = 0; k < kDirections; ++k) {
    const int t = Turn(facing, k);
    if (!gm::Gt(gm::SlotAt(self, kSlot_KeyTimer, t), 0.0)) continue;
    if (!holding) {
      gm::SetSlot(self, kSlot_DesiredFacing, t);
      return;
    }
    // With something in her hands she turns only toward a walkable square, since PutDown later
    // uses DesiredFacing to find where to set it down.
    const double n = NeighborOf(self, tile, t);
    if (InstanceExists(self, n) && Walkable(n)) {
      gm::SetSlot(self, kSlot_DesiredFacing, t);
      return;
    }
  }
}

void ChooseStep(CInstance* self, double tile) {
  const int facing = DirectionOf(gm::Slot(self, kSlot_Facing));
  const int back = Turn(facing, 2);
  // Forward is normally tried last, so a second held key can turn her. With 0 and 1 held and
  // facing 1, the order 2, 3, 0, 1 would pick 0 again at once; while the counter runs, the order
  // 1, 2, 3, 0 keeps her on 1.
  const int start = gm::Gt(gm::Slot(self, kSlot_FavorForwardCounter), 0.0) ? 0 : 1;
  // Cleared first, so a run in which no direction passes the tests leaves no step wished for.
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  const double ahead = NeighborOf(self, tile, facing);
  const double held = Held(self);
  const double maxStep = gm::Slot(self, kSlot_maxStepHeight);
  const double maxJump = gm::Slot(self, kSlot_maxJumpHeight);

  for (int k = 0; k < kDirections; ++k) {
    const int t = Turn(facing, start + k);
    const double timer = gm::SlotAt(self, kSlot_KeyTimer, t);
    if (!gm::Gt(timer, 0.0)) continue;
    double target = NeighborOf(self, tile, t);
    int step = t;
    double need = gm::SlotAt(self, kSlot_KeyTimeRequired, t);

    // Corner assist: a side that is blocked takes her one square ahead, toward the square
    // diagonally ahead on that side.
    const bool side = t != facing && t != back;
    // Facing 0 with 1 held and no walkable square at 1: the target becomes the neighbour in
    // direction 1 of the square ahead, while the step itself goes in direction 0. A side square
    // that is walkable but owned does not start this.
    if (side && (!InstanceExists(self, target) || !Walkable(target)) && InstanceExists(self, ahead) &&
        Walkable(ahead) && IsNoone(OwnerOf(self, ahead))) {
      target = NeighborOf(self, ahead, t);
      step = facing;
      need = need / 2.0;
      // ChooseFacing may already have turned her wish to this side. Then the hold needs no further
      // time, and a timer of 1 is enough.
      if (gm::Eq(gm::Slot(self, kSlot_DesiredFacing), t)) need = 0.0;
    }

    // A refused target moves on to the next held direction instead of ending the search.
    if (!InstanceExists(self, target) || !Walkable(target) || !Still(target) || !IsNoone(OwnerOf(self, target)))
      continue;
    // Lift sets PickupDirection to 1, and until it is back at 0 she takes no step.
    if (!IsNoone(held) && gm::Ne(gm::SlotOf(held, kSlot_PickupDirection), 0.0)) continue;

    const double h = HeightBetween(tile, target);
    // The timer must pass the need, not just reach it: a forward need of 1 is met on the second
    // step of the hold, when the timer is 2.
    const bool walk = gm::Le(h, maxStep) && gm::Gt(timer, need);
    // Walk and jump never both hold: a height equal to maxStep is walked, and one above it, up to
    // and including maxJump, is jumped once the jump delay is exactly 0.
    const bool jump = gm::Lt(maxStep, h) && gm::Le(h, maxJump) && gm::Gt(timer, need) &&
                      gm::Eq(gm::Slot(self, kSlot_JumpDelayTimer), 0.0);
    if (!walk && !jump) continue;

    gm::SetSlot(self, kSlot_DesiredMoveDirection, step);
    // Facing follows the step taken, so a corner-assisted step leaves her facing ahead and not
    // toward the held side.
    gm::SetSlot(self, kSlot_DesiredFacing, step);
    // Ten steps at room speed 60, five at 30, so the same time at either. An assisted step goes
    // forward and does not start the counter.
    if (step != facing) gm::SetSlot(self, kSlot_FavorForwardCounter, 10.0 * (RoomSpeed(self) / 60.0));
    return;
  }
}

// Takes the owner of the square she wants to face. A refused test returns before the first write,
// so a failed lift changes nothing here. Unlike PutDown it does not ask for a walkable square.
void Lift(CInstance* self, double tile) {
  const double square = NeighborOf(self, tile, DirectionOf(gm::Slot(self, kSlot_DesiredFacing)));
  if (!InstanceExists(self, square) || !Still(square)) return;
  if (!gm::Le(HeightBetween(tile, square), kCarryReach)) return;
  const double o = OwnerOf(self, square);
  if (IsNoone(o)) return;
  if (!gm::Truth(gm::SlotOf(o, kSlot_CanBeCarried))) return;
  if (!IsNoone(ExistingOrNoone(self, gm::SlotOf(o, kSlot_CarriedBy)))) return;
  if (gm::Ne(gm::SlotOf(o, kSlot_PickupCooldown), 0.0)) return;
  // A sliding actor can be lifted only once its MoveCount is 0.
  if (gm::Eq(gm::SlotOf(o, kSlot_currentState), StateSliding()) && gm::Ne(gm::SlotOf(o, kSlot_MoveCount), 0.0)) return;
  if (gm::Ne(gm::SlotOf(o, kSlot_PickupFromBehindOnly), 0.0) &&
      !gm::Script(kEntry_ozl_Script_IsBehindTarget, self, self, {o}).True()) {
    return;
  }

  // The hold is kept on both sides, her ObjectCarried and its CarriedBy, and both must change
  // together. The square is released and the actor's current tile becomes hers.
  gm::SetSlot(self, kSlot_ObjectCarried, o);
  gm::SetSlotOf(square, kSlot_OwnedBy, kNoone);
  gm::SetSlotOf(o, kSlot_CarriedBy, IdOf(self));
  gm::SetSlotOf(o, kSlot_MoveCount, 0);
  // 1 marks a lift under way: ChooseStep then gives no step and Act does not put the actor down
  // before the value is 0 again.
  gm::SetSlotOf(o, kSlot_PickupDirection, 1);
  gm::SetSlotOf(o, kSlot_currentTile, tile);
  gm::SetSlotOf(o, kSlot_UpdateAnimation, 1);
  gm::SetSlotOf(o, kSlot_currentState, StateCarried());
  // ChooseStep ran earlier in the same decision and may have chosen a step; the lift cancels it.
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  const double dropping = gm::SlotOf(o, kSlot_activeDropSound);
  if (!IsNoone(dropping)) {
    gm::Call(g_builtin_audio_stop_sound, self, self, {dropping});
    gm::SetSlotOf(o, kSlot_activeDropSound, kNoone);
  }
  gm::Script(kEntry_ozl_Script_PlaySound, self, self,
             {kNoone, gm::Of(o, kSlot_pickupSound), 10, 0, gm::Of(o, kSlot_volume)});
}

// An actor on its way onto the square she sets down on is pushed on to the next square, away
// from her, when that square is free, walkable, still and within her step height.
void Shove(CInstance* self, double square, int dir) {
  // Only an uncarried owner with moves left is shoved. One at rest stays, and PutDown then finds
  // the square still owned.
  const double a = OwnerOf(self, square);
  if (IsNoone(a) || !gm::Gt(gm::SlotOf(a, kSlot_MoveCount), 0.0) ||
      !IsNoone(ExistingOrNoone(self, gm::SlotOf(a, kSlot_CarriedBy))))
    return;
  const int back = Turn(dir, 2);
  // Its offset from the square picks the direction, x before y: dx -8 with dy 3 gives 0, and dx 0
  // with dy 3 gives 3. With no offset it goes the way she faces.
  const double dx = gm::GetOn(a, g_variable_x).Real() - XOf(square);
  const double dy = gm::GetOn(a, g_variable_y).Real() - YOf(square);
  int p = dir;
  if (gm::Gt(dx, 0.0)) {
    p = 2;
  } else if (gm::Lt(dx, 0.0)) {
    p = 0;
  } else if (gm::Gt(dy, 0.0)) {
    p = 3;
  } else if (gm::Lt(dy, 0.0)) {
    p = 1;
  }
  // The opposite of dir leads to her own square, so that case is turned to dir.
  if (p == back) p = dir;
  const double w = NeighborOf(self, square, p);
  if (!InstanceExists(self, w) || !Walkable(w) || !Still(w)) return;
  if (!gm::Le(HeightBetween(square, w), gm::Slot(self, kSlot_maxStepHeight)) || !IsNoone(OwnerOf(self, w))) return;

  // Read before currentTile is overwritten, since both the new position and the release of the old
  // square need it. If xDir gives 16, the actor lands 9.6 from the old square's x. When that old
  // square is the one she faces, it is now free for Drop.
  const double from = gm::SlotOf(a, kSlot_currentTile);
  gm::SetOn(a, g_variable_x, XOf(from) + gm::AtReal(gm::Global(kGlobal_xDir), p) * kShoveShare);
  gm::SetOn(a, g_variable_y, YOf(from) + gm::AtReal(gm::Global(kGlobal_yDir), p) * kShoveShare);
  gm::SetSlotOf(from, kSlot_OwnedBy, kNoone);
  gm::SetSlotOf(a, kSlot_currentTile, w);
  gm::SetSlotOf(w, kSlot_OwnedBy, a);
  gm::SetSlotOf(a, kSlot_Facing, p);
}

void Drop(CInstance* self, double m, double square, int dir) {
  // The square is claimed at once, before the setting down is finished, so other ownership tests
  // already find it taken.
  gm::SetSlotOf(square, kSlot_OwnedBy, m);
  // -1 marks setting down: the decision skips facing and step, and a new press cannot put the
  // actor down again. She still holds it unless it can slide.
  gm::SetSlotOf(m, kSlot_PickupDirection, -1);
  gm::SetSlotOf(m, kSlot_currentTile, square);
  gm::SetSlotOf(m, kSlot_UpdateAnimation, 1);
  gm::SetSlotOf(m, kSlot_currentState, StateIdle());
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  const double playing = gm::SlotOf(m, kSlot_activeDropSound);
  if (!IsNoone(playing)) {
    gm::Call(g_builtin_audio_stop_sound, self, self, {playing});
    gm::SetSlotOf(m, kSlot_activeDropSound, kNoone);
  }
  // Without a drop sound nothing plays: the 0 the sound script gives for none is no voice.
  const double dropSound = gm::SlotOf(m, kSlot_dropSound);
  if (!IsNoone(dropSound)) {
    gm::SetSlotOf(m, kSlot_activeDropSound,
                  gm::Script(kEntry_ozl_Script_PlaySFXAudio, self, self, {dropSound, 10, 0}).Real());
  }
  // A sliding actor skips the slow setting down: it is placed on the square, sent off in dir and
  // released on both sides at once. This overrides the idle state and the -1 written above.
  if (gm::Truth(gm::SlotOf(m, kSlot_CanSlide))) {
    gm::SetSlotOf(m, kSlot_currentState, StateSliding());
    gm::SetOn(m, g_variable_x, XOf(square));
    gm::SetOn(m, g_variable_y, YOf(square));
    gm::SetSlotOf(m, kSlot_CarryHeightOffset, 0);
    gm::SetSlotOf(m, kSlot_DesiredMoveDirection, dir);
    gm::SetSlotOf(m, kSlot_Facing, dir);
    gm::SetSlotOf(m, kSlot_PickupDirection, 0);
    gm::SetSlotOf(m, kSlot_CarriedBy, kNoone);
    gm::SetSlotOf(m, kSlot_UpdateAnimation, 1);
    gm::SetSlot(self, kSlot_ObjectCarried, kNoone);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  }
}

// The thrown actor m goes onto the square that b still owns, and both are then killed. The
// square's OwnedBy is not changed here.
void Throw(CInstance* self, CInstance* other, double m, double b, double square, int dir) {
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  gm::SetSlotOf(m, kSlot_currentTile, square);
  gm::SetSlotOf(m, kSlot_currentState, StateSliding());
  gm::SetOn(m, g_variable_x, XOf(square));
  gm::SetOn(m, g_variable_y, YOf(square));
  gm::SetSlotOf(m, kSlot_isoElevation, gm::SlotOf(square, kSlot_elevation));
  gm::SetSlotOf(m, kSlot_CarryHeightOffset, 0);
  gm::SetSlotOf(m, kSlot_DesiredMoveDirection, dir);
  gm::SetSlotOf(m, kSlot_Facing, dir);
  gm::SetSlotOf(m, kSlot_PickupDirection, 0);
  gm::SetSlotOf(m, kSlot_CarriedBy, kNoone);
  gm::SetSlotOf(m, kSlot_UpdateAnimation, 1);
  gm::SetSlotOf(m, kSlot_JumpOffset, 0);
  gm::SetSlotOf(m, kSlot_RegenOffset, 0);
  // Runs as the thrown actor, and only after its position, elevation and offsets are set, so the
  // update works from the new place.
  gm::With(m, self, other,
           [](CInstance* thrown, CInstance* by) { gm::Script(kEntry_ozl_Script_UpdateIsoPosAndDepth, thrown, by); });
  gm::SetSlotOf(b, kSlot_DesiredMoveDirection, dir);
  gm::SetSlotOf(b, kSlot_Facing, dir);
  gm::SetSlotOf(b, kSlot_UpdateAnimation, 1);
  gm::Script(kEntry_ozl_Script_KillObject, self, self, {m});
  gm::Script(kEntry_ozl_Script_KillObject, self, self, {b});
  gm::SetSlot(self, kSlot_ObjectCarried, kNoone);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
}

void PutDown(CInstance* self, CInstance* other, double tile) {
  const double m = Held(self);
  const int dir = DirectionOf(gm::Slot(self, kSlot_DesiredFacing));
  const double square = NeighborOf(self, tile, dir);
  if (!InstanceExists(self, square) || !Walkable(square) || !Still(square)) return;
  if (!gm::Le(HeightBetween(tile, square), kCarryReach)) return;
  Shove(self, square, dir);
  // The owner is read after Shove, because a successful shove may have freed the square.
  const double b = OwnerOf(self, square);
  if (IsNoone(b)) {
    Drop(self, m, square, dir);
  } else if (gm::Truth(gm::SlotOf(m, kSlot_CanSlide)) && gm::Truth(gm::SlotOf(m, kSlot_SlideToDeath)) &&
             gm::Truth(gm::SlotOf(b, kSlot_CanDie))) {
    Throw(self, other, m, b, square, dir);
  }
}

void Act(CInstance* self, CInstance* other, double tile) {
  if (gm::Ne(gm::Slot(self, kSlot_CanCarryObjects), 1.0)) return;
  if (!InstanceExists(self, tile) || !Still(tile)) return;
  if (gm::Ne(gm::Slot(self, kSlot_ActionInputLatched), 1.0)) return;
  // The returns above leave the latch set, so a press made while her square moves waits until it
  // is still. From here the press is spent, even if the lift or putting down is then refused.
  gm::SetSlot(self, kSlot_ActionInputLatched, 0);
  const double held = Held(self);
  if (IsNoone(held)) {
    Lift(self, tile);
  } else if (gm::Eq(gm::SlotOf(held, kSlot_PickupDirection), 0.0)) {
    PutDown(self, other, tile);
  }
}

}  // namespace

void ozl_Object_obj_mapPlayer_Other_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Other_10].name);
  const double tile = ExistingOrNoone(self, gm::Slot(self, kSlot_currentTile));
  const double held = Held(self);
  const bool settingDown = !IsNoone(held) && gm::Lt(gm::SlotOf(held, kSlot_PickupDirection), 0.0);
  // The order matters: facing comes first, then the step, which may change the facing, and Act
  // last, because it uses DesiredFacing and may cancel the step. If her square is gone, no step is
  // found and Act returns.
  if (!settingDown) {
    ChooseFacing(self, tile);
    ChooseStep(self, tile);
  }
  Act(self, other, tile);
}
