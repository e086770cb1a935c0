// The default decision of an actor: a carrier lifts a neighbour or sets its load down, and an
// actor that moves by itself picks the neighbouring square to enter next, nearest the heroine.
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// A carrier lifts from or sets down on a square at most this much higher than its own.
constexpr double kCarryReach = 2;
// The decisions a carrier waits between lifting and setting down.
constexpr double kCarryPause = 5;
// A sliding actor drops this far onto a lower square whatever its jump height.
constexpr double kSlideDrop = 6;
// Compared with squared distances, so it stands for about 3162 units. If every candidate lies
// beyond that, the random pick stands.
constexpr double kFarAway = 9999999;

// The value is cut to a whole number first: 0.9 counts as off, 1.5 as on, and a negative value as
// off.
bool IntFlag(CInstance* self, int slot) { return static_cast<long long>(gm::Slot(self, slot)) >= 1; }

// A neighbour the carrier may lift from or set down on (ownership aside).
bool CarrySquare(CInstance* self, double tile, double neighbor) {
  // The height difference keeps its sign: a neighbour 2 higher passes, one 3 higher fails, and one
  // lower passes however deep it lies. The noone test must come first, as the rest reads the
  // neighbour's slots.
  return !IsNoone(neighbor) && gm::Truth(gm::SlotOf(neighbor, kSlot_Walkable)) &&
         gm::Le(gm::SlotOf(neighbor, kSlot_elevation) - gm::SlotOf(tile, kSlot_elevation), kCarryReach);
}

// The counter goes down once per call and an attempt is made when it falls below 0. From 5 that
// means five calls of waiting and an attempt on the sixth; from 0 it is immediate. A failed
// attempt leaves it at 0, so the next call tries again.
void TryLift(CInstance* self, double tile) {
  const double counter = gm::Slot(self, kSlot_PickUpCounter) - 1;
  gm::SetSlot(self, kSlot_PickUpCounter, counter);
  if (!gm::Lt(counter, 0)) return;
  gm::SetSlot(self, kSlot_PickUpCounter, 0);
  for (int i = 0; i < 4; ++i) {
    const double n = Neighbor(self, tile, i);
    if (!CarrySquare(self, tile, n)) continue;
    // An owner that has since been destroyed reads as noone here, so a stale OwnedBy is never
    // lifted.
    const double o = LiveIdOrNoone(self, gm::SlotOf(n, kSlot_OwnedBy));
    if (IsNoone(o) || !gm::Truth(gm::SlotOf(o, kSlot_CanBeCarried)) || !IsNoone(RefOf(self, o, kSlot_CarriedBy)))
      continue;
    // The two links, ObjectCarried here and CarriedBy on the load, must be set together: each
    // actor's own Step reads only its own side. The neighbour is released so that others can enter
    // it.
    gm::SetSlot(self, kSlot_ObjectCarried, o);
    gm::SetSlotOf(n, kSlot_OwnedBy, kNoone);
    gm::SetSlotOf(o, kSlot_CarriedBy, Id(self));
    gm::SetSlotOf(o, kSlot_MoveCount, 0);
    gm::SetSlotOf(o, kSlot_PickupDirection, 1);
    gm::SetSlotOf(o, kSlot_currentTile, tile);
    gm::SetSlotOf(o, kSlot_UpdateAnimation, 1);
    gm::SetSlotOf(o, kSlot_currentState, kStateCarried);
    // Without this the carrier could walk off in the same decision, as Decide starts a move for
    // any direction left here.
    gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
    // The carrier turns to the side it lifted from, and TrySetDown later uses that facing to find
    // its square.
    gm::SetSlot(self, kSlot_Facing, i);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    gm::SetSlot(self, kSlot_PutDownCounter, kCarryPause);
    const double sound = gm::SlotOf(o, kSlot_pickupSound);
    if (!IsNoone(sound)) PlaySFXAudio(self, sound, 10, 0);
    return;
  }
}

