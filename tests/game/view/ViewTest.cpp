// View 0, the GUI layer and the application surface fit the window; the camera target glides to
// the room's waypoints, holds at each, then follows the heroine.
#include <gtest/gtest.h>

#include <string>

#include "game/GameCode.h"
#include "tests/game/input/SceneFixture.h"

namespace {

using scene::Number;

// The window the doubles of window_get_width and window_get_height report.
int g_windowWidth = 0, g_windowHeight = 0, g_fullScreen = 0;
std::string g_calls;
BuiltinFunctionBody g_surfaceResize = nullptr;
BuiltinFunctionBody g_virtualKeyAdd = nullptr;

void WindowWidth(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, g_windowWidth);
}
void WindowHeight(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, g_windowHeight);
}
void WindowFullScreen(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  ScriptValue_SetReal(&result, g_fullScreen);
}
// The surface takes its new size at the start of the next frame: the call itself is what the
// step shows.
void RecordedSurfaceResize(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  g_calls += " resize " + Number(ScriptValue_GetReal(&args[1])) + "x" + Number(ScriptValue_GetReal(&args[2]));
  g_surfaceResize(result, self, other, argc, args);
}
void RecordedVirtualKeyAdd(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (g_calls.find(" keys") == std::string::npos) g_calls += " keys";
  g_virtualKeyAdd(result, self, other, argc, args);
}

// "view WxH gui WxH" after the step that saw the window, then the surface resized and the touch
// keys rebuilt in that step.
std::string Fitting(CInstance* controller) {
  std::string text = "view " + Number(GameRun_BuiltinReal(controller, "view_wview", 0)) + "x" +
                     Number(GameRun_BuiltinReal(controller, "view_hview", 0)) + " gui " +
                     Number(GameRun_CallReal("display_get_gui_width", {})) + "x" +
                     Number(GameRun_CallReal("display_get_gui_height", {})) + g_calls;
  g_calls.clear();
  return text;
}

TEST(ScreenFitting, TheViewKeepsItsWidthAndFitsItsHeightToTheWindow) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    // Window width, height, full screen (the null display is 1920 x 1080).
    const int sizes[][3] = {{1920, 1080, 0}, {1280, 1024, 0}, {1024, 768, 0},  {2560, 1080, 0},
                            {2560, 1080, 0}, {0, 0, 0},       {2560, 1080, 1}, {2560, 1080, 0}};
    size_t next = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(scene::kRoomLevel);
      if (frame < 2) return true;
      CInstance* controller = scene::Controller();
      if (frame == 2) {
        controller = scene::StartController();
        // A touch device with the on-screen keys up, so a refit shows as new key handles.
        GameRun_SetGlobal(kGlobal_Touchscreen, 1);
        GameRun_SetGlobal(kGlobal_TouchscreenOption, 1);
        gm::Script(kEntry_ozl_Script_SetupVirtualKeys, controller, controller, {1});
        g_surfaceResize = scene::BodyOf("surface_resize");
        g_virtualKeyAdd = scene::BodyOf("virtual_key_add");
        Code_Function_Replace("window_get_width", WindowWidth);
        Code_Function_Replace("window_get_height", WindowHeight);
        Code_Function_Replace("window_get_fullscreen", WindowFullScreen);
        Code_Function_Replace("surface_resize", RecordedSurfaceResize);
        Code_Function_Replace("virtual_key_add", RecordedVirtualKeyAdd);
      } else {
        out += std::to_string(g_windowWidth) + "x" + std::to_string(g_windowHeight) + (g_fullScreen ? " full" : "") +
               ": " + Fitting(controller) + "\n";
      }
      if (next == std::size(sizes)) return false;
      g_windowWidth = sizes[next][0];
      g_windowHeight = sizes[next][1];
      g_fullScreen = sizes[next][2];
      ++next;
      return true;
    });
    return out;
  });
  // Each refit resizes the surface and rebuilds the touch keys; the same window again and a
  // minimised one change nothing; full screen fits the display, and leaving it the window again.
  EXPECT_EQ(
      "1920x1080: view 960x540 gui 960x540 resize 960x540 keys\n"
      "1280x1024: view 960x720 gui 960x720 resize 960x720 keys\n"
      "1024x768: view 960x600 gui 960x600 resize 960x600 keys\n"
      "2560x1080: view 960x450 gui 960x450 resize 960x450 keys\n"
      "2560x1080: view 960x450 gui 960x450\n"
      "0x0: view 960x450 gui 960x450\n"
      "2560x1080 full: view 960x540 gui 960x540 resize 960x540 keys\n"
      "2560x1080: view 960x450 gui 960x450 resize 960x450 keys\n",
      report);
}

TEST(CameraTarget, VisitsTheWaypointHoldsThereThenFollowsTheHeroine) {
  const std::string report = GameRun_InChild([] {
    std::string out;
    CInstance* camera = nullptr;
    int lifted = 0, arrived = 0, released = 0;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) {
        // The room's waypoint places itself on the screen as it is created: through the map's
        // origin, which the controller's Create gives at game start.
        GameRun_SetGlobal(kGlobal_isoOriginX, 0);
        GameRun_SetGlobal(kGlobal_isoOriginY, 0);
        GameRun_GoToRoom(scene::kRoomCamera);
      }
      if (frame < 2) return true;
      if (frame == 2) {
        scene::StartController();
        CInstance* const waypoint = GameRun_First(res::obj_mapCameraWaypoint);
        GameRun_SetSlot(waypoint, kSlot_isoX, 400);
        GameRun_SetSlot(waypoint, kSlot_isoY, 0);
        GameRun_SetSlot(waypoint, kSlot_PauseSeconds, 3);
        CInstance* const heroine = scene::StandIn(0, 0);
        GameRun_SetSlot(heroine, kSlot_isoX, 100);
        GameRun_SetSlot(heroine, kSlot_isoY, 50);
        GameRun_SetSlot(heroine, kSlot_MoveCount, 0);
        GameRun_SetSlot(heroine, kSlot_currentTile, scene::kNoone);
        GameRun_SetSlot(heroine, kSlot_isoObject, scene::kNoone);
        GameRun_SetGlobal(kGlobal_PlayerID, heroine->m_id);
        camera = GameRun_Find(GameRun_Create(res::obj_cameraTarget, 400, 300));
        return true;
      }
      const int step = frame - 2;
      const double y = GameRun_BuiltinReal(camera, "y");
      if (step == 1) out += "y " + Number(y) + "; ";
      if (!lifted && y == -32) lifted = step;
      if (!arrived && std::abs(GameRun_SlotReal(camera, kSlot_CurrentY)) <= 1e-10) arrived = step;
      if (!released && GameRun_SlotReal(camera, kSlot_Waypoint) == scene::kNoone) {
        released = step;
        out += "waypoint active " + Number(GameRun_CallReal("instance_number", {res::obj_mapCameraWaypoint})) + "; ";
      }
      if (released && step == released + 1) {
        out += "target " + Number(GameRun_SlotReal(camera, kSlot_TargetX)) + "," +
               Number(GameRun_SlotReal(camera, kSlot_TargetY));
        return false;
      }
      return true;
    });
    return out + "; lifted from " + std::to_string(lifted) + ", arrived " + std::to_string(arrived) + ", released " +
           std::to_string(released);
  });
  // 15 % of the way a step: 300 px take 31 steps to come within a pixel and 177 to within the
  // epsilon; then 180 steps of hold (3 s at 60 steps a second).
  EXPECT_EQ("y 223; waypoint active 0; target 100,50; lifted from 31, arrived 177, released 358", report);
}

}  // namespace
