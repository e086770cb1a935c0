#pragma once
// What the suites of the board's moving parts and the level loop share: the globals the board
// and the controller read (given the controller's first values when its Create has not set them),
// entering a fixture room for a fresh survey, finding a tile by its placed cell, playing actors
// by writing their variables, calling built-ins and recording their calls.
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/Variable.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace board_play {

constexpr double kNoone = -4.0;
constexpr int kTableCells = 256;

// Fixture rooms (tests/game/map/play/rooms).
enum Room : int {
  kOpeningLogo = 0,
  kMainMenu = 1,
  kStoryRoom = 3,
  kEndingRoom = 4,
  kOpeningLevel = 5,
  kExitRoom = 6,
  kFillerRoom = 7,
  kPowerRoom = 8,
  kEmptyRoom = 9,
  kTwoFruitRoom = 10,
  kFiveFruitRoom = 11,
  kLastRoom = 12,
};

// A built-in by name, with self the controller (other instances when asked); its result.
inline gm::Value CallBuiltin(const char* name, std::initializer_list<gm::Value> args, CInstance* self = nullptr);
inline double CallReal(const char* name, std::initializer_list<gm::Value> args, CInstance* self = nullptr) {
  return CallBuiltin(name, args, self).Real();
}

// Creates the controller (once), gives the globals these suites read the controller's first
// values where its Create has not set them and the save layer's tables where they are missing;
// then the test's own choices: no heroine, nothing pending.
inline void SetUpGlobals();

inline void PutGlobal(int slot, const gm::Value& value) { gm::Put(gm::Global(slot), value); }
inline double Global(int slot) { return GameRun_GlobalReal(slot); }

// The next room is surveyed afresh, as after the controller's Room End.
inline void EnterRoom(int room);

// The tile placed at board cell (c, r) of a board at (0, 0).
inline CInstance* TileAt(int c, int r);
inline double IdOf(CInstance* instance) { return instance ? GameRun_BuiltinReal(instance, "id") : kNoone; }

inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline double SlotAt(CInstance* instance, int slot, int index) {
  return gm::AtReal(*Variable_InstanceSlot(instance, slot), index);
}
inline void SetSlot(CInstance* instance, int slot, const gm::Value& value) {
  gm::Put(*Variable_InstanceSlot(instance, slot), value);
}
inline double Builtin(CInstance* instance, const char* name) { return GameRun_BuiltinReal(instance, name); }
inline void SetBuiltin(CInstance* instance, const char* name, double value);

inline std::string Num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// The actors, the hint writers and the tutorial pointer stand still in these suites, whether their own events are built
// or not: the tests play them by writing their variables. An actor starts at rest, as its own Create leaves it, since
// the controller's input reads whether the heroine is moving.
inline void StandInActors(GameRunOptions& options);

// Plays a fixture room in a child (actors standing in): the globals set up in the first room, then the room entered;
// step(k) runs after the room's k-th step (0: right after its Room Start, before any step) and
// returns false to end. The child's text (what step wrote into out) comes back.
inline std::string PlayRoom(int room, const std::function<bool(int step, std::string& out)>& step,
                            GameRunOptions options = {});

// From now on the named built-ins are recorded: each call keeps the frame it came in and its
// arguments read as reals (a string reads as its text in `text`); the built-in still runs.
struct Call {
  int frame;
  std::string name;
  std::vector<double> args;
  std::string text;
};
inline void Record(std::initializer_list<const char*> names);
inline const std::vector<Call>& Calls();
inline std::vector<Call> CallsOf(const std::string& name);
// The frame now running, as the recorder counts it (the callback sets it).
inline void SetFrame(int frame);

// ---- Definitions ----
namespace detail {

inline int g_frame = 0;
inline std::vector<Call> g_calls;

struct Recorder {
  std::string name;
  BuiltinFunctionBody original = nullptr;
};
constexpr int kRecorders = 16;
inline Recorder g_recorders[kRecorders];
inline int g_recordersUsed = 0;

template <int N>
void RecordingBody(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  Call call{g_frame, g_recorders[N].name, {}, {}};
  for (int i = 0; i < argc; ++i) {
    const uint32_t kind = args[i].Kind();
    if (kind == VALUE_STRING) {
      const char* text = ScriptValue_GetStringText(&args[i]);
      call.text += text ? text : "";
      call.args.push_back(0);
    } else {
      call.args.push_back(kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? 0.0 : ScriptValue_GetReal(&args[i]));
    }
  }
  g_calls.push_back(call);
  g_recorders[N].original(result, self, other, argc, args);
}

template <int... N>
constexpr std::array<BuiltinFunctionBody, sizeof...(N)> Bodies(std::integer_sequence<int, N...>) {
  return {RecordingBody<N>...};
}

inline CInstance* Controller() { return GameRun_First(res::obj_gameGlobals); }
inline CInstance* Heroine() { return GameRun_First(res::obj_mapPlayer); }

inline bool Defined(int slot) {
  const uint32_t kind = GameRun_Global(slot)->Kind();
  return kind != VALUE_UNDEFINED && kind != VALUE_UNSET;
}

inline void Default(int slot, const gm::Value& value) {
  if (!Defined(slot)) PutGlobal(slot, value);
}

}  // namespace detail
using namespace detail;

inline gm::Value CallBuiltin(const char* name, std::initializer_list<gm::Value> args, CInstance* self) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    std::fprintf(stderr, "no built-in %s\n", name);
    std::abort();
  }
  if (!self) self = Controller();
  std::vector<ScriptValue*> pointers;
  for (const gm::Value& arg : args) pointers.push_back(const_cast<ScriptValue*>(&arg.Get()));
  gm::Value result;
  VM_CallBuiltin(self, self, result.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
  return result;
}

