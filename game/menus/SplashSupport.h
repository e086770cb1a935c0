#pragma once
// What the two pieces of the makers' splash share: their rest points, which follow the view's
// size every step, and their slide of 8 pixels a step at 60 steps a second.
#include "game/menus/MenuSupport.h"

namespace menus {

constexpr double kSplashSlide = 320;
constexpr double kSplashRestOffset = 32;

inline void SplashRest(CInstance* self, double offset) {
  gm::Set(self, g_variable_xstart, gm::GetReal(self, g_variable_view_wview) * 0.5);
  gm::Set(self, g_variable_ystart, gm::GetReal(self, g_variable_view_hview) * 0.5 + offset);
  gm::Set(self, g_variable_x, gm::Get(self, g_variable_xstart));
}

inline double SplashSpeed(CInstance* self) { return 8 * 60 / RoomSpeed(self); }

}  // namespace menus
