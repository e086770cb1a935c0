// The controller's Begin Step folds keys, the mouse, touch points and pads into the control bits
// of the step; the virtual keys of touch devices; the spare stick filter.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "Files/IO/VirtualButtons.h"
#include "game/GameCode.h"
#include "tests/game/inputview/Scene.h"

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
  GameRun_SetBuiltin(h.figure, "x", GameRun_CallBuiltin("device_mouse_x", {0}) - dx);
  GameRun_SetBuiltin(h.figure, "y", GameRun_CallBuiltin("device_mouse_y", {0}) - dy);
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
      {"stick at 80 degrees after up-right", [](World& w) {
         GameRun_SetGlobal(kGlobal_InputDirection, 2);
         Stick(w.pad, 80);
       }, "2 dir 2"},
      {"stick at 80 degrees", [](World& w) { Stick(w.pad, 80); }, "6 dir 3"},
      {"short push while walking", [](World& w) {
         GameRun_SetSlot(w.heroine.player, kSlot_MoveCount, 3);
         Stick(w.pad, 90, 0.45);
       }, "6 dir 3"},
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
      {"left button 100 px right of the figure", [](World& w) { FigureFromPointer(w.heroine, 100, 0); }, "6 dir 3", true},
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
  if (w.menu) GameRun_CallBuiltin("instance_deactivate_object", {double(w.menu->m_id)});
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

}  // namespace
