// Layout of the compiled function table and the ordering and numbering of the rooms' instances.
#include "tools/GameData/CodeTable.h"

#include <algorithm>
#include <cstdint>

namespace GameData {
namespace {

std::string At(const RoomDescription& room, int32_t line) {
  return room.file.string() + ":" + std::to_string(line) + ": ";
}

void AddScripts(const GameDescription& game, CodeTable& table) {
  if (game.scripts.size() > static_cast<size_t>(kScriptRun)) {
    throw DescriptionError("scripts.txt:0: " + std::to_string(game.scripts.size()) + " scripts, the table holds " +
                           std::to_string(kScriptRun));
  }
  for (const std::string& script : game.scripts) table.entries.push_back({"ozl_Script_" + script, EntryKind::Script});
}

// Fills a run up to its end with do-nothing entries that no record names.
void PadRun(CodeTable& table, int32_t end) {
  while (static_cast<int32_t>(table.entries.size()) < end) {
    table.entries.push_back({"ozl_Unused_" + std::to_string(table.entries.size()), EntryKind::Unused});
  }
}

void AddEvents(const GameDescription& game, CodeTable& table) {
  for (const ObjectDescription& object : game.objects) {
    std::vector<EventDescription> events = object.events;
    // By kind ascending and, within a kind, by number descending.
    std::stable_sort(events.begin(), events.end(), [](const EventDescription& a, const EventDescription& b) {
      if (a.kind != b.kind) return a.kind < b.kind;
      return a.subtype > b.subtype;
    });
    std::vector<int32_t> codes;
    for (const EventDescription& event : events) {
      codes.push_back(static_cast<int32_t>(table.entries.size()));
      table.entries.push_back({EventEntryName(object.name, event), EntryKind::Event});
    }
    table.objectEvents.push_back(std::move(events));
    table.objectEventCodes.push_back(std::move(codes));
  }
  if (static_cast<int32_t>(table.entries.size()) > kFirstTimelineEntry) {
    throw DescriptionError("objects.txt:0: " + std::to_string(table.entries.size() - kFirstEventEntry) +
                           " events, the table holds " + std::to_string(kEventRun));
  }
}

void AddTimelines(const GameDescription& game, CodeTable& table) {
  for (const TimelineDescription& timeline : game.timelines) {
    std::vector<int32_t> codes;
    for (size_t moment = 0; moment < timeline.steps.size(); ++moment) {
      codes.push_back(static_cast<int32_t>(table.entries.size()));
      table.entries.push_back({"Timeline_" + timeline.name + "_" + std::to_string(moment), EntryKind::Timeline});
    }
    table.timelineCodes.push_back(std::move(codes));
  }
}

// The room's instance list. An instance whose id the description gives stands at the place that
// id names (the room's ids run on from the last room's). The others fill the free places: the
// coded ones in ascending code order, the uncoded ones as listed, and at each place the one listed
// first, unless the coded ones still owed before the next fixed coded instance need every free
// place left before it. Ids then follow the places; AddRoomCodes checks that codes ascend.
struct Pending {
  size_t listed;  // place in the description's list
  InstanceDescription* instance;
};

[[noreturn]] void Unorderable(const RoomDescription& room, const InstanceDescription& instance,
                              const std::string& why) {
  throw DescriptionError(At(room, instance.sourceLine) + "room " + room.name + " cannot be ordered: " + why);
}

// The camera markers project their room position in their Create event, through the origin that
// the room's obj_isoOrigin sets in its own: a marker listed before it would use the previous
// room's origin, and the camera would tour the wrong places without a word.
void CheckMarkersFollowTheirOrigin(const RoomDescription& room) {
  const auto origin = std::find_if(room.instances.begin(), room.instances.end(),
                                   [](const InstanceDescription& i) { return i.object == "obj_isoOrigin"; });
  for (auto marker = room.instances.begin(); marker != origin; ++marker) {
    if (marker->object == "obj_mapCameraStart" || marker->object == "obj_mapCameraWaypoint") {
      if (origin == room.instances.end()) return;  // a room without an origin projects from (0, 0)
      throw DescriptionError(At(room, marker->sourceLine) + "room " + room.name + ": " + marker->object +
                             " comes before the room's obj_isoOrigin (line " + std::to_string(origin->sourceLine) +
                             ") in the instance list");
    }
  }
}

void OrderInstances(RoomDescription& room, int32_t& nextId, int32_t& lastId) {
  const int32_t firstId = nextId;
  const size_t count = room.instances.size();
  std::vector<InstanceDescription*> fixed(count, nullptr);
  std::vector<Pending> coded, uncoded;
  for (size_t i = 0; i < count; ++i) {
    InstanceDescription& instance = room.instances[i];
    if (instance.id < 0) {
      (instance.codeId >= 0 ? coded : uncoded).push_back({i, &instance});
      continue;
    }
    const int64_t place = int64_t{instance.id} - firstId;
    if (place < 0) {
      Unorderable(room, instance,
                  "instance id " + std::to_string(instance.id) + " would follow " + std::to_string(firstId - 1));
    }
    if (place >= static_cast<int64_t>(count) || fixed[static_cast<size_t>(place)]) {
      Unorderable(room, instance, "instance id " + std::to_string(instance.id) + " has no free place");
    }
    fixed[static_cast<size_t>(place)] = &instance;
  }
  std::stable_sort(coded.begin(), coded.end(),
                   [](const Pending& a, const Pending& b) { return a.instance->codeId < b.instance->codeId; });
  std::vector<InstanceDescription> list;
  list.reserve(count);
  size_t nextCoded = 0, nextUncoded = 0;
  for (size_t place = 0; place < count; ++place) {
    if (fixed[place]) {
      list.push_back(std::move(*fixed[place]));
      continue;
    }
    // The next fixed coded instance, the free places before it and the coded ones owed before it.
    size_t freeBefore = 0, owed = 0;
    int32_t bound = INT32_MAX;
    for (size_t q = place; q < count; ++q) {
      if (!fixed[q]) {
        ++freeBefore;
      } else if (fixed[q]->codeId >= 0) {
        bound = fixed[q]->codeId;
        break;
      }
    }
    for (size_t k = nextCoded; k < coded.size() && coded[k].instance->codeId < bound; ++k) ++owed;
    const bool codedMayCome = nextCoded < coded.size() && coded[nextCoded].instance->codeId < bound;
    const bool uncodedMayCome = nextUncoded < uncoded.size() && owed < freeBefore;
    bool takeCoded = codedMayCome;
    if (codedMayCome && uncodedMayCome) takeCoded = coded[nextCoded].listed < uncoded[nextUncoded].listed;
    if (!codedMayCome && !uncodedMayCome) {
      const InstanceDescription& blocked =
          nextCoded < coded.size() ? *coded[nextCoded].instance : *uncoded.at(nextUncoded).instance;
      Unorderable(room, blocked, "nothing may stand at instance id " + std::to_string(firstId + int64_t(place)));
    }
    list.push_back(std::move(*(takeCoded ? coded[nextCoded++] : uncoded[nextUncoded++]).instance));
  }
  for (size_t place = 0; place < count; ++place) list[place].id = firstId + static_cast<int32_t>(place);
  room.instances = std::move(list);
  if (count > 0) lastId = room.instances.back().id;
  nextId = firstId + static_cast<int32_t>(count);
}

// A tile whose id the description leaves (0, or the record's default) takes the next one.
void NumberTiles(RoomDescription& room, int32_t& nextId, int32_t& lastId) {
  for (TileDescription& tile : room.tiles) {
    if (tile.record.id <= 0 || tile.record.id == DataWriter::RoomTileRecord{}.id) {
      tile.record.id = nextId;
    } else if (tile.record.id < nextId) {
      throw DescriptionError(At(room, tile.sourceLine) + "room " + room.name + " cannot be ordered: tile id " +
                             std::to_string(tile.record.id) + " would follow " + std::to_string(nextId - 1));
    }
    lastId = tile.record.id;
    nextId = tile.record.id + 1;
  }
}

void AddRoomCodes(RoomDescription& room, CodeTable& table) {
  const auto expected = static_cast<int32_t>(table.entries.size());
  if (room.roomCodeId != expected) {
    throw DescriptionError(At(room, 1) + "room " + room.name + " has creation code " + std::to_string(room.roomCodeId) +
                           ", the table's next entry is " + std::to_string(expected));
  }
  table.entries.push_back({"ozl_Room_" + room.name + "_Create", EntryKind::RoomCode, room.index});
  for (size_t i = 0; i < room.instances.size(); ++i) {
    const InstanceDescription& instance = room.instances[i];
    if (instance.codeId < 0) continue;
    const auto next = static_cast<int32_t>(table.entries.size());
    if (instance.codeId != next) {
      throw DescriptionError(At(room, instance.sourceLine) + "room " + room.name +
                             " cannot be ordered: creation code " + std::to_string(instance.codeId) +
                             " where the table's next entry is " + std::to_string(next));
    }
    table.entries.push_back({"ozl_RoomCC_" + room.name + "_" + std::to_string(next) + "_Create",
                             EntryKind::InstanceCode, room.index, static_cast<int32_t>(i)});
  }
}

}  // namespace

std::string EventEntryName(const std::string& object, const EventDescription& event) {
  return "ozl_Object_" + object + "_" + kEventKindNames[static_cast<size_t>(event.kind)] + "_" +
         std::to_string(event.subtype);
}

CodeTable BuildCodeTable(const GameDescription& game, std::vector<RoomDescription>& rooms) {
  CodeTable table;
  AddScripts(game, table);
  PadRun(table, kFirstEventEntry);
  AddEvents(game, table);
  PadRun(table, kFirstTimelineEntry);
  AddTimelines(game, table);
  table.firstRoomEntry = static_cast<int32_t>(table.entries.size());
  int32_t nextInstance = kFirstInstanceId, nextTile = kFirstTileId;
  for (RoomDescription& room : rooms) {
    OrderInstances(room, nextInstance, table.lastInstanceId);
    CheckMarkersFollowTheirOrigin(room);
    NumberTiles(room, nextTile, table.lastTileId);
    AddRoomCodes(room, table);
  }
  return table;
}

}  // namespace GameData
