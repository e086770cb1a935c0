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

}  // namespace menus
