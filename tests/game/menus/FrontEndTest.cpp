// The front end from the game's start: the splash leaves for the title after two seconds or a
// new press once the logo has landed; the title starts the purr, waits for the saved data and
// its least loading time, then opens the main menu with a greeting and its tips.
#include <gtest/gtest.h>

#include "MenuFixture.h"

using namespace menutest;

namespace {

constexpr int kAction = 16;

// Steps of the splash: where the logo lands, and the step after which the title room runs.
std::string Splash(int pressAfter) {
  CInput input;
  bool landed = false;
  return Play([&](int frame) {
    input.Tick();
    CInstance* const logo = GameRun_First(res::obj_brevikLogo);
    if (logo && !landed && Builtin(logo, "y") == Builtin(logo, "ystart")) {
      landed = true;
      Note("landed", frame);
    }
    if (frame == pressAfter) input.Press(kGlobal_ControlChange, kAction);
    if (GameRun_Room() == res::Main_Menu) {
      Note("left in", frame);
      return false;
    }
    return frame < 400;
  });
}

}  // namespace

TEST(FrontEndTest, TheSplashLeavesTwoSecondsAfterTheLogoLandsOrAtAPressOnceItHasLanded) {
  EXPECT_EQ(Splash(0), "landed 40\nleft in 159\n");
  EXPECT_EQ(Splash(38), "landed 40\nleft in 159\n");  // pressed in step 39, while sliding
  EXPECT_EQ(Splash(39), "left in 40\n");              // pressed in step 40, as it lands
}

namespace {

// The title from its room's first step (its steps counted by its own tick counter): the steps of
// the purr, of the load steps asked for and of the main menu's making; then its messages.
std::string Title(double roomsCompleted, const std::vector<std::string>& arguments) {
  std::map<int, int> stepOf;
  return Play(
      [&](int frame) {
        if (frame == 1) {
          SetGlobal(kGlobal_roomsCompleted, roomsCompleted);
          SetGlobal(kGlobal_FirstTimeMainMenu, 1);
          SetGlobal(kGlobal_FirstPlay, 1);
          SetGlobal(kGlobal_Touchscreen, 0);
          SetGlobal(kGlobal_sfxVolume, 0.5);
          Seen().userDataReady = 0;
          // The first load step finds no saved data; the next has the fresh start ready.
          Seen().onLoad = [](int call) {
            if (call == 2) Seen().userDataReady = 1;
          };
          GameRun_GoToRoom(res::Main_Menu);
          return true;
        }
        CInstance* const title = GameRun_First(res::obj_DeruzUdev);
        const int step = static_cast<int>(Slot(title, kSlot_tickCounter));
        stepOf[frame] = step;
        if (!GameRun_First(res::obj_mainMenu)) return step < 200;
        Note("menu made in step", step);
        for (const int purr : FramesOf(res::snd_catPurr)) Note("purr in step", stepOf[purr]);
        for (const int load : Seen().loadCalls) Note("load in step", stepOf[load]);
        Note("tips", Slot(title, kSlot_MessageCount));
        const std::string greeting = Text(title, kSlot_MessageOfTheDay);
        Note("greeting", greeting.substr(0, greeting.find('!') + 1));
        Note("first time", Global(kGlobal_FirstTimeMainMenu));
        return false;
      },
      GameRunOptions{arguments});
}

}  // namespace

TEST(FrontEndTest, TheTitleOpensTheMenuWhenTheDataIsReadyAndItsLeastLoadingTimeIsOverAlsoWithoutAudio) {
  // The controller's room start fits the view to the window (960 x 540) after the title placed its
  // logo 640 pixels above the 450-high view's rest point: the logo drops 676 pixels, 85 steps.
  const std::string expected = "menu made in step 91\npurr in step 86\nload in step 87\nload in step 88\ntips 5\n";
  const std::string fresh = Title(0, {});
  EXPECT_EQ(fresh.substr(0, expected.size()), expected) << fresh;
  EXPECT_EQ(fresh.substr(expected.size()).rfind("greeting Welcome to Nimbrel!", 0) == 0 ||
                fresh.substr(expected.size()).rfind("greeting Cool!", 0) == 0,
            true)
      << fresh;
  EXPECT_NE(fresh.find("first time 0\n"), std::string::npos) << fresh;
  EXPECT_EQ(Title(0, {"-noaudio"}).substr(0, expected.size()), expected);
  EXPECT_NE(Title(3, {}).find("tips 11\n"), std::string::npos);
}
