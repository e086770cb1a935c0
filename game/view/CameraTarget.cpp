// The invisible point view 0 follows in a level: it visits the room's camera waypoints, nearest
// first, holding at each, then follows the heroine, gliding a fixed share of the way each step.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"

namespace {

// Steers the point in two stages: Step_0 decides where it should go and Step_2 moves it there.
// Create starts the target and the current position at the instance's own place, with no waypoint
// chosen. Step_0 takes the target from a waypoint or the player, and Step_2 closes part of the gap
// and places the instance. Step_0 reads the current position back to tell when a waypoint is
// reached, so both events rely on the same slots.
constexpr double kDepth = -100;
constexpr double kMaxMove = 100;
// Share of the remaining distance covered per step at 60 steps a second, before the factor.
constexpr double kGlideShare = 0.2;
constexpr double kGlideFactor = 0.75;
constexpr double kStepsPerSecondOfRates = 60;
// Without a waypoint the hold would be two seconds; it is never used then.
constexpr double kDefaultHoldSeconds = 2;
// The followed point stands this far above the target.
constexpr double kLift = 32;

}  // namespace

void ozl_Object_obj_cameraTarget_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_cameraTarget_Create_0].name);
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  gm::SetSlot(self, kSlot_Waypoint, gm::kNoone);
  gm::SetSlot(self, kSlot_TargetX, x);
  gm::SetSlot(self, kSlot_TargetY, y);
  gm::SetSlot(self, kSlot_CurrentX, x);
  gm::SetSlot(self, kSlot_CurrentY, y);
  gm::Set(self, g_variable_depth, kDepth);
  gm::SetSlot(self, kSlot_MaxMove, kMaxMove);
  gm::SetSlot(self, kSlot_PauseCounter, 0.0);
}

void ozl_Object_obj_cameraTarget_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_cameraTarget_Step_0].name);
  const double roomSpeed = gm::RoomSpeed(self);
  if (gm::Eq(gm::Slot(self, kSlot_Waypoint), gm::kNoone)) {
    // Searched again on each step without a waypoint, so one that becomes active later takes the
    // point back from the player.
    const double count = gm::CallReal(g_builtin_instance_number, self, other, {res::obj_mapCameraWaypoint});
    double best = -1;
    for (int i = 0; i < count; ++i) {
      const double waypoint = gm::CallReal(g_builtin_instance_find, self, other, {res::obj_mapCameraWaypoint, i});
      if (gm::Eq(waypoint, gm::kNoone)) continue;
      const double d = gm::CallReal(g_builtin_distance_to_point, self, other,
                                    {gm::Of(waypoint, kSlot_isoX), gm::Of(waypoint, kSlot_isoY)});
      // A best of -1 means nothing is measured yet and lets the first one in; on a tie the earlier
      // instance stays.
      if (gm::Lt(d, best) || gm::Lt(best, 0)) {
        best = d;
        gm::SetSlot(self, kSlot_Waypoint, waypoint);
      }
    }
    const double waypoint = gm::Slot(self, kSlot_Waypoint);
    // Seconds become steps here: a pause of 2 at 60 steps a second holds for 120 steps after
    // arrival.
    gm::SetSlot(self, kSlot_PauseCounter,
                gm::Ne(waypoint, gm::kNoone) ? gm::SlotOf(waypoint, kSlot_PauseSeconds) * roomSpeed
                                             : roomSpeed * kDefaultHoldSeconds);
  }
  const double waypoint = gm::Slot(self, kSlot_Waypoint);
  if (gm::Eq(waypoint, gm::kNoone)) {
    const double player = gm::GlobalReal(kGlobal_PlayerID);
    // With no player the old target stays, and the point glides to it or rests there.
    if (gm::Ne(player, gm::kNoone) && gm::InstanceExists(self, other, player)) {
      gm::SetSlot(self, kSlot_TargetX, gm::Of(player, kSlot_isoX));
      gm::SetSlot(self, kSlot_TargetY, gm::Of(player, kSlot_isoY));
    }
    return;
  }
  gm::SetSlot(self, kSlot_TargetX, gm::Of(waypoint, kSlot_isoX));
  gm::SetSlot(self, kSlot_TargetY, gm::Of(waypoint, kSlot_isoY));
  const bool reached = gm::Eq(gm::Slot(self, kSlot_TargetX), gm::Slot(self, kSlot_CurrentX)) &&
                       gm::Eq(gm::Slot(self, kSlot_TargetY), gm::Slot(self, kSlot_CurrentY));
  if (!reached) return;
  const double pause = gm::Slot(self, kSlot_PauseCounter);
  if (gm::Gt(pause, 0)) {
    gm::SetSlot(self, kSlot_PauseCounter, pause - 1);
  } else {
    // Deactivated instances drop out of instance_number and instance_find; left active, this
    // waypoint could be chosen again and the tour would stall.
    gm::Call(g_builtin_instance_deactivate_object, self, other, {waypoint});
    gm::SetSlot(self, kSlot_Waypoint, gm::kNoone);
  }
}

void ozl_Object_obj_cameraTarget_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_cameraTarget_Step_2].name);
  const double targetX = gm::Slot(self, kSlot_TargetX), targetY = gm::Slot(self, kSlot_TargetY);
  const double currentX = gm::Slot(self, kSlot_CurrentX), currentY = gm::Slot(self, kSlot_CurrentY);
  double dx = targetX - currentX;
  double dy = targetY - currentY;
  const double dist = std::sqrt(dx * dx + dy * dy);
  double speed = dist * kGlideShare * (kStepsPerSecondOfRates / gm::RoomSpeed(self));
  // At 60 steps a second a gap of 100 gives 20, then 15 after the factor. The cap comes before the
  // factor, so with a limit of 100 the longest move is 75.
  speed = std::fmin(speed, gm::Slot(self, kSlot_MaxMove)) * kGlideFactor;
  if (gm::Gt(dist, 0)) {
    dx = dx / dist * speed;
    dy = dy / dist * speed;
  } else {
    dx = 0;
    dy = 0;
  }
  const double nextX = currentX + dx, nextY = currentY + dy;
  gm::SetSlot(self, kSlot_CurrentX, nextX);
  gm::SetSlot(self, kSlot_CurrentY, nextY);
  // Only the placed position is rounded; the slots keep the fraction, or slow moves right and down
  // would be floored away. At 199.3 on the way to 200 the floor gives 199, and the snap below
  // makes it 200.
  double x = std::floor(nextX);
  double y = std::floor(nextY);
  if (gm::Le(std::fabs(targetX - x), 1)) x = targetX;
  if (gm::Le(std::fabs(targetY - y), 1)) y = targetY;
  gm::Set(self, g_variable_x, x);
  gm::Set(self, g_variable_y, y - kLift);
}
