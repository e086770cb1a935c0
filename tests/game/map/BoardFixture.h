#pragma once
// What the board's suites share: the globals the board reads (set here as the controller sets
// them when the game starts), entering a fixture room for a fresh survey, finding a tile by its
// placed cell, reading the room's background tiles back and recording built-in calls.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/Variable.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "game/GameCode.h"
#include "tools/RunSupport/GameRun.h"

namespace board {

constexpr double kNoone = -4.0;
constexpr int kTableCells = 256;

inline void PutGlobal(int slot, double value) { gm::Put(gm::Global(slot), value); }

// xDir, yDir, the 256 lists of the tile table (made once), the effect volume, the text group, and
// what a menu reads as it comes and goes: the debug message list, no touch screen and no touch
// keys.
inline void SetUpGlobals() {
  constexpr double kX[] = {-16, 0, 16, 0}, kY[] = {0, -16, 0, 16};
  for (int d = 0; d < 4; ++d) {
    gm::PutAt(gm::Global(kGlobal_xDir), d, kX[d]);
    gm::PutAt(gm::Global(kGlobal_yDir), d, kY[d]);
  }
  static bool tableMade = false;
  if (!tableMade) {
    tableMade = true;
    for (int i = 0; i < kTableCells; ++i) {
      gm::PutAt(gm::Global(kGlobal_tileTable), i, GameRun_CallReal("ds_list_create", {}));
    }
  }
  PutGlobal(kGlobal_sfxVolume, 0.5);
  PutGlobal(kGlobal_ActiveTextGroup, 0);
  PutGlobal(kGlobal_MapOriginReady, 0);
  gm::Script(kEntry_ozl_Script_DebugInitialize, nullptr, nullptr);
  PutGlobal(kGlobal_Touchscreen, 0);
  for (const int key : {kGlobal_vkeyUp, kGlobal_vkeyDown, kGlobal_vkeyLeft, kGlobal_vkeyRight, kGlobal_vkeySelectL,
                        kGlobal_vkeySelectR, kGlobal_vkeyPause}) {
    PutGlobal(key, kNoone);
  }
}

// The next room is surveyed afresh, as after the controller's Room End.
inline void EnterRoom(int room) {
  PutGlobal(kGlobal_MapOriginReady, 0);
  GameRun_GoToRoom(room);
}

// The tile placed at board cell (c, r) of a board at (0, 0).
inline CInstance* TileAt(int c, int r) {
  for (CInstance* tile : GameRun_Instances(res::obj_baseTile)) {
    if (GameRun_BuiltinReal(tile, "xstart") == 16.0 * c && GameRun_BuiltinReal(tile, "ystart") == 16.0 * r) return tile;
  }
  return nullptr;
}

inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }
inline double SlotAt(CInstance* instance, int slot, int index) {
  return gm::AtReal(*Variable_InstanceSlot(instance, slot), index);
}
inline void SetSlot(CInstance* instance, int slot, double value) {
  gm::Put(*Variable_InstanceSlot(instance, slot), value);
}

inline std::string Num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

// A background tile of the room, read back through the tile built-ins.
struct RoomTile {
  double id, background, left, top, width, height, x, y, depth, blend;
};

inline RoomTile ReadTile(double id) {
  auto get = [id](const char* name) { return GameRun_CallReal(name, {id}); };
  return {id,
          get("tile_get_background"),
          get("tile_get_left"),
          get("tile_get_top"),
          get("tile_get_width"),
          get("tile_get_height"),
          get("tile_get_x"),
          get("tile_get_y"),
          get("tile_get_depth"),
          get("tile_get_blend")};
}

inline std::vector<RoomTile> RoomTiles() {
  std::vector<RoomTile> tiles;
  const int count = static_cast<int>(GameRun_CallReal("tile_get_count", {}));
  for (int i = 0; i < count; ++i) tiles.push_back(ReadTile(GameRun_CallReal("tile_get_id", {static_cast<double>(i)})));
  return tiles;
}

// Records the calls of some built-ins by name, with their arguments read as reals (undefined reads
// 0); each recorded built-in gives the result set for it, or undefined.
struct CallRecord {
  std::string name;
  std::vector<double> args;  // a text argument reads 0 here
  std::string text;          // the text arguments, joined by "|"
};

inline std::vector<CallRecord>& RecordedCalls() {
  static std::vector<CallRecord> calls;
  return calls;
}

struct Recorder {
  const char* name = nullptr;
  bool gives = false;
  double result = 0;
};
constexpr int kRecorders = 8;
inline Recorder g_recorders[kRecorders];

template <int N>
void RecordingBody(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  CallRecord call{g_recorders[N].name, {}};
  for (int i = 0; i < argc; ++i) {
    const uint32_t kind = args[i].Kind();
    if (kind == VALUE_STRING) {
      const char* const text = ScriptValue_GetStringText(&args[i]);
      call.text += std::string(call.text.empty() ? "" : "|") + (text ? text : "");
      call.args.push_back(0);
      continue;
    }
    call.args.push_back(kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? 0.0 : ScriptValue_GetReal(&args[i]));
  }
  RecordedCalls().push_back(call);
  if (g_recorders[N].gives) ScriptValue_SetReal(&result, g_recorders[N].result);
}

// Replaces the built-in's body by a recorder; gives = false leaves its result undefined.
inline void Record(const char* name, bool gives = false, double result = 0) {
  static constexpr BuiltinFunctionBody kBodies[kRecorders] = {RecordingBody<0>, RecordingBody<1>, RecordingBody<2>,
                                                              RecordingBody<3>, RecordingBody<4>, RecordingBody<5>,
                                                              RecordingBody<6>, RecordingBody<7>};
  static int used = 0;
  g_recorders[used] = {name, gives, result};
  Code_Function_Replace(name, kBodies[used++]);
}

// The recorded calls of one built-in.
inline std::vector<std::vector<double>> CallsOf(const std::string& name) {
  std::vector<std::vector<double>> calls;
  for (const CallRecord& call : RecordedCalls()) {
    if (call.name == name) calls.push_back(call.args);
  }
  return calls;
}

}  // namespace board
