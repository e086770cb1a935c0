// The room records of levels 17 to 30 (rooms 21 to 34) as the linked game data holds them, word
// by word: the record the level rooms share, their views and backgrounds, the physics words the
// loader passes over, and their one cloud tile (none in rooms 21 to 24).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "Files/Code/CompiledGameLink.h"
#include "GameAssets.h"
#include "tools/RunSupport/GameRun.h"

namespace {

// Reads the linked game data directly by byte offset and turns each room's record into text, which
// one test compares with text built from expected values. Linked hands out the data block, Chunk
// finds the room list in it, RoomRecord picks a room by index and Describe prints its main fields
// and lists. Offsets stored in the data count from the start of the block, so a value read with
// U32 can serve as the next position to read.
struct Data {
  const uint8_t* bytes;
  int32_t size;
  // Copying the bytes avoids an unaligned or wrongly typed pointer read. The caller must pass an
  // offset with four bytes left in the block.
  uint32_t U32(uint32_t at) const {
    uint32_t value = 0;
    std::memcpy(&value, bytes + at, 4);
    return value;
  }
  int32_t I32(uint32_t at) const { return static_cast<int32_t>(U32(at)); }
  float F32(uint32_t at) const {
    float value = 0;
    std::memcpy(&value, bytes + at, 4);
    return value;
  }
  // A list: its count and the offset of entry i.
  uint32_t Entry(uint32_t list, uint32_t i) const { return U32(list + 4 + 4 * i); }
  // Offset 0 stands for an absent string; any other must point at zero-terminated text.
  std::string Text(uint32_t at) const { return at ? std::string(reinterpret_cast<const char*>(bytes + at)) : "(none)"; }
  // Words print as signed, so an all-ones word shows as -1.
  std::string Words(uint32_t at, int count) const {
    std::string text;
    for (int i = 0; i < count; ++i) text += (i ? "," : "") + std::to_string(I32(at + 4 * i));
    return text;
  }
};

Data Linked() {
  CompiledGameLink link{};
  CompiledGame_FillLink(&link);
  return {link.gameData, link.gameDataSize};
}

// Walks the chunks from offset 8, each a four-byte name, a four-byte length and its contents.
// Returns the offset of the contents, or 0 if the name is not found, which no real match can give
// since the earliest is 16.
uint32_t Chunk(const Data& data, const char* name) {
  for (uint32_t at = 8; at + 8 <= static_cast<uint32_t>(data.size); at += 8 + data.U32(at + 4)) {
    if (std::memcmp(data.bytes + at, name, 4) == 0) return at + 8;
  }
  return 0;
}

std::string Describe(const Data& data, uint32_t room) {
  // Eight words from offset 8 end with the one at 36, so the flags word appears twice: last in the
  // list and again after "flags".
  std::string text = data.Text(data.U32(room)) + " caption \"" + data.Text(data.U32(room + 4)) + "\" " +
                     data.Words(room + 8, 8) + " flags " + std::to_string(data.U32(room + 36)) + " physics " +
                     data.Words(room + 56, 5) + " gravity " + std::to_string(data.F32(room + 76)) + "," +
                     std::to_string(data.F32(room + 80)) + " scale " + std::to_string(data.F32(room + 84)) + "\n";
  const uint32_t backgrounds = data.U32(room + 40), views = data.U32(room + 44), tiles = data.U32(room + 52);
  for (uint32_t i = 0; i < data.U32(backgrounds); ++i) {
    text += " bg" + std::to_string(i) + " " + data.Words(data.Entry(backgrounds, i), 10);
  }
  text += "\n";
  for (uint32_t i = 0; i < data.U32(views); ++i) {
    text += " view" + std::to_string(i) + " " + data.Words(data.Entry(views, i), 14) + "\n";
  }
  for (uint32_t i = 0; i < data.U32(tiles); ++i) text += " tile " + data.Words(data.Entry(tiles, i), 8) + "\n";
  return text;
}

// What the record of a room holds, with its instances' scales, colours and angles and its tile's
// id, scales and colour.
std::string RoomRecord(uint32_t index) {
  const Data data = Linked();
  const uint32_t rooms = Chunk(data, "ROOM");
  // Checked before any entry is read, so a different layout yields a message that fails the
  // comparison.
  if (rooms == 0 || data.U32(rooms) != 35) return "no ROOM chunk of 35 rooms";
  const uint32_t room = data.Entry(rooms, index);
  std::string text = Describe(data, room);
  // Every placed instance: scale 1 and 1, white and opaque, not turned.
  const uint32_t instances = data.U32(room + 48);
  uint32_t plain = 0;
  for (uint32_t i = 0; i < data.U32(instances); ++i) {
    const uint32_t at = data.Entry(instances, i);
    // Each matching instance adds 1; the room passes when the sum equals its instance count, which
    // also holds for an empty list.
    plain += data.F32(at + 20) == 1.0f && data.F32(at + 24) == 1.0f && data.U32(at + 28) == 0xFFFFFFFFu &&
             data.F32(at + 32) == 0.0f;
  }
  text += " plain instances " + std::to_string(plain == data.U32(instances)) + "\n";
  const uint32_t tiles = data.U32(room + 52);
  for (uint32_t i = 0; i < data.U32(tiles); ++i) {
    const uint32_t tile = data.Entry(tiles, i);
    // Carries on at offset 32, where the eight words Describe prints for a tile end.
    text += " tile id " + std::to_string(data.I32(tile + 32)) + " scale " + std::to_string(data.F32(tile + 36)) + "," +
            std::to_string(data.F32(tile + 40)) + " colour " + std::to_string(data.U32(tile + 44)) + "\n";
  }
  return text;
}

TEST(RoomRecords, LevelRoomsShareOneRecordWithTheirOwnNamesCodesAndTile) {
  // Names and codes run in parallel, with entry 0 for room 21.
  const char* const names[] = {"chomper_man", "chomper_man2", "rock_circle", "chomper_valley", "towers",
                               "Level_1_1",   "rock_grid",    "batastophy",  "SeeSaw",         "plateau",
                               "terrace",     "Honeycomb",    "grid",        "panicRoom"};
  const int roomCodes[] = {1608, 1787, 2058, 2332, 2565, 2657, 2710, 2926, 3107, 3365, 3568, 3828, 4127, 4413};
  const std::string cloud = std::to_string(res::bkg_cloudLayer), strata = std::to_string(res::bkg_dirtColumnStrata);
  const std::string found = GameRun_InChild([] {
    std::string text;
    for (uint32_t index = 21; index <= 34; ++index) text += RoomRecord(index);
    return text;
  });
  std::string expected;
  for (int index = 21; index <= 34; ++index) {
    // The room code is the seventh word, at offset 32. Floats print with six decimals, hence
    // 0.100000.
    expected += std::string(names[index - 21]) + " caption \"\" 4096,2048,30,0,16777215,0," +
                std::to_string(roomCodes[index - 21]) +
                ",1 flags 1 physics 0,0,0,640,480 gravity 0.000000,10.000000 scale 0.100000\n bg0 1,0," + cloud +
                ",0,0,1,1,2,1,0 bg1 0,0," + strata + ",0,0,0,0,0,0,0";
    for (int i = 2; i < 8; ++i) expected += " bg" + std::to_string(i) + " 0,0,-1,0,0,1,1,0,0,0";
    expected +=
        "\n view0 1,0,0,800,450,0,0,800,450,64,64,10,5,-1\n view1 0,0,0,160,160,32,32,160,160,150,150,-1,-1,24\n";
    for (int i = 2; i < 8; ++i) expected += " view" + std::to_string(i) + " 0,0,0,640,480,0,0,640,480,32,32,-1,-1,-1\n";
    if (index >= 25) expected += " tile 768,1872," + cloud + ",480,0,480,240,1000000\n";
    expected += " plain instances 1\n";
    // Tested a second time because RoomRecord adds the tile ids after the instance line. Ids rise
    // by one per room, from 10000016 in room 25 to 10000025 in room 34.
    if (index >= 25) {
      expected += " tile id " + std::to_string(10000016 + index - 25) + " scale 1.000000,1.000000 colour 4294967295\n";
    }
  }
  EXPECT_EQ(found, expected);
}

}  // namespace
