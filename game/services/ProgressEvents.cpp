// The player's statistics, computed from the saved tables on every platform, and the progress
// events and presence strings, which go out only for a console user.
#include <optional>
#include <string>
#include <utility>

#include "GameReferences.h"
#include "game/services/ServicesSupport.h"

namespace {

using services::CallTrue;
using services::GlobalValue;
using services::SetGlobal;

// Recomputes the player's totals from the star and score tables into globals, and turns moments of
// play into console events and presence strings. UpdateGameStats writes the total score, the
// completed rooms and the room count; XboxSendProgressEvent reads those globals, so the stats have
// to be computed before it runs. The level handlers resolve an event user and, where the event
// belongs to a room, a leaderboard index, and send no event when either is lacking. The built-in's
// answer goes only to the debug console, so a caller does not learn whether an event went out.
constexpr double kUnlockAfterCompleted = 3.0;

double Table(int global) { return gm::GlobalReal(global); }

// The user id of an event, noone when none may be sent.
gm::Value EventUser(CInstance* self, CInstance* other) {
  return gm::Script(kEntry_ozl_Script_XboxGetEventUserID, self, other);
}

// Asks for the index of the room being played now. Callers take a negative result as "no
// leaderboard", while 0 is a valid index.
double LeaderboardIndex(CInstance* self, CInstance* other) {
  return gm::Script(kEntry_ozl_Script_GetRoomLeaderboardIndex, self, other, {gm::Get(self, g_variable_room)}).Real();
}

// The counter runs in game steps, so dividing by the room's speed gives seconds: 90 ticks at speed
// 30 are 3 seconds.
double SecondsInRoom(CInstance* self) { return gm::GlobalReal(kGlobal_ticksInRoom) / gm::RoomSpeed(self); }

std::string Text(CInstance* self, CInstance* other, const gm::Value& value) {
  return services::TextOf(self, other, value);
}

// Who a level event goes to and on which leaderboard; nothing when none may be sent: off a
// console, without an event user, or in a room without a leaderboard.
struct LevelEventTarget {
  gm::Value user;
  double board;
};

// The platform test comes first, so off a console neither the user script nor the leaderboard
// script runs. A caller that gets a target can use both fields without further checks.
std::optional<LevelEventTarget> LevelTarget(CInstance* self, CInstance* other) {
  if (!services::OnConsole(self)) return std::nullopt;
  gm::Value user = EventUser(self, other);
  if (services::IsNoone(user)) return std::nullopt;
  const double board = LeaderboardIndex(self, other);
  if (!gm::Ge(board, 0.0)) return std::nullopt;
  return LevelEventTarget{std::move(user), board};
}

// Has no gate of its own: the handlers call it only after they have found an event user. The
// presence is set for the xboxUser global, not for the user id that the events carry.
void Presence(CInstance* self, CInstance* other, const char* presence) {
  const gm::Value r =
      gm::Call(g_builtin_xboxone_set_rich_presence, self, other, {GlobalValue(kGlobal_xboxUser), 1.0, presence});
  services::DebugMessage(self, other, "set_rich_presence=" + Text(self, other, r));
}

}  // namespace

