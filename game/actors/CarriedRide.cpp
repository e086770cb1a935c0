// The actor End Step: a carried actor glides onto its carrier, rides there and glides down onto
// the square it is set on, with its shadow under it; every stopped actor eases to its square's
// centre, and every figure is placed for the frame, also while a menu holds play.
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// A glide is finished on an axis once less than this remains.
constexpr double kGlideSnap = 0.5;
// The shadow shrinks with the height of the lift over its first pixels.
constexpr double kShadowLift = 8;
constexpr double kShadowAlpha = 0.5;

// One axis of a glide: snaps when close, else covers rate of what remains. Returns whether it
// is done.
bool Glide(double& value, double target, double rate) {
  if (std::abs(target - value) < kGlideSnap) {
    value = target;
    return true;
  }
  value += (target - value) * rate;
  return false;
}

void Ride(CInstance* self, double carrier) {
  SetBuiltin(self, g_variable_x, BuiltinOf(carrier, g_variable_x));
  SetBuiltin(self, g_variable_y, BuiltinOf(carrier, g_variable_y));
  const double height = gm::SlotOf(carrier, kSlot_CarryHeight);
  gm::SetSlot(self, kSlot_CarryHeightTarget, height);
  gm::SetSlot(self, kSlot_CarryHeightOffset, height);
  gm::SetSlot(self, kSlot_currentTile, gm::SlotOf(carrier, kSlot_currentTile));
  gm::SetSlot(self, kSlot_Facing, gm::SlotOf(carrier, kSlot_Facing));

  const double carrierFigure = RefOf(self, carrier, kSlot_isoObject);
  const double figure = RefVar(self, kSlot_isoObject);
  if (!IsNoone(carrierFigure)) {
    gm::SetSlot(self, kSlot_isoX, BuiltinOf(carrierFigure, g_variable_x));
    gm::SetSlot(self, kSlot_isoY, BuiltinOf(carrierFigure, g_variable_y));
  }
  const double isoX = gm::Slot(self, kSlot_isoX), isoY = gm::Slot(self, kSlot_isoY);
  if (!IsNoone(figure)) {
    SetBuiltinOf(self, figure, g_variable_x, isoX);
    SetBuiltinOf(self, figure, g_variable_y, isoY - height);
    if (!IsNoone(carrierFigure)) {
      const double depth =
          std::min(BuiltinOf(carrierFigure, g_variable_depth) - 1, BuiltinOf(figure, g_variable_depth));
      SetBuiltinOf(self, figure, g_variable_depth, depth);
    }
  }
  const double shadow = RefVar(self, kSlot_isoShadow);
  if (IsNoone(shadow)) return;
  SetBuiltinOf(self, shadow, g_variable_x, isoX);
  SetBuiltinOf(self, shadow, g_variable_y, isoY);
  SetBuiltinOf(self, shadow, g_variable_depth, BuiltinOf(figure, g_variable_depth) + 1);
  const double t = Clamp(height / kShadowLift, 0, 1);
  SetBuiltinOf(self, shadow, g_variable_image_xscale, 0.75 - 0.7 * t);
  SetBuiltinOf(self, shadow, g_variable_image_yscale, 0.75 - 0.7 * t);
  SetBuiltinOf(self, shadow, g_variable_image_alpha, kShadowAlpha);
  SetBuiltinOf(self, shadow, g_variable_visible, 0);
}

