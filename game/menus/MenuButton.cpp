// The one button of every menu: it waits a staggered moment, pops in, springs to its place,
// then bobs, grows while highlighted and tints itself by its role in the open menu. It turns the
// mouse and the action control into the global PressedButton and never acts itself.
#include <cmath>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// A button moves through three phases in its Step event: a countdown while invisible, the spring
// to its place, and then the idle state, where it bobs and listens to the action control. Its
// Create event sets the defaults, after which AddMenuItem writes the index, sprite, scale and
// caption over them. Mouse events work beside these phases and check only that the button belongs
// to the open level. The link to the menu model is the index: the button compares it with
// ActiveButton and the range, and writes it to PressedButton for the page to read.
constexpr double kSilverTint = 0xC0C0C0;
// Both axes within this many pixels, at speeds under it, and the spring lets go.
constexpr double kSettleDistance = 2.0;

// Both ends count. While a submenu is open its range leaves out the buttons beneath, so those
// ignore the mouse.
bool InCurrentLevel(CInstance* self) {
  const double index = gm::SlotOrZero(self, kSlot_buttonIndex);
  return gm::Le(G(kGlobal_MinButton), index) && gm::Le(index, G(kGlobal_MaxButton));
}

// The timer counts steps, and Idle takes one off each step; a room speed of 60 gives 9 steps of
// highlight colour.
void Flash(CInstance* self) { gm::SetSlot(self, kSlot_HighlightTimer, gm::SlotOrZero(self, kSlot_HighlightDuration)); }

// One step of the fly-in spring toward (xstart, ystart).
void Spring(CInstance* self) {
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  double dx = gm::GetReal(self, g_variable_xstart) - x;
  double dy = gm::GetReal(self, g_variable_ystart) - y;
  gm::Set(self, g_variable_image_alpha, 1.0);
  int settled = 0;
  // Each axis settles by itself and snaps exactly onto its target. With its distance and speed at
  // zero it gets no more push, so it rests there while the other axis catches up.
  if (std::fabs(dy) < kSettleDistance && std::fabs(gm::SlotOrZero(self, kSlot_vely)) < kSettleDistance) {
    gm::Set(self, g_variable_y, gm::Get(self, g_variable_ystart));
    dy = 0;
    gm::SetSlot(self, kSlot_vely, 0);
    gm::SetSlot(self, kSlot_accely, 0);
    ++settled;
  }
  if (std::fabs(dx) < kSettleDistance && std::fabs(gm::SlotOrZero(self, kSlot_velx)) < kSettleDistance) {
    gm::Set(self, g_variable_x, gm::Get(self, g_variable_xstart));
    dx = 0;
    gm::SetSlot(self, kSlot_velx, 0);
    gm::SetSlot(self, kSlot_accelx, 0);
    ++settled;
  }
  // Both axes must be at rest in the same step before the button counts as ready and Idle takes
  // over.
  if (settled == 2) {
    gm::SetSlot(self, kSlot_ready, 1);
    return;
  }
  const double rate = 60.0 / RoomSpeed(self);
  const double ax = dx * 0.2 * rate;
  const double ay = dy * 0.2 * rate;
  // Each step pulls by a fifth of the remaining distance and keeps 95 percent of the old speed, so
  // the button overshoots and swings back. At 60 steps a second and 200 pixels below its place,
  // the pull is -40, the speed -40 and the move -40 - 20 = -60, which leaves 140. At 30 steps the
  // pull is doubled.
  const double vx = gm::SlotOrZero(self, kSlot_velx) * 0.95 + ax;
  const double vy = gm::SlotOrZero(self, kSlot_vely) * 0.95 + ay;
  gm::SetSlot(self, kSlot_accelx, ax);
  gm::SetSlot(self, kSlot_accely, ay);
  gm::SetSlot(self, kSlot_velx, vx);
  gm::SetSlot(self, kSlot_vely, vy);
  gm::Set(self, g_variable_x, gm::GetReal(self, g_variable_x) + vx + 0.5 * ax);
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_y) + vy + 0.5 * ay);
}

