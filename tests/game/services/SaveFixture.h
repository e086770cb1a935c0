#pragma once
// The saved-progress suites' ground: the game runs in a child on the null devices with a fresh
// save area; a body runs after the first frame in room 0 with the controller as self, calls the
// game's scripts, delivers the save-and-load events of the requests it made, and reports what it
// checked as text ("ok" when everything held).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Object/EventPasses.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "Support/LogCapture.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace save_test {

// What a body found wrong, one line each: what, expected, actual.
class Checks {
 public:
  template <typename T, typename U>
  void Eq(const std::string& what, const T& actual, const U& expected) {
    std::ostringstream a, e;
    a << actual;
    e << expected;
    if (a.str() != e.str()) m_failures += what + ": expected " + e.str() + ", got " + a.str() + "\n";
  }
  void True(const std::string& what, bool holds) {
    if (!holds) m_failures += what + ": does not hold\n";
  }
  std::string Report() const { return m_failures.empty() ? "ok" : m_failures; }

 private:
  std::string m_failures;
};

inline CInstance* Controller() { return GameRun_First(res::obj_gameGlobals); }

// A script of the game with the controller as self and other.
inline gm::Value Script(int entry, std::initializer_list<gm::Value> args = {}) {
  return gm::Script(entry, Controller(), Controller(), args);
}

// A built-in by name, as compiled code calls it.
inline gm::Value Builtin(const char* name, std::initializer_list<gm::Value> args = {}) {
  int id = -1;
  Code_Function_Find(name, &id);
  std::vector<gm::Value> values(args);
  std::vector<ScriptValue*> pointers;
  for (gm::Value& value : values) pointers.push_back(value.Raw());
  gm::Value result;
  VM_CallBuiltin(Controller(), Controller(), result.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}

inline gm::Value Global(int slot) { return gm::Value(gm::Global(slot)); }
inline void SetGlobal(int slot, const gm::Value& value) { gm::Put(gm::Global(slot), value); }

// A value as text: reals as %g, strings quoted, undefined as "undefined".
inline std::string Show(const gm::Value& value) {
  if (value.IsString()) return std::string("\"") + value.Text() + "\"";
  if (value.IsUndefined()) return "undefined";
  std::ostringstream out;
  out << value.Real();
  return out.str();
}

// An entry of one of the progress tables, shown.
inline std::string Entry(int table, const char* key) {
  return Show(Builtin("ds_map_find_value", {Global(table), key}));
}
inline void PutEntry(int table, const gm::Value& key, const gm::Value& value) {
  Builtin("ds_map_replace", {Global(table), key, value});
}
inline double TableSize(int table) { return Builtin("ds_map_size", {Global(table)}).Real(); }

// The controller's Create sets these up before anything reads them.
inline void StartLikeTheController() {
  SetGlobal(kGlobal_nextRoom, -1.0);
  SetGlobal(kGlobal_lastRoom, -1.0);
  SetGlobal(kGlobal_sfxVolume, 0.5);
  SetGlobal(kGlobal_Touchscreen, 0.0);
  SetGlobal(kGlobal_TouchscreenOption, 3.0);
  for (const int slot :
       {kGlobal_roomHighScore, kGlobal_roomHighStarCount, kGlobal_roomBestPoints, kGlobal_roomBestTime}) {
    SetGlobal(slot, 0.0);
  }
  Script(kEntry_ozl_Script_UserData_Initialize);
  Script(kEntry_ozl_Script_FileIO_Initialize);
  Script(kEntry_ozl_Script_XboxInitialize);
}

// One asynchronous pass as the step runs it, with the save-and-load events also handed to the
// file script (as the controller's event does).
inline void DeliverFileEvents() {
  Async_ProcessRequests([](int32_t event) {
    PerformAsyncEvent(event);
    if (event == 72) Script(kEntry_ozl_Script_FileIO_HandleAsyncEvent);
  });
}

// Everything both consoles said, one line after another.
inline std::string Said(const ConsoleRecorder& console) {
  std::string text;
  for (const auto* lines : {&console.RunnerLines(), &console.MessageLines()}) {
    for (const std::string& line : *lines) text += line;
  }
  return text;
}
inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The text of a map holding one entry.
inline std::string MapText(const gm::Value& key, const gm::Value& value) {
  const gm::Value map = Builtin("ds_map_create");
  Builtin("ds_map_add", {map, key, value});
  const std::string text = Builtin("ds_map_write", {map}).Text();
  Builtin("ds_map_destroy", {map});
  return text;
}

// A path of the save area, as the engine resolves it.
inline std::filesystem::path SaveArea(const char* name) {
  char path[kResolvedPathBytes];
  if (!LoadSave_ResolveSavePath(path, sizeof path, name)) return "<no save area>";
  return path;
}
inline std::filesystem::path SaveFile(const char* name = "game_save.sav") {
  return SaveArea("game_files_folder") / name;
}
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// Runs body in a child after the first frame of the linked game in room (the first room, or
// another entered from there); returns its report, and what the child said on standard error in
// errorsSaid when given.
inline std::string InGame(const std::function<std::string()>& body, int room = 0, std::string* errorsSaid = nullptr) {
  return GameRun_InChild(
      [&] {
        std::string report = "<body did not run>";
        GameRun_Play({}, [&](int frame) {
          if (GameRun_Room() != room) {
            GameRun_GoToRoom(room);
            return frame < 5;
          }
          report = body();
          return false;
        });
        return report;
      },
      errorsSaid);
}

}  // namespace save_test
