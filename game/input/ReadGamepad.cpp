// Reading every input device into the control bit set, and whether any pad is present.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/input/InputSupport.h"

using namespace input;

namespace {

// The stick's dead zone: a standing heroine needs a firmer push than a walking one.
constexpr double kDeadZone = 0.4;
constexpr double kDeadZoneStanding = 0.5;
// Below this squared length the stick counts as centred.
constexpr double kStickNoise = 0.001;
// Half-width of a diagonal's capture arc, in 45-degree sectors, and how it narrows when the
// direction is blocked or was not the last choice.
constexpr double kDiagonalArc = 0.83;
constexpr double kBlockedArcFactor = 0.5;
constexpr double kNewChoiceArcFactor = 0.9;
// A touch within this many pixels of the heroine's figure is the action; within the inner
// radius it carries no direction.
constexpr double kTapRadius = 64;
constexpr double kTapInnerRadius = 16;
constexpr double kPi = 3.14159265358979;
constexpr double kDegreesPerRadian = 57.2957795;

struct Reader {
  CInstance* self;
  CInstance* other;

  bool Truth(const CompiledGameReference& builtin, std::initializer_list<gm::Value> args) const {
    return gm::CallReal(builtin, self, other, args) > 0.5;
  }
  bool InstanceExists(double id) const { return gm::InstanceExists(self, other, id); }
  bool KeyHeld(int key) const { return Truth(g_builtin_keyboard_check, {key}); }
  bool KeyPressed(int key) const { return Truth(g_builtin_keyboard_check_pressed, {key}); }
  bool PadPressed(int pad, int button) const { return Truth(g_builtin_gamepad_button_check_pressed, {pad, button}); }
  bool PadHeld(int pad, int button) const { return Truth(g_builtin_gamepad_button_check, {pad, button}); }
  bool Allowed(int pad) const {
    return gm::Script(kEntry_ozl_Script_XboxAllowController, self, other, {pad}).Real() > 0.5;
  }
};

// Takes an analogue reading into the stick, each axis on its own when it is the stronger.
void TakeAxes(double ax, double ay, double& x, double& y) {
  if (gm::Gt(std::fabs(ax), std::fabs(x))) x = ax;
  if (gm::Gt(std::fabs(ay), std::fabs(y))) y = ay;
}

// Takes a pointer's push when it is stronger than the stick on either axis.
void TakePush(double tx, double ty, double& x, double& y) {
  if (gm::Gt(std::fabs(tx), std::fabs(x)) || gm::Gt(std::fabs(ty), std::fabs(y))) {
    x = tx;
    y = ty;
  }
}

int64_t ReadKeyboard(const Reader& in, double os) {
  int64_t bits = 0;
  if (in.KeyHeld(kVkLeft)) bits |= kBitLeft;
  if (in.KeyHeld(kVkUp)) bits |= kBitUp;
  if (in.KeyHeld(kVkRight)) bits |= kBitRight;
  if (in.KeyHeld(kVkDown)) bits |= kBitDown;
  if (in.KeyHeld(kKeyA)) bits |= kBitLeft;
  if (in.KeyHeld(kKeyW)) bits |= kBitUp;
  if (in.KeyHeld(kKeyD)) bits |= kBitRight;
  if (in.KeyHeld(kKeyS)) bits |= kBitDown;
  if (in.KeyHeld(kVkNumpad7)) bits |= kBitLeft;
  if (in.KeyHeld(kVkNumpad9)) bits |= kBitUp;
  if (in.KeyHeld(kVkNumpad3)) bits |= kBitRight;
  if (in.KeyHeld(kVkNumpad1)) bits |= kBitDown;
  if (in.KeyPressed(kVkSpace)) bits |= kBitAction;
  // Enter belongs to the system on the Windows desktops.
  const bool enterIsAction = gm::Ne(os, kOsWindows) && gm::Ne(os, kOsWin8Native) && gm::Ne(os, kOsUwp);
  if (enterIsAction && in.KeyPressed(kVkEnter)) bits |= kBitAction;
  if (in.KeyPressed(kVkEscape) || in.KeyPressed(kVkBackspace)) bits |= kBitPause;
  return bits;
}

// The mouse and touch points push the heroine toward the pointer; a touch tap near her acts.
int64_t ReadPointers(const Reader& in, double player, double& x, double& y) {
  int64_t bits = 0;
  const double touch = gm::GlobalReal(kGlobal_Touchscreen);
  for (int device = 0; device < kPointerDevices; ++device) {
    const double pressed =
        gm::CallReal(g_builtin_device_mouse_check_button_pressed, in.self, in.other, {device, kMbLeft});
    const double held = gm::CallReal(g_builtin_device_mouse_check_button, in.self, in.other, {device, kMbLeft});
    if (Real_TruncateToInt32(pressed) > 0 || Real_TruncateToInt32(held) > 0) {
      double mx = gm::CallReal(g_builtin_device_mouse_x, in.self, in.other, {device});
      double my = gm::CallReal(g_builtin_device_mouse_y, in.self, in.other, {device});
      // A pointer on a cat aims at the cat's centre.
      const double cat = gm::CallReal(g_builtin_instance_position, in.self, in.other, {mx, my, res::obj_isoCat});
      if (gm::Ne(cat, gm::kNoone)) {
        mx = gm::GetOn(cat, g_variable_x).Real();
        my = gm::GetOn(cat, g_variable_y).Real();
      }
      const double figure = gm::SlotOf(player, kSlot_isoObject);
      const double dx = mx - gm::GetOn(figure, g_variable_x).Real();
      const double dy = my - gm::GetOn(figure, g_variable_y).Real();
      const double dist = std::sqrt(dx * dx + dy * dy);
      // On the figure itself dist is 0 and the direction NaN: it compares false and adds nothing.
      if (Real_TruncateToInt32(touch) > 0 && Real_TruncateToInt32(pressed) > 0 && gm::Lt(dist, kTapRadius)) {
        bits |= kBitAction;
        if (gm::Gt(dist, kTapInnerRadius)) {
          const double k = dist / kTapRadius;
          TakePush(Clamp(dx / dist, -1, 1) * k, Clamp(dy / dist, -1, 1) * k, x, y);
        }
      }
      if (held > 0.5 && (touch <= 0.5 || gm::Gt(dist, kTapRadius))) {
        TakePush(Clamp(dx / dist, -1, 1), Clamp(dy / dist, -1, 1), x, y);
      }
    }
    if (gm::CallReal(g_builtin_device_mouse_check_button, in.self, in.other, {device, kMbRight}) > 0.5) {
      bits |= kBitAction;
    }
  }
  return bits;
}

int64_t ReadPads(const Reader& in, bool menu, double& x, double& y) {
  int64_t bits = 0;
  if (in.Truth(g_builtin_gamepad_is_supported, {})) {
    for (int pad = 0; pad < gm::CallReal(g_builtin_gamepad_get_device_count, in.self, in.other); ++pad) {
      if (!in.Truth(g_builtin_gamepad_is_connected, {pad}) || !in.Allowed(pad)) continue;
      if (menu) {
        if (in.PadPressed(pad, kGpFace1) || in.PadPressed(pad, kGpFace3) || in.PadPressed(pad, kGpFace4)) {
          bits |= kBitAction;
        }
        if (in.PadPressed(pad, kGpFace2)) bits |= kBitCancel;
      } else if (in.PadPressed(pad, kGpFace1) || in.PadPressed(pad, kGpFace2) || in.PadPressed(pad, kGpFace3) ||
                 in.PadPressed(pad, kGpFace4)) {
        bits |= kBitAction;
      }
      if (in.PadPressed(pad, kGpSelect) || in.PadPressed(pad, kGpStart) || in.PadPressed(pad, kGpShoulderL) ||
          in.PadPressed(pad, kGpShoulderR)) {
        bits |= kBitPause;
      }
      if (in.PadHeld(pad, kGpPadU)) {
        bits |= kBitUp;
      } else if (in.PadHeld(pad, kGpPadD)) {
        bits |= kBitDown;
      }
      if (in.PadHeld(pad, kGpPadL)) {
        bits |= kBitLeft;
      } else if (in.PadHeld(pad, kGpPadR)) {
        bits |= kBitRight;
      }
      TakeAxes(gm::CallReal(g_builtin_gamepad_axis_value, in.self, in.other, {pad, kGpAxisLH}),
               gm::CallReal(g_builtin_gamepad_axis_value, in.self, in.other, {pad, kGpAxisLV}), x, y);
    }
    return bits;
  }
  for (int stick = 0; stick < 2; ++stick) {
    if (!in.Truth(g_builtin_joystick_exists, {stick}) || !in.Allowed(stick)) continue;
    for (int button = 1; button <= 4; ++button) {
      if (in.Truth(g_builtin_joystick_check_button, {stick, button})) bits |= kBitAction;
    }
    if (in.Truth(g_builtin_joystick_check_button, {stick, 7}) ||
        in.Truth(g_builtin_joystick_check_button, {stick, 8})) {
      bits |= kBitPause;
    }
    TakeAxes(gm::CallReal(g_builtin_joystick_xpos, in.self, in.other, {stick}),
             gm::CallReal(g_builtin_joystick_ypos, in.self, in.other, {stick}), x, y);
  }
  return bits;
}

// Which of the eight stick directions the heroine can take: a diagonal is blocked when its
// neighbour square is missing, not walkable, or too high or low a step.
void MarkOpenDirections(const Reader& in, bool menu, bool playerExists, double player) {
  ScriptValue& open = gm::Global(kGlobal_fDirValid);
  for (int i = 0; i < 8; ++i) gm::PutAt(open, i, 1.0);
  if (menu || !playerExists) return;
  const double tile = gm::SlotOf(player, kSlot_currentTile);
  if (!in.InstanceExists(tile)) return;
  const double elevation = gm::SlotOf(tile, kSlot_elevation);
  const double maxStep = gm::SlotOf(player, kSlot_maxStepHeight);
  for (int d = 0; d < 4; ++d) {
    const double neighbour = gm::SlotOf(tile, kSlot_Neighbor, d);
    if (!in.InstanceExists(neighbour)) {
      gm::PutAt(open, 2 * d, 0.0);
    } else if (gm::SlotOf(neighbour, kSlot_Walkable) <= 0.5 ||
               gm::Gt(std::fabs(gm::SlotOf(neighbour, kSlot_elevation) - elevation), maxStep)) {
      gm::PutAt(open, 2 * d, 0.0);
    }
  }
}

// Distance of sector position s from direction i, around the circle of eight.
double SectorDistance(double s, int i) { return std::fmin(std::fabs(s - i), std::fabs(s - (i + 8))); }

// The stick filter: the direction 0..7 the stick points to, or -1 inside the dead zone.
int ChooseDirection(const Reader& in, bool menu, bool playerExists, double player, double x, double y) {
  double m = 0;
  if (gm::Gt(x * x + y * y - kStickNoise, 0)) m = std::sqrt(x * x + y * y);
  double deadZone = kDeadZone;
  if (playerExists && gm::Le(gm::SlotOf(player, kSlot_MoveCount), 0)) deadZone = kDeadZoneStanding;
  if (!gm::Gt(m, deadZone)) {
    gm::Put(gm::Global(kGlobal_InputDirection), gm::kNoone);
    return -1;
  }
  x = Clamp(x / m, -1, 1);
  y = Clamp(y / m, -1, 1);
  const double bearing = gm::Ge(x, 0) ? std::acos(-y) : kPi + std::acos(y);
  double s = Clamp(bearing * kDegreesPerRadian / 45, -8, 8) + (menu ? 2 : 1);
  if (gm::Ge(s, 8)) s -= 8;
  if (gm::Lt(s, 0)) s += 8;
  gm::Put(gm::Global(kGlobal_InputAngle), s);

  MarkOpenDirections(in, menu, playerExists, player);
  int k = 1;
  for (int i = 1; i < 8; i += 2) {
    if (gm::Le(SectorDistance(s, i), 1)) k = i;
  }
  const double previous = gm::GlobalReal(kGlobal_InputDirection);
  ScriptValue& open = gm::Global(kGlobal_fDirValid);
  for (int i = 0; i < 8; i += 2) {
    double limit = kDiagonalArc;
    if (gm::AtReal(open, i) <= 0.5) limit *= kBlockedArcFactor;
    if (gm::Ne(previous, i)) limit *= kNewChoiceArcFactor;
    if (gm::Le(SectorDistance(s, i), limit)) k = i;
  }
  gm::Put(gm::Global(kGlobal_InputDirection), k);
  gm::Put(gm::Global(kGlobal_OutputAngle), k);
  return k;
}

int64_t BitsOfDirection(int k) {
  int64_t bits = 0;
  if (k == 7 || k == 0 || k == 1) bits |= kBitLeft;
  if (k == 1 || k == 2 || k == 3) bits |= kBitUp;
  if (k == 3 || k == 4 || k == 5) bits |= kBitRight;
  if (k == 5 || k == 6 || k == 7) bits |= kBitDown;
  return bits;
}

}  // namespace