// The totals build up in the globals themselves, so they are zeroed first; without that a second
// run would add to the first. Special rooms count neither as rooms nor as completed.
ScriptValue* ozl_Script_UpdateGameStats(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UpdateGameStats].name);
  SetGlobal(kGlobal_totalScore, 0.0);
  SetGlobal(kGlobal_roomsCompleted, 0.0);
  SetGlobal(kGlobal_roomsTotal, 0.0);
  // With no star entry at all the room count stays 0 too, although rooms exist.
  // XboxSendProgressEvent then reports a progress of 0.
  if (CallTrue(g_builtin_ds_map_empty, self, other, {Table(kGlobal_starTable)})) return result;
  const double first = gm::GetReal(self, g_variable_room_first);
  const double last = gm::GetReal(self, g_variable_room_last);
  // Room ids are walked as consecutive numbers, with the last room included.
  for (double room = first; gm::Le(room, last); room += 1.0) {
    if (services::ScriptTrue(kEntry_ozl_Script_IsSpecialRoom, self, other, {room})) continue;
    SetGlobal(kGlobal_roomsTotal, gm::GlobalReal(kGlobal_roomsTotal) + 1.0);
    const gm::Value name = services::RoomName(self, other, room);
    // True when the table has this room's name with a value above 0. The existence test comes
    // first, so the value is looked up only for a key that is there.
    const auto positive = [&](int table) {
      return CallTrue(g_builtin_ds_map_exists, self, other, {Table(table), name}) &&
             gm::Gt(gm::CallReal(g_builtin_ds_map_find_value, self, other, {Table(table), name}), 0.0);
    };
    // Stars decide completion: a room with a score but no stars adds nothing to the completed
    // rooms or to the total score.
    if (positive(kGlobal_starTable)) {
      SetGlobal(kGlobal_roomsCompleted, gm::GlobalReal(kGlobal_roomsCompleted) + 1.0);
      if (positive(kGlobal_scoreTable)) {
        // A reference to the global's own slot, so the addition changes the total in place.
        ScriptValue& total = gm::Global(kGlobal_totalScore);
        total += gm::Call(g_builtin_ds_map_find_value, self, other, {Table(kGlobal_scoreTable), name}).Get();
      }
    }
    // The count is the running one, so this takes effect from the third completed room onward.
    // With stars in rooms 2, 4 and 5, room 5 and each later ordinary room are unlocked here,
    // whether they have stars or not.
    if (gm::Ge(gm::GlobalReal(kGlobal_roomsCompleted), kUnlockAfterCompleted)) {
      gm::Call(g_builtin_ds_map_replace, self, other, {Table(kGlobal_unlockTable), name, 1.0});
    }
  }
  return result;
}

// Reports the kills gathered since the last upload and starts a new count. With no kills the timer
// is left as it is.
ScriptValue* ozl_Script_UploadMonsterDeathCount(CInstance* self, CInstance* other, ScriptValue* result, int,
                                                ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UploadMonsterDeathCount].name);
  if (!gm::Gt(gm::GlobalReal(kGlobal_enemyRecentDeathCount), 0.0)) return result;
  gm::Script(kEntry_ozl_Script_XboxHandleMonstorKills, self, other);
  // Must follow the script above, which reads this counter for its event. The count is cleared
  // even when that script sent nothing, so kills without an event user are not carried over.
  SetGlobal(kGlobal_enemyRecentDeathCount, 0.0);
  SetGlobal(kGlobal_enemyRecentDeathTimer, 0.0);
  return result;
}

// Needs a user but no leaderboard, since progress covers the whole game and not one room.
ScriptValue* ozl_Script_XboxSendProgressEvent(CInstance* self, CInstance* other, ScriptValue* result, int,
                                              ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxSendProgressEvent].name);
  const gm::Value user = EventUser(self, other);
  if (services::IsNoone(user)) return result;
  const double total = gm::GlobalReal(kGlobal_roomsTotal);
  double progress = 0.0;
  // Guards the division: the room count is 0 until UpdateGameStats has found a star entry.
  if (gm::Gt(total, 0.0)) {
    progress = gm::GlobalReal(kGlobal_roomsCompleted) / total;
    // Keeps the fraction from 0 to 1: 12 of 40 rooms give 0.3. The raw completed count is sent
    // beside it unclamped.
    progress = progress < 0.0 ? 0.0 : (progress > 1.0 ? 1.0 : progress);
  }
  const gm::Value r = gm::Call(g_builtin_xboxone_fire_event, self, other,
                               {"GameProgress", user, GlobalValue(kGlobal_xboxSessionID), progress,
                                GlobalValue(kGlobal_roomsCompleted), GlobalValue(kGlobal_totalScore)});
  services::DebugMessage(self, other,
                         "GameProgress sent: " + Text(self, other, progress) + ", result =" + Text(self, other, r));
  return result;
}

// Does not use LevelTarget, because the menu's presence must be set even when the room has no
// leaderboard. Only the LevelStart event depends on the index.
ScriptValue* ozl_Script_XboxHandleLevelStart(CInstance* self, CInstance* other, ScriptValue* result, int,
                                             ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleLevelStart].name);
  const gm::Value user = EventUser(self, other);
  if (services::IsNoone(user)) return result;
  if (gm::Eq(gm::GetReal(self, g_variable_room), rooms::kMainMenu)) Presence(self, other, "InMainMenu");
  const double board = LeaderboardIndex(self, other);
  if (gm::Ge(board, 0.0)) {
    const gm::Value r = gm::Call(g_builtin_xboxone_fire_event, self, other,
                                 {"LevelStart", user, GlobalValue(kGlobal_xboxSessionID), board});
    services::DebugMessage(self, other, "LevelStart event result =" + Text(self, other, r));
  }
  return result;
}

