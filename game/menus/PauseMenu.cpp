// The page over a paused level: Restart, Menu, Help/Options and Play, with a confirmation
// before a restart or a return to the main menu.
#include "game/menus/MenuPages.h"

using namespace menus;

void ozl_Object_obj_pauseMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Create_0].name);
  Inherited(self, other);
  StartLevelPage(self, "Paused");
}

// Step_1 is GameMaker's Begin Step, so in each step this runs ahead of Step_0, which asks which of
// these buttons was pressed.
void ozl_Object_obj_pauseMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Step_1].name);
  Inherited(self, other);
  AddLevelPageButtons(self, other,
                      {{res::spr_repeatButton, 0.2, 0, "Restart"},
                       {res::spr_menuButton, 0.4, 0, "Menu"},
                       {res::spr_helpOptionsButton, 0.6, 0, "Help/Options"},
                       {res::spr_playButton, 0.8, 1, "Play"}});
}

void ozl_Object_obj_pauseMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_pauseMenu_Step_0].name);
  Inherited(self, other);
  // The callback is handed the pressed button's sprite and sorts it: Play leaves the page, Restart
  // asks for confirmation, and any other sprite, here Menu or Help/Options, goes back as Shared
  // for StepLevelPage to deal with.
  StepLevelPage(self, other, [&](double sprite) {
    if (gm::Eq(sprite, res::spr_playButton)) {
      Leave(self, other, kNoone, RoomSpeed(self));
      return OwnPress::Leaving;
    }
    if (!gm::Eq(sprite, res::spr_repeatButton)) return OwnPress::Shared;
    OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
    // A # in drawn text is a line break in GameMaker, so the question stands under its title.
    gm::SetSlot(self, kSlot_displayText,
                "~Restart~#Restart the level from scratch.#Are you sure? All progress in the current level will be "
                "lost.#");
    return OwnPress::Answered;
  });
}
