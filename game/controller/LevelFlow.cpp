// The controller's step: freezes everything while a menu is open, opens the pause menu, keeps
// the level clock and the shared looping voices, and carries a won level through its jingle,
// the next room's unlocking, the tally with stars and time bonus, the room's bests and the
// level-end menu or the ending.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "game/GameHelpers.h"
#include "game/RoomOrder.h"
#include "game/input/ControlBits.h"

class CInstance;

namespace {

constexpr double kConsolePlatform = 15;
// The shared looping voices are brought up to date every this many steps.
constexpr double kSharedSoundPeriod = 10;
constexpr int kSharedSoundSlots = 5;
// Milliseconds of the gain change of a shared voice.
constexpr double kSharedGainTime = 9;
// The heroine strikes her victory pose this many seconds before the jingle ends.
constexpr double kPoseLeadSeconds = 3;
// The jingle counts as at least 3 and at most 7 seconds.
constexpr double kShortestJingle = 3;
constexpr double kLongestJingle = 7;
// In the story rooms the heroine's visual this close to her camera target, in x and in y, ends
// the room.
constexpr double kStoryExitDistance = 64;
constexpr double kCatRescueBonus = 150;
constexpr double kCatRescueColour = 16711680;
// Points of time bonus per bloomed square per second.
constexpr double kTimeBonusFactor = 100;

double GlobalReal(int global) { return gm::GlobalReal(global); }
void SetGlobal(int global, const gm::Value& value) { gm::Put(gm::Global(global), value); }
bool IsRoom(double room, double which) { return gm::Eq(room, which); }

using gm::InstanceExists;
using gm::MenuOpen;
using gm::RoomSpeed;

void OpenMenu(CInstance* self, CInstance* other, int menu) {
  gm::Call(g_builtin_instance_create, self, other,
           {gm::Get(self, g_variable_view_xview, 0), gm::Get(self, g_variable_view_yview, 0), menu});
}

// A pause asked for by the player, by the platform or by the console opens the pause menu.
void HandlePauseRequest(CInstance* self, CInstance* other, double room) {
  if (IsRoom(room, rooms::kOpeningLogo) || IsRoom(room, rooms::kMainMenu)) return;
  const bool asked = (static_cast<int64_t>(GlobalReal(kGlobal_ControlChange)) & input::kBitPause) != 0 ||
                     gm::Call(g_builtin_os_is_paused, self, other).True() ||
                     gm::Script(kEntry_ozl_Script_XboxPaused, self, other).True();
  if (!asked) return;
  if (!MenuOpen(self)) OpenMenu(self, other, res::obj_pauseMenu);
  if (gm::Eq(gm::GetReal(self, g_variable_os_type), kConsolePlatform)) {
    const gm::Value presence = gm::Call(g_builtin_xboxone_set_rich_presence, self, other,
                                        {gm::Value(gm::Global(kGlobal_xboxUser)), 1, "InLevel"});
    const gm::Value text = gm::Call(g_builtin_string, self, other, {presence});
    const std::string line = std::string("set_rich_presence=") + text.Text();
    gm::Call(g_builtin_show_debug_message, self, other, {line.c_str()});
  }
}

// Waiting steps do not count on the level clock.
void RunClock() {
  ScriptValue& waiting = gm::Global(kGlobal_WaitingTimer);
  if (gm::Gt(gm::Real(waiting), 0)) {
    gm::Put(waiting, gm::Real(waiting) - 1);
    if (gm::Le(gm::Real(waiting), 0)) gm::Put(waiting, 0.0);
  } else {
    ScriptValue& ticks = gm::Global(kGlobal_ticksInRoom);
    gm::Put(ticks, gm::Real(ticks) + 1);
  }
}

// A shared voice nobody asked for during the last period falls silent; the others take the
// loudness asked for.
void UpdateSharedVoices(CInstance* self, CInstance* other) {
  ScriptValue& counter = gm::Self(self, kSlot_sharedAudioCounter);
  gm::Put(counter, gm::Real(counter) - 1);
  if (gm::Gt(gm::Real(counter), 0)) return;
  gm::Put(counter, kSharedSoundPeriod);
  ScriptValue& assets = gm::Global(kGlobal_SharedAudioAsset);
  ScriptValue& voices = gm::Global(kGlobal_SharedAudioID);
  ScriptValue& requests = gm::Global(kGlobal_SharedAudioVolReq);
  for (int s = 0; s < kSharedSoundSlots; ++s) {
    if (gm::Eq(gm::AtReal(assets, s), gm::kNoone)) continue;
    const gm::Value voice = gm::At(voices, s);
    const double request = gm::AtReal(requests, s);
    if (gm::Gt(request, 0)) {
      if (gm::Call(g_builtin_audio_is_playing, self, other, {voice}).True()) {
        gm::Call(g_builtin_audio_sound_gain, self, other, {voice, request, kSharedGainTime});
      }
    } else if (!gm::Eq(voice.Real(), gm::kNoone)) {
      gm::Call(g_builtin_audio_stop_sound, self, other, {voice});
      gm::PutAt(voices, s, gm::kNoone);
    }
    gm::PutAt(requests, s, 0.0);
  }
}

void StrikePose(double player) {
  const gm::Value victory(gm::Global(kGlobal_stateVictory));
  gm::SetSlotOf(player, kSlot_Facing, 3.0);
  gm::SetSlotOf(player, kSlot_currentState, victory);
  gm::SetSlotOf(player, kSlot_desiredState, victory);
  gm::SetSlotOf(player, kSlot_UpdateAnimation, 1.0);
  gm::SetSlotOf(player, kSlot_MoveCount, 0.0);
}

// The jingle plays out; in its last seconds the heroine poses, and at its end the level-end
// menu opens, or the game moves to the main menu or the ending.
void RunJingle(CInstance* self, CInstance* other, double room) {
  ScriptValue& countdown = gm::Self(self, kSlot_musicCountdownTimer);
  if (!gm::Gt(gm::Real(countdown), 0)) return;
  gm::Put(countdown, gm::Real(countdown) - 1);
  const double player = GlobalReal(kGlobal_PlayerID);
  if (gm::Le(gm::Real(countdown), RoomSpeed(self) * kPoseLeadSeconds) && gm::Truth(GlobalReal(kGlobal_ExitTriggered)) &&
      !gm::Eq(player, gm::kNoone) && InstanceExists(self, other, player) &&
      !gm::Eq(gm::SlotOf(player, kSlot_currentState), GlobalReal(kGlobal_stateVictory))) {
    StrikePose(player);
  }
  if (!gm::Le(gm::Real(countdown), 0)) return;
  gm::Put(countdown, 0.0);
  gm::Call(g_builtin_audio_stop_all, self, other);
  if (IsRoom(room, rooms::kStory) || IsRoom(room, rooms::kEnding)) {
    if (IsRoom(room, rooms::kEnding)) SetGlobal(kGlobal_endingViewed, 1.0);
    gm::Call(g_builtin_room_goto, self, other, {rooms::kMainMenu});
  } else if (!gm::Eq(GlobalReal(kGlobal_roomsCompleted), GlobalReal(kGlobal_roomsTotal)) ||
             gm::Truth(GlobalReal(kGlobal_endingViewed))) {
    if (!MenuOpen(self)) OpenMenu(self, other, res::obj_LevelEndMenu);
  } else {
    gm::Call(g_builtin_room_goto, self, other, {rooms::kEnding});
  }
}

// A cat carried into the exit earns its bonus before the points are taken.
void RescueCat(CInstance* self, CInstance* other, double player) {
  const double carried = gm::SlotOf(player, kSlot_ObjectCarried);
  if (!InstanceExists(self, other, carried) ||
      !gm::Eq(gm::GetOn(carried, g_variable_object_index).Real(), res::obj_mapCat)) {
    return;
  }
  gm::Script(kEntry_ozl_Script_XboxHandleCatRescue, self, other);
  gm::Script(kEntry_ozl_Script_PlaySound, self, other,
             {gm::kNoone, res::snd_fruitPickup, 200, 0, gm::Value(gm::Global(kGlobal_sfxVolume))});
  const double visual = gm::SlotOf(carried, kSlot_isoObject);
  const double bonus =
      gm::CallReal(g_builtin_instance_create, self, other,
                   {gm::GetOn(visual, g_variable_x), gm::GetOn(visual, g_variable_y), res::obj_isoBonus});
  if (!InstanceExists(self, other, bonus)) return;
  gm::SetSlotOf(bonus, kSlot_BonusValue, kCatRescueBonus);
  gm::SetSlotOf(bonus, kSlot_color, kCatRescueColour);
  gm::With(bonus, self, other, [](CInstance* popup, CInstance* controller) {
    gm::Call(g_builtin_event_perform, popup, controller, {3, 0});
  });
}

void SettleHeroine(CInstance* self, CInstance* other, double player) {
  RescueCat(self, other, player);
  gm::Script(kEntry_ozl_Script_DropAnythingCarried, self, other, {player});
  const gm::Value idle(gm::Global(kGlobal_stateIdle));
  gm::SetSlotOf(player, kSlot_Facing, 3.0);
  gm::SetSlotOf(player, kSlot_currentState, idle);
  gm::SetSlotOf(player, kSlot_desiredState, idle);
  gm::SetSlotOf(player, kSlot_UpdateAnimation, 1.0);
  gm::SetSlotOf(player, kSlot_MoveCount, 0.0);
  const double exit =
      gm::CallReal(g_builtin_instance_nearest, self, other,
                   {gm::GetOn(player, g_variable_x), gm::GetOn(player, g_variable_y), res::obj_exitSquare});
  if (InstanceExists(self, other, exit)) {
    gm::SetSlotOf(player, kSlot_currentTile, exit);
    gm::SetSlotOf(player, kSlot_previousTile, exit);
    gm::SetSlotOf(player, kSlot_destinationTile, exit);
  }
}

// The next level in the room order is unlocked (once the save layer has made its table); past the
// last one the game returns to the menu.
void UnlockNextRoom(CInstance* self, CInstance* other, double room) {
  SetGlobal(kGlobal_lastRoom, room);
  double next = gm::CallReal(g_builtin_room_next, self, other, {room});
  while (gm::Call(g_builtin_room_exists, self, other, {next}).True() &&
         gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {next}).True()) {
    next = gm::CallReal(g_builtin_room_next, self, other, {next});
  }
  if (gm::Eq(next, -1) || !gm::Call(g_builtin_room_exists, self, other, {next}).True()) next = rooms::kMainMenu;
  SetGlobal(kGlobal_nextRoom, next);
  const gm::Value name = gm::Call(g_builtin_room_get_name, self, other, {next});
  const gm::Value unlocked(gm::Global(kGlobal_unlockTable));
  if (unlocked.IsNumber()) gm::Call(g_builtin_ds_map_replace, self, other, {unlocked, name, 1});
}

