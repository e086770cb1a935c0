// The saved progress: six tables of best results, unlocks and settings, their defaults and checks,
// and the INI text they are saved as. The file transfer is FileIO.cpp's.
#include <cmath>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "GameReferences.h"
#include "game/services/ServicesSupport.h"

namespace {

using services::CallTrue;
using services::GlobalValue;
using services::ScriptTrue;
using services::SetGlobal;

// The six tables in the order the saved text is read, with their keys in the section "game".
struct SavedTable {
  // The slot of a global that holds a map's id, not the map itself. The id exists only after
  // UserData_Initialize has run.
  int global;
  // Both the writer and the reader of the saved text take the key from here, so changing one makes
  // that table missing in texts already saved.
  const char* key;
};
// ParseSavedDataString indexes its own arrays by the position in this list, and
// CreateSavedDataString walks it to write, so a table added here is both saved and loaded.
// Initialize, Reset and the legacy reader have lists of their own.
constexpr SavedTable kSavedTables[] = {
    {kGlobal_pointsTable, "pointsTableString"}, {kGlobal_timeTable, "timeTableString"},
    {kGlobal_scoreTable, "scoreTableString"},   {kGlobal_starTable, "starTableString"},
    {kGlobal_unlockTable, "unlockTableString"}, {kGlobal_variableTable, "variablesTableString"},
};
constexpr const char* kSection = "game";
constexpr const char* kLegacyFile = "\\high_scores.txt";
constexpr double kStarsMax = 3.0;
constexpr double kTouchNone = 3.0;
constexpr double kTouchLeft = 1.0;
constexpr double kControlVersion = 3.0;
// The version assumed for a text that does not name one. It has to stay below kControlVersion, or
// the migration in ProcessTables would not run for such a text.
constexpr double kControlVersionUnsaved = 2.0;
constexpr double kDefaultSfxVolume = 0.5;
constexpr double kDefaultMusicVolume = 0.6;
constexpr double kLoadWaitSeconds = 10.0;

double Table(int global) { return gm::GlobalReal(global); }

bool MapEmpty(CInstance* self, CInstance* other, int table) {
  return CallTrue(g_builtin_ds_map_empty, self, other, {Table(table)});
}
bool MapHas(CInstance* self, CInstance* other, int table, const gm::Value& key) {
  return CallTrue(g_builtin_ds_map_exists, self, other, {Table(table), key});
}
gm::Value MapFind(CInstance* self, CInstance* other, int table, const gm::Value& key) {
  return gm::Call(g_builtin_ds_map_find_value, self, other, {Table(table), key});
}
// Adds the key when it is missing and overwrites it otherwise, so callers need not test for it
// first.
void MapReplace(CInstance* self, CInstance* other, int table, const gm::Value& key, const gm::Value& value) {
  gm::Call(g_builtin_ds_map_replace, self, other, {Table(table), key, value});
}
void MapClear(CInstance* self, CInstance* other, int table) {
  gm::Call(g_builtin_ds_map_clear, self, other, {Table(table)});
}

bool IsSpecialRoom(CInstance* self, CInstance* other, double room) {
  return ScriptTrue(kEntry_ozl_Script_IsSpecialRoom, self, other, {room});
}
bool RoomExists(CInstance* self, CInstance* other, double room) {
  return CallTrue(g_builtin_room_exists, self, other, {room});
}
// For example, -0.2 becomes 0, 1.5 becomes 1 and 0.6 stays.
double Clamp01(double value) { return value < 0.0 ? 0.0 : (value > 1.0 ? 1.0 : value); }

// The key is the room's name, as in the star and score tables, and not its id.
void Unlock(CInstance* self, CInstance* other, double room) {
  MapReplace(self, other, kGlobal_unlockTable, services::RoomName(self, other, room), 1.0);
}

// Entries read from a file are untrusted: the menus make frames and star counts of them, where a
// text stops the game. An entry whose key is not a text or whose value is not a finite real is
// dropped, and named once; star counts are whole numbers from 0 to 3. The walk starts again
// after each drop, since a walk by key may lose its place at a key that is not a text.
void DropUntrustedEntries(CInstance* self, CInstance* other, double map, const std::string& source,
                          const char* tableKey, bool stars) {
  const auto size = [&] { return gm::CallReal(g_builtin_ds_map_size, self, other, {map}); };
  // Each further pass starts only after a drop that made the map smaller, so the loop ends. With
  // five entries and the third one bad, it is deleted and the walk begins again over four.
  for (bool dropped = true; dropped;) {
    dropped = false;
    const double count = size();
    gm::Value key = gm::Call(g_builtin_ds_map_find_first, self, other, {map});
    for (double i = 0; i < count && !dropped; ++i) {
      const gm::Value value = gm::Call(g_builtin_ds_map_find_value, self, other, {map, key});
      // The kind is tested before the number is read. The finite test is needed as well, because
      // an infinity or a NaN is also a real.
      if (key.IsString() && value.IsReal() && std::isfinite(value.Real())) {
        key = gm::Call(g_builtin_ds_map_find_next, self, other, {map, key});
        continue;
      }
      services::WarnMessage(
          self, other,
          "Saved progress: [" + source + "] " + tableKey + ": dropped the entry \"" +
              services::TextOf(self, other, key) +
              (key.IsString() ? "\": its value is not a finite number" : "\": its key is not a text"));
      gm::Call(g_builtin_ds_map_delete, self, other, {map, key});
      // Checks that the deletion took effect. If the size has not gone down, the same entry would
      // be met on each pass and the loop would not end, so the whole table is given up.
      if (!gm::Lt(size(), count)) {
        // An entry that cannot be named cannot be dropped: none of the table is kept.
        services::WarnMessage(self, other, "Saved progress: [" + source + "] " + tableKey + ": not kept");
        gm::Call(g_builtin_ds_map_clear, self, other, {map});
        return;
      }
      dropped = true;
    }
  }
  // The other tables hold scores, times and settings, for which no common range exists here.
  if (!stars) return;
  // The corrected counts are gathered first and written back after the walk, so the map does not
  // change while it is being walked by key.
  std::vector<std::pair<gm::Value, double>> counts;
  const double count = size();
  gm::Value key = gm::Call(g_builtin_ds_map_find_first, self, other, {map});
  for (double i = 0; i < count; ++i) {
    // Each value left is a finite real by now, so rounding down and clamping are enough: 2.7
    // becomes 2, -1 becomes 0 and 7 becomes 3.
    const double stored = std::floor(gm::CallReal(g_builtin_ds_map_find_value, self, other, {map, key}));
    counts.emplace_back(key, stored < 0.0 ? 0.0 : (stored > kStarsMax ? kStarsMax : stored));
    key = gm::Call(g_builtin_ds_map_find_next, self, other, {map, key});
  }
  for (const auto& [room, clamped] : counts) gm::Call(g_builtin_ds_map_replace, self, other, {map, room, clamped});
}

bool IsStarTable(int global) { return global == kGlobal_starTable; }

// The legacy file's path: its name, "\\high_scores.txt", is a Windows path below the working
// directory, whose separator here is '/' (the working directory ends in one already).
std::string LegacyFilePath(CInstance* self) {
  // With "saves/" the leading backslash adds nothing, and with "saves" it becomes a '/'; both give
  // "saves/high_scores.txt". The test for an empty path keeps back() from being called on an empty
  // string.
  std::string path = gm::Get(self, g_variable_working_directory).Text();
  for (const char* c = kLegacyFile; *c; ++c) {
    if (*c != '\\') {
      path += *c;
    } else if (path.empty() || path.back() != '/') {
      path += '/';
    }
  }
  return path;
}

}  // namespace

