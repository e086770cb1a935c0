// The help and options pages over an open menu page: a hub, the touch layout, the volumes, the
// credits and the help text, each a submenu of the open menu. Every change of page saves the
// settings.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// Works as a small state machine: optionsState is the page shown and desiredState the page wanted.
// Presses and the back controls only write desiredState, and the next Step_0 sees the difference
// and lets ChangePage do the work. The order of the numbers matters, since a higher page opens a
// submenu over the hub and a lower one closes it. Draw_0 writes the volume levels between their
// buttons in the room, while Draw_64 writes the title and text on the GUI layer.
enum Page { kClosed = 0, kHub = 1, kTouch = 2, kOptions = 3, kCredits = 4, kHelp = 5 };
// Ten presses cover the range from 0 to 1, which matches the levels 0 to 10 that Draw_0 shows.
constexpr double kVolumeStep = 0.1;

// The project's own credits: its team, its own music and licence, its testers.
constexpr const char* kCreditsText =
    "Art, Design and Programming#by the Nimbrel project team##"
    "Music by the Nimbrel project team (see the game's own files)#"
    "\"Garden Morning\", \"Cloud Steps\"#\"Bloom Chase\", \"Night Orchard\"#"
    "shared under the project's own licence##"
    "Special thanks to the playtesters#from the project's community#for additional illustration help.";

// GameMaker breaks a line at '#'. The text ends with one so that the fullscreen hint BuildPage
// appends starts on its own line.
constexpr const char* kHelpText =
    "Sprout every square to unlock the exit.#Gather fruit and kill enemies to score.##Move: Joystick, Arrow keys, "
    "WASD, or Numpad.#Action: Joystick Button or Spacebar. ESC or Backspace to pause#";

// Hands back the new button, which the options page keeps in order to tell its four volume buttons
// apart.
double Add(CInstance* self, CInstance* other, int sprite, double x, double y, double scale, bool active,
           const char* caption) {
  return AddMenuItem(self, other, sprite, x, y, scale, active ? 1 : 0, caption);
}

// Builds page `page` as the current submenu, positions as fractions of the view.
void BuildPage(CInstance* self, CInstance* other, int page) {
  const double w = gm::GetReal(self, g_variable_view_wview, 0);
  const double h = gm::GetReal(self, g_variable_view_hview, 0);
  // Raised only while the items are added and lowered after the switch. A case must therefore
  // break and not return, or later items would be added with the flag still set.
  SetG(kGlobal_UseAbsolutePositions, 1);
  switch (page) {
    case kHub: {
      gm::SetSlot(self, kSlot_titleText, "Help and Options");
      const bool touch = G(kGlobal_Touchscreen) > 0.5;
      // Splits the middle half of the view into equal gaps. At width 1200 without touch the gap is
      // 200, with buttons at 300, 500, 700 and 900. With touch it is 150, with buttons at 300,
      // 450, 600, 750 and 900.
      const double s = (0.5 * w) / (touch ? 4 : 3);
      double x = 0.25 * w;
      Add(self, other, res::spr_optionButton, x, 0.35 * h, 0.5, false, "options");
      // x moves on inside the call, so a hub without the touch button leaves no hole in the row.
      if (touch) Add(self, other, res::spr_touchscreen, x += s, 0.35 * h, 0.5, false, "touch");
      Add(self, other, res::spr_helpButton, x += s, 0.35 * h, 0.5, false, "help");
      Add(self, other, res::spr_creditsButton, x += s, 0.35 * h, 0.5, false, "credits");
      Add(self, other, res::spr_exitButton, 0.75 * w, 0.35 * h, 1, false, "back");
      break;
    }
    case kTouch: {
      gm::SetSlot(self, kSlot_titleText, "On-Screen Controls");
      gm::SetSlot(self, kSlot_instructionText, "select a touchscreen button layout");
      const double option = G(kGlobal_TouchscreenOption);
      // An option other than 2 or 3 marks the left layout as the active one.
      const bool split = gm::Eq(option, 2), none = gm::Eq(option, 3);
      // A braced list is evaluated from left to right, so the buttons join the menu in the order
      // they stand on the screen.
      const double buttons[] = {Add(self, other, res::spr_touchLeft, 0.2 * w, 0.35 * h, 0.9, !split && !none, "left"),
                                Add(self, other, res::spr_touchSplit, 0.5 * w, 0.35 * h, 0.9, split, "split"),
                                Add(self, other, res::spr_touchNone, 0.8 * w, 0.35 * h, 0.9, none, "none")};
      for (const double button : buttons) gm::SetSlotOf(button, kSlot_animatedScaleOffset, 0.0);
      // This page has no back button: picking a layout returns to the hub, as do the pause and
      // cancel controls.
      break;
    }
    case kOptions:
      gm::SetSlot(self, kSlot_titleText, "Options");
      // Both volumes use the same two sprites, so the handles are kept for ChangeVolume to
      // compare. The buttons stand 50 to either side of the point where Draw_0 writes the level.
      gm::SetSlot(self, kSlot_sfxMinus, Add(self, other, res::spr_minus, 0.25 * w - 50, 0.35 * h, 0.5, false, ""));
      gm::SetSlot(self, kSlot_sfxPlus, Add(self, other, res::spr_plus, 0.25 * w + 50, 0.35 * h, 0.5, false, ""));
      gm::SetSlot(self, kSlot_musMinus, Add(self, other, res::spr_minus, 0.5 * w - 50, 0.35 * h, 0.5, false, ""));
      gm::SetSlot(self, kSlot_musPlus, Add(self, other, res::spr_plus, 0.5 * w + 50, 0.35 * h, 0.5, false, ""));
      Add(self, other, res::spr_exitButton, 0.75 * w, 0.35 * h, 1, false, "back");
      break;
    case kCredits:
      gm::SetSlot(self, kSlot_titleText, "Credits");
      gm::SetSlot(self, kSlot_instructionText, kCreditsText);
      Add(self, other, res::spr_exitButton, 0.75 * w, 0.45 * h, 1, false, "back");
      break;
    case kHelp: {
      gm::SetSlot(self, kSlot_titleText, "Help");
      const double os = gm::GetReal(self, g_variable_os_type);
      gm::SetSlot(self, kSlot_fullscreenText,
                  gm::Eq(os, 0) || gm::Eq(os, 18) ? "Alt-Enter to toggle fullscreen mode" : "");
      const gm::Value fullscreen(gm::Self(self, kSlot_fullscreenText));
      gm::SetSlot(self, kSlot_instructionText, (std::string(kHelpText) + fullscreen.Text()).c_str());
      Add(self, other, res::spr_exitButton, 0.75 * w, 0.45 * h, 1, false, "back");
      gm::Script(kEntry_ozl_Script_XboxShowHelp, self, other);
      break;
    }
    default:
      break;
  }
  SetG(kGlobal_UseAbsolutePositions, 0);
}