// Points against the thresholds give the stars; only three stars earn the time bonus, 100
// points for each square bloomed per second of play.
void Tally(CInstance* self, CInstance* other, double room) {
  if (gm::Script(kEntry_ozl_Script_IsSpecialRoom, self, other, {room}).True()) {
    for (const int global :
         {kGlobal_roomGamePoints, kGlobal_roomHighScore, kGlobal_roomHighStarCount, kGlobal_roomStarCount,
          kGlobal_roomTimeBonus, kGlobal_roomBestPoints, kGlobal_roomBestTime}) {
      SetGlobal(global, 0.0);
    }
    return;
  }
  const gm::Value points = gm::Get(self, g_variable_score);
  SetGlobal(kGlobal_roomGamePoints, points);
  SetGlobal(kGlobal_roomStarCount, 1.0);
  SetGlobal(kGlobal_roomTimeBonus, 0.0);
  SetGlobal(kGlobal_roomPreviousBest, gm::Value(gm::Global(kGlobal_roomHighScore)));
  const double total = GlobalReal(kGlobal_mapSquaresTotal);
  const double ticks = GlobalReal(kGlobal_ticksInRoom);
  double scale = 0;
  if (gm::Gt(total, 0) && gm::Gt(ticks, 0)) scale = total * RoomSpeed(self) / ticks;
  gm::SetSlot(self, kSlot_timeBonusScale, scale);
  if (gm::Lt(points.Real(), GlobalReal(kGlobal_threeStarScore))) {
    if (gm::Ge(points.Real(), GlobalReal(kGlobal_twoStarScore))) SetGlobal(kGlobal_roomStarCount, 2.0);
  } else {
    SetGlobal(kGlobal_roomStarCount, 3.0);
    SetGlobal(kGlobal_roomTimeBonus, std::floor(kTimeBonusFactor * scale));
  }
  const double sum = points.Real() + GlobalReal(kGlobal_roomTimeBonus);
  SetGlobal(kGlobal_roomTotalScore, sum);
  if (gm::Ge(sum, GlobalReal(kGlobal_roomHighScore))) {
    SetGlobal(kGlobal_roomHighScore, sum);
    SetGlobal(kGlobal_roomHighStarCount, gm::Value(gm::Global(kGlobal_roomStarCount)));
    SetGlobal(kGlobal_roomBestPoints, points);
    SetGlobal(kGlobal_roomBestTime, ticks);
  }
}

