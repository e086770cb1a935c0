// The controller's Begin Step folds keys, the mouse, touch points and pads into the control bits
// of the step; the virtual keys of touch devices; the spare stick filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/Variable.h"
#include "Files/IO/VirtualButtons.h"
#include "game/GameCode.h"
#include "tests/game/input/SceneFixture.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using scene::Heroine;
using scene::Number;

constexpr int kVkEnter = 13, kVkSpace = 32, kVkLeft = 37, kVkRight = 39;
// SDL's controller numbering.
constexpr int kPadAxisX = 0, kPadAxisY = 1, kPadButtonB = 1;
constexpr double kPi = 3.14159265358979;

// What a case does before the step it is read in; everything it holds is let go afterwards.
struct World {
  const Heroine& heroine;
  int pad;
  CInstance*& menu;
};
struct Case {
  const char* name;
  std::function<void(World&)> apply;
  const char* expected;  // the bits, then the stick direction chosen (-4 none)
  // A mouse case first presses at the window's centre, then (a step later) moves the figure
  // relative to where that press lands in the room.
  bool pointer = false;
};

// The stick at a bearing clockwise from screen-up, with a length.
void Stick(int pad, double degrees, double length = 1) {
  GameRun_SetPadAxis(pad, kPadAxisX, length * std::sin(degrees * kPi / 180));
  GameRun_SetPadAxis(pad, kPadAxisY, -length * std::cos(degrees * kPi / 180));
}

void OpenMenu(World& w) { w.menu = GameRun_Find(GameRun_Create(res::obj_baseMenu, 0, 0)); }

// Puts the figure at an offset from where the mouse is in the room.
void FigureFromPointer(const Heroine& h, double dx, double dy) {
  GameRun_SetBuiltin(h.figure, "x", GameRun_CallReal("device_mouse_x", {0}) - dx);
  GameRun_SetBuiltin(h.figure, "y", GameRun_CallReal("device_mouse_y", {0}) - dy);
}

// A touch device steering by touch (layout 3): the pointer goes up and comes down again as a
// tap with the figure that far to its left.
void Tap(World& w, double distance) {
  GameRun_SetGlobal(kGlobal_Touchscreen, 1);
  FigureFromPointer(w.heroine, distance, 0);
  GameRun_PushMouseButton(1, false, 400, 225);
  GameRun_PushMouseButton(1, true, 400, 225);
}

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"stick right", [](World& w) { Stick(w.pad, 90); }, "6 dir 3"},
      {"stick at 60 degrees", [](World& w) { Stick(w.pad, 60); }, "2 dir 2"},
      {"stick at 60 degrees, up-right blocked",
       [](World& w) {
         GameRun_SetSlot(w.heroine.neighbours[1], kSlot_Walkable, 0);
         Stick(w.pad, 60);
       },
       "2 dir 2"},
      {"stick at 65 degrees, up-right blocked",
       [](World& w) {
         GameRun_SetSlot(w.heroine.neighbours[1], kSlot_Walkable, 0);
         Stick(w.pad, 65);
       },
       "6 dir 3"},
      {"stick at 80 degrees after up-right",
       [](World& w) {
         GameRun_SetGlobal(kGlobal_InputDirection, 2);
         Stick(w.pad, 80);
       },
       "2 dir 2"},
      {"stick at 80 degrees", [](World& w) { Stick(w.pad, 80); }, "6 dir 3"},
      {"short push while walking",
       [](World& w) {
         GameRun_SetSlot(w.heroine.player, kSlot_MoveCount, 3);
         Stick(w.pad, 90, 0.45);
       },
       "6 dir 3"},
      {"short push while standing", [](World& w) { Stick(w.pad, 90, 0.45); }, "0 dir -4"},
      {"stick up in a menu",
       [](World& w) {
         OpenMenu(w);
         Stick(w.pad, 0);
       },
       "2 dir 2"},
      {"stick up in play", [](World& w) { Stick(w.pad, 0); }, "3 dir 1"},
      {"left and right arrows",
       [](World&) {
         GameRun_PushKey(kVkLeft, true);
         GameRun_PushKey(kVkRight, true);
       },
       "5 dir -4"},
      {"left button 100 px right of the figure", [](World& w) { FigureFromPointer(w.heroine, 100, 0); }, "6 dir 3",
       true},
      {"left button on the figure", [](World& w) { FigureFromPointer(w.heroine, 0, 0); }, "0 dir -4", true},
      {"right button", [](World&) { GameRun_PushMouseButton(2, true, 10, 10); }, "16 dir -4"},
      {"Enter", [](World&) { GameRun_PushKey(kVkEnter, true); }, "0 dir -4"},
      {"pad face2 in a menu",
       [](World& w) {
         OpenMenu(w);
         GameRun_SetPadButton(w.pad, kPadButtonB, true);
       },
       "4096 dir -4"},
      {"space", [](World&) { GameRun_PushKey(kVkSpace, true); }, "16 dir -4"},
      {"touch tap 20 px right of the figure", [](World& w) { Tap(w, 20); }, "16 dir -4", true},
      {"touch tap 40 px right of the figure", [](World& w) { Tap(w, 40); }, "22 dir 3", true},
  };
  return cases;
}

