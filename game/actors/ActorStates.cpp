// The actor step: gravity and landing, the carried hold, a pending kill turned into dying, the
// dying played out, the timed states, movement and the decision, the load kept on its carrier,
// and the looped sounds with their volume.
#include <string>

#include "game/RoomOrder.h"
#include "game/actors/ActorSupport.h"

using namespace actors;

namespace {

// A landing louder than this (in JumpVelocity) is heard.
constexpr double kLoudLanding = 2;
// A dying actor is thrown up with this velocity.
constexpr double kDeathThrow = -8;
// The heroine's death lasts the death music less a second, within these seconds.
constexpr double kShortestDeath = 2;
constexpr double kLongestDeath = 7;
// The sound volume falls off with the squared map distance to the heroine over this.
constexpr double kHearingRange = 9600;
constexpr double kQuietest = 0.1;
// StoryRoom and EndingRoom: actors there sound at half volume wherever they are.
constexpr double kStoryVolume = 0.5;
// While play waits, every actor's volume decays by this each step.
constexpr double kWaitingDecay = 0.9;

void PlayLanding(CInstance* self) {
  const double landingSound = gm::Slot(self, kSlot_landingSound);
  if (!gm::Gt(gm::Slot(self, kSlot_JumpVelocity), kLoudLanding) || IsNoone(landingSound)) return;
  const double voice = PlaySFXAudio(self, landingSound, 5, 0);
  // Only a voice takes the gain: a sound asset's number here would change that sound's own gain.
  if (voice < kFirstSoundInstance) return;
  const double volume = gm::Slot(self, kSlot_volume);
  gm::Call(g_builtin_audio_sound_gain, self, self, {voice, volume * Global(kGlobal_sfxVolume), 10 * volume});
}

void StartExplosion(CInstance* self, CInstance* other) {
  const double figure = RefVar(self, kSlot_isoObject);
  const double ex = IsNoone(figure) ? gm::Slot(self, kSlot_isoX) : BuiltinOf(figure, g_variable_x);
  const double ey = IsNoone(figure) ? gm::Slot(self, kSlot_isoY) : BuiltinOf(figure, g_variable_y);
  const double explosion = gm::CallReal(g_builtin_instance_create, self, other, {ex, ey, res::obj_isoExplosion});
  if (!IsLiveId(self, explosion)) return;
  SetBuiltinOf(self, explosion, g_variable_depth, BuiltinOf(figure, g_variable_depth) - 5);
  gm::SetSlotOf(explosion, kSlot_currentTile, gm::Slot(self, kSlot_currentTile));
  const double facing = gm::Slot(self, kSlot_Facing);
  gm::SetSlotOf(explosion, kSlot_Facing, facing);
  struct Look {
    int sprite;
    double xscale;
  };
  const Look looks[4] = {{res::spr_isoExplosionUL, 1},
                         {res::spr_isoExplosionUL, -1},
                         {res::spr_isoExplosionDL, -1},
                         {res::spr_isoExplosionDL, 1}};
  const int direction = DirectionIndex(facing);
  if (direction < 0) return;
  gm::Script(kEntry_ozl_Script_play_animation, self, other,
             {explosion, looks[direction].sprite, looks[direction].xscale, 0.25});
}

// Block 5: the kill marked by KillObject becomes dying.
void StartDying(CInstance* self, CInstance* other) {
  const double id = Id(self);
  const double roomSpeed = RoomSpeed(self);
  gm::Script(kEntry_ozl_Script_StopObjectSounds, self, other);
  const double deathSound = gm::Slot(self, kSlot_deathSound);
  if (!IsNoone(deathSound)) PlaySound(self, kNoone, deathSound, 200, 0, gm::Slot(self, kSlot_volume));
  if (gm::Truth(gm::Slot(self, kSlot_ExplodeOnDeath))) StartExplosion(self, other);

  gm::SetSlot(self, kSlot_DieOnNextUpdate, 0);
  gm::SetSlot(self, kSlot_currentState, kStateDying);
  gm::SetSlot(self, kSlot_stateTimer, roomSpeed);
  gm::SetSlot(self, kSlot_JumpVelocity, kDeathThrow);
  gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  const double tile = RefVar(self, kSlot_currentTile);
  if (!IsNoone(tile) && gm::Eq(gm::SlotOf(tile, kSlot_OwnedBy), id)) gm::SetSlotOf(tile, kSlot_OwnedBy, kNoone);

  if (IsHeroine(self)) {
    const double length = gm::CallReal(g_builtin_audio_sound_length, self, other, {res::mus_playerDeath}) - 1;
    const double seconds = Clamp(length, kShortestDeath, kLongestDeath);
    gm::Script(kEntry_ozl_Script_MusicRequestTrack, self, other, {res::mus_playerDeath});
    gm::Script(kEntry_ozl_Script_MusicRoomEnding, self, other);
    const double steps = std::max(1.0, seconds * roomSpeed);
    gm::SetSlot(self, kSlot_stateTimer, steps);
    SetGlobal(kGlobal_WaitingTimer, steps);
    gm::Script(kEntry_ozl_Script_XboxHandlePlayerDeath, self, other);
    gm::Call(g_builtin_analytics_event, self, other, {"Death"});
    const gm::Value roomName = gm::Call(g_builtin_room_get_name, self, other, {gm::Get(self, g_variable_room)});
    const std::string event = std::string(roomName.Text()) + "_Death";
    gm::Call(g_builtin_analytics_event, self, other, {event.c_str()});
  } else {
    SetGlobal(kGlobal_enemyRecentDeathCount, Global(kGlobal_enemyRecentDeathCount) + 1);
    SetGlobal(kGlobal_enemyRecentDeathTimer, roomSpeed * 0.5);
  }
}

// Block 6: the dying played out. Returns false when the event ends here.
bool PlayDying(CInstance* self, CInstance* other) {
  if (IsHeroine(self)) {
    const double timer = gm::Slot(self, kSlot_stateTimer) - 1;
    gm::SetSlot(self, kSlot_stateTimer, timer);
    if (gm::Le(timer, 0)) {
      gm::SetSlot(self, kSlot_stateTimer, 0);
      gm::Call(g_builtin_instance_create, self, other,
               {gm::Get(self, g_variable_view_xview, 0), gm::Get(self, g_variable_view_yview, 0), res::obj_deathMenu});
      return false;
    }
    return true;
  }
  // The child has set the dying animation; the actor goes once it has played to its last frame.
  // An actor that has lost its figure has nothing left to play.
  const double figure = RefVar(self, kSlot_isoObject);
  if (!IsNoone(figure) &&
      !gm::Ge(BuiltinOf(figure, g_variable_image_index), BuiltinOf(figure, g_variable_image_number) - 1)) {
    return true;
  }
  bool finish = true;
  if (gm::Truth(gm::Slot(self, kSlot_CanRegenerate)) &&
      gm::Script(kEntry_ozl_Script_GoToNearestRegen, self, other).True()) {
    finish = false;
  }
  if (finish) {
    const double bx = IsNoone(figure) ? gm::Slot(self, kSlot_isoX) : BuiltinOf(figure, g_variable_x);
    const double by = IsNoone(figure) ? gm::Slot(self, kSlot_isoY) : BuiltinOf(figure, g_variable_y);
    const double bonus = gm::CallReal(g_builtin_instance_create, self, other, {bx, by, res::obj_isoBonus});
    if (IsLiveId(self, bonus)) gm::SetSlotOf(bonus, kSlot_BonusValue, gm::Slot(self, kSlot_bonusValue));
    gm::SetSlot(self, kSlot_currentState, kStateDead);
    gm::Call(g_builtin_instance_destroy, self, other);
  }
  return true;
}

// Block 7.5: the decision and the move it starts.
void Decide(CInstance* self, CInstance* other) {
  gm::SetSlot(self, kSlot_DesiredFacing, gm::Slot(self, kSlot_Facing));
  gm::SetSlot(self, kSlot_DesiredMoveDirection, gm::Slot(self, kSlot_MoveDirection));
  gm::Call(g_builtin_event_user, self, other, {0});

  const double desired = gm::Slot(self, kSlot_DesiredMoveDirection);
  const double moveCount = gm::Slot(self, kSlot_MoveCount);
  const double tile = RefVar(self, kSlot_currentTile);
  if ((gm::Eq(moveCount, 0) || gm::Ne(desired, gm::Slot(self, kSlot_MoveDirection))) && !IsNoone(desired)) {
    gm::SetSlot(self, kSlot_MoveDirection, desired);
    gm::SetSlot(self, kSlot_Facing, desired);
    gm::SetSlot(self, kSlot_destinationTile, IsNoone(tile) ? kNoone : Neighbor(self, tile, DirectionIndex(desired)));
    gm::SetSlot(self, kSlot_previousTile, gm::Slot(self, kSlot_currentTile));
    gm::Script(kEntry_ozl_Script_SetupMoveToDestination, self, other);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  } else if (IsHeroine(self) && gm::Gt(moveCount, 0) && !IsNoone(tile) &&
             gm::Ne(gm::Slot(self, kSlot_destinationTile), tile) && IsNoone(desired) &&
             gm::Gt(gm::Slot(self, kSlot_JumpOffset), gm::Slot(self, kSlot_JumpInputLimit))) {
    // She let go in mid-move: she stops on the square she still owns.
    gm::SetSlot(self, kSlot_MoveCount, 0);
    gm::SetSlot(self, kSlot_JumpDelayTimer, 0);
    gm::SetSlot(self, kSlot_destinationTile, tile);
    gm::SetSlot(self, kSlot_DesiredMoveDirection, kNoone);
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  } else if (gm::Ne(gm::Slot(self, kSlot_DesiredFacing), gm::Slot(self, kSlot_Facing))) {
    gm::SetSlot(self, kSlot_Facing, gm::Slot(self, kSlot_DesiredFacing));
    gm::SetSlot(self, kSlot_UpdateAnimation, 1);
  }
  // A slide that the decision did not carry on ends here.
  if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateSliding) && gm::Eq(gm::Slot(self, kSlot_MoveCount), 0)) {
    KillObject(self, Id(self));
  }
}