// Creates the six maps and brings the globals to a playable state before any file is read. It does
// not destroy maps made earlier, so it is meant to run once, before anything else here uses a
// table.
ScriptValue* ozl_Script_UserData_Initialize(CInstance* self, CInstance* other, ScriptValue* result, int,
                                            ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_Initialize].name);
  for (const int table : {kGlobal_pointsTable, kGlobal_timeTable, kGlobal_scoreTable, kGlobal_starTable,
                          kGlobal_unlockTable, kGlobal_variableTable}) {
    SetGlobal(table, gm::Call(g_builtin_ds_map_create, self, other));
  }
  for (const int statistic : {kGlobal_totalScore, kGlobal_roomsCompleted, kGlobal_roomsTotal, kGlobal_endingViewed}) {
    SetGlobal(statistic, 0.0);
  }
  // The maps must exist before these two calls, since Reset clears them and ProcessTables reads
  // them. With empty tables ProcessTables supplies the defaults, and it skips the statistics
  // because the data is not ready yet.
  gm::Script(kEntry_ozl_Script_UserData_Reset, self, other);
  gm::Script(kEntry_ozl_Script_UserData_ProcessTables, self, other);
  return result;
}

// Returns to the state before a load: with the ready and requested flags at 0, the next
// ProcessLoad starts a new one. The maps are emptied but kept, so their ids stay valid.
ScriptValue* ozl_Script_UserData_Reset(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_Reset].name);
  SetGlobal(kGlobal_scoreTableRequested, 0.0);
  SetGlobal(kGlobal_scoreTableRequestResult, gm::kNoone);
  SetGlobal(kGlobal_scoreTableRequestTimer, 0.0);
  SetGlobal(kGlobal_userDataReady, 0.0);
  SetGlobal(kGlobal_totalScore, 0.0);
  SetGlobal(kGlobal_FirstTimeMainMenu, 1.0);
  for (const int table : {kGlobal_scoreTable, kGlobal_starTable, kGlobal_pointsTable, kGlobal_timeTable,
                          kGlobal_unlockTable, kGlobal_variableTable}) {
    MapClear(self, other, table);
  }
  return result;
}

