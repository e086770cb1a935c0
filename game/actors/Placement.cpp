// Placing an actor's figure and shadow on the screen each step: the projection of its map
// position, its depth in front of the squares it overlaps, its drawn height eased over changing
// square heights, the looks of returning, regenerating and the heroine's death, and the monsters
// shrinking away after the exit; and whether an actor stands behind another.
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// A neighbour at most this much higher than the reference square counts as overlapped.
constexpr double kOverlapRise = 2;
// The depth an overlapped square leaves in front of it for the actor.
constexpr double kInFrontOfSquare = 3;
// The figure's height over its ground point is measured in these pixels for the shadow.
constexpr double kShadowLift = 8;
constexpr double kShadowAlpha = 0.5;
// The screen pixels of one height unit.
constexpr double kPixelsPerUnit = 4;
// The figure of a returning actor is drawn at this scale.
constexpr double kReturnScale = 0.25;
// After the exit, monsters shrink by this each step until below kVanishScale.
constexpr double kExitShrink = 0.96;
constexpr double kVanishScale = 0.05;
// A bat's long flight fades its shadow between these distances from the square it left.
constexpr double kBatFadeFrom = 7;
constexpr double kBatFadeOver = 4;

double SignedScale(double current, double magnitude) { return current > 0 ? magnitude : -magnitude; }

void SetShadowScale(CInstance* self, double shadow, double scale) {
  SetBuiltinOf(self, shadow, g_variable_image_xscale, scale);
  SetBuiltinOf(self, shadow, g_variable_image_yscale, scale);
}
void LimitShadowScale(CInstance* self, double shadow, double limit) {
  SetBuiltinOf(self, shadow, g_variable_image_xscale, std::min(BuiltinOf(shadow, g_variable_image_xscale), limit));
  SetBuiltinOf(self, shadow, g_variable_image_yscale, std::min(BuiltinOf(shadow, g_variable_image_yscale), limit));
}

// Riding on a carrier: the figure follows the carrier's figure, just in front of it. A missing
// figure on either side is skipped.
void PlaceRiding(CInstance* self, double carrier) {
  const double carrierFigure = RefOf(self, carrier, kSlot_isoObject);
  const double figure = RefVar(self, kSlot_isoObject);
  if (IsNoone(carrierFigure)) return;
  const double isoX = BuiltinOf(carrierFigure, g_variable_x), isoY = BuiltinOf(carrierFigure, g_variable_y);
  gm::SetSlot(self, kSlot_isoX, isoX);
  gm::SetSlot(self, kSlot_isoY, isoY);
  if (IsNoone(figure)) return;
  const double lift = gm::Slot(self, kSlot_CarryHeightOffset);
  SetBuiltinOf(self, figure, g_variable_x, isoX);
  SetBuiltinOf(self, figure, g_variable_y, isoY - lift);
  SetBuiltinOf(self, figure, g_variable_depth, BuiltinOf(carrierFigure, g_variable_depth) - 1);
  const double shadow = RefVar(self, kSlot_isoShadow);
  if (IsNoone(shadow)) return;
  SetBuiltinOf(self, shadow, g_variable_x, isoX);
  SetBuiltinOf(self, shadow, g_variable_y, isoY);
  SetBuiltinOf(self, shadow, g_variable_depth, BuiltinOf(figure, g_variable_depth) + 1);
  const double t = Clamp(lift / kShadowLift, 0, 1);
  SetBuiltinOf(self, shadow, g_variable_image_alpha, kShadowAlpha - 0.4 * t);
}