// Being lifted onto the carrier (PickupDirection 1) or set down (-1).
void Transfer(CInstance* self, double carrier) {
  const double shadow = RefVar(self, kSlot_isoShadow);
  SetBuiltinOf(self, shadow, g_variable_visible, 1);
  const bool settingDown = gm::Slot(self, kSlot_PickupDirection) < 0;
  if (settingDown) {
    gm::SetSlot(self, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
    gm::SetSlot(self, kSlot_CarryHeightTarget, 0);
  } else {
    gm::SetSlot(self, kSlot_destinationTile, gm::SlotOf(carrier, kSlot_currentTile));
    gm::SetSlot(self, kSlot_CarryHeightTarget, gm::SlotOf(carrier, kSlot_CarryHeight));
    gm::SetSlot(self, kSlot_currentTile, gm::SlotOf(carrier, kSlot_currentTile));
  }
  const double destination = RefVar(self, kSlot_destinationTile);
  const double rate = gm::SlotOf(carrier, kSlot_PickupRate);
  double x = Builtin(self, g_variable_x), y = Builtin(self, g_variable_y);
  // Without a square to glide to, the actor glides only in height.
  const double targetX = IsNoone(destination) ? x : BuiltinOf(destination, g_variable_x);
  const double targetY = IsNoone(destination) ? y : BuiltinOf(destination, g_variable_y);
  const double heightTarget = gm::Slot(self, kSlot_CarryHeightTarget);
  double height = gm::Slot(self, kSlot_CarryHeightOffset);
  const double dh = heightTarget - height;
  int done = 0;
  done += Glide(x, targetX, rate) ? 1 : 0;
  SetBuiltin(self, g_variable_x, x);
  done += Glide(y, targetY, rate) ? 1 : 0;
  SetBuiltin(self, g_variable_y, y);
  done += Glide(height, heightTarget, rate) ? 1 : 0;
  gm::SetSlot(self, kSlot_CarryHeightOffset, height);

  // The lift or drop animation holds on its last frame; a missing figure has none to wait for.
  const double figure = RefVar(self, kSlot_isoObject);
  bool animationDone = true;
  if (!IsNoone(figure)) {
    const double last = BuiltinOf(figure, g_variable_image_number) - 1;
    if (gm::Ge(BuiltinOf(figure, g_variable_image_index), last)) {
      SetBuiltinOf(self, figure, g_variable_image_index, last);
      SetBuiltinOf(self, figure, g_variable_image_speed, 0);
    }
    animationDone = gm::Eq(BuiltinOf(figure, g_variable_image_speed), 0);
  }

  const bool sliding = gm::Eq(gm::Slot(self, kSlot_currentState), kStateSliding);
  if (sliding || (done == 3 && animationDone)) {
    if (settingDown) {
      gm::SetSlotOf(carrier, kSlot_ObjectCarried, kNoone);
      gm::SetSlotOf(carrier, kSlot_UpdateAnimation, 1);
      gm::SetSlot(self, kSlot_CarriedBy, kNoone);
      if (sliding) {
        if (!IsNoone(destination)) {
          SetBuiltin(self, g_variable_x, BuiltinOf(destination, g_variable_x));
          SetBuiltin(self, g_variable_y, BuiltinOf(destination, g_variable_y));
        }
        gm::SetSlot(self, kSlot_CarryHeightOffset, gm::Slot(self, kSlot_CarryHeightTarget));
        gm::SetSlot(self, kSlot_currentTile, destination);
      } else {
        gm::SetSlot(self, kSlot_currentState, kStateStunned);
        gm::SetSlot(self, kSlot_UpdateAnimation, 1);
      }
    }
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    gm::SetSlot(self, kSlot_PickupDirection, 0);
  }

  UpdateIsoPosAndDepth(self);
  const double stillCarrier = RefVar(self, kSlot_CarriedBy);
  const double carrierFigure = IsNoone(stillCarrier) ? kNoone : RefOf(self, stillCarrier, kSlot_isoObject);
  if (!IsNoone(figure) && !IsNoone(carrierFigure) &&
      (gm::Eq(gm::Slot(self, kSlot_PickupDirection), 1) || std::abs(dh) < 2)) {
    const double depth = std::min(BuiltinOf(carrierFigure, g_variable_depth) - 1, BuiltinOf(figure, g_variable_depth));
    SetBuiltinOf(self, figure, g_variable_depth, depth);
  }
  if (IsNoone(shadow)) return;
  SetBuiltinOf(self, shadow, g_variable_x, gm::Slot(self, kSlot_isoX));
  SetBuiltinOf(self, shadow, g_variable_y, gm::Slot(self, kSlot_isoY));
  SetBuiltinOf(self, shadow, g_variable_depth, BuiltinOf(figure, g_variable_depth) + 1);
  SetBuiltinOf(self, shadow, g_variable_image_alpha, kShadowAlpha);
  if (!gm::Truth(Global(kGlobal_ExitTriggered))) {
    const double t = Clamp(gm::Slot(self, kSlot_CarryHeightOffset) / kShadowLift, 0, 1);
    SetBuiltinOf(self, shadow, g_variable_image_xscale, 0.75 - 0.25 * t);
    SetBuiltinOf(self, shadow, g_variable_image_yscale, 0.75 - 0.25 * t);
  }
}

}  // namespace

void ozl_Object_obj_mapEnemy_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Step_2].name);
  if (!MenuOpen(self)) {
    const double carrier = RefVar(self, kSlot_CarriedBy);
    if (!IsNoone(carrier)) {
      gm::SetSlot(self, kSlot_PickupCooldown, 5);
      if (gm::Eq(gm::Slot(self, kSlot_PickupDirection), 0)) {
        Ride(self, carrier);
      } else {
        Transfer(self, carrier);
      }
    }
    gm::Script(kEntry_ozl_Script_RecenterWhenStopped, self, other);
  }
  UpdateIsoPosAndDepth(self);
}