// One step of a ready button: scale, bob, tint, and the action control on the highlighted one.
void Idle(CInstance* self, CInstance* other) {
  const double index = gm::SlotOrZero(self, kSlot_buttonIndex);
  const bool highlighted = gm::Eq(G(kGlobal_ActiveButton), index);
  const double wanted =
      highlighted ? gm::SlotOrZero(self, kSlot_highlightScaleFactor) : gm::SlotOrZero(self, kSlot_idleScaleFactor);
  // The factor closes a quarter of the gap each step and snaps once within 0.01. From 1.5 to 3.5
  // it goes to 2.0, then 2.375. It scales both the height and the pace of the bob, so a
  // highlighted button moves further and faster.
  const double e = wanted - gm::SlotOrZero(self, kSlot_currentScaleFactor);
  gm::SetSlot(self, kSlot_currentScaleFactor,
              std::fabs(e) > 0.01 ? gm::SlotOrZero(self, kSlot_currentScaleFactor) + e * 0.25 : wanted);
  const double factor = gm::SlotOrZero(self, kSlot_currentScaleFactor);
  double amplitude = gm::SlotOrZero(self, kSlot_animatedScaleOffset) * factor;
  const double phaseStep = gm::SlotOrZero(self, kSlot_animatedScaleStep) * factor;
  double tint = kSilverTint;

  const double parent = G(kGlobal_ParentButton);
  const bool submenuOpen = !IsNoone(parent);
  // The parent's slot may be read only when there is a parent, which is why submenuOpen is tested
  // first.
  const bool opensSubmenu = submenuOpen && gm::Eq(gm::SlotOf(parent, kSlot_buttonIndex), index);
  if (!highlighted && submenuOpen) {
    tint = kGrey;
    if (opensSubmenu) {
      // The button that opened the submenu stays in the highlight colour, to show where the
      // submenu belongs.
      tint = gm::SlotOrZero(self, kSlot_HighlightColor);
    } else if (!gm::Eq(parent, gm::SlotOrZero(self, kSlot_Parent))) {
      // A button of a shallower level: still and faint.
      amplitude = 0;
      gm::SetSlot(self, kSlot_Hidden, 1);
    } else {
      tint = kSilverTint;
    }
    // NeverGray brings back only the movement; the tint and the faintness chosen above remain.
    if (gm::SlotOrZero(self, kSlot_NeverGray) > 0.5)
      amplitude = gm::SlotOrZero(self, kSlot_animatedScaleOffset) * factor;
  }
  if (highlighted) {
    if (opensSubmenu) {
      // A button whose submenu is already open does not take the action control, so it cannot be
      // pressed a second time from here.
      tint = kGrey;
    } else {
      tint = kWhite;
      // The control is read from the change bits, and the press is handed on as an index for the
      // page to pick up.
      if (Bits(G(kGlobal_ControlChange)) & input::kBitAction) {
        SetG(kGlobal_PressedButton, index);
        tint = gm::SlotOrZero(self, kSlot_HighlightColor);
        Flash(self);
      }
    }
  }
  // A running flash wins over the tint chosen above, whatever the button's role.
  if (gm::Gt(gm::SlotOrZero(self, kSlot_HighlightTimer), 0.0)) {
    gm::SetSlot(self, kSlot_HighlightTimer, gm::SlotOrZero(self, kSlot_HighlightTimer) - 1);
    gm::Set(self, g_variable_image_blend, gm::Value(gm::Self(self, kSlot_HighlightColor)));
  } else {
    gm::Set(self, g_variable_image_blend, tint);
  }

  gm::SetSlot(self, kSlot_sinCounter, gm::SlotOrZero(self, kSlot_sinCounter) + phaseStep);
  const double wave = gm::CallReal(g_builtin_sin, self, other, {gm::SlotOrZero(self, kSlot_sinCounter)});
  const double height = gm::GetReal(self, g_variable_sprite_height);
  // The offset is taken from ystart and not from the present y, so the bob cannot drift. For a
  // height of 100 and a factor of 1.5 the swing is 100 * 2.64 * 0.0075, about 2 pixels; at 3.5 it
  // is about 4.6. The floor keeps the button on whole pixels.
  gm::Set(self, g_variable_y, std::floor(gm::GetReal(self, g_variable_ystart) + height * 0.33 * 8 * amplitude * wave));
}

}  // namespace

