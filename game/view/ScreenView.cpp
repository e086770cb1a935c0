// Fitting view 0, the GUI layer and the application surface to the window, the texture
// interpolation switch, and the controller's drawing events around them.
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"

namespace {

constexpr double kOsWindows = 0;
constexpr double kOsIos = 3;
constexpr double kOsAndroid = 4;
constexpr double kOsUwp = 18;
// The view is always this wide; its height follows the window's shape within the limits below.
constexpr double kViewWidth = 960;
constexpr double kPhoneViewWidth = 800;
constexpr double kTallestView = 720;
constexpr double kTallView = 600;
constexpr double kFlattestView = 450;

}  // namespace

ScriptValue* ozl_Script_AdjustScreenView(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_AdjustScreenView].name);
  double w = gm::CallReal(g_builtin_window_get_width, self, other);
  double h = gm::CallReal(g_builtin_window_get_height, self, other);
  if (gm::CallReal(g_builtin_window_get_fullscreen, self, other) > 0.5) {
    w = gm::CallReal(g_builtin_display_get_width, self, other);
    h = gm::CallReal(g_builtin_display_get_height, self, other);
  }
  if (gm::Eq(w, gm::GlobalReal(kGlobal_FullDisplayWidth)) && gm::Eq(h, gm::GlobalReal(kGlobal_FullDisplayHeight))) {
    return result;
  }
  // A minimised window has no size to fit: keep the last fitting until it comes back.
  if (!(w > 0) || !(h > 0)) return result;
  gm::Put(gm::Global(kGlobal_FullDisplayWidth), w);
  gm::Put(gm::Global(kGlobal_FullDisplayHeight), h);
  const double aspect = h / w;
  const double os = gm::GetReal(self, g_variable_os_type);
  const double viewW = gm::Eq(os, kOsAndroid) || gm::Eq(os, kOsIos) ? kPhoneViewWidth : kViewWidth;
  double viewH = viewW * aspect;
  if (gm::Gt(viewH, kTallestView)) {
    viewH = kTallestView;
  } else if (gm::Gt(viewH, kTallView)) {
    viewH = kTallView;
  } else if (gm::Lt(viewH, kFlattestView)) {
    viewH = kFlattestView;
  }
  gm::Set(self, g_variable_view_wview, viewW, 0);
  gm::Set(self, g_variable_view_hview, viewH, 0);
  const gm::Value surface = gm::Get(self, g_variable_application_surface);
  if (gm::Ne(gm::CallReal(g_builtin_surface_get_width, self, other, {surface}), viewW) ||
      gm::Ne(gm::CallReal(g_builtin_surface_get_height, self, other, {surface}), viewH)) {
    gm::Call(g_builtin_surface_resize, self, other, {surface, viewW, viewH});
  }
  gm::Call(g_builtin_display_set_gui_size, self, other, {viewW, viewH});
  if (gm::Ne(gm::GlobalReal(kGlobal_vkeyUp), gm::kNoone)) {
    gm::Script(kEntry_ozl_Script_SetupVirtualKeys, self, other, {1});
  }
  return result;
}

// Only a flag of the bool kind passes the guard; the game passes reals, so on this platform
// interpolation stays as the game's header set it.
ScriptValue* ozl_Script_SetSubpixelInterpolation(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                                 ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetSubpixelInterpolation].name);
  const gm::Value flag = gm::Arg(argc, args, 0);
  if (!(gm::CallReal(g_builtin_is_bool, self, other, {flag}) > 0.5)) return result;
  const double os = gm::GetReal(self, g_variable_os_type);
  if (gm::Eq(os, kOsWindows) || gm::Eq(os, kOsUwp)) {
    gm::Call(g_builtin_texture_set_interpolation, self, other, {1});
  } else {
    gm::Call(g_builtin_texture_set_interpolation, self, other, {flag});
  }
  return result;
}

// Pre-draw: refit when the window changed; menus and the front rooms draw smoothed.
void ozl_Object_obj_gameGlobals_Draw_76(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Draw_76].name);
  gm::Script(kEntry_ozl_Script_AdjustScreenView, self, other);
  const double room = gm::GetReal(self, g_variable_room);
  const bool smooth = gm::Eq(room, rooms::kMainMenu) || gm::Eq(room, rooms::kOpeningLogo) || gm::MenuOpen(self);
  gm::Script(kEntry_ozl_Script_SetSubpixelInterpolation, self, other, {smooth ? 1.0 : 0.0});
}

void ozl_Object_obj_gameGlobals_Draw_65(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Draw_65].name);
  gm::Script(kEntry_ozl_Script_AdjustScreenView, self, other);
}

// The controller has no sprite: its own Draw draws nothing.
void ozl_Object_obj_gameGlobals_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Draw_0].name);
}
