// The main menu's window of five level items over the thirty level rooms: centred on the next
// room, scrolled within the list's ends, locked items refused; the items' frames and digits; the
// desktop's buttons.
#include <gtest/gtest.h>

#include <cmath>

#include "MenuFixture.h"

using namespace menutest;

namespace {

// Drives the main menu by pressing its buttons and reads back the five level items it shows.
// Browse fills the tables and nextRoom, opens the page and replays a list of presses one per
// frame, while Window turns the items into a line of level numbers. A level's number is its room
// index less 4, so room 5 is level 1 and room 34 is level 30. The other two tests run their own
// callbacks, for locked and open items and for the leaderboard page laid over the menu.
constexpr int kPrevious = -1, kNext = -2;  // presses of the scroll buttons; 0..4 press an item

// The keys are room names, so each index is turned into its name before it is added. The result is
// the map's id, which is what the table globals are given.
double MakeTable(std::initializer_list<std::pair<int, double>> entries) {
  const double map = CallNamed("ds_map_create").Real();
  for (const auto& [room, value] : entries) {
    CallNamed("ds_map_add", {map, CallNamed("room_get_name", {room}), value});
  }
  return map;
}

// mapLink holds instance ids by position in the window, not by level, so j stays the same when the
// list scrolls.
CInstance* Item(CInstance* page, int j) {
  return GameRun_Find(static_cast<int>(gm::AtReal(gm::Self(page, kSlot_mapLink), j)));
}

// The numbers the items show, the highlighted one in brackets.
std::string Window(CInstance* page) {
  std::string shown;
  for (int j = 0; j < 5; ++j) {
    CInstance* const item = Item(page, j);
    if (!item) continue;
    // MapNumber counts from 0, the text from 1.
    const std::string number = std::to_string(static_cast<int>(Slot(item, kSlot_MapNumber)) + 1);
    const bool lit = Global(kGlobal_ActiveButton) == Slot(item, kSlot_buttonIndex);
    shown += lit ? "[" + number + "] " : number + " ";
  }
  return shown;
}

// Reports the window once as opened and once after each press, with the scroll sounds heard since.
// A press set at the end of one callback is taken by the next step, and that step's callback notes
// the outcome before it sets another.
std::string Browse(double nextRoom, std::vector<int> presses) {
  int made = 0;
  size_t next = 0;
  return Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      // Levels 1-7 open; level 8 (room 12) worth one star.
      SetGlobal(kGlobal_unlockTable, MakeTable({{5, 1}, {6, 1}, {7, 1}, {8, 1}, {9, 1}, {10, 1}, {11, 1}}));
      SetGlobal(kGlobal_starTable, MakeTable({}));
      SetGlobal(kGlobal_nextRoom, nextRoom);
      OpenPage(res::obj_mainMenu);
      made = frame;
    }
    if (!made || frame < made + 2) return true;
    CInstance* const page = GameRun_First(res::obj_mainMenu);
    Note("window", Window(page));
    for (const auto& [at, sound] : Seen().sounds) {
      if (sound == res::snd_buttonIn) Note("sound", "in");
      if (sound == res::snd_buttonOut) Note("sound", "out");
      if (sound == res::snd_buttonInvalid) Note("sound", "invalid");
    }
    // Tested after the notes, so the outcome of the last press is in the report before the run
    // ends.
    if (next == presses.size()) return false;
    const int press = presses[next++];
    // Cleared with each press, so that the sounds noted in the next callback belong to that press
    // alone.
    Seen().sounds.clear();
    const double slot = press == kPrevious ? SlotOf(res::spr_previousButton)
                        : press == kNext   ? SlotOf(res::spr_nextButtonTiny)
                                           : Slot(Item(page, press), kSlot_buttonIndex);
    SetGlobal(kGlobal_PressedButton, slot);
    return true;
  });
}

}  // namespace

