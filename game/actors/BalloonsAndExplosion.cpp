// Two short-lived effects in screen space: the balloons that float up from the heroine on the
// open exit, and the blast of an actor that explodes when it dies, which kills around it while it
// plays, spoils bloomed squares while the level is unfinished, and turns exploding victims away
// so that a row of them goes off outward.
#include <cmath>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/actors/ActorSupport.h"

namespace {

constexpr double kBalloonImageSpeed = 0.2;
constexpr double kExplosionImageSpeed = 0.5;
// The blast is harmless for the first quarter of its animation.
constexpr double kHarmlessShare = 0.25;
// The second ring reaches actors within 36 map pixels of the centre square.
constexpr double kSecondRingSquaredReach = 1296.0;

// The owner of a square that the blast may hit: a live actor, and never the heroine. An owner
// that has been destroyed counts as nobody.
double Victim(CInstance* self, double square) {
  const double owner = actors::LiveIdOrNoone(self, gm::SlotOf(square, kSlot_OwnedBy));
  return gm::Eq(owner, gm::GlobalReal(kGlobal_PlayerID)) ? gm::kNoone : owner;
}

bool LevelUnfinished() {
  return gm::Lt(gm::GlobalReal(kGlobal_mapSquaresTouched), gm::GlobalReal(kGlobal_mapSquaresTotal));
}

// Spoils a bloomed walkable square while the level is not finished.
void Spoil(double square) {
  if (!LevelUnfinished()) return;
  if (gm::Truth(gm::SlotOf(square, kSlot_Walkable)) && gm::Truth(gm::SlotOf(square, kSlot_Bloomed)))
    gm::SetSlotOf(square, kSlot_TouchedByMuncher, 1.0);
}

void Kill(CInstance* self, CInstance* other, double victim) {
  gm::Script(kEntry_ozl_Script_KillObject, self, other, {victim});
}

// Kills who owns the square; a victim that explodes in turn faces the given way first.
void HitOwner(CInstance* self, CInstance* other, double square, double facing) {
  const double owner = Victim(self, square);
  if (gm::Eq(owner, gm::kNoone)) return;
  if (gm::Truth(gm::SlotOf(owner, kSlot_ExplodeOnDeath))) gm::SetSlotOf(owner, kSlot_Facing, facing);
  Kill(self, other, owner);
}

void Blast(CInstance* self, CInstance* other, double centre) {
  Spoil(centre);
  const double facing = gm::Slot(self, kSlot_Facing);
  HitOwner(self, other, centre, facing);
  const double cx = gm::GetOn(centre, g_variable_x).Real(), cy = gm::GetOn(centre, g_variable_y).Real();
  int behind = static_cast<int>(facing) + 2;
  if (behind >= 4) behind -= 4;
  for (int i = 0; i < 4; ++i) {
    if (i == behind) continue;
    const double near = actors::Neighbor(self, centre, i);
    if (gm::Eq(near, gm::kNoone)) continue;
    Spoil(near);
    HitOwner(self, other, near, i);
    for (int j = 0; j < 4; ++j) {
      const double far = actors::Neighbor(self, near, j);
      if (gm::Eq(far, gm::kNoone)) continue;
      const double owner = Victim(self, far);
      if (gm::Eq(owner, gm::kNoone)) continue;
      const double dx = gm::GetOn(owner, g_variable_x).Real() - cx, dy = gm::GetOn(owner, g_variable_y).Real() - cy;
      if (gm::Le(dx * dx + dy * dy, kSecondRingSquaredReach)) Kill(self, other, owner);
    }
  }
}

}  // namespace

void ozl_Object_obj_isoBalloon_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBalloon_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  const double pick = std::floor(gm::CallReal(g_builtin_random, self, other, {3.0}));
  const int sprite = pick == 0.0   ? res::spr_tinyBlueBalloon
                     : pick == 1.0 ? res::spr_tinyGreenBalloon
                                   : res::spr_tinyRedBalloon;
  gm::Set(self, g_variable_sprite_index, sprite);
  gm::Set(self, g_variable_image_speed, kBalloonImageSpeed);
}

// Outside view 0.
void ozl_Object_obj_isoBalloon_Other_40(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBalloon_Other_40].name);
  gm::Call(g_builtin_instance_destroy, self, other);
}

void ozl_Object_obj_isoExplosion_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoExplosion_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_currentTile, gm::kNoone);
  gm::SetSlot(self, kSlot_Facing, 0.0);
  gm::Set(self, g_variable_image_speed, kExplosionImageSpeed);
}

void ozl_Object_obj_isoExplosion_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoExplosion_Step_0].name);
  if (actors::MenuOpen(self)) return;
  const double frame = gm::GetReal(self, g_variable_image_index);
  const double frames = gm::GetReal(self, g_variable_image_number);
  const double centre = actors::LiveIdOrNoone(self, gm::Slot(self, kSlot_currentTile));
  if (gm::Ne(centre, gm::kNoone) && frames > 0.0 && gm::Gt(frame / frames, kHarmlessShare)) Blast(self, other, centre);
  if (gm::Ge(frame, frames - 1.0)) {
    gm::Set(self, g_variable_image_speed, 0.0);
    gm::Set(self, g_variable_image_index, frames - 1.0);
    gm::Call(g_builtin_instance_destroy, self, other);
  }
}

// Animation end: the Step normally ends the blast a frame earlier.
void ozl_Object_obj_isoExplosion_Other_7(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoExplosion_Other_7].name);
  gm::Call(g_builtin_instance_destroy, self, other);
}
