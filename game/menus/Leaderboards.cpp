// The console's leaderboard page over the main menu: the top ten and the players near the
// user's own rank, asked one query at a time and again every minute while the page is open.
#include <algorithm>
#include <string>

#include "game/menus/MenuSupport.h"
#include "game/services/ServicesSupport.h"

using namespace menus;

namespace {

// Step_0 sends the queries and reads the controls, while Draw_64 shows whatever has arrived. The
// two sides meet in globals: the counts and the user's rank stay kNoone until an answer fills
// them, and leaderboardRequestType is nonzero while a query is under way. The next query goes out
// only once that global is 0 again. The first step builds the submenu and clears old results, and
// Destroy_0 ends the submenu.
constexpr const char* kBoard = "TotalScore";
// lastRequestType holds one of these to remember the query sent last. The three positive values
// also go into leaderboardRequestType, where 0 means that nothing is awaited.
enum Request { kIdle = -4, kRank = 1, kTop = 2, kNear = 3 };
// Caps the list whatever the count says, since the query for near players spans eleven ranks.
constexpr int kShownRows = 10;
// A name of 24 characters is still shown whole, and cutting starts at 25.
constexpr int kLongestName = 24;

bool OnConsole(CInstance* self) { return services::OnConsole(self); }
double UserId(CInstance* self, CInstance* other) {
  return gm::Script(kEntry_ozl_Script_XboxGetEventUserID, self, other).Real();
}
// True only while none of the three answers has come. The first one to arrive ends the connecting
// message.
bool AllUnknown() {
  return IsNoone(G(kGlobal_nearPlayerCount)) && IsNoone(G(kGlobal_topPlayerCount)) &&
         IsNoone(G(kGlobal_localPlayerRank));
}

// Records the request before its query is sent, so the type is already in place when the answer
// comes. The nonzero global also keeps Step_0 from sending another.
void Ask(CInstance* self, CInstance* other, const char* debugText, Request request) {
  AddDebugMessage(self, other, debugText);
  gm::SetSlot(self, kSlot_lastRequestType, request);
  SetG(kGlobal_leaderboardRequestType, request);
}

// One step of the query cycle: rank, near rows, top rows, then a minute's rest.
void AdvanceQueries(CInstance* self, CInstance* other, double user) {
  // The case names the query that has just been answered, and its body sends the one after it.
  switch (Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_lastRequestType))) {
    case kIdle:
      // Counts down one per step while idle. Create_0 starts it at 0, so the first pass gives -1
      // and asks at once.
      gm::SetSlot(self, kSlot_refreshTimer, gm::SlotOrZero(self, kSlot_refreshTimer) - 1);
      if (gm::Le(gm::SlotOrZero(self, kSlot_refreshTimer), 0)) {
        Ask(self, other, "leaderboard: request player rank", kRank);
        gm::Call(g_builtin_xboxone_read_player_leaderboard, self, other, {kBoard, user, 1, 0});
      }
      break;
    case kRank: {
      Ask(self, other, "leaderboard: request near player", kNear);
      // Starts five ranks above the user but not before the first. Rank 20 asks for 15 to 25, rank
      // 3 for 1 to 11, and an unknown rank also starts at 1.
      const double first = std::max(G(kGlobal_localPlayerRank) - 5, 1.0);
      gm::Call(g_builtin_achievement_load_leaderboard, self, other, {kBoard, first, first + 10, 0});
      if (!IsNoone(G(kGlobal_localPlayerRank))) {
        const gm::Value rank = gm::Call(g_builtin_string, self, other, {G(kGlobal_localPlayerRank)});
        // The backslash makes GameMaker print the '#' where it would otherwise break the line.
        gm::SetSlot(self, kSlot_instructionText, (std::string("Your rank is \\#") + rank.Text()).c_str());
      }
      break;
    }
    case kNear:
      Ask(self, other, "leaderboard: request top ten", kTop);
      gm::Call(g_builtin_achievement_load_leaderboard, self, other, {kBoard, 1, 10, 0});
      break;
    case kTop:
      AddDebugMessage(self, other, "leaderboard: requests complete");
      gm::SetSlot(self, kSlot_lastRequestType, kIdle);
      // The rest is counted in steps: a room speed of 60 gives 3600. No request is marked here, so
      // the idle case runs from the next step on.
      gm::SetSlot(self, kSlot_refreshTimer, RoomSpeed(self) * 60);
      break;
    default:
      break;
  }
}

