// The teaching aids: hint writers, texts on the map shown by group, fading in after a delay and
// out a while after the heroine has left her start square (all of them once the level is won);
// and the tutorial pointer of touch screens, which sweeps over the screen twice with a caption
// for each gesture and then switches the tips off.
#include <algorithm>
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/actors/ActorSupport.h"

namespace {

constexpr double kWriterDepth = 1000000.0;
constexpr double kWriterSeconds = 5.0;
// The heroine has left her start once she is more than three squares away on an axis.
constexpr double kLeftStartDistance = 48.0;
constexpr double kWriterAngleDegrees = 28.0;

constexpr int kHints = 2;
constexpr const char* kHintText[kHints] = {"Press to#Face & Move", "Tap to#Lift & Drop"};
constexpr double kHintCentreX = 400.0, kHintCentreY = 240.0;
constexpr double kHintEndAngle[kHints] = {0.314159265358979, 5.65486677646163};
constexpr double kHintStartAngle[kHints] = {3.45575191894877, 3.76991118430775};
constexpr double kHintRadius[kHints] = {100.0, 50.0};
constexpr double kCaptionOffset = 32.0;
constexpr double kCaptionSeparation = 24.0;
constexpr double kPointerScale = 0.25;
constexpr double kYellow = 65535.0, kOrange = 4235519.0;

double Clamp01(double value) { return std::clamp(value, 0.0, 1.0); }

void PlaceWriter(CInstance* self, CInstance* other) {
  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  gm::SetSlot(self, kSlot_isoX, gm::Script(kEntry_ozl_Script_map_to_iso_x, self, other, {x, y}));
  gm::SetSlot(
      self, kSlot_isoY,
      gm::Script(kEntry_ozl_Script_map_to_iso_y, self, other, {x, y, gm::Value(gm::Self(self, kSlot_elevation))}));
}

// True once the heroine stands more than three squares from her start square on either axis.
bool HeroineLeftStart(CInstance* self) {
  const double heroine = gm::GlobalReal(kGlobal_PlayerID);
  if (!actors::IsLiveId(self, heroine)) return false;
  const double start = gm::SlotOf(heroine, kSlot_StartTile);
  if (!actors::IsLiveId(self, start)) return false;
  const double dx = std::fabs(gm::GetOn(heroine, g_variable_x).Real() - gm::GetOn(start, g_variable_x).Real());
  const double dy = std::fabs(gm::GetOn(heroine, g_variable_y).Real() - gm::GetOn(start, g_variable_y).Real());
  return gm::Gt(std::max(dx, dy), kLeftStartDistance);
}

}  // namespace

void ozl_Object_obj_textWriter_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_textWriter_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_text, "");
  gm::SetSlot(self, kSlot_elevation, 0.0);
  gm::SetSlot(self, kSlot_textDelay, 0.0);
  gm::SetSlot(self, kSlot_duration, kWriterSeconds * gm::RoomSpeed(self));
  PlaceWriter(self, other);
  gm::SetSlot(self, kSlot_TextGroup, 0.0);
  gm::SetSlot(self, kSlot_alpha, 0.0);
  gm::SetSlot(self, kSlot_durationStep, 0.0);
}

// After the level's creation codes: the text's place from the height they gave, drawn behind the
// map, for five seconds at the room's final speed.
void ozl_Object_obj_textWriter_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_textWriter_Other_4].name);
  PlaceWriter(self, other);
  gm::Set(self, g_variable_depth, kWriterDepth);
  gm::SetSlot(self, kSlot_duration, kWriterSeconds * gm::RoomSpeed(self));
}

void ozl_Object_obj_textWriter_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_textWriter_Step_0].name);
  if (actors::MenuOpen(self)) return;
  const double fade = 2.0 / gm::RoomSpeed(self);
  ScriptValue& alpha = gm::Self(self, kSlot_alpha);
  const bool won = gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered));
  if (gm::Ne(gm::Slot(self, kSlot_TextGroup), gm::GlobalReal(kGlobal_ActiveTextGroup)) && !won) {
    gm::Put(alpha, Clamp01(gm::Real(alpha) - fade));
    return;
  }
  ScriptValue& delay = gm::Self(self, kSlot_textDelay);
  gm::Put(delay, std::max(gm::Real(delay) - 1.0, 0.0));
  if (gm::Gt(gm::Real(delay), 0.0)) return;
  if (HeroineLeftStart(self) && gm::Eq(gm::Slot(self, kSlot_durationStep), 0.0))
    gm::SetSlot(self, kSlot_durationStep, 1.0);
  ScriptValue& duration = gm::Self(self, kSlot_duration);
  gm::Put(duration, std::max(gm::Real(duration) - gm::Slot(self, kSlot_durationStep), 0.0));
  const bool showing = gm::Ne(gm::Real(duration), 0.0) || won;
  gm::Put(alpha, Clamp01(gm::Real(alpha) + (showing ? fade : -fade)));
}