// The flag is set by ParseSavedDataString when a text was accepted, and by ProcessLoad when it
// gives up waiting for one.
ScriptValue* ozl_Script_UserData_IsReady(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_IsReady].name);
  return gm::Return(result, GlobalValue(kGlobal_userDataReady));
}

// A poll, to be called again until it returns 1. It starts the load, then waits for
// ParseSavedDataString to set the ready flag, or finishes without a text by falling back to the
// legacy file and the defaults.
ScriptValue* ozl_Script_UserData_ProcessLoad(CInstance* self, CInstance* other, ScriptValue* result, int,
                                             ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_ProcessLoad].name);
  if (ScriptTrue(kEntry_ozl_Script_UserData_IsReady, self, other)) {
    SetGlobal(kGlobal_scoreTableRequestTimer, 0.0);
    return gm::Return(result, 1.0);
  }
  // Counts calls and not seconds, so the limit below assumes one call per game step.
  SetGlobal(kGlobal_scoreTableRequestTimer, gm::GlobalReal(kGlobal_scoreTableRequestTimer) + 1.0);
  // A start that does not return 1 leaves the request flag at 0, so it is tried again on the next
  // call.
  if (gm::Eq(gm::GlobalReal(kGlobal_scoreTableRequested), 0.0)) {
    const gm::Value started = gm::Script(kEntry_ozl_Script_FileIO_BeginLoad, self, other);
    SetGlobal(kGlobal_scoreTableRequestResult, started);
    if (gm::Eq(started.Real(), 1.0)) SetGlobal(kGlobal_scoreTableRequested, 1.0);
  }
  // A load that has ended without a text is not waited for: the legacy file and the defaults
  // follow at once. A pending load is waited for; past ten seconds one that ends is not retried.
  const double loadState = gm::GlobalReal(kGlobal_fileLoadState);
  const bool loadFailed = gm::Eq(loadState, -1.0) || gm::Eq(loadState, -2.0);
  // At a room speed of 30 this is 300 steps, and the timer has to go past it, which happens on
  // call 301.
  const double waitSteps = gm::RoomSpeed(self) * kLoadWaitSeconds;
  // The fallback needs a load that was really started and is no longer pending. While a load id is
  // set, neither a failure state nor the time limit ends the wait.
  if (gm::Eq(gm::GlobalReal(kGlobal_scoreTableRequested), 1.0) && services::IsNoone(GlobalValue(kGlobal_fileLoadID)) &&
      (loadFailed || gm::Gt(gm::GlobalReal(kGlobal_scoreTableRequestTimer), waitSteps))) {
    // In load state 1 the legacy file is left alone and the tables keep what they hold.
    if (!gm::Eq(loadState, 1.0)) gm::Script(kEntry_ozl_Script_UserData_ReadLegacyFile, self, other);
    // Must be set before ProcessTables, which recomputes the statistics only when the data is
    // ready.
    SetGlobal(kGlobal_userDataReady, 1.0);
    gm::Script(kEntry_ozl_Script_UserData_ProcessTables, self, other);
  }
  // Returns 0 even on the call that has just made the data ready; the next call returns 1 and
  // clears the timer.
  return gm::Return(result, 0.0);
}