// Draws the half-transparent shadow first, two pixels right and down, so that the text lies on
// top. The caller sets the font and alignment.
void Shadowed(CInstance* self, CInstance* other, double x, double y, const gm::Value& text, double shadow,
              double colour) {
  Text(self, other, x + 2, y + 2, text, shadow, 0.5);
  Text(self, other, x, y, text, colour, 1);
}

// A row's name: "???" for a missing one, a long one cut to 23 characters and "...", in quotes.
std::string RowName(CInstance* self, CInstance* other, const gm::Value& raw) {
  // A value that is not a string is treated like an empty one.
  std::string name = raw.IsString() && *raw.Text() ? raw.Text() : "???";
  if (name != "???") {
    const double length = gm::CallReal(g_builtin_string_length, self, other, {raw});
    if (gm::Gt(length, kLongestName)) {
      // GameMaker counts characters from 1. For a name of 30, deleting 7 from position 24 leaves
      // the first 23.
      const gm::Value cut = gm::Call(g_builtin_string_delete, self, other, {raw, kLongestName, length - 23});
      name = std::string(cut.Text()) + "...";
    }
  }
  return "'" + name + "'";
}

void DrawRows(CInstance* self, CInstance* other, double w, double t, double y, const char* dots) {
  const double user = UserId(self, other);
  // activeDisplay 0 chooses the top rows and 1 the rows near the user. The same choice picks the
  // count and the four arrays below.
  const bool top = gm::Eq(gm::SlotOrZero(self, kSlot_activeDisplay), 0);
  const double count = G(top ? kGlobal_topPlayerCount : kGlobal_nearPlayerCount);
  // Leaves before the arrays are read, as they have no rows to offer until the count is known.
  if (IsNoone(count)) {
    Shadowed(self, other, w, y, (std::string("waiting for data") + dots).c_str(), kGrey, kBlack);
    return;
  }
  // The four arrays run in parallel: index i is the same player in each, so they have to be filled
  // together.
  ScriptValue& names = gm::Global(top ? kGlobal_topTenNames : kGlobal_nearPlayerNames);
  ScriptValue& ids = gm::Global(top ? kGlobal_topTenIDs : kGlobal_nearPlayerIDs);
  ScriptValue& ranks = gm::Global(top ? kGlobal_topTenRank : kGlobal_nearPlayerRank);
  ScriptValue& scores = gm::Global(top ? kGlobal_topTenScores : kGlobal_nearPlayerScores);
  const int rows = std::min(Real_TruncateToInt32(count), kShownRows);
  for (int i = 0; i < rows; ++i) {
    const std::string name = RowName(self, other, gm::At(names, i));
    const double id = gm::AtReal(ids, i);
    // A row is the user's own if its id matches either of the two known ids. Without a user no row
    // is marked.
    const bool own = !IsNoone(user) && (gm::Eq(id, user) || gm::Eq(id, G(kGlobal_xboxUser)));
    const double shadow = own ? kBlack : kGrey;
    const double colour = own ? kOrange : kBlack;
    // Rank, name and score are aligned left, centred and right, so the outer columns line up with
    // the headings in Draw_64.
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
    Shadowed(self, other, w - t, y, gm::Call(g_builtin_string, self, other, {gm::At(ranks, i)}), shadow, colour);
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    Shadowed(self, other, w, y, name.c_str(), shadow, colour);
    gm::Call(g_builtin_draw_set_halign, self, other, {2});
    Shadowed(self, other, w + t, y, gm::Call(g_builtin_string, self, other, {gm::At(scores, i)}), shadow, colour);
    y += 20;
  }
}

}  // namespace

