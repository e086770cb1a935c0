// The controller's Draw GUI in a level: points and time with their stars, the room's previous
// bests, the level caption while play waits.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Graphics_API/PixelReadBack.h"
#include "Platform/MemoryManager.h"
#include "Support/GoldenImage.h"
#include "game/GameCode.h"
#include "tests/game/input/SceneFixture.h"
#include "tools/RunSupport/ScopedEnv.h"

namespace {

std::vector<std::string> g_drawn;
BuiltinFunctionBody g_setFont = nullptr, g_setHalign = nullptr;

std::string Fixed(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", value);
  return text;
}
std::string Colour(double value) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(value));
  return text;
}

// draw_text_color(x, y, text, c1..c4, alpha): "text x,y "text" colour alpha" (one colour when all
// four corners agree).
void RecordedText(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  const double c = ScriptValue_GetReal(&args[3]);
  bool same = true;
  for (int i = 4; i < 7; ++i) same = same && ScriptValue_GetReal(&args[i]) == c;
  g_drawn.push_back("text " + Fixed(ScriptValue_GetReal(&args[0])) + "," + Fixed(ScriptValue_GetReal(&args[1])) +
                    " \"" + ScriptValue_GetStringText(&args[2]) + "\" " + (same ? Colour(c) : "corners differ") + " a" +
                    scene::Number(ScriptValue_GetReal(&args[7])));
}
// draw_sprite_ext(sprite, frame, x, y, xscale, yscale, angle, colour, alpha).
void RecordedSpriteExt(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  std::string line = "sprite " + scene::Number(ScriptValue_GetReal(&args[0])) + " " +
                     Fixed(ScriptValue_GetReal(&args[2])) + "," + Fixed(ScriptValue_GetReal(&args[3])) + " scale " +
                     scene::Number(ScriptValue_GetReal(&args[4])) + "," + scene::Number(ScriptValue_GetReal(&args[5])) +
                     " " + Colour(ScriptValue_GetReal(&args[7])) + " a" + scene::Number(ScriptValue_GetReal(&args[8]));
  g_drawn.push_back(line);
}
void RecordedSprite(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_drawn.push_back("sprite " + scene::Number(ScriptValue_GetReal(&args[0])) + " at " +
                    Fixed(ScriptValue_GetReal(&args[2])) + "," + Fixed(ScriptValue_GetReal(&args[3])));
}
void RecordedInterpolation(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  g_drawn.push_back("interpolation " + scene::Number(ScriptValue_GetReal(&args[0])));
}
void RecordedFont(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  g_drawn.push_back("font " + scene::Number(ScriptValue_GetReal(&args[0])));
  g_setFont(result, self, other, argc, args);
}
void RecordedHalign(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  g_drawn.push_back("halign " + scene::Number(ScriptValue_GetReal(&args[0])));
  g_setHalign(result, self, other, argc, args);
}

// A level's state before its Draw GUI.
struct Level {
  double score = 0, waiting = 0, ticks = 0, bestPoints = 0, bestTime = 0;
  // Touch controls: the layout (0 none), the bits held, a menu open, a new lowest opacity.
  double touchLayout = 0, controlCode = 0;
  bool menu = false;
  double buttonAlphaMin = -1;
};