// Fills four tables from the first four lines of the old file, one table per line in the order of
// kLegacyTables. Without the file the tables stay untouched, and the points and time tables are
// not changed in either case.
ScriptValue* ozl_Script_UserData_ReadLegacyFile(CInstance* self, CInstance* other, ScriptValue* result, int,
                                                ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_ReadLegacyFile].name);
  const std::string path = LegacyFilePath(self);
  const double file = gm::CallReal(g_builtin_file_text_open_read, self, other, {path.c_str()});
  if (gm::Eq(file, -1.0) || gm::Eq(file, gm::kNoone)) return result;
  gm::Value lines[4];
  // Reading a string stops before the line's end, so readln is needed to reach the next line. All
  // four lines are taken before the file is closed.
  for (gm::Value& line : lines) {
    line = gm::Call(g_builtin_file_text_read_string, self, other, {file});
    gm::Call(g_builtin_file_text_readln, self, other, {file});
  }
  gm::Call(g_builtin_file_text_close, self, other, {file});
  const struct {
    int table;
    const char* name;
  } kLegacyTables[] = {{kGlobal_scoreTable, "scoreTable"},
                       {kGlobal_starTable, "starTable"},
                       {kGlobal_unlockTable, "unlockTable"},
                       {kGlobal_variableTable, "variableTable"}};
  for (int i = 0; i < 4; ++i) {
    // Empties the table first, so nothing from before is left beside the entries of the line.
    MapClear(self, other, kLegacyTables[i].table);
    gm::Call(g_builtin_ds_map_read, self, other, {Table(kLegacyTables[i].table), lines[i]});
    // The old file gets the same checks as a saved text, before anything uses its entries. The
    // path and the table's name serve only the warnings.
    DropUntrustedEntries(self, other, Table(kLegacyTables[i].table), path, kLegacyTables[i].name,
                         IsStarTable(kLegacyTables[i].table));
  }
  return result;
}

// Builds the path as ReadLegacyFile does, so it removes the file that one reads. It does not check
// whether the contents were taken over, so the caller must have saved them first.
ScriptValue* ozl_Script_UserData_DeleteLegacyFile(CInstance* self, CInstance* other, ScriptValue* result, int,
                                                  ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_DeleteLegacyFile].name);
  const std::string path = LegacyFilePath(self);
  if (CallTrue(g_builtin_file_exists, self, other, {path.c_str()})) {
    gm::Call(g_builtin_file_delete, self, other, {path.c_str()});
  }
  return result;
}

