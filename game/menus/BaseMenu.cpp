// The parent of every full-screen menu page: it freezes the level behind the page (animation,
// audio, the view) under a veil, owns the menu model's life, moves the highlight by the
// controls, draws the page's texts on the GUI layer and leaves for a chosen room.
#include <algorithm>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// Runs a page from opening to leaving through engine events. Create_0 sets the flags and detaches
// the view, Step_1 freezes the level while the page is still being set up, and Step_0 takes the
// controls once set-up is over. Draw_64 writes the texts, and Alarm_0 closes the page and changes
// room. Freeze and Destroy_0 are a pair: the slots audioPaused, instancesDisabled and menuTile,
// with backupSpeed on the assets, tell Destroy_0 what to undo. A new effect on the level needs its
// undo there too.
constexpr double kVeilAlpha = 0.85;

double XboxStateIsReady(CInstance* self, CInstance* other) {
  return gm::Script(kEntry_ozl_Script_XboxStateIsReady, self, other).Real();
}

// Copies the rectangle of view 0 into the menu's own slots. Freeze and Step_1 read those slots, so
// this has to run before them in the same step.
void RefreshView(CInstance* self) {
  gm::SetSlot(self, kSlot_ViewX, gm::GetReal(self, g_variable_view_xview, 0));
  gm::SetSlot(self, kSlot_ViewY, gm::GetReal(self, g_variable_view_yview, 0));
  gm::SetSlot(self, kSlot_ViewWidth, gm::GetReal(self, g_variable_view_wview, 0));
  gm::SetSlot(self, kSlot_ViewHeight, gm::GetReal(self, g_variable_view_hview, 0));
}

// Stops the animation of every game asset, keeping each one's speed, then lays the veil.
void Freeze(CInstance* self, CInstance* other) {
  // The flag lets Destroy_0 resume the audio only if this page paused it.
  gm::SetSlot(self, kSlot_audioPaused, 1);
  gm::Call(g_builtin_audio_pause_all, self, other);
  gm::SetSlot(self, kSlot_instancesDisabled, 1);
  gm::With(res::obj_gameAsset, self, other, [](CInstance* asset, CInstance*) {
    // The speed is kept on the asset itself and must be saved before the next line zeroes it. A
    // second run of Freeze would save 0 over the real speed.
    gm::SetSlot(asset, kSlot_backupSpeed, gm::Get(asset, g_variable_image_speed));
    gm::Set(asset, g_variable_image_speed, 0.0);
  });
  const double w = gm::CallReal(g_builtin_background_get_width, self, other, {res::Menu_Background});
  const double h = gm::CallReal(g_builtin_background_get_height, self, other, {res::Menu_Background});
  // The tile takes the whole background from its corner 0, 0 and lies at the view's top left
  // corner. It is still in the background's own size here.
  const double tile = gm::CallReal(
      g_builtin_tile_add, self, other,
      {res::Menu_Background, 0, 0, w, h, gm::SlotOrZero(self, kSlot_ViewX), gm::SlotOrZero(self, kSlot_ViewY), 0});
  gm::SetSlot(self, kSlot_menuTile, tile);
  // Scaling stretches the tile to the view: a view 1280 wide over a background 640 wide gives a
  // scale of 2. If no tile was made, the level stays frozen without a veil.
  if (gm::CallReal(g_builtin_tile_exists, self, other, {tile}) > 0.5) {
    gm::Call(g_builtin_tile_set_scale, self, other,
             {tile, gm::SlotOrZero(self, kSlot_ViewWidth) / w, gm::SlotOrZero(self, kSlot_ViewHeight) / h});
    gm::Call(g_builtin_tile_set_alpha, self, other, {tile, kVeilAlpha});
  }
}

