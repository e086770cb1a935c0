// The page over a finished level: the star display counts the stars, then the result is
// tallied in timed stages (points, time bonus, the final score counting up, the previous best,
// the comparison); Restart and Menu ask first, Next goes on.
#include <algorithm>
#include <cmath>
#include <string>

#include "game/menus/MenuPages.h"

using namespace menus;

namespace {

// The count-up sound plays only for a bonus above this many points.
constexpr double kSilentBonus = 10;

// Converts the number through the runtime's own string function, so figures look as they do
// elsewhere in the game. The result is returned by value: callers pass c_str() straight into
// SetSlot, and the temporary lives until that full statement ends. Don't keep the pointer longer.
std::string Line(CInstance* self, CInstance* other, const char* label, double number) {
  const gm::Value text = gm::Call(g_builtin_string, self, other, {number});
  return std::string(label) + text.Text();
}

// Passes the dimming on to the star display while a yes/no question is open. Until Step_1 has
// created the display the slot holds kNoone, and the call does nothing.
void SetDim(CInstance* self, double dim) {
  const double display = gm::SlotOrZero(self, kSlot_starDisplay);
  if (!IsNoone(display)) gm::SetSlotOf(display, kSlot_DimColors, dim);
}

// Sets the alphas a stage starts with. A negative combo leaves the final score's alpha as it is,
// which stages 2 and 3 use. For stages 1 to 5 Draw_64 writes its own faded values over these, so
// they last only where Draw_64 has no case, as in stage 6.
void SetAlphas(CInstance* self, double score, double bonus, double combo, double best) {
  gm::SetSlot(self, kSlot_scoreStringAlpha, score);
  gm::SetSlot(self, kSlot_bonusStringAlpha, bonus);
  if (combo >= 0) gm::SetSlot(self, kSlot_comboStringAlpha, combo);
  gm::SetSlot(self, kSlot_previousBestStringAlpha, best);
}

// Returns true when the event ends here (the page is leaving).
bool HandlePress(CInstance* self, CInstance* other) {
  // The global holds a button index, which ButtonAt turns into the instance. With nothing pressed
  // the result is false and the tally goes on in the same step.
  const double pressed = G(kGlobal_PressedButton);
  if (IsNoone(pressed)) return false;
  const double sprite = SpriteOf(ButtonAt(pressed));
  const double seconds = RoomSpeed(self);
  // Restart and Menu only open the question here; the room is left when a later press on Yes
  // arrives. Meanwhile false is returned, so the tally keeps running behind the submenu.
  if (gm::Eq(sprite, res::spr_repeatButton)) {
    OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
    gm::SetSlot(self, kSlot_displayText, "~Restart~#Replay this level from scratch.#");
    SetDim(self, 1);
  } else if (gm::Eq(sprite, res::spr_menuButton)) {
    OpenYesNo(self, other, 50, -75, res::spr_noButton, res::spr_yesButton);
    gm::SetSlot(self, kSlot_displayText, "~Exit To Main Menu~#Use the Main Menu to select another level to try.#");
    SetDim(self, 1);
  } else if (IsSprite(sprite, res::spr_nextButton, res::spr_nextButtonTiny)) {
    // No test for a missing room is needed: Step_1 adds the Next button only when the following
    // room exists.
    const double next = gm::CallReal(g_builtin_room_next, self, other, {gm::Get(self, g_variable_room)});
    Leave(self, other, next, seconds);
    return true;
  } else if (IsSprite(sprite, res::spr_noButton, res::spr_noButtonTiny)) {
    gm::SetSlot(self, kSlot_displayText, "");
    EndSubmenu(self, other);
    SetDim(self, 0);
  } else if (IsSprite(sprite, res::spr_yesButton, res::spr_yesButtonTiny)) {
    gm::SetSlot(self, kSlot_displayText, "");
    // Yes carries no meaning of its own; the button that opened the question decides between
    // restart and main menu. It is read before EndSubmenu closes the submenu.
    const double opener = SpriteOf(G(kGlobal_ParentButton));
    EndSubmenu(self, other);
    SetDim(self, 0);
    if (gm::Eq(opener, res::spr_repeatButton)) {
      // Restarting means leaving for the room the page is already in.
      Leave(self, other, gm::GetReal(self, g_variable_room), seconds);
      return true;
    }
    if (gm::Eq(opener, res::spr_menuButton)) {
      Leave(self, other, rooms::kMainMenu, seconds);
      return true;
    }
  }
  // Reached by the presses that keep the page open: opening a question, No, and sprites not
  // handled above. The branches that leave return before it.
  FinishPress();
  return false;
}

// The tally's first step: the lines are composed, stage 1 begins.
void ComposeLines(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_scoreDisplay, 1);
  // Every stage runs on this countdown. It starts at the full step time and NextStage is called
  // when it reaches 0.
  gm::SetSlot(self, kSlot_scoreTimer, gm::SlotOrZero(self, kSlot_scoreStepTime));
  const double bonus = G(kGlobal_roomTimeBonus);
  gm::SetSlot(self, kSlot_scoreString, Line(self, other, "Points Earned: ", G(kGlobal_roomGamePoints)).c_str());
  // A bonus of zero or less gets the fixed text. The string made by Line outlives the conditional,
  // because temporaries last to the end of the full statement.
  gm::SetSlot(self, kSlot_bonusString,
              gm::Gt(bonus, 0) ? Line(self, other, "Time Bonus: ", bonus).c_str() : "(No Time Bonus)");
  // The final score line starts from the points without the bonus, since that is the figure the
  // count-up in stage 3 starts from.
  gm::SetSlot(self, kSlot_comboString, Line(self, other, "Final Score: ", G(kGlobal_roomGamePoints)).c_str());
  gm::SetSlot(self, kSlot_previousBestString,
              Line(self, other, "Previous Best: ", G(kGlobal_roomPreviousBest)).c_str());
  gm::SetSlot(self, kSlot_scoreStringAlpha, 0);
  gm::SetSlot(self, kSlot_bonusStringAlpha, 0);
  gm::SetSlot(self, kSlot_previousBestStringAlpha, 0);
}

