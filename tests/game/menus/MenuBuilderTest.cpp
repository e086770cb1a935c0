// The menu model's scripts called in a level room: capacity, reopening, submenus placed out of
// their parent and closed back onto it, the geometric search, and the controls text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Calls the menu scripts directly and checks the model they leave behind in the globals. InLevel
// runs a test's body once, inside a single frame callback and after MenuInit, so no game step
// comes between the calls and the notes show what the scripts did by themselves. The tests that
// need buttons call BeginMenu, fill the model through Add, and read it back by slot, by instance
// id or through the range and active globals.
int Sounds(int sound) {
  const auto& all = Seen().sounds;
  return static_cast<int>(std::count_if(all.begin(), all.end(), [&](auto s) { return s.second == sound; }));
}

// Returns the new button's instance id, or noone (-4) when the script makes no button. The fourth
// argument is fixed at 1 and the name at b, as no test here depends on them.
double Add(int sprite, double dx, double dy, double active = 0) {
  return RunScript(kEntry_ozl_Script_AddMenuItem, {sprite, dx, dy, 1, active, "b"}).Real();
}

// Runs body in a level room once the game has entered it.
std::string InLevel(const std::function<void()>& body) {
  // The game needs its first frames to enter the room, so the body waits for frame 3; returning
  // false right after it ends the run.
  return Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame < 3) return true;
    RunScript(kEntry_ozl_Script_MenuInit);
    body();
    return false;
  });
}

}  // namespace

TEST(MenuBuilderTest, TheModelHoldsThirtyTwoButtonsAndBeginMenuLeavesOneEmptyLevel) {
  const std::string report = InLevel([] {
    RunScript(kEntry_ozl_Script_BeginMenu);
    double last = 0;
    // One more than the model holds: the 33rd call has to return noone and leave the total at 32.
    for (int i = 0; i < 33; ++i) last = Add(res::spr_menuButton, 10 * i, 100);
    Note("33rd", last);
    Note("total", Global(kGlobal_totalMenuButtons));
    Note("noone sprite", Add(static_cast<int>(gm::kNoone), 0, 0));

    // Both counts below run from here without another clearing: 0 after reopening a menu without a
    // submenu, 1 once a submenu has been opened and BeginMenu called over it.
    Seen().sounds.clear();
    RunScript(kEntry_ozl_Script_BeginMenu);
    Note("out without submenu", Sounds(res::snd_buttonOut));
    Add(res::spr_menuButton, 0, 0);
    Add(res::spr_menuButton, 0, 0);
    SetGlobal(kGlobal_ActiveButton, 1);
    RunScript(kEntry_ozl_Script_BeginSubmenu, {gm::kNoone});
    Add(res::spr_noButton, 0, 0);
    RunScript(kEntry_ozl_Script_BeginMenu);
    Note("out with submenu", Sounds(res::snd_buttonOut));
    int left = 0;
    // Looks into all 32 slots instead of relying on the total, so a button left behind in the
    // submenu's range would be found.
    for (int i = 0; i < 32; ++i) left += Button(i) != nullptr;
    Note("buttons", left);
    Note("total", Global(kGlobal_totalMenuButtons));
    Note("level", Global(kGlobal_submenuIndex));
    Note("active", Global(kGlobal_MenuActive));
  });
  EXPECT_EQ(report,
            "33rd -4\ntotal 32\nnoone sprite -4\nout without submenu 0\nout with submenu 1\nbuttons 0\ntotal 0\n"
            "level 0\nactive 1\n");
}

