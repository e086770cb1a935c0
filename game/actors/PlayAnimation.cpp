// Switches a figure to an animation: the sprite (from its first frame, or its last when played
// backwards), the mirroring and the speed, written for 60 steps a second.
#include <algorithm>

#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"

class CInstance;

// (target, sprite, xscale, speed): nothing for noone. A figure already showing the sprite keeps
// its frame; only its mirroring and speed change.
ScriptValue* ozl_Script_play_animation(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                       ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_play_animation].name);
  const double target = gm::ArgReal(argc, args, 0);
  if (gm::Eq(target, gm::kNoone)) return result;
  const gm::Value sprite = gm::Arg(argc, args, 1);
  const gm::Value xscale = gm::Arg(argc, args, 2);
  const double speed = gm::ArgReal(argc, args, 3);
  if (!gm::Eq(gm::GetOn(target, g_variable_sprite_index).Real(), sprite.Real())) {
    gm::SetOn(target, g_variable_sprite_index, sprite);
    if (gm::Ge(speed, 0)) {
      gm::SetOn(target, g_variable_image_index, 0);
    } else {
      gm::SetOn(target, g_variable_image_index, gm::GetOn(target, g_variable_image_number).Real() - 1);
    }
  }
  if (!gm::Eq(gm::GetOn(target, g_variable_image_xscale).Real(), xscale.Real())) {
    gm::SetOn(target, g_variable_image_xscale, xscale);
  }
  const double roomSpeed = gm::RoomSpeed(self);
  const double imageSpeed = std::clamp(speed * 60.0 / roomSpeed, -1.0, 1.0);
  gm::SetOn(target, g_variable_image_speed, imageSpeed);
  gm::SetOn(target, g_variable_image_yscale, 1);
  gm::SetSlotOf(target, kSlot_backupSpeed, imageSpeed);
  return result;
}