// Ends the current stage and starts the following one: the case label is the stage just finished,
// the value stored is the one beginning. A new stage must set its timer too, or Tally will end it
// again on the next step.
void NextStage(CInstance* self, CInstance* other) {
  const double step = gm::SlotOrZero(self, kSlot_scoreStepTime);
  const double points = G(kGlobal_roomGamePoints);
  const double total = G(kGlobal_roomTotalScore);
  switch (Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_scoreDisplay))) {
    case 1:
      gm::SetSlot(self, kSlot_scoreDisplay, 2);
      gm::SetSlot(self, kSlot_scoreTimer, step);
      SetAlphas(self, 1, 0, -1, 0);
      PlayMenuSound(self, other, res::snd_fruitPickup);
      break;
    case 2:
      gm::SetSlot(self, kSlot_scoreDisplay, 3);
      gm::SetSlot(self, kSlot_scoreTimer, step);
      SetAlphas(self, 1, 1, -1, 0);
      PlayMenuSound(self, other, res::snd_fruitPickup);
      // The threshold is strict and compares the total with the points. With 500 points, a total
      // of 510 stays silent and 511 starts the sound, which runs until stage 3 ends.
      if (gm::Gt(total, points + kSilentBonus)) PlayMenuSound(self, other, res::snd_playerLand, 1);
      break;
    case 3:
      gm::SetSlot(self, kSlot_scoreDisplay, 4);
      // Stage 4 is a fifth longer than the others. Draw_64 clamps timer / step to 1, so the extra
      // fifth is a pause with the final score resting in the centre: with a step of 120 the timer
      // starts at 144 and the first 24 steps show no movement.
      gm::SetSlot(self, kSlot_scoreTimer, step * 1.2);
      SetAlphas(self, 0, 0, 1, 0);
      // Writes the exact total. The count-up stops one step short of it, and without a time bonus
      // it does not run at all.
      gm::SetSlot(self, kSlot_comboString, Line(self, other, "Final Score: ", total).c_str());
      // The count-up sound was started only for a large enough bonus, and may have ended by
      // itself, so it is stopped only if it is still playing.
      if (gm::CallReal(g_builtin_audio_is_playing, self, other, {res::snd_playerLand}) > 0.5) {
        gm::Call(g_builtin_audio_stop_sound, self, other, {res::snd_playerLand});
      }
      PlayMenuSound(self, other, res::snd_fruitPickup);
      break;
    case 4:
      gm::SetSlot(self, kSlot_scoreDisplay, 5);
      gm::SetSlot(self, kSlot_scoreTimer, step);
      SetAlphas(self, 0, 0, 1, 1);
      // Only a strictly higher total counts as an improvement. On a tie the title stays as it was
      // and the other sound is played.
      if (gm::Lt(G(kGlobal_roomPreviousBest), total)) {
        PlayMenuSound(self, other, res::snd_fruitPickup);
        gm::SetSlot(self, kSlot_displayTitle,
                    Line(self, other, "Best Score Increased For Level ", gm::SlotOrZero(self, kSlot_roomNumber))
                        .append("!")
                        .c_str());
      } else {
        PlayMenuSound(self, other, res::snd_lastTile);
      }
      break;
    case 5:
      // The last stage sets no timer. The countdown stays at 0, so Tally calls in here every step
      // and lands in the default case, which does nothing.
      gm::SetSlot(self, kSlot_scoreDisplay, 6);
      SetAlphas(self, 0, 0, 1, 1);
      PlayMenuSound(self, other, res::snd_allStars);
      break;
    default:
      break;
  }
}