TEST(MenuBuilderTest, ASubmenuFliesOutOfItsParentAndClosingItHighlightsTheParentAndFreesTheSlots) {
  const std::string report = InLevel([] {
    RunScript(kEntry_ozl_Script_BeginMenu);
    Add(res::spr_menuButton, 100, 300);
    Add(res::spr_menuButton, 200, 300);
    Add(res::spr_playButton, 300, 300);
    // The active button becomes the submenu's parent, so this has to be set before BeginSubmenu.
    SetGlobal(kGlobal_ActiveButton, 2);
    RunScript(kEntry_ozl_Script_BeginSubmenu, {gm::kNoone});
    CInstance* const parent = Button(2);
    // The parents are kept by submenu level, and the first submenu is level 1.
    Note("parent is slot 2", gm::AtReal(gm::Global(kGlobal_submenuParent), 1) == gm::IdOf(parent));
    // Read before a child is added: the range already stands at the next free slot, 3, after the
    // parents' 0 to 2.
    Note("range", std::to_string(static_cast<int>(Global(kGlobal_MinButton))) + ".." +
                      std::to_string(static_cast<int>(Global(kGlobal_MaxButton))) + " active " +
                      std::to_string(static_cast<int>(Global(kGlobal_ActiveButton))));
    const double child = Add(res::spr_noButtonTiny, -50, -75);
    CInstance* const made = GameRun_Find(static_cast<int>(child));
    Note("child slot", Slot(made, kSlot_buttonIndex));
    // The child starts on top of its parent, while xstart and ystart already hold its own place,
    // 50 to the left and 75 up.
    Note("at parent", Builtin(made, "x") == Builtin(parent, "x") && Builtin(made, "y") == Builtin(parent, "y"));
    Note("depth", Builtin(made, "depth"));
    const double own = gm::CallReal(g_builtin_sprite_get_height, Globals(), Globals(), {res::spr_noButtonTiny});
    // The child starts at half its parent's height but no less than 40 pixels: a parent 60 high
    // gives 40, not 30, and a sprite of height 80 would then be scaled by 0.5. The lower bound of
    // 1 keeps the division from meeting a zero height.
    const double wanted = std::max(Builtin(parent, "sprite_height") * 0.5, 40.0) / std::max(1.0, own);
    Note("scaled", std::fabs(Builtin(made, "image_xscale") - wanted) < 1e-6 &&
                       std::fabs(Builtin(made, "image_yscale") - wanted) < 1e-6);
    // Its place is relative to the parent's place in the view.
    Note("xstart", Builtin(made, "xstart") - Builtin(parent, "xstart"));
    Note("ystart", Builtin(made, "ystart") - Builtin(parent, "ystart"));
    Add(res::spr_yesButtonTiny, 50, -75);

    RunScript(kEntry_ozl_Script_EndSubmenu);
    Note("active after", Global(kGlobal_ActiveButton));
    Note("total after", Global(kGlobal_totalMenuButtons));
    Note("child gone", Button(3) == nullptr && Button(4) == nullptr);
    // Added after closing to show that the freed slots are handed out again: it gets slot 3, which
    // the first child had.
    const double next = Add(res::spr_menuButton, 0, 0);
    Note("reused slot", Slot(GameRun_Find(static_cast<int>(next)), kSlot_buttonIndex));
    Note("in", Sounds(res::snd_buttonIn));
  });
  EXPECT_EQ(report,
            "parent is slot 2 1\nrange 3..3 active 3\nchild slot 3\nat parent 1\ndepth -5\nscaled 1\nxstart -50\n"
            "ystart -75\nactive after 2\ntotal after 3\nchild gone 1\nreused slot 3\nin 1\n");
}

TEST(MenuBuilderTest, FindClosestMenuButtonGivesTiesToTheLowerIndexAndCountsTheBandsEnds) {
  const std::string report = InLevel([] {
    RunScript(kEntry_ozl_Script_BeginMenu);
    const double places[][2] = {{100, 100}, {90, 50}, {110, 50}, {100, 200}};
    for (const auto& place : places) {
      CInstance* const button = GameRun_Find(static_cast<int>(Add(res::spr_menuButton, 0, 0)));
      // The positions are written over whatever Add chose, so the distances in the cases follow
      // from the table above.
      gm::Set(button, g_variable_x, place[0]);
      gm::Set(button, g_variable_y, place[1]);
    }
    struct Case {
      const char* name;
      double x, y, minY, maxY, exclude;
    };
    // Buttons 0 to 3 follow the order of places. In the tie, 1 and 2 are both about 50.99 away,
    // and 0 has to be excluded, as it lies on the band's end at distance 0 and would win. In the
    // last case the band holds only button 3, so excluding it leaves noone (-4).
    const Case cases[] = {
        {"tie", 100, 100, 0, 100, 0},              // 1 and 2 at the same distance
        {"up from the button", 99, 40, 0, 40, 0},  // nothing at or above 40
        {"lowest end", 100, 50, 50, 60, 0},        // a band starting exactly at 50
        {"highest end", 100, 220, 150, 200, 0},    // a band ending exactly at 200
        {"excluded", 100, 200, 150, 250, 3},
    };
    for (const Case& c : cases) {
      Note(c.name, RunScript(kEntry_ozl_Script_FindClosestMenuButton, {c.x, c.y, c.minY, c.maxY, c.exclude}).Real());
    }
  });
  EXPECT_EQ(report, "tie 1\nup from the button -4\nlowest end 1\nhighest end 3\nexcluded -4\n");
}

TEST(MenuBuilderTest, ControlTextNamesTheMouseOrTheTouchLayoutAndFullscreenOnlyWithoutTouch) {
  const std::string report = InLevel([] {
    // Pairs of Touchscreen and TouchscreenOption. Without touch the option plays no part and the
    // mouse text appears; with touch, 1 to 3 choose a layout and a value such as 7 adds no text.
    const double settings[][2] = {{0, 1}, {1, 1}, {1, 2}, {1, 3}, {1, 7}};
    for (const auto& setting : settings) {
      SetGlobal(kGlobal_Touchscreen, setting[0]);
      SetGlobal(kGlobal_TouchscreenOption, setting[1]);
      const std::string text = RunScript(kEntry_ozl_Script_ControlText).Text();
      // Cuts behind the last pause#, six characters long, so only the part that changes with the
      // settings is compared.
      Note("tail", text.substr(text.rfind("pause#") + 6));
    }
  });
  EXPECT_EQ(report,
            "tail Mouse: left-click on screen to move, right-click to lift/drop#Alt-Enter to toggle fullscreen\n"
            "tail Screen Buttons: \"Left\" use arrows to move, hand button to lift/drop#\n"
            "tail Screen Buttons: \"Split\" use arrows to move, either hand button to lift/drop#\n"
            "tail Screen Buttons: \"None\" press on screen to move, tap Vozav to lift/drop#\n"
            "tail \n");
}
