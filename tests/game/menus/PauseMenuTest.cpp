// The pause and death pages over a level: the freeze and its undoing, the buttons' row, the
// action on the highlighted button, confirmations and the delays before leaving.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Both are values given to input.Press for kGlobal_ControlChange: the first presses the
// highlighted button, the second tries to move the highlight left.
constexpr int kActionControl = 16, kLeft = 1;

// The two lists run in parallel: speeds[i] belongs to the asset whose id is ids[i]. Ids are kept
// rather than pointers, so Speeds looks the assets up afresh.
struct Frozen {
  std::vector<int> ids;
  std::vector<double> speeds;
};

// Gives every game asset a speed of its own and remembers them.
Frozen SetSpeeds() {
  Frozen kept;
  int n = 0;
  for (CInstance* asset : GameRun_Instances(res::obj_gameAsset)) {
    // Speeds run from 0.013 to 0.313 and repeat after seven assets, so the eighth gets 0.013
    // again. The 0.013 keeps them all above zero; otherwise an asset with speed 0 would count as
    // restored and still at once.
    const double speed = 0.05 * (n++ % 7) + 0.013;
    gm::Set(asset, g_variable_image_speed, speed);
    kept.ids.push_back(static_cast<int>(gm::IdOf(asset)));
    // The speed is read back instead of storing the local value, so the exact == in Speeds
    // compares two readings of the same built-in.
    kept.speeds.push_back(Builtin(asset, "image_speed"));
  }
  return kept;
}

// How many assets run at their remembered speed, and how many stand still.
std::string Speeds(const Frozen& kept) {
  int restored = 0, still = 0;
  for (size_t i = 0; i < kept.ids.size(); ++i) {
    const double speed = Builtin(GameRun_Find(kept.ids[i]), "image_speed");
    restored += speed == kept.speeds[i];
    still += speed == 0;
  }
  const size_t all = kept.ids.size();
  // "all" needs at least one asset. With an empty list the text is "0 restored, 0 still", so a
  // level without assets can't pass for a frozen or restored one.
  return std::string(all > 0 && restored == static_cast<int>(all) ? "all" : std::to_string(restored)) + " restored, " +
         (all > 0 && still == static_cast<int>(all) ? "all" : std::to_string(still)) + " still";
}

}  // namespace