void ozl_Object_obj_leaderboards_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_leaderboards_Create_0].name);
  // Leaves the submenu to the first step. Until then yesButton stays kNoone, which tells Destroy_0
  // that there is no submenu to end.
  gm::SetSlot(self, kSlot_setupPage, 1);
  gm::SetSlot(self, kSlot_titleText, "");
  gm::SetSlot(self, kSlot_instructionText, "");
  gm::SetSlot(self, kSlot_lastRequestType, kIdle);
  gm::SetSlot(self, kSlot_refreshTimer, 0);
  gm::SetSlot(self, kSlot_yesButton, kNoone);
  gm::SetSlot(self, kSlot_activeDisplay, 0);
  gm::SetSlot(self, kSlot_waitTime, 0);
}

void ozl_Object_obj_leaderboards_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_leaderboards_Step_0].name);
  if (!InstanceExists(self, other, res::obj_baseMenu)) {
    gm::Call(g_builtin_instance_destroy, self, other);
    return;
  }
  if (gm::SlotOrZero(self, kSlot_setupPage) > 0.5) {
    gm::SetSlot(self, kSlot_instructionText, "");
    gm::SetSlot(self, kSlot_titleText, "Leaderboard");
    gm::SetSlot(self, kSlot_setupPage, 0);
    // Forgets the results of an earlier opening, so old rows are not shown as new. The 0 lets the
    // first query go out on the next step.
    if (OnConsole(self)) {
      SetG(kGlobal_localPlayerRank, kNoone);
      SetG(kGlobal_topPlayerCount, kNoone);
      SetG(kGlobal_nearPlayerCount, kNoone);
      SetG(kGlobal_leaderboardRequestType, 0);
    }
    BeginSubmenu(self, other, G(kGlobal_PressedButton));
    const double back = AddMenuItem(self, other, res::spr_yesButtonTiny, 30, -50, 0.5, 1, "");
    gm::SetSlot(self, kSlot_yesButton, back);
    if (Real_TruncateToInt32(G(kGlobal_Touchscreen)) > 0 && !IsNoone(back)) gm::SetSlotOf(back, kSlot_NeverGray, 1);
    return;
  }
  if (OnConsole(self)) {
    const double user = UserId(self, other);
    // Without a user there is no rank to ask for, so the page closes.
    if (IsNoone(user)) {
      gm::Call(g_builtin_instance_destroy, self, other);
      return;
    }
    // A nonzero value means an answer is still awaited, so the cycle stands still.
    if (gm::Eq(G(kGlobal_leaderboardRequestType), 0)) AdvanceQueries(self, other, user);
  }
  const double pressed = G(kGlobal_PressedButton);
  const int held = Bits(G(kGlobal_ControlCode));
  // The sprite is checked because the press that opened the page may still be stored. It belongs
  // to another button and must not close the page.
  if (!IsNoone(pressed) && gm::Eq(SpriteOf(ButtonAt(pressed)), res::spr_yesButtonTiny)) {
    gm::Call(g_builtin_instance_destroy, self, other);
    return;
  }
  // This reads the held controls, not the newly pressed ones, and only when no button press is
  // waiting.
  if (IsNoone(pressed) && (held & (input::kBitPause | input::kBitCancel))) {
    gm::Call(g_builtin_instance_destroy, self, other);
    return;
  }
  // Left shows the top rows. Right needs a known rank, because the near rows are built around it.
  if (held & input::kBitLeft) {
    gm::SetSlot(self, kSlot_activeDisplay, 0);
  } else if ((held & input::kBitRight) && !IsNoone(G(kGlobal_localPlayerRank))) {
    gm::SetSlot(self, kSlot_activeDisplay, 1);
  }
  // Counts the steps without any answer and falls back to 0 with the first one. Draw_64 compares
  // it with a minute's worth of steps.
  gm::SetSlot(self, kSlot_waitTime, AllUnknown() ? gm::SlotOrZero(self, kSlot_waitTime) + 1 : 0);
}