// Turns the tables into the globals the game runs on, filling gaps with defaults and adding
// unlocks. It runs on empty tables in Initialize and again when a load has ended, so it must cope
// with any key being absent. The order matters: later steps override the next room and the touch
// layout set by earlier ones.
ScriptValue* ozl_Script_UserData_ProcessTables(CInstance* self, CInstance* other, ScriptValue* result, int,
                                               ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_ProcessTables].name);
  const auto has = [&](const char* key) { return MapHas(self, other, kGlobal_variableTable, key); };
  // Used only behind a has() test on the same key.
  const auto setting = [&](const char* key) { return MapFind(self, other, kGlobal_variableTable, key); };
  const auto store = [&](const char* key, double value) { MapReplace(self, other, kGlobal_variableTable, key, value); };

  // First play.
  if (MapEmpty(self, other, kGlobal_scoreTable)) {
    // An empty score table is what counts as a first play; the other tables are not looked at.
    gm::Call(g_builtin_analytics_event, self, other, {"NewGame"});
    SetGlobal(kGlobal_FirstPlay, 1.0);
  } else {
    SetGlobal(kGlobal_FirstPlay, 0.0);
  }

  // Volumes.
  if (MapEmpty(self, other, kGlobal_variableTable)) {
    // The defaults are for a table without any entry. If it has entries but lacks a volume key,
    // that volume stays as it is.
    SetGlobal(kGlobal_TouchscreenOption, kTouchNone);
    SetGlobal(kGlobal_sfxVolume, kDefaultSfxVolume);
    gm::Script(kEntry_ozl_Script_MusicSetVolume, self, other, {kDefaultMusicVolume});
  } else {
    // Drop checks make sure of a finite number but not of its range, so a volume is brought into 0
    // to 1 here.
    if (has("sfxVolume")) SetGlobal(kGlobal_sfxVolume, Clamp01(setting("sfxVolume").Real()));
    if (has("musicVolume")) {
      gm::Script(kEntry_ozl_Script_MusicSetVolume, self, other, {Clamp01(setting("musicVolume").Real())});
    }
  }

  // The first level is always open.
  const double first = gm::GetReal(self, g_variable_room_first);
  // The last room's id is also the upper bound for the star search, the unlocks and the check of
  // the saved last room below.
  const double last = gm::GetReal(self, g_variable_room_last);
  // Finds the first ordinary room. If rooms 0 and 1 are special, room 2 is unlocked; if the search
  // reaches the last room, nothing is unlocked by this step.
  double level = first;
  while (gm::Lt(level, last) && IsSpecialRoom(self, other, level)) level += 1.0;
  if (gm::Lt(level, last)) Unlock(self, other, level);

  // The furthest room with stars, and the room after it.
  double furthest = first;
  // Without stars the furthest room stays the first one.
  if (!MapEmpty(self, other, kGlobal_starTable)) {
    // The walk does not stop at a gap, so the highest room with stars wins: stars in rooms 3 and 7
    // give 7.
    for (double room = first; gm::Le(room, last); room += 1.0) {
      const gm::Value name = services::RoomName(self, other, room);
      if (MapHas(self, other, kGlobal_starTable, name) &&
          gm::Gt(MapFind(self, other, kGlobal_starTable, name).Real(), 0.0)) {
        furthest = room;
      }
    }
  }
  // Opens one room beyond the player's progress: after stars in 7 this is the room that follows
  // it. When no such room exists, the furthest one stays.
  const double afterFurthest = gm::CallReal(g_builtin_room_next, self, other, {furthest});
  if (RoomExists(self, other, afterFurthest)) furthest = afterFurthest;
  // Keeps the unlock loop below within the game's room range.
  if (gm::Gt(furthest, last)) furthest = last;

  // Unlocks: everything up to it, and the front-end rooms and the first level.
  for (double room = first; gm::Le(room, furthest); room += 1.0) Unlock(self, other, room);
  // These are unlocked by name, whatever the progress, because the range above may not reach them.
  for (const char* name : {"StoryRoom", "EndingRoom", "opening_level", "VideoTrailer"}) {
    MapReplace(self, other, kGlobal_unlockTable, name, 1.0);
  }
  // A next room that exists is kept; only an invalid one is replaced by the furthest room. The
  // saved last room may still change it below.
  if (!RoomExists(self, other, gm::GlobalReal(kGlobal_nextRoom))) SetGlobal(kGlobal_nextRoom, furthest);

  // Restarts: only an older saved text holds them.
  if (has("restarts")) {
    gm::Set(self, g_variable_lives, setting("restarts"));
    const double lives = gm::GetReal(self, g_variable_lives);
    // A saved 5 becomes 4, while 0 or less becomes 3, so a spent count does not carry over.
    gm::Set(self, g_variable_lives, gm::Le(lives, 0.0) ? 3.0 : lives - 1.0);
  } else {
    gm::Set(self, g_variable_lives, gm::GetReal(self, g_variable_lives) - 1.0);
  }

  // Touch layout.
  if (has("touch")) {
    const double touch = setting("touch").Real();
    // Only layouts from 1 to 3 are accepted; a saved 0 or 7 becomes 3.
    SetGlobal(kGlobal_TouchscreenOption, gm::Ge(touch, 1.0) && gm::Le(touch, 3.0) ? touch : kTouchNone);
  } else {
    SetGlobal(kGlobal_TouchscreenOption, kTouchNone);
    // Also puts the default into the table, so the key is there on the next look.
    store("touch", kTouchNone);
  }

  // Control version and its migration.
  if (has("control_version")) {
    SetGlobal(kGlobal_lastControlVersion, setting("control_version"));
  } else {
    // A text without a version counts as version 2, which makes the migration below run.
    SetGlobal(kGlobal_lastControlVersion, kControlVersionUnsaved);
    store("control_version", kControlVersionUnsaved);
  }
  // Versions below 3 get the new touch default once. The table itself may keep the old number
  // until CreateSavedDataString writes 3 into it.
  if (gm::Lt(gm::GlobalReal(kGlobal_lastControlVersion), kControlVersion)) {
    SetGlobal(kGlobal_lastControlVersion, kControlVersion);
    // Replaces the layout read above, so it has to come after that step. A connected gamepad keeps
    // the player's earlier choice.
    if (gm::Ge(gm::GlobalReal(kGlobal_Touchscreen), 1.0) &&
        !ScriptTrue(kEntry_ozl_Script_GamepadConnected, self, other)) {
      SetGlobal(kGlobal_TouchscreenOption, kTouchLeft);
      store("touch", kTouchLeft);
    }
    // On a phone the left layout is set even with a gamepad. This reads os_type directly, so a
    // platform set through the console seam does not affect it.
    if (gm::Eq(gm::GetReal(self, g_variable_os_type), services::kOsPhone)) {
      SetGlobal(kGlobal_TouchscreenOption, kTouchLeft);
      store("touch", kTouchLeft);
    }
  }

  // The last level played, and the one the menu offers next.
  SetGlobal(kGlobal_lastRoom, gm::kNoone);
  if (has("lastRoom")) {
    // The saved number is used as a room id only if it is in range, exists and is not special. A
    // saved noone is negative and fails the range test, which leaves the last room at noone.
    const double room = setting("lastRoom").Real();
    if (gm::Ge(room, first) && gm::Le(room, last) && RoomExists(self, other, room) &&
        !IsSpecialRoom(self, other, room)) {
      SetGlobal(kGlobal_lastRoom, room);
      const double after = gm::CallReal(g_builtin_room_next, self, other, {room});
      // Offers the room after the last one played, in place of the furthest room. If that room is
      // special or does not exist, the earlier choice of next room stands.
      if (RoomExists(self, other, after) && !IsSpecialRoom(self, other, after)) SetGlobal(kGlobal_nextRoom, after);
    }
  }

  SetGlobal(kGlobal_endingViewed, 0.0);
  if (has("endingViewed")) SetGlobal(kGlobal_endingViewed, setting("endingViewed"));

  // Before the data is ready the statistics would describe empty tables, so they are left alone.
  if (ScriptTrue(kEntry_ozl_Script_UserData_IsReady, self, other)) {
    gm::Script(kEntry_ozl_Script_UpdateGameStats, self, other);
  }
  // Comes after the statistics, whose globals it sends.
  gm::Script(kEntry_ozl_Script_XboxSendProgressEvent, self, other);
  return result;
}