TEST(PauseMenuTest, PlayUnfreezesTheLevelExactlyAsItWasOneSecondLater) {
  Frozen kept;
  CInput input;
  int opened = 0, pressed = 0, target = 0;
  double veil = 0;
  const std::string report = Play([&](int frame) {
    input.Tick();
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      // Recording, the known speeds and the followed view object must all be in place before
      // OpenPage, because opening the page is what pauses the audio, stops the assets and clears
      // the view's target.
      Record<kAudioPauseAll>();
      Record<kAudioResumeAll>();
      kept = SetSpeeds();
      target = static_cast<int>(gm::IdOf(GameRun_First(res::obj_gameAsset)));
      gm::Set(Globals(), g_variable_view_object, target, 0);
      OpenPage(res::obj_pauseMenu);
      opened = frame;
    }
    CInstance* const page = GameRun_First(res::obj_pauseMenu);
    if (opened && frame == opened + 1) {
      CInstance* const g = Globals();
      Note("frozen", Speeds(kept));
      Note("pauses", static_cast<double>(CallsStartingWith("audio_pause_all").size()));
      Note("view follows", Builtin(g, "view_object", 0));
      // The tile's id is copied out of the page because the page is gone by the time the last
      // block asks whether the tile still exists.
      const double tile = veil = Slot(page, kSlot_menuTile);
      // The expected 0.8500000238 is 0.85 held in single precision.
      Note("veil alpha", CallNamed("tile_get_alpha", {tile}).Real());
      // The check is horizontal: the tile starts at the view's left edge, and its scale times its
      // own width equals the view's width.
      Note("veil covers",
           CallNamed("tile_get_x", {tile}).Real() == Builtin(g, "view_xview", 0) &&
               CallNamed("tile_get_xscale", {tile}).Real() * CallNamed("tile_get_width", {tile}).Real() ==
                   Builtin(g, "view_wview", 0));
      // Positions are given as fractions of the view, so they don't depend on where the level has
      // scrolled. The four buttons sit at 0.2, 0.4, 0.6 and 0.8 across and 0.75 down; Play is
      // index 3.
      for (int i = 0; i < 4; ++i) {
        CInstance* const b = Button(i);
        Note(Text(b, kSlot_ButtonName),
             std::to_string((Builtin(b, "xstart") - Builtin(g, "view_xview", 0)) / Builtin(g, "view_wview", 0)) + " " +
                 std::to_string((Builtin(b, "ystart") - Builtin(g, "view_yview", 0)) / Builtin(g, "view_hview", 0)));
      }
      Note("highlighted", Text(Button(static_cast<int>(Global(kGlobal_ActiveButton))), kSlot_ButtonName));
    }
    // The zero in pressed doubles as "not pressed yet", so the key goes in once, on the first
    // frame after the opening checks when the buttons are ready.
    if (opened && !pressed && frame > opened + 1 && ButtonsReady()) {
      input.Press(kGlobal_ControlChange, kActionControl);
      pressed = frame;
    }
    // The flash is expected on frames 1 to 9 after the press and the tint back on frame 10. This
    // block stands before the next one, which is why "blend 1" precedes "pressed" in the report.
    if (pressed && frame > pressed && frame <= pressed + 10) {
      CInstance* const play = Button(3);
      Note("blend " + std::to_string(frame - pressed),
           Builtin(play, "image_blend") == Slot(play, kSlot_HighlightColor) ? "flash" : "tint");
    }
    if (pressed && frame == pressed + 1) {
      // The buttons step before the page (lower depth), so the page takes the press at once.
      Note("pressed", Global(kGlobal_PressedButton));
      // The alarm reads 60 on the frame that takes the press, pressed + 1. The page must therefore
      // still be there at pressed + 60 and gone at pressed + 61.
      Note("alarm", Builtin(page, "alarm", 0));
      Note("leave sound", SoundsIn(frame, frame) == std::vector<int>{res::snd_buttonIn});
    }
    // A left press while the page is waiting to leave must change nothing: the next frame still
    // has button 3 highlighted and no sound played.
    if (pressed && frame == pressed + 12) input.Press(kGlobal_ControlChange, kLeft);
    if (pressed && frame == pressed + 13) {
      Note("left while leaving", Global(kGlobal_ActiveButton));
      Note("sounds", static_cast<double>(SoundsIn(frame, frame).size()));
    }
    if (pressed && frame == pressed + 60) Note("page 59 steps on", page != nullptr);
    if (pressed && frame == pressed + 61) {
      Note("page 60 steps on", page != nullptr);
      Note("after", Speeds(kept));
      Note("resumes", static_cast<double>(CallsStartingWith("audio_resume_all").size()));
      Note("view follows again", Builtin(Globals(), "view_object", 0) == target);
      Note("veil", CallNamed("tile_exists", {veil}).Real());
      Note("model", Global(kGlobal_MenuActive));
      return false;
    }
    // The frame limit ends a run in which the page fails to leave; the report then lacks its last
    // lines and the comparison fails.
    return frame < 400;
  });
  EXPECT_EQ(report,
            "frozen 0 restored, all still\npauses 1\nview follows -4\nveil alpha 0.8500000238\nveil covers 1\n"
            "Restart 0.200000 0.750000\nMenu 0.400000 0.750000\nHelp/Options 0.600000 0.750000\n"
            "Play 0.800000 0.750000\nhighlighted Play\n"
            "blend 1 flash\npressed 3\nalarm 60\nleave sound 1\nblend 2 flash\nblend 3 flash\nblend 4 flash\n"
            "blend 5 flash\nblend 6 flash\nblend 7 flash\nblend 8 flash\nblend 9 flash\nblend 10 tint\n"
            "left while leaving 3\nsounds 0\npage 59 steps on 1\npage 60 steps on 0\n"
            "after all restored, 0 still\nresumes 1\nview follows again 1\nveil 0\nmodel 0\n");
}

namespace {

struct Flow {
  const char* name;
  int page;
  std::vector<int> presses;  // sprites pressed one after another, a step apart
};

// Opens the page in a level, presses the buttons, and reports how the page left: the steps from
// the step that took the last press to the page's end, the room it left for, and whether the room restarted.
std::string Leave(const Flow& flow) {
  int opened = 0, last = 0;
  size_t next = 0;
  return Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::slugs_and_apples);
    if (frame == 3) {
      Record<kRoomRestart>();
      // Cleared first, so that a 1 read later was set by the flow itself.
      SetGlobal(kGlobal_roomRestarted, 0);
      OpenPage(flow.page);
      opened = frame;
    }
    if (!opened || frame < opened + 2) return true;
    CInstance* const page = GameRun_First(flow.page);
    // One press is made per frame, written straight into the global without mouse or keyboard. The
    // gap matters because SlotOf looks for the sprite at that moment, and the Yes button appears
    // only once the previous press has opened the confirmation.
    if (next < flow.presses.size()) {
      SetGlobal(kGlobal_PressedButton, SlotOf(flow.presses[next++]));
      last = frame;
      return true;
    }
    if (frame == last + 1) {
      Note("text", Text(page, kSlot_displayText));
      Note("roomRestarted", Global(kGlobal_roomRestarted));
    }
    // A restart stays in the same room, so the page's disappearance marks it, while a menu choice
    // may show as a room change. The 200 frames bound a flow that does neither.
    if (page == nullptr || GameRun_Room() != res::slugs_and_apples || frame > last + 200) {
      // With two presses on frames 5 and 6, the last is taken on frame 7; leaving on frame 67
      // gives 60 steps.
      Note("steps", frame - (last + 1));
      Note("room", GameRun_Room());
      Note("restarts", static_cast<double>(CallsStartingWith("room_restart").size()));
      return false;
    }
    return true;
  });
}

}  // namespace