void ozl_Object_obj_menuButton_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Create_0].name);
  gm::SetSlot(self, kSlot_buttonIndex, 0);
  gm::SetSlot(self, kSlot_FirstUpdate, 1);
  gm::SetSlot(self, kSlot_ButtonName, kNoone);
  // Idle compares this with the open parent to tell whether the button is part of the open
  // submenu, so ParentButton must be set before the button is created, as BeginSubmenu does.
  gm::SetSlot(self, kSlot_Parent, G(kGlobal_ParentButton));
  gm::SetSlot(self, kSlot_velx, 0);
  gm::SetSlot(self, kSlot_vely, 0);
  gm::SetSlot(self, kSlot_accelx, 0);
  gm::SetSlot(self, kSlot_accely, 0);
  // A placeholder: the first Step replaces it with the staggered delay.
  gm::SetSlot(self, kSlot_delay, 30);
  gm::SetSlot(self, kSlot_ready, 0);
  gm::SetSlot(self, kSlot_NeverGray, 0);
  // The place is stored relative to the view, for AddMenuItem to position the submenu buttons of
  // this one.
  gm::SetSlot(self, kSlot_menuX, gm::GetReal(self, g_variable_xstart) - gm::GetReal(self, g_variable_view_xview, 0));
  gm::SetSlot(self, kSlot_menuY, gm::GetReal(self, g_variable_ystart) - gm::GetReal(self, g_variable_view_yview, 0));
  gm::SetSlot(self, kSlot_sinCounter, 0);
  gm::SetSlot(self, kSlot_animatedScaleStep, 0.05);
  gm::SetSlot(self, kSlot_animatedScaleOffset, 0.005);
  gm::SetSlot(self, kSlot_highlightScaleFactor, 3.5);
  gm::SetSlot(self, kSlot_idleScaleFactor, 1.5);
  gm::SetSlot(self, kSlot_currentScaleFactor, gm::SlotOrZero(self, kSlot_idleScaleFactor));
  gm::SetSlot(self, kSlot_Hidden, 0);
  // GameMaker colours run blue, green, red, so this is cyan taken three quarters of the way to
  // white.
  gm::SetSlot(self, kSlot_HighlightColor, gm::CallReal(g_builtin_merge_color, self, other, {0xFFFF00, 0xFFFFFF, 0.75}));
  gm::SetSlot(self, kSlot_HighlightDuration, RoomSpeed(self) * 0.15);
  gm::SetSlot(self, kSlot_HighlightTimer, 0);
  gm::Script(kEntry_ozl_Script_SetImageBlend, self, other, {gm::IdOf(self), kSilverTint});
  gm::Set(self, g_variable_image_alpha, 0.0);
  // It starts below its place and springs up to it.
  const double drop = G(kGlobal_UseAbsolutePositions) > 0.5 ? 20.0 : 200.0;
  // For a submenu button without absolute positions, AddMenuItem then moves it onto its parent and
  // this drop has no effect.
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_ystart) + drop);
}