ScriptValue* ozl_Script_UserData_OutputFile(CInstance* self, CInstance* other, ScriptValue* result, int,
                                            ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_UserData_OutputFile].name);
  gm::Script(kEntry_ozl_Script_FileIO_BeginSave, self, other);
  return result;
}

// Writes the current room's bests and the settings into the tables, then returns all six tables as
// one INI text. It changes the tables as it goes, so it is more than a conversion.
ScriptValue* ozl_Script_CreateSavedDataString(CInstance* self, CInstance* other, ScriptValue* result, int,
                                              ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_CreateSavedDataString].name);
  const double room = gm::GetReal(self, g_variable_room);
  // Neither the main menu nor a missing room has results to record.
  if (!gm::Eq(room, rooms::kMainMenu) && !gm::Eq(room, gm::kNoone)) {
    const gm::Value name = services::RoomName(self, other, room);
    // The four values overwrite the stored ones without a comparison. The room's globals must
    // therefore already hold the best of old and new, or a weaker result would replace a better
    // one.
    MapReplace(self, other, kGlobal_scoreTable, name, GlobalValue(kGlobal_roomHighScore));
    MapReplace(self, other, kGlobal_starTable, name, GlobalValue(kGlobal_roomHighStarCount));
    MapReplace(self, other, kGlobal_pointsTable, name, GlobalValue(kGlobal_roomBestPoints));
    MapReplace(self, other, kGlobal_timeTable, name, GlobalValue(kGlobal_roomBestTime));
  }
  // Runs after the room's entries are in, so the current room counts, and before the tables are
  // written out, since it can add unlocks.
  gm::Script(kEntry_ozl_Script_UpdateGameStats, self, other);

  MapReplace(self, other, kGlobal_variableTable, "touch", GlobalValue(kGlobal_TouchscreenOption));
  // Writes the current version and not the one loaded, so the migration does not run again on this
  // text.
  MapReplace(self, other, kGlobal_variableTable, "control_version", kControlVersion);
  MapReplace(self, other, kGlobal_variableTable, "sfxVolume", GlobalValue(kGlobal_sfxVolume));
  MapReplace(self, other, kGlobal_variableTable, "musicVolume",
             gm::Script(kEntry_ozl_Script_MusicGetVolume, self, other));
  MapReplace(self, other, kGlobal_variableTable, "lastRoom", GlobalValue(kGlobal_lastRoom));
  MapReplace(self, other, kGlobal_variableTable, "endingViewed", GlobalValue(kGlobal_endingViewed));

  gm::Call(g_builtin_ini_open_from_string, self, other, {""});
  // One pass over the shared list: each map is turned into a string and stored under its key in
  // the one section.
  for (const SavedTable& table : kSavedTables) {
    const gm::Value text = gm::Call(g_builtin_ds_map_write, self, other, {Table(table.global)});
    gm::Call(g_builtin_ini_write_string, self, other, {kSection, table.key, text});
  }
  // The INI is built in memory, and closing it is what hands back the finished text.
  return gm::Return(result, gm::Call(g_builtin_ini_close, self, other));
}

