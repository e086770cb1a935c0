// The small cat that rides beside the title's logo: it drops in with it and changes its frame
// every hundred steps; the logo sets its place while both exist.
#include <algorithm>

#include "game/menus/MenuSupport.h"

using namespace menus;

namespace {
constexpr double kDropHeight = 640;
}  // namespace

void ozl_Object_obj_catLogo_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_catLogo_Create_0].name);
  gm::Set(self, g_variable_image_speed, 0.01);
}

void ozl_Object_obj_catLogo_Other_4(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_catLogo_Other_4].name);
  gm::Set(self, g_variable_y, gm::GetReal(self, g_variable_ystart) - kDropHeight);
  gm::Set(self, g_variable_image_speed, 0.01);
}

void ozl_Object_obj_catLogo_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_catLogo_Step_0].name);
  const double y = gm::GetReal(self, g_variable_y);
  const double ystart = gm::GetReal(self, g_variable_ystart);
  if (gm::Lt(y, ystart)) gm::Set(self, g_variable_y, std::min(y + 8 * 60 / RoomSpeed(self), ystart));
}
