#pragma once
// What the pause, death and level-end pages share: the yes/no confirmation under a pressed
// button, leaving for a room after a delay with the leave sound, and the frame of the two pages
// over a level (paused, caught): their title, their row of buttons and their step.
#include <initializer_list>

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

// A page over a level, made: its title over the picture of the level.
inline void StartLevelPage(CInstance* self, const char* title) {
  gm::SetSlot(self, kSlot_displayTitle, title);
  gm::SetSlot(self, kSlot_ScreenCapDesired, 1);
}

// A button of a page over a level: its sprite, its place as a share of the view's width, whether
// it starts highlighted, its text.
struct LevelPageButton {
  int sprite;
  double across;
  int active;
  const char* text;
};

// The page's buttons in one row at the menus' height, when the base menu asks for its menu.
inline void AddLevelPageButtons(CInstance* self, CInstance* other, std::initializer_list<LevelPageButton> buttons) {
  if (!(gm::SlotOrZero(self, kSlot_SetupMenu) > 0.5)) return;
  gm::SetSlot(self, kSlot_SetupMenu, 0);
  BeginMenu(self, other);
  const double w = gm::SlotOrZero(self, kSlot_ViewWidth);
  const double y = gm::SlotOrZero(self, kSlot_defaultMenuY);
  for (const LevelPageButton& button : buttons) {
    AddMenuItem(self, other, button.sprite, button.across * w, y, 1, button.active, button.text);
  }
}

// What a page's own buttons made of a press: the page is leaving, the press is answered, or the
// buttons every page over a level shares answer it.
enum class OwnPress { Leaving, Answered, Shared };

// The step of a page over a level: once its opening wait is over and no help page covers it, a
// pressed button's sprite goes to the page's own buttons (own(sprite)), then to the shared ones;
// the press is used unless the page is leaving.
template <typename OwnButtons>
void StepLevelPage(CInstance* self, CInstance* other, OwnButtons own) {
  if (gm::Gt(Alarm0(self), 0.0)) return;
  if (InstanceExists(self, other, res::obj_helpAndOptions)) return;
  const double pressed = G(kGlobal_PressedButton);
  if (!IsNoone(pressed)) {
    const double sprite = SpriteOf(ButtonAt(pressed));
    const OwnPress press = own(sprite);
    if (press == OwnPress::Leaving) return;
    if (press == OwnPress::Shared && AnswerLevelPage(self, other, sprite, RoomSpeed(self))) return;
  }
  FinishPress();
}
}  // namespace menus