TEST(PauseMenuTest, ConfirmedChoicesLeaveAfterASecondAndTheDeathPagesRestartAfterHalfOne) {
  const Flow flows[] = {
      {"pause restart yes", res::obj_pauseMenu, {res::spr_repeatButton, res::spr_yesButton}},
      {"pause menu yes", res::obj_pauseMenu, {res::spr_menuButton, res::spr_yesButton}},
      {"death restart", res::obj_deathMenu, {res::spr_repeatButton}},
      {"death menu yes", res::obj_deathMenu, {res::spr_menuButton, res::spr_yesButton}},
  };
  // Entries pair with flows by index, so a flow added above needs its report at the same place
  // here. Death restart alone expects the flag at 1 and 30 steps.
  const char* const expected[] = {
      "text \nroomRestarted 0\nsteps 60\nroom 7\nrestarts 1\n",
      "text \nroomRestarted 0\nsteps 60\nroom 1\nrestarts 0\n",
      "text \nroomRestarted 1\nsteps 30\nroom 7\nrestarts 1\n",
      "text \nroomRestarted 0\nsteps 60\nroom 1\nrestarts 0\n",
  };
  for (size_t i = 0; i < std::size(flows); ++i) {
    EXPECT_EQ(Leave(flows[i]), expected[i]) << flows[i].name;
  }
}

TEST(PauseMenuTest, AConfirmationSelectsNoGreysThePageAndNoClosesItOnThePagesFourButtons) {
  int opened = 0;
  const std::string report = Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      OpenPage(res::obj_pauseMenu);
      opened = frame;
    }
    if (!opened) return true;
    CInstance* const page = GameRun_First(res::obj_pauseMenu);
    if (frame == opened + 1) SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_repeatButton));
    if (frame == opened + 2) {
      Note("text", Text(page, kSlot_displayText));
      // The page's own buttons hold slots 0 to 3, so the confirmation's No is slot 4. That is the
      // value "hover below" must still show after the events below.
      Note("selected", Sprite(Button(static_cast<int>(Global(kGlobal_ActiveButton)))) == res::spr_noButton);
      // A click on a button of the page's own level, under the open pair, counts for nothing.
      RunEvent(kEntry_ozl_Object_obj_menuButton_Mouse_4, Button(0));
      RunEvent(kEntry_ozl_Object_obj_menuButton_Mouse_10, Button(1));
      Note("click below", Global(kGlobal_PressedButton));
      Note("hover below", Global(kGlobal_ActiveButton));
    }
    // By now the page's other buttons must have Hidden above 0.5, while the button that opened the
    // confirmation keeps its highlight colour. No is pressed after these readings, since it undoes
    // that state.
    if (frame == opened + 80) {
      Note("page button", Slot(Button(1), kSlot_Hidden) > 0.5 ? "faint" : "plain");
      Note("opener blend", Builtin(Button(0), "image_blend") == Slot(Button(0), kSlot_HighlightColor));
      SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_noButton));
    }
    if (frame == opened + 81) {
      Note("text after no", Text(page, kSlot_displayText));
      // Back to 4 means the confirmation's pair no longer counts among the buttons.
      Note("total", Global(kGlobal_totalMenuButtons));
      Note("highlight back on",
           Sprite(Button(static_cast<int>(Global(kGlobal_ActiveButton)))) == res::spr_repeatButton);
      return false;
    }
    return true;
  });
  EXPECT_EQ(report,
            "text ~Restart~#Restart the level from scratch.#Are you sure? All progress in the current level will be "
            "lost.#\nselected 1\nclick below -4\nhover below 4\npage button faint\nopener blend 1\ntext after no \n"
            "total 4\nhighlight back on 1\n");
}

TEST(PauseMenuTest, TheMouseHighlightsAButtonOnEnteringItAndPressesItWithTheLeftButton) {
  int opened = 0, ready = 0;
  const std::string report = Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      OpenPage(res::obj_pauseMenu);
      opened = frame;
    }
    if (!opened || frame < opened + 2) return true;
    // The pointer moves on the first frame the buttons are ready. That frame is the base for the
    // two later checks, one frame after the move and one after the click.
    if (!ready) {
      if (!ButtonsReady()) return true;
      ready = frame;
      CInstance* const restart = Button(0);
      Mouse(WindowMessageKind::MouseMove, Builtin(restart, "x"), Builtin(restart, "y"));
      return true;
    }
    if (frame == ready + 1) {
      Note("highlighted", Text(Button(static_cast<int>(Global(kGlobal_ActiveButton))), kSlot_ButtonName));
      // Comparing the whole list requires exactly one sound on this frame, so a highlight sound
      // played twice would fail.
      Note("sound", SoundsIn(frame, frame) == std::vector<int>{res::snd_menuDown});
      CInstance* const restart = Button(0);
      Mouse(WindowMessageKind::ButtonDown, Builtin(restart, "x"), Builtin(restart, "y"));
    }
    if (frame == ready + 2) {
      // Clicking Restart opens its confirmation, recognised by No being the highlighted button.
      Note("pair opened", Sprite(Button(static_cast<int>(Global(kGlobal_ActiveButton)))) == res::spr_noButton);
      return false;
    }
    return frame < 300;
  });
  EXPECT_EQ(report, "highlighted Restart\nsound 1\npair opened 1\n");
}
