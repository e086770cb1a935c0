// The star rating of a finished level: three stars that light one by one with a sound each, a
// pulsing comment under them, and the flag that tells the level-end page the count is over.
#include <algorithm>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {
// The pulse's phase wraps at 1000 pi.
constexpr double kPhaseWrap = 3141.59265358979;
}  // namespace

// noone in AnimTimer means that no delay has been chosen yet; the first step replaces it. noone in
// CommentSprite keeps Draw_0 from drawing a comment.
void ozl_Object_obj_starCount_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_starCount_Create_0].name);
  gm::SetSlot(self, kSlot_Animated, 0);
  gm::SetSlot(self, kSlot_AnimTimer, kNoone);
  gm::SetSlot(self, kSlot_StarCount, 0);
  gm::SetSlot(self, kSlot_CommentSprite, kNoone);
  gm::SetSlot(self, kSlot_Time, 0);
  gm::SetSlot(self, kSlot_Scale, 0);
  gm::SetSlot(self, kSlot_DimColors, 0);
  gm::SetSlot(self, kSlot_Finished, 0);
}

void ozl_Object_obj_starCount_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_starCount_Step_0].name);
  if (IsNoone(gm::SlotOrZero(self, kSlot_AnimTimer))) gm::SetSlot(self, kSlot_AnimTimer, RoomSpeed(self) * 0.5);
  const double stars = G(kGlobal_roomStarCount);
  // Without animation the full count shows at once and the page may go on. The comment sprite
  // stays noone on this path, so no comment is drawn.
  if (!(gm::SlotOrZero(self, kSlot_Animated) > 0.5)) {
    gm::SetSlot(self, kSlot_StarCount, stars);
    gm::SetSlot(self, kSlot_Finished, 1);
    return;
  }
  double time = gm::SlotOrZero(self, kSlot_Time) + 0.1;
  // 1000 pi is 500 whole turns of the sine, so taking it off leaves the pulse without a jump.
  if (gm::Gt(time, kPhaseWrap)) time -= kPhaseWrap;
  gm::SetSlot(self, kSlot_Time, time);
  gm::SetSlot(self, kSlot_Scale, gm::CallReal(g_builtin_sin, self, other, {time}));
  // The timer stops at exactly 0, which the equality tests below rely on.
  if (gm::Gt(gm::SlotOrZero(self, kSlot_AnimTimer), 0))
    gm::SetSlot(self, kSlot_AnimTimer, std::max(0.0, gm::SlotOrZero(self, kSlot_AnimTimer) - 1));
  const double lit = gm::SlotOrZero(self, kSlot_StarCount);
  // At 60 steps a second, when animated from the first step, the stars light on steps 30, 90 and
  // 150: half a second of delay, then one second after each star.
  if (gm::Lt(lit, stars)) {
    if (gm::Eq(gm::SlotOrZero(self, kSlot_AnimTimer), 0)) {
      gm::SetSlot(self, kSlot_StarCount, lit + 1);
      gm::SetSlot(self, kSlot_AnimTimer, RoomSpeed(self));
      const int sounds[] = {res::snd_firstStar, res::snd_secondStar, res::snd_thirdStar};
      // lit is still the count before this star, so 0 picks the first sound; the clamp keeps the
      // index inside the three sounds.
      PlayMenuSound(self, other, sounds[std::clamp(Real_TruncateToInt32(lit), 0, 2)]);
    }
  } else {
    const int comment = gm::Eq(lit, 1) ? res::spr_niceJob : gm::Eq(lit, 2) ? res::spr_great : res::spr_excellent;
    gm::SetSlot(self, kSlot_CommentSprite, comment);
    // The timer still holds the second set by the last star, so the comment is up for that long
    // before the page is told the count is over.
    if (gm::Eq(gm::SlotOrZero(self, kSlot_AnimTimer), 0)) gm::SetSlot(self, kSlot_Finished, 1);
  }
}

void ozl_Object_obj_starCount_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_starCount_Draw_0].name);
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  const double pulse = gm::SlotOrZero(self, kSlot_Scale);
  const bool dim = gm::SlotOrZero(self, kSlot_DimColors) > 0.5;
  // Stars and comment pulse in opposite directions: at a pulse of 1 the stars get 1.45 while the
  // comment's scale is 0.85.
  gm::Script(kEntry_ozl_Script_drawStars, self, other,
             {x, y, 1.5 - 0.05 * pulse, gm::SlotOrZero(self, kSlot_StarCount), 1, 1,
              gm::Value(gm::Self(self, kSlot_DimColors)), 1});
  const double comment = gm::SlotOrZero(self, kSlot_CommentSprite);
  if (IsNoone(comment)) return;
  const double scale = 0.8 + 0.05 * pulse;
  gm::Call(g_builtin_draw_sprite_ext, self, other,
           {comment, 0, x, y + 90, scale, scale, 0, dim ? kGrey : kWhite, dim ? 0.5 : 1.0});
}