// What the Draw GUI of room 5 draws for each level state, with the GUI fitted to the 800 x 450
// window (960 x 540); the text widths of smallText that the star positions depend on.
struct Drawing {
  std::vector<std::string> lines;
  std::string text;  // all lines, one a line
};
std::vector<Drawing> DrawLevels(const std::vector<Level>& levels, const std::vector<std::string>& measured,
                                std::vector<double>* widths) {
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play({}, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(scene::kRoomLevel);
      if (frame < 2) return true;
      if (frame == 2) {
        scene::StartController();
        return true;  // a step to fit the view to the window
      }
      CInstance* const controller = scene::Controller();
      out += "gui " + scene::Number(GameRun_CallReal("display_get_gui_width", {})) + "x" +
             scene::Number(GameRun_CallReal("display_get_gui_height", {})) + "\n";
      g_setFont = scene::BodyOf("draw_set_font");
      g_setHalign = scene::BodyOf("draw_set_halign");
      Code_Function_Replace("draw_text_color", RecordedText);
      Code_Function_Replace("draw_sprite_ext", RecordedSpriteExt);
      Code_Function_Replace("draw_sprite", RecordedSprite);
      Code_Function_Replace("draw_set_font", RecordedFont);
      Code_Function_Replace("draw_set_halign", RecordedHalign);
      Code_Function_Replace("texture_set_interpolation", RecordedInterpolation);
      GameRun_SetGlobal(kGlobal_threeStarScore, 400);
      GameRun_SetGlobal(kGlobal_twoStarScore, 200);
      for (const Level& level : levels) {
        GameRun_SetBuiltin(controller, "score", level.score);
        GameRun_SetGlobal(kGlobal_WaitingTimer, level.waiting);
        GameRun_SetGlobal(kGlobal_ticksInRoom, level.ticks);
        GameRun_SetGlobal(kGlobal_roomPrevBestPoints, level.bestPoints);
        GameRun_SetGlobal(kGlobal_roomPrevBestTime, level.bestTime);
        GameRun_SetGlobal(kGlobal_Touchscreen, level.touchLayout > 0 ? 1 : 0);
        GameRun_SetGlobal(kGlobal_TouchscreenOption, level.touchLayout);
        GameRun_SetGlobal(kGlobal_ControlCode, level.controlCode);
        if (level.buttonAlphaMin >= 0) GameRun_SetSlot(controller, kSlot_ButtonAlphaMin, level.buttonAlphaMin);
        const int menu = level.menu ? GameRun_Create(res::obj_baseMenu, 0, 0) : -1;
        g_drawn.clear();
        gm::Code(kEntry_ozl_Object_obj_gameGlobals_Draw_64, controller, controller);
        if (menu >= 0) GameRun_CallReal("instance_deactivate_object", {double(menu)});
        for (const std::string& line : g_drawn) out += line + "\n";
        out += "lowest opacity " + scene::Number(GameRun_SlotReal(controller, kSlot_ButtonAlphaMin)) + "\n--\n";
      }
      GameRun_CallReal("draw_set_font", {res::smallText});
      for (const std::string& text : measured) {
        out += "width " + scene::Number(gm::CallReal(g_builtin_string_width, controller, controller, {text.c_str()})) +
               "\n";
      }
      return false;
    });
    return out;
  });
  std::vector<Drawing> drawings(1);
  size_t at = 0;
  while (at < report.size()) {
    const size_t end = report.find('\n', at);
    const std::string line = report.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? report.size() : end + 1;
    if (line == "--") {
      drawings.emplace_back();
    } else if (line.rfind("width ", 0) == 0) {
      widths->push_back(std::stod(line.substr(6)));
    } else {
      drawings.back().lines.push_back(line);
      drawings.back().text += line + "\n";
    }
  }
  return drawings;
}

// What the HUD draws is the start of the event's drawing (the debug overlay's script sets the
// text state for later drawing after it).
std::string HudPart(const std::string& drawing, const std::string& expected) {
  return drawing.substr(0, expected.size());
}

// The three stars at (x, y): the first `lit` white, the rest grey; 18.144 apart (the star is
// 112 px wide, 1.2 x 0.18 x 0.75 of it).
std::string Stars(double x, double y, int lit) {
  std::string text;
  for (int i = 0; i < 3; ++i) {
    text += "sprite 17 " + Fixed(x + i * 18.144) + "," + Fixed(y) + " scale 0.18,0.18 " +
            (i < lit ? "FFFFFF" : "808080") + " a0.5\n";
  }
  return text;
}

