// Every room from the trailer to the last level of the first half, caught after its instances'
// creation codes and before its Room Start (in place of the room's own creation code, which runs
// just then): each instance holds what its room file sets, each tile without a setting its
// object's default, and the texts arrive byte for byte; each room's tiles add up to its own row
// of a table, so a changed room file shows too.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "RoomProbeFixture.h"

using namespace rooms;

namespace {

constexpr int kFirstRoom = res::VideoTrailer;
constexpr int kLastRoom = res::splitMound;

const std::set<std::string> kTiles = {"obj_mapSquare",   "obj_trackSquare",   "obj_bonusFiller", "obj_mapFiller",
                                      "obj_exitSquare",  "obj_triggerSquare", "obj_bollardTile", "obj_elevatorSquare",
                                      "obj_powerSquare", "obj_trackBollard",  "obj_angryStump",  "obj_regenTile"};

std::string Want(const GameData::CreationSetting& s) {
  switch (s.kind) {
    case GameData::CreationSetting::Kind::String:
      return "\"" + s.text + "\"";
    case GameData::CreationSetting::Kind::RoomSpeedTimes:
      return Num(30 * s.real);  // room_speed still reads the stored 30 while creation codes run
    case GameData::CreationSetting::Kind::Real:
      break;
  }
  return Num(s.real);
}

std::string Got(CInstance* instance, const std::string& variable) {
  const int slot = SlotOf(variable);
  if (variable == "text") return "\"" + GameRun_SlotText(instance, slot) + "\"";
  return Num(Slot(instance, slot));
}

// What the probe found, over all rooms it saw.
std::string g_faults;
std::map<std::string, int> g_totals;
std::vector<std::string> g_texts;
// The tiles of a room by cell, "object elevation", for the symmetric mounds.
std::map<int, std::map<std::pair<int, int>, std::string>> g_boards;
int g_roomsProbed = 0;
// Per room, its tiles' variables summed up: a table that stands on its own, whatever the files say.
std::string g_table;

void Probe(CInstance* self, CInstance* other) {
  const int room = GameRun_Room();
  const GameData::RoomDescription& description = Descriptions().at(static_cast<size_t>(room));
  ++g_roomsProbed;
  int tiles = 0, triggers = 0;
  double elevationSum = 0, low = 0, high = 0, rails = 0, bloomed = 0, groupSum = 0, up = 0;
  for (const GameData::InstanceDescription& want : description.instances) {
    CInstance* instance = GameRun_Find(want.id);
    const std::string where = description.name + " line " + std::to_string(want.sourceLine) + " ";
    if (!instance) {
      g_faults += where + "no instance " + std::to_string(want.id) + "\n";
      continue;
    }
    std::map<std::string, std::string> expected;
    if (kTiles.count(want.object)) {
      expected = {{"elevation", "0"}, {"needRail", "0"},        {"PowerGroup", "0"},
                  {"DefaultUp", "0"}, {"TouchedByPlayer", "0"}, {"TriggerTextGroup", "-4"}};
    } else if (want.object == "obj_textWriter") {
      expected = {{"text", "\"\""}, {"TextGroup", "0"}, {"textDelay", "0"}};
    }
    for (const GameData::CreationSetting& s : want.settings) expected[s.variable] = Want(s);
    for (const auto& [variable, value] : expected) {
      const std::string got = Got(instance, variable);
      if (got != value) g_faults += where + variable + " " + got + " not " + value + "\n";
    }
    if (kTiles.count(want.object)) {
      ++tiles;
      const double e = Slot(instance, kSlot_elevation);
      elevationSum += e;
      low = std::min(low, e);
      high = std::max(high, e);
      rails += Slot(instance, kSlot_needRail);
      bloomed += Slot(instance, kSlot_TouchedByPlayer);
      triggers += Slot(instance, kSlot_TriggerTextGroup) != -4;
      groupSum += Slot(instance, kSlot_PowerGroup);
      up += Slot(instance, kSlot_DefaultUp);
      g_totals["TouchedByPlayer 1"] += Slot(instance, kSlot_TouchedByPlayer) == 1;
      g_totals["TriggerTextGroup set"] += Slot(instance, kSlot_TriggerTextGroup) != -4;
      g_totals["DefaultUp 1"] += Slot(instance, kSlot_DefaultUp) == 1;
      g_totals["needRail 1"] += Slot(instance, kSlot_needRail) == 1;
      g_boards[room][{want.x / 16, (want.y - 8) / 16}] = want.object + " " + Num(Slot(instance, kSlot_elevation));
    }
    if (want.object == "obj_textWriter") {
      const std::string text = GameRun_SlotText(instance, kSlot_text);
      if (!text.empty()) g_texts.push_back(text);
      const double delay = Slot(instance, kSlot_textDelay);
      if (delay != 0) ++g_totals["textDelay " + Num(delay)];
    }
  }
  g_table += description.name + ": " + std::to_string(tiles) + " tiles, elevation sum " + Num(elevationSum) + " (" +
             Num(low) + ".." + Num(high) + "), rails " + Num(rails) + ", bloomed " + Num(bloomed) + ", triggers " +
             std::to_string(triggers) + ", group sum " + Num(groupSum) + ", up " + Num(up) + "\n";
  reinterpret_cast<void (*)(CInstance*, CInstance*)>(
      GameRun_OriginalEntry(("ozl_Room_" + description.name + "_Create").c_str()))(self, other);
}

// Mirrors a board about its diagonal: every cell (c, r) against (r, c), measured from the board's
// top-left cell; "" when they agree.
std::string Asymmetry(const std::map<std::pair<int, int>, std::string>& board) {
  int c0 = 1 << 30, r0 = 1 << 30;
  for (const auto& [cell, tile] : board) {
    c0 = std::min(c0, cell.first);
    r0 = std::min(r0, cell.second);
  }
  std::string out;
  for (const auto& [cell, tile] : board) {
    const auto mirror = board.find({cell.second - r0 + c0, cell.first - c0 + r0});
    if (mirror == board.end() || mirror->second != tile) {
      out += "(" + std::to_string(cell.first - c0) + "," + std::to_string(cell.second - r0) + ") " + tile + "\n";
    }
  }
  return out;
}

// The track squares' heights along the board's diagonals: "c+r:elevation" once per diagonal.
std::string TrackHeights(const std::map<std::pair<int, int>, std::string>& board) {
  int c0 = 1 << 30, r0 = 1 << 30;
  for (const auto& [cell, tile] : board) {
    c0 = std::min(c0, cell.first);
    r0 = std::min(r0, cell.second);
  }
  std::map<int, std::set<std::string>> heights;
  for (const auto& [cell, tile] : board) {
    if (tile.rfind("obj_trackSquare ", 0) == 0) {
      heights[cell.first - c0 + cell.second - r0].insert(tile.substr(16));
    }
  }
  std::string out;
  for (const auto& [sum, set] : heights) {
    out += std::to_string(sum) + ":";
    for (const std::string& h : set) out += h + " ";
  }
  return out;
}

}  // namespace

