// The page of the title room: a window of five level items scrolled through the level rooms,
// centred on the level to play next, with the story, help and options and, by platform, exit,
// leaderboard and change-user buttons.
#include <algorithm>

#include "game/menus/MenuPages.h"

using namespace menus;

namespace {

// The number of level items and of mapLink slots. The item spacing in Build and the scroll limit
// of 5.0 in PressButton are written for five, so they have to change with it.
constexpr int kWindow = 5;
// Values compared with os_type. The phone's number also appears in the exit button's list in
// Build, which gives PhoneBackKey a button to press.
constexpr double kXboxOne = 15, kWindowsPhone = 7;
constexpr int kBackKey = 8;

double Os(CInstance* self) { return gm::GetReal(self, g_variable_os_type); }
bool RoomExists(CInstance* self, CInstance* other, double room) {
  return gm::CallReal(g_builtin_room_exists, self, other, {room}) > 0.5;
}
void ShowLogo(CInstance* self, CInstance* other, double flag) {
  gm::Script(kEntry_ozl_Script_ShowMainLogoAndCat, self, other, {flag});
}
// A slot holds kNoone until Build fills it, and keeps it when there are fewer than five levels, so
// callers test the result.
double MapLink(CInstance* self, int slot) { return gm::SlotAt(self, kSlot_mapLink, slot); }

// Builds the page once for each setup request. It finds the level to play next, chooses the five
// levels around it and then adds the buttons.
void Build(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_SetupMenu, 0);
  AddDebugMessage(self, other, "setup main menu");
  // A next room that does not exist falls back to the first level.
  if (!RoomExists(self, other, G(kGlobal_nextRoom))) SetG(kGlobal_nextRoom, rooms::kFirstLevel);
  double current = 0, count = 0;
  if (RoomExists(self, other, G(kGlobal_nextRoom))) {
    // Every room from the first level to the end of the room order counts as a level. current
    // becomes the position of the next room in that walk, starting at 0, and stays 0 if the walk
    // does not meet it.
    for (double r = rooms::kFirstLevel; RoomExists(self, other, r);
         r = gm::CallReal(g_builtin_room_next, self, other, {r})) {
      if (gm::Eq(r, G(kGlobal_nextRoom))) current = count;
      count += 1;
    }
  }
  gm::SetSlot(self, kSlot_mapCount, count);
  // Puts the current level in the middle, then holds the window inside the list. With 20 levels,
  // current 10 gives 8 to 12 and current 19 gives 15 to 19. The last clamp must come after the
  // min: with 3 levels, count - kWindow is -2 and has to be raised to 0.
  double base = std::max(0.0, current - 2);
  base = std::min(base, count - kWindow);
  base = std::max(base, 0.0);
  gm::SetSlot(self, kSlot_baseIndex, base);
  gm::SetSlot(self, kSlot_maxIndex, std::min(base + kWindow, count));

