// The makers' name of the splash: it slides up from below to rest under the logo.
#include <algorithm>

#include "game/menus/SplashSupport.h"

using namespace menus;

void ozl_Object_obj_brevikText_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikText_Create_0].name);
  gm::SetSlot(self, kSlot_pauseTimer, 30);
}

// Room Start, which runs after Create and replaces its timer of 30. SplashRest must come first
// because y is taken from the ystart it sets.
void ozl_Object_obj_brevikText_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikText_Other_4].name);
  SplashRest(self, kSplashRestOffset);
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_ystart) + kSplashSlide);
  gm::SetSlot(self, kSlot_pauseTimer, 5 * RoomSpeed(self));
}

// With a view 720 high the rest point is 360 + 32 = 392 and the text starts at 712; at 60 steps a
// second it lands after 40 steps. The max keeps the last move from passing the rest point.
void ozl_Object_obj_brevikText_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_brevikText_Step_0].name);
  SplashRest(self, kSplashRestOffset);
  const double ystart = gm::GetReal(self, g_variable_ystart);
  const double y = gm::GetReal(self, g_variable_y);
  if (gm::Gt(y, ystart)) gm::Set(self, g_variable_y, std::max(y - SplashSpeed(self), ystart));
}