// Left and right walk the order within the level; up and down jump to the nearest button.
void Navigate(CInstance* self, CInstance* other) {
  const int change = Bits(G(kGlobal_ControlChange));
  const double active = G(kGlobal_ActiveButton);
  if (change & input::kBitLeft) {
    // The clamp holds the highlight at the first button, and the sound plays only on a real move.
    // With active 3 and MinButton 3, max(2, 3) gives 3 again and nothing is heard.
    SetG(kGlobal_ActiveButton, std::max(active - 1, G(kGlobal_MinButton)));
    if (!gm::Eq(G(kGlobal_ActiveButton), active)) PlayMenuSound(self, other, res::snd_menuDown);
    return;
  }
  // Left is tested first and returns, so when both arrive in one step left wins, and either one
  // beats up and down.
  if (change & input::kBitRight) {
    SetG(kGlobal_ActiveButton, std::min(active + 1, G(kGlobal_MaxButton)));
    if (!gm::Eq(G(kGlobal_ActiveButton), active)) PlayMenuSound(self, other, res::snd_menuUp);
    return;
  }
  // Up and down measure from the highlighted button, so without one there is nothing to do.
  if (!(change & (input::kBitUp | input::kBitDown)) || IsNoone(active)) return;
  const double button = ButtonAt(active);
  const double x = gm::GetOn(button, g_variable_x).Real();
  const double y = gm::GetOn(button, g_variable_y).Real();
  const double height = gm::GetOn(button, g_variable_sprite_height).Real();
  gm::Value found;
  if (change & input::kBitUp) {
    // The search line lies 0.6 of the button's height away from its y. For y 400 and height 100,
    // up passes 340 with the pair 0 and 340, while down passes 460 with the pair 460 and 1460.
    const double cy = y - 0.6 * height;
    found = gm::Script(kEntry_ozl_Script_FindClosestMenuButton, self, other, {x - 1, cy, 0.0, cy, active});
  } else {
    const double cy = y + 0.6 * height;
    found = gm::Script(kEntry_ozl_Script_FindClosestMenuButton, self, other, {x + 1, cy, cy, cy + 1000, active});
  }
  // When the script finds no button, the highlight stays where it is, without a sound.
  if (!IsNoone(found.Real())) {
    SetG(kGlobal_ActiveButton, found.Real());
    PlayMenuSound(self, other, res::snd_menuUp);
  }
}

}  // namespace

void ozl_Object_obj_baseMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Create_0].name);
  // These two flags at 1 are what make Step_1 call Freeze.
  gm::SetSlot(self, kSlot_ScreenCapDesired, 1);
  gm::SetSlot(self, kSlot_SetupMenu, 1);
  gm::SetSlot(self, kSlot_MenuVisible, 1);
  // Both stay 0 until Freeze runs, so a page destroyed before that resumes no audio and touches no
  // asset's speed.
  gm::SetSlot(self, kSlot_instancesDisabled, 0);
  gm::SetSlot(self, kSlot_audioPaused, 0);
  // Saved before the view is detached below, because Destroy_0 gives this target back to the view.
  gm::SetSlot(self, kSlot_trackingObject, gm::Get(self, g_variable_view_object, 0));
  // The view stops following the heroine or the camera target.
  gm::Set(self, g_variable_view_object, kNoone, 0);
  RefreshView(self);
  gm::Script(kEntry_ozl_Script_MenuInit, self, other);
  gm::SetSlot(self, kSlot_displayTitle, "");
  gm::SetSlot(self, kSlot_displayText, "");
  gm::SetSlot(self, kSlot_displayBottomText, "");
  gm::SetSlot(self, kSlot_displayTitleY, 0.04);
  // Drops a press left from before this page, so that it is not taken for one made here.
  SetG(kGlobal_PressedButton, kNoone);
  gm::SetSlot(self, kSlot_menuTile, kNoone);
  gm::SetSlot(self, kSlot_defaultMenuY, 320);
  AddDebugMessage(self, other, "BaseMenu Created");
}

void ozl_Object_obj_baseMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Step_1].name);
  // Refreshed ahead of Freeze, which places and scales the veil by these slots.
  RefreshView(self);
  // Replaces the 320 set at creation with a height that follows the view: 720 gives 540.
  gm::SetSlot(self, kSlot_defaultMenuY, 0.75 * gm::SlotOrZero(self, kSlot_ViewHeight));
  // Freeze clears neither flag, so one of them has to change before the next begin step. Otherwise
  // the saved speeds would be overwritten with zeros and the first tile's handle lost.
  if (gm::Eq(gm::SlotOrZero(self, kSlot_SetupMenu), 1.0) && gm::Eq(gm::SlotOrZero(self, kSlot_ScreenCapDesired), 1.0))
    Freeze(self, other);
}

void ozl_Object_obj_baseMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Step_0].name);
  // A running alarm 0 means the page is about to leave, so the highlight and visibility no longer
  // change.
  if (gm::Gt(Alarm0(self), 0.0)) return;
  if (gm::Eq(gm::SlotOrZero(self, kSlot_SetupMenu), 0.0)) Navigate(self, other);
  const bool ready = XboxStateIsReady(self, other) > 0.5;
  // MenuVisible remembers the last state passed on, so MenuSetHidden is called when readiness
  // changes and not on each step.
  if (gm::Eq(gm::SlotOrZero(self, kSlot_MenuVisible), 1.0) && !ready) {
    gm::Script(kEntry_ozl_Script_MenuSetHidden, self, other, {1});
    gm::SetSlot(self, kSlot_MenuVisible, 0);
  } else if (gm::Eq(gm::SlotOrZero(self, kSlot_MenuVisible), 0.0) && ready) {
    gm::Script(kEntry_ozl_Script_MenuSetHidden, self, other, {0});
    gm::SetSlot(self, kSlot_MenuVisible, 1);
  }
}