  BeginMenu(self, other);
  const double w = gm::SlotOrZero(self, kSlot_ViewWidth);
  const double top = 0.33 * gm::SlotOrZero(self, kSlot_ViewHeight);
  const double bottom = 0.7 * gm::SlotOrZero(self, kSlot_ViewHeight);
  const double os = Os(self);
  if (gm::Eq(os, kXboxOne)) {
    gm::SetSlot(self, kSlot_changeUserButton, AddMenuItem(self, other, res::spr_changeUser, 85, 65, 1, 0, ""));
    gm::SetSlot(self, kSlot_leaderboardButton,
                AddMenuItem(self, other, res::spr_leaderboard, 0.11 * w, top, 0.33, 0, "Leaderboard"));
  }
  // On other platforms there is no exit button and its slot keeps the kNoone from Create_0.
  if (gm::Eq(os, 0) || gm::Eq(os, 18) || gm::Eq(os, 9) || gm::Eq(os, 7) || gm::Eq(os, 4)) {
    gm::SetSlot(self, kSlot_exitButton, AddMenuItem(self, other, res::spr_exitButton, 0.9 * w, top, 1, 0, "exit"));
  }
  gm::SetSlot(self, kSlot_storyButton, AddMenuItem(self, other, res::spr_storyButton, 0.1 * w, bottom, 1, 0, "story"));
  gm::SetSlot(self, kSlot_lastButton, AddMenuItem(self, other, res::spr_previousButton, 0.22 * w, bottom, 1, 0, ""));
  bool anyActive = false;
  for (double i = base; gm::Lt(i, gm::SlotOrZero(self, kSlot_maxIndex)); i += 1) {
    // j is the place on screen, i the level's position in the list. The five places run from 0.3
    // to 0.7 of the width.
    const int j = Real_TruncateToInt32(i - base);
    const bool active = gm::Eq(i, current);
    anyActive = anyActive || active;
    const double item =
        AddMenuItem(self, other, res::obj_mapItem, (0.3 + 0.1 * j) * w, bottom, 1, active ? 1 : 0, "map");
    gm::SetSlotAt(self, kSlot_mapLink, j, item);
    gm::SetSlotOf(item, kSlot_MapNumber, i);
    // Reset makes the item work out its room, digits and frame again in its next step; a new
    // MapNumber has no effect without it.
    gm::SetSlotOf(item, kSlot_Reset, 1);
  }
  // Next gets the starting flag only when no level item took it, which happens when no levels were
  // found.
  gm::SetSlot(self, kSlot_nextButton,
              AddMenuItem(self, other, res::spr_nextButtonTiny, 0.78 * w, bottom, 1, anyActive ? 0 : 1, ""));
  gm::SetSlot(self, kSlot_optionsButton,
              AddMenuItem(self, other, res::spr_helpOptionsTiny, 0.9 * w, bottom, 1, 0, "Help/Options"));
}

// Moves every shown item's number by shift.
void Scroll(CInstance* self, double shift) {
  // The buttons themselves stay in place and merely stand for other levels. The range is not
  // checked here; PressButton limits the shift beforehand.
  for (int j = 0; j < kWindow; ++j) {
    const double item = MapLink(self, j);
    if (IsNoone(item)) continue;
    gm::SetSlotOf(item, kSlot_MapNumber, gm::SlotOf(item, kSlot_MapNumber) + shift);
    gm::SetSlotOf(item, kSlot_Reset, 1);
  }
}

// A level item pressed: an open level is entered after a second, a locked one refused.
void PressLevel(CInstance* self, CInstance* other, double item) {
  const double room = gm::SlotOf(item, kSlot_RoomIndex);
  SetG(kGlobal_chozenRoom, room);
  if (!RoomExists(self, other, room)) return;
  const gm::Value name = gm::Call(g_builtin_room_get_name, self, other, {room});
  const gm::Value table(gm::Global(kGlobal_unlockTable));
  double open = 0;
  // A room missing from the unlock table counts as locked, just like one stored with 0.
  if (gm::CallReal(g_builtin_ds_map_exists, self, other, {table, name}) > 0.5) {
    open = gm::CallReal(g_builtin_ds_map_find_value, self, other, {table, name});
  }
  if (gm::Eq(open, 0)) {
    PlayMenuSound(self, other, res::snd_buttonInvalid);
    // The press is cleared here because Step_0 returns after PressLevel without reaching
    // FinishPress.
    SetG(kGlobal_PressedButton, kNoone);
    return;
  }
  PlayMenuSound(self, other, res::snd_buttonIn);
  gm::Script(kEntry_ozl_Script_MusicRoomEnding, self, other);
  // One second in steps. While the alarm runs, Step_0 returns early, so no second press is taken.
  SetAlarm0(self, RoomSpeed(self));
}