TEST(Hud, PointsTimeStarsBestsAndTheLevelCaption) {
  std::vector<double> widths;
  const std::vector<Drawing> drawings =
      DrawLevels({{}, {0, 0, 0, 250, 1234}, {0, 30}, {400}}, {"points: 0", "best: 250", "points: 400"}, &widths);
  ASSERT_EQ(3u, widths.size()) << drawings[0].text;
  const double points = widths[0], best = widths[1], points400 = widths[2];
  // The GUI layer fitted to the window, then a level never finished before. The interpolation
  // switch takes only a bool flag and the HUD passes reals, so it never switches.
  const std::string fresh =
      "gui 960x540\n"
      "font 2\nhalign 0\n"
      "text 10.000,511.000 \"points: 0\" 000000 a1\ntext 9.000,510.000 \"points: 0\" C0C0C0 a1\n" +
      Stars(22 + points, 522, 1) +
      "halign 2\n"
      "text 951.000,511.000 \"time: 0.00\" 000000 a1\n"
      "text 950.000,510.000 \"time: 0.00\" C0C0C0 a1\n"
      "halign 0\n";
  EXPECT_EQ(fresh, HudPart(drawings[0].text, fresh));
  // Saved bests of 250 points and 1234 steps: the best lines take the bottom, the current ones
  // move up a line.
  const std::string withBests =
      "font 2\nhalign 0\n"
      "text 10.000,511.000 \"best: 250\" 000000 a1\ntext 9.000,510.000 \"best: 250\" 404040 a1\n" +
      Stars(22 + best, 522, 2) +
      "text 10.000,491.000 \"points: 0\" 000000 a1\ntext 9.000,490.000 \"points: 0\" C0C0C0 a1\n" +
      Stars(22 + points, 502, 1) +
      "halign 2\n"
      "text 951.000,511.000 \"best: 20.57\" 000000 a1\ntext 950.000,510.000 \"best: 20.57\" 404040 a1\n"
      "text 951.000,491.000 \"time: 0.00\" 000000 a1\ntext 950.000,490.000 \"time: 0.00\" C0C0C0 a1\n"
      "halign 0\n";
  EXPECT_EQ(withBests, HudPart(drawings[1].text, withBests));
  // Half a second of waiting left at 60 steps a second: the caption at half opacity; none once
  // play runs.
  EXPECT_EQ("text 10.000,9.000 \"Level 1\" 000000 a0.5", drawings[2].lines.at(2));
  EXPECT_EQ("text 9.000,8.000 \"Level 1\" 404040 a0.5", drawings[2].lines.at(3));
  EXPECT_EQ(std::string::npos, drawings[0].text.find("Level"));
  // The top threshold reached: three stars.
  EXPECT_NE(std::string::npos, drawings[3].text.find(Stars(22 + points400, 522, 3))) << drawings[3].text;
}

// The scripts the Draw GUI calls, with their arguments, in order. The room test runs for real;
// the others only note their call, so what they draw themselves stays out of the record.
std::vector<std::string> g_scripts;

template <int Entry, bool Forward>
ScriptValue* NotedScript(CInstance* self, CInstance* other, ScriptValue* result, int argc, ScriptValue** args) {
  std::string call = std::string(g_gameFunctions[Entry].name) + "(";
  for (int i = 0; i < argc; ++i) call += (i ? ", " : "") + scene::Number(gm::ArgReal(argc, args, i));
  g_scripts.push_back(call + ")");
  if (!Forward) return result;
  const auto original = reinterpret_cast<ScriptValue* (*)(CInstance*, CInstance*, ScriptValue*, int, ScriptValue**)>(
      GameRun_OriginalEntry(g_gameFunctions[Entry].name));
  return original(self, other, result, argc, args);
}

template <int Entry, bool Forward = false>
std::pair<std::string, void*> Noted() {
  return {g_gameFunctions[Entry].name, reinterpret_cast<void*>(&NotedScript<Entry, Forward>)};
}

// The fixture's room 3, a story room (the rooms' names are the fixture's own).
constexpr int kRoomStory = 3;

