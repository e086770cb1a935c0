// The controller's Draw GUI: the level caption, the points and time with their stars and the
// room's previous bests, the total score on the title menu, the touch buttons and pause icon.
#include <cstring>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"
#include "game/input/ControlBits.h"

namespace {

// Draws the overlay from one GUI event, Draw_64, which decides what the room and an open menu
// allow and hands a Gui, the two instances bundled with text helpers, to the drawing functions.
// The font and left alignment are set first, since text widths and positions depend on them. The
// starting x and y pass through DrawConsoleUser, which shifts them so that the text after it lands
// clear of the user's name. Button opacities live in the controller's slots and cached line texts
// in globals, so both carry over from one drawing to the next.
constexpr double kBlack = 0x000000;
constexpr double kWhite = 0xFFFFFF;
constexpr double kSilver = 0xC0C0C0;
constexpr double kDarkGrey = 0x404040;
constexpr double kGrey = 0x808080;
constexpr double kOsXboxOne = 15;
constexpr int kAlignLeft = 0;
constexpr int kAlignRight = 2;
// Console user names longer than this are cut to one less, followed by "...".
constexpr int kLongestUserName = 24;
// The bottom lines stand this far above the GUI's bottom edge, one line this far apart.
constexpr double kBottomLine = 30;
constexpr double kLineStep = 20;
constexpr double kStarScale = 0.18;
constexpr double kStarSpacing = 0.75;
constexpr double kStarAlpha = 0.5;
// Caps the resting opacity below 1, so a button just pressed still stands out from the idle ones.
constexpr double kButtonAlphaCeiling = 0.9;
constexpr double kTaughtButtonAlpha = 0.75;
constexpr double kPausedIconAlpha = 0.5;

struct Gui {
  CInstance* self;
  CInstance* other;

  bool InstanceExists(double what) const { return gm::InstanceExists(self, other, what); }
  std::string Text(const gm::Value& value) const { return gm::Call(g_builtin_string, self, other, {value}).Text(); }
  // Gives two decimals: 754 steps at 60 a second are about 12.567, shown as 12.57.
  std::string Seconds(double steps) const {
    const double speed = gm::RoomSpeed(self);
    return gm::Call(g_builtin_string_format, self, other, {steps / speed, 1, 2}).Text();
  }
  // Text drawn twice: a black shadow one pixel down and right, then in its colour.
  // The text becomes one string value that both draws share.
  void Shadowed(double x, double y, const std::string& text, double colour, double alpha = 1) const {
    const gm::Value value(text.c_str());
    gm::Call(g_builtin_draw_text_color, self, other, {x + 1, y + 1, value, kBlack, kBlack, kBlack, kBlack, alpha});
    gm::Call(g_builtin_draw_text_color, self, other, {x, y, value, colour, colour, colour, colour, alpha});
  }
  double Width(const std::string& text) const {
    return gm::CallReal(g_builtin_string_width, self, other, {text.c_str()});
  }
  void HAlign(int align) const { gm::Call(g_builtin_draw_set_halign, self, other, {align}); }
  // Three stars beside a value: three at the top threshold, two at the second, else one.
  void Stars(double x, double y, double value) const {
    double count = 1;
    if (gm::Ge(value, gm::GlobalReal(kGlobal_threeStarScore))) {
      count = 3;
    } else if (gm::Ge(value, gm::GlobalReal(kGlobal_twoStarScore))) {
      count = 2;
    }
    gm::Script(kEntry_ozl_Script_drawStars, self, other, {x, y, kStarScale, count, 0, kStarSpacing, 0, kStarAlpha});
  }
};

void DrawConsoleUser(const Gui& gui, double& x, double& y) {
  gm::Value name = gm::Global(kGlobal_xboxUserDisplayName);
  if (!name.IsString() || gm::CallReal(g_builtin_string_length, gui.self, gui.other, {name}) < 1) {
    name = gm::Value("Please Log In");
  }
  const double length = gm::CallReal(g_builtin_string_length, gui.self, gui.other, {name});
  std::string text = name.Text();
  if (length > kLongestUserName) {
    // Cuts from the 24th character on: a name of 30 loses 7 and keeps 23, and the dots make it 26.
    const gm::Value cut = gm::Call(g_builtin_string_delete, gui.self, gui.other,
                                   {name, kLongestUserName, length - (kLongestUserName - 1)});
    text = std::string(cut.Text()) + "...";
  }
  const double image = gm::GlobalReal(kGlobal_xboxUserImage);
  if (gm::Ne(image, gm::kNoone) && gm::CallReal(g_builtin_sprite_exists, gui.self, gui.other, {image}) > 0.5) {
    gm::Call(g_builtin_draw_sprite, gui.self, gui.other, {image, 0, 10, 10});
    // Set outright, not added, so the name starts right of the picture whatever x came in.
    x = 70;
  }
  gui.Shadowed(x + 9, y, text, kWhite);
  y += kLineStep;
}

// A line whose numbers seldom change from one frame to the next keeps its text, made again
// (through `string` or `string_format`) only when they differ from the last drawing's, bit for bit.
class LineText {
 public:
  template <typename Make>
  const std::string& Of(double number, double speed, Make make) {
    // m_made covers the first call: a score of 0 with speed 0 equals the starting values, and
    // without the flag the line would come out empty.
    if (!m_made || !Same(number, m_number) || !Same(speed, m_speed)) {
      m_text = make();
      m_number = number;
      m_speed = speed;
      m_made = true;
    }
    return m_text;
  }

