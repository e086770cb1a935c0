// The score pop-up: the one way points enter the score. It adds its value on its first step,
// then shows the value as small digits that rise, drift apart and fade.
#include <cmath>

#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

// Create prepares the instance's slots, Step does the arithmetic once and then animates, and Draw
// only reads what Step left. The value is read in the first step that no open menu blocks, so one
// set after Create still counts. That same step splits it into digits; until then TotalDigits is 0
// and nothing is drawn. The arrays hold kMaxDigits entries, which limits the value to 999999.
constexpr int kMaxDigits = 6;
// Horizontal distance between two digits, in pixels (the digit sprite's width).
constexpr double kDigitAdvance = 18;
// GameMaker stores colours as blue-green-red, so 65535 is 255 + 255 * 256: full red and green, no
// blue.
constexpr double kYellow = 65535;

// The value's digits, most significant first, without leading zeros.
void SplitIntoDigits(CInstance* self) {
  double v = gm::Slot(self, kSlot_BonusValue);
  double d = std::pow(10.0, kMaxDigits - 1);
  for (int round = 0; round < kMaxDigits; ++round) {
    const double k = std::floor(v / d);
    // Zeros are skipped only until a first digit is stored. For 100, the first three rounds give 0
    // and store nothing, then 1, 0, 0 are stored and TotalDigits ends at 3. A value of 0 stores no
    // digit.
    if (gm::Ge(k, 1.0) || gm::Gt(gm::Slot(self, kSlot_TotalDigits), 0.0)) {
      const int at = static_cast<int>(gm::Slot(self, kSlot_TotalDigits));
      gm::SetSlotAt(self, kSlot_Digits, at, k);
      gm::SetSlot(self, kSlot_TotalDigits, at + 1);
      v -= k * d;
    }
    d /= 10.0;
  }
}

}  // namespace

void ozl_Object_obj_isoBonus_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBonus_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::Set(self, g_variable_image_speed, 0);
  gm::SetSlot(self, kSlot_FirstUpdate, 1);
  gm::SetSlot(self, kSlot_BonusValue, 100);
  gm::SetSlot(self, kSlot_RiseStep, 1.0 + gm::CallReal(g_builtin_random, self, other, {10}) / 20.0);
  gm::SetSlot(self, kSlot_RiseCounter, 0);
  for (int i = kMaxDigits - 1; i >= 0; --i) {
    // The scale lies between -0.25 and 0, and Step subtracts it, so each digit sinks by up to 0.25
    // pixels a step against the common rise of 1 to 1.5.
    gm::SetSlotAt(self, kSlot_RiseDeltaScale, i, gm::CallReal(g_builtin_random, self, other, {2}) * -0.125);
  }
  for (int i = kMaxDigits - 1; i >= 0; --i) gm::SetSlotAt(self, kSlot_RiseDelta, i, 0);
  for (int i = kMaxDigits - 1; i >= 0; --i) gm::SetSlotAt(self, kSlot_Digits, i, 0);
  gm::SetSlot(self, kSlot_TotalDigits, 0);
  gm::SetSlot(self, kSlot_color, kYellow);
}

void ozl_Object_obj_isoBonus_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBonus_Step_0].name);
  if (MenuOpen(self)) return;
  if (gm::Truth(gm::Slot(self, kSlot_FirstUpdate))) {
    gm::SetSlot(self, kSlot_FirstUpdate, 0);
    gm::Set(self, g_variable_score, gm::GetReal(self, g_variable_score) + gm::Slot(self, kSlot_BonusValue));
    SplitIntoDigits(self);
  }
  for (int i = 0; i < kMaxDigits; ++i) {
    gm::SetSlotAt(self, kSlot_RiseDelta, i,
                  gm::SlotAt(self, kSlot_RiseDelta, i) - gm::SlotAt(self, kSlot_RiseDeltaScale, i));
  }
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_y) - gm::Slot(self, kSlot_RiseStep));
  gm::SetSlot(self, kSlot_RiseCounter, gm::Slot(self, kSlot_RiseCounter) + 1.0);
  const double roomSpeed = RoomSpeed(self);
  if (gm::Gt(gm::Slot(self, kSlot_RiseCounter), roomSpeed)) {
    gm::Set(self, g_variable_image_alpha, gm::GetReal(self, g_variable_image_alpha) * 0.975);
  }
  // From an alpha of 1 the fade needs 182 steps to fall below 0.01. The second test ends the
  // pop-up after ten seconds at the latest, even if its alpha has not dropped that far.
  if (gm::Lt(gm::GetReal(self, g_variable_image_alpha), 0.01) ||
      gm::Gt(gm::Slot(self, kSlot_RiseCounter), 10.0 * roomSpeed)) {
    gm::Call(g_builtin_instance_destroy, self, other);
  }
}

void ozl_Object_obj_isoBonus_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBonus_Draw_0].name);
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  const double color = gm::Slot(self, kSlot_color);
  const double alpha = gm::GetReal(self, g_variable_image_alpha);
  const int total = static_cast<int>(gm::Slot(self, kSlot_TotalDigits));
  for (int i = 0; i < total; ++i) {
    gm::Call(g_builtin_draw_sprite_ext, self, other,
             {res::spr_smallDigits, gm::SlotAt(self, kSlot_Digits, i), x + kDigitAdvance * i,
              y + gm::SlotAt(self, kSlot_RiseDelta, i), 1, 1, 0, color, alpha});
  }
}