// Sends no event, only refreshes the presence, and only in a room with a leaderboard, so the
// menu's presence is not replaced by the level's.
ScriptValue* ozl_Script_XboxHandleLevelUpdate(CInstance* self, CInstance* other, ScriptValue* result, int,
                                              ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleLevelUpdate].name);
  if (services::IsNoone(EventUser(self, other))) return result;
  if (gm::Ge(LeaderboardIndex(self, other), 0.0)) Presence(self, other, "InLevel");
  return result;
}

// Sends the room's points, the elapsed seconds and the total score as they stand at the call, so
// the room's globals must not be reset before it. The presence changes after the event.
ScriptValue* ozl_Script_XboxHandleLevelFinish(CInstance* self, CInstance* other, ScriptValue* result, int,
                                              ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleLevelFinish].name);
  const std::optional<LevelEventTarget> target = LevelTarget(self, other);
  if (!target) return result;
  // The names refer to the fields inside target, which has to outlive their use.
  const auto& [user, board] = *target;
  const gm::Value r =
      gm::Call(g_builtin_xboxone_fire_event, self, other,
               {"LevelFinish", user, GlobalValue(kGlobal_xboxSessionID), board, GlobalValue(kGlobal_roomGamePoints),
                SecondsInRoom(self), GlobalValue(kGlobal_roomTotalScore)});
  services::DebugMessage(self, other,
                         "LevelFinish event (" + Text(self, other, board) + ") result =" + Text(self, other, r));
  Presence(self, other, "InLevelEnd");
  return result;
}

// Pausing needs only a user: the leaderboard is not asked for, so the presence also changes in a
// room without one.
ScriptValue* ozl_Script_XboxHandlePauseMenu(CInstance* self, CInstance* other, ScriptValue* result, int,
                                            ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandlePauseMenu].name);
  if (services::IsNoone(EventUser(self, other))) return result;
  Presence(self, other, "InPause");
  return result;
}

// The time sent is that of the attempt up to now, so this has to run before the room's tick
// counter starts again.
ScriptValue* ozl_Script_XboxHandlePlayerDeath(CInstance* self, CInstance* other, ScriptValue* result, int,
                                              ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandlePlayerDeath].name);
  const std::optional<LevelEventTarget> target = LevelTarget(self, other);
  if (!target) return result;
  const auto& [user, board] = *target;
  const gm::Value r = gm::Call(g_builtin_xboxone_fire_event, self, other,
                               {"PlayerDeath", user, GlobalValue(kGlobal_xboxSessionID), board, SecondsInRoom(self)});
  services::DebugMessage(self, other, "PlayerDeath event result =" + Text(self, other, r));
  return result;
}

// Carries only the user, the session and the leaderboard index; one call reports one rescue, with
// no count.
ScriptValue* ozl_Script_XboxHandleCatRescue(CInstance* self, CInstance* other, ScriptValue* result, int,
                                            ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleCatRescue].name);
  const std::optional<LevelEventTarget> target = LevelTarget(self, other);
  if (!target) return result;
  const auto& [user, board] = *target;
  const gm::Value r = gm::Call(g_builtin_xboxone_fire_event, self, other,
                               {"CatRescue", user, GlobalValue(kGlobal_xboxSessionID), board});
  services::DebugMessage(self, other, "CatRescue event result =" + Text(self, other, r));
  return result;
}

// Reads the kill count but does not clear it. UploadMonsterDeathCount does that afterwards, so a
// direct call leaves the same kills to be reported again.
ScriptValue* ozl_Script_XboxHandleMonstorKills(CInstance* self, CInstance* other, ScriptValue* result, int,
                                               ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_XboxHandleMonstorKills].name);
  const std::optional<LevelEventTarget> target = LevelTarget(self, other);
  if (!target) return result;
  const auto& [user, board] = *target;
  const gm::Value count = GlobalValue(kGlobal_enemyRecentDeathCount);
  const gm::Value r = gm::Call(g_builtin_xboxone_fire_event, self, other,
                               {"MonsterKill", user, GlobalValue(kGlobal_xboxSessionID), board, count});
  services::DebugMessage(self, other,
                         "MonsterKill event (" + Text(self, other, count) + ") result =" + Text(self, other, r));
  return result;
}