// Lets go of everything a case may hold, so the next case starts from a centred stick.
void LetGo(World& w) {
  GameRun_SetPadAxis(w.pad, kPadAxisX, 0);
  GameRun_SetPadAxis(w.pad, kPadAxisY, 0);
  GameRun_SetPadButton(w.pad, kPadButtonB, false);
  for (const int key : {kVkEnter, kVkSpace, kVkLeft, kVkRight}) GameRun_PushKey(key, false);
  GameRun_PushMouseButton(1, false, 400, 225);
  GameRun_PushMouseButton(2, false, 10, 10);
  GameRun_SetSlot(w.heroine.neighbours[1], kSlot_Walkable, 1);
  GameRun_SetSlot(w.heroine.player, kSlot_MoveCount, 0);
  GameRun_SetGlobal(kGlobal_Touchscreen, 0);
  if (w.menu) GameRun_CallReal("instance_deactivate_object", {double(w.menu->m_id)});
  w.menu = nullptr;
}

// Runs the input cases in one game, each in the step after its set-up, between steps that let
// go of everything; returns "name: bits" lines (and the stick direction where it matters).
std::string PlayCases() {
  return GameRun_InChild([] {
    std::string out;
    Heroine heroine;
    CInstance* menu = nullptr;
    int pad = -1;
    size_t next = 0;
    int phase = 0;  // 0 let go, 1 pointer press, 2 apply, 3 read
    GameRunOptions options;
    options.sdlWindow = options.sdlInput = true;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(scene::kRoomLevel);
      if (frame == 2) {
        scene::StartController();
        heroine = scene::PlaceHeroine(400, 300);
        pad = GameRun_AttachPad();
        return pad >= 0;
      }
      if (frame < 4) return true;
      World world{heroine, pad, menu};
      const Case& c = Cases()[next];
      switch (phase) {
        case 0:
          phase = c.pointer ? 1 : 2;
          if (c.pointer) GameRun_PushMouseButton(1, true, 400, 225);
          return true;
        case 1:
        case 2:
          c.apply(world);
          phase = 3;
          return true;
        default:
          out += std::string(c.name) + ": " + Number(GameRun_GlobalReal(kGlobal_ControlCode)) + " dir " +
                 Number(GameRun_GlobalReal(kGlobal_InputDirection)) + "\n";
          LetGo(world);
          phase = 0;
          return ++next < Cases().size();
      }
    });
    return out;
  });
}

TEST(ControlBits, EachDeviceAndStickPositionGivesItsBits) {
  std::string expected;
  for (const Case& c : Cases()) expected += std::string(c.name) + ": " + c.expected + "\n";
  EXPECT_EQ(expected, PlayCases());
}