// Keeps a volume within 0 and 1: 0.95 plus a step of 0.1 gives 1, and 0.05 minus a step gives 0.
double Clamp01(double value) { return std::min(1.0, std::max(0.0, value)); }

void ChangeVolume(CInstance* self, CInstance* other, double button, bool plus) {
  // The plus flag chooses both the sign of the step and which pair of handles is compared below. A
  // button that matches neither handle changes nothing.
  const double step = plus ? kVolumeStep : -kVolumeStep;
  if (gm::Eq(button, gm::SlotOrZero(self, plus ? kSlot_musPlus : kSlot_musMinus))) {
    const double music = gm::Script(kEntry_ozl_Script_MusicGetVolume, self, other).Real();
    gm::Script(kEntry_ozl_Script_MusicSetVolume, self, other, {Clamp01(music + step)});
  } else if (gm::Eq(button, gm::SlotOrZero(self, plus ? kSlot_sfxPlus : kSlot_sfxMinus))) {
    SetG(kGlobal_sfxVolume, Clamp01(G(kGlobal_sfxVolume) + step));
  }
}

// A press on a steady page, by the pressed button's sprite.
void HandlePress(CInstance* self, CInstance* other, double button) {
  // Buttons are told apart by sprite, not by caption or place, so a new button needs a sprite of
  // its own or a kept handle like the volume buttons.
  const double sprite = SpriteOf(button);
  const double page = gm::SlotOrZero(self, kSlot_optionsState);
  if (gm::Eq(sprite, res::spr_exitButton)) {
    // Back from the hub closes the help, and back from another page returns to the hub.
    gm::SetSlot(self, kSlot_desiredState, gm::Eq(page, kHub) ? kClosed : kHub);
  } else if (gm::Eq(sprite, res::spr_optionButton)) {
    gm::SetSlot(self, kSlot_desiredState, kOptions);
  } else if (gm::Eq(sprite, res::spr_helpButton)) {
    gm::SetSlot(self, kSlot_desiredState, kHelp);
  } else if (gm::Eq(sprite, res::spr_creditsButton)) {
    gm::SetSlot(self, kSlot_desiredState, kCredits);
  } else if (gm::Eq(sprite, res::spr_touchscreen)) {
    gm::SetSlot(self, kSlot_desiredState, kTouch);
  } else if (gm::Eq(sprite, res::spr_touchLeft) || gm::Eq(sprite, res::spr_touchSplit) ||
             gm::Eq(sprite, res::spr_touchNone)) {
    // These numbers must agree with BuildPage, which reads 2 as split and 3 as none.
    const double layout = gm::Eq(sprite, res::spr_touchLeft) ? 1 : gm::Eq(sprite, res::spr_touchSplit) ? 2 : 3;
    SetG(kGlobal_TouchscreenOption, layout);
    // From the touch page, 2 - 1 gives 1, the hub. This holds as long as kTouch directly follows
    // kHub in the enum.
    gm::SetSlot(self, kSlot_desiredState, page - 1);
  } else if (gm::Eq(sprite, res::spr_minus)) {
    ChangeVolume(self, other, button, false);
  } else if (gm::Eq(sprite, res::spr_plus)) {
    ChangeVolume(self, other, button, true);
  }
}