void ozl_Object_obj_menuButton_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Step_0].name);
  gm::Set(self, g_variable_image_blend, kSilverTint);
  gm::SetSlot(self, kSlot_Hidden, 0);
  if (gm::SlotOrZero(self, kSlot_FirstUpdate) > 0.5) {
    gm::SetSlot(self, kSlot_FirstUpdate, 0);
    const double id = gm::IdOf(self);
    const double jitter = gm::CallReal(g_builtin_random, self, other, {0.05});
    // Buttons made one after another usually have consecutive ids, so the remainder by 4 spreads
    // them over 0, 0.12, 0.24 and 0.36 seconds, plus up to 0.05 at random. At 60 steps a second a
    // remainder of 3 waits 21.6 steps or a little more.
    gm::SetSlot(self, kSlot_delay, RoomSpeed(self) * (std::fmod(id, 4.0) * 0.12 + jitter));
    SetG(kGlobal_MinButton, std::fmin(G(kGlobal_MinButton), gm::SlotOrZero(self, kSlot_buttonIndex)));
    SetG(kGlobal_MaxButton, std::fmax(G(kGlobal_MaxButton), gm::SlotOrZero(self, kSlot_buttonIndex)));
    // A delay of zero skips the countdown below, so the pop sound has to be played here.
    if (!gm::Gt(gm::SlotOrZero(self, kSlot_delay), 0.0)) PlayMenuSound(self, other, res::snd_fruitPop);
  }
  if (gm::Gt(gm::SlotOrZero(self, kSlot_delay), 0.0)) {
    gm::SetSlot(self, kSlot_delay, gm::SlotOrZero(self, kSlot_delay) - 1);
    gm::Set(self, g_variable_image_alpha, 0.0);
    if (!gm::Gt(gm::SlotOrZero(self, kSlot_delay), 0.0)) PlayMenuSound(self, other, res::snd_fruitPop);
    // The spring starts on the step after the countdown ends.
    return;
  }
  if (!(gm::SlotOrZero(self, kSlot_ready) > 0.5)) {
    Spring(self);
    return;
  }
  Idle(self, other);
}

// Mouse enter: highlights the button. The old highlight is read before it is overwritten, because
// the sound depends on the direction of the move; entering the button already highlighted is
// silent.
void ozl_Object_obj_menuButton_Mouse_10(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Mouse_10].name);
  if (!InCurrentLevel(self)) return;
  const double old = G(kGlobal_ActiveButton);
  const double index = gm::SlotOrZero(self, kSlot_buttonIndex);
  SetG(kGlobal_ActiveButton, index);
  SetG(kGlobal_ActiveButtonObj, gm::IdOf(self));
  if (gm::Gt(index, old)) PlayMenuSound(self, other, res::snd_menuUp);
  if (gm::Lt(index, old)) PlayMenuSound(self, other, res::snd_menuDown);
}

// Left press: it does not wait for the button to be ready, so a click counts while the button is
// still flying in.
void ozl_Object_obj_menuButton_Mouse_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Mouse_4].name);
  if (!InCurrentLevel(self)) return;
  Flash(self);
  SetG(kGlobal_PressedButton, gm::SlotOrZero(self, kSlot_buttonIndex));
}

// Room start: the next Step draws a new delay and widens the selectable range to this button
// again.
void ozl_Object_obj_menuButton_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Other_4].name);
  gm::SetSlot(self, kSlot_FirstUpdate, 1);
}

void ozl_Object_obj_menuButton_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_menuButton_Draw_0].name);
  const gm::Value kept = gm::Get(self, g_variable_image_alpha);
  const double cap = gm::SlotOrZero(self, kSlot_Hidden) > 0.5 ? 0.25 : 1.0;
  // The cap applies to this drawing only, and the kept value is put back at the end. Idle never
  // sets the alpha, so a lowered value left in place would keep the button faint after the submenu
  // closes.
  gm::Set(self, g_variable_image_alpha, std::fmin(kept.Real(), cap));
  gm::Call(g_builtin_draw_self, self, other);
  if (gm::SlotOrZero(self, kSlot_ready) > 0.5) {
    Font(self, other, res::smallText);
    Align(self, other, 1, 0);
    const double x = gm::GetReal(self, g_variable_x);
    // The caption sits under the sprite: with a shown height of 80 and a scale of 1 it is drawn 45
    // pixels below y.
    const double y = gm::GetReal(self, g_variable_y) + 0.5 * gm::GetReal(self, g_variable_sprite_height) +
                     5 * gm::GetReal(self, g_variable_image_yscale);
    gm::Call(g_builtin_draw_text_ext_colour, self, other,
             {x, y, gm::Value(gm::Self(self, kSlot_ButtonName)), 10.0, -1.0, kBlack, kBlack, kBlack, kBlack, cap});
    // The text alignment is shared by all drawing, so it goes back to left for whatever is drawn
    // next.
    gm::Call(g_builtin_draw_set_halign, self, other, {0});
  }
  gm::Set(self, g_variable_image_alpha, kept);
}