// Block 7: a live actor's timers, move and decision.
void StepAlive(CInstance* self, CInstance* other) {
  if (gm::Gt(gm::Slot(self, kSlot_PickupCooldown), 0))
    gm::SetSlot(self, kSlot_PickupCooldown, gm::Slot(self, kSlot_PickupCooldown) - 1);
  const double timer = gm::Slot(self, kSlot_stateTimer);
  if (gm::Gt(timer, 0)) {
    if (gm::Eq(Global(kGlobal_WaitingTimer), 0)) gm::SetSlot(self, kSlot_stateTimer, timer - 1);
  } else {
    const double state = gm::Slot(self, kSlot_currentState);
    if (gm::Eq(state, kStateRegenerating) || gm::Eq(state, kStateEating)) {
      gm::SetSlot(self, kSlot_currentState, kStateIdle);
      gm::SetSlot(self, kSlot_UpdateAnimation, 1);
    }
  }
  if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateAttacked)) gm::SetSlot(self, kSlot_MoveCount, 0);

  gm::Script(kEntry_ozl_Script_UpdateMovement, self, other);
  UpdateIsoPosAndDepth(self);
  if (gm::Script(kEntry_ozl_Script_ObjectMayChooseAction, self, other).True()) {
    Decide(self, other);
  } else {
    UpdateIsoPosAndDepth(self);
  }
}

