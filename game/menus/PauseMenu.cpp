// The page over a paused level: Restart, Menu, Help/Options and Play, with a confirmation
// before a restart or a return to the main menu.
#include "game/menus/MenuPages.h"

using namespace menus;

void ozl_Object_obj_pauseMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Create_0].name);
  Inherited(self, other);
  gm::SetSlot(self, kSlot_displayTitle, "Paused");
  gm::SetSlot(self, kSlot_ScreenCapDesired, 1);
}

void ozl_Object_obj_pauseMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Step_1].name);
  Inherited(self, other);
  if (!(gm::SlotOrZero(self, kSlot_SetupMenu) > 0.5)) return;
  gm::SetSlot(self, kSlot_SetupMenu, 0);
  BeginMenu(self, other);
  const double w = gm::SlotOrZero(self, kSlot_ViewWidth);
  const double y = gm::SlotOrZero(self, kSlot_defaultMenuY);
  AddMenuItem(self, other, res::spr_repeatButton, 0.2 * w, y, 1, 0, "Restart");
  AddMenuItem(self, other, res::spr_menuButton, 0.4 * w, y, 1, 0, "Menu");
  AddMenuItem(self, other, res::spr_helpOptionsButton, 0.6 * w, y, 1, 0, "Help/Options");
  AddMenuItem(self, other, res::spr_playButton, 0.8 * w, y, 1, 1, "Play");
}

void ozl_Object_obj_pauseMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Step_0].name);
  Inherited(self, other);
  if (gm::Gt(Alarm0(self), 0.0)) return;
  if (InstanceExists(self, other, res::obj_helpAndOptions)) return;
  const double pressed = G(kGlobal_PressedButton);
  if (!IsNoone(pressed)) {
    const double sprite = SpriteOf(ButtonAt(pressed));
    const double seconds = RoomSpeed(self);
    if (gm::Eq(sprite, res::spr_playButton)) {
      Leave(self, other, kNoone, seconds);
      return;
    }
    if (gm::Eq(sprite, res::spr_repeatButton)) {
      OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
      gm::SetSlot(self, kSlot_displayText,
                  "~Restart~#Restart the level from scratch.#Are you sure? All progress in the current level will be "
                  "lost.#");
    } else if (AnswerLevelPage(self, other, sprite, seconds)) {
      return;
    }
  }
  FinishPress();
}