// Advances the tally by one step. Nothing starts until the star display exists and reports that it
// has finished counting.
void Tally(CInstance* self, CInstance* other) {
  const double display = gm::SlotOrZero(self, kSlot_starDisplay);
  if (IsNoone(display) || !(gm::SlotOf(display, kSlot_Finished) > 0.5)) return;
  // Stage 0 means the lines are not composed yet. Returning here keeps the new timer from losing a
  // step at once.
  if (gm::Eq(gm::SlotOrZero(self, kSlot_scoreDisplay), 0)) {
    ComposeLines(self, other);
    return;
  }
  // Held at 0 so that the equality test below is met even when the timer has run out already.
  gm::SetSlot(self, kSlot_scoreTimer, std::max(0.0, gm::SlotOrZero(self, kSlot_scoreTimer) - 1));
  // The title glides up by a hundredth of the screen over ten steps.
  const double titleY = gm::SlotOrZero(self, kSlot_displayTitleY);
  // 0.03 is the resting height. From 0.05 the title needs about twenty steps; a value at or under
  // 0.03 is set to exactly 0.03.
  gm::SetSlot(self, kSlot_displayTitleY, gm::Gt(titleY - 0.03, 0) ? titleY - 0.001 : 0.03);
  // The stage change comes first, so the count-up below runs only while time is left in stage 3.
  if (gm::Eq(gm::SlotOrZero(self, kSlot_scoreTimer), 0)) {
    NextStage(self, other);
  } else if (gm::Eq(gm::SlotOrZero(self, kSlot_scoreDisplay), 3) && gm::Gt(G(kGlobal_roomTimeBonus), 0)) {
    // t is the share of the stage still to run, falling from nearly 1 towards 0.
    const double t =
        std::clamp(gm::SlotOrZero(self, kSlot_scoreTimer) / gm::SlotOrZero(self, kSlot_scoreStepTime), 0.0, 1.0);
    // Blends from the points to the total and rounds down, so no fraction is shown. With 1000
    // points, a total of 1600 and half the stage left, the line reads 1300.
    const double shown = std::floor(G(kGlobal_roomTotalScore) * (1 - t) + G(kGlobal_roomGamePoints) * t);
    gm::SetSlot(self, kSlot_comboString, Line(self, other, "Final Score: ", shown).c_str());
  }
}

// text and alpha are slot numbers, read here from the instance, while x and colour are finished
// values. Each line is drawn at the same height, so only x keeps them apart. A black copy one unit
// right and down goes first as the shadow.
void DrawLine(CInstance* self, CInstance* other, int text, double x, int alpha, double colour) {
  const double a = gm::SlotOrZero(self, alpha);
  if (!gm::Gt(a, 0)) return;
  const gm::Value line(gm::Self(self, text));
  Text(self, other, x + 1, 51, line, kBlack, a);
  Text(self, other, x, 50, line, colour, a);
}

}  // namespace

void ozl_Object_obj_LevelEndMenu_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_LevelEndMenu_Create_0].name);
  Inherited(self, other);
  gm::SetSlot(self, kSlot_displayTitle, "Level Complete!");
  gm::SetSlot(self, kSlot_ScreenCapDesired, 1);
  // kNoone marks the star display as not created yet; SetDim, Tally and Destroy_0 test for it.
  gm::SetSlot(self, kSlot_starDisplay, kNoone);
  gm::SetSlot(self, kSlot_scoreDisplay, 0);
  gm::SetSlot(self, kSlot_scoreTimer, 0);
  // Two seconds counted in steps: 120 at a room speed of 60. Tally and Draw_64 divide by this
  // value, so it must not be 0.
  gm::SetSlot(self, kSlot_scoreStepTime, RoomSpeed(self) * 2);
  for (const int slot : {kSlot_scoreString, kSlot_bonusString, kSlot_comboString, kSlot_previousBestString}) {
    gm::SetSlot(self, slot, "");
  }
  for (const int slot :
       {kSlot_scoreStringX, kSlot_bonusStringX, kSlot_comboStringX, kSlot_previousBestStringX, kSlot_scoreStringAlpha,
        kSlot_bonusStringAlpha, kSlot_comboStringAlpha, kSlot_previousBestStringAlpha}) {
    gm::SetSlot(self, slot, 0);
  }
  gm::SetSlot(self, kSlot_comboStringColor, kWhite);
  gm::SetSlot(self, kSlot_previousBestStringColor, kWhite);
  // The level number comes from the room's index, so it depends on the order of rooms: index 5
  // gives 1, index 6 gives 2, and lower indices are held at 1.
  gm::SetSlot(self, kSlot_roomNumber, std::max(gm::GetReal(self, g_variable_room) - 4, 1.0));
}