inline void SetUpGlobals() {
  if (!Controller()) CallBuiltin("instance_create", {0, 0, res::obj_gameGlobals});
  if (CallBuiltin("array_length_1d", {gm::Value(gm::Global(kGlobal_tileTable))}).Int() != kTableCells) {
    for (int i = 0; i < kTableCells; ++i)
      gm::PutAt(gm::Global(kGlobal_tileTable), i, CallBuiltin("ds_list_create", {}));
    constexpr double kX[] = {-16, 0, 16, 0}, kY[] = {0, -16, 0, 16};
    for (int d = 0; d < 4; ++d) {
      gm::PutAt(gm::Global(kGlobal_xDir), d, kX[d]);
      gm::PutAt(gm::Global(kGlobal_yDir), d, kY[d]);
    }
    for (int s = 0; s < 5; ++s) {
      gm::PutAt(gm::Global(kGlobal_SharedAudioAsset), s, kNoone);
      gm::PutAt(gm::Global(kGlobal_SharedAudioID), s, kNoone);
      gm::PutAt(gm::Global(kGlobal_SharedAudioVolReq), s, 0.0);
    }
    PutGlobal(kGlobal_stateIdle, 0.0);
    PutGlobal(kGlobal_stateVictory, 14.0);
    PutGlobal(kGlobal_sfxVolume, 0.5);
    PutGlobal(kGlobal_ShowTips, 1.0);
    PutGlobal(kGlobal_Touchscreen, 0.0);
    PutGlobal(kGlobal_TouchscreenOption, 3.0);
    PutGlobal(kGlobal_nextRoom, -1.0);
    PutGlobal(kGlobal_lastRoom, -1.0);
    PutGlobal(kGlobal_roomHighScore, 0.0);
  }
  for (const int table :
       {kGlobal_scoreTable, kGlobal_starTable, kGlobal_pointsTable, kGlobal_timeTable, kGlobal_unlockTable}) {
    if (!Defined(table)) PutGlobal(table, CallBuiltin("ds_map_create", {}));
  }
  Default(kGlobal_roomsCompleted, 0.0);
  Default(kGlobal_roomsTotal, 8.0);
  Default(kGlobal_endingViewed, 0.0);
  PutGlobal(kGlobal_PlayerID, kNoone);
  PutGlobal(kGlobal_ExitTriggered, 0.0);
  PutGlobal(kGlobal_ControlChange, 0.0);
  PutGlobal(kGlobal_WaitingTimer, 0.0);
  PutGlobal(kGlobal_SoundTimerBloom, 0.0);
  PutGlobal(kGlobal_SoundTimerUnBloom, 0.0);
  PutGlobal(kGlobal_roomRestarted, 0.0);
  PutGlobal(kGlobal_enemyRecentDeathCount, 0.0);
  PutGlobal(kGlobal_MapOriginReady, 0.0);
}

