// The page after the heroine was caught: Restart at once, Menu after a confirmation, or
// Help/Options.
#include "game/menus/MenuPages.h"

using namespace menus;

void ozl_Object_obj_deathMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Create_0].name);
  Inherited(self, other);
  SetText(self, kSlot_displayTitle, "You Got Caught!");
  SetS(self, kSlot_ScreenCapDesired, 1);
}

void ozl_Object_obj_deathMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_1].name);
  Inherited(self, other);
  if (!(S(self, kSlot_SetupMenu) > 0.5)) return;
  SetS(self, kSlot_SetupMenu, 0);
  BeginMenu(self, other);
  const double w = S(self, kSlot_ViewWidth);
  const double y = S(self, kSlot_defaultMenuY);
  AddMenuItem(self, other, res::spr_repeatButton, 0.25 * w, y, 1, 1, "Restart");
  AddMenuItem(self, other, res::spr_menuButton, 0.5 * w, y, 1, 0, "Menu");
  AddMenuItem(self, other, res::spr_helpOptionsButton, 0.75 * w, y, 1, 0, "Help/Options");
}

void ozl_Object_obj_deathMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_0].name);
  Inherited(self, other);
  if (gm::Gt(Alarm0(self), 0.0)) return;
  if (Exists(self, other, res::obj_helpAndOptions)) return;
  const double pressed = G(kGlobal_PressedButton);
  if (!IsNoone(pressed)) {
    const double sprite = SpriteOf(ButtonAt(pressed));
    if (gm::Eq(sprite, res::spr_repeatButton)) {
      // A restart needs no confirmation and leaves in half a second.
      Leave(self, other, gm::GetReal(self, g_variable_room), RoomSpeed(self) * 0.5);
      SetG(kGlobal_roomRestarted, 1);
      return;
    }
    if (gm::Eq(sprite, res::spr_menuButton)) {
      OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
      SetText(self, kSlot_displayText,
              "~Exit To Main Menu~#Are you sure? All progress in the current level will be lost.#");
    } else if (IsSprite(sprite, res::spr_helpOptionsButton, res::spr_helpOptionsTiny)) {
      Create(self, other, 0, 0, res::obj_helpAndOptions);
    } else if (IsSprite(sprite, res::spr_noButton, res::spr_noButtonTiny)) {
      SetText(self, kSlot_displayText, "");
      EndSubmenu(self, other);
    } else if (IsSprite(sprite, res::spr_yesButton, res::spr_yesButtonTiny)) {
      SetText(self, kSlot_displayText, "");
      const double opener = SpriteOf(G(kGlobal_ParentButton));
      EndSubmenu(self, other);
      if (gm::Eq(opener, res::spr_menuButton)) {
        Leave(self, other, kMainMenuRoom, RoomSpeed(self));
        return;
      }
    }
  }
  FinishPress();
}
