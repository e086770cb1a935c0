// The figures: the heroine's body with a head that turns toward the steering and an arm for
// carrying, and the thin figures of the monsters, the cat, the fruit and the regeneration
// puddle. Their owners place them; a figure only adds what is below.
#include <cmath>

#include "game/actors/HeroineSupport.h"

using namespace heroine;

namespace {

constexpr double kWhite = 16777215;

bool IsAny(double sprite, std::initializer_list<int> sprites) {
  for (const int s : sprites) {
    if (gm::Eq(sprite, s)) return true;
  }
  return false;
}

// Head frame 1 looks straight ahead; 0 and 2 look to the sides. d is the steering direction
// less twice her facing, in eighth turns.
double HeadFrameToward(double d, bool mirrored) {
  if (gm::Gt(d, 0.0)) return mirrored ? 0.0 : 2.0;
  if (gm::Lt(d, 0.0)) return mirrored ? 2.0 : 0.0;
  return 1.0;
}

// A layer drawn over the body: untinted, unscaled, mirrored only with the body.
void DrawLayer(CInstance* self, CInstance* other, double sprite, double frame, double x, double y, bool mirrored) {
  if (mirrored) {
    gm::Call(g_builtin_draw_sprite_ext, self, other, {sprite, frame, x, y, -1, 1, 0, kWhite, 1});
  } else {
    gm::Call(g_builtin_draw_sprite, self, other, {sprite, frame, x, y});
  }
}

}  // namespace

// ---- The heroine's figure -----------------------------------------------------------------------

void ozl_Object_obj_isoPlayer_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPlayer_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_headSprite, res::spr_isoPlayer_DL_heads);
  gm::SetSlot(self, kSlot_headFlipped, 0);
  gm::SetSlot(self, kSlot_headFrame, 1);
  gm::SetSlot(self, kSlot_headOffset, -25);
  gm::SetSlot(self, kSlot_headBob, 0);
  gm::SetSlot(self, kSlot_armSprite, res::spr_isoPlayer_DL_carry_arm);
  gm::SetSlot(self, kSlot_armOffsetY, -18);
  gm::SetSlot(self, kSlot_armOffsetX, 0);
  gm::SetSlot(self, kSlot_headCounter, 0);
}

void ozl_Object_obj_isoPlayer_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPlayer_Step_0].name);
  (void)self;
  (void)other;
}