// Leaves the page shown for the page asked for, saving the settings first.
void ChangePage(CInstance* self, CInstance* other) {
  const double shown = gm::SlotOrZero(self, kSlot_optionsState);
  const double wanted = gm::SlotOrZero(self, kSlot_desiredState);
  // On the first opening no page is shown yet, so there is nothing to save.
  if (!IsNoone(shown)) gm::Script(kEntry_ozl_Script_UserData_OutputFile, self, other);
  gm::SetSlot(self, kSlot_instructionText, "");
  // Going down ends the current page's submenu. The hub was only hidden under it, so it is shown
  // again and not rebuilt, and just its title has to be set anew.
  if (gm::Lt(wanted, shown)) {
    EndSubmenu(self, other);
    if (gm::Lt(wanted, kHub)) {
      gm::Call(g_builtin_instance_destroy, self, other);
    } else {
      gm::Script(kEntry_ozl_Script_SetSubmenuHidden, self, other, {0});
      gm::SetSlot(self, kSlot_titleText, "Help and Options");
    }
  } else if (gm::Gt(wanted, shown)) {
    // The hub must be hidden before BeginSubmenu makes the new page the current submenu.
    if (!IsNoone(shown)) gm::Script(kEntry_ozl_Script_SetSubmenuHidden, self, other, {1});
    // The button is still known here because Step_0 stored it on the step before and returns
    // before clearing it when a page change is due.
    BeginSubmenu(self, other, gm::SlotOrZero(self, kSlot_lastButtonPressed));
    BuildPage(self, other, Real_TruncateToInt32(wanted));
  }
  // Set last, since the branches above compare against the old page. From now on both slots agree
  // and Step_0 takes input again.
  gm::SetSlot(self, kSlot_optionsState, wanted);
}

}  // namespace

void ozl_Object_obj_helpAndOptions_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_helpAndOptions_Create_0].name);
  // The two states differ from the start, so the first Step_0 opens the hub through ChangePage.
  // This relies on kNoone being lower than kHub.
  gm::SetSlot(self, kSlot_optionsState, kNoone);
  gm::SetSlot(self, kSlot_desiredState, kHub);
  gm::SetSlot(self, kSlot_titleText, "");
  gm::SetSlot(self, kSlot_instructionText, "");
  gm::SetSlot(self, kSlot_fullscreenText, "");
  gm::SetSlot(self, kSlot_sfxMinus, kNoone);
  gm::SetSlot(self, kSlot_sfxPlus, kNoone);
  gm::SetSlot(self, kSlot_musMinus, kNoone);
  gm::SetSlot(self, kSlot_musPlus, kNoone);
  gm::SetSlot(self, kSlot_lastButtonPressed, kNoone);
}

