#pragma once
// What the controller's suites share: scripts of the game run with the controller as self, test
// doubles of scripts that note who called them, built-in recorders installed before the game
// starts, and readers of global arrays.
#include <cstdio>
#include <initializer_list>
#include <map>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace controller_test {

// Calls of the scripts a run replaced with ScriptDouble: "<script> from <caller> in room <n>".
inline std::vector<std::string>& ScriptCalls() {
  static std::vector<std::string> calls;
  return calls;
}

template <int Entry>
ScriptValue* RecordScript(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  ScriptCalls().push_back(std::string(g_gameFunctions[Entry].name) + " from " + GameRun_Caller() + " in room " +
                          std::to_string(GameRun_Room()));
  return result;
}

// A table entry for GameRunOptions::entries: the script only notes its call.
template <int Entry>
std::pair<std::string, void*> ScriptDouble() {
  return {g_gameFunctions[Entry].name, reinterpret_cast<void*>(&RecordScript<Entry>)};
}

// The built-ins whose calls are recorded from the controller's Create on, so that the game's
// start is heard too.
inline std::vector<const char*>& RecordedFromStart() {
  static std::vector<const char*> names;
  return names;
}

inline void RecordThenCreate(CInstance* self, CInstance* other) {
  for (const char* name : RecordedFromStart()) GameRun_RecordCalls({name});
  const auto create = reinterpret_cast<void (*)(CInstance*, CInstance*)>(
      GameRun_OriginalEntry(g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Create_0].name));
  create(self, other);
}

// Options of a run that records the named built-ins from the controller's Create on.
inline GameRunOptions RecordingFromStart(std::initializer_list<const char*> names) {
  RecordedFromStart().assign(names);
  GameRunOptions options;
  options.entries.push_back(
      {g_gameFunctions[kEntry_ozl_Object_obj_gameGlobals_Create_0].name, reinterpret_cast<void*>(&RecordThenCreate)});
  return options;
}

inline CInstance* Controller() { return GameRun_First(res::obj_gameGlobals); }
inline CInstance* Music() { return GameRun_First(res::obj_gameMusic); }

// A script of the game run with the controller as self and other.
inline gm::Value RunScript(int entry, std::initializer_list<gm::Value> args = {}) {
  CInstance* self = Controller();
  return gm::Script(entry, self, self, args);
}

inline double GlobalAt(int slot, int index) { return gm::AtReal(*GameRun_Global(slot), index); }

// A value as the recorder prints it.
inline std::string Text(const gm::Value& value) {
  if (value.IsString()) return std::string("\"") + value.Text() + "\"";
  if (value.IsUndefined()) return "undefined";
  char number[64];
  std::snprintf(number, sizeof number, "%.10g", value.Real());
  return number;
}

// The calls recorded after frame origin, "+k: call" a line (k frames after it), with the text of
// voice put in place of its id (voice ids are the audio system's to number).
inline std::string CallsAfter(int origin, const std::string& voice = "", const std::string& as = "voice") {
  std::string out;
  for (const GameRunCall& call : GameRun_Calls()) {
    if (call.frame <= origin) continue;
    std::string text = call.text;
    if (!voice.empty()) {
      for (size_t at; (at = text.find(voice)) != std::string::npos;) text.replace(at, voice.size(), as);
    }
    out += "+" + std::to_string(call.frame - origin) + ": " + text + "\n";
  }
  return out;
}

// Voice ids named v1, v2 ... in the order they first appear in this process (voice ids are the
// audio system's to number).
inline std::string NameVoices(const std::string& text) {
  static std::map<std::string, std::string> names;
  const std::regex voice(R"(\b4\d{5}\b)");
  std::string out;
  auto at = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), voice), end; it != end; ++it) {
    out.append(at, text.cbegin() + it->position());
    const auto [name, added] = names.try_emplace(it->str(), "v" + std::to_string(names.size() + 1));
    out += name->second;
    at = text.cbegin() + it->position() + it->length();
  }
  out.append(at, text.cend());
  return out;
}

}  // namespace controller_test
