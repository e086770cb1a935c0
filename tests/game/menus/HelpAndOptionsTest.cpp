// The help and options pages over a paused level: the hub, the volumes within their ends, a
// save at every page change, and the back input going one page back per press.
#include <gtest/gtest.h>

#include <algorithm>

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Plays one paused level through a timed sequence in a single run: the callback counts steps from
// the frame that opened the pause page, puts presses into PressedButton or an input mask, and
// notes what the pages show some steps later. The notes form one report that is compared as a
// whole, so the steps lean on one another: a volume set at one step is what later labels and saves
// are expected to show.
constexpr int kPause = 0x100;

std::string Sprites() {
  std::string names;
  // Walks only the navigable range, so with the hub open the buttons of the pause page under it
  // stay out of the list.
  for (int i = static_cast<int>(Global(kGlobal_MinButton)); i <= static_cast<int>(Global(kGlobal_MaxButton)); ++i) {
    const double sprite = Sprite(Button(i));
    names += sprite == res::spr_optionButton    ? "options "
             : sprite == res::spr_touchscreen   ? "touch "
             : sprite == res::spr_helpButton    ? "help "
             : sprite == res::spr_creditsButton ? "credits "
             : sprite == res::spr_exitButton    ? "back "
                                                : "other ";
  }
  return names;
}

std::string Saves() {
  std::string text;
  for (const double volume : Seen().saves) text += std::to_string(volume).substr(0, 3) + " ";
  return text;
}

bool Drawn(const std::string& text) {
  // The recorder puts string arguments in quotes, so text has to equal a whole argument, not a
  // part of one.
  return std::any_of(Seen().calls.begin(), Seen().calls.end(),
                     [&](const std::string& call) { return call.find("\"" + text + "\"") != std::string::npos; });
}

// Presses the button in a help page's slot variable (the volume buttons).
void PressHeld(CInstance* help, int slot) {
  // The page's slot holds the button's instance id, while PressedButton takes an index into the
  // menu model.
  SetGlobal(kGlobal_PressedButton, Slot(GameRun_Find(static_cast<int>(Slot(help, slot))), kSlot_buttonIndex));
}

}  // namespace

TEST(HelpAndOptionsTest, VolumesStayWithinTheirEndsEveryPageChangeSavesAndEscapeGoesBackOnePagePerPress) {
  CInput input;
  int o = 0;
  const std::string report = Play([&](int frame) {
    input.Tick();
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      SetGlobal(kGlobal_sfxVolume, 0.5);
      SetGlobal(kGlobal_Touchscreen, 0);
      Seen().music = 1;
      OpenPage(res::obj_pauseMenu);
      o = frame;
    }
    if (!o) return true;
    // Looked up again in every callback because the page comes and goes; at t 109 a null is the
    // expected result.
    CInstance* const help = GameRun_First(res::obj_helpAndOptions);
    const int t = frame - o;
    if (t == 1) SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_helpOptionsButton));
    if (t == 5) {
      Note("hub", Sprites());
      Note("title", Text(help, kSlot_titleText));
      Note("saves", Saves());
      // The calls recorded from here on are kept, so the title missing at t 90 and present at t
      // 109 must have been drawn in between.
      Record<kDrawTextColor>();
      Record<kDrawTextExtColour>();
      SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_optionButton));
    }
    if (t == 8) {
      Note("title", Text(help, kSlot_titleText));
      Note("saves", Saves());
      PressHeld(help, kSlot_sfxPlus);
    }
    // Two presses in successive steps take 0.5 to 0.7, so one press is worth 0.1.
    if (t == 9) PressHeld(help, kSlot_sfxPlus);
    if (t == 10) Note("sfx", Global(kGlobal_sfxVolume));
    if (t == 90) {
      // The labels show ten times the volume: 0.7 gives 7, and the music, still at 1, gives 10.
      Note("label", Drawn("7#SFX Volume") && Drawn("10#Music Volume"));
      Note("page title hidden", !Drawn("Paused"));
      Note("version", Drawn("v: 1.0.0.32"));
      SetGlobal(kGlobal_sfxVolume, 0);
      PressHeld(help, kSlot_sfxMinus);
    }
    if (t == 91) {
      Note("sfx at 0 minus", Global(kGlobal_sfxVolume));
      SetGlobal(kGlobal_sfxVolume, 1);
      PressHeld(help, kSlot_sfxPlus);
    }
    if (t == 92) {
      Note("sfx at 1 plus", Global(kGlobal_sfxVolume));
      PressHeld(help, kSlot_musPlus);
    }
    if (t == 93) {
      Note("music at 1 plus", Seen().music);
      PressHeld(help, kSlot_musMinus);
    }
    if (t == 94) {
      Note("music minus", Seen().music);
      // The checks at the ends left this at 1; 0.7 tells the save on leaving the options page
      // apart from the first, at 0.5.
      SetGlobal(kGlobal_sfxVolume, 0.7);
      SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_exitButton));
    }
    if (t == 97) {
      Note("back on", Text(help, kSlot_titleText));
      Note("saves", Saves());
      SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_helpButton));
    }
    if (t == 100) {
      const std::string text = Text(help, kSlot_instructionText);
      Note("help ends", text.substr(text.rfind("Action:")));
      // The next Tick clears this mask, while ControlCode is set outside input and so lasts until
      // it is zeroed at t 103.
      input.Press(kGlobal_ControlChange, kPause);
    }
    // Escape held for three steps: pressed anew only in the first.
    if (t >= 100 && t < 103) SetGlobal(kGlobal_ControlCode, kPause);
    if (t == 103) SetGlobal(kGlobal_ControlCode, 0);
    if (t == 106) {
      Note("after held escape", Slot(help, kSlot_optionsState));
      // Four page changes, four saves: into options, back, into help, back. A held input counted
      // in each step would have gone further than the hub.
      Note("saves", Saves());
      input.Press(kGlobal_ControlChange, kPause);
    }
    if (t == 109) {
      Note("help open", help != nullptr);
      Note("buttons", Global(kGlobal_totalMenuButtons));
      Note("page title back", Drawn("Paused"));
      return false;
    }
    return true;
  });
  EXPECT_EQ(report,
            "hub options help credits back \ntitle Help and Options\nsaves \ntitle Options\nsaves 0.5 \nsfx 0.7\n"
            "label 1\npage title hidden 1\nversion 1\nsfx at 0 minus 0\nsfx at 1 plus 1\nmusic at 1 plus 1\n"
            "music minus 0.9\nback on Help and Options\nsaves 0.5 0.7 \n"
            "help ends Action: Joystick Button or Spacebar. ESC or Backspace to pause#Alt-Enter to toggle fullscreen "
            "mode\nafter held escape 1\nsaves 0.5 0.7 0.7 0.7 \nhelp open 0\nbuttons 4\npage title back 1\n");
}
