// Switch squares, which power their group while the heroine or a cat stands on them, and
// elevators, platforms that travel between the lowest and highest of their neighbours' heights
// while powered, pausing at each end and waiting for actors stepping on or off.
#include <algorithm>
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/map/BoardSupport.h"

// Turns an actor's presence on a switch into group power, and power into platform travel. The
// switch's step compares its occupant with the previous step's Triggered flag and hands a change
// to board::PowerGroup. An elevator looks at its own Energized flag when it rests. Its Other_4
// event sets the range of travel, which its step relies on: while elevation differs from
// elevationTarget the platform moves, otherwise it goes through power, pause and Held before
// Depart picks the opposite end. The next step then starts the trip. Both steps do nothing while a
// menu is open.
class CInstance;

namespace {

// An actor stepping onto the platform keeps it waiting until it is this close to the centre,
// in map units.
constexpr double kBoardingDistance = 4;
// Someone on a neighbouring square closer than this to the platform's centre keeps it waiting.
constexpr double kNeighbourDistance = 14;
// The rock troll's stage in which it is about to leave in the direction it faces.
constexpr double kTrollLeavingStage = 2;

using gm::RoomSpeed;

// The larger of the two map-axis distances from the actor to the square.
double AxisDistance(CInstance* self, double actor) {
  // Distances are compared per axis, so the limits describe a square around the centre, not a
  // circle: offsets of 3 and 10 give 10.
  const double dx = std::abs(gm::GetOn(actor, g_variable_x).Real() - gm::GetReal(self, g_variable_x));
  const double dy = std::abs(gm::GetOn(actor, g_variable_y).Real() - gm::GetReal(self, g_variable_y));
  return std::max(dx, dy);
}

// The noone test comes first because the object index can be read from a real instance only. The
// index is compared exactly, so an object derived from either of the two does not count.
bool IsSwitchingActor(double actor) {
  if (board::IsNoone(actor)) return false;
  const double object = gm::GetOn(actor, g_variable_object_index).Real();
  return gm::Eq(object, res::obj_mapPlayer) || gm::Eq(object, res::obj_mapCat);
}

// A rock troll standing on the platform about to step off onto a square it can reach.
bool TrollLeaving(CInstance* self, CInstance* other, double troll) {
  // The tests run from cheap to dependent: the troll's kind and stage, then a facing that is a
  // valid index into the four neighbours, then a neighbour that exists and is walkable. Any
  // failure means the troll does not hold the platform.
  if (!gm::Eq(gm::GetOn(troll, g_variable_object_index).Real(), res::obj_mapBlockHead)) return false;
  if (!gm::Eq(gm::SlotOf(troll, kSlot_localState), kTrollLeavingStage)) return false;
  const int facing = gm::Of(troll, kSlot_Facing).Int();
  if (facing < 0 || facing > 3) return false;
  const double ahead = gm::SlotAt(self, kSlot_Neighbor, facing);
  if (board::IsNoone(ahead) || !board::InstanceExists(self, other, ahead)) return false;
  if (!gm::Of(ahead, kSlot_Walkable).True()) return false;
  // The height difference is absolute, so a drop counts like a climb. It is measured from the
  // troll's own isoElevation and must stay strictly below its maxStepHeight.
  const double rise = std::abs(gm::SlotOf(ahead, kSlot_elevation) - gm::SlotOf(troll, kSlot_isoElevation));
  return gm::Lt(rise, gm::SlotOf(troll, kSlot_maxStepHeight));
}

// Whether someone stepping on or off keeps the resting platform from departing.
bool Held(CInstance* self, CInstance* other) {
  // An empty platform is held by actors around it, an occupied one by its occupant alone. With an
  // occupant the neighbours are not looked at.
  const double id = gm::IdOf(self);
  const double occupant = gm::Slot(self, kSlot_OwnedBy);
  if (board::IsNoone(occupant)) {
    for (int i = 0; i < 4; ++i) {
      const double neighbour = gm::SlotAt(self, kSlot_Neighbor, i);
      if (board::IsNoone(neighbour)) continue;
      const double actor = gm::SlotOf(neighbour, kSlot_OwnedBy);
      if (board::IsNoone(actor)) continue;
      // An actor still owned by the neighbouring square holds the platform if it is already headed
      // here, however far away it is. Otherwise it must be nearer than the limit: 13 units hold,
      // 14 do not.
      if (gm::Eq(gm::SlotOf(actor, kSlot_destinationTile), id) ||
          gm::Lt(AxisDistance(self, actor), kNeighbourDistance)) {
        return true;
      }
    }
    return false;
  }
  // A positive MoveCount means the occupant is still moving. Headed elsewhere, it holds the
  // platform until it no longer owns it; headed here, it holds until it is near the centre, so 6
  // units hold and 4 do not.
  if (gm::Gt(gm::SlotOf(occupant, kSlot_MoveCount), 0)) {
    if (!gm::Eq(gm::SlotOf(occupant, kSlot_destinationTile), id)) return true;
    return gm::Gt(AxisDistance(self, occupant), kBoardingDistance);
  }
  // A resting heroine or cat gets false here and rides along; a resting troll can still hold the
  // platform.
  return TrollLeaving(self, other, occupant);
}

// Anything but the top counts as a start for going up, so a platform resting between its ends
// rises first. With a range of 0 to 50, a start at 20 leads to 50, and from 50 the next target is
// 0. The height itself does not change here.
void Depart(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_InMotion, 1.0);
  const bool atTop = gm::Eq(gm::Slot(self, kSlot_elevation), gm::Slot(self, kSlot_maxElevation));
  gm::SetSlot(self, kSlot_elevationTarget, gm::Slot(self, atTop ? kSlot_minElevation : kSlot_maxElevation));
  board::PlayNearHeroine(self, other, atTop ? res::snd_elevatorDown : res::snd_elevatorUp);
  gm::SetSlot(self, kSlot_PauseTimer, RoomSpeed(self));
}

}  // namespace