// The jingle's length in seconds, held to 3..7; without audio the length is no number and
// counts as 0, so the shortest.
double JingleSeconds(CInstance* self, CInstance* other) {
  const gm::Value length = gm::Call(g_builtin_audio_sound_length, self, other, {res::mus_endingJingle});
  return std::clamp(length.IsReal() ? length.Real() : 0.0, kShortestJingle, kLongestJingle);
}

void RunVictory(CInstance* self, CInstance* other, double room) {
  gm::Script(kEntry_ozl_Script_UploadMonsterDeathCount, self, other);
  const double steps = JingleSeconds(self, other) * RoomSpeed(self);
  gm::SetSlot(self, kSlot_musicCountdownTimer, steps);
  gm::Script(kEntry_ozl_Script_MusicRequestTrack, self, other, {res::mus_endingJingle});
  gm::Script(kEntry_ozl_Script_MusicRoomEnding, self, other);
  SetGlobal(kGlobal_WaitingTimer, steps * 2);
  const double player = GlobalReal(kGlobal_PlayerID);
  if (!gm::Eq(player, gm::kNoone) && InstanceExists(self, other, player)) SettleHeroine(self, other, player);
  UnlockNextRoom(self, other, room);
  Tally(self, other, room);
  gm::Script(kEntry_ozl_Script_UserData_OutputFile, self, other);
  gm::Script(kEntry_ozl_Script_XboxHandleLevelFinish, self, other);
  gm::Script(kEntry_ozl_Script_XboxSendProgressEvent, self, other);
  gm::Call(g_builtin_analytics_event, self, other, {"RoomCompleted"});
  const gm::Value name = gm::Call(g_builtin_room_get_name, self, other, {room});
  const std::string completed = std::string(name.Text()) + "_Complete";
  gm::Call(g_builtin_analytics_event, self, other, {completed.c_str()});
}