// Plays a scene in the level room: set-up after the controller and heroine are placed, then
// a callback per later frame (1 for the first after the set-up) until it returns false.
std::string PlayInLevel(const std::function<void(Heroine&)>& setUp,
                        const std::function<bool(int step, Heroine&, std::string& out)>& after) {
  return GameRun_InChild([&] {
    std::string out;
    Heroine heroine;
    GameRunOptions options;
    options.sdlWindow = options.sdlInput = true;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(scene::kRoomLevel);
      if (frame < 2) return true;
      if (frame == 2) {
        scene::StartController();
        heroine = scene::PlaceHeroine(400, 300);
        setUp(heroine);
        return true;
      }
      return after(frame - 2, heroine, out);
    });
    return out;
  });
}

std::string CodeAndChange() {
  const ScriptValue* const change = GameRun_Global(kGlobal_ControlChange);
  std::string text = Number(GameRun_GlobalReal(kGlobal_ControlCode)) + "/";
  text += change->Kind() == VALUE_INT64 ? std::to_string(change->i64) : "<kind " + std::to_string(change->Kind()) + ">";
  return text + " ";
}

TEST(ControlBits, AHeldKeyIsNewOnlyOnItsFirstStep) {
  const std::string report = PlayInLevel([](Heroine&) { GameRun_PushKey(kVkLeft, true); },
                                         [](int step, Heroine&, std::string& out) {
                                           out += CodeAndChange();
                                           if (step == 3) GameRun_PushKey(kVkLeft, false);
                                           if (step == 4) GameRun_PushKey(kVkLeft, true);
                                           return step < 5;
                                         });
  EXPECT_EQ("1/1 1/0 1/0 0/0 1/1 ", report);
}

TEST(ControlBits, AMenuTakesTheInputFromTheHeroineWithoutTouchingHerKeys) {
  const std::string report = PlayInLevel(
      [](Heroine& h) {
        for (int d = 0; d < 4; ++d) GameRun_SetSlot(h.player, kSlot_keyPressed, 1, d);
      },
      [](int step, Heroine& h, std::string& out) {
        out += "playerInput " + Number(GameRun_SlotReal(scene::Controller(), kSlot_playerInput));
        out += " keys ";
        for (int d = 0; d < 4; ++d) {
          const ScriptValue* const array = Variable_InstanceSlot(h.player, kSlot_keyPressed);
          gm::Value cell;
          Variable_ReadIndexed(cell.Raw(), const_cast<ScriptValue*>(array), d);
          out += Number(cell.Real());
        }
        out += "; ";
        if (step == 1) {
          GameRun_Create(res::obj_baseMenu, 0, 0);
          for (int d = 0; d < 4; ++d) GameRun_SetSlot(h.player, kSlot_keyPressed, 1, d);
        }
        return step < 2;
      });
  EXPECT_EQ("playerInput 1 keys 0000; playerInput 0 keys 1111; ", report);
}

TEST(GamepadConnected, SaysWhetherAnyPadIsThere) {
  const std::string report =
      PlayInLevel([](Heroine&) {},
                  [](int step, Heroine&, std::string& out) {
                    CInstance* const controller = scene::Controller();
                    out += Number(gm::Script(kEntry_ozl_Script_GamepadConnected, controller, controller).Real()) + " ";
                    if (step == 1) GameRun_AttachPad();
                    return step < 2;
                  });
  EXPECT_EQ("0 1 ", report);
}

// Keys on the title screen, step by step, recorded or played back: "code/change" per step.
std::string TitleKeys(const std::string& option, const std::string& file, bool push) {
  return GameRun_InChild([&] {
    std::string out;
    GameRunOptions options;
    options.sdlWindow = true;
    options.arguments = {option, file};
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(1);
      if (frame == 2) scene::StartController();
      if (frame > 2) out += CodeAndChange();
      if (push) {
        if (frame == 3) GameRun_PushKey(kVkLeft, true);
        if (frame == 4) GameRun_PushKey(kVkSpace, true);
        if (frame == 5) GameRun_PushKey(kVkSpace, false);
        if (frame == 6) GameRun_PushKey(kVkLeft, false), GameRun_PushKey(kVkRight, true);
        if (frame == 8) GameRun_PushKey(kVkRight, false), GameRun_PushKey(27, true);
      }
      return frame < 10;
    });
    return out;
  });
}