// The star display goes with the page, and then the base menu undoes the freeze: without it the
// model stays open on dead buttons with audio paused and the level frozen.
void ozl_Object_obj_LevelEndMenu_Destroy_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_LevelEndMenu_Destroy_0].name);
  const double display = gm::SlotOrZero(self, kSlot_starDisplay);
  if (!IsNoone(display)) {
    DestroyAll(display, self, other);
    gm::SetSlot(self, kSlot_starDisplay, kNoone);
  }
  Inherited(self, other);
}

void ozl_Object_obj_LevelEndMenu_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_LevelEndMenu_Step_1].name);
  Inherited(self, other);
  // The setup flag makes the rest run once for each request; it is cleared below before the page
  // is built.
  if (!(gm::SlotOrZero(self, kSlot_SetupMenu) > 0.5)) return;
  const double next = gm::CallReal(g_builtin_room_next, self, other, {gm::Get(self, g_variable_room)});
  // In the last room there is no following room to enter, so Next is left out and Menu takes over
  // its starting flag.
  const bool isLast = !(gm::CallReal(g_builtin_room_exists, self, other, {next}) > 0.5);
  gm::SetSlot(self, kSlot_SetupMenu, 0);
  const double w = gm::SlotOrZero(self, kSlot_ViewWidth);
  // Centred across the view and 35% down. The view's origin is added, as the display is placed in
  // room coordinates.
  const double display =
      Create(self, other, gm::SlotOrZero(self, kSlot_ViewX) + 0.5 * w,
             gm::SlotOrZero(self, kSlot_ViewY) + 0.35 * gm::SlotOrZero(self, kSlot_ViewHeight), res::obj_starCount);
  gm::SetSlot(self, kSlot_starDisplay, display);
  gm::SetSlotOf(display, kSlot_Animated, 1);
  BeginMenu(self, other);
  // The three buttons sit at a quarter, half and three quarters of the view's width, and exactly
  // one is added with the flag set. On the last level the right-hand place stays empty.
  const double y = gm::SlotOrZero(self, kSlot_defaultMenuY);
  AddMenuItem(self, other, res::spr_repeatButton, 0.25 * w, y, 1, 0, "Restart");
  AddMenuItem(self, other, res::spr_menuButton, 0.5 * w, y, 1, isLast ? 1 : 0, "Menu");
  if (!isLast) AddMenuItem(self, other, res::spr_nextButton, 0.75 * w, y, 1, 1, "Next");
}

void ozl_Object_obj_LevelEndMenu_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_LevelEndMenu_Step_0].name);
  Inherited(self, other);
  // While alarm 0 is counting down, neither presses nor the tally are handled.
  if (gm::Gt(Alarm0(self), 0.0)) return;
  // An open help page holds the tally where it is; it resumes from the same timer value once the
  // page is gone.
  if (InstanceExists(self, other, res::obj_helpAndOptions)) return;
  if (HandlePress(self, other)) return;
  Tally(self, other);
}

