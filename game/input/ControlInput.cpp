// The controller's Begin Step, which folds every device into the control bits of the step, the
// on-screen virtual keys of touch devices, and the second stick filter kept among the scripts.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/input/InputSupport.h"

using namespace input;

namespace {

// The virtual-key globals in the order they are removed.
constexpr int kVirtualKeys[] = {kGlobal_vkeyLeft,  kGlobal_vkeyUp,      kGlobal_vkeyDown,   kGlobal_vkeyRight,
                                kGlobal_vkeyPause, kGlobal_vkeySelectL, kGlobal_vkeySelectR};
// The smallest half key, in GUI pixels, so keys stay touchable on narrow screens.
constexpr double kMinHalfKey = 30;
// Unit headings of the four map directions on screen (y downward).
constexpr double kHeadingComponent = 0.70710678118;
constexpr double kDegreesToRadians = 0.0174532925199433;
// The 0.25 limit squared, so it can be held against a squared axis whatever its sign: -0.3 gives
// 0.09, which passes.
constexpr double kFilterDeadZoneSquared = 0.0625;

}  // namespace

// Saves the last step's bits, rebuilds ControlCode through ReadGamepad, then derives ControlChange
// from the two. The old set has to be saved before ControlCode is cleared, or held keys would
// count as new presses on every step.
void ozl_Object_obj_gameGlobals_Step_1(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Step_1].name);
  ScriptValue& code = gm::Global(kGlobal_ControlCode);
  gm::Put(gm::Global(kGlobal_oldInput), gm::Value(code));
  gm::Put(code, 0.0);
  const double player = gm::GlobalReal(kGlobal_PlayerID);
  const bool heroineTakesInput = gm::InstanceExists(self, other, player) && !(gm::MenuOpen(self));
  if (!heroineTakesInput) {
    // With no heroine, or with a menu open, the script runs as the controller and its third
    // argument is 0; in play it runs as the heroine with 1.
    gm::Put(gm::Global(kGlobal_ControlCode), gm::Script(kEntry_ozl_Script_ReadGamepad, self, other, {0, 0, 0}));
    gm::SetSlot(self, kSlot_playerInput, 0.0);
  } else {
    gm::SetSlot(self, kSlot_playerInput, 1.0);
    gm::With(player, self, other, [](CInstance* heroine, CInstance* controller) {
      ScriptValue& keys = gm::Self(heroine, kSlot_keyPressed);
      // The heroine's four direction entries are cleared before the script runs, so none carries
      // over from the step before.
      for (int d = 0; d < 4; ++d) gm::PutAt(keys, d, 0.0);
      gm::Put(gm::Global(kGlobal_ControlCode),
              gm::Script(kEntry_ozl_Script_ReadGamepad, heroine, controller, {0, 0, 1}));
    });
  }
  // The bits newly set this step; the old set is read as a sign-extended 32-bit integer.
  const int64_t now = ScriptValue_GetInt64(&gm::Global(kGlobal_ControlCode));
  const int64_t before = ScriptValue_GetInt32(&gm::Global(kGlobal_oldInput));
  // Keeps bits that are set now and were clear before: 17 after 1 gives 16, so a held left arrow
  // is not reported again while the new action press is.
  PutInt64(gm::Global(kGlobal_ControlChange), now & ~before);
}