TEST(ControlBits, KeysRecordedOnTheTitleScreenPlayBackToTheSameBits) {
  const TempFolder folder;
  const std::string file = folder.At("keys.rec");
  const std::string recorded = TitleKeys("-record", file, true);
  EXPECT_EQ("0/0 1/1 17/16 1/0 4/4 4/0 256/256 0/0 ", recorded);
  EXPECT_EQ(recorded, TitleKeys("-playback", file, false));
}

// The rectangle of a virtual key: "x,y wxh", or "none".
std::string KeyRect(int global) {
  const double handle = GameRun_GlobalReal(global);
  if (handle == scene::kNoone) return "none";
  const VirtualButton* const key = IO_VirtualButtonAt(static_cast<int32_t>(handle) - 1);
  if (!key || !(key->flags & VIRTUAL_BUTTON_IN_USE)) return "freed";
  return std::to_string(key->x) + "," + std::to_string(key->y) + " " + std::to_string(key->w) + "x" +
         std::to_string(key->h);
}

TEST(VirtualKeys, TheLayoutFollowsTheOptionAndTheGuiWidth) {
  const std::string report =
      PlayInLevel([](Heroine&) {},
                  [](int, Heroine&, std::string& out) {
                    CInstance* const controller = scene::Controller();
                    const auto setUp = [&](double touch, double option, double guiWidth) {
                      GameRun_SetGlobal(kGlobal_Touchscreen, touch);
                      GameRun_SetGlobal(kGlobal_TouchscreenOption, option);
                      GameRun_CallReal("display_set_gui_size", {guiWidth, guiWidth * 9 / 16});
                      gm::Script(kEntry_ozl_Script_SetupVirtualKeys, controller, controller, {1});
                      out += "pause " + KeyRect(kGlobal_vkeyPause) + "; left " + KeyRect(kGlobal_vkeyLeft) + "; up " +
                             KeyRect(kGlobal_vkeyUp) + "\n";
                    };
                    setUp(1, 3, 1024);
                    setUp(1, 1, 1024);
                    setUp(1, 1, 400);
                    const double oldPause = GameRun_GlobalReal(kGlobal_vkeyPause);
                    setUp(0, 1, 1024);
                    GameRun_SetGlobal(kGlobal_vkeyPause, oldPause);
                    out += "old pause " + KeyRect(kGlobal_vkeyPause) + "\n";
                    return false;
                  });
  // 1024 wide: s 102.4, r 51.2, z 102.4; 400 wide: s 40, r 30, z 60 (positions cut to whole pixels).
  EXPECT_EQ(
      "pause 0,0 102x102; left none; up none\n"
      "pause 0,0 102x102; left 51,192 102x204; up 204,192 204x204\n"
      "pause 0,0 60x60; left 10,45 60x120; up 70,45 120x120\n"
      "pause none; left none; up none\n"
      "old pause freed\n",
      report);
}

TEST(FilterJoystick, EachDirectionOwnsTheQuarterAroundItsDiagonal) {
  const std::string report = PlayInLevel(
      [](Heroine&) {},
      [](int, Heroine&, std::string& out) {
        CInstance* const controller = scene::Controller();
        for (const auto& [x, y] : {std::pair{0.2, 0.2}, {0.3, 0.0}, {-1.0, -1.0}, {0.0, 1.0}, {0.5, 0.9}}) {
          out += Number(x) + "," + Number(y) + " -> " +
                 Number(gm::Script(kEntry_ozl_Script_FilterJoystick, controller, controller, {0, 0, x, y}).Real()) +
                 "; ";
        }
        return false;
      });
  EXPECT_EQ("0.2,0.2 -> 0; 0.3,0 -> 6; -1,-1 -> 1; 0,1 -> 12; 0.5,0.9 -> 4; ", report);
}

}  // namespace
