// The makers' logo of the splash: it slides down to rest; two seconds after it has landed, or at
// once on a newly pressed action, pause or back input, the title room follows.
#include <algorithm>

#include "game/menus/SplashSupport.h"

using namespace menus;

namespace {

constexpr double kWindowsPhone = 7;
constexpr int kBackspace = 8;

}  // namespace

void ozl_Object_obj_brevikLogo_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikLogo_Create_0].name);
  gm::SetSlot(self, kSlot_pauseTimer, 30);
}

void ozl_Object_obj_brevikLogo_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikLogo_Other_4].name);
  SplashRest(self, -kSplashRestOffset);
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_ystart) - kSplashSlide);
  gm::SetSlot(self, kSlot_pauseTimer, 2 * RoomSpeed(self));
}

void ozl_Object_obj_brevikLogo_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikLogo_Step_0].name);
  if (gm::Eq(gm::GetReal(self, g_variable_os_type), kWindowsPhone)) {
    if (gm::CallReal(g_builtin_keyboard_check_pressed, self, other, {kBackspace}) > 0.5) {
      gm::Call(g_builtin_game_end, self, other);
      return;
    }
  }
  SplashRest(self, -kSplashRestOffset);
  const double ystart = gm::GetReal(self, g_variable_ystart);
  const double y = gm::GetReal(self, g_variable_y);
  // The step that lands the logo already counts and may leave.
  if (gm::Lt(y, ystart)) gm::Set(self, g_variable_y, std::min(y + SplashSpeed(self), ystart));
  if (gm::Lt(gm::GetReal(self, g_variable_y), ystart)) return;
  gm::Set(self, g_variable_y, ystart);
  if (gm::Gt(gm::SlotOrZero(self, kSlot_pauseTimer), 0))
    gm::SetSlot(self, kSlot_pauseTimer, gm::SlotOrZero(self, kSlot_pauseTimer) - 1);
  if (gm::Le(gm::SlotOrZero(self, kSlot_pauseTimer), 0) ||
      (Bits(G(kGlobal_ControlChange)) & (input::kBitAction | input::kBitPause | input::kBitCancel))) {
    gm::SetSlot(self, kSlot_pauseTimer, 0);
    gm::Call(g_builtin_room_goto, self, other, {rooms::kMainMenu});
  }
}