TEST(MainMenuTest, TheWindowCentresOnTheNextRoomAndScrollsWithinTheListsEnds) {
  struct Case {
    const char* name;
    double nextRoom;
    std::vector<int> presses;
    const char* expected;
  };
  // Room 12 is level 8, which puts 6 to 10 in the window; an unknown room falls back to level 1. A
  // press scrolls by five but stops at the ends: from 3 to 7, going back gives 1 to 5, a move of
  // two that still counts as a scroll. Only a press that moves nothing sounds invalid. The
  // highlight keeps its place among the five, and scrolling goes past the unlocked levels.
  const Case cases[] = {
      {"middle", 12, {}, "window 6 7 [8] 9 10 \n"},
      {"no such room", 99, {}, "window [1] 2 3 4 5 \n"},
      {"last", 34, {kNext}, "window 26 27 28 29 [30] \nwindow 26 27 28 29 [30] \nsound invalid\n"},
      {"first", 5, {kPrevious}, "window [1] 2 3 4 5 \nwindow [1] 2 3 4 5 \nsound invalid\n"},
      {"back by two", 9, {kPrevious}, "window 3 4 [5] 6 7 \nwindow 1 2 [3] 4 5 \nsound out\n"},
      {"on by five",
       5,
       {kNext, kNext},
       "window [1] 2 3 4 5 \nwindow [6] 7 8 9 10 \nsound in\nwindow [11] 12 13 14 15 \nsound in\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(Browse(c.nextRoom, c.presses), c.expected) << c.name;
}

TEST(MainMenuTest, ItemsShowLockAndStarsAndTheirDigitsALockedLevelIsRefusedAnOpenOneEntered) {
  int made = 0, ready = 0, entered = 0;
  const std::string report = Play([&](int frame) {
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      // The window shows rooms 10 to 14. Room 10 is not in the unlock table and gets frame 0, room
      // 11 is open without stars and gets 1, and rooms 12 to 14 get 1 plus their stars, hence
      // 01234.
      SetGlobal(kGlobal_unlockTable, MakeTable({{11, 1}, {12, 1}, {13, 1}, {14, 1}}));
      SetGlobal(kGlobal_starTable, MakeTable({{12, 1}, {13, 2}, {14, 3}}));
      SetGlobal(kGlobal_nextRoom, 12);
      OpenPage(res::obj_mainMenu);
      made = frame;
    }
    if (!made || frame < made + 2) return true;
    CInstance* const page = GameRun_First(res::obj_mainMenu);
    if (!ready) {
      if (!ButtonsReady()) return true;
      ready = frame;
      std::string frames;
      for (int j = 0; j < 5; ++j) frames += std::to_string(static_cast<int>(Builtin(Item(page, j), "image_index")));
      Note("frames", frames);
      Note("desktop buttons", std::to_string(Slot(page, kSlot_exitButton) != gm::kNoone) +
                                  std::to_string(Slot(page, kSlot_leaderboardButton) != gm::kNoone) +
                                  std::to_string(Slot(page, kSlot_changeUserButton) != gm::kNoone));
      // Recording starts after this frame's drawing, so the next callback sees the draw calls of
      // exactly one frame and can expect each digit once.
      Record<kDrawSpriteExt>();
      return true;
    }
    if (frame == ready + 1) {
      // Level 10's two digits stand 18 pixels apart, centred on the item.
      CInstance* const ten = Item(page, 4);
      char one[128], zero[128];
      // The number format is the recorder's own, and the closing comma keeps a longer number with
      // the same first digits from matching.
      std::snprintf(one, sizeof one, "draw_sprite_ext(%d, 1, %.10g, ", res::spr_smallDigits, Builtin(ten, "x") - 9);
      std::snprintf(zero, sizeof zero, "draw_sprite_ext(%d, 0, %.10g, ", res::spr_smallDigits, Builtin(ten, "x") + 9);
      Note("digits of 10", CallsStartingWith(one).size() == 1 && CallsStartingWith(zero).size() == 1);
      Seen().sounds.clear();
      SetGlobal(kGlobal_PressedButton, Slot(Item(page, 0), kSlot_buttonIndex));
    }
    if (frame == ready + 2) {
      Note("locked", SoundsIn(frame, frame) == std::vector<int>{res::snd_buttonInvalid});
      // A refused press still leaves its room, 10, in chozenRoom, but no alarm is running (-1) and
      // PressedButton is back at noone (-4).
      Note("alarm", Builtin(page, "alarm", 0));
      Note("chozen", Global(kGlobal_chozenRoom));
      Note("pressed", Global(kGlobal_PressedButton));
      SetGlobal(kGlobal_PressedButton, Slot(Item(page, 1), kSlot_buttonIndex));
      // The press is taken in the next step, so the 60 steps until the room changes are counted
      // from there.
      entered = frame + 1;
    }
    if (entered && frame == entered) Note("open", SoundsIn(frame, frame) == std::vector<int>{res::snd_buttonIn});
    if (entered && GameRun_Room() != res::opening_level) {
      Note("entered", GameRun_Room());
      Note("after steps", frame - entered);
      return false;
    }
    return frame < 600;
  });
  EXPECT_EQ(report,
            "frames 01234\ndesktop buttons 100\ndigits of 10 1\nlocked 1\nalarm -1\nchozen 10\npressed -4\nopen 1\n"
            "entered 11\nafter steps 60\n");
}

TEST(MainMenuTest, TheLeaderboardPageAddsItsBackButtonAndTheBackInputClosesItAndItsSubmenu) {
  CInput input;
  int made = 0;
  const std::string report = Play([&](int frame) {
    input.Tick();
    if (frame == 1) GameRun_GoToRoom(res::opening_level);
    if (frame == 3) {
      SetGlobal(kGlobal_unlockTable, MakeTable({}));
      SetGlobal(kGlobal_starTable, MakeTable({}));
      SetGlobal(kGlobal_nextRoom, 5);
      OpenPage(res::obj_mainMenu);
      made = frame;
    }
    if (!made) return true;
    CInstance* const page = GameRun_First(res::obj_mainMenu);
    if (frame == made + 2) {
      SetGlobal(kGlobal_PressedButton, SlotOf(res::spr_storyButton));
      // The story button's press and the leaderboard page are set up in the same callback, so the
      // next step meets both.
      Make(0, 0, res::obj_leaderboards);
    }
    if (frame == made + 4) {
      CInstance* const board = GameRun_First(res::obj_leaderboards);
      Note("title", Text(board, kSlot_titleText));
      Note("back button",
           Sprite(GameRun_Find(static_cast<int>(Slot(board, kSlot_yesButton)))) == res::spr_yesButtonTiny);
      Note("level", Global(kGlobal_submenuIndex));
      Note("covered", Slot(page, kSlot_specialyMenuOpened));
      // Here the back input goes in through ControlCode, and Tick takes it out after one step. Two
      // steps later the page has to be gone, with the submenu level and the menu's covered flag
      // both back at 0.
      input.Press(kGlobal_ControlCode, 256);
    }
    if (frame == made + 6) {
      Note("page", GameRun_First(res::obj_leaderboards) != nullptr);
      Note("level", Global(kGlobal_submenuIndex));
      Note("covered", Slot(page, kSlot_specialyMenuOpened));
      return false;
    }
    return true;
  });
  EXPECT_EQ(report, "title Leaderboard\nback button 1\nlevel 1\ncovered 1\npage 0\nlevel 0\ncovered 0\n");
}
