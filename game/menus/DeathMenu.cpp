// The page after the heroine was caught: Restart at once, Menu after a confirmation, or
// Help/Options.
#include "game/menus/MenuPages.h"

using namespace menus;

void ozl_Object_obj_deathMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Create_0].name);
  Inherited(self, other);
  StartLevelPage(self, "You Got Caught!");
}

void ozl_Object_obj_deathMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_1].name);
  Inherited(self, other);
  AddLevelPageButtons(self, other,
                      {{res::spr_repeatButton, 0.25, 1, "Restart"},
                       {res::spr_menuButton, 0.5, 0, "Menu"},
                       {res::spr_helpOptionsButton, 0.75, 0, "Help/Options"}});
}

void ozl_Object_obj_deathMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_deathMenu_Step_0].name);
  Inherited(self, other);
  StepLevelPage(self, other, [&](double sprite) {
    if (!gm::Eq(sprite, res::spr_repeatButton)) return OwnPress::Shared;
    // A restart needs no confirmation and leaves in half a second.
    Leave(self, other, gm::GetReal(self, g_variable_room), RoomSpeed(self) * 0.5);
    SetG(kGlobal_roomRestarted, 1);
    return OwnPress::Leaving;
  });
}