void ozl_Object_obj_textWriter_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_textWriter_Draw_0].name);
  const double alpha = gm::Slot(self, kSlot_alpha);
  if (!gm::Gt(alpha, 0.0)) return;
  gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {1.0});
  gm::Call(g_builtin_draw_set_font, self, other, {res::font0});
  gm::Call(g_builtin_draw_set_halign, self, other, {0.0});
  gm::Call(g_builtin_draw_text_transformed_color, self, other,
           {gm::Value(gm::Self(self, kSlot_isoX)), gm::Value(gm::Self(self, kSlot_isoY)),
            gm::Value(gm::Self(self, kSlot_text)), 1.0, 1.0, kWriterAngleDegrees, 0.0, 0.0, 0.0, 0.0, alpha});
  if (!actors::MenuOpen(self)) gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {0.0});
}

void ozl_Object_obj_isoPointer_Create_0(CInstance* self, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPointer_Create_0].name);
  const double speed = gm::RoomSpeed(self);
  const double ticks = speed * 2.5;
  gm::SetSlot(self, kSlot_Delay, speed * 1.0);
  gm::SetSlot(self, kSlot_HintTicks, ticks);
  gm::SetSlot(self, kSlot_hintIdx, 0.0);
  for (int i = 0; i < kHints; ++i) {
    gm::SetSlotAt(self, kSlot_HintText, i, kHintText[i]);
    gm::SetSlotAt(self, kSlot_HintCountDown, i, ticks);
    gm::SetSlotAt(self, kSlot_Hint_cx, i, kHintCentreX);
    gm::SetSlotAt(self, kSlot_Hint_cy, i, kHintCentreY);
    gm::SetSlotAt(self, kSlot_Hint_a, i, kHintEndAngle[i]);
    gm::SetSlotAt(self, kSlot_Hint_b, i, kHintStartAngle[i]);
    gm::SetSlotAt(self, kSlot_Hint_r, i, kHintRadius[i]);
  }
}

// Runs on under a menu: the pointer teaches gestures, not play.
void ozl_Object_obj_isoPointer_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPointer_Step_0].name);
  ScriptValue& delay = gm::Self(self, kSlot_Delay);
  gm::Put(delay, gm::Real(delay) - 1.0);
  if (gm::Gt(gm::Real(delay), 0.0)) return;
  gm::Put(delay, 0.0);
  const int i = gm::Le(gm::SlotAt(self, kSlot_HintCountDown, 0), 0.0) ? 1 : 0;
  gm::SetSlot(self, kSlot_hintIdx, i);
  double countDown = gm::SlotAt(self, kSlot_HintCountDown, i) - 1.0;
  if (gm::Lt(countDown, 0.0)) {
    countDown = 0.0;
    if (i == 1) {
      gm::Put(gm::Global(kGlobal_ShowTips), 0.0);
      gm::Call(g_builtin_instance_destroy, self, other);
    }
  }
  gm::SetSlotAt(self, kSlot_HintCountDown, i, countDown);
  const double remaining = Clamp01(countDown / gm::Slot(self, kSlot_HintTicks));
  const double t = remaining * remaining;
  const double a = gm::SlotAt(self, kSlot_Hint_a, i), b = gm::SlotAt(self, kSlot_Hint_b, i);
  const double angle = a + (b - a) * t;
  const double r = gm::SlotAt(self, kSlot_Hint_r, i);
  gm::Set(self, g_variable_x, gm::SlotAt(self, kSlot_Hint_cx, i) + r * std::sin(angle));
  gm::Set(self, g_variable_y, gm::SlotAt(self, kSlot_Hint_cy, i) + r * std::cos(angle));
}

// Draw GUI End: the pointer a quarter of its size and the caption beside it, over a shadow.
void ozl_Object_obj_isoPointer_Draw_75(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPointer_Draw_75].name);
  if (gm::Gt(gm::Slot(self, kSlot_Delay), 0.0)) return;
  gm::Call(g_builtin_draw_set_font, self, other, {res::font2});
  gm::Call(g_builtin_draw_set_halign, self, other, {0.0});
  const double x = gm::GetReal(self, g_variable_x), y = gm::GetReal(self, g_variable_y);
  gm::Call(g_builtin_draw_sprite_stretched, self, other,
           {gm::Get(self, g_variable_sprite_index), gm::Get(self, g_variable_image_index), x, y,
            gm::GetReal(self, g_variable_sprite_width) * kPointerScale,
            gm::GetReal(self, g_variable_sprite_height) * kPointerScale});
  const gm::Value caption =
      gm::At(gm::Self(self, kSlot_HintText), static_cast<int32_t>(gm::Real(gm::Self(self, kSlot_hintIdx))));
  gm::Call(g_builtin_draw_text_ext_color, self, other,
           {x + 2.0 + kCaptionOffset, y + 2.0, caption, kCaptionSeparation, -1.0, 0.0, 0.0, 0.0, 0.0, 1.0});
  gm::Call(g_builtin_draw_text_ext_color, self, other,
           {x + kCaptionOffset, y, caption, kCaptionSeparation, -1.0, kYellow, kYellow, kOrange, kOrange, 1.0});
}

// The room draws nothing for the pointer: it shows in the GUI layer only.
void ozl_Object_obj_isoPointer_Draw_0(CInstance*, CInstance*) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPointer_Draw_0].name);
}
