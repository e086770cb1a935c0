// The teaching aids and the scripted timelines: hint writers fading by group and by the heroine's
// progress, the tutorial pointer's sweep and captions, balloons, camera markers, and the three
// timelines run on an instance.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "MonsterWorldFixture.h"

using namespace monster_world;

namespace {

CInstance* g_aidsHeroine = nullptr;
CInstance* g_first = nullptr;   // group 0, shown at once
CInstance* g_second = nullptr;  // group 1

// A hint writer placed at a map position, as a level makes it: Create, then its creation code,
// then Room Start.
CInstance* Writer(double group, const char* text) {
  CInstance* const writer = Find(
      gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {kFieldX + 32, kFieldY + 64, res::obj_textWriter}));
  Set(writer, kSlot_TextGroup, group);
  gm::Put(gm::Self(writer, kSlot_text), text);
  Perform(writer, kEventOther, kRoomStart);
  return writer;
}

std::string Shown(CInstance* writer) { return N(Slot(writer, kSlot_alpha)) + "/" + N(Slot(writer, kSlot_duration)); }

}  // namespace

TEST(TeachingAidsTest, HintWritersFadeInByGroupCountDownOnceTheHeroineHasLeftAndAllShowAfterTheExit) {
  Options options;
  options.cast = [] {
    g_aidsHeroine = Heroine(2, 2, 60);
    g_first = Writer(0, "Walk#on");
    g_second = Writer(1, "Later");
    Record({"draw_text_transformed_color", "draw_set_font"});
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    const std::map<int, std::function<void()>> script = {
        // Three squares away on an axis is not yet away; a fourth is.
        {40, [] { Place(g_aidsHeroine, 5, 2); }},
        {60, [] { Place(g_aidsHeroine, 2, 6); }},
        {90, [] { SetGlobal(kGlobal_ActiveTextGroup, 1); }},
        {150, [] { SetGlobal(kGlobal_ExitTriggered, 1); }},
    };
    if (frame == 1 || frame == 2 || frame == 31 || frame == 59 || frame == 61 || frame == 89 || frame == 91 ||
        frame == 120 || frame == 180)
      out += std::to_string(frame) + ": " + Shown(g_first) + " " + Shown(g_second) + "; ";
    const auto it = script.find(frame);
    if (it != script.end()) it->second();
    if (frame == 180) {
      const std::vector<GameRunCall> draws = CallsOf("draw_text_transformed_color");
      out += "drawn from " + std::to_string(draws.front().frame - 1) + ": " + draws.front().text + "; ";
      out += CallsOf("draw_set_font").front().text;
      return false;
    }
    return true;
  });
  // alpha/duration of each: group 0 fades in a thirtieth a step; its 300 steps wait until she is
  // more than 48 units from her start; group 1 taking over fades it out with its timer kept and
  // starts its own at once; after the exit both show, in font0, black, at 28 degrees.
  EXPECT_EQ(report,
            "1: 0/300 0/300; 2: 0.0333333/300 0/300; 31: 1/300 0/300; 59: 1/300 0/300; 61: 1/299 0/300; 89: 1/271 "
            "0/300; 91: 0.966667/270 0.0333333/299; 120: 0/270 1/270; 180: 1/240 1/210; drawn from 2: "
            "draw_text_transformed_color(448, 480, \"Walk#on\", 1, 1, 28, 0, 0, 0, 0, 0.03333333333) -> undefined; "
            "draw_set_font(" +
                std::to_string(res::font0) + ") -> undefined");
}

