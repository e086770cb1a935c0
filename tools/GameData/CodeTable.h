#pragma once
// The compiled function table as the generator lays it out: the scripts, the object events, the
// timeline moments, then for each room its creation code and its instances' creation codes.
// Entry n is code unit n of the data file, so the same table gives the code ids written into
// the data and the entries written into the game's sources. Building it also puts each room's
// instances and tiles in their final order, gives them their ids and checks every code id the
// room descriptions give.
#include <cstdint>
#include <string>
#include <vector>

#include "tools/GameData/GameDescription.h"

namespace GameData {

// The runs of the table that do not depend on the rooms (rooms begin right after them).
constexpr int32_t kScriptRun = 98;
constexpr int32_t kEventRun = 191;
constexpr int32_t kFirstEventEntry = kScriptRun;
constexpr int32_t kFirstTimelineEntry = kFirstEventEntry + kEventRun;
constexpr int32_t kFirstInstanceId = 100000;
constexpr int32_t kFirstTileId = 10000000;

enum class EntryKind { Script, Event, Timeline, RoomCode, InstanceCode, Unused };

struct CodeEntry {
  std::string name;
  EntryKind kind = EntryKind::Unused;
  int32_t room = -1;      // RoomCode, InstanceCode: the room's index
  int32_t instance = -1;  // InstanceCode: the instance's place in its room's (ordered) list
};

struct CodeTable {
  std::vector<CodeEntry> entries;
  // Per object (by index), the code ids of its events in table order, and those events.
  std::vector<std::vector<EventDescription>> objectEvents;
  std::vector<std::vector<int32_t>> objectEventCodes;
  std::vector<std::vector<int32_t>> timelineCodes;  // per timeline, per moment
  int32_t firstRoomEntry = 0;
  int32_t lastInstanceId = kFirstInstanceId;  // the last id given (the header's)
  int32_t lastTileId = kFirstTileId;
};

// The event entry name of an object's event: "ozl_Object_<object>_<kind>_<number>".
std::string EventEntryName(const std::string& object, const EventDescription& event);

// Lays out the table; reorders each room's instances (coded instances so that their code ids
// ascend, the others where they stand) and tiles, gives instance and tile ids, and checks that
// each room's code ids form the unbroken run the table needs. Throws DescriptionError naming the
// room file and line of the first fault.
CodeTable BuildCodeTable(const GameDescription& game, std::vector<RoomDescription>& rooms);

}  // namespace GameData