void ozl_Object_obj_isoPlayer_Step_2(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPlayer_Step_2].name);
  (void)other;
  const double body = gm::GetReal(self, g_variable_sprite_index);
  double head = kNoone;
  if (IsAny(body, {res::spr_isoPlayer_UL_walk, res::spr_isoPlayer_UL_carry_walk})) {
    head = res::spr_isoPlayer_UL_heads;
  } else if (IsAny(body, {res::spr_isoPlayer_DL_walk, res::spr_isoPlayer_DL_carry_walk})) {
    head = res::spr_isoPlayer_DL_heads;
  }
  const double mirrored = gm::Lt(gm::GetReal(self, g_variable_image_xscale), 0.0) ? 1.0 : 0.0;
  double frame = 1.0;

  // Walking bobs head and arm down a pixel on the odd frames.
  gm::SetSlot(self, kSlot_headBob, 0);
  if (gm::Lt(gm::GetReal(self, g_variable_image_speed), 0.5) &&
      static_cast<long long>(std::floor(gm::GetReal(self, g_variable_image_index))) % 2 != 0) {
    gm::SetSlot(self, kSlot_headBob, 1);
  }

  const double player = gm::GlobalReal(kGlobal_PlayerID);
  const double input = gm::GlobalReal(kGlobal_InputDirection);
  if (!MenuOpen(self) && gm::Ge(input, 0.0) && InstanceExists(self, player)) {
    const double facing = gm::SlotOf(player, kSlot_Facing);
    if (gm::Ne(facing, gm::SlotOf(player, kSlot_DesiredFacing))) gm::SetSlot(self, kSlot_headCounter, 0);
    double d = input - 2.0 * facing;
    if (gm::Gt(d, 4.0)) {
      d -= 8.0;
    } else if (gm::Lt(d, -4.0)) {
      d += 8.0;
    }
    frame = HeadFrameToward(d, gm::Eq(mirrored, 1.0));
  }

  // A head change waits out the counter, then holds for an eighth of a second.
  gm::SetSlot(self, kSlot_headCounter, gm::Slot(self, kSlot_headCounter) - 1.0);
  if (gm::Lt(gm::Slot(self, kSlot_headCounter), 0.0)) {
    gm::SetSlot(self, kSlot_headCounter, 0);
    if (gm::Ne(frame, gm::Slot(self, kSlot_headFrame)) || gm::Ne(mirrored, gm::Slot(self, kSlot_headFlipped)) ||
        gm::Ne(head, gm::Slot(self, kSlot_headSprite))) {
      gm::SetSlot(self, kSlot_headCounter, RoomSpeed(self) / 8.0);
      gm::SetSlot(self, kSlot_headFrame, frame);
      gm::SetSlot(self, kSlot_headFlipped, mirrored);
      gm::SetSlot(self, kSlot_headSprite, head);
    }
  }

  if (gm::Eq(body, res::spr_isoPlayer_UL_carry_walk)) {
    gm::SetSlot(self, kSlot_armSprite, res::spr_isoPlayer_UL_carry_arm);
  } else if (gm::Eq(body, res::spr_isoPlayer_DL_carry_walk)) {
    gm::SetSlot(self, kSlot_armSprite, res::spr_isoPlayer_DL_carry_arm);
  } else {
    gm::SetSlot(self, kSlot_armSprite, kNoone);
  }
}

void ozl_Object_obj_isoPlayer_Draw_73(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPlayer_Draw_73].name);
  (void)self;
  (void)other;
}

void ozl_Object_obj_isoPlayer_Draw_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoPlayer_Draw_0].name);
  gm::Call(g_builtin_draw_self, self, other);
  const double x = gm::GetReal(self, g_variable_x);
  const double y = gm::GetReal(self, g_variable_y);
  const double bob = gm::Slot(self, kSlot_headBob);
  const bool mirrored = gm::Eq(gm::Slot(self, kSlot_headFlipped), 1.0);
  const double head = gm::Slot(self, kSlot_headSprite);
  if (!IsNoone(head)) {
    DrawLayer(self, other, head, gm::Slot(self, kSlot_headFrame), x, y + gm::Slot(self, kSlot_headOffset) + bob,
              mirrored);
  }
  const double arm = gm::Slot(self, kSlot_armSprite);
  if (!IsNoone(arm)) {
    DrawLayer(self, other, arm, 0, x + gm::Slot(self, kSlot_armOffsetX), y + gm::Slot(self, kSlot_armOffsetY) + bob,
              mirrored);
  }
}

// ---- The other figures --------------------------------------------------------------------------

void ozl_Object_obj_isoAlien_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoAlien_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::SetSlot(self, kSlot_Parent, kNoone);
}

void ozl_Object_obj_yuckPuddle_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_yuckPuddle_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::Set(self, g_variable_image_speed, 0.12);
}

// The puddle turns to clean water once the level is won and its closing wait has run out.
void ozl_Object_obj_yuckPuddle_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_yuckPuddle_Step_0].name);
  (void)other;
  if (gm::Truth(gm::GlobalReal(kGlobal_ExitTriggered)) && gm::Le(gm::GlobalReal(kGlobal_WaitingTimer), 0.0)) {
    gm::Set(self, g_variable_sprite_index, res::spr_waterPuddle);
  }
}

void ozl_Object_obj_isoCat_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoCat_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  PlayAnimation(self, IdOf(self), res::spr_catSleeping, 1, 0.05);
}

void ozl_Object_obj_isoBerry_Create_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_isoBerry_Create_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  gm::Set(self, g_variable_sprite_index, res::spr_speedBerry);
  gm::Set(self, g_variable_image_speed, 0);
}