void StateLooks(CInstance* self, double figure, double shadow, double shadowScale) {
  const double state = gm::Slot(self, kSlot_currentState);
  if (gm::Eq(state, kStateReturning)) {
    SetBuiltinOf(self, figure, g_variable_image_xscale,
                 SignedScale(BuiltinOf(figure, g_variable_image_xscale), kReturnScale));
    SetBuiltinOf(self, figure, g_variable_image_yscale, kReturnScale);
    if (!IsNoone(shadow)) SetShadowScale(self, shadow, std::min(shadowScale, kReturnScale));
  } else if (gm::Eq(state, kStateRegenerating)) {
    // From a quarter size and grey when regeneration starts to full size and white at its end.
    const double p = Clamp(gm::Slot(self, kSlot_stateTimer) / gm::Slot(self, kSlot_RegenTime), 0, 1);
    const double s = Clamp(1 - 0.75 * p, 0, 1);
    if (!IsNoone(shadow)) {
      SetBuiltinOf(self, figure, g_variable_image_xscale, SignedScale(BuiltinOf(figure, g_variable_image_xscale), s));
      SetBuiltinOf(self, figure, g_variable_image_yscale, s);
      const double tint = gm::CallReal(g_builtin_merge_color, self, self, {kGrey, kWhite, s});
      gm::Script(kEntry_ozl_Script_SetImageBlend, self, self, {figure, tint});
      SetShadowScale(self, shadow, std::min(shadowScale, s));
    }
  } else if (gm::Eq(state, kStateDying) && IsHeroine(self)) {
    // Her death is drawn above the board, without a shadow.
    SetBuiltinOf(self, figure, g_variable_depth, 0);
    SetBuiltinOf(self, shadow, g_variable_image_alpha, 0);
  }
}

void ExitShrink(CInstance* self, double figure, double shadow) {
  double maxScale = gm::Slot(self, kSlot_maxScale);
  if (maxScale > kVanishScale) {
    maxScale = Clamp(kExitShrink * maxScale, 0, 1);
    gm::SetSlot(self, kSlot_maxScale, maxScale);
    const double xscale = BuiltinOf(figure, g_variable_image_xscale);
    const double m = std::min(std::abs(xscale), maxScale);
    SetBuiltinOf(self, figure, g_variable_image_xscale, xscale < 0 ? -m : m);
    SetBuiltinOf(self, figure, g_variable_image_yscale, std::min(BuiltinOf(figure, g_variable_image_yscale), maxScale));
  } else {
    SetBuiltinOf(self, figure, g_variable_visible, 0);
  }
  if (IsNoone(shadow)) return;
  LimitShadowScale(self, shadow, maxScale);
  if (!gm::Truth(BuiltinOf(figure, g_variable_visible))) SetBuiltinOf(self, shadow, g_variable_visible, 0);
}

}  // namespace

