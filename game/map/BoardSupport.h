#pragma once
// What the board's moving parts share: the menu freeze, the colour a square spreads to its top
// tile and its visual, the powering of a group, and the loudness of a sound by the heroine's
// distance and a sound played there. Main thread only, like all compiled code.
#include <algorithm>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/map/MapSupport.h"

namespace board {

using gm::MenuOpen;

using gm::InstanceExists;
using gm::IsNoone;

// Gives a square the colour and spreads it to its top tile and its visual, as far as the square
// asks for that (TintTile, TintIso).
inline void SpreadTint(CInstance* self, CInstance* other, double square, double colour) {
  gm::Script(kEntry_ozl_Script_SetImageBlend, self, other, {square, colour});
  const double top = gm::Of(square, kSlot_Tiles, 0).Real();
  if (gm::Of(square, kSlot_TintTile).True() && !IsNoone(top))
    gm::Script(kEntry_ozl_Script_SetTileBlend, self, other, {top, colour});
  const double visual = gm::SlotOf(square, kSlot_isoObject);
  if (gm::Of(square, kSlot_TintIso).Int() >= 1 && !IsNoone(visual)) {
    gm::Script(kEntry_ozl_Script_SetImageBlend, self, other, {visual, colour});
  }
}

// Powers (or unpowers) every power square of the group, each taking its own on or off tint.
inline void PowerGroup(CInstance* self, CInstance* other, double group, bool on) {
  const int count = gm::Call(g_builtin_instance_number, self, other, {res::obj_powerSquare}).Int();
  for (int k = 0; k < count; ++k) {
    const double p = gm::CallReal(g_builtin_instance_find, self, other, {res::obj_powerSquare, k});
    if (!gm::Eq(gm::SlotOf(p, kSlot_PowerGroup), group)) continue;
    gm::SetSlotOf(p, kSlot_Energized, on ? 1.0 : 0.0);
    SpreadTint(self, other, p, gm::SlotOf(p, on ? kSlot_TintOn : kSlot_TintOff));
  }
}

// The loudness of a board sound heard by the heroine dx, dy map units away: 0.9 within about two
// squares, falling with the square of the distance to 0 at about six.
inline double VolumeAtDistance(double dx, double dy) {
  const double v = std::max(std::min((dy * dy + dx * dx) / 9600.0, 1.0), 0.1);
  return 1.0 - v;
}

// Starts sound on this square's voice at the heroine's distance, stopping what it played before.
// Without a heroine there is nobody to hear it and nothing plays.
inline void PlayNearHeroine(CInstance* self, CInstance* other, double sound) {
  const double player = gm::GlobalReal(kGlobal_PlayerID);
  if (!InstanceExists(self, other, player)) return;
  const double volume = VolumeAtDistance(gm::GetOn(player, g_variable_x).Real() - gm::GetReal(self, g_variable_x),
                                         gm::GetOn(player, g_variable_y).Real() - gm::GetReal(self, g_variable_y));
  ScriptValue& voice = gm::Self(self, kSlot_activeSound);
  if (!IsNoone(gm::Real(voice))) {
    gm::Call(g_builtin_audio_stop_sound, self, other, {gm::Value(voice)});
    gm::Put(voice, gm::kNoone);
  }
  const gm::Value playing =
      gm::Script(kEntry_ozl_Script_PlaySound, self, other, {gm::Value(voice), sound, 1, 0, volume});
  gm::SetSlot(self, kSlot_activeSound, playing);
}

}  // namespace board