ScriptValue* ozl_Script_ReadGamepad(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                    ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ReadGamepad].name);
  const Reader in{self, other};
  const bool inPlay = gm::ArgReal(argc, args, 2) > 0.5;
  const double os = gm::GetReal(self, g_variable_os_type);
  const bool menu = in.InstanceExists(res::obj_baseMenu);
  const double player = gm::GlobalReal(kGlobal_PlayerID);
  const bool playerExists = in.InstanceExists(player);

  int64_t bits = ReadKeyboard(in, os);
  double x = 0, y = 0;
  if (!menu) {
    // One key pushes along its diagonal; two adjacent keys along a screen axis.
    if (bits & kBitLeft) x -= 0.5, y -= 0.5;
    if (bits & kBitUp) x += 0.5, y -= 0.5;
    if (bits & kBitRight) x += 0.5, y += 0.5;
    if (bits & kBitDown) x -= 0.5, y += 0.5;
  }
  const double touch = gm::GlobalReal(kGlobal_Touchscreen);
  const bool touchButtons = touch > 0.5 && gm::Ne(gm::GlobalReal(kGlobal_TouchscreenOption), 3);
  if (inPlay && gm::Ne(os, kOsXboxOne) && playerExists && !touchButtons) bits |= ReadPointers(in, player, x, y);
  bits |= ReadPads(in, menu, x, y);

  gm::Put(gm::Global(kGlobal_StickX), x);
  gm::Put(gm::Global(kGlobal_StickY), y);
  const int k = ChooseDirection(in, menu, playerExists, player, x, y);
  if (k >= 0) bits |= BitsOfDirection(k);
  return gm::Return(result, static_cast<double>(bits));
}

ScriptValue* ozl_Script_GamepadConnected(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                         ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_GamepadConnected].name);
  const Reader in{self, other};
  double connected = 0;
  if (in.Truth(g_builtin_gamepad_is_supported, {})) {
    for (int pad = 0; pad < gm::CallReal(g_builtin_gamepad_get_device_count, self, other); ++pad) {
      if (in.Truth(g_builtin_gamepad_is_connected, {pad})) connected = 1;
    }
  } else {
    for (int stick = 0; stick < 2; ++stick) {
      if (in.Truth(g_builtin_joystick_exists, {stick})) connected = 1;
    }
  }
  return gm::Return(result, connected);
}