void UpdateVolume(CInstance* self) {
  const double room = Builtin(self, g_variable_room);
  double volume = gm::Slot(self, kSlot_volume);
  if (gm::Eq(room, rooms::kStory) || gm::Eq(room, rooms::kEnding)) {
    volume = kStoryVolume;
  } else if (gm::Gt(Global(kGlobal_WaitingTimer), 0)) {
    volume *= kWaitingDecay;
  } else {
    // A room without a heroine leaves every actor at the floor.
    const double heroine = LiveIdOrNoone(self, Global(kGlobal_PlayerID));
    if (IsNoone(heroine)) {
      volume = kQuietest;
    } else {
      const double dx = BuiltinOf(heroine, g_variable_x) - Builtin(self, g_variable_x);
      const double dy = BuiltinOf(heroine, g_variable_y) - Builtin(self, g_variable_y);
      const double v = (dx * dx + dy * dy) / kHearingRange;
      volume = Clamp(1 - Clamp(v * v, 0, 1), kQuietest, 1);
    }
  }
  gm::SetSlot(self, kSlot_volume, volume);
}

// A looped sound that plays while the actor is in one state on the ground.
void KeepLoop(CInstance* self, int soundSlot, int activeSlot, double state) {
  const double sound = gm::Slot(self, soundSlot);
  if (IsNoone(sound)) return;
  if (gm::Eq(gm::Slot(self, kSlot_currentState), state) && gm::Eq(gm::Slot(self, kSlot_JumpOffset), 0)) {
    gm::SetSlot(self, activeSlot,
                PlaySound(self, gm::Slot(self, activeSlot), sound, 10, 1, gm::Slot(self, kSlot_volume)));
  } else if (!IsNoone(gm::Slot(self, activeSlot))) {
    gm::Call(g_builtin_audio_stop_sound, self, self, {gm::Slot(self, activeSlot)});
    gm::SetSlot(self, activeSlot, kNoone);
  }
}

}  // namespace