 private:
  // Comparing bits lets a NaN match itself, where == would remake the text at each drawing; 0 and
  // -0 count as different.
  static bool Same(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  bool m_made = false;
  double m_number = 0, m_speed = 0;
  std::string m_text;
};
// One for each line: two lines sharing one would show each other's text whenever their numbers
// matched.
LineText g_bestPointsLine, g_pointsLine, g_bestTimeLine;

void DrawLevelDisplay(const Gui& gui, double x, double y, double w, double h, bool menu) {
  const double room = gm::GetReal(gui.self, g_variable_room);
  const double waiting = gm::GlobalReal(kGlobal_WaitingTimer);
  if (gm::Gt(waiting, 0) && !menu) {
    double speed = gm::RoomSpeed(gui.self);
    // Full while at least a second of waiting is left, then in proportion to it: 30 steps at 60 a
    // second give 0.5.
    const double alpha = gm::CallReal(g_builtin_clamp, gui.self, gui.other, {waiting / speed, 0, 1});
    // Room 5 is level 1 and room 7 is level 3; lower rooms are held at 1.
    const double level = room - 4 > 1 ? room - 4 : 1;
    gui.Shadowed(x + 9, y, "Level " + gui.Text(level), kDarkGrey, alpha);
  }
  constexpr double kLeft = 9;
  // The lines stack upward: with h at 540 the best goes at 510 and the points at 490, or at 510
  // when there is no best.
  double line = h - kBottomLine;
  const double bestPoints = gm::GlobalReal(kGlobal_roomPrevBestPoints);
  if (gm::Gt(bestPoints, 0)) {
    const std::string& text = g_bestPointsLine.Of(bestPoints, 0, [&] { return "best: " + gui.Text(bestPoints); });
    gui.Shadowed(kLeft, line, text, kDarkGrey);
    gui.Stars(22 + gui.Width(text), line + 12, bestPoints);
    line -= kLineStep;
  }
  const double score = gm::GetReal(gui.self, g_variable_score);
  const std::string& points = g_pointsLine.Of(score, 0, [&] { return "points: " + gui.Text(score); });
  gui.Shadowed(kLeft, line, points, kSilver);
  gui.Stars(22 + gui.Width(points), line + 12, score);

  gui.HAlign(kAlignRight);
  const double right = w - 10;
  line = h - kBottomLine;
  const double bestTime = gm::GlobalReal(kGlobal_roomPrevBestTime);
  if (gm::Gt(bestTime, 0)) {
    const double speed = gm::RoomSpeed(gui.self);
    // The speed is part of the key because the same step count reads as different seconds at
    // another room speed; the points lines need none and pass 0.
    gui.Shadowed(right, line, g_bestTimeLine.Of(bestTime, speed, [&] { return "best: " + gui.Seconds(bestTime); }),
                 kDarkGrey);
    line -= kLineStep;
  }
  gui.Shadowed(right, line, "time: " + gui.Seconds(gm::GlobalReal(kGlobal_ticksInRoom)), kSilver);
  // Alignment is drawing state that outlives this call; left as it was, later text would end at
  // its x instead of starting there.
  gui.HAlign(kAlignLeft);
}

// One touch button: pressed it shows grey at full opacity, else white at its fading opacity.
void DrawButton(const Gui& gui, int sprite, double x, double y, double xscale, double yscale, int64_t bit,
                int alphaSlot) {
  const int64_t code = ScriptValue_GetInt64(&gm::Global(kGlobal_ControlCode));
  double blend = kWhite;
  if (code & bit) {
    // The slot is written before it is read for drawing, so a pressed button is opaque at once and
    // fades from 1 after release.
    gm::SetSlot(gui.self, alphaSlot, 1.0);
    blend = kGrey;
  }
  gm::Call(g_builtin_draw_sprite_ext, gui.self, gui.other,
           {sprite, 0, x, y, xscale, yscale, 0, blend, gm::Self(gui.self, alphaSlot)});
}

void DrawTouchControls(const Gui& gui, bool menu) {
  CInstance* const self = gui.self;
  const double floor =
      gm::CallReal(g_builtin_clamp, self, gui.other, {gm::Self(self, kSlot_ButtonAlphaMin), 0, kButtonAlphaCeiling});
  gm::SetSlot(self, kSlot_ButtonAlphaMin, floor);
  const double fade = gm::Slot(self, kSlot_AlphaFadeRate);
  // The fade runs before the menu check, so it goes on while the buttons are hidden. At a rate of
  // 0.05 and a floor of 0.3, a released button takes about 14 drawings to settle.
  for (const int slot : {kSlot_useButtonAlpha, kSlot_upLeftButtonAlpha, kSlot_upRightButtonAlpha,
                         kSlot_dnLeftButtonAlpha, kSlot_dnRightButtonAlpha}) {
    gm::SetSlot(self, slot, gm::CallReal(g_builtin_clamp, self, gui.other, {gm::Slot(self, slot) - fade, floor, 1}));
  }
  if (menu) {
    gm::Call(g_builtin_draw_sprite_ext, self, gui.other, {res::spr_pause, 0, 9, 10, 1, 1, 0, kWhite, kPausedIconAlpha});
    return;
  }
  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, gui.other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, gui.other);
  // For a GUI of 960 by 540, u is 96 and the rows yA, yB and yC fall at 444, 324 and 204, from the
  // bottom up.
  const double u = w / 10, k = w / 9;
  const double yA = h - u, yB = h - 2.25 * u, yC = h - 3.5 * u;
  if (gui.InstanceExists(res::obj_isoPointer)) {
    const double pointer = gm::CallReal(g_builtin_instance_find, self, gui.other, {res::obj_isoPointer, 0});
    if (gm::Ne(pointer, gm::kNoone)) {
      // Set after the fade and before the buttons are drawn, so the hinted ones hold at 0.75 while
      // a pressed one still goes to 1. Hint 1 picks the action button, any other value the four
      // arrows.
      if (gm::Eq(gm::SlotOf(pointer, kSlot_hintIdx), 1)) {
        gm::SetSlot(self, kSlot_useButtonAlpha, kTaughtButtonAlpha);
      } else {
        for (const int slot :
             {kSlot_upLeftButtonAlpha, kSlot_dnLeftButtonAlpha, kSlot_upRightButtonAlpha, kSlot_dnRightButtonAlpha}) {
          gm::SetSlot(self, slot, kTaughtButtonAlpha);
        }
      }
    }
  }
  const double option = gm::GlobalReal(kGlobal_TouchscreenOption);
  // Option 3 shows no buttons, only the pause icon. Option 1 groups the arrows on the left with
  // one action button on the right; other values split the arrows between the sides, with an
  // action button above each pair.
  if (gm::Ne(option, 3)) {
    const bool first = gm::Eq(option, 1);
    if (first) {
      DrawButton(gui, res::spr_useButton, w - k, yA, 0.75, 0.75, input::kBitAction, kSlot_useButtonAlpha);
    } else {
      DrawButton(gui, res::spr_useButton, w - k, yC, 0.75, 0.75, input::kBitAction, kSlot_useButtonAlpha);
      // Shares its bit and slot with the button on the right, so the two light and fade together.
      DrawButton(gui, res::spr_useButton, k, yC, 0.75, 0.75, input::kBitAction, kSlot_useButtonAlpha);
    }
    DrawButton(gui, res::spr_moveArrowUL, u, yB, 1, 1, input::kBitLeft, kSlot_upLeftButtonAlpha);
    DrawButton(gui, res::spr_moveArrowDL, u, yA, 1, 1, input::kBitDown, kSlot_dnLeftButtonAlpha);
    DrawButton(gui, res::spr_moveArrowUL, first ? 2.5 * u : w - u, yB, -1, 1, input::kBitUp, kSlot_upRightButtonAlpha);
    DrawButton(gui, res::spr_moveArrowDL, first ? 2.5 * u : w - u, yA, -1, 1, input::kBitRight,
               kSlot_dnRightButtonAlpha);
  }
  gm::Call(g_builtin_draw_sprite, self, gui.other, {res::spr_pause, 0, 9, 10});
}

}  // namespace

