// The heroine's actor: what she sets over the actor base, her camera and view, the globals that
// name her, and the shadow kept just behind her figure.
#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

// Length of the three per-direction key arrays, indexed 0 to 3.
constexpr int kDirections = 4;
// How far below her the camera target starts when the room has none.
constexpr double kCameraDropPixels = 300.0;
// The view scrolls at 5 pixels a step at 60 steps a second.
constexpr double kViewSpeedAt60 = 5.0;

}  // namespace

void ozl_Object_obj_mapPlayer_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_isoObjectType, res::obj_isoPlayer);
  // Set as early as Create and again in Room Start, so the global names her before her Room Start
  // has run.
  gm::Put(gm::Global(kGlobal_PlayerID), IdOf(self));
  gm::SetSlot(self, kSlot_ActionInputLatched, 0);
  // The highest index is written first, the usual GameMaker way to give an array its full length
  // at once.
  for (int i = kDirections - 1; i >= 0; --i) {
    gm::SetSlotAt(self, kSlot_KeyTimer, i, 0);
    gm::SetSlotAt(self, kSlot_KeyTimeRequired, i, 0);
    gm::SetSlotAt(self, kSlot_keyPressed, i, 0);
  }
  gm::SetSlot(self, kSlot_JumpDelayTimer, 0);
  gm::SetSlot(self, kSlot_keyCooldown, 0);
  gm::SetSlot(self, kSlot_KillsPlayer, 0);
  gm::SetSlot(self, kSlot_shadowScale, 0.75);
  gm::SetSlot(self, kSlot_jumpUpSound, res::snd_playerJumpUp);
  gm::SetSlot(self, kSlot_jumpDownSound, res::snd_playerJumpDown);
  gm::SetSlot(self, kSlot_landingSound, res::snd_playerLand);
  gm::SetSlot(self, kSlot_volume, 0.9);
  gm::SetSlot(self, kSlot_FavorForwardCounter, 0);
  gm::SetSlot(self, kSlot_depthOffset, -3);
  gm::SetSlot(self, kSlot_maxStepHeight, 4);
  gm::SetSlot(self, kSlot_maxJumpHeight, 8);
  gm::SetSlot(self, kSlot_tileCheckOffset, 17);
  gm::SetSlot(self, kSlot_CenterInputLimit, 5);
  gm::SetSlot(self, kSlot_JumpInputLimit, -2);
}