void ozl_Object_obj_mapEnemy_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_mapEnemy_Step_0].name);
  gm::Call(g_builtin_event_inherited, self, other);
  if (MenuOpen(self)) return;

  const double perSixtieth = 60 / RoomSpeed(self);
  const double velocity = gm::Slot(self, kSlot_JumpVelocity) + Global(kGlobal_Gravity) * perSixtieth;
  gm::SetSlot(self, kSlot_JumpVelocity, velocity);
  gm::SetSlot(self, kSlot_JumpOffset, gm::Slot(self, kSlot_JumpOffset) + velocity * perSixtieth);
  // The dying heroine is not caught by the ground: she falls on below the board.
  if (gm::Gt(gm::Slot(self, kSlot_JumpOffset), 0) &&
      !(IsHeroine(self) && gm::Eq(gm::Slot(self, kSlot_currentState), kStateDying))) {
    PlayLanding(self);
    gm::SetSlot(self, kSlot_JumpOffset, 0);
    gm::SetSlot(self, kSlot_JumpVelocity, 0);
  }

  if (!IsNoone(RefVar(self, kSlot_CarriedBy))) {
    gm::SetSlot(self, kSlot_MoveCount, 0);
    gm::SetSlot(self, kSlot_JumpOffset, 0);
    gm::SetSlot(self, kSlot_JumpVelocity, 0);
    gm::SetSlot(self, kSlot_PickupCooldown, 5);
  } else if (gm::Truth(gm::Slot(self, kSlot_DieOnNextUpdate))) {
    StartDying(self, other);
  } else if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateDying)) {
    if (!PlayDying(self, other)) return;
  } else {
    StepAlive(self, other);
  }

  const double load = RefVar(self, kSlot_ObjectCarried);
  if (!IsNoone(load)) {
    gm::SetSlotOf(load, kSlot_destinationTile, gm::Slot(self, kSlot_currentTile));
    gm::SetSlotOf(load, kSlot_CarryHeightTarget, gm::Slot(self, kSlot_CarryHeight));
  }

  UpdateVolume(self);
  if (gm::Eq(gm::Slot(self, kSlot_currentState), kStateEating)) {
    PlaySound(self, gm::Slot(self, kSlot_activeEatingSound), res::snd_slugEating, 1, 0, gm::Slot(self, kSlot_volume));
  }
  KeepLoop(self, kSlot_walkingSound, kSlot_activeWalkingSound, kStateMoving);
  KeepLoop(self, kSlot_idleSound, kSlot_activeIdleSound, kStateIdle);
}