TEST(Hud, AStoryRoomShowsNothingOfItsOwnUnlessAMenuIsOpen) {
  GameRunOptions options;
  options.entries = {Noted<kEntry_ozl_Script_SetSubpixelInterpolation>(),
                     Noted<kEntry_ozl_Script_IsSpecialRoom, true>(), Noted<kEntry_ozl_Script_XboxDrawGUI>(),
                     Noted<kEntry_ozl_Script_DebugDrawGui>(), Noted<kEntry_ozl_Script_FileIO_DrawDebugGUI>()};
  const std::string report = GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(kRoomStory);
      if (frame < 2) return true;
      CInstance* const controller = scene::StartController();
      GameRun_SetGlobal(kGlobal_Touchscreen, 1);  // the touch part too stays out without a menu
      GameRun_RecordCalls({"draw_set_font", "draw_set_halign", "draw_text_color", "draw_sprite", "draw_sprite_ext",
                           "string_width", "display_get_gui_width", "display_get_gui_height"});
      for (const bool withMenu : {false, true}) {
        const int menu = withMenu ? GameRun_Create(res::obj_baseMenu, 0, 0) : -1;
        g_scripts.clear();
        GameRun_ClearCalls();
        gm::Code(kEntry_ozl_Object_obj_gameGlobals_Draw_64, controller, controller);
        if (menu >= 0) GameRun_CallReal("instance_deactivate_object", {double(menu)});
        out += withMenu ? "with a menu:\n" : "without a menu:\n";
        for (const std::string& call : g_scripts) out += "  " + call + "\n";
        for (const GameRunCall& call : GameRun_Calls()) out += "  " + call.text + "\n";
      }
      return false;
    });
    return out;
  });
  EXPECT_EQ(report,
            "without a menu:\n"
            "  ozl_Script_SetSubpixelInterpolation(1)\n"
            "  ozl_Script_IsSpecialRoom(3)\n"
            "  ozl_Script_XboxDrawGUI()\n"
            "  ozl_Script_DebugDrawGui()\n"
            "  ozl_Script_FileIO_DrawDebugGUI(1, 0.1, 0.8)\n"
            "  ozl_Script_SetSubpixelInterpolation(0)\n"
            // A menu brings the text state and the pause icon, and interpolation stays on.
            "with a menu:\n"
            "  ozl_Script_SetSubpixelInterpolation(1)\n"
            "  ozl_Script_IsSpecialRoom(3)\n"
            "  ozl_Script_XboxDrawGUI()\n"
            "  ozl_Script_DebugDrawGui()\n"
            "  ozl_Script_FileIO_DrawDebugGUI(1, 0.1, 0.8)\n"
            "  draw_set_font(2) -> undefined\n"
            "  draw_set_halign(0) -> undefined\n"
            "  draw_sprite_ext(148, 0, 9, 10, 1, 1, 0, 16777215, 0.5) -> undefined\n");
}

// The touch buttons and the pause icon of a drawing, and the lowest opacity after it.
std::string TouchPart(const Drawing& drawing) {
  std::string text;
  for (const std::string& line : drawing.lines) {
    for (const char* sprite : {"sprite 147 ", "sprite 148 ", "sprite 149 ", "sprite 150 ", "lowest"}) {
      if (line.rfind(sprite, 0) == 0) text += line + "\n";
    }
  }
  return text;
}

