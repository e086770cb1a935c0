#pragma once
// What the pause, death and level-end pages share: the yes/no confirmation under a pressed
// button, and leaving for a room after a delay with the leave sound.
#include "game/menus/MenuSupport.h"

namespace menus {

// The confirmation: a no button (selected) and a yes button above the button pressed.
inline void OpenYesNo(CInstance* self, CInstance* other, double dx, double dy, int noSprite, int yesSprite) {
  BeginSubmenu(self, other, G(kGlobal_PressedButton));
  AddMenuItem(self, other, noSprite, -dx, dy, 1, 1, "");
  AddMenuItem(self, other, yesSprite, dx, dy, 1, 0, "");
}

// The leave sound, then the base menu's Alarm 0 goes to room after steps.
inline void Leave(CInstance* self, CInstance* other, double room, double steps) {
  PlayMenuSound(self, other, res::snd_buttonIn);
  SetG(kGlobal_chozenRoom, room);
  SetAlarm0(self, steps);
}

inline bool IsSprite(double sprite, int a, int b) { return gm::Eq(sprite, a) || gm::Eq(sprite, b); }

// The end of every page's press handling: the range stays on the open submenu, the press is used.
inline void FinishPress() {
  if (!IsNoone(G(kGlobal_SubmenuStart))) SetG(kGlobal_MinButton, G(kGlobal_SubmenuStart));
  SetG(kGlobal_PressedButton, kNoone);
}

// The buttons the pause and death pages share, for a pressed sprite: Menu asks first,
// Help/Options opens over the page, and the answer to a confirmation opened by Restart or Menu.
// True when the page is leaving (the press then stays as it is).
inline bool AnswerLevelPage(CInstance* self, CInstance* other, double sprite, double steps) {
  if (gm::Eq(sprite, res::spr_menuButton)) {
    OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
    gm::SetSlot(self, kSlot_displayText,
                "~Exit To Main Menu~#Are you sure? All progress in the current level will be lost.#");
  } else if (IsSprite(sprite, res::spr_helpOptionsButton, res::spr_helpOptionsTiny)) {
    Create(self, other, 0, 0, res::obj_helpAndOptions);
  } else if (IsSprite(sprite, res::spr_noButton, res::spr_noButtonTiny)) {
    gm::SetSlot(self, kSlot_displayText, "");
    EndSubmenu(self, other);
  } else if (IsSprite(sprite, res::spr_yesButton, res::spr_yesButtonTiny)) {
    gm::SetSlot(self, kSlot_displayText, "");
    const double opener = SpriteOf(G(kGlobal_ParentButton));
    EndSubmenu(self, other);
    if (gm::Eq(opener, res::spr_repeatButton)) {
      Leave(self, other, gm::GetReal(self, g_variable_room), steps);
      return true;
    }
    if (gm::Eq(opener, res::spr_menuButton)) {
      Leave(self, other, rooms::kMainMenu, steps);
      return true;
    }
  }
  return false;
}

}  // namespace menus