void ozl_Object_obj_leaderboards_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_leaderboards_Destroy_0].name);
  AddDebugMessage(self, other, "destroyed leaderboard page");
  // The page can be destroyed before its set-up step, and then ending a submenu would hit one that
  // is not its own.
  if (!IsNoone(gm::SlotOrZero(self, kSlot_yesButton))) EndSubmenu(self, other);
}

void ozl_Object_obj_leaderboards_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_leaderboards_Draw_64].name);
  const double W = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double H = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  const double w = W * 0.5;
  gm::Call(g_builtin_draw_set_alpha, self, other, {1});
  gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {1});
  Font(self, other, res::smallText);
  gm::Call(g_builtin_draw_set_halign, self, other, {1});
  TextExt(self, other, w, H - H * 0.075, "v: 1.0.0.32", 24, kBlack, 1);
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
  const gm::Value title(gm::Self(self, kSlot_titleText));
  if (*title.Text()) {
    Font(self, other, res::font1);
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    Text(self, other, w + 2, H * 0.04 + 2, title, kBlack, 1);
    Text(self, other, w, H * 0.04, title, kYellow, 1);
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
  const char* dots = "..";
  const bool anyUnknown =
      IsNoone(G(kGlobal_nearPlayerCount)) || IsNoone(G(kGlobal_topPlayerCount)) || IsNoone(G(kGlobal_localPlayerRank));
  if (anyUnknown) {
    // The sine of the clock's second varies the dots: second 0 gives 0 and two dots, second 1
    // gives 0.84 and three, second 4 gives -0.76 and one.
    const double s = gm::CallReal(g_builtin_sin, self, other, {gm::Get(self, g_variable_current_second)});
    if (s < -0.33) dots = ".";
    if (s > 0.33) dots = "...";
  }
  Font(self, other, res::smallText);
  if (AllUnknown()) {
    // At a room speed of 60 the message changes after 3600 steps without an answer. The queries go
    // on regardless.
    const std::string message = gm::Gt(gm::SlotOrZero(self, kSlot_waitTime), RoomSpeed(self) * 60)
                                    ? "No Data Available. Please try again later."
                                    : std::string("Connecting to leaderboard") + dots;
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    Shadowed(self, other, w, H * 0.15, message.c_str(), kGrey, kBlack);
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
    // With nothing known yet, the headings and rows are left out.
    return;
  }
  const gm::Value instruction(gm::Self(self, kSlot_instructionText));
  if (*instruction.Text()) {
    gm::Call(g_builtin_draw_set_halign, self, other, {1});
    Shadowed(self, other, w, H * 0.15, instruction, kGrey, kBlack);
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
  double y = H * 0.15 + 50;
  const double t = W * 0.22;
  const bool top = gm::Eq(gm::SlotOrZero(self, kSlot_activeDisplay), 0);
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
  // The chosen list's heading is yellow on a black shadow, the other silver on dark grey.
  Shadowed(self, other, w - t, y, "Top Players", top ? kBlack : kDarkGrey, top ? kYellow : kSilver);
  gm::Call(g_builtin_draw_set_halign, self, other, {2});
  Shadowed(self, other, w + t, y, "Players Near You", top ? kDarkGrey : kBlack, top ? kSilver : kYellow);
  y += 30;
  if (OnConsole(self)) DrawRows(self, other, w, t, y, dots);
  // DrawRows can leave the alignment at right, so it is reset for later drawing.
  gm::Call(g_builtin_draw_set_halign, self, other, {0});
}