TEST(Hud, TouchButtonsFadeLightWhenPressedAndGiveWayToMenus) {
  std::vector<double> widths;
  Level pressed, onlyPause, menu, floor;
  pressed.touchLayout = 2;
  pressed.controlCode = 16;
  onlyPause.touchLayout = 3;
  menu.touchLayout = 1;
  menu.menu = true;
  floor.touchLayout = 1;
  floor.buttonAlphaMin = 1;
  const std::vector<Drawing> drawings = DrawLevels({pressed, onlyPause, menu, floor}, {}, &widths);
  ASSERT_EQ(5u, drawings.size());
  // Layout 2 on the 960 x 540 GUI (u 96, k 106.667): the pressed action shows on both action
  // buttons, grey and opaque; the idle arrows have lost one step of opacity.
  EXPECT_EQ(
      "sprite 147 853.333,204.000 scale 0.75,0.75 808080 a1\n"
      "sprite 147 106.667,204.000 scale 0.75,0.75 808080 a1\n"
      "sprite 149 96.000,324.000 scale 1,1 FFFFFF a0.95\n"
      "sprite 150 96.000,444.000 scale 1,1 FFFFFF a0.95\n"
      "sprite 149 864.000,324.000 scale -1,1 FFFFFF a0.95\n"
      "sprite 150 864.000,444.000 scale -1,1 FFFFFF a0.95\n"
      "sprite 148 at 9.000,10.000\n"
      "lowest opacity 0.25\n",
      TouchPart(drawings[0]));
  EXPECT_EQ("sprite 148 at 9.000,10.000\nlowest opacity 0.25\n", TouchPart(drawings[1]));
  EXPECT_EQ("sprite 148 9.000,10.000 scale 1,1 FFFFFF a0.5\nlowest opacity 0.25\n", TouchPart(drawings[2]));
  // A lowest opacity of 1 is held at 0.9, where the faded buttons then stay.
  EXPECT_EQ(
      "sprite 147 853.333,444.000 scale 0.75,0.75 FFFFFF a0.9\n"
      "sprite 149 96.000,324.000 scale 1,1 FFFFFF a0.9\n"
      "sprite 150 96.000,444.000 scale 1,1 FFFFFF a0.9\n"
      "sprite 149 240.000,324.000 scale -1,1 FFFFFF a0.9\n"
      "sprite 150 240.000,444.000 scale -1,1 FFFFFF a0.9\n"
      "sprite 148 at 9.000,10.000\n"
      "lowest opacity 0.9\n",
      TouchPart(drawings[3]));
}

// The screen as the GUI pass leaves it: read when the HUD switches interpolation back after
// drawing (the last thing its event does), through a double of the switch's guard.
constexpr int kWindowWidth = 800, kWindowHeight = 450;
std::string g_screen;
bool g_guiStarted = false;
BuiltinFunctionBody g_isBool = nullptr;

void CapturingIsBool(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  const double flag = ScriptValue_GetReal(&args[0]);
  if (flag == 1) g_guiStarted = true;
  if (flag == 0 && g_guiStarted && g_screen.empty()) {
    int32_t width = kWindowWidth, height = kWindowHeight;
    if (uint32_t* const pixels = GR_D3D_ReadScreenPixels(kWindowWidth, kWindowHeight, 0, 0, &width, &height)) {
      if (width == kWindowWidth && height == kWindowHeight) {
        g_screen.assign(reinterpret_cast<const char*>(pixels), sizeof(uint32_t) * width * height);
      }
      MEM_FREE(pixels);
    }
  }
  g_isBool(result, self, other, argc, args);
}

TEST(Hud, DrawnOnOpenGLMatchesTheGoldenPicture) {
  const ScopedEnv software{"LIBGL_ALWAYS_SOFTWARE", "1"};
  const std::string screen = GameRun_InChild([] {
    GameRunOptions options;
    options.gl = true;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) GameRun_GoToRoom(scene::kRoomLevel);
      if (frame < 2) return true;
      if (frame == 2) {
        CInstance* const controller = scene::StartController();
        GameRun_SetGlobal(kGlobal_threeStarScore, 400);
        GameRun_SetGlobal(kGlobal_twoStarScore, 200);
        GameRun_SetGlobal(kGlobal_roomPrevBestPoints, 450);
        GameRun_SetGlobal(kGlobal_roomPrevBestTime, 1234);
        GameRun_SetGlobal(kGlobal_WaitingTimer, 90);
        GameRun_SetBuiltin(controller, "score", 250);
        g_isBool = scene::BodyOf("is_bool");
        Code_Function_Replace("is_bool", CapturingIsBool);
        return true;
      }
      return g_screen.empty() && frame < 10;
    });
    return g_screen.empty() ? std::string("no screen read") : g_screen;
  });
  ASSERT_EQ(sizeof(uint32_t) * kWindowWidth * kWindowHeight, screen.size()) << screen.substr(0, 2000);
  std::vector<uint32_t> frame(kWindowWidth * kWindowHeight);
  std::memcpy(frame.data(), screen.data(), screen.size());
  ExpectMatchesGolden(frame, kWindowWidth, kWindowHeight, std::string(GOLDEN_DIR) + "/hud.png", "hud");
}

}  // namespace