inline void EnterRoom(int room) {
  PutGlobal(kGlobal_MapOriginReady, 0.0);
  GameRun_GoToRoom(room);
}

inline CInstance* TileAt(int c, int r) {
  for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
    if (GameRun_BuiltinReal(tile, "xstart") == 16.0 * c && GameRun_BuiltinReal(tile, "ystart") == 16.0 * r) return tile;
  }
  return nullptr;
}

inline void SetBuiltin(CInstance* instance, const char* name, double value) {
  ScriptValue real;
  real.i64 = 0;
  real.flags = 0;
  real.kind = VALUE_UNDEFINED;
  ScriptValue_SetReal(&real, value);
  Variable_SetValue(instance, Code_Variable_Find(name), INT32_MIN, &real);
}

inline void Record(std::initializer_list<const char*> names) {
  static constexpr auto kBodies = Bodies(std::make_integer_sequence<int, kRecorders>());
  for (const char* name : names) {
    int id = -1;
    if (!Code_Function_Find(name, &id) || g_recordersUsed == kRecorders) std::abort();
    Recorder& recorder = g_recorders[g_recordersUsed];
    recorder.name = name;
    Code_Function_GetInfo(id, nullptr, &recorder.original, nullptr);
    Code_Function_Replace(name, kBodies[static_cast<size_t>(g_recordersUsed++)]);
  }
}

inline const std::vector<Call>& Calls() { return g_calls; }

inline std::vector<Call> CallsOf(const std::string& name) {
  std::vector<Call> out;
  for (const Call& call : g_calls) {
    if (call.name == name) out.push_back(call);
  }
  return out;
}

inline void SetFrame(int frame) { g_frame = frame; }

inline void StillEvent(CInstance*, CInstance*) {}
inline void AtRestCreate(CInstance* self, CInstance*) { SetSlot(self, kSlot_MoveCount, 0.0); }

inline void StandInActors(GameRunOptions& options) {
  const std::pair<const char*, bool> objects[] = {
      {"obj_mapEnemy", true},     {"obj_mapPlayer", true},   {"obj_mapCat", true},
      {"obj_mapBerry", true},     {"obj_mapMuncher", true},  {"obj_mapAlien", true},
      {"obj_mapBlockHead", true}, {"obj_textWriter", false}, {"obj_isoPointer", false}};
  for (const auto& [object, actor] : objects) {
    for (const char* event :
         {"Create_0", "Destroy_0", "Step_0", "Step_2", "Other_4", "Other_10", "Draw_0", "Draw_72"}) {
      const bool atRest = actor && std::string(event) == "Create_0";
      options.entries.emplace_back(std::string("ozl_Object_") + object + "_" + event,
                                   reinterpret_cast<void*>(atRest ? &AtRestCreate : &StillEvent));
    }
  }
}

inline std::string PlayRoom(int room, const std::function<bool(int step, std::string& out)>& step,
                            GameRunOptions options) {
  StandInActors(options);
  return GameRun_InChild([&] {
    std::string out;
    GameRun_Play(options, [&](int frame) {
      // A call recorded during the room's k-th step carries k.
      SetFrame(frame - 1);
      if (frame == 1) {
        SetUpGlobals();
        EnterRoom(room);
        return true;
      }
      return step(frame - 2, out);
    });
    return out.empty() ? std::string("(nothing)") : out;
  });
}

}  // namespace board_play