TEST(TeachingAidsTest, ThePointerSweepsTwoHintsWithTheirCaptionsAndSwitchesTheTipsOff) {
  // Its id, not the instance: the instance is freed once it is destroyed.
  static double pointerId = kNoone;
  Options options;
  options.cast = [] {
    SetGlobal(kGlobal_ShowTips, 1);
    pointerId = gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_isoPointer});
    Record({"draw_sprite_stretched", "draw_text_ext_color"});
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    // Frame 1 made it; its k-th step is frame k + 1.
    const int step = frame - 1;
    CInstance* const pointer = Find(pointerId);
    if (pointer && (step == 209 || step == 359))
      out += "step " + std::to_string(step) + " at " + N(X(pointer)) + "," + N(Y(pointer)) + "; ";
    if (!pointer || step > 400) {
      out += "gone after step " + std::to_string(step) + ", tips " + N(Global(kGlobal_ShowTips)) + "; ";
      const std::vector<GameRunCall> sprites = CallsOf("draw_sprite_stretched");
      out +=
          "drawn steps " + std::to_string(sprites.front().frame - 2) + "-" + std::to_string(sprites.back().frame - 2);
      for (const GameRunCall& call : CallsOf("draw_text_ext_color")) {
        if (call.frame - 2 == 61 || call.frame - 2 == 359) out += "; " + call.text;
      }
      return false;
    }
    return true;
  });
  // Hint 0 ends at the end of its arc, hint 1 at its own; the captions stand 32 right of the
  // pointer over a shadow 2 down and right, lines 24 apart.
  EXPECT_EQ(report,
            "step 209 at 430.902,335.106; step 359 at 370.611,280.451; gone after step 360, tips 0; drawn steps "
            "60-359; draw_text_ext_color(411.1105347, 144.6548767, \"Press to#Face & Move\", 24, -1, 0, 0, 0, 0, 1) -> "
            "undefined; draw_text_ext_color(409.1105347, 142.6548767, \"Press to#Face & Move\", 24, -1, 65535, 65535, "
            "4235519, 4235519, 1) -> undefined; draw_text_ext_color(404.6107483, 282.4508362, \"Tap to#Lift & Drop\", "
            "24, -1, 0, 0, 0, 0, 1) -> undefined; draw_text_ext_color(402.6107483, 280.4508362, \"Tap to#Lift & "
            "Drop\", 24, -1, 65535, 65535, 4235519, 4235519, 1) -> undefined");
}

TEST(TeachingAidsTest, BalloonsComeInThreeColoursAndVanishOutsideTheView) {
  Options options;
  options.cast = [] {
    // One inside view 0 (0, 0 to 800, 450), one just above it.
    for (int i = 0; i < 60; ++i) gm::Call(g_builtin_instance_create, nullptr, nullptr, {400, 200, res::obj_isoBalloon});
    gm::Call(g_builtin_instance_create, nullptr, nullptr, {400, -40, res::obj_isoBalloon});
  };
  const std::string report = Play(options, [](int frame, std::string& out) {
    const std::vector<CInstance*> balloons = GameRun_Instances(res::obj_isoBalloon);
    if (frame == 1) {
      std::map<int, int> colours;
      for (CInstance* balloon : balloons) {
        colours[static_cast<int>(Builtin(balloon, "sprite_index"))]++;
        if (std::abs(Builtin(balloon, "image_speed") - 0.2) > 1e-6)
          out += "image speed " + N(Builtin(balloon, "image_speed")) + "; ";
      }
      out += "colours " + std::to_string(colours.size()) + " blue " + N(colours.count(res::spr_tinyBlueBalloon)) +
             " green " + N(colours.count(res::spr_tinyGreenBalloon)) + " red " +
             N(colours.count(res::spr_tinyRedBalloon)) + "; ";
      return true;
    }
    out += "left " + std::to_string(balloons.size());
    return false;
  });
  EXPECT_EQ(report, "colours 3 blue 1 green 1 red 1; left 60");
}