void ozl_Object_obj_baseMenu_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Draw_64].name);
  // The help page covers the screen.
  if (InstanceExists(self, other, res::obj_helpAndOptions)) return;
  const double gw = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double gh = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  if (!gm::Eq(gm::SlotOrZero(self, kSlot_MenuVisible), 1.0)) return;
  const gm::Value title(gm::Self(self, kSlot_displayTitle));
  // Tests the first character, so an empty title skips the block and leaves the font and alignment
  // alone.
  if (*title.Text()) {
    const double y = gm::SlotOrZero(self, kSlot_displayTitleY) * gh;
    Font(self, other, res::font1);
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    // The black copy, two pixels right and down, has to come first or it would cover the yellow
    // text.
    Text(self, other, gw / 2 + 2, y + 2, title, kBlack, 1);
    Text(self, other, gw / 2, y, title, kYellow, 1);
    // Alignment is shared drawing state, so it goes back to left for whatever draws next.
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
  const gm::Value text(gm::Self(self, kSlot_displayText));
  if (*text.Text()) {
    const double y = 0.2 * gh;
    Font(self, other, res::font2);
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    TextExt(self, other, gw / 2 + 2, y + 2, text, 24, kBlack, 1);
    TextExt(self, other, gw / 2, y, text, 24, kWhite, 1);
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
  const gm::Value bottom(gm::Self(self, kSlot_displayBottomText));
  if (*bottom.Text()) {
    // Measured up from the bottom edge: a GUI 720 high puts the line at 666.
    const double y = gh - 0.075 * gh;
    Font(self, other, res::smallText);
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    TextExt(self, other, gw / 2 + 2, y, bottom, 24, kBlack, 1);
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
}

void ozl_Object_obj_baseMenu_Alarm_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Alarm_0].name);
  // instance_destroy does not end the running event, so the code below still picks the room.
  gm::Call(g_builtin_instance_destroy, self, other);
  const double chozen = G(kGlobal_chozenRoom);
  // If the chosen room does not exist, the page simply closes and the current room goes on.
  if (gm::CallReal(g_builtin_room_exists, self, other, {chozen}) > 0.5) {
    if (!gm::Eq(chozen, gm::GetReal(self, g_variable_room))) {
      // The room changes only after this event has finished, so the line below still runs and
      // clears the choice.
      gm::Call(g_builtin_room_goto, self, other, {chozen});
      SetG(kGlobal_chozenRoom, kNoone);
    } else {
      gm::Call(g_builtin_room_restart, self, other);
    }
  }
}

void ozl_Object_obj_baseMenu_Other_5(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Other_5].name);
  // This is the room end event. An instance lost to a room change gets no destroy event, so the
  // page destroys itself here to have Destroy_0 undo the freeze.
  gm::Call(g_builtin_instance_destroy, self, other);
}

void ozl_Object_obj_baseMenu_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_baseMenu_Destroy_0].name);
  // The help page shows submenus of this menu, so it goes before EndMenu ends the menu itself.
  DestroyAll(res::obj_helpAndOptions, self, other);
  gm::Script(kEntry_ozl_Script_EndMenu, self, other);
  if (gm::SlotOrZero(self, kSlot_audioPaused) > 0.5) {
    gm::Call(g_builtin_audio_resume_all, self, other);
    gm::SetSlot(self, kSlot_audioPaused, 0);
  }
  if (gm::SlotOrZero(self, kSlot_instancesDisabled) > 0.5) {
    gm::With(res::obj_gameAsset, self, other, [](CInstance* asset, CInstance*) {
      // An asset saved with speed 0.5 and held at 0 gets its 0.5 back.
      gm::Set(asset, g_variable_image_speed, gm::Value(gm::Self(asset, kSlot_backupSpeed)));
    });
    gm::SetSlot(self, kSlot_instancesDisabled, 0);
  }
  const double tile = gm::SlotOrZero(self, kSlot_menuTile);
  // Destroy can come before Freeze has made a tile, so both the handle and the tile itself are
  // checked.
  if (!IsNoone(tile) && gm::CallReal(g_builtin_tile_exists, self, other, {tile}) > 0.5) {
    gm::Call(g_builtin_tile_delete, self, other, {tile});
    gm::SetSlot(self, kSlot_menuTile, kNoone);
  }
  // Puts back the target that Create_0 took from view 0.
  gm::Set(self, g_variable_view_object, gm::Value(gm::Self(self, kSlot_trackingObject)), 0);
  AddDebugMessage(self, other, "BaseMenu Destroyed");
}