// Returns true when the event ends here.
bool PressButton(CInstance* self, CInstance* other, double button) {
  // Buttons are told apart by sprite. The story button alone returns true, as it starts the same
  // one-second departure as a level; after the others Step_0 goes on to FinishPress.
  const double sprite = SpriteOf(button);
  const double pressed = G(kGlobal_PressedButton);
  if (gm::Eq(sprite, res::spr_previousButton)) {
    const double first = MapLink(self, 0);
    if (!IsNoone(first)) {
      // Scrolls back by up to five, but not past the first level: a first item numbered 8 moves by
      // 5 to 3, then by 3 to 0, and after that the press is refused.
      const double shift = std::min(gm::SlotOf(first, kSlot_MapNumber), 5.0);
      if (gm::Gt(shift, 0)) {
        PlayMenuSound(self, other, res::snd_buttonOut);
        Scroll(self, -shift);
      } else {
        PlayMenuSound(self, other, res::snd_buttonInvalid);
      }
    }
  } else if (IsSprite(sprite, res::spr_nextButton, res::spr_nextButtonTiny)) {
    const double last = MapLink(self, kWindow - 1);
    if (!IsNoone(last)) {
      // What remains after the last item shown, at most five. With 20 levels and a last item
      // numbered 12, the presses move by 5, then by 2, and then are refused. With fewer than five
      // levels the last slot is empty and the press does nothing.
      const double shift = std::min(gm::SlotOrZero(self, kSlot_mapCount) - 1 - gm::SlotOf(last, kSlot_MapNumber), 5.0);
      if (gm::Gt(shift, 0)) {
        PlayMenuSound(self, other, res::snd_buttonIn);
        Scroll(self, shift);
      } else {
        PlayMenuSound(self, other, res::snd_buttonInvalid);
      }
    }
  } else if (gm::Eq(sprite, res::spr_storyButton)) {
    SetG(kGlobal_chozenRoom, rooms::kStory);
    PlayMenuSound(self, other, res::snd_buttonIn);
    gm::Script(kEntry_ozl_Script_MusicRoomEnding, self, other);
    SetAlarm0(self, RoomSpeed(self));
    return true;
  } else if (IsSprite(sprite, res::spr_helpOptionsTiny, res::spr_helpOptionsButton)) {
    // The logo is hidden while the page is open. The flag set below lets Step_0 notice when the
    // page has gone and show the logo again.
    ShowLogo(self, other, 0);
    Create(self, other, 0, 0, res::obj_helpAndOptions);
    gm::SetSlot(self, kSlot_specialyMenuOpened, 1);
    AddDebugMessage(self, other, "specialyMenuOpened: help");
  } else if (gm::Eq(sprite, res::spr_leaderboard)) {
    ShowLogo(self, other, 0);
    Create(self, other, 0, 0, res::obj_leaderboards);
    gm::SetSlot(self, kSlot_specialyMenuOpened, 1);
    AddDebugMessage(self, other, "specialyMenuOpened: leaderboard");
  } else if (gm::Eq(sprite, res::spr_exitButton)) {
    BeginSubmenu(self, other, pressed);
    // No is added with the starting flag, so leaving the game takes a deliberate move to Yes.
    AddMenuItem(self, other, res::spr_noButtonTiny, -40, -40, 1, 1, "");
    AddMenuItem(self, other, res::spr_yesButtonTiny, 40, -40, 1, 0, "");
  } else if (IsSprite(sprite, res::spr_yesButtonTiny, res::spr_yesButton)) {
    // Read before the submenu is closed, because it decides below whether the game ends.
    const double opener = SpriteOf(G(kGlobal_ParentButton));
    EndSubmenu(self, other);
    // The progress and settings are saved before the game ends.
    gm::Script(kEntry_ozl_Script_UserData_OutputFile, self, other);
    gm::SetSlot(self, kSlot_displayBottomText, "");
    if (gm::Eq(opener, res::spr_exitButton)) gm::Call(g_builtin_game_end, self, other);
  } else if (IsSprite(sprite, res::spr_noButtonTiny, res::spr_noButton)) {
    EndSubmenu(self, other);
  } else if (gm::Eq(sprite, res::spr_changeUser)) {
    if (gm::Eq(Os(self), kXboxOne)) {
      gm::Script(kEntry_ozl_Script_XboxShowAccountPicker, self, other, {G(kGlobal_xboxUserController)});
    }
  }
  return false;
}