TEST(TeachingAidsTest, TheCameraStartMarkerMakesASlowCameraAndTakesItAwayWhenDestroyed) {
  Options options;
  const std::string report = Play(options, [](int frame, std::string& out) {
    if (frame > 1) return false;
    CInstance* const marker = Find(gm::CallReal(g_builtin_instance_create, nullptr, nullptr,
                                                {kFieldX + 16, kFieldY + 32, res::obj_mapCameraStart}));
    CInstance* const waypoint = Find(
        gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {kFieldX + 48, kFieldY, res::obj_mapCameraWaypoint}));
    CInstance* const camera = Find(Slot(marker, kSlot_cameraTarget));
    const double isoX = Script(kEntry_ozl_Script_map_to_iso_x, marker, {kFieldX + 16, kFieldY + 32}).Real();
    const double isoY = Script(kEntry_ozl_Script_map_to_iso_y, marker, {kFieldX + 16, kFieldY + 32, 0}).Real();
    out += "marker at its map point's screen point " +
           N(Slot(marker, kSlot_isoX) == isoX && Slot(marker, kSlot_isoY) == isoY);
    out += "; camera " + N(X(camera) == isoX && Y(camera) == isoY) + " max move " + N(Slot(camera, kSlot_MaxMove));
    out += "; waypoint rest " + N(Slot(waypoint, kSlot_PauseSeconds));
    gm::Call(g_builtin_instance_destroy, marker, marker);
    out += "; cameras left " + std::to_string(GameRun_Instances(res::obj_cameraTarget).size());
    return false;
  });
  EXPECT_EQ(report, "marker at its map point's screen point 1; camera 1 max move 10; waypoint rest 3; cameras left 0");
}

namespace {

// An instance running a timeline from its start: what the timeline's variables read at the steps
// given.
std::string RunTimeline(int timeline, std::vector<int> steps, const std::function<std::string(CInstance*)>& read) {
  static CInstance* runner = nullptr;
  static int index = 0;
  index = timeline;
  Options options;
  options.cast = [] {
    runner = Find(gm::CallReal(g_builtin_instance_create, nullptr, nullptr, {0, 0, res::obj_defaultObject}));
    GameRun_SetBuiltin(runner, "timeline_index", index);
    GameRun_SetBuiltin(runner, "timeline_position", 0);
    GameRun_SetBuiltin(runner, "timeline_running", 1);
  };
  return Play(options, [steps, read](int frame, std::string& out) {
    // Frame 1 set it running; its moment k runs in frame k + 2.
    const int step = frame - 2;
    for (const int s : steps) {
      if (s == step) out += std::to_string(step) + ": " + read(runner) + "; ";
    }
    return step < steps.back();
  });
}

}  // namespace

TEST(TeachingAidsTest, TheTimelinesWriteTheirVariablesAtTheirMoments) {
  EXPECT_EQ(RunTimeline(res::timeline_Test, {0, 59, 60, 90, 120, 200},
                        [](CInstance* r) { return N(Slot(r, kSlot_forcedDirection)); }),
            "0: 0; 59: 0; 60: 1; 90: 2; 120: 3; 200: 3; ");
  EXPECT_EQ(RunTimeline(res::timeline_Player, {0, 60, 90, 119, 120, 200},
                        [](CInstance* r) {
                          std::string keys;
                          for (int d = 0; d < 4; ++d) keys += N(At(r, kSlot_keyPressed, d));
                          return keys + " " + N(Slot(r, kSlot_ActionInputLatched));
                        }),
            "0: 1000 0; 60: 0100 0; 90: 0010 0; 119: 0010 0; 120: 0001 0; 200: 0001 0; ");
  EXPECT_EQ(
      RunTimeline(res::timeline2, {0, 60, 179, 180, 300}, [](CInstance* r) { return GameRun_SlotText(r, kSlot_text); }),
      "0: Vozav is a girl; 60: Vozav is a girl#with magical toes.; 179: Vozav is a girl#with magical "
      "toes.#Things start to sprout; 180: Vozav is a girl#with magical toes.#Things start to sprout#wherever she "
      "goes...; 300: Vozav is a girl#with magical toes.#Things start to sprout#wherever she goes...; ");
}