void CountDownToZero(int global) {
  ScriptValue& timer = gm::Global(global);
  if (!gm::Gt(gm::Real(timer), 0)) return;
  gm::Put(timer, gm::Real(timer) - 1);
  if (gm::Le(gm::Real(timer), 0)) gm::Put(timer, 0.0);
}

}  // namespace

void ozl_Object_obj_gameGlobals_Step_0(CInstance* self, CInstance* other) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Step_0].name);
  gm::Script(kEntry_ozl_Script_XboxUpdate, self, other);
  if (MenuOpen(self)) {
    SetGlobal(kGlobal_NotificationTimer, RoomSpeed(self));
    return;
  }
  const double room = gm::GetReal(self, g_variable_room);
  HandlePauseRequest(self, other, room);
  if (IsRoom(room, rooms::kOpeningLogo) || IsRoom(room, rooms::kMainMenu)) return;

  RunClock();
  ScriptValue& notification = gm::Global(kGlobal_NotificationTimer);
  gm::Put(notification, gm::Real(notification) - 1);
  if (gm::Lt(gm::Real(notification), 0)) {
    gm::Put(notification, RoomSpeed(self) * 60);
    gm::Script(kEntry_ozl_Script_XboxHandleLevelUpdate, self, other);
  }
  UpdateSharedVoices(self, other);
  RunJingle(self, other, room);

  const double player = GlobalReal(kGlobal_PlayerID);
  if ((IsRoom(room, rooms::kStory) || IsRoom(room, rooms::kEnding)) && gm::Le(GlobalReal(kGlobal_WaitingTimer), 0) &&
      InstanceExists(self, other, player)) {
    const double target = gm::SlotOf(player, kSlot_cameraTarget);
    const double dx = std::abs(gm::SlotOf(player, kSlot_isoX) - gm::GetOn(target, g_variable_x).Real());
    const double dy = std::abs(gm::SlotOf(player, kSlot_isoY) - gm::GetOn(target, g_variable_y).Real());
    if (gm::Lt(dx, kStoryExitDistance) && gm::Lt(dy, kStoryExitDistance)) SetGlobal(kGlobal_ExitTriggered, 1.0);
  }

  if (gm::Value(gm::Global(kGlobal_ExitTriggered)).Int() > 0 && gm::Le(GlobalReal(kGlobal_WaitingTimer), 0)) {
    RunVictory(self, other, room);
  } else if (gm::Gt(GlobalReal(kGlobal_enemyRecentDeathCount), 0)) {
    ScriptValue& timer = gm::Global(kGlobal_enemyRecentDeathTimer);
    gm::Put(timer, gm::Real(timer) - 1);
    if (gm::Le(gm::Real(timer), 0)) gm::Script(kEntry_ozl_Script_UploadMonsterDeathCount, self, other);
  }
  CountDownToZero(kGlobal_SoundTimerBloom);
  CountDownToZero(kGlobal_SoundTimerUnBloom);
}
