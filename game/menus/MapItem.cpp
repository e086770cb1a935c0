// The main menu's level-select item: a menu button that stands for one level room and shows its
// number, whether it is open and the stars of its best result.
#include <cmath>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {

// One slot for each decimal place from 100000 down to 1, matching the power of ten that Recompute
// starts with.
constexpr int kDigitSlots = 6;
// The distance between digit centres. The 9.0 in Draw_0 is half of it and has to change with it.
constexpr double kDigitSpacing = 18;

// The value a table holds under a room's name, 0 when the name is missing.
double TableValue(CInstance* self, CInstance* other, int table, const gm::Value& name) {
  // The table is passed as the number of a global that holds a map. The name is looked up first,
  // since reading a missing key would not give a number.
  const gm::Value map(gm::Global(table));
  if (!(gm::CallReal(g_builtin_ds_map_exists, self, other, {map, name}) > 0.5)) return 0;
  return gm::CallReal(g_builtin_ds_map_find_value, self, other, {map, name});
}

// Works out the item's room, its shown number's digits and its frame.
void Recompute(CInstance* self, CInstance* other) {
  // Cleared first, so the work is done once for each change; Build and Scroll set it again when
  // they renumber the item.
  gm::SetSlot(self, kSlot_Reset, 0);
  double room = rooms::kFirstLevel;
  // MapNumber counts rooms on from the first level, in the same order as Build's walk: 0 is the
  // first level itself, 2 the second room after it.
  for (int n = 0; n < Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_MapNumber)); ++n) {
    room = gm::CallReal(g_builtin_room_next, self, other, {room});
  }
  gm::SetSlot(self, kSlot_RoomIndex, room);

  // Leading zeros are skipped; numbers up to 999999 fit.
  int total = 0;
  // The number shown is one higher than MapNumber, which starts at 0.
  double n = gm::SlotOrZero(self, kSlot_MapNumber) + 1;
  double p = gm::CallReal(g_builtin_power, self, other, {10, 5});
  for (int place = 0; place < kDigitSlots; ++place) {
    const double d = std::floor(n / p);
    // Once a digit is stored, zeros are kept too. For 105 the first three places are skipped, then
    // 1, 0 and 5 are stored and total is 3.
    if (gm::Ge(d, 1) || total > 0) {
      gm::SetSlotAt(self, kSlot_Digits, total, d);
      ++total;
      n -= d * p;
    }
    p /= 10;
  }
  gm::SetSlot(self, kSlot_TotalDigits, total);

  const gm::Value name = gm::Call(g_builtin_room_get_name, self, other, {room});
  const double open = TableValue(self, other, kGlobal_unlockTable, name);
  // Frame 0 means locked. An open level uses its stars plus one: no entry gives frame 1, three
  // stars give frame 4. Draw_0 reads the lock back from this frame.
  if (gm::Eq(open, 0)) {
    gm::Set(self, g_variable_image_index, 0.0);
  } else {
    gm::Set(self, g_variable_image_index, TableValue(self, other, kGlobal_starTable, name) + 1);
  }
  // Stops the sprite from animating, as its frames stand for states.
  gm::Set(self, g_variable_image_speed, 0.0);
}

}  // namespace

void ozl_Object_obj_mapItem_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapItem_Create_0].name);
  Inherited(self, other);
  // Has the first step compute the item from whatever number Build has given it by then.
  gm::SetSlot(self, kSlot_Reset, 1);
  gm::SetSlot(self, kSlot_MapNumber, 2);
  gm::SetSlot(self, kSlot_RoomIndex, rooms::kFirstLevel);
  for (int i = 0; i < kDigitSlots; ++i) gm::SetSlotAt(self, kSlot_Digits, i, 0.0);
  gm::SetSlot(self, kSlot_TotalDigits, 0);
}

void ozl_Object_obj_mapItem_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapItem_Step_0].name);
  // Done before the inherited step, so that the step already sees the new room and frame.
  if (gm::SlotOrZero(self, kSlot_Reset) > 0.5) Recompute(self, other);
  Inherited(self, other);
}

void ozl_Object_obj_mapItem_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapItem_Draw_0].name);
  // The alpha is changed only for this draw and put back at the end, so a hidden item regains its
  // full strength later.
  const gm::Value kept = gm::Get(self, g_variable_image_alpha);
  const double cap = gm::SlotOrZero(self, kSlot_Hidden) > 0.5 ? 0.25 : 1.0;
  const double alpha = std::fmin(kept.Real(), cap);
  gm::Set(self, g_variable_image_alpha, alpha);
  const bool highlighted = gm::Eq(G(kGlobal_ActiveButton), gm::SlotOrZero(self, kSlot_buttonIndex));
  const bool open = gm::Gt(gm::GetReal(self, g_variable_image_index), 0);
  // The highlight lifts the tint by one level: an open item goes from silver to yellow, a locked
  // one from grey to silver.
  const double tint = open ? (highlighted ? kYellow : kSilver) : (highlighted ? kSilver : kGrey);
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  if (highlighted)
    gm::Call(g_builtin_draw_sprite_ext, self, other, {res::spr_mapHighlight, 0, x, y, 1, 1, 0, tint, alpha});
  // Drawn after the highlight, which therefore lies behind it, and with the capped alpha set
  // above.
  gm::Call(g_builtin_draw_self, self, other);
  const int total = Real_TruncateToInt32(gm::SlotOrZero(self, kSlot_TotalDigits));
  if (total > 0) {
    // Half the width of the row, which centres the digits on x: three digits sit at x - 18, x and
    // x + 18, two at x - 9 and x + 9.
    const double o = (total - 1) * 9.0;
    for (int e = 0; e < total; ++e) {
      gm::Call(g_builtin_draw_sprite_ext, self, other,
               {res::spr_smallDigits, gm::SlotAt(self, kSlot_Digits, e), x - o + kDigitSpacing * e, y, 1, 1, 0, tint,
                0.75 * alpha});
    }
  } else {
    // Shown while no digits have been worked out, as before the first step.
    gm::Call(g_builtin_draw_sprite_ext, self, other, {res::spr_playerIcon, 0, x, y, 1, 1, 0, tint, alpha});
  }
  gm::Set(self, g_variable_image_alpha, kept);
}