// Same countdown as in TryLift, but only the faced neighbour is tried. If it is blocked, the load
// stays up and the next call tries again.
void TrySetDown(CInstance* self, double tile, double load) {
  const double counter = gm::Slot(self, kSlot_PutDownCounter) - 1;
  gm::SetSlot(self, kSlot_PutDownCounter, counter);
  if (!gm::Lt(counter, 0)) return;
  gm::SetSlot(self, kSlot_PutDownCounter, 0);
  const double n = Neighbor(self, tile, DirectionIndex(gm::Slot(self, kSlot_Facing)));
  // Any live owner blocks the set-down, the heroine included, although ChooseDirection lets an
  // actor walk into her square.
  if (!CarrySquare(self, tile, n) || !IsNoone(LiveIdOrNoone(self, gm::SlotOf(n, kSlot_OwnedBy)))) return;
  // The load owns its new square from the start of the lowering, so nobody can enter it meanwhile.
  // CarriedBy and ObjectCarried stay set here; the -1 keeps Carry from acting again during the
  // lowering.
  gm::SetSlotOf(n, kSlot_OwnedBy, load);
  gm::SetSlotOf(load, kSlot_PickupDirection, -1);
  gm::SetSlotOf(load, kSlot_currentTile, n);
  gm::SetSlotOf(load, kSlot_UpdateAnimation, 1);
  gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
  gm::SetSlot(self, kSlot_PickUpCounter, kCarryPause);
}

void Carry(CInstance* self, double tile) {
  const double load = RefVar(self, kSlot_ObjectCarried);
  if (IsNoone(load)) {
    TryLift(self, tile);
  } else if (gm::Eq(gm::SlotOf(load, kSlot_PickupDirection), 0)) {
    TrySetDown(self, tile, load);
  }
}

// Whether the actor may enter neighbour n of its square, by the kinds of the two squares.
bool MayEnter(CInstance* self, double tile, double n, double state) {
  if (gm::Truth(gm::SlotOf(tile, kSlot_RegenField))) {
    // A regenerating actor stays inside the regeneration field.
    if (gm::Truth(gm::SlotOf(n, kSlot_RegenField))) return true;
    // Leaving the field needs a walkable square, while a move within it, accepted above, does not.
    return gm::Ne(state, kStateRegenerating) && gm::Truth(gm::SlotOf(n, kSlot_Walkable));
  }
  if (IntFlag(self, kSlot_PreferTrack) && gm::Truth(gm::SlotOf(tile, kSlot_TrackTile))) {
    return gm::Truth(gm::SlotOf(n, kSlot_Walkable)) && gm::Truth(gm::SlotOf(n, kSlot_TrackTile));
  }
  // An actor on a walkable square keeps to walkable ones; one that stands on any other square may
  // go anywhere, so it cannot be trapped there.
  if (gm::Truth(gm::SlotOf(tile, kSlot_Walkable))) return gm::Truth(gm::SlotOf(n, kSlot_Walkable));
  return true;
}