// Removes whatever keys exist, then builds the layout for TouchscreenOption only when the
// touchscreen is on and argument 0 is 1. Any other argument just removes the keys.
ScriptValue* ozl_Script_SetupVirtualKeys(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_SetupVirtualKeys].name);
  for (const int key : kVirtualKeys) {
    const double handle = gm::GlobalReal(key);
    if (gm::Ne(handle, gm::kNoone)) gm::Call(g_builtin_virtual_key_hide, self, other, {handle});
  }
  for (const int key : kVirtualKeys) {
    const double handle = gm::GlobalReal(key);
    if (gm::Ne(handle, gm::kNoone)) gm::Call(g_builtin_virtual_key_delete, self, other, {handle});
  }
  // Forgetting the handles keeps the next call from hiding or deleting them again, and leaves
  // noone in the keys that the chosen layout does not add.
  for (const int key : kVirtualKeys) gm::Put(gm::Global(key), gm::kNoone);
  if (!(gm::GlobalReal(kGlobal_Touchscreen) > 0.5) || gm::Ne(gm::ArgReal(argc, args, 0), 1)) return result;

  const double w = gm::CallReal(g_builtin_display_get_gui_width, self, other);
  const double h = gm::CallReal(g_builtin_display_get_gui_height, self, other);
  // The same tenth and ninth of the width place the tutorial pointer in RoomStart.cpp, so the two
  // must change together.
  const double s = w / 10, n = w / 9;
  // Below a GUI width of 600 the minimum wins: at 500, half of s is 25 and r becomes 30.
  const double r = std::fmax(kMinHalfKey, s * 0.5);
  const double z = r + r;
  const double y1 = h - s, y2 = h - 2.25 * s, y3 = h - 3.5 * s;
  const auto add = [&](int global, double x, double y, double width, double height, int key) {
    gm::Put(gm::Global(global), gm::Call(g_builtin_virtual_key_add, self, other, {x, y, width, height, key}));
  };
  // Added before the option is looked at, so an option other than 1 or 2 still gets this corner
  // key, and no others.
  add(kGlobal_vkeyPause, 0, 0, z, z, kVkBackspace);
  const double option = gm::GlobalReal(kGlobal_TouchscreenOption);
  if (gm::Eq(option, 1)) {
    // Reaches z past the right edge of the screen, so touches at the very border still count.
    add(kGlobal_vkeySelectR, w - n - z, y1 - z, n + 2 * z, 2 * z, kVkSpace);
    // The four direction keys form a two by two block laid out like the diagonals they move along.
    // At 640 by 360, left covers x 32 to 96 and y 120 to 248, with down below it from y 264.
    add(kGlobal_vkeyLeft, s - r, y2 - r - z, z, 2 * z, kVkLeft);
    add(kGlobal_vkeyDown, s - r, y1 - r, z, z, kVkDown);
    add(kGlobal_vkeyUp, 2.5 * s - r, y2 - r - z, 2 * z, 2 * z, kVkUp);
    add(kGlobal_vkeyRight, 2.5 * s - r, y1 - r, 2 * z, z, kVkRight);
  } else if (gm::Eq(option, 2)) {
    // This layout splits the keys between both sides, with an action key above each pair. Each key
    // is centred on its button, then widened by z towards the middle of the screen.
    add(kGlobal_vkeySelectR, w - n - r - z, y3 - r, 2 * z, z, kVkSpace);
    add(kGlobal_vkeySelectL, n - r, y3 - r, 2 * z, z, kVkSpace);
    add(kGlobal_vkeyLeft, s - r, y2 - r, 2 * z, z, kVkLeft);
    add(kGlobal_vkeyDown, s - r, y1 - r, 2 * z, z, kVkDown);
    add(kGlobal_vkeyUp, w - s - r - z, y2 - r, 2 * z, z, kVkUp);
    add(kGlobal_vkeyRight, w - s - r - z, y1 - r, 2 * z, z, kVkRight);
  }
  return result;
}

// Turns the stick axes in arguments 2 and 3 into direction bits, returning 0 inside the dead zone,
// where the instance's slots also stay as they were.
ScriptValue* ozl_Script_FilterJoystick(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FilterJoystick].name);
  constexpr double c = kHeadingComponent;
  // Indexed by board direction: up-left, up-right, down-right, down-left. The order must match the
  // control bits, since the index becomes the shift below.
  constexpr double xHeading[4] = {-c, c, c, -c};
  constexpr double yHeading[4] = {-c, -c, c, c};
  double bits = 0;
  double x = gm::ArgReal(argc, args, 2);
  double y = gm::ArgReal(argc, args, 3);
  // A square dead zone: either axis beyond 0.25.
  if (gm::Gt(x * x - kFilterDeadZoneSquared, 0) || gm::Gt(y * y - kFilterDeadZoneSquared, 0)) {
    // The dead zone test leaves a length above 0.25 here, so the division never meets zero.
    const double m = std::sqrt(x * x + y * y);
    x /= m;
    y /= m;
    for (int i = 0; i < 4; ++i) {
      gm::SetSlotAt(self, kSlot_angleLimit, i, 45.0);
      gm::SetSlotAt(self, kSlot_dotLimit, i, std::cos(45 * kDegreesToRadians));
      // The dot product of two unit vectors is the cosine of the angle between them. A stick at
      // (-0.6, -0.3) scores about 0.95 on heading 0, above the limit of about 0.707, and sets bit
      // 1; the other headings fall short.
      gm::SetSlotAt(self, kSlot_dp, i, x * xHeading[i] + y * yHeading[i]);
      if (gm::Ge(gm::SlotAt(self, kSlot_dp, i), gm::SlotAt(self, kSlot_dotLimit, i))) {
        bits = static_cast<double>(static_cast<int64_t>(bits) | (int64_t{1} << i));
      }
    }
  }
  return gm::Return(result, bits);
}