// A saved file is untrusted: its text replaces the tables only when it has the section "game"
// and every value present reads back whole as a map; otherwise the tables stay as they are and
// the text is refused (the next save would otherwise overwrite the player's progress with
// nothing).
ScriptValue* ozl_Script_ParseSavedDataString(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                             ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_ParseSavedDataString].name);
  // The name is used only in the warnings; the text itself comes in as the first argument.
  const std::string file = gm::Value(gm::Global(kGlobal_fileSaveName)).Text();
  // Warns and gives the script result 0. It closes nothing, so whatever is open must be released
  // before it is called.
  const auto refuse = [&](const std::string& reason) {
    services::WarnMessage(self, other, "Saved progress: [" + file + "] not read: " + reason);
    return gm::Return(result, 0.0);
  };
  const gm::Value text = gm::Arg(argc, args, 0);
  // The kind is tested before the length. A text of a single character is refused too, since the
  // length has to be above 1.
  if (!text.IsString() || !gm::Gt(gm::CallReal(g_builtin_string_length, self, other, {text}), 1.0)) {
    return refuse("it holds no text");
  }

  gm::Call(g_builtin_ini_open_from_string, self, other, {text});
  const bool hasSection = CallTrue(g_builtin_ini_section_exists, self, other, {kSection});
  // Every present value is read on trial into one scratch map before any table changes.
  gm::Value values[std::size(kSavedTables)];
  // Remembers which keys the text had, because an absent key is no fault but empties its table
  // later.
  bool present[std::size(kSavedTables)] = {};
  std::string fault = hasSection ? "" : "it has no section \"game\"";
  // Serves only to learn whether a value can be read; its contents are not used, so all values can
  // share it.
  const double scratch = gm::CallReal(g_builtin_ds_map_create, self, other);
  // Stops at the first fault, so the warning names that one. Without the section the loop does not
  // start at all.
  for (size_t i = 0; i < std::size(kSavedTables) && fault.empty(); ++i) {
    present[i] = CallTrue(g_builtin_ini_key_exists, self, other, {kSection, kSavedTables[i].key});
    if (!present[i]) continue;
    values[i] = gm::Call(g_builtin_ini_read_string, self, other, {kSection, kSavedTables[i].key, ""});
    if (!CallTrue(g_builtin_ds_map_read, self, other, {scratch, values[i]})) {
      fault = std::string("the value of ") + kSavedTables[i].key + " is not a whole table";
    }
  }
  // The scratch map and the INI are released here, before the fault is looked at, so a refusal
  // leaves neither open.
  gm::Call(g_builtin_ds_map_destroy, self, other, {scratch});
  gm::Call(g_builtin_ini_close, self, other);
  if (!fault.empty()) return refuse(fault);

  for (size_t i = 0; i < std::size(kSavedTables); ++i) {
    const int table = kSavedTables[i].global;
    // A table the text does not have is emptied, so older progress in memory does not mix with the
    // loaded one.
    if (!present[i]) {
      MapClear(self, other, table);
      continue;
    }
    // The same value was read whole on the trial, so a fault in a later table can no longer leave
    // the tables half replaced.
    gm::Call(g_builtin_ds_map_read, self, other, {Table(table), values[i]});
    // A whole table can still hold entries of the wrong kind; they are removed before
    // ProcessTables reads numbers from it.
    DropUntrustedEntries(self, other, Table(table), file, kSavedTables[i].key, IsStarTable(table));
  }
  // Set before ProcessTables so that it recomputes the statistics. It also lets the next
  // ProcessLoad return 1.
  SetGlobal(kGlobal_userDataReady, 1.0);
  gm::Script(kEntry_ozl_Script_UserData_ProcessTables, self, other);
  return gm::Return(result, 1.0);
}