TEST(CreationCodesTest, EveryInstanceHoldsItsSettingsOrItsDefaultsBeforeRoomStart) {
  GameRunOptions options;
  for (int room = kFirstRoom; room <= kLastRoom; ++room) {
    options.entries.push_back(
        {"ozl_Room_" + Descriptions()[static_cast<size_t>(room)].name + "_Create", reinterpret_cast<void*>(&Probe)});
  }
  const std::string report = GameRun_InChild([&] {
    int next = kFirstRoom;
    GameRun_Play(options, [&](int) {
      if (next > kLastRoom) return false;
      GameRun_GoToRoom(next++);
      return true;
    });
    std::string out = g_table + std::to_string(g_roomsProbed) + " rooms, faults:\n" + g_faults + "totals:";
    for (const auto& [name, count] : g_totals) out += " " + name + "=" + std::to_string(count);
    out += "\ntexts " + std::to_string(g_texts.size()) + ":";
    for (const char* exact : {"if  I", " I shouldn't have", "Battle# Monsters!"}) {
      out += std::count(g_texts.begin(), g_texts.end(), exact) == 1 ? " [" + std::string(exact) + "]" : " missing";
    }
    out += "\nogreMound mirror:\n" + Asymmetry(g_boards[res::ogreMound]);
    out += "splitMound mirror:\n" + Asymmetry(g_boards[res::splitMound]);
    out += "ogreMound track " + TrackHeights(g_boards[res::ogreMound]);
    out += "\nsplitMound track " + TrackHeights(g_boards[res::splitMound]) + "\n";
    return out;
  });
  // The totals over the rooms: 120 pre-bloomed squares, 24 text triggers, 18 bollards raised by
  // default, 35 railed squares; five writers wait 4 seconds' worth of the stored speed, one 3.
  // The mounds mirror about their diagonal, their track falling 5 a diagonal.
  // Each room's tiles as a whole: tiles, their heights (sum and range), railed squares, squares
  // in bloom from the start, text triggers, power groups (sum) and bollards raised by default.
  EXPECT_EQ(
      report,
      "VideoTrailer: 126 tiles, elevation sum -156 (-10..33), rails 0, bloomed 43, triggers 14, group sum 11, up 1\n"
      "StoryRoom: 58 tiles, elevation sum 0 (0..0), rails 0, bloomed 27, triggers 0, group sum 0, up 0\n"
      "EndingRoom: 69 tiles, elevation sum 0 (0..0), rails 0, bloomed 50, triggers 0, group sum 0, up 0\n"
      "opening_level: 116 tiles, elevation sum -128 (-10..15), rails 0, bloomed 0, triggers 10, group sum 6, up 2\n"
      "ogre_intro: 80 tiles, elevation sum -11 (-5..5), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "slugs_and_apples: 100 tiles, elevation sum 75 (-3..3), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogres_and_bats: 241 tiles, elevation sum -32 (-2..0), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogreMound: 96 tiles, elevation sum 994 (-10..40), rails 9, bloomed 0, triggers 0, group sum 0, up 0\n"
      "rock_intro: 113 tiles, elevation sum -207 (-4..0), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogre_rings: 119 tiles, elevation sum 16 (-10..3), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "slugs_and_bollards: 149 tiles, elevation sum 35 (0..5), rails 0, bloomed 0, triggers 0, group sum 2, up 3\n"
      "ogres_and_cats_2: 156 tiles, elevation sum 0 (0..0), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "into_to_bats: 214 tiles, elevation sum -164 (-3..0), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogres_and_cats: 212 tiles, elevation sum 459 (-5..35), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogre_and_chomper: 121 tiles, elevation sum 0 (0..0), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "rock_spiral: 199 tiles, elevation sum -3 (-10..10), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "ogre_slug_dead_ends: 189 tiles, elevation sum -309 (-7..0), rails 26, bloomed 0, triggers 0, group sum 3, up 4\n"
      "ogre_chase: 251 tiles, elevation sum 0 (0..0), rails 0, bloomed 0, triggers 0, group sum 27, up 8\n"
      "splitMound: 174 tiles, elevation sum 1710 (-10..50), rails 0, bloomed 0, triggers 0, group sum 0, up 0\n"
      "19 rooms, faults:\n"
      "totals: DefaultUp 1=18 TouchedByPlayer 1=120 TriggerTextGroup set=24 needRail 1=35 textDelay 120=5 "
      "textDelay 90=1\n"
      "texts 120: [if  I] [ I shouldn't have] [Battle# Monsters!]\n"
      "ogreMound mirror:\n"
      "splitMound mirror:\n"
      "ogreMound track 4:40 5:35 6:30 7:25 8:20 9:15 10:10 11:5 12:0 13:-5 \n"
      "splitMound track 4:45 5:40 6:35 7:30 8:25 9:20 10:15 11:10 12:5 13:0 14:-5 \n");
}