void ozl_Object_obj_gameGlobals_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Draw_64].name);
  const Gui gui{self, other};
  gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {1});
  const bool menu = gui.InstanceExists(res::obj_baseMenu);
  const double room = gm::GetReal(self, g_variable_room);
  const bool special = gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {room}).True();
  // A special room without a menu skips the captions and controls but still reaches the scripts at
  // the end.
  if (!special || menu) {
    gm::Call(g_builtin_draw_set_font, self, other, {res::smallText});
    gui.HAlign(kAlignLeft);
    const bool touch = gm::GlobalReal(kGlobal_Touchscreen) > 0.5;
    // With touch on, the text starts further right to leave room for the pause icon.
    double x = touch ? 40 : 0;
    double y = 8;
    const double os = gm::GetReal(self, g_variable_os_type);
    if (gm::Eq(os, kOsXboxOne) && menu && !gui.InstanceExists(res::obj_LevelEndMenu)) DrawConsoleUser(gui, x, y);
    if (gm::Eq(room, rooms::kMainMenu)) {
      gui.Shadowed(x + 9, y, "Total Score: " + gui.Text(gm::Global(kGlobal_totalScore)), kSilver);
    } else if (!special) {
      const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
      const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
      DrawLevelDisplay(gui, x, y, w, h, menu);
    }
    if (touch) DrawTouchControls(gui, menu);
  }
  gm::Script(kEntry_ozl_Script_XboxDrawGUI, self, other);
  gm::Script(kEntry_ozl_Script_DebugDrawGui, self, other);
  gm::Script(kEntry_ozl_Script_FileIO_DrawDebugGUI, self, other, {1, 0.1, 0.8});
  if (!menu) gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {0});
}