// The inherited event runs first so that the values below replace its settings. Triggered starts
// at 0, so an actor found on the square in the first step counts as a fresh press. With CanBloom
// at 0, neighbouring fillers do not wait for this square to bloom.
void ozl_Object_obj_triggerSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_triggerSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, 1.0);
  gm::SetSlot(self, kSlot_TrackTile, 1.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_elevatorTilesOff);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  gm::SetSlot(self, kSlot_Triggered, 0.0);
  gm::SetSlot(self, kSlot_CanBloom, 0.0);
}

void ozl_Object_obj_triggerSquare_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_triggerSquare_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
}

// A switch acts on the edges only: pressed, it powers the group; released, it unpowers it unless
// another switch or elevator of the group is still pressed or the group is always powered.
void ozl_Object_obj_triggerSquare_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_triggerSquare_Step_0].name);
  if (board::MenuOpen(self)) return;
  // A switch alone in its group has nothing to power and never reaches the edge tests.
  if (gm::Le(gm::Slot(self, kSlot_PowerGroupMembers), 1)) return;
  // The old flag must be saved before it is cleared and worked out again; the two values together
  // show a press or a release.
  const bool wasTriggered = gm::Truth(gm::Slot(self, kSlot_Triggered));
  gm::SetSlot(self, kSlot_Triggered, 0.0);
  if (IsSwitchingActor(gm::Slot(self, kSlot_OwnedBy))) gm::SetSlot(self, kSlot_Triggered, 1.0);
  const bool triggered = gm::Truth(gm::Slot(self, kSlot_Triggered));
  const double group = gm::Slot(self, kSlot_PowerGroup);
  const double top = gm::SlotAt(self, kSlot_Tiles, 0);

  if (triggered && !wasTriggered) {
    gm::SetSlot(self, kSlot_Energized, 1.0);
    if (!board::IsNoone(top)) gm::Call(g_builtin_tile_set_background, self, other, {top, res::bkg_elevatorTiles});
    board::PowerGroup(self, other, group, true);
  } else if (!triggered && wasTriggered) {
    bool release = true;
    if (gm::Truth(gm::Slot(self, kSlot_AlwaysEnergized))) {
      release = false;
    } else {
      const int count = gm::Call(g_builtin_instance_number, self, other, {res::obj_triggerSquare}).Int();
      // This switch's own flag is already 0 here, so it cannot block its own release. One other
      // member of the same group with Triggered set is enough to keep the power on.
      for (int k = 0; k < count; ++k) {
        const double t = gm::CallReal(g_builtin_instance_find, self, other, {res::obj_triggerSquare, k});
        if (gm::Eq(gm::SlotOf(t, kSlot_PowerGroup), group) && gm::Of(t, kSlot_Triggered).True()) release = false;
      }
    }
    if (release) {
      gm::SetSlot(self, kSlot_Energized, 0.0);
      if (!board::IsNoone(top)) gm::Call(g_builtin_tile_set_background, self, other, {top, res::bkg_elevatorTilesOff});
      board::PowerGroup(self, other, group, false);
    }
  }
}

void ozl_Object_obj_elevatorSquare_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_elevatorSquare_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Walkable, 1.0);
  gm::SetSlot(self, kSlot_TrackTile, 1.0);
  gm::SetSlot(self, kSlot_MapTileBase, res::spr_mapSquare);
  gm::SetSlot(self, kSlot_MapTileBloomed, res::spr_mapSquareBloomed);
  gm::SetSlot(self, kSlot_BackgroundTile, res::bkg_elevatorTiles);
  gm::SetSlot(self, kSlot_SupportCollumn, res::bkg_dirtColumnStrata);
  gm::SetSlot(self, kSlot_SupportBottom, res::bkg_dirtColumBottoms);
  const gm::Value elevation(gm::Self(self, kSlot_elevation));
  // All three heights start equal, so the platform has no trip to make until Other_4 has looked at
  // the neighbours.
  gm::SetSlot(self, kSlot_maxElevation, elevation);
  gm::SetSlot(self, kSlot_minElevation, elevation);
  gm::SetSlot(self, kSlot_elevationTarget, elevation);
  gm::SetSlot(self, kSlot_CanBloom, 0.0);
  gm::SetSlot(self, kSlot_isoTileType, res::obj_isoElevator);
  gm::SetSlot(self, kSlot_PauseTimer, 0.0);
  gm::SetSlot(self, kSlot_activeSound, gm::kNoone);
  // Fillers add 1 to a neighbour's OutDist and take it if it is below their own, which starts at
  // 99. From here they get 100, so no way out leads through an elevator.
  gm::SetSlot(self, kSlot_OutDist, 99.0);
}

