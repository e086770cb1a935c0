// The room description reader: its notation on small files, the faults it names by file and
// line, and the game's own room files against the numbers the game's design fixes for each room.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/GameData/CodeTable.h"
#include "tools/GameData/GameDescription.h"
#include "tools/GameData/RoomDescription.h"

namespace {

namespace fs = std::filesystem;
using GameData::CreationSetting;
using GameData::DescriptionError;
using GameData::InstanceDescription;
using GameData::RoomDescription;

// Fixture for tests that write their own small room files. Each test gets a directory under the
// system's temporary folder named after the test itself, so tests can reuse a file name such as
// 5_tiny.txt without reading one another's text.
class RoomFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("room_reader_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An earlier run that ended before TearDown may have left files here. They must go first,
    // because the folder test reads the whole directory and a stray room file would change its
    // count or cause a fault of its own.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the text and returns the path to hand to the reader. The stream is a temporary, so it
  // is flushed and closed at the end of that statement, before the caller opens the file. A second
  // call with the same name replaces the content. Binary mode keeps each "\n" as one byte on every
  // platform, so the reader sees exactly the text the test spelled out.
  fs::path Write(const std::string& name, const std::string& text) const {
    const fs::path file = dir_ / name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

  fs::path dir_;
};

// Finds the instance that carries a creation code by scanning the list, and returns nullptr if
// none does. The pointer aims into room.instances, so it holds only while the room lives and its
// list is not resized. Instances without code carry -1, so asking for -1 would return the first of
// those, not nullptr.
const InstanceDescription* ByCode(const RoomDescription& room, int32_t code) {
  for (const InstanceDescription& instance : room.instances) {
    if (instance.codeId == code) return &instance;
  }
  return nullptr;
}

// The code grid mirrors the board cell by cell: "." stands under ".", a blank under a blank, and
// "-" under a tile that has no code. A slash stacks two tiles in one cell, so "S/W" over "-/44" is
// a square without code and a trigger with code 44. In "L-5g1u" the number -5 is the elevation, g1
// sets PowerGroup to 1 and u sets DefaultUp.
constexpr const char* kBoardRoom = R"(# a small board in the notation of one part of the game
room 5 tiny
size 4096 2048
roomcode 40
legend S=obj_mapSquare L=obj_bollardTile W=obj_triggerSquare
suffix r=needRail g=PowerGroup u=DefaultUp
board 8 0
| row \ col | 2 | 3 | 4 |
|---|---|---|---|
| 1 | S3r | . | L-5g1u |
| 2 |  | S/W | Wg2 |
end
codes
| row | 2 | 3 | 4 |
|---|---|---|---|
| 1 | 43 | . | 41 |
| 2 |  | -/44 | 42 |
end
instance obj_textWriter 88 312 code 45
instance obj_textWriter 88 312 id=100007 code=45
)";

TEST_F(RoomFiles, BoardCellsBecomeTilesWithTheirCodesAndSettings) {
  std::string text = kBoardRoom;
  // The 39 characters are that whole line with its line feed. Taking it out leaves a single text
  // writer, the one with id=100007, which the count of six instances below depends on.
  text.erase(text.rfind("instance obj_textWriter 88 312 code 45\n"), 39);
  // These lines add settings from outside the board: a quoted text whose double space must
  // survive, a time given as a factor of room_speed, and a TextGroup for the trigger with code 44,
  // which has none of its own on the board.
  text += "set 45 text \"No time to rhyme.  Just run.\"\nset 45 textDelay room_speed*4\nset 44 TextGroup 3\n";
  // tileid names its cell as column, then row: "4 1" is the bollard. The order line for code 41
  // replaces the sequence its cell would give, which is elevation, PowerGroup, DefaultUp. The one
  // for code 42 lists a single variable and so leaves things as they are.
  text += "tileid 4 1 100009\norder 42 PowerGroup\norder 41 DefaultUp elevation PowerGroup\n";
  const RoomDescription room = GameData::ReadRoomFile(Write("5_tiny.txt", text));

  EXPECT_EQ(room.index, 5);
  EXPECT_EQ(room.name, "tiny");
  EXPECT_EQ(room.roomCodeId, 40);
  // Five board tiles and one writer. Tiles come row by row and left to right, stacked ones in the
  // order written, and the instance line follows: S3r, L-5g1u, S, W, Wg2, writer. The fixed
  // indexes 2 and 5 below rely on this, which is why a wrong count stops the test here.
  ASSERT_EQ(room.instances.size(), 6u);

  const InstanceDescription* railed = ByCode(room, 43);
  ASSERT_NE(railed, nullptr);
  EXPECT_EQ(railed->object, "obj_mapSquare");
  // A cell's place is the board's offset plus 16 for each column or row, using the numbers in the
  // header and the first cell, not the position in the table. Column 2 gives 8 + 32 = 40 and row 1
  // gives 0 + 16 = 16.
  EXPECT_EQ(railed->x, 8 + 16 * 2);
  EXPECT_EQ(railed->y, 16);
  // A cell's settings run in the order elevation, then suffixes. "S3r" therefore gives elevation 3
  // before needRail 1; a suffix without a number writes 1.
  ASSERT_EQ(railed->settings.size(), 2u);
  EXPECT_EQ(railed->settings[0].variable, "elevation");
  EXPECT_EQ(railed->settings[0].real, 3.0);
  EXPECT_EQ(railed->settings[1].variable, "needRail");
  EXPECT_EQ(railed->settings[1].real, 1.0);

  const InstanceDescription* bollard = ByCode(room, 41);
  ASSERT_NE(bollard, nullptr);
  std::vector<std::pair<std::string, double>> got;
  for (const CreationSetting& s : bollard->settings) got.emplace_back(s.variable, s.real);
  // The code's own order, named apart from the board.
  EXPECT_EQ(got, (std::vector<std::pair<std::string, double>>{{"DefaultUp", 1}, {"elevation", -5}, {"PowerGroup", 1}}));
  EXPECT_EQ(bollard->id, 100009);

  // Two tiles in one cell, the first without code; a letter without number sets no elevation.
  const InstanceDescription& plain = room.instances[2];
  EXPECT_EQ(plain.object, "obj_mapSquare");
  EXPECT_EQ(plain.codeId, -1);
  EXPECT_TRUE(plain.settings.empty());
  const InstanceDescription* stacked = ByCode(room, 44);
  ASSERT_NE(stacked, nullptr);
  EXPECT_EQ(stacked->object, "obj_triggerSquare");
  EXPECT_EQ(stacked->x, plain.x);
  EXPECT_EQ(stacked->y, plain.y);
  // The W in "S/W" has neither number nor suffix, so its one setting is the TextGroup from the set
  // line. An elevation of 0 added by the reader would show up here as a second entry.
  ASSERT_EQ(stacked->settings.size(), 1u);
  EXPECT_EQ(stacked->settings[0].variable, "TextGroup");

  EXPECT_EQ(ByCode(room, 42)->settings[0].variable, "PowerGroup");
  EXPECT_EQ(ByCode(room, 42)->settings[0].real, 2.0);

  const InstanceDescription& writer = room.instances[5];
  EXPECT_EQ(writer.id, 100007);
  EXPECT_EQ(writer.codeId, 45);
  ASSERT_EQ(writer.settings.size(), 2u);
  EXPECT_EQ(writer.settings[0].kind, CreationSetting::Kind::String);
  EXPECT_EQ(writer.settings[0].text, "No time to rhyme.  Just run.");
  // A product with room_speed is kept as its factor, 4, under a kind of its own. It is not worked
  // out to a number of steps while reading.
  EXPECT_EQ(writer.settings[1].kind, CreationSetting::Kind::RoomSpeedTimes);
  EXPECT_EQ(writer.settings[1].real, 4.0);
}

// Defined with the game rooms' checks below.
std::string ValueOf(const CreationSetting& s);

// The other notation: (row, column) tables from an origin, lower-case letters, "R" and "p1";
// a blank cell holds no tile. Each file reads its cells with its own legend alone.
TEST_F(RoomFiles, EachNotationReadsItsCellsWithItsOwnLegend) {
  // Every kind of each notation once; the tiles in cell order, each with its code's settings.
  const auto tiles = [](const RoomDescription& room) {
    // Turns each instance into one string such as "obj_mapSquare@272,168 elevation=51 needRail=1",
    // so a single vector comparison covers object, place, settings and the order of both tiles and
    // settings. A tile without settings ends after its coordinates. Code numbers and ids are not
    // part of the string.
    std::vector<std::string> got;
    for (const InstanceDescription& tile : room.instances) {
      std::string text = tile.object + "@" + std::to_string(tile.x) + "," + std::to_string(tile.y);
      for (const CreationSetting& s : tile.settings) text += " " + s.variable + "=" + ValueOf(s);
      got.push_back(text);
    }
    return got;
  };
  // The origin is 272, 168, so "f20" in column 3 of row 0 lands at 272 + 48 = 320, 168, and row 1
  // lies at 168 + 16 = 184. The blank cell in column 2 yields nothing but still takes up its
  // column. Here R is the suffix for needRail, while the next file uses R as a board letter, so
  // nothing of one file's legend may carry over to the other.
  const RoomDescription rows = GameData::ReadRoomFile(Write("5_tiny.txt", R"(room 5 tiny
legend m=obj_mapSquare t=obj_trackSquare f=obj_mapFiller b=obj_bonusFiller r=obj_regenTile X=obj_exitSquare E=obj_elevatorSquare B=obj_bollardTile T=obj_triggerSquare s=obj_angryStump
suffix R=needRail p=PowerGroup
board 272 168
| row |0|1|2|3|4|5|
|---|---|---|---|---|---|---|
| 0 |m51R|t||f20|b-5|r-5|
| 1 |B-4p1|T-4p1|s-5|X-5|E-5|t30|
end
codes
| row |0|1|2|3|4|5|
|---|---|---|---|---|---|---|
| 0 |4498|-||1|2|3|
| 1 |4637|4639|4580|4|5|6|
end
)"));
  // Eleven tiles from twelve cells, since one is blank. The track square at 288,168 has "-" in the
  // code grid and so no settings, while the one at 352,184 has a code and its elevation of 30.
  EXPECT_EQ(tiles(rows), (std::vector<std::string>{
                             "obj_mapSquare@272,168 elevation=51 needRail=1", "obj_trackSquare@288,168",
                             "obj_mapFiller@320,168 elevation=20", "obj_bonusFiller@336,168 elevation=-5",
                             "obj_regenTile@352,168 elevation=-5", "obj_bollardTile@272,184 elevation=-4 PowerGroup=1",
                             "obj_triggerSquare@288,184 elevation=-4 PowerGroup=1",
                             "obj_angryStump@304,184 elevation=-5", "obj_exitSquare@320,184 elevation=-5",
                             "obj_elevatorSquare@336,184 elevation=-5", "obj_trackSquare@352,184 elevation=30"}));

  // The first notation: (column, row) cells with the room's offset, "." for no tile, suffixes
  // r, g<n> and u; a number of 0 is a code that writes 0, unlike a bare letter.
  const RoomDescription columns = GameData::ReadRoomFile(Write("5_tiny.txt", R"(room 5 tiny
legend S=obj_mapSquare T=obj_trackSquare X=obj_exitSquare W=obj_triggerSquare E=obj_elevatorSquare R=obj_regenTile L=obj_bollardTile K=obj_trackBollard F=obj_mapFiller B=obj_bonusFiller A=obj_angryStump
suffix r=needRail g=PowerGroup u=DefaultUp
board 8 0
| row \ col | 10 | 11 | 12 | 13 | 14 | 15 |
|---|---|---|---|---|---|---|
| 20 | S0 | K3 | T | . | X | Wg1 |
| 21 | E-5 | R-10 | L-5g1u | F-2 | B20 | A-10 |
end
codes
| row \ col | 10 | 11 | 12 | 13 | 14 | 15 |
|---|---|---|---|---|---|---|
| 20 | 7 | 8 | - | . | - | 9 |
| 21 | 10 | 11 | 12 | 13 | 14 | 15 |
end
)"));
  // Column 10 gives 8 + 160 = 168 and row 20 gives 320. "S0" keeps elevation=0, whereas the bare
  // "T" and "X" have no settings at all. "Wg1" shows that a suffix may follow a letter directly,
  // without an elevation in between. The "." in column 13 leaves the gap between x = 200 and x =
  // 232.
  EXPECT_EQ(tiles(columns),
            (std::vector<std::string>{
                "obj_mapSquare@168,320 elevation=0", "obj_trackBollard@184,320 elevation=3", "obj_trackSquare@200,320",
                "obj_exitSquare@232,320", "obj_triggerSquare@248,320 PowerGroup=1",
                "obj_elevatorSquare@168,336 elevation=-5", "obj_regenTile@184,336 elevation=-10",
                "obj_bollardTile@200,336 elevation=-5 PowerGroup=1 DefaultUp=1", "obj_mapFiller@216,336 elevation=-2",
                "obj_bonusFiller@232,336 elevation=20", "obj_angryStump@248,336 elevation=-10"}));
}

// Covers the lines that describe the room itself, not its board: each key=value pair must reach
// the matching field of the record, and names of backgrounds are kept beside the record as text.
TEST_F(RoomFiles, RecordLinesFillTheRoomRecord) {
  const RoomDescription room = GameData::ReadRoomFile(Write("2_rec.txt", R"(room 2 rec
size 3096 3096
colour 0xFF8000 1
flags 1
roomcode 304
background 0 bkg_cloudLayer visible=1 htiled=1 vtiled=1 hspeed=2 vspeed=1
background 1 - visible=0
view 1 visible=0 view=0,0,160,160 port=32,32,160,160 border=150,150 speed=-1,-1 follow=24
tile bkg_cloudLayer at=768,1872 source=480,0 size=480,240 depth=1000000 id=10000016
instance obj_DeruzUdev 360 224 id=100003 xscale=0.75 yscale=0.75
)"));
  EXPECT_EQ(room.record.name, "rec");
  // The text has no caption line, and the record must still hold a caption, an empty one. An
  // optional without a value would be a different result, so presence is asserted before the
  // content is read.
  ASSERT_TRUE(room.record.caption.has_value());
  EXPECT_EQ(*room.record.caption, "");
  EXPECT_EQ(room.record.width, 3096);
  EXPECT_EQ(room.record.colour, 0xFF8000);
  EXPECT_TRUE(room.record.showColour);
  EXPECT_EQ(room.record.creationCode, 304);
  EXPECT_EQ(room.backgroundNames[0], "bkg_cloudLayer");
  // A "-" in place of the background's name means none and is read as an empty name, not as a
  // background called "-".
  EXPECT_EQ(room.backgroundNames[1], "");
  EXPECT_EQ(room.record.backgrounds[0].hspeed, 2);
  EXPECT_EQ(room.record.views[1].xport, 32);
  EXPECT_EQ(room.record.views[1].hborder, 150);
  EXPECT_EQ(room.record.views[1].objectFollowed, 24);
  ASSERT_EQ(room.tiles.size(), 1u);
  EXPECT_EQ(room.tiles[0].background, "bkg_cloudLayer");
  EXPECT_EQ(room.tiles[0].record.sourceLeft, 480);
  EXPECT_EQ(room.tiles[0].record.width, 480);
  EXPECT_EQ(room.tiles[0].record.id, 10000016);
  // 0.75 has an exact binary form, so plain equality with the float is sound here.
  EXPECT_EQ(room.instances[0].xscale, 0.75f);
}

// Each fault in a file, with the line the message must name.
TEST_F(RoomFiles, FaultsNameFileAndLine) {
  // One faulty file: a label for the failure trace, the complete text, the line the error must
  // point to, counted from 1, and a fragment the message must contain. Fragments are short, so the
  // wording around them can change without touching the table.
  struct Case {
    const char* what;
    std::string text;
    int line;
    const char* message;
  };
  const std::string head = "room 5 tiny\nlegend S=obj_mapSquare\n";
  const std::string board = "board 0 0\n| row | 0 | 1 |\n|---|---|---|\n| 0 | S1 | S |\nend\n";
  // Some numbers behind the cases: a board at 2147483600 puts column 9 at 2147483600 + 144, past
  // the largest 32-bit value, while column 0 still fits. A repeated suffix is expected to give the
  // same message as a swapped pair. The tileid case has no code grid either, yet must fail on its
  // own line, so that line is judged before the missing grid is.
  const std::vector<Case> cases = {
      {"no room line first", "size 1 2\n", 1, "must start"},
      {"unknown line", head + "sizes 1 2\n", 3, "unknown line"},
      {"bad number", head + "size 1 2x\n", 3, "not a whole number"},
      {"unknown board letter", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | Q1 |\nend\n", 6, "board letter"},
      {"unknown suffix", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | S1z |\nend\n", 6, "suffix"},
      {"a letter of the other notation", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | m1 |\nend\n", 6,
       "board letter"},
      {"unreadable cell", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | S-x |\nend\n", 6, "suffix"},
      {"suffixes out of order",
       "room 5 tiny\nlegend L=obj_bollardTile\nsuffix r=needRail g=PowerGroup u=DefaultUp\nboard 0 0\n"
       "| row | 0 | 1 |\n|---|---|---|\n| 0 | L-5g1u | L-5ug1 |\nend\n",
       7, "out of order"},
      {"a suffix twice",
       "room 5 tiny\nlegend S=obj_mapSquare\nsuffix r=needRail\nboard 0 0\n| row | 0 |\n|---|---|\n"
       "| 0 | Srr |\nend\n",
       7, "out of order"},
      {"suffixes out of order, other notation",
       "room 5 tiny\nlegend B=obj_bollardTile\nsuffix R=needRail p=PowerGroup\nboard 0 0\n| row |0|\n|---|---|\n"
       "| 0 |B-4p1R|\nend\n",
       7, "out of order"},
      {"elevation past 32 bits", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | S99999999999 |\nend\n", 6,
       "not a whole number"},
      {"cell past the room's range", head + "board 2147483600 0\n| row | 0 | 9 |\n|---|---|---|\n| 0 | S | S |\nend\n",
       6, "outside the room's range"},
      {"short row", head + "board 0 0\n| row | 0 | 1 |\n|---|---|---|\n| 0 | S1 |\nend\n", 6, "cells"},
      {"table not closed", head + "board 0 0\n| row | 0 |\n|---|---|\n| 0 | S1 |\n", 6, "end"},
      {"board without codes", head + board, 7, "code grid"},
      {"code cell mismatch", head + board + "codes\n| row | 0 | 1 |\n|---|---|---|\n| 0 | 7 | . |\nend\n", 11,
       "does not match"},
      {"code rows mismatch", head + board + "codes\n| row | 0 | 1 |\n|---|---|---|\n| 1 | 7 | - |\nend\n", 11,
       "stands where"},
      {"elevation without code", head + board + "codes\n| row | 0 | 1 |\n|---|---|---|\n| 0 | - | - |\nend\n", 6,
       "no creation code"},
      {"code twice", head + "instance a 0 0 code=9\ninstance b 0 0 code=9\n", 4, "given twice"},
      {"id twice", head + "instance a 0 0 id=100001\ninstance b 0 0 id=100001\n", 4, "given twice"},
      {"setting for unknown code", head + "instance a 0 0 code=9\nset 8 text \"x\"\n", 4, "no instance"},
      {"unknown variable", head + "instance a 0 0 code=9\nset 9 colour 3\n", 4, "unknown variable"},
      {"text needs quotes", head + "instance a 0 0 code=9\nset 9 text hello\n", 4, "quoted"},
      {"number needs no quotes", head + "instance a 0 0 code=9\nset 9 elevation \"3\"\n", 4, "a number"},
      {"variable twice", head + "instance a 0 0 code=9\nset 9 TextGroup 1\nset 9 TextGroup 2\n", 5, "twice"},
      {"unknown key", head + "instance a 0 0 scale=2\n", 3, "unknown key"},
      {"bad slot", head + "view 8 visible=1\n", 3, "outside 0 to 7"},
      {"colour not hex", head + "colour 255 1\n", 3, "hexadecimal"},
      {"tile id of an empty cell", head + board + "tileid 5 0 100001\n", 8, "not one tile"},
      {"order names a variable not set", head + "instance a 0 0 code=9\nset 9 TextGroup 1\norder 9 text\n", 5,
       "does not set"},
      {"order leaves one out",
       head + "instance a 0 0 code=9\nset 9 TextGroup 1\nset 9 textDelay 2\norder 9 textDelay\n", 6,
       "each of its settings"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case overwrites the same file. The name has to match "room 5 tiny", so that a case
    // fails for the fault it is about.
    const fs::path file = Write("5_tiny.txt", c.text);
    try {
      GameData::ReadRoomFile(file);
      // Reached when the reader took the faulty text. The failure is recorded without leaving the
      // loop, so the remaining cases are still tried and the trace names this one.
      ADD_FAILURE() << "accepted";
    } catch (const DescriptionError& e) {
      const std::string what = e.what();
      EXPECT_EQ(what.rfind(file.string() + ":" + std::to_string(c.line) + ": ", 0), 0u) << what;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

// The steps build on the files left by the ones before: 0 and 2 leave a gap, adding 1 closes it, a
// second file for 1 breaks it again. Their order cannot be changed freely.
TEST_F(RoomFiles, FolderNeedsOneFileForEachIndexFromZero) {
  Write("0_a.txt", "room 0 a\n");
  Write("2_c.txt", "room 2 c\n");
  EXPECT_THROW(GameData::ReadRoomFolder(dir_), DescriptionError);  // 1 is missing
  Write("1_b.txt", "room 1 b\n");
  EXPECT_EQ(GameData::ReadRoomFolder(dir_).size(), 3u);
  Write("1_d.txt", "room 1 d\n");
  EXPECT_THROW(GameData::ReadRoomFolder(dir_), DescriptionError);  // 1 twice
  // The duplicate has to go before the next file is written; otherwise the folder would still be
  // refused for having room 1 twice, and the check on the name would prove nothing.
  fs::remove(dir_ / "1_d.txt");
  // The index agrees with the file name and continues the run without a gap; the only disagreement
  // is the name, "e" in the file name against "f" in the room line.
  Write("3_e.txt", "room 3 f\n");
  EXPECT_THROW(GameData::ReadRoomFolder(dir_), DescriptionError);  // named after another room
  EXPECT_THROW(GameData::ReadRoomFolder(dir_ / "missing"), DescriptionError);
}

// ---- the game's own rooms ----

struct Placed {
  std::string object;
  int32_t x, y;
  int32_t id;  // -1: not fixed
};

// One setting of a creation code: a real, a text, or room_speed times a factor ("*4").
struct Spot {
  int32_t code;
  std::string variable;
  std::string value;
};

// Gives a setting the spelling used in the expectation tables. Quotes keep the text "3" apart from
// the number 3, and the star marks a factor of room_speed: SpawnTime with factor 70 becomes "*70".
// Numbers are cut to whole ones, so -5.0 reads "-5" and a fraction would not show in a comparison.
std::string ValueOf(const CreationSetting& s) {
  switch (s.kind) {
    case CreationSetting::Kind::String:
      return "\"" + s.text + "\"";
    case CreationSetting::Kind::RoomSpeedTimes:
      return "*" + std::to_string(static_cast<int>(s.real));
    case CreationSetting::Kind::Real:
      break;
  }
  return std::to_string(static_cast<int>(s.real));
}

// What one room file must hold. The rows tie into each other: a room's codes run from roomCode + 1
// to roomCode + instanceCodes, and the next room's code follows. Room 2 has 304 and 141, so its
// instances use 305 to 445 and room 3 starts at 446.
struct RoomExpectation {
  int32_t index;
  const char* name;
  // Also sets where the next room's ids begin: room 0 has 3 instances, which take 100000 to
  // 100002, so room 1 starts at 100003.
  int32_t instances;
  int32_t roomCode;
  int32_t instanceCodes;
  // Codes that exist but make no settings. List them in ascending order, since they are compared
  // with a sorted list.
  std::vector<int32_t> emptyCodes;
  // Not a full inventory: objects left out here are not checked. Room 8 lists 241 of its 262
  // instances.
  std::map<std::string, int32_t> objectCounts;  // objects the room's design counts
  std::vector<Placed> placed;                   // instances at fixed places
  std::vector<int32_t> tileIds;                 // the room's background tiles
  // Compared through ValueOf, so texts need their inner quotes and factors their star.
  std::vector<Spot> spots;                      // settings of a few creation codes
};

// The table is built once, on the first call, and shared by reference afterwards. Rows must stay
// in room order without gaps, because the test that walks them adds up the instance counts to find
// each room's first id. Ids written as sums, such as 106273 + 312, are a room's first id plus the
// place in its list; with 313 instances in room 32, place 312 is the last.
const std::vector<RoomExpectation>& GameRooms() {
  // clang-format off
  static const std::vector<RoomExpectation> rooms = {
      {0, "OpeningLogo", 3, 302, 0, {}, {}, {{"obj_gameGlobals", 0, 0, 100000}, {"obj_brevikLogo", 256, 96, 100001},
        {"obj_brevikText", 256, 160, 100002}}},
      {1, "Main_Menu", 2, 303, 0, {}, {}, {{"obj_DeruzUdev", 360, 224, 100003}, {"obj_gameMusic", 40, 16, 100004}}},
      {2, "VideoTrailer", 150, 304, 141, {}, {{"obj_mapSquare", 87}, {"obj_trackSquare", 28}, {"obj_bonusFiller", 6},
        {"obj_triggerSquare", 2}, {"obj_bollardTile", 2}, {"obj_elevatorSquare", 1}, {"obj_textWriter", 16},
        {"obj_mapPlayer", 1}, {"obj_mapJumper", 2}, {"obj_mapMuncher", 2}, {"obj_mapCat", 1}, {"obj_mapAlien", 1},
        {"obj_isoOrigin", 1}}, {{"obj_mapPlayer", 720, 1040, -1}, {"obj_isoOrigin", 1848, 56, -1}, {"obj_mapSquare",
        704, 1040, -1}, {"obj_elevatorSquare", 704, 752, -1}}, {}, {{366, "elevation", "-5"}, {366, "TouchedByPlayer",
        "1"}, {366, "TriggerTextGroup", "0"}, {405, "DefaultUp", "1"}, {406, "SpawnTime", "*70"}, {422, "textDelay",
        "*3"}, {397, "text", "\"Battle# Monsters!\""}, {397, "TextGroup", "6"}}},
      {3, "StoryRoom", 76, 446, 37, {452, 483}, {{"obj_mapSquare", 46}, {"obj_trackSquare", 6}, {"obj_mapFiller", 3},
        {"obj_bonusFiller", 3}, {"obj_textWriter", 8}, {"obj_mapPlayer", 1}, {"obj_mapAlien", 1}, {"obj_mapMarcher",
        1}, {"obj_mapMuncher", 2}, {"obj_mapCameraStart", 1}, {"obj_mapCameraWaypoint", 3}, {"obj_isoOrigin", 1}},
        {{"obj_mapPlayer", 752, 104, -1}, {"obj_isoOrigin", 1712, 80, -1}, {"obj_mapSquare", 560 + 32, 88 + 32, -1}},
        {10000000}, {{460, "TouchedByPlayer", "1"}, {471, "text", "\"and chose to FIGHT BACK!\""}}},
      {4, "EndingRoom", 83, 484, 61, {491, 525, 538}, {{"obj_mapSquare", 51}, {"obj_mapFiller", 9},
        {"obj_bonusFiller", 9}, {"obj_textWriter", 8}, {"obj_mapPlayer", 1}, {"obj_mapCameraStart", 1},
        {"obj_mapCameraWaypoint", 3}, {"obj_isoOrigin", 1}}, {{"obj_mapCameraWaypoint", 584, 104, -1}}, {10000001},
        {{486, "TouchedByPlayer", "1"}, {516, "text", "\"and swept out the Blight...\""}}},
      {5, "opening_level", 146, 546, 102, {551, 553, 563, 567, 570, 631}, {{"obj_mapSquare", 102},
        {"obj_triggerSquare", 4}, {"obj_bollardTile", 2}, {"obj_elevatorSquare", 1}, {"obj_exitSquare", 1},
        {"obj_bonusFiller", 6}, {"obj_textWriter", 25}, {"obj_mapCat", 2}, {"obj_mapPlayer", 1}, {"obj_isoOrigin",
        2}}, {}, {}, {{633, "text", "\" I shouldn't have\""}, {633, "TextGroup", "4"}, {614, "DefaultUp", "1"}, {614,
        "PowerGroup", "1"}}},
      {6, "ogre_intro", 90, 649, 28, {652}, {{"obj_mapSquare", 39}, {"obj_trackSquare", 16}, {"obj_exitSquare", 1},
        {"obj_mapFiller", 15}, {"obj_bonusFiller", 9}, {"obj_textWriter", 5}, {"obj_mapMarcher", 2}, {"obj_mapCat",
        1}, {"obj_mapPlayer", 1}, {"obj_isoOrigin", 1}}, {}, {10000002}, {}},
      {7, "slugs_and_apples", 116, 678, 83, {}, {{"obj_mapSquare", 53}, {"obj_trackSquare", 30}, {"obj_exitSquare",
        1}, {"obj_mapFiller", 8}, {"obj_bonusFiller", 8}, {"obj_textWriter", 5}, {"obj_mapBerry", 4},
        {"obj_mapMuncher", 2}, {"obj_mapMarcher", 2}, {"obj_mapCat", 1}, {"obj_mapPlayer", 1}, {"obj_isoOrigin", 1}},
        {}, {10000003}, {}},
      {8, "ogres_and_bats", 262, 762, 20, {}, {{"obj_mapSquare", 65}, {"obj_trackSquare", 100}, {"obj_mapFiller", 38},
        {"obj_bonusFiller", 34}, {"obj_angryStump", 3}, {"obj_exitSquare", 1}}, {}, {10000004}, {}},
      {9, "ogreMound", 113, 783, 92, {}, {{"obj_mapSquare", 35}, {"obj_trackSquare", 53}, {"obj_bonusFiller", 7},
        {"obj_exitSquare", 1}}, {}, {10000005}, {}},
      {10, "rock_intro", 125, 876, 92, {}, {{"obj_mapSquare", 63}, {"obj_trackSquare", 16}, {"obj_mapFiller", 11},
        {"obj_bonusFiller", 22}, {"obj_exitSquare", 1}}, {}, {10000006}, {}},
      {11, "ogre_rings", 139, 969, 64, {}, {{"obj_trackSquare", 68}, {"obj_mapSquare", 33}, {"obj_exitSquare", 1},
        {"obj_mapFiller", 5}, {"obj_bonusFiller", 12}}, {}, {10000007}, {}},
      {12, "slugs_and_bollards", 166, 1034, 16, {}, {{"obj_mapSquare", 104}, {"obj_trackSquare", 11},
        {"obj_bollardTile", 3}, {"obj_triggerSquare", 2}, {"obj_exitSquare", 1}, {"obj_mapFiller", 18},
        {"obj_bonusFiller", 10}}, {}, {}, {}},
      {13, "ogres_and_cats_2", 172, 1051, 3, {}, {{"obj_trackSquare", 69}, {"obj_mapSquare", 31}, {"obj_exitSquare",
        1}, {"obj_mapFiller", 41}, {"obj_bonusFiller", 14}}, {}, {10000008}, {}},
      {14, "into_to_bats", 233, 1055, 79, {}, {{"obj_mapSquare", 107}, {"obj_trackSquare", 91}, {"obj_exitSquare", 1},
        {"obj_mapFiller", 3}, {"obj_bonusFiller", 11}, {"obj_angryStump", 1}}, {}, {10000009}, {}},
      {15, "ogres_and_cats", 232, 1135, 51, {}, {{"obj_trackSquare", 115}, {"obj_mapSquare", 55}, {"obj_exitSquare",
        1}, {"obj_mapFiller", 27}, {"obj_bonusFiller", 14}}, {}, {10000010}, {}},
      {16, "ogre_and_chomper", 135, 1187, 5, {}, {{"obj_trackSquare", 54}, {"obj_mapSquare", 45}, {"obj_exitSquare",
        1}, {"obj_mapFiller", 11}, {"obj_bonusFiller", 10}}, {}, {10000011}, {}},
      {17, "rock_spiral", 217, 1193, 102, {}, {{"obj_mapSquare", 187}, {"obj_exitSquare", 1}, {"obj_bonusFiller",
        11}}, {}, {10000012}, {}},
      {18, "ogre_slug_dead_ends", 212, 1296, 88, {1299}, {{"obj_mapSquare", 106}, {"obj_trackSquare", 40},
        {"obj_bollardTile", 4}, {"obj_triggerSquare", 2}, {"obj_exitSquare", 1}, {"obj_mapFiller", 16},
        {"obj_bonusFiller", 20}}, {}, {10000013}, {}},
      {19, "ogre_chase", 274, 1385, 59, {}, {{"obj_trackSquare", 118}, {"obj_triggerSquare", 46}, {"obj_mapSquare",
        32}, {"obj_bonusFiller", 26}, {"obj_mapFiller", 20}, {"obj_bollardTile", 8}, {"obj_exitSquare", 1},
        {"obj_mapPlayer", 1}, {"obj_mapMarcher", 11}, {"obj_mapCat", 2}, {"obj_textWriter", 8}, {"obj_isoOrigin", 1}},
        {}, {10000014}, {{1387, "text", "\"if  I\""}, {1400, "DefaultUp", "1"}, {1400, "PowerGroup", "0"}, {1396,
        "PowerGroup", "0"}}},
      {20, "splitMound", 190, 1445, 162, {}, {{"obj_mapSquare", 73}, {"obj_trackSquare", 72}, {"obj_bonusFiller", 21},
        {"obj_mapFiller", 7}, {"obj_exitSquare", 1}, {"obj_mapPlayer", 1}, {"obj_mapJumper", 6}, {"obj_mapAlien", 1},
        {"obj_mapBerry", 3}, {"obj_textWriter", 4}, {"obj_isoOrigin", 1}}, {}, {10000015}, {}},
      {21, "chomper_man", 239, 1608, 178, {1613, 1665, 1666, 1667, 1670}, {{"obj_mapSquare", 170}, {"obj_bonusFiller",
        24}, {"obj_mapFiller", 16}, {"obj_regenTile", 12}, {"obj_triggerSquare", 2}, {"obj_bollardTile", 2},
        {"obj_exitSquare", 1}, {"obj_mapAlien", 3}, {"obj_mapMuncher", 2}, {"obj_textWriter", 5}}, {{"obj_mapPlayer",
        136, 192, 103136}}, {}, {{1759, "elevation", "-5"}, {1759, "DefaultUp", "1"}, {1761, "PowerGroup", "1"},
        {1761, "DefaultUp", "1"}, {1760, "PowerGroup", "1"}, {1609, "text",
        "\"A Yuck Puddle lets Chompers recharge,\""}}},
      {22, "chomper_man2", 328, 1787, 270, {}, {{"obj_mapSquare", 245}, {"obj_elevatorSquare", 2}, {"obj_mapFiller",
        28}, {"obj_bonusFiller", 28}, {"obj_regenTile", 8}, {"obj_exitSquare", 1}, {"obj_mapBat", 1}},
        {{"obj_mapPlayer", 104, 160, 103375}}, {}, {}},
      {23, "rock_circle", 283, 2058, 273, {}, {{"obj_mapSquare", 195}, {"obj_mapFiller", 33}, {"obj_bonusFiller", 40},
        {"obj_exitSquare", 1}}, {{"obj_mapPlayer", 216, 272, 103703}}, {}, {}},
      {24, "chomper_valley", 332, 2332, 232, {2451}, {{"obj_mapSquare", 194}, {"obj_trackSquare", 60},
        {"obj_bonusFiller", 42}, {"obj_mapFiller", 16}, {"obj_angryStump", 1}, {"obj_exitSquare", 1},
        {"obj_mapPlayer", 1}, {"obj_mapMarcher", 4}, {"obj_mapBat", 2}, {"obj_mapAlien", 2}, {"obj_textWriter", 8},
        {"obj_isoOrigin", 1}}, {{"obj_mapPlayer", 136, 192, 103986}}, {}, {}},
      {25, "towers", 198, 2565, 91, {}, {{"obj_mapSquare", 127}, {"obj_mapFiller", 30}, {"obj_bonusFiller", 22},
        {"obj_elevatorSquare", 5}, {"obj_triggerSquare", 4}, {"obj_exitSquare", 1}, {"obj_mapPlayer", 1},
        {"obj_mapAlien", 5}, {"obj_textWriter", 2}, {"obj_isoOrigin", 1}}, {{"obj_isoOrigin", 2608, 264, 104323}},
        {10000016}, {}},
      {26, "Level_1_1", 328, 2657, 52, {}, {{"obj_mapSquare", 223}, {"obj_trackSquare", 30}, {"obj_mapFiller", 34},
        {"obj_bonusFiller", 17}, {"obj_regenTile", 9}, {"obj_elevatorSquare", 1}, {"obj_exitSquare", 1}},
        {{"obj_isoOrigin", 2752, 480, 104742}}, {10000017}, {{2663, "text", "\"No time to rhyme.  Just run.\""},
        {2689, "elevation", "-5"}}},
      {27, "rock_grid", 323, 2710, 215, {}, {{"obj_mapSquare", 103}, {"obj_trackSquare", 110}, {"obj_mapFiller", 60},
        {"obj_bonusFiller", 30}, {"obj_triggerSquare", 2}, {"obj_exitSquare", 1}, {"obj_mapCat", 1}},
        {{"obj_isoOrigin", 2816, 160, 104844}}, {10000018}, {}},
      {28, "batastophy", 257, 2926, 180, {}, {{"obj_mapSquare", 91}, {"obj_trackSquare", 128}, {"obj_bonusFiller",
        10}, {"obj_mapFiller", 10}, {"obj_exitSquare", 1}}, {{"obj_isoOrigin", 2816, 160, 105167}}, {10000019}, {}},
      {29, "SeeSaw", 369, 3107, 257, {}, {{"obj_mapSquare", 219}, {"obj_trackSquare", 48}, {"obj_mapFiller", 48},
        {"obj_bonusFiller", 24}, {"obj_triggerSquare", 4}, {"obj_bollardTile", 4}, {"obj_exitSquare", 1},
        {"obj_mapCat", 1}}, {{"obj_isoOrigin", 2816, 160, 105424}}, {10000020}, {}},
      {30, "plateau", 213, 3365, 202, {}, {{"obj_mapSquare", 141}, {"obj_trackSquare", 30}, {"obj_bonusFiller", 18},
        {"obj_regenTile", 8}, {"obj_elevatorSquare", 2}, {"obj_exitSquare", 1}}, {{"obj_mapPlayer", 216, 224,
        105793}}, {10000021}, {}},
      {31, "terrace", 267, 3568, 259, {}, {{"obj_mapSquare", 128}, {"obj_trackSquare", 44}, {"obj_mapFiller", 49},
        {"obj_bonusFiller", 33}, {"obj_exitSquare", 1}}, {{"obj_isoOrigin", 2848, 160, 106006}}, {10000022}, {}},
      {32, "Honeycomb", 313, 3828, 298, {}, {{"obj_mapSquare", 135}, {"obj_trackSquare", 66}, {"obj_mapFiller", 44},
        {"obj_bonusFiller", 44}, {"obj_regenTile", 4}, {"obj_exitSquare", 1}, {"obj_mapPlayer", 1}, {"obj_mapMarcher",
        4}, {"obj_mapBlockHead", 3}, {"obj_mapMuncher", 3}, {"obj_mapAlien", 1}, {"obj_mapCat", 2}, {"obj_textWriter",
        4}, {"obj_isoOrigin", 1}}, {{"obj_isoOrigin", 2816, 160, 106273}, {"obj_mapPlayer", 160, 208, 106274},
        {"obj_exitSquare", 352, 400, 106275}, {"obj_mapAlien", 320, 368, 106273 + 312}, {"obj_textWriter", 32, 264,
        106273 + 267}}, {10000023}, {{3829, "elevation", "8"}, {4087, "text",
        "\"Rooks are ugly. Don't look inside.\""}}},
      {33, "grid", 372, 4127, 285, {}, {{"obj_mapSquare", 186}, {"obj_trackSquare", 84}, {"obj_mapFiller", 50},
        {"obj_bonusFiller", 22}, {"obj_regenTile", 9}, {"obj_exitSquare", 1}, {"obj_mapPlayer", 1}, {"obj_mapMarcher",
        2}, {"obj_mapJumper", 1}, {"obj_mapBlockHead", 3}, {"obj_mapMuncher", 2}, {"obj_mapAlien", 2}, {"obj_mapBat",
        2}, {"obj_mapCat", 1}, {"obj_textWriter", 5}, {"obj_isoOrigin", 1}}, {{"obj_isoOrigin", 2816, 160, 106586},
        {"obj_exitSquare", 488, 512, 106586 + 96}}, {10000024}, {{4170, "elevation", "-7"}}},
      {34, "panicRoom", 307, 4413, 275, {}, {{"obj_mapSquare", 149}, {"obj_trackSquare", 80}, {"obj_mapFiller", 14},
        {"obj_bonusFiller", 23}, {"obj_regenTile", 9}, {"obj_exitSquare", 1}, {"obj_elevatorSquare", 2},
        {"obj_bollardTile", 2}, {"obj_triggerSquare", 1}, {"obj_angryStump", 2}, {"obj_mapPlayer", 1},
        {"obj_mapMarcher", 1}, {"obj_mapJumper", 6}, {"obj_mapBlockHead", 3}, {"obj_mapMuncher", 2}, {"obj_mapAlien",
        2}, {"obj_mapBat", 2}, {"obj_mapCat", 2}, {"obj_textWriter", 4}, {"obj_isoOrigin", 1}}, {{"obj_isoOrigin",
        2816, 160, 106959}, {"obj_triggerSquare", 272 + 160, 168 + 160, -1}}, {10000025}, {{4460, "text",
        "\"Everyone is here.\""}, {4688, "elevation", "-7"}}},
  };
  // clang-format on
  return rooms;
}

// Fixture for checks on the game's own files. Reading the whole folder once per suite spares each
// test the work; in return the tests share one list and must leave it unchanged. A test that needs
// to alter rooms has to read its own copy, as the one on generated ids does.
class GameRoomFiles : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, not at program start, so the files are not touched
  // when none of these tests is selected.
  static void SetUpTestSuite() { rooms_ = new std::vector<RoomDescription>(GameData::ReadRoomFolder(GAME_ROOMS_DIR)); }
  static void TearDownTestSuite() {
    delete rooms_;
    rooms_ = nullptr;
  }
  static std::vector<RoomDescription>* rooms_;
};
std::vector<RoomDescription>* GameRoomFiles::rooms_ = nullptr;

TEST_F(GameRoomFiles, EachRoomHasItsInstancesCodesAndPlaces) {
  const std::vector<RoomDescription>& rooms = *rooms_;
  // Ids run on from room to room. Each room may use firstId up to firstId + instances - 1, and the
  // base moves on at the end of the loop.
  int32_t firstId = 100000;
  for (const RoomExpectation& want : GameRooms()) {
    SCOPED_TRACE(want.name);
    // Guards the index on the next line. A folder with too few rooms ends the test here.
    ASSERT_LT(static_cast<size_t>(want.index), rooms.size());
    const RoomDescription& room = rooms[want.index];
    EXPECT_EQ(room.name, want.name);
    EXPECT_EQ(static_cast<int32_t>(room.instances.size()), want.instances);
    EXPECT_EQ(room.roomCodeId, want.roomCode);

    std::set<int32_t> codes;
    std::vector<int32_t> empty;
    std::map<std::string, int32_t> counts;
    for (const InstanceDescription& instance : room.instances) {
      ++counts[instance.object];
      // The object has been counted by now; only the part about codes is skipped for instances
      // without one.
      if (instance.codeId < 0) continue;
      codes.insert(instance.codeId);
      if (instance.settings.empty()) empty.push_back(instance.codeId);
      // Ids a room fixes stay inside the room's run of ids.
    }
    for (const InstanceDescription& instance : room.instances) {
      // An id below 0 means the file leaves it open, so there is nothing to hold against the
      // range.
      if (instance.id < 0) continue;
      EXPECT_GE(instance.id, firstId) << instance.object << " line " << instance.sourceLine;
      EXPECT_LT(instance.id, firstId + want.instances) << instance.object << " line " << instance.sourceLine;
    }
    // The instance codes run without a gap right after the room's own code.
    EXPECT_EQ(static_cast<int32_t>(codes.size()), want.instanceCodes);
    // Rooms 0 and 1 have no instance codes, and an empty set has no first or last element to look
    // at.
    if (!codes.empty()) {
      // Together with the size, the two ends prove the run has no gap: n different whole numbers
      // from roomCode + 1 to roomCode + n must be all of them. For room 5 that is 102 codes from
      // 547 to 648.
      EXPECT_EQ(*codes.begin(), want.roomCode + 1);
      EXPECT_EQ(*codes.rbegin(), want.roomCode + want.instanceCodes);
    }
    // Instances stand in file order, which need not be the order of their codes, so the list is
    // sorted before it meets the ascending expectation.
    std::sort(empty.begin(), empty.end());
    EXPECT_EQ(empty, want.emptyCodes);
    // An object missing from the room is entered by the lookup with 0, so it shows up as a wrong
    // count and not as an error of its own.
    for (const auto& [object, count] : want.objectCounts) EXPECT_EQ(counts[object], count) << object;
    for (const Placed& p : want.placed) {
      const bool found = std::any_of(room.instances.begin(), room.instances.end(), [&](const InstanceDescription& i) {
        // An expected id below 0 accepts any instance of that object at that place. An expected id
        // of 0 or more must be stated in the file, because an id left open there reads as a
        // negative number.
        return i.object == p.object && i.x == p.x && i.y == p.y && (p.id < 0 || i.id == p.id);
      });
      EXPECT_TRUE(found) << p.object << " at (" << p.x << ", " << p.y << ")";
    }
    std::vector<int32_t> tileIds;
    for (const GameData::TileDescription& tile : room.tiles) tileIds.push_back(tile.record.id);
    // Compared in file order, and also for rooms that expect none, so an extra background tile is
    // noticed.
    EXPECT_EQ(tileIds, want.tileIds);
    for (const Spot& spot : want.spots) {
      const InstanceDescription* owner = ByCode(room, spot.code);
      // The pointer and the iterator below are both followed, so a missing code or variable has to
      // end the test before that happens.
      ASSERT_NE(owner, nullptr) << spot.code;
      const auto it = std::find_if(owner->settings.begin(), owner->settings.end(),
                                   [&](const CreationSetting& s) { return s.variable == spot.variable; });
      ASSERT_NE(it, owner->settings.end()) << spot.code << " " << spot.variable;
      EXPECT_EQ(ValueOf(*it), spot.value) << spot.code << " " << spot.variable;
    }
    // Advances by the expected count, not the one found, so a room with a wrong number of
    // instances does not make the id ranges of all later rooms fail as well.
    firstId += want.instances;
  }
}

// The whole game: every room in order, the ids and codes adding up to the design's totals.
TEST_F(GameRoomFiles, AllRoomsAddUpToTheGameTotals) {
  ASSERT_EQ(rooms_->size(), 35u);
  // Starting at 301 lets the first room pass the same check as the others, since its code is 302.
  int32_t instances = 0, instanceCodes = 0, lastCode = 301;
  std::vector<int32_t> empty, tileIds;
  for (const RoomDescription& room : *rooms_) {
    SCOPED_TRACE(room.name);
    // Each room's code follows the last code of the room before it.
    EXPECT_EQ(room.roomCodeId, lastCode + 1);
    // A room without instance codes hands on its own code: room 1 has 303 and none besides, so
    // room 2 must have 304.
    lastCode = room.roomCodeId;
    for (const InstanceDescription& instance : room.instances) {
      ++instances;
      if (instance.codeId < 0) continue;
      ++instanceCodes;
      // The maximum is needed because the file lists instances in its own order, where the highest
      // code need not come last.
      lastCode = std::max(lastCode, instance.codeId);
      if (instance.settings.empty()) empty.push_back(instance.codeId);
    }
    for (const GameData::TileDescription& tile : room.tiles) tileIds.push_back(tile.record.id);
  }
  EXPECT_EQ(instances, 7265);  // ids 100000 to 107264
  EXPECT_EQ(instanceCodes, 4352);
  // The totals agree with each other: 301 + 35 room codes + 4352 instance codes = 4688.
  EXPECT_EQ(lastCode, 4688);
  std::sort(empty.begin(), empty.end());
  EXPECT_EQ(empty, (std::vector<int32_t>{452, 483, 491, 525, 538, 551, 553, 563, 567, 570, 631, 652, 1299, 1613, 1665,
                                         1666, 1667, 1670, 2451}));
  std::vector<int32_t> expectedTileIds;
  for (int32_t id = 10000000; id <= 10000025; ++id) expectedTileIds.push_back(id);
  // The tile ids are left unsorted on purpose: the 26 ids must come in ascending order as the
  // rooms are walked, not merely all be present.
  EXPECT_EQ(tileIds, expectedTileIds);
}

// Whether the room's instances fit one list: those with an id at their place, the coded ones in
// the order of their codes, the rest where room is left. Returns "" or what stands in the way.
std::string OrderProblem(const RoomDescription& room, int32_t firstId) {
  const size_t count = room.instances.size();
  // One entry for each place in the room's list, place 0 standing for firstId. Only instances with
  // an id are entered here; the others are fitted into the gaps further down.
  std::vector<const InstanceDescription*> slots(count, nullptr);
  std::vector<const InstanceDescription*> coded, uncoded;
  for (const InstanceDescription& instance : room.instances) {
    if (instance.codeId >= 0) coded.push_back(&instance);
    if (instance.id < 0) {
      if (instance.codeId < 0) uncoded.push_back(&instance);
      continue;
    }
    // Widened before subtracting, so an id far from firstId cannot overflow. The range is tested
    // before the slot is looked up, since a negative or too large place must not index the list. A
    // slot already taken means two instances claim the same id.
    const int64_t place = static_cast<int64_t>(instance.id) - firstId;
    if (place < 0 || place >= static_cast<int64_t>(count) || slots[place]) {
      return "id " + std::to_string(instance.id) + " has no free place";
    }
    slots[place] = &instance;
  }
  // Holds instances with and without id alike, as both have to follow the order of codes.
  // nextCoded below is the lowest code not yet placed.
  std::sort(coded.begin(), coded.end(), [](auto* a, auto* b) { return a->codeId < b->codeId; });
  size_t nextCoded = 0, nextUncoded = 0;
  for (size_t place = 0; place < count; ++place) {
    if (slots[place]) {
      // A fixed instance without code stands where its id puts it and has no part in the order of
      // codes.
      if (slots[place]->codeId < 0) continue;
      // The index stays in range: a coded instance with an id is passed only at its own place, so
      // while this one is still ahead, nextCoded cannot have reached the end.
      if (coded[nextCoded] != slots[place]) {
        return "code " + std::to_string(slots[place]->codeId) + " at place " + std::to_string(place) +
               " comes before code " + std::to_string(coded[nextCoded]->codeId);
      }
      ++nextCoded;
    } else if (nextCoded < coded.size() && coded[nextCoded]->id < 0) {
      ++nextCoded;
    } else if (nextUncoded < uncoded.size()) {
      ++nextUncoded;
    } else {
      // Happens when the next code is fixed further on and no uncoded instance remains to bridge
      // the places before it.
      return "nothing left for place " + std::to_string(place);
    }
  }
  // Each place used up exactly one instance and there are as many places as instances, so by now
  // nothing is left over.
  return "";
}

TEST_F(GameRoomFiles, EveryRoomFitsOneInstanceList) {
  // Advances by the sizes actually found, so this check does not depend on the expectation table.
  int32_t firstId = 100000;
  for (const RoomDescription& room : *rooms_) {
    EXPECT_EQ(OrderProblem(room, firstId), "") << room.name;
    firstId += static_cast<int32_t>(room.instances.size());
  }
}

// Makes sure the helper does report problems; otherwise an empty result for the game's rooms would
// say little.
TEST(RoomOrder, ReportsRoomsThatCannotBeOrdered) {
  RoomDescription room;
  room.instances.resize(3);
  room.instances[0].codeId = 11;
  room.instances[0].id = 100000;  // code 11 first, yet code 10 must come before it
  room.instances[1].codeId = 10;
  EXPECT_NE(OrderProblem(room, 100000), "");
  // Now it fits: place 0 takes code 10, place 1 cannot take code 11, which is fixed at place 2,
  // and so takes the instance with neither code nor id, and place 2 holds code 11.
  room.instances[0].id = 100002;
  EXPECT_EQ(OrderProblem(room, 100000), "");
  room.instances[2].id = 100002;  // two instances at one place
  EXPECT_NE(OrderProblem(room, 100000), "");
}

// The records: the two front-end rooms as designed, and every level room with the levels' common
// record (the trailer and the first level measuring 3096 x 3096).
TEST_F(GameRoomFiles, RoomRecordsHoldTheDesignedFields) {
  for (const RoomDescription& room : *rooms_) {
    SCOPED_TRACE(room.name);
    const DataWriter::RoomRecord& r = room.record;
    EXPECT_EQ(r.name, room.name);
    EXPECT_EQ(r.caption, std::optional<std::string>(""));
    EXPECT_EQ(r.speed, 30);
    EXPECT_FALSE(r.persistent);
    EXPECT_EQ(r.flags, 1);
    EXPECT_EQ(r.roomFormatVersion, 0);
    // The room's code is kept both beside the record and inside it; the two must agree.
    EXPECT_EQ(r.creationCode, room.roomCodeId);
    EXPECT_FALSE(r.physicsWorld);
    EXPECT_TRUE(r.views[0].visible);
    EXPECT_EQ(r.views[0].wview, 800);
    EXPECT_EQ(r.views[0].hport, 450);
    EXPECT_EQ(r.views[0].objectFollowed, -1);
    // The logo and menu rooms share a record of their own and leave the loop here, before the
    // values common to the levels.
    if (room.index <= 1) {
      EXPECT_EQ(r.width, 1024);
      EXPECT_EQ(r.colour, 0xFF8000);
      EXPECT_EQ(r.showColour, room.index == 0);
      EXPECT_EQ(room.backgroundNames[0], "Menu_Background");
      EXPECT_TRUE(r.backgrounds[0].stretch);
      EXPECT_FALSE(r.backgrounds[0].htiled);
      EXPECT_EQ(r.views[0].hborder, 32);
      continue;
    }
    const bool large = room.index == 2 || room.index == 5;
    EXPECT_EQ(r.width, large ? 3096 : 4096);
    EXPECT_EQ(r.height, large ? 3096 : 2048);
    EXPECT_EQ(r.colour, 0xFFFFFF);
    EXPECT_FALSE(r.showColour);
    EXPECT_EQ(room.backgroundNames[0], "bkg_cloudLayer");
    EXPECT_TRUE(r.backgrounds[0].visible);
    EXPECT_EQ(r.backgrounds[0].hspeed, 2);
    EXPECT_EQ(r.backgrounds[0].vspeed, 1);
    EXPECT_EQ(room.backgroundNames[1], "bkg_dirtColumnStrata");
    EXPECT_FALSE(r.backgrounds[1].visible);
    EXPECT_EQ(r.views[0].hborder, 64);
    EXPECT_EQ(r.views[0].hspeed, 10);
    EXPECT_EQ(r.views[0].vspeed, 5);
    EXPECT_FALSE(r.views[1].visible);
    EXPECT_EQ(r.views[1].objectFollowed, 24);  // obj_mapPlayer
    EXPECT_EQ(r.views[1].xport, 32);
  }
}

// What the record test above leaves open for the front end and the first half's levels: the
// unused views and backgrounds, the menu's cloud layer, the title's scale, the first ids of rooms
// 5 to 7 and where the story and ending rooms put their projection origin.
TEST_F(GameRoomFiles, FirstHalfRoomsKeepTheirUnusedSlotsAndDesignedPlaces) {
  // The second condition keeps a folder with too few rooms from being indexed past its end.
  for (int32_t index = 0; index <= 20 && index < static_cast<int32_t>(rooms_->size()); ++index) {
    const RoomDescription& room = (*rooms_)[index];
    SCOPED_TRACE(room.name);
    const DataWriter::RoomRecord& r = room.record;
    // Unused views: hidden, 640 x 480 at (0, 0), borders 32, speeds -1, following nothing.
    for (size_t v = index <= 1 ? 1 : 2; v < 8; ++v) {
      const DataWriter::RoomViewRecord& w = r.views[v];
      // Comparing all fields as one list makes a failure print the whole view at once. The visible
      // flag enters it as 0 or 1.
      EXPECT_EQ(std::vector<int32_t>({w.visible, w.xview, w.yview, w.wview, w.hview, w.xport, w.yport, w.wport, w.hport,
                                      w.hborder, w.vborder, w.hspeed, w.vspeed, w.objectFollowed}),
                std::vector<int32_t>({0, 0, 0, 640, 480, 0, 0, 640, 480, 32, 32, -1, -1, -1}))
          << "view " << v;
    }
    // Unused backgrounds: none, hidden, tiled both ways, still, not stretched.
    for (size_t b = index == 0 ? 1 : 2; b < 8; ++b) {
      const DataWriter::RoomBackgroundRecord& g = r.backgrounds[b];
      EXPECT_EQ(room.backgroundNames[b], "") << "background " << b;
      EXPECT_EQ(std::vector<int32_t>({g.visible, g.foreground, g.htiled, g.vtiled, g.hspeed, g.vspeed, g.stretch}),
                std::vector<int32_t>({0, 0, 1, 1, 0, 0, 0}))
          << "background " << b;
    }
    if (index >= 2) {
      EXPECT_EQ(r.views[0].vborder, 64);
      EXPECT_EQ(r.views[1].wview, 160);
      EXPECT_EQ(r.views[1].hborder, 150);
      EXPECT_EQ(r.views[1].hspeed, -1);
    }
  }
  // The rooms with indexes 0 to 4 are used directly from here on.
  ASSERT_GE(rooms_->size(), 5u);
  const RoomDescription& menu = (*rooms_)[1];
  EXPECT_EQ(menu.backgroundNames[1], "bkg_menuClouds");
  const DataWriter::RoomBackgroundRecord& clouds = menu.record.backgrounds[1];
  EXPECT_FALSE(clouds.visible);
  EXPECT_TRUE(clouds.htiled && clouds.vtiled);
  EXPECT_EQ(clouds.hspeed, 2);
  EXPECT_EQ(clouds.vspeed, 1);
  EXPECT_TRUE((*rooms_)[0].record.views[0].visible);
  EXPECT_EQ((*rooms_)[0].record.views[0].hspeed, -1);
  EXPECT_EQ(menu.instances.at(0).object, "obj_DeruzUdev");
  EXPECT_EQ(menu.instances[0].xscale, 0.75f);
  EXPECT_EQ(menu.instances[0].yscale, 0.75f);
  EXPECT_EQ(menu.instances.at(1).xscale, 1.0f);
  // The origin is listed before the camera markers, which project through it when created.
  for (const int32_t index : {3, 4}) {
    const std::vector<InstanceDescription>& list = (*rooms_)[index].instances;
    const auto origin =
        std::find_if(list.begin(), list.end(), [](const auto& i) { return i.object == "obj_isoOrigin"; });
    const auto marker =
        std::find_if(list.begin(), list.end(), [](const auto& i) { return i.object.rfind("obj_mapCamera", 0) == 0; });
    // If the origin were missing, its search would end at the list's end and the distance would be
    // the list's size, which is not less than any marker's place, so the check fails then too.
    EXPECT_LT(origin - list.begin(), marker - list.begin()) << (*rooms_)[index].name;
    // The waypoints keep their stated record order; the tour's order comes from their distances.
    std::vector<int32_t> waypoints;
    for (const InstanceDescription& i : list) {
      if (i.object == "obj_mapCameraWaypoint") waypoints.push_back(i.x);
    }
    // Neither sorted nor to be sorted: the expected x values are in the order of the file, 112,
    // then 560 or 584, then 328.
    EXPECT_EQ(waypoints, (std::vector<int32_t>{112, index == 3 ? 560 : 584, 328})) << (*rooms_)[index].name;
  }
}

// The ids the generator gives rooms 5 to 7, which the design leaves to list order.
TEST(GameRoomIds, RoomsFiveToSevenRunOnFromTheStoryRooms) {
  // Reads a separate copy, because the code table is built on these rooms and their ids are looked
  // at afterwards. The suite's shared list has to keep the ids just as the files state them.
  std::vector<RoomDescription> rooms = GameData::ReadRoomFolder(GAME_ROOMS_DIR);
  GameData::BuildCodeTable(GameData::ReadGameDescription(GAME_DESCRIPTIONS), rooms);
  ASSERT_GE(rooms.size(), 9u);
  // The numbers follow from the instance counts: rooms 0 to 4 hold 3 + 2 + 150 + 76 + 83 = 314, so
  // room 5 starts at 100314, and its 146 instances end at 100459. Rooms 6 and 7 add 90 and 116,
  // which puts room 8 at 100666.
  const std::vector<std::pair<int32_t, int32_t>> firstAndLast = {{100314, 100459}, {100460, 100549}, {100550, 100665}};
  for (size_t k = 0; k < firstAndLast.size(); ++k) {
    EXPECT_EQ(rooms[5 + k].instances.front().id, firstAndLast[k].first) << rooms[5 + k].name;
    EXPECT_EQ(rooms[5 + k].instances.back().id, firstAndLast[k].second) << rooms[5 + k].name;
  }
  EXPECT_EQ(rooms[8].instances.front().id, 100666);
}

// Codes whose settings the design gives in an order of their own.
TEST_F(GameRoomFiles, CodesMakeTheirSettingsInTheDesignedOrder) {
  struct Case {
    int32_t room, code;
    std::vector<std::string> variables;
  };
  // Codes 856 and 857 in room 9 hold the same two variables in opposite order, as do 1352 and 1400
  // across rooms 18 and 19. One fixed order for all codes could therefore not satisfy this table.
  const std::vector<Case> cases = {
      {2, 406, {"SpawnTime", "RegenTime"}},    {2, 422, {"text", "TextGroup", "textDelay"}},
      {5, 614, {"DefaultUp", "PowerGroup"}},   {9, 856, {"elevation", "needRail"}},
      {9, 857, {"needRail", "elevation"}},     {18, 1352, {"PowerGroup", "DefaultUp"}},
      {19, 1400, {"DefaultUp", "PowerGroup"}}, {21, 1761, {"elevation", "PowerGroup", "DefaultUp"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_LT(static_cast<size_t>(c.room), rooms_->size());
    const InstanceDescription* owner = ByCode((*rooms_)[c.room], c.code);
    ASSERT_NE(owner, nullptr);
    std::vector<std::string> variables;
    for (const CreationSetting& s : owner->settings) variables.push_back(s.variable);
    // The full list is compared, so a missing or additional setting fails as well as a swapped
    // pair.
    EXPECT_EQ(variables, c.variables);
  }
}

// The settings over rooms 0 to 20, counted per variable, as the game's design counts them.
TEST_F(GameRoomFiles, FirstTwentyOneRoomsSetEachVariableAsOftenAsDesigned) {
  std::map<std::string, int32_t> uses;
  int32_t instanceCodes = 0;
  for (int32_t index = 0; index <= 20 && index < static_cast<int32_t>(rooms_->size()); ++index) {
    for (const InstanceDescription& instance : (*rooms_)[index].instances) {
      // The comparison counts as 1 or 0, so this adds one for each instance with a code.
      instanceCodes += instance.codeId >= 0;
      for (const CreationSetting& setting : instance.settings) ++uses[setting.variable];
    }
  }
  // Agrees with the run of codes: 301 + 21 room codes + 1285 = 1607, and room 21 has code 1608.
  EXPECT_EQ(instanceCodes, 1285);
  const std::map<std::string, int32_t> designed = {
      {"elevation", 997}, {"RegenTime", 1},  {"needRail", 35},         {"PowerGroup", 71},
      {"text", 120},      {"DefaultUp", 19}, {"TouchedByPlayer", 120}, {"TriggerTextGroup", 24},
      {"SpawnTime", 1},   {"textDelay", 6},  {"TextGroup", 37}};
  // Comparing the whole maps also catches a variable that is used but not listed, which checking
  // the listed ones one by one would miss.
  EXPECT_EQ(uses, designed);
}

}  // namespace