void ozl_Object_obj_LevelEndMenu_Draw_64(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_LevelEndMenu_Draw_64].name);
  Inherited(self, other);
  if (!(gm::SlotOrZero(self, kSlot_MenuVisible) > 0.5)) return;
  const double W = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  // The same remaining share as in Tally, but here also clamped for stage 4, whose timer starts
  // above one step.
  const double t =
      std::clamp(gm::SlotOrZero(self, kSlot_scoreTimer) / gm::SlotOrZero(self, kSlot_scoreStepTime), 0.0, 1.0);
  // Z is the progress of the movement and Y what is left of it. The doubling finishes each move
  // halfway through the stage and leaves the second half for reading. With 90 of 120 steps left, t
  // is 0.75 and Z is 0.5.
  const double Z = std::clamp((1 - t) * 2, 0.0, 1.0);
  const double Y = 1 - Z;
  switch (Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_scoreDisplay))) {
    case 1:
      // The points line fades in at the centre and slides left. On a width of 1000, Z at 0.5 puts
      // it at 415 with half alpha.
      gm::SetSlot(self, kSlot_scoreStringX, W * (0.33 * Z + 0.5 * Y));
      gm::SetSlot(self, kSlot_scoreStringAlpha, Z);
      break;
    case 2:
      gm::SetSlot(self, kSlot_scoreStringX, 0.33 * W);
      gm::SetSlot(self, kSlot_scoreStringAlpha, 1);
      gm::SetSlot(self, kSlot_bonusStringX, W * (0.66 * Z + 0.5 * Y));
      gm::SetSlot(self, kSlot_bonusStringAlpha, Z);
      break;
    case 3:
      // Points and bonus slide back to the centre and fade out while the final score fades in
      // between them, so the two seem to merge into it.
      gm::SetSlot(self, kSlot_scoreStringX, W * (0.5 * Z + 0.33 * Y));
      gm::SetSlot(self, kSlot_scoreStringAlpha, Y);
      gm::SetSlot(self, kSlot_bonusStringX, W * (0.5 * Z + 0.66 * Y));
      gm::SetSlot(self, kSlot_bonusStringAlpha, Y);
      gm::SetSlot(self, kSlot_comboStringX, 0.5 * W);
      gm::SetSlot(self, kSlot_comboStringAlpha, Z);
      break;
    case 4:
      gm::SetSlot(self, kSlot_scoreStringAlpha, 0);
      gm::SetSlot(self, kSlot_bonusStringAlpha, 0);
      // The final score takes the left place that the points had, and the previous best the right
      // place of the bonus.
      gm::SetSlot(self, kSlot_comboStringX, W * (0.33 * Z + 0.5 * Y));
      gm::SetSlot(self, kSlot_comboStringAlpha, 1);
      gm::SetSlot(self, kSlot_previousBestStringX, W * (0.66 * Z + 0.5 * Y));
      gm::SetSlot(self, kSlot_previousBestStringAlpha, Z);
      break;
    case 5: {
      gm::SetSlot(self, kSlot_scoreStringAlpha, 0);
      gm::SetSlot(self, kSlot_bonusStringAlpha, 0);
      // Both lines are pinned to their end positions. Stage 6 has no case, so what is stored here,
      // colour included, is what stays on screen.
      gm::SetSlot(self, kSlot_comboStringX, 0.33 * W);
      gm::SetSlot(self, kSlot_comboStringAlpha, 1);
      gm::SetSlot(self, kSlot_previousBestStringX, 0.66 * W);
      gm::SetSlot(self, kSlot_previousBestStringAlpha, 1);
      // The weaker figure fades to silver; a tie is no new best.
      const double silvering = gm::CallReal(g_builtin_merge_colour, self, other, {kWhite, kSilver, Z});
      // With a previous best of 1500 against a total of 1200 the final score turns silver. With a
      // lower or equal previous best, the previous best line does.
      const bool beaten = gm::Gt(G(kGlobal_roomPreviousBest), G(kGlobal_roomTotalScore));
      gm::SetSlot(self, beaten ? kSlot_comboStringColor : kSlot_previousBestStringColor, silvering);
      break;
    }
    default:
      break;
  }
  const gm::Value score(gm::Self(self, kSlot_scoreString));
  // The points line doubles as the test for whether there is anything to draw: a length of zero
  // ends the event before font and alignment are changed.
  if (!(gm::CallReal(g_builtin_string_length, self, other, {score}) > 0.5)) return;
  Font(self, other, res::smallText);
  Align(self, other, 1, 1);
  DrawLine(self, other, kSlot_scoreString, gm::SlotOrZero(self, kSlot_scoreStringX), kSlot_scoreStringAlpha, kWhite);
  DrawLine(self, other, kSlot_bonusString, gm::SlotOrZero(self, kSlot_bonusStringX), kSlot_bonusStringAlpha, kWhite);
  DrawLine(self, other, kSlot_previousBestString, gm::SlotOrZero(self, kSlot_previousBestStringX),
           kSlot_previousBestStringAlpha, gm::SlotOrZero(self, kSlot_previousBestStringColor));
  // Drawn last so that the final score lies over the other lines where they meet at the centre in
  // stage 3.
  DrawLine(self, other, kSlot_comboString, gm::SlotOrZero(self, kSlot_comboStringX), kSlot_comboStringAlpha,
           gm::SlotOrZero(self, kSlot_comboStringColor));
  // Puts the alignment back to left and top, because it is draw state shared with whatever is
  // drawn next.
  Align(self, other, 0, 0);
}