void ozl_Object_obj_mapPlayer_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Other_4].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double roomSpeed = RoomSpeed(self);
  // Durations in steps grow with the room speed to last equally long: 17 steps at 60, 8.5 at 30.
  gm::SetSlot(self, kSlot_MoveSteps, 17.0 * (roomSpeed / 60.0));
  // Transfer reads this from the carrier as the share of the remaining way covered per step, so it
  // scales the other way: 0.2 at 60, 0.4 at 30. At a room speed of 12 it reaches 1, a glide done
  // in one step; below that it would overshoot.
  gm::SetSlot(self, kSlot_PickupRate, 0.2 * (60.0 / roomSpeed));
  gm::SetSlot(self, kSlot_JumpDelayTimer, 5.0 * (roomSpeed / 60.0));
  gm::SetSlot(self, kSlot_keyCooldown, 0);
  gm::SetSlot(self, kSlot_CanCarryObjects, 1);

  // The camera: the target furthest from her (a start marker's leads), or a new one below her.
  const double isoX = gm::Slot(self, kSlot_isoX);
  const double isoY = gm::Slot(self, kSlot_isoY);
  double camera = gm::CallReal(g_builtin_instance_furthest, self, other, {isoX, isoY, res::obj_cameraTarget});
  if (!InstanceExists(self, camera)) {
    camera =
        gm::CallReal(g_builtin_instance_create, self, other, {isoX, isoY + kCameraDropPixels, res::obj_cameraTarget});
  }
  gm::SetSlot(self, kSlot_cameraTarget, camera);

  const double wview = gm::GetReal(self, g_variable_view_wview, 0);
  const double hview = gm::GetReal(self, g_variable_view_hview, 0);
  // The view follows the camera target and not her, so whatever moves the target moves the
  // picture.
  gm::Set(self, g_variable_view_object, camera, 0);
  // Speed per step rises as the room speed falls: 5 pixels at 60, 10 at 30, both 300 a second.
  gm::Set(self, g_variable_view_hspeed, kViewSpeedAt60 * (60.0 / roomSpeed), 0);
  gm::Set(self, g_variable_view_vspeed, kViewSpeedAt60 * (60.0 / roomSpeed), 0);
  // The borders leave a strip a twelfth of the view wide in the middle where the target moves
  // without scrolling. A view 960 wide has borders of 440 and a strip of 80.
  gm::Set(self, g_variable_view_hborder, wview / 2.0 - wview / 24.0, 0);
  gm::Set(self, g_variable_view_vborder, hview / 2.0 - hview / 24.0, 0);
  if (InstanceExists(self, camera)) {
    // Centres the view on the target at once; otherwise it would scroll there from its old place
    // at the limited speed. A target at x 1000 in a view 960 wide gives 520.
    gm::Set(self, g_variable_view_xview, gm::GetOn(camera, g_variable_x).Real() - wview / 2.0, 0);
    gm::Set(self, g_variable_view_yview, gm::GetOn(camera, g_variable_y).Real() - hview / 2.0, 0);
  }

  gm::Put(gm::Global(kGlobal_PlayerID), IdOf(self));
  // The fruit compares this with its own square to tell whether she stands on it.
  gm::Put(gm::Global(kGlobal_PlayerTile), gm::Value(gm::Self(self, kSlot_currentTile)));
  gm::SetSlot(self, kSlot_Facing, 3);
  for (int i = kDirections - 1; i >= 0; --i) {
    gm::SetSlotAt(self, kSlot_KeyTimeRequired, i, 0);
    gm::SetSlotAt(self, kSlot_keyPressed, i, 0);
  }

  // Comes after the inherited event and replaces the look of the shadow found there. A larger
  // depth is drawn earlier, so figure depth plus 1 puts it just behind her.
  const double shadow = gm::Slot(self, kSlot_isoShadow);
  if (InstanceExists(self, shadow)) {
    gm::SetOn(shadow, g_variable_sprite_index, res::spr_isoPlayerShadow);
    const double figure = gm::Slot(self, kSlot_isoObject);
    if (InstanceExists(self, figure))
      gm::SetOn(shadow, g_variable_depth, gm::GetOn(figure, g_variable_depth).Real() + 1.0);
    gm::SetOn(shadow, g_variable_image_alpha, 0.5);
    gm::SetOn(shadow, g_variable_image_xscale, gm::Slot(self, kSlot_shadowScale));
    gm::SetOn(shadow, g_variable_image_yscale, gm::Slot(self, kSlot_shadowScale));
  }
}

// Her own Destroy replaces the base one: figure and shadow stay in the room.
void ozl_Object_obj_mapPlayer_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Destroy_0].name);
  (void)self;
  (void)other;
  // Her figure outlives her and looks her up through this global in its End Step; finding nobody,
  // it leaves the head looking straight ahead.
  gm::Put(gm::Global(kGlobal_PlayerID), kNoone);
}

void ozl_Object_obj_mapPlayer_Draw_72(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapPlayer_Draw_72].name);
  (void)other;
  const double shadow = gm::Slot(self, kSlot_isoShadow);
  const double figure = gm::Slot(self, kSlot_isoObject);
  if (InstanceExists(self, shadow) && InstanceExists(self, figure)) {
    // Repeated in Draw Begin because the step events may have changed the figure's depth since the
    // shadow last took it over.
    gm::SetOn(shadow, g_variable_depth, gm::GetOn(figure, g_variable_depth).Real() + 1.0);
  }
}