void ozl_Object_obj_helpAndOptions_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_helpAndOptions_Step_0].name);
  // The help cannot outlive the menu page whose submenus it uses.
  if (!InstanceExists(self, other, res::obj_baseMenu)) {
    gm::Call(g_builtin_instance_destroy, self, other);
    return;
  }
  // A page change takes the whole step, so no press is read while one page replaces another.
  if (!gm::Eq(gm::SlotOrZero(self, kSlot_optionsState), gm::SlotOrZero(self, kSlot_desiredState))) {
    ChangePage(self, other);
    return;
  }
  gm::SetSlot(self, kSlot_lastButtonPressed, kNoone);
  const double pressed = G(kGlobal_PressedButton);
  if (IsNoone(pressed)) {
    // Newly pressed only: a held Escape goes back one page, not all the way out.
    if (Bits(G(kGlobal_ControlChange)) & (input::kBitPause | input::kBitCancel)) {
      // The hub closes, and the other pages go back to it. ChangePage acts on this in the next
      // step.
      gm::SetSlot(self, kSlot_desiredState, gm::Eq(gm::SlotOrZero(self, kSlot_optionsState), kHub) ? kClosed : kHub);
    }
    return;
  }
  HandlePress(self, other, ButtonAt(pressed));
  // Kept for ChangePage, which passes it to BeginSubmenu in the next step.
  gm::SetSlot(self, kSlot_lastButtonPressed, pressed);
  // The press is used up here. Left in place, it would be handled again on the following step and
  // a volume would keep moving.
  SetG(kGlobal_PressedButton, kNoone);
}

void ozl_Object_obj_helpAndOptions_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_helpAndOptions_Draw_0].name);
  if (!gm::Eq(gm::SlotOrZero(self, kSlot_optionsState), kOptions)) return;
  const double sfxMinus = gm::SlotOrZero(self, kSlot_sfxMinus);
  // One button's readiness stands for the whole page, so the levels do not appear before the
  // buttons do.
  if (!InstanceExists(self, other, sfxMinus) || !(gm::SlotOf(sfxMinus, kSlot_ready) > 0.5)) return;
  const double vx = gm::GetReal(self, g_variable_view_xview, 0);
  const double vy = gm::GetReal(self, g_variable_view_yview, 0);
  const double vw = gm::GetReal(self, g_variable_view_wview, 0);
  // This event draws in room coordinates, so the view's corner is added. The 0.35 matches the
  // height of the volume buttons in BuildPage.
  const double y = vy + 0.35 * gm::GetReal(self, g_variable_view_hview, 0);
  const double music = gm::Script(kEntry_ozl_Script_MusicGetVolume, self, other).Real();
  // Steps of 0.1 do not add up exactly in floating point, so rounding keeps a volume of 0.7999 at
  // level 8 and not 7.
  const double musicLevel = gm::CallReal(g_builtin_round, self, other, {music * 10});
  const double sfxLevel = gm::CallReal(g_builtin_round, self, other, {G(kGlobal_sfxVolume) * 10});
  Font(self, other, res::smallText);
  gm::Call(g_builtin_draw_set_halign, self, other, {1});
  gm::Call(g_builtin_draw_set_alpha, self, other, {1});
  const gm::Value sfxText = gm::Call(g_builtin_string, self, other, {sfxLevel});
  const gm::Value musicText = gm::Call(g_builtin_string, self, other, {musicLevel});
  Text(self, other, vx + 0.25 * vw, y, (std::string(sfxText.Text()) + "#SFX Volume").c_str(), kBlack, 1);
  Text(self, other, vx + 0.5 * vw, y, (std::string(musicText.Text()) + "#Music Volume").c_str(), kBlack, 1);
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
}

void ozl_Object_obj_helpAndOptions_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_helpAndOptions_Draw_64].name);
  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  // Opacity, font and alignment are shared drawing state, so they are set before use and not taken
  // as found.
  gm::Call(g_builtin_draw_set_alpha, self, other, {1});
  Font(self, other, res::smallText);
  gm::Call(g_builtin_draw_set_halign, self, other, {1});
  TextExt(self, other, 0.5 * w, h - 0.075 * h, "v: 1.0.0.32", 24, kBlack, 1);
  const gm::Value title(gm::Self(self, kSlot_titleText));
  if (*title.Text()) {
    Font(self, other, res::font1);
    Text(self, other, 0.5 * w + 2, 0.04 * h + 2, title, kBlack, 1);
    Text(self, other, 0.5 * w, 0.04 * h, title, kYellow, 1);
  }
  const gm::Value instruction(gm::Self(self, kSlot_instructionText));
  if (*instruction.Text()) {
    Font(self, other, res::smallText);
    // The shadow here is grey at half opacity, under black text, and again has to be drawn first.
    Text(self, other, 0.5 * w + 2, 0.15 * h + 2, instruction, kGrey, 0.5);
    Text(self, other, 0.5 * w, 0.15 * h, instruction, kBlack, 1);
  }
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
}

// Ends no submenu itself. ChangePage has already ended the hub's before closing, and when the menu
// page goes first its own destroy event runs EndMenu.
void ozl_Object_obj_helpAndOptions_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_helpAndOptions_Destroy_0].name);
  AddDebugMessage(self, other, "destroyed help and options");
}