ScriptValue* ozl_Script_UpdateIsoPosAndDepth(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                             ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UpdateIsoPosAndDepth].name);
  (void)other, (void)argc, (void)args;
  const double carrier = RefVar(self, kSlot_CarriedBy);
  if (!IsNoone(carrier) && gm::Eq(gm::Slot(self, kSlot_PickupDirection), 0)) {
    PlaceRiding(self, carrier);
    return result;
  }

  double ground = RefVar(self, kSlot_currentTile);
  if (IsNoone(ground)) ground = RefVar(self, kSlot_destinationTile);
  if (IsNoone(ground)) ground = RefVar(self, kSlot_previousTile);
  if (IsNoone(ground)) return result;

  const double x = Builtin(self, g_variable_x), y = Builtin(self, g_variable_y);
  const double groundElevation = gm::SlotOf(ground, kSlot_elevation);
  double e = groundElevation;
  const double depthOffset = gm::Slot(self, kSlot_depthOffset);
  double rowDepth = MapToIsoDepth(self, x, y, e, depthOffset);
  double moving = gm::SlotOf(ground, kSlot_InMotion);
  const double reach = gm::Slot(self, kSlot_tileCheckOffset);
  for (int i = 0; i < 4; ++i) {
    const double n = Neighbor(self, ground, i);
    if (IsNoone(n) || !gm::Truth(gm::SlotOf(n, kSlot_Walkable))) continue;
    const double elevation = gm::SlotOf(n, kSlot_elevation);
    if (!gm::Le(elevation - groundElevation, kOverlapRise)) continue;
    if (!gm::Le(std::abs(x - BuiltinOf(n, g_variable_x)), reach) ||
        !gm::Le(std::abs(y - BuiltinOf(n, g_variable_y)), reach))
      continue;
    // The actor draws in front of a square it overlaps, at the height of the highest one.
    rowDepth = std::min(rowDepth, BuiltinOf(n, g_variable_depth) - kInFrontOfSquare);
    if (gm::Gt(elevation, e)) {
      e = elevation;
      moving = gm::SlotOf(n, kSlot_InMotion);
    }
  }

  // Half the remaining height each step; squares that move carry their actors exactly.
  const double old = gm::Slot(self, kSlot_isoElevation);
  const double diff = e - old;
  const double drawn = (std::abs(diff) < 1 || Truncated(moving)) ? e : old + 0.5 * diff;
  gm::SetSlot(self, kSlot_isoElevation, drawn);
  if (gm::Ne(drawn, old) && gm::Lt(gm::Slot(self, kSlot_JumpOffset), 0)) {
    // In the air the figure keeps its screen height while the ground under it changes.
    gm::SetSlot(self, kSlot_JumpOffset,
                std::min(gm::Slot(self, kSlot_JumpOffset) + kPixelsPerUnit * (drawn - old), 0.0));
  }

  const double isoX = MapToIsoX(self, x, y), isoY = MapToIsoY(self, x, y, drawn);
  gm::SetSlot(self, kSlot_isoX, isoX);
  gm::SetSlot(self, kSlot_isoY, isoY);
  const double ownDepth = MapToIsoDepth(self, x, y, drawn, depthOffset);

  const double figure = RefVar(self, kSlot_isoObject);
  if (IsNoone(figure)) return result;
  gm::Script(kEntry_ozl_Script_SetImageBlend, self, self, {figure, kWhite});
  SetBuiltinOf(self, figure, g_variable_depth, std::min(rowDepth, ownDepth));
  SetBuiltinOf(self, figure, g_variable_x, isoX);
  const double jump = gm::Slot(self, kSlot_JumpOffset), regen = gm::Slot(self, kSlot_RegenOffset);
  const double lift = gm::Slot(self, kSlot_CarryHeightOffset);
  SetBuiltinOf(self, figure, g_variable_y, isoY + jump + regen - lift);

  const double shadow = RefVar(self, kSlot_isoShadow);
  double shadowScale = 0;
  if (!IsNoone(shadow)) {
    SetBuiltinOf(self, shadow, g_variable_x, isoX);
    SetBuiltinOf(self, shadow, g_variable_y, isoY);
    SetBuiltinOf(self, shadow, g_variable_depth, BuiltinOf(figure, g_variable_depth) + 1);
    shadowScale = 0.75 - 0.25 * Clamp((lift - jump - regen) / kShadowLift, 0, 1);
    SetShadowScale(self, shadow, shadowScale);
    SetBuiltinOf(self, shadow, g_variable_image_alpha, kShadowAlpha);
    const double object = Builtin(self, g_variable_object_index);
    if (gm::Eq(object, res::obj_mapBlockHead)) {
      SetShadowScale(self, shadow, 1);
    } else if (gm::Eq(object, res::obj_mapBat)) {
      const double tile = RefVar(self, kSlot_currentTile);
      if (!IsNoone(tile)) {
        const double m =
            std::max(std::abs(x - BuiltinOf(tile, g_variable_x)), std::abs(y - BuiltinOf(tile, g_variable_y)));
        if (m > kBatFadeFrom && gm::Gt(gm::Slot(self, kSlot_MoveCount), gm::Slot(self, kSlot_MoveSteps))) {
          const double fade = Clamp((m - kBatFadeFrom) / kBatFadeOver, 0, 1);
          SetBuiltinOf(self, shadow, g_variable_image_alpha, kShadowAlpha + (0 - kShadowAlpha) * fade);
        }
      }
    }
  }
  StateLooks(self, figure, shadow, shadowScale);
  if (gm::Truth(Global(kGlobal_ExitTriggered)) && Truncated(gm::Slot(self, kSlot_KillsPlayer)) && !IsHeroine(self)) {
    ExitShrink(self, figure, shadow);
  }
  return result;
}

ScriptValue* ozl_Script_IsBehindTarget(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_IsBehindTarget].name);
  (void)other;
  const double target = gm::ArgReal(argc, args, 0);
  const double dx = Builtin(self, g_variable_x) - BuiltinOf(target, g_variable_x);
  const double dy = Builtin(self, g_variable_y) - BuiltinOf(target, g_variable_y);
  const int facing = DirectionIndex(gm::SlotOf(target, kSlot_Facing));
  const double fx = facing < 0 ? 0 : kXDir[facing], fy = facing < 0 ? 0 : kYDir[facing];
  const auto sign = [](double v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); };
  // Only the facing axis counts: level with the target on that axis is behind it.
  if (fx != 0) return gm::Return(result, sign(dx) == sign(fx) ? 0 : 1);
  if (fy != 0) return gm::Return(result, sign(dy) == sign(fy) ? 0 : 1);
  return gm::Return(result, 1);
}