// The phone's back key presses the exit button (closing an open submenu first).
void PhoneBackKey(CInstance* self, CInstance* other) {
  const double exitButton = gm::SlotOrZero(self, kSlot_exitButton);
  if (!gm::Eq(Os(self), kWindowsPhone) || IsNoone(exitButton)) return;
  if (!(gm::CallReal(g_builtin_keyboard_check_pressed, self, other, {kBackKey}) > 0.5)) return;
  // The opener has to be read before EndSubmenu; an options submenu also needs the logo brought
  // back and its texts cleared.
  const double opener = SpriteOf(G(kGlobal_ParentButton));
  EndSubmenu(self, other);
  if (gm::Eq(opener, res::spr_optionButton)) {
    ShowLogo(self, other, 1);
    gm::SetSlot(self, kSlot_displayTitle, "");
    gm::SetSlot(self, kSlot_displayText, "");
  }
  const double t = gm::SlotOf(exitButton, kSlot_buttonIndex);
  // The exit button is pressed only if its index lies within the range of buttons in use.
  if (gm::Le(G(kGlobal_MinButton), t) && gm::Le(t, G(kGlobal_MaxButton))) {
    const double old = G(kGlobal_ActiveButton);
    SetG(kGlobal_ActiveButton, t);
    // The sound follows the direction in which the highlight moves; if the exit button was already
    // active there is none.
    if (gm::Gt(t, old)) PlayMenuSound(self, other, res::snd_menuUp);
    if (gm::Lt(t, old)) PlayMenuSound(self, other, res::snd_menuDown);
    // Step_0 reads this global right after the call, so the key acts as a press in the same step.
    SetG(kGlobal_PressedButton, t);
  }
}

}  // namespace

void ozl_Object_obj_mainMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mainMenu_Create_0].name);
  Inherited(self, other);
  gm::SetSlot(self, kSlot_displayTitle, "");
  gm::SetSlot(self, kSlot_ScreenCapDesired, 0);
  // Marks each place as empty, which Scroll and PressButton rely on if Build fills fewer than
  // five.
  for (int j = 0; j < kWindow; ++j) gm::SetSlotAt(self, kSlot_mapLink, j, kNoone);
  for (const int slot : {kSlot_lastButton, kSlot_nextButton, kSlot_storyButton, kSlot_optionsButton, kSlot_exitButton,
                         kSlot_leaderboardButton, kSlot_changeUserButton}) {
    gm::SetSlot(self, slot, kNoone);
  }
  gm::SetSlot(self, kSlot_mapCount, 0);
  gm::SetSlot(self, kSlot_baseIndex, 0);
  gm::SetSlot(self, kSlot_maxIndex, 0);
  gm::SetSlot(self, kSlot_specialyMenuOpened, 0);
  ShowLogo(self, other, 1);
}

void ozl_Object_obj_mainMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mainMenu_Step_1].name);
  Inherited(self, other);
  // Build clears the flag itself, so this runs once for each request.
  if (gm::SlotOrZero(self, kSlot_SetupMenu) > 0.5) Build(self, other);
}

void ozl_Object_obj_mainMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mainMenu_Step_0].name);
  Inherited(self, other);
  if (gm::Gt(Alarm0(self), 0.0)) return;
  // While help or the leaderboard is open, this page takes no input. The flag is set here as well,
  // so the clean-up below also follows a page that was opened elsewhere.
  if (InstanceExists(self, other, res::obj_helpAndOptions) || InstanceExists(self, other, res::obj_leaderboards)) {
    gm::SetSlot(self, kSlot_specialyMenuOpened, 1);
    return;
  }
  if (gm::SlotOrZero(self, kSlot_specialyMenuOpened) > 0.5) {
    AddDebugMessage(self, other, "specialyMenu cleanup");
    ShowLogo(self, other, 1);
    gm::SetSlot(self, kSlot_specialyMenuOpened, 0);
  }
  // Must come before PressedButton is read, since it may set it.
  PhoneBackKey(self, other);
  const double pressed = G(kGlobal_PressedButton);
  if (!IsNoone(pressed)) {
    const double button = ButtonAt(pressed);
    // Level items are recognised by their object, the other buttons by their sprite. Both kinds of
    // departure return before FinishPress.
    if (gm::Eq(gm::GetOn(button, g_variable_object_index).Real(), res::obj_mapItem)) {
      PressLevel(self, other, button);
      return;
    }
    if (PressButton(self, other, button)) return;
  }
  FinishPress();
}
