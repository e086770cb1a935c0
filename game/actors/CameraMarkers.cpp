// The camera markers of a level's opening flight: the start marker makes the camera target the
// view follows, slowed to a glide; waypoints publish where it rests and for how long. The camera
// target does the flying.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"

namespace {

// The flight's cap on the camera's approach per step (the target's own default is 100).
constexpr double kFlightMaxMove = 10.0;
constexpr double kWaypointPauseSeconds = 3.0;

// Both markers stand at height 0 whatever the square under them.
void PlaceOnScreen(CInstance* self, CInstance* other) {
  const double x = gm::GetReal(self, g_variable_xstart), y = gm::GetReal(self, g_variable_ystart);
  gm::SetSlot(self, kSlot_isoX, gm::Script(kEntry_ozl_Script_map_to_iso_x, self, other, {x, y}));
  gm::SetSlot(self, kSlot_isoY, gm::Script(kEntry_ozl_Script_map_to_iso_y, self, other, {x, y, 0.0}));
}

}  // namespace

void ozl_Object_obj_mapCameraStart_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCameraStart_Create_0].name);
  PlaceOnScreen(self, other);
  const gm::Value camera =
      gm::Call(g_builtin_instance_create, self, other,
               {gm::Value(gm::Self(self, kSlot_isoX)), gm::Value(gm::Self(self, kSlot_isoY)), res::obj_cameraTarget});
  gm::SetSlot(self, kSlot_cameraTarget, camera);
  gm::SetSlotOf(camera.Real(), kSlot_MaxMove, kFlightMaxMove);
}

void ozl_Object_obj_mapCameraStart_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCameraStart_Destroy_0].name);
  const double camera = gm::Slot(self, kSlot_cameraTarget);
  if (gm::Eq(camera, gm::kNoone)) return;
  gm::With(camera, self, other,
           [](CInstance* target, CInstance* marker) { gm::Call(g_builtin_instance_destroy, target, marker); });
  gm::SetSlot(self, kSlot_cameraTarget, gm::kNoone);
}

void ozl_Object_obj_mapCameraWaypoint_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapCameraWaypoint_Create_0].name);
  PlaceOnScreen(self, other);
  gm::SetSlot(self, kSlot_PauseSeconds, kWaypointPauseSeconds);
}
