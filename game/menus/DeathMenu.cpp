// The page after the heroine was caught: Restart at once, Menu after a confirmation, or
// Help/Options.
#include "game/menus/MenuPages.h"

using namespace menus;

void ozl_Object_obj_deathMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Create_0].name);
  Inherited(self, other);
  gm::SetSlot(self, kSlot_displayTitle, "You Got Caught!");
  gm::SetSlot(self, kSlot_ScreenCapDesired, 1);
}

void ozl_Object_obj_deathMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_1].name);
  Inherited(self, other);
  if (!(gm::SlotOrZero(self, kSlot_SetupMenu) > 0.5)) return;
  gm::SetSlot(self, kSlot_SetupMenu, 0);
  BeginMenu(self, other);
  const double w = gm::SlotOrZero(self, kSlot_ViewWidth);
  const double y = gm::SlotOrZero(self, kSlot_defaultMenuY);
  AddMenuItem(self, other, res::spr_repeatButton, 0.25 * w, y, 1, 1, "Restart");
  AddMenuItem(self, other, res::spr_menuButton, 0.5 * w, y, 1, 0, "Menu");
  AddMenuItem(self, other, res::spr_helpOptionsButton, 0.75 * w, y, 1, 0, "Help/Options");
}

void ozl_Object_obj_deathMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_0].name);
  Inherited(self, other);
  if (gm::Gt(Alarm0(self), 0.0)) return;
  if (InstanceExists(self, other, res::obj_helpAndOptions)) return;
  const double pressed = G(kGlobal_PressedButton);
  if (!IsNoone(pressed)) {
    const double sprite = SpriteOf(ButtonAt(pressed));
    if (gm::Eq(sprite, res::spr_repeatButton)) {
      // A restart needs no confirmation and leaves in half a second.
      Leave(self, other, gm::GetReal(self, g_variable_room), RoomSpeed(self) * 0.5);
      SetG(kGlobal_roomRestarted, 1);
      return;
    }
    if (AnswerLevelPage(self, other, sprite, RoomSpeed(self))) return;
  }
  FinishPress();
}