void ozl_Object_obj_elevatorSquare_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_elevatorSquare_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_PauseTimer, RoomSpeed(self));
  // The height is read again after the inherited event, and the range starts from it. As the
  // neighbours can only widen that range, the platform's own height lies inside it: standing at 20
  // between neighbours at 0 and 50 gives 0 to 50, and without neighbours both ends stay 20.
  const gm::Value elevation(gm::Self(self, kSlot_elevation));
  gm::SetSlot(self, kSlot_maxElevation, elevation);
  gm::SetSlot(self, kSlot_minElevation, elevation);
  gm::SetSlot(self, kSlot_elevationTarget, elevation);
  for (int i = 0; i < 4; ++i) {
    const double neighbour = gm::SlotAt(self, kSlot_Neighbor, i);
    if (board::IsNoone(neighbour)) continue;
    const double height = gm::SlotOf(neighbour, kSlot_elevation);
    gm::SetSlot(self, kSlot_maxElevation, std::max(gm::Slot(self, kSlot_maxElevation), height));
    gm::SetSlot(self, kSlot_minElevation, std::min(gm::Slot(self, kSlot_minElevation), height));
  }
  const double visual = gm::Slot(self, kSlot_isoObject);
  if (!board::IsNoone(visual)) {
    gm::SetOn(visual, g_variable_visible, 1);
    // A lower depth is drawn later, so one less puts the platform in front of whatever shares its
    // former depth.
    gm::SetOn(visual, g_variable_depth, gm::GetOn(visual, g_variable_depth).Real() - 1);
  }
}

void ozl_Object_obj_elevatorSquare_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_elevatorSquare_Step_0].name);
  if (board::MenuOpen(self)) return;
  gm::Call(g_builtin_event_inherited, self, other);
  const double roomSpeed = RoomSpeed(self);
  ScriptValue& elevation = gm::Self(self, kSlot_elevation);
  const double target = gm::Slot(self, kSlot_elevationTarget);

  // Movement does not ask for power: a platform that loses it on the way still finishes the trip
  // and stops at an end.
  if (!gm::Eq(target, gm::Real(elevation))) {
    // The rate is 60 height units a second at any room speed: 1 a step at 60 steps a second, 2 at
    // 30.
    const double rate = 60.0 / roomSpeed;
    if (gm::Gt(target, gm::Real(elevation))) {
      gm::Put(elevation, gm::Real(elevation) + rate);
      // Stopping exactly on the target ends the trip. Without this, a step from 10 to 11 past a
      // target of 10.5 would be followed by one back down, and so on without end.
      if (gm::Gt(gm::Real(elevation), target)) gm::Put(elevation, target);
    } else {
      gm::Put(elevation, gm::Real(elevation) - rate);
      if (gm::Lt(gm::Real(elevation), target)) gm::Put(elevation, target);
    }
    const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
    const gm::Value isoX = gm::Script(kEntry_ozl_Script_map_to_iso_x, self, other, {x, y});
    // The new height goes into the projection, so this must follow the change of elevation. The
    // square keeps the result in isoX and isoY even if its visual no longer exists.
    const gm::Value isoY = gm::Script(kEntry_ozl_Script_map_to_iso_y, self, other, {x, y, gm::Value(elevation)});
    gm::SetSlot(self, kSlot_isoX, isoX);
    gm::SetSlot(self, kSlot_isoY, isoY);
    const double visual = gm::Slot(self, kSlot_isoObject);
    if (board::InstanceExists(self, other, visual)) {
      gm::SetOn(visual, g_variable_x, isoX);
      gm::SetOn(visual, g_variable_y, isoY);
    }
    gm::SetSlot(self, kSlot_InMotion, 1.0);
    // Refilling the timer on the way leaves a full second of pause on arrival.
    gm::SetSlot(self, kSlot_PauseTimer, roomSpeed);
    return;
  }

  gm::SetSlot(self, kSlot_InMotion, 0.0);
  ScriptValue& pause = gm::Self(self, kSlot_PauseTimer);
  if (!gm::Truth(gm::Slot(self, kSlot_Energized))) {
    // Without power the pause is dropped, so a platform that has rested unpowered can depart in
    // the first powered step.
    gm::Put(pause, 0.0);
    return;
  }
  if (gm::Gt(gm::Real(pause), 0)) {
    gm::Put(pause, gm::Real(pause) - 1);
    return;
  }
  // The timer stays at 0 while someone holds the platform, so it leaves in the first step in which
  // nobody does.
  if (Held(self, other)) return;
  Depart(self, other);
}
