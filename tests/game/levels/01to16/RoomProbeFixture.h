#pragma once
// What the room suites share: the room files as the generator reads them, entering a room of the
// real game from the first room, and the slots of the variables creation codes set.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Variable.h"
#include "GameAssets.h"
#include "GameReferences.h"
#include "GameRooms.h"
#include "game/GameCode.h"
#include "tools/GameData/CodeTable.h"
#include "tools/GameData/GameDescription.h"
#include "tools/GameData/RoomDescription.h"
#include "tools/RunSupport/GameRun.h"

namespace rooms {

// The room files as the generator reads them, with the instance ids it gives in list order.
inline const std::vector<GameData::RoomDescription>& Descriptions() {
  static const std::vector<GameData::RoomDescription> rooms = [] {
    std::vector<GameData::RoomDescription> read = GameData::ReadRoomFolder(GAME_ROOMS_DIR);
    GameData::BuildCodeTable(GameData::ReadGameDescription(GAME_DESCRIPTIONS), read);
    return read;
  }();
  return rooms;
}

// The slot of each variable a creation code may set.
inline int SlotOf(const std::string& variable) {
  struct Entry {
    const char* name;
    int slot;
  };
  static const Entry kSlots[] = {
      {"elevation", kSlot_elevation},
      {"RegenTime", kSlot_RegenTime},
      {"needRail", kSlot_needRail},
      {"PowerGroup", kSlot_PowerGroup},
      {"text", kSlot_text},
      {"DefaultUp", kSlot_DefaultUp},
      {"TouchedByPlayer", kSlot_TouchedByPlayer},
      {"TriggerTextGroup", kSlot_TriggerTextGroup},
      {"SpawnTime", kSlot_SpawnTime},
      {"textDelay", kSlot_textDelay},
      {"TextGroup", kSlot_TextGroup},
  };
  for (const Entry& e : kSlots) {
    if (variable == e.name) return e.slot;
  }
  return -1;
}

inline std::string Num(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.10g", value);
  return text;
}

inline double Id(CInstance* instance) { return GameRun_BuiltinReal(instance, "id"); }
inline double Slot(CInstance* instance, int slot) { return GameRun_SlotReal(instance, slot); }

// Plays the real game in a child: from the first room straight into `room`; step(-1, out) runs
// before the room is asked for (to set up), step(0, out) right after the room's Room Start, then
// step(k, out) after the room's k-th step; it returns false to end. The child's text comes back.
inline std::string PlayRoom(int room, const std::function<bool(int step, std::string& out)>& step,
                            GameRunOptions options = {}) {
  return GameRun_InChild([&] {
    std::string out;
    int steps = -1;
    GameRun_Play(options, [&](int frame) {
      if (frame == 1) {
        step(-1, out);
        GameRun_GoToRoom(room);
        return true;
      }
      if (GameRun_Room() != room && steps < 0) return frame < 10;
      return step(++steps, out);
    });
    return out.empty() ? std::string("(nothing)") : out;
  });
}

}  // namespace rooms
