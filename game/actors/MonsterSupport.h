#pragma once
// What the monsters' own events share: the menu freeze, the stun that never lasts, and the choice
// of the figure's animation by facing (up-left sprites for facings 0 and 1, down-left for 2 and 3,
// mirrored for 1 and 2).
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/actors/ActorSupport.h"

namespace monsters {

using actors::IsLiveId;
using actors::LiveIdOrNoone;
using actors::MenuOpen;
using actors::RoomSpeed;

inline bool InState(CInstance* self, int stateGlobal) {
  return gm::Eq(gm::Slot(self, kSlot_currentState), gm::GlobalReal(stateGlobal));
}

// A stunned monster is idle again at the end of the same Step, its animation chosen afresh.
inline void ShakeOffStun(CInstance* self) {
  if (!InState(self, kGlobal_stateStunned)) return;
  gm::SetSlot(self, kSlot_currentState, gm::GlobalReal(kGlobal_stateIdle));
  gm::SetSlot(self, kSlot_UpdateAnimation, 1.0);
}

// The figure's animation; a figure that has gone is passed on as noone, which play_animation skips.
inline void Play(CInstance* self, CInstance* other, int sprite, double xscale, double speed) {
  const double figure = LiveIdOrNoone(self, gm::Slot(self, kSlot_isoObject));
  gm::Script(kEntry_ozl_Script_play_animation, self, other, {figure, sprite, xscale, speed});
}

// The sprite and mirroring of a facing: 0 up-left as drawn, 1 up-left mirrored, 2 down-left
// mirrored, 3 down-left as drawn.
inline void PlayByFacing(CInstance* self, CInstance* other, int upLeft, int downLeft, double speed) {
  const int facing = gm::Value(gm::Self(self, kSlot_Facing)).Int();
  const int sprite = facing <= 1 ? upLeft : downLeft;
  const double xscale = (facing == 1 || facing == 2) ? -1.0 : 1.0;
  Play(self, other, sprite, xscale, speed);
}

inline bool Carried(CInstance* self) { return gm::Ne(gm::Slot(self, kSlot_CarriedBy), gm::kNoone); }
inline bool Moving(CInstance* self) { return gm::Gt(gm::Slot(self, kSlot_MoveCount), 0.0); }
// A count of steps written for 60 steps a second, at the room's speed. Every monster sets its
// pace (MoveSteps, the steps one square takes) through this, in its Room Start.
inline double StepsAtRoomSpeed(CInstance* self, double stepsAtSixty) { return stepsAtSixty * RoomSpeed(self) / 60.0; }

}  // namespace monsters