// Collects the neighbours that may be entered, narrows them by the actor's habits, then picks one
// by distance to the heroine. Each narrowing works on what the previous one left, so their order
// decides which habit wins.
void ChooseDirection(CInstance* self, double tile, double state) {
  bool valid[4] = {false, false, false, false};
  bool jump[4] = {false, false, false, false};
  double neighbors[4] = {kNoone, kNoone, kNoone, kNoone};
  int nValid = 0, nJump = 0;
  const double heroine = Global(kGlobal_PlayerID);
  const double ownElevation = gm::SlotOf(tile, kSlot_elevation);
  const double maxStep = gm::Slot(self, kSlot_maxStepHeight), maxJump = gm::Slot(self, kSlot_maxJumpHeight);
  const bool sliding = gm::Eq(state, kStateSliding);
  for (int i = 0; i < 4; ++i) {
    const double n = Neighbor(self, tile, i);
    neighbors[i] = n;
    if (IsNoone(n) || !MayEnter(self, tile, n, state)) continue;
    const double elevation = gm::SlotOf(n, kSlot_elevation);
    double dh = std::abs(elevation - ownElevation);
    // A drop within reach counts as level ground, so it is neither refused nor taken for a jump.
    // From elevation 10, a square at 5 gives 0, while one at 3 keeps its difference of 7.
    if (sliding && gm::Lt(elevation, ownElevation) && gm::Ge(elevation, ownElevation - kSlideDrop)) dh = 0;
    const double owner = LiveIdOrNoone(self, gm::SlotOf(n, kSlot_OwnedBy));
    if (gm::Le(dh, maxJump) && (IsNoone(owner) || gm::Eq(owner, heroine))) {
      valid[i] = true;
      ++nValid;
      if (gm::Gt(dh, maxStep)) {
        jump[i] = true;
        ++nJump;
      }
    }
  }
  // Keeps both counts in step with the arrays; a direction already ruled out is not subtracted
  // twice.
  const auto invalidate = [&](int i) {
    if (!valid[i]) return;
    valid[i] = false;
    --nValid;
    if (jump[i]) {
      jump[i] = false;
      --nJump;
    }
  };
  const int facing = DirectionIndex(gm::Slot(self, kSlot_Facing));
  // Directions run from 0 to 3 with opposites two apart: facing 3 gives 5, then 1. A facing of
  // noone gives a negative number, which the range test below catches before it is used as an
  // index.
  int back = static_cast<int>(gm::Slot(self, kSlot_Facing)) + 2;
  if (back >= 4) back -= 4;
  if (IntFlag(self, kSlot_MoveBackAndForthOnly) || sliding) {
    for (int i = 0; i < 4; ++i) {
      if (i != facing && i != back) invalidate(i);
    }
  }
  if (!sliding && gm::Gt(maxJump, maxStep) && IntFlag(self, kSlot_PreferJump) && nJump > 0) {
    for (int i = 0; i < 4; ++i) {
      if (!jump[i]) invalidate(i);
    }
  }
  // Turning back is a last resort, kept only when it is the sole way left. A sliding actor may not
  // turn back even then.
  if ((nValid > 1 || sliding) && back >= 0 && back <= 3 && valid[back]) invalidate(back);
  if (!sliding && nValid > 1 && IntFlag(self, kSlot_PreferGrass)) {
    int bloomed = 0;
    for (int i = 0; i < 4; ++i) bloomed += valid[i] && gm::Truth(gm::SlotOf(neighbors[i], kSlot_Bloomed)) ? 1 : 0;
    if (bloomed > 0) {
      for (int i = 0; i < 4; ++i) {
        if (valid[i] && !gm::Truth(gm::SlotOf(neighbors[i], kSlot_Bloomed))) invalidate(i);
      }
    }
  }
  // DesiredMoveDirection keeps what the caller put there, which in Decide is the current
  // MoveDirection.
  if (nValid <= 0) return;

  // pick is a place among the valid directions, not a direction: with 1 and 3 valid, 0 means
  // direction 1 and 1 means direction 3. The k counters below follow the same numbering.
  double pick = std::floor(gm::CallReal(g_builtin_random, self, self, {nValid}));
  const double heroineTile = LiveIdOrNoone(self, Global(kGlobal_PlayerTile));
  if (nValid > 1 && !IsNoone(heroineTile)) {
    const double hx = BuiltinOf(heroineTile, g_variable_x), hy = BuiltinOf(heroineTile, g_variable_y);
    double best = kFarAway;
    for (int i = 0, k = 0; i < 4; ++i) {
      if (!valid[i]) continue;
      const double dx = hx - BuiltinOf(neighbors[i], g_variable_x), dy = hy - BuiltinOf(neighbors[i], g_variable_y);
      const double d = dx * dx + dy * dy;
      // Squared distances order the same way as real ones. On a tie the lower direction wins.
      if (d < best) {
        best = d;
        pick = k;
      }
      ++k;
    }
  }
  const double forced = gm::Slot(self, kSlot_forcedDirection);
  for (int i = 0, k = 0; i < 4; ++i) {
    if (!valid[i]) continue;
    // A forced direction beats the pick, but if it is not among the valid ones nothing is set.
    if (gm::Eq(forced, i) || (IsNoone(forced) && gm::Eq(pick, k))) gm::SetSlot(self, kSlot_DesiredMoveDirection, i);
    ++k;
  }
}

}  // namespace

// Run by Decide through event_user(0). It only records a wish in DesiredMoveDirection; Decide
// starts the move.
void ozl_Object_obj_mapEnemy_Other_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Other_10].name);
  (void)other;
  const double tile = RefVar(self, kSlot_currentTile);
  const double state = gm::Slot(self, kSlot_currentState);
  const bool still = gm::Eq(gm::Slot(self, kSlot_MoveCount), 0) && gm::Eq(gm::Slot(self, kSlot_JumpOffset), 0);
  if (IntFlag(self, kSlot_CanCarryObjects) && still && gm::Eq(gm::Slot(self, kSlot_stateTimer), 0) &&
      gm::Eq(state, kStateIdle) && !IsNoone(tile)) {
    Carry(self, tile);
  }

  // Read after Carry, so a load lifted a moment ago is seen and keeps the carrier still until the
  // lift is over.
  const double load = RefVar(self, kSlot_ObjectCarried);
  if (IntFlag(self, kSlot_AutoMove) && still && gm::Ne(state, kStateEating) &&
      (gm::Ne(state, kStateIdle) || gm::Eq(gm::Slot(self, kSlot_stateTimer), 0)) &&
      gm::Gt(gm::Slot(self, kSlot_MoveSteps), 0) &&
      (IsNoone(load) || gm::Eq(gm::SlotOf(load, kSlot_PickupDirection), 0)) && !IsNoone(tile)) {
    ChooseDirection(self, tile, gm::Slot(self, kSlot_currentState));
  }
}
