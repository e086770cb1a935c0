// The generator: the code table's fixed places and runs, the ordering and numbering of a room's
// instances, the faults of descriptions (named by file and line), rooms that cannot be ordered,
// the same bytes from two builds, and the generated table's functions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tools/ArtBuild/Image.h"
#include "tools/GameData/CodeTable.h"
#include "tools/GameData/DataFile.h"
#include "tools/GameData/GameArt.h"
#include "tools/GameData/GameAssets.h"
#include "tools/GameData/GameDescription.h"
#include "tools/GameData/GameSources.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

namespace fs = std::filesystem;
using namespace GameData;

// These folders come from the build as macros and are only read here. A test that needs a faulty
// folder makes its own copy with CopyWithLine and passes that to Load.
const fs::path kDescriptions = GAME_DESCRIPTIONS;
const fs::path kRooms = GAME_TEST_ROOMS;
// Filled by position, so the four macros must keep the order of AssetSources' members: the audio
// manifest, the font list, the art manifest, then the art folder.
const AssetSources kAssets{GAME_AUDIO_MANIFEST, GAME_FONT_LIST, GAME_ART_MANIFEST, GAME_ART_FOLDER};

// The three parts belong together: the table is built from these very descriptions and rooms, so a
// table from one load must not be paired with the rooms of another. After Load the rooms'
// instances already carry the ids and code ids that the tests compare with the table.
struct Game {
  GameDescription game;
  std::vector<RoomDescription> rooms;
  CodeTable table;
};

// Reads the descriptions, then the rooms, and only then builds the table, which needs both. A
// DescriptionError raised on the way is not caught here; the tests of faults call Load inside a
// try block and look at the message.
Game Load(const fs::path& descriptions = kDescriptions, const fs::path& rooms = kRooms) {
  Game g;
  g.game = ReadGameDescription(descriptions);
  g.rooms = ReadRoomFolder(rooms);
  g.table = BuildCodeTable(g.game, g.rooms);
  return g;
}

// A copy of a description folder in which one file's line is replaced (or, past the end, added).
fs::path CopyWithLine(const TempFolder& temp, const fs::path& from, const std::string& file, size_t line,
                      const std::string& text) {
  // The copy keeps the folder's own name below the temporary folder, so the source folder is left
  // as it was and the caller's TempFolder must outlive the returned path.
  const fs::path to = fs::path(temp.Path()) / from.filename();
  fs::create_directories(to);
  for (const auto& item : fs::directory_iterator(from)) {
    // Only plain files directly in the folder are copied; subfolders are skipped.
    if (item.is_regular_file()) fs::copy_file(item.path(), to / item.path().filename());
  }
  // The whole file is held in memory before the same path is opened for writing below, since
  // opening it for writing empties it.
  std::ifstream in(to / file);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  if (line <= lines.size()) {
    lines[line - 1] = text;
  } else {
    lines.push_back(text);
  }
  // The stream is flushed and closed as the function returns, so the caller finds the finished
  // file. A text holding "\n" comes out as two lines and moves the lines after it down by one.
  std::ofstream out(to / file);
  for (const std::string& l : lines) out << l << "\n";
  return to;
}

// Copies the bytes instead of casting the pointer, because an offset in the file need not be
// aligned for a uint32_t. The bytes are taken in the machine's own order, and nothing checks the
// range: at + 4 must not pass the end of `bytes`.
uint32_t U32At(const std::vector<uint8_t>& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// The payload of a chunk of the container: its offset and size.
std::pair<size_t, size_t> ChunkOf(const std::vector<uint8_t>& file, const std::string& name) {
  // Starts past the container's own 8 bytes ("FORM" and its size). Each chunk is a four-letter
  // name, a 4-byte payload size and the payload, so a chunk at 8 with a payload of 132 bytes puts
  // the next one at 8 + 8 + 132 = 148. The loop's condition keeps the name and size readable
  // before they are read.
  for (size_t at = 8; at + 8 <= file.size(); at += 8 + U32At(file, at + 4)) {
    if (std::string(file.begin() + static_cast<ptrdiff_t>(at), file.begin() + static_cast<ptrdiff_t>(at) + 4) == name) {
      return {at + 8, U32At(file, at + 4)};
    }
  }
  // A found payload starts at 16 or later, so an offset of 0 can only mean that no chunk has this
  // name. That tells a missing chunk from one that is present with size 0.
  return {0, 0};
}

// Opened as binary so that no byte is changed on the way in, which the byte-for-byte comparisons
// depend on. A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Returns the number, from 1, of the first line that begins with `start`, or 0 when there is none.
// The match is exact, spaces included, so "3  obj_cameraTarget" needs both spaces. An empty
// `start` would match the first line, which is why callers that want to add a line do not ask for
// it.
size_t LineOf(const fs::path& file, const std::string& start) {
  std::ifstream in(file);
  size_t number = 0;
  for (std::string l; std::getline(in, l);) {
    ++number;
    if (l.rfind(start, 0) == 0) return number;
  }
  return 0;
}

TEST(GameDataTest, TheTableKeepsItsFixedPlacesAndRuns) {
  const Game g = Load();
  // Uses at(), so an id outside the table throws and fails the test instead of reading past the
  // end.
  const auto name = [&](size_t id) { return g.table.entries.at(id).name; };
  EXPECT_EQ(name(0), "ozl_Script_AdjustScreenView");
  EXPECT_EQ(name(98), "ozl_Object_obj_isoOrigin_Create_0");
  // These take entries 99 to 103, straight after the one event of obj_isoOrigin at 98. The order
  // itself is what is tested: it is neither alphabetical nor ascending by number, as Alarm_11
  // stands before Alarm_7 and Step_1 before Step_0.
  const std::vector<std::string> globals = {"Create_0", "Alarm_11", "Alarm_7", "Step_1", "Step_0"};
  for (size_t i = 0; i < globals.size(); ++i) EXPECT_EQ(name(99 + i), "ozl_Object_obj_gameGlobals_" + globals[i]);
  // The event run ends in do-nothing entries that no object names.
  EXPECT_EQ(g.table.entries[288].kind, EntryKind::Unused);
  EXPECT_EQ(name(288), "ozl_Unused_288");
  // The timelines fill 289 to 301 and the rooms' entries follow without a gap, so firstRoomEntry
  // is 302. One entry more or less before that point would shift the rooms' ids, which the room
  // files state as fixed numbers.
  EXPECT_EQ(name(289), "Timeline_timeline_Test_0");
  EXPECT_EQ(name(301), "Timeline_timeline2_4");
  EXPECT_EQ(name(302), "ozl_Room_OpeningLogo_Create");
  EXPECT_EQ(g.table.firstRoomEntry, 302);
  EXPECT_EQ(name(g.table.entries.size() - 1), "ozl_RoomCC_VideoTrailer_308_Create");
  // An object's event must lead to an Event entry. A code that fell on one of the do-nothing
  // entries at the end of the run would show here as kind Unused.
  for (const auto& codes : g.table.objectEventCodes) {
    for (const int32_t code : codes) EXPECT_EQ(g.table.entries[static_cast<size_t>(code)].kind, EntryKind::Event);
  }
}

TEST(GameDataTest, CodedInstancesStandInCodeOrderAndIdsRunOnAcrossRooms) {
  const Game g = Load();
  // Room 2 is VideoTrailer. The two rooms before it use the instance ids 100000 to 100004, so its
  // own begin at 100005, and its instances' codes follow its room code, 304.
  const RoomDescription& room = g.rooms.at(2);
  std::vector<std::string> order;
  for (const InstanceDescription& instance : room.instances) {
    // Object, id and code id are joined into one string, so a single comparison covers the order
    // and both numberings. A code id of -1 marks an instance without creation code.
    order.push_back(instance.object + ":" + std::to_string(instance.id) + ":" + std::to_string(instance.codeId));
  }
  // The writer (306) was listed before the square (305): they swap places; the others stay.
  EXPECT_EQ(order, (std::vector<std::string>{"obj_isoOrigin:100005:-1", "obj_mapSquare:100006:305",
                                             "obj_textWriter:100007:306", "obj_mapAlien:100008:307",
                                             "obj_mapSquare:100009:308", "obj_mapPlayer:100010:-1"}));
  // Index 2 is the writer's place after the swap, so this also shows that an instance's settings
  // move with it. The two spaces inside the text must survive the reading.
  EXPECT_EQ(room.instances[2].settings.at(0).text, "No time to rhyme.  Just run.");
  // This is the last id in use, not the next free one. The tile check below works alike: the first
  // tile id is also the last, so these rooms hold one tile between them.
  EXPECT_EQ(g.table.lastInstanceId, 100010);
  EXPECT_EQ(room.tiles.at(0).record.id, kFirstTileId);
  EXPECT_EQ(g.table.lastTileId, kFirstTileId);
}

TEST(GameDataTest, DescriptionFaultsNameTheirFileAndLine) {
  struct Case {
    const char* file;
    const char* replacedLineStart;  // "" to add a line at the end
    const char* text;
    const char* message;
  };
  // The line starts carry the files' double space after the index because LineOf compares exactly,
  // while the replacement texts use single spaces. Each text holds one mistake: in the third row
  // index 6 stands where 5 should, so the message speaks of the missing 5.
  const Case cases[] = {
      {"objects.txt", "3  obj_cameraTarget", "3 obj_cameraTarget obj_nowhere - 0 - Create_0", "no object obj_nowhere"},
      {"objects.txt", "4  obj_gameAsset", "4 obj_gameAsset - - 0 vq Create_0", "flags \"vq\" are not v, s, p"},
      {"objects.txt", "5  obj_defaultObject", "6 obj_defaultObject - - 0 v", "index 5 is missing"},
      {"objects.txt", "0  obj_isoOrigin", "0 obj_isoOrigin - - 0 - Create_0 Create_0", "listed twice"},
      {"objects.txt", "0  obj_isoOrigin", "0 obj_isoOrigin - - 0 - Jump_0", "unknown event kind \"Jump\""},
      {"sprites.txt", "17  spr_star", "17 spr_star 112 112 56 56 1 tight", "neither full nor auto"},
      {"sprites.txt", "", "3 spr_late grid", "index 3 repeats or goes back"},
      {"sounds.txt", "0 ", "0 snd_x mp3", "neither wav nor ogg"},
      {"timelines.txt", "0 timeline_Test", "0 timeline_Test 0 60 60", "steps must ascend"},
      {"slots.txt", "instance 19", "instance 7 RegenTime", "slot 7 is given twice"},
      {"backgrounds.txt", "1  bkg_dirtColumnStrata", "1 bkg_dirtColumnStrata 64 0", "0 is outside 1 to 4096"},
      {"references.txt", "", "ozl_Script_Nowhere variable x", "no function ozl_Script_Nowhere in the table"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    // 100000 is far beyond the length of these files, so CopyWithLine adds the text at the end.
    // The assertion below stops a row whose line start no longer occurs in the file before a line
    // number of 0 can reach CopyWithLine.
    const size_t line = *c.replacedLineStart ? LineOf(kDescriptions / c.file, c.replacedLineStart) : 100000;
    ASSERT_NE(line, 0u) << c.file << ": no line starts with " << c.replacedLineStart;
    const fs::path folder = CopyWithLine(temp, kDescriptions, c.file, line, c.text);
    // For an added line the number is not known beforehand, so it is looked up in the copy. A
    // replaced line keeps its number.
    const size_t reported = line == 100000 ? LineOf(folder / c.file, c.text) : line;
    try {
      const Game g = Load(folder);
      // Generating belongs inside the try block too, so that a fault counts whether it is raised
      // while loading or only once the sources are made from the finished table.
      GenerateSources(g.game, g.table, g.rooms, GameSourceScan(), "data.win", 0);
      ADD_FAILURE() << c.file << ": accepted " << c.text;
    } catch (const DescriptionError& error) {
      const std::string what = error.what();
      const std::string at = c.file + std::string(":") + std::to_string(reported) + ": ";
      EXPECT_NE(what.find(at), std::string::npos) << what << " (expected " << at << ")";
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }
}

TEST(GameDataTest, ARoomThatCannotBeOrderedFailsTheBuild) {
  struct Case {
    const char* file;
    const char* replacedLineStart;
    const char* text;
    const char* message;
  };
  // The numbers follow from the test rooms. VideoTrailer's room code must be 304 and its four
  // coded instances take 305 to 308, so stating 305 for the room, or 309 for an instance while 308
  // is still free, leaves a gap. The room before it ends at instance id 100004, so a stated id of
  // 100002 would go backwards.
  const Case cases[] = {
      {"2_VideoTrailer.txt", "roomcode", "roomcode 305", "has creation code 305, the table's next entry is 304"},
      {"2_VideoTrailer.txt", "instance obj_mapSquare 120", "instance obj_mapSquare 120 160 code=309",
       "cannot be ordered: creation code 309 where the table's next entry is 308"},
      {"2_VideoTrailer.txt", "instance obj_isoOrigin", "instance obj_isoOrigin 1536 256 id=100002",
       "cannot be ordered: instance id 100002 would follow 100004"},
      // A camera marker would project through the previous room's origin.
      {"2_VideoTrailer.txt", "instance obj_isoOrigin",
       "instance obj_mapCameraWaypoint 112 104\ninstance obj_isoOrigin 1536 256",
       "2_VideoTrailer.txt:7: room VideoTrailer: obj_mapCameraWaypoint comes before the room's obj_isoOrigin (line 8)"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const size_t line = LineOf(kRooms / c.file, c.replacedLineStart);
    ASSERT_NE(line, 0u);
    const fs::path rooms = CopyWithLine(temp, kRooms, c.file, line, c.text);
    try {
      Load(kDescriptions, rooms);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const DescriptionError& error) {
      const std::string what = error.what();
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
      // Checked apart from the message because the first three rows' messages do not contain the
      // file's name.
      EXPECT_NE(what.find(c.file), std::string::npos) << what;
    }
  }
}

TEST(GameDataTest, TwoBuildsGiveTheSameBytes) {
  const Game first = Load();
  // Loaded again from the files, not copied from `first`, so a difference that arises while
  // reading or numbering would show in the bytes as well.
  const Game second = Load();
  const std::vector<uint8_t> a = BuildDataFile(first.game, first.table, first.rooms, kAssets);
  const std::vector<uint8_t> b = BuildDataFile(second.game, second.table, second.rooms, kAssets);
  ASSERT_GT(a.size(), 8u);
  EXPECT_TRUE(a == b);
  uint32_t stated = 0;
  std::memcpy(&stated, a.data() + 4, 4);
  EXPECT_EQ(std::string(a.begin(), a.begin() + 4), "FORM");
  // The size stated after "FORM" leaves out the 8 bytes of the name and the size itself.
  EXPECT_EQ(a.size(), size_t{8} + stated);
  const auto sources = [](const Game& g, size_t size) {
    // The data file's size is an input of the generated sources, so each build passes the size of
    // its own file.
    return GenerateSources(g.game, g.table, g.rooms, GameSourceScan({"ozl_Script_SetRoomSpeed"}), "/data.win", size);
  };
  EXPECT_TRUE(sources(first, a.size()) == sources(second, b.size()));
}

// Every effect's AUDO entry is the synthesiser's WAV file byte for byte, in the order of the
// descriptions; every track is copied beside the program as "<name>.ogg".
TEST(GameDataTest, SoundsAreTheSynthesisersFiles) {
  const Game g = Load();
  const std::vector<uint8_t> file = BuildDataFile(g.game, g.table, g.rooms, kAssets);
  const auto [audo, size] = ChunkOf(file, "AUDO");
  ASSERT_GT(size, 4u);
  // The synthesiser's WAV and OGG files lie beside the manifest, so the manifest's folder is where
  // the expected bytes come from.
  const fs::path built = fs::path(kAssets.audioManifest).parent_path();
  TempFolder temp;
  WriteMusicFiles(g.game, kAssets.audioManifest, temp.Path());
  uint32_t entry = 0, tracks = 0;
  // `entry` goes up for effects only. A streamed track has no AUDO entry, so a track listed
  // between two effects must not use up a number.
  for (const SoundDescription& sound : g.game.sounds) {
    if (sound.streamed) {
      EXPECT_EQ(ReadBytes(fs::path(temp.Path()) / (sound.name + ".ogg")), ReadBytes(built / (sound.name + ".ogg")))
          << sound.name;
      ++tracks;
      continue;
    }
    ASSERT_LT(entry, U32At(file, audo));
    // The chunk opens with a count, then one 4-byte offset per entry, measured from the start of
    // the file. The offset of entry 2 is therefore at audo + 4 + 8. It points at a 4-byte length
    // followed by that many bytes of sound, hence the + 4 in both bounds below.
    const size_t at = U32At(file, audo + 4 + 4 * entry++);
    const std::vector<uint8_t> data(file.begin() + static_cast<ptrdiff_t>(at + 4),
                                    file.begin() + static_cast<ptrdiff_t>(at + 4 + U32At(file, at)));
    EXPECT_EQ(data, ReadBytes(built / (sound.name + ".wav"))) << sound.name;
  }
  EXPECT_EQ(entry, 36u);
  EXPECT_EQ(tracks, 9u);
}

// A manifest that disagrees with the descriptions fails the build, naming its line.
TEST(GameDataTest, ASoundManifestThatDisagreesIsRefused) {
  const GameDescription game = ReadGameDescription(kDescriptions);
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"snd_StepBloom ogg snd_StepBloom.ogg\n", ":1: snd_StepBloom is ogg here, wav in sounds.txt"},
      {"snd_nowhere wav snd_nowhere.wav\n", ":1: sounds.txt has no snd_nowhere"},
      {"\nsnd_StepBloom wav\n", ":2: expected"},
      {"snd_StepBloom wav a.wav\nsnd_StepBloom wav b.wav\n", ":2: snd_StepBloom is listed twice"},
      {"snd_StepBloom wav a.wav\n", ":0: no sound mus_playerDeath"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const fs::path manifest = fs::path(temp.Path()) / "manifest.txt";
    // The unnamed stream is closed at the end of this statement, so the text is on disk before
    // ReadSoundManifest opens the file.
    std::ofstream(manifest) << c.text;
    try {
      ReadSoundManifest(manifest, game);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const DescriptionError& error) {
      EXPECT_NE(std::string(error.what()).find(manifest.string() + c.message), std::string::npos) << error.what();
    }
  }
}

// The four fonts are rendered from the font list (glyph ranges as described), and the data file
// carries their pages as rendered; a description that disagrees with the list fails naming its line.
TEST(GameDataTest, FontsAreRenderedFromTheFontList) {
  const Game g = Load();
  // 3 and 40 are the first page number and the first page entry the fonts may use. They differ
  // from 0 and from each other, so a result that ignored or swapped them would fail below: font 2
  // must get entry 42 on page 5.
  const GameFonts::GameFontSet fonts = BuildFonts(g.game, kAssets.fontList, 3, 40);
  ASSERT_EQ(fonts.records.size(), 4u);
  struct Expected {
    const char* name;
    size_t glyphs;
    uint32_t last;
  };
  // Characters 32 to 127 make 96 glyphs. Characters 32 to 255 make 224, and the single 0x25AF
  // brings that to 225, standing last because it has the highest code.
  const Expected expected[] = {
      {"font0", 96, 127}, {"font1", 225, 0x25AF}, {"smallText", 225, 0x25AF}, {"font2", 96, 127}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fonts.records[i].name, expected[i].name);
    EXPECT_EQ(fonts.records[i].glyphs.size(), expected[i].glyphs) << expected[i].name;
    EXPECT_EQ(fonts.records[i].glyphs.back().character, expected[i].last) << expected[i].name;
    EXPECT_EQ(fonts.records[i].pageEntry, 40 + static_cast<int32_t>(i));
    EXPECT_EQ(fonts.entries[i].page, 3 + static_cast<int16_t>(i));
  }
  const std::vector<uint8_t> file = BuildDataFile(g.game, g.table, g.rooms, kAssets);
  const auto [txtr, size] = ChunkOf(file, "TXTR");
  const auto txtrEnd = file.begin() + static_cast<ptrdiff_t>(txtr + size);
  for (const DataWriter::TexturePageImage& page : fonts.pages) {
    // std::search returns the end of its range when nothing matches. The range stops at the end of
    // TXTR, so the same bytes elsewhere in the file would not count.
    EXPECT_NE(std::search(file.begin() + static_cast<ptrdiff_t>(txtr), txtrEnd, page.data.begin(), page.data.end()),
              txtrEnd);
  }

  TempFolder temp;
  const fs::path folder = CopyWithLine(temp, kDescriptions, "fonts.txt", LineOf(kDescriptions / "fonts.txt", "1 font1"),
                                       "1 font1 18 1 32 255 0x25AF");
  const size_t line = LineOf(folder / "fonts.txt", "1 font1");
  try {
    BuildFonts(ReadGameDescription(folder), kAssets.fontList, 0, 0);
    ADD_FAILURE() << "a font of another size was accepted";
  } catch (const DescriptionError& error) {
    EXPECT_NE(
        std::string(error.what()).find("fonts.txt:" + std::to_string(line) + ": font1: renders at size 16, not 18"),
        std::string::npos)
        << error.what();
  }
}

// The art's pages, decoded.
std::vector<ArtBuild::Image> Pages(const GameArt& art) {
  std::vector<ArtBuild::Image> pages;
  TempFolder temp;
  const fs::path file = fs::path(temp.Path()) / "page.png";
  for (const DataWriter::TexturePageImage& png : art.pages) {
    // One file name serves for all the pages, as each writing replaces the one before. The unnamed
    // stream closes at the end of the statement, so ReadPng sees the complete page.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(png.data.data()), static_cast<std::streamsize>(png.data.size()));
    std::string error;
    // The image is added first and filled by ReadPng, so a page that cannot be read still takes
    // its place and the later pages keep the indices that the entries refer to.
    EXPECT_TRUE(ArtBuild::ReadPng(file.string(), pages.emplace_back(), error)) << error;
    EXPECT_LE(pages.back().width, 2048);
    EXPECT_LE(pages.back().height, 2048);
  }
  return pages;
}

// The pixels of page entry `entry`, placed in an image of its bounding size.
ArtBuild::Image EntryImage(const GameArt& art, const std::vector<ArtBuild::Image>& pages, int32_t entry) {
  // An entry's source rectangle may be smaller than the picture's full box. Its pixels go to the
  // target offset inside an image of the bounding size, four bytes each, and what lies outside
  // stays as a new Image has it. That rebuilds the frame at full size for comparison.
  const DataWriter::TexturePageEntry& e = art.entries.at(static_cast<size_t>(entry));
  const ArtBuild::Image& page = pages.at(static_cast<size_t>(e.page));
  ArtBuild::Image out(e.boundingWidth, e.boundingHeight);
  for (int y = 0; y < e.sourceHeight; ++y) {
    for (int x = 0; x < e.sourceWidth; ++x) {
      std::memcpy(out.At(e.targetX + x, e.targetY + y), page.At(e.sourceX + x, e.sourceY + y), 4);
    }
  }
  return out;
}

// Frames are stored as <name>/<number>.png and counted from 0, so a picture with one frame is
// "spr_star/0.png".
ArtBuild::Image Frame(const fs::path& artFolder, const std::string& name, int frame) {
  ArtBuild::Image image;
  std::string error;
  EXPECT_TRUE(ArtBuild::ReadPng((artFolder / name / (std::to_string(frame) + ".png")).string(), image, error)) << error;
  return image;
}

// The sprites' and backgrounds' page images are the art's frames as cut (only fully transparent
// pixels may differ); map-grid markers stay transparent with their whole 16 x 16 box.
TEST(GameDataTest, SpritesAndBackgroundsAreTheArtsFrames) {
  const Game g = Load();
  const GameArt art = BuildGameArt(g.game, kAssets);
  const std::vector<ArtBuild::Image> pages = Pages(art);
  const auto same = [](const ArtBuild::Image& a, const ArtBuild::Image& b) {
    // Images of different sizes are turned away before the loops, which read both images at the
    // same coordinates and would otherwise leave the smaller one.
    if (a.width != b.width || a.height != b.height) return false;
    for (int y = 0; y < a.height; ++y) {
      for (int x = 0; x < a.width; ++x) {
        // Colour is ignored only where both pixels have alpha 0. If just one of them is clear, the
        // four bytes differ at the alpha and the images count as different.
        const bool clear = a.At(x, y)[3] == 0 && b.At(x, y)[3] == 0;
        if (!clear && std::memcmp(a.At(x, y), b.At(x, y), 4) != 0) return false;
      }
    }
    return true;
  };
  for (const SpriteDescription& sprite : g.game.sprites) {
    // Records are found by the sprite's own index, not by its place in the list of descriptions.
    const DataWriter::SpriteRecord& record = art.sprites.at(static_cast<size_t>(sprite.index));
    ASSERT_EQ(record.frames.size(), static_cast<size_t>(sprite.frames)) << sprite.name;
    for (int frame = 0; frame < sprite.frames; ++frame) {
      const ArtBuild::Image image = EntryImage(art, pages, record.frames[static_cast<size_t>(frame)]);
      if (sprite.gridMarker) {
        EXPECT_TRUE(same(image, ArtBuild::Image(16, 16))) << sprite.name;
        // The box's right and bottom edges are inclusive, so a width of 16 ends at 15. The box has
        // to be stated for a marker, since its clear pixels give none.
        EXPECT_EQ(record.bboxRight, 15) << sprite.name;
      } else {
        EXPECT_TRUE(same(image, Frame(kAssets.artFolder, sprite.name, frame))) << sprite.name << " frame " << frame;
      }
    }
  }
  for (const BackgroundDescription& background : g.game.backgrounds) {
    EXPECT_TRUE(same(EntryImage(art, pages, art.backgrounds.at(static_cast<size_t>(background.index)).pageEntry),
                     Frame(kAssets.artFolder, background.name, 0)))
        << background.name;
  }
}

// The records at the indices the game's code looks at carry the sizes, origins and frame counts
// it relies on, from the art. The menus tell their buttons apart by sprite index and pass the
// level item's object index, 57, where a sprite goes: each button stands at its own index and no
// button at 57.
TEST(GameDataTest, SpritesAndBackgroundsStandAtTheirIndicesWithTheirShapes) {
  const Game g = Load();
  const GameArt art = BuildGameArt(g.game, kAssets);
  const std::pair<size_t, const char*> buttons[] = {
      {5, "spr_helpOptionsButton"},
      {6, "spr_helpOptionsTiny"},
      {7, "spr_touchscreen"},
      {8, "spr_optionButton"},
      {9, "spr_storyButton"},
      {10, "spr_playButton"},
      {11, "spr_menuButton"},
      {12, "spr_repeatButton"},
      {13, "spr_nextButton"},
      {14, "spr_nextButtonTiny"},
      {16, "spr_previousButton"},
      {21, "spr_noButton"},
      {22, "spr_noButtonTiny"},
      {23, "spr_yesButton"},
      {24, "spr_yesButtonTiny"},
      {25, "spr_helpButton"},
      {36, "spr_touchLeft"},
      {37, "spr_touchSplit"},
      {38, "spr_touchNone"},
      {39, "spr_exitButton"},
      {44, "spr_minus"},
      {45, "spr_plus"},
      {46, "spr_creditsButton"},
      {47, "spr_leaderboard"},
      {48, "spr_changeUser"},
      {148, "spr_pause"},
      {149, "spr_moveArrowUL"},
      {150, "spr_moveArrowDL"},
  };
  for (const auto& [index, name] : buttons) EXPECT_EQ(art.sprites.at(index).name, name) << index;
  for (const SpriteDescription& sprite : g.game.sprites) {
    if (sprite.index == 57) {
      EXPECT_EQ(sprite.name.find("Button"), std::string::npos) << sprite.name;
    }
  }
  struct Sprite {
    size_t index;
    const char* name;
    int32_t width, height, xorigin, yorigin;
    size_t frames;
  };
  // By name where the code fixes no index.
  const auto at = [&](const char* name) {
    for (const SpriteDescription& sprite : g.game.sprites) {
      if (sprite.name == name) return static_cast<size_t>(sprite.index);
    }
    // The search goes on with index 0 after reporting the failure, so the remaining rows are still
    // checked.
    ADD_FAILURE() << "no sprite " << name;
    return size_t{0};
  };
  // Rows with a written index test that the sprite stands at that index; rows using at() test only
  // the shape, as the name has already found the record. An origin may lie outside the picture:
  // spr_flappyBat_dl is 72 high with its origin at 79.
  const Sprite sprites[] = {
      {at("spr_mapPlayer"), "spr_mapPlayer", 16, 16, 8, 8, 1},
      {17, "spr_star", 112, 112, 56, 56, 1},
      {24, "spr_yesButtonTiny", 48, 48, 24, 24, 1},
      {at("spr_flappyBat_dl"), "spr_flappyBat_dl", 72, 72, 35, 79, 4},
      {at("spr_isoExplosionUL"), "spr_isoExplosionUL", 132, 72, 66, 36, 8},
      {at("spr_pointer"), "spr_pointer", 128, 143, 0, 0, 1},
      {at("spr_Logo"), "spr_Logo", 640, 246, 319, 164, 1},
      {at("spr_smallDigits"), "spr_smallDigits", 18, 18, 9, 9, 10},
      {57, "spr_mapItem", 71, 114, 36, 52, 5},
      {147, "spr_useButton", 96, 96, 48, 48, 1},
      // The cat's figure: the stunned cat wakes when its three frames have played once.
      {at("spr_catSleeping"), "spr_catSleeping", 35, 47, 16, 39, 3},
      {at("spr_catSleepy"), "spr_catSleepy", 36, 45, 16, 39, 3},
      {at("spr_catPickUp"), "spr_catPickUp", 43, 52, 21, 40, 5},
      {at("spr_catPutDown"), "spr_catPutDown", 43, 52, 22, 42, 5},
      {at("spr_catCarried"), "spr_catCarried", 43, 52, 22, 47, 4},
      {at("spr_speedBerryWarning"), "spr_speedBerryWarning", 30, 30, 14, 30, 4},
  };
  for (const Sprite& s : sprites) {
    const DataWriter::SpriteRecord& r = art.sprites.at(s.index);
    EXPECT_EQ(r.name, s.name);
    EXPECT_EQ(std::vector<int32_t>({r.width, r.height, r.xOrigin, r.yOrigin}),
              std::vector<int32_t>({s.width, s.height, s.xorigin, s.yorigin}))
        << s.name;
    EXPECT_EQ(r.frames.size(), s.frames) << s.name;
  }
  const DataWriter::SpriteRecord& marker = art.sprites.at(at("spr_mapPlayer"));
  EXPECT_EQ(std::vector<int32_t>({marker.bboxLeft, marker.bboxTop, marker.bboxRight, marker.bboxBottom}),
            std::vector<int32_t>({0, 0, 15, 15}));
  const std::pair<size_t, const char*> backgrounds[] = {{1, "bkg_dirtColumnStrata"},
                                                        {2, "bkg_crackedEarth"},
                                                        {9, "bkg_dirtColumBottoms"},
                                                        {11, "bkg_fenceDL"},
                                                        {12, "bkg_fenceDR"}};
  for (const auto& [index, name] : backgrounds) EXPECT_EQ(art.backgrounds.at(index).name, name);
  const DataWriter::TexturePageEntry& strata = art.entries.at(static_cast<size_t>(art.backgrounds.at(1).pageEntry));
  EXPECT_EQ(strata.boundingWidth, 64);
  EXPECT_EQ(strata.boundingHeight, 104);
}

// A description the art does not match, and a frame of another size, fail naming file and line.
TEST(GameDataTest, ArtThatDisagreesWithTheDescriptionsFailsTheBuild) {
  struct Case {
    const char* file;
    const char* replacedLineStart;
    const char* text;
    const char* message;
  };
  // The manifest's path is joined to the text as neighbouring literals, so GAME_ART_MANIFEST has
  // to be a string literal. A background has no origin or frame count of its own in its line and
  // is compared as one frame at (0, 0).
  const Case cases[] = {
      {"sprites.txt", "17  spr_star", "17 spr_star 112 112 50 56 1 full",
       "spr_star: 112 x 112 at (50, 56), 1 frame here, but " GAME_ART_MANIFEST
       " has a sprite of 112 x 112 at (56, 56), 1 frame"},
      {"sprites.txt", "66  spr_smallDigits", "66 spr_smallDigits 18 18 9 9 9 full", "9 frames here"},
      {"sprites.txt", "66  spr_smallDigits", "66 spr_nowhere 18 18 9 9 10 full",
       "spr_nowhere: " GAME_ART_MANIFEST " has no such picture"},
      {"backgrounds.txt", "4  bkg_cloudLayer", "4 bkg_cloudLayer 512 256", "512 x 256 at (0, 0), 1 frame here"},
      {"backgrounds.txt", "4  bkg_cloudLayer", "4 bkg_cloudLayer 24 24", "24 x 24"},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const size_t line = LineOf(kDescriptions / c.file, c.replacedLineStart);
    ASSERT_NE(line, 0u) << c.replacedLineStart;
    const fs::path folder = CopyWithLine(temp, kDescriptions, c.file, line, c.text);
    try {
      BuildGameArt(ReadGameDescription(folder), kAssets);
      ADD_FAILURE() << "accepted " << c.text;
    } catch (const DescriptionError& error) {
      const std::string what = error.what();
      // The message must begin with the file and line, which is stricter than finding them
      // somewhere in it.
      EXPECT_EQ(what.rfind(c.file + std::string(":") + std::to_string(line) + ": ", 0), 0u)
          << what << " for " << c.text;
      EXPECT_NE(what.find(c.message), std::string::npos) << what;
    }
  }

  // The second half leaves the descriptions and the manifest in agreement and changes one picture
  // alone. The copy is recursive because the frames lie in a folder per picture, and the rest must
  // be present so that the frame of 100 x 112 is what stops the build.
  TempFolder temp;
  const fs::path artFolder = fs::path(temp.Path()) / "art";
  fs::copy(kAssets.artFolder, artFolder, fs::copy_options::recursive);
  std::string error;
  ASSERT_TRUE(ArtBuild::WritePng((artFolder / "spr_star" / "0.png").string(), ArtBuild::Image(100, 112), error))
      << error;
  AssetSources assets = kAssets;
  assets.artFolder = artFolder;
  try {
    BuildGameArt(ReadGameDescription(kDescriptions), assets);
    ADD_FAILURE() << "a frame of another size was accepted";
  } catch (const DescriptionError& e) {
    EXPECT_NE(std::string(e.what()).find((artFolder / "spr_star" / "0.png").string() +
                                         ": 100 x 112, not the described 112 x 112"),
              std::string::npos)
        << e.what();
  }
}

TEST(GameDataTest, TheTableCallsTheGamesOwnFunctionsAndStubsTheRest) {
  const Game g = Load();
  // The scan names a single function, so that script is the one entry the table may call directly.
  // The others checked below get a template whose argument is their entry number, such as
  // CodeNotBuilt<98>, while RoomCode<304, 2> carries the entry and the room's index.
  const GeneratedFiles files =
      GenerateSources(g.game, g.table, g.rooms, GameSourceScan({"ozl_Script_SetRoomSpeed"}), "/d.win", 1234);
  const std::string& table = files.at("GameTable.cpp");
  const auto has = [&](const std::string& text) { return table.find(text) != std::string::npos; };
  EXPECT_TRUE(has("{\"ozl_Script_SetRoomSpeed\", reinterpret_cast<void*>(&ozl_Script_SetRoomSpeed)}"));
  EXPECT_TRUE(has("{\"ozl_Script_AdjustScreenView\", reinterpret_cast<void*>(&ScriptNotBuilt<0>)}"));
  EXPECT_TRUE(has("{\"ozl_Object_obj_isoOrigin_Create_0\", reinterpret_cast<void*>(&CodeNotBuilt<98>)}"));
  EXPECT_TRUE(has("{\"ozl_Room_VideoTrailer_Create\", reinterpret_cast<void*>(&RoomCode<304, 2>)}"));
  EXPECT_TRUE(has("{\"ozl_RoomCC_VideoTrailer_306_Create\", reinterpret_cast<void*>(&InstanceCode<306>)}"));
  // A setting has a place for a number and one for a text, and its kind says which counts: a
  // String has 0.0 as its number, and a RoomSpeedTimes has nullptr as its text.
  EXPECT_TRUE(has("{147, SettingKind::String, 0.0, \"No time to rhyme.  Just run.\"}"));
  EXPECT_TRUE(has("{274, SettingKind::RoomSpeedTimes, 4.0, nullptr}"));
  // The size goes into the table as it was passed; 1234 is not measured from a file.
  EXPECT_TRUE(has("constexpr int32_t kGameDataSize = 1234;"));
  // The game's former name reaches the engine through the link, so that its old save area moves.
  EXPECT_TRUE(has("const char* const g_formerGameNames[] = {\n    \"Isoblossom\",\n    nullptr};"));
  EXPECT_TRUE(has("  link->formerGameNames = g_formerGameNames;\n"));
  // The variable references in order of first use: entry 0's seven names first.
  const size_t first = table.find("&g_variable_FullDisplayWidth,");
  const size_t roomSpeed = table.find("&g_variable_room_speed,");
  EXPECT_NE(first, std::string::npos);
  EXPECT_LT(first, roomSpeed);
  EXPECT_NE(files.at("GameData.S").find(".incbin \"/d.win\""), std::string::npos);
  EXPECT_NE(files.at("GameData.S").find(".section .rodata"), std::string::npos);
}

}  // namespace

// The game's own file as two builds write it: the header, options, sounds and groups its loader
// reads, and the chunks that stay empty.
TEST(GameDataTest, TheGamesFileCarriesItsHeaderOptionsAndSounds) {
  Game g = Load(kDescriptions, GAME_ROOMS_DIR);
  const std::vector<uint8_t> file = BuildDataFile(g.game, g.table, g.rooms, kAssets);
  // Read afresh so that the second build starts from the sources and not from whatever the first
  // one left in `g`.
  g = Load(kDescriptions, GAME_ROOMS_DIR);
  EXPECT_TRUE(file == BuildDataFile(g.game, g.table, g.rooms, kAssets));
  const auto text = [&](size_t at) {
    // A text field holds an offset from the start of the file, and the characters there end with a
    // zero byte.
    return std::string(reinterpret_cast<const char*>(file.data() + U32At(file, at)));
  };

  const auto [gen8, gen8Size] = ChunkOf(file, "GEN8");
  // The fixed part with the room count ends at 132, where the list of rooms begins, so the checks
  // below need more than that.
  ASSERT_GT(gen8Size, 132u);
  EXPECT_EQ(file[gen8 + 1], 15);  // the bytecode version
  EXPECT_EQ(text(gen8 + 4), "Nimbrel");
  EXPECT_EQ(text(gen8 + 8), "Default");
  // This and the next field are the last instance id and the last tile id, the same values the
  // code table gives for these rooms.
  EXPECT_EQ(U32At(file, gen8 + 12), 107264u);
  EXPECT_EQ(U32At(file, gen8 + 16), 10000025u);
  EXPECT_EQ(text(gen8 + 40), "Nimbrel");
  EXPECT_EQ(U32At(file, gen8 + 44), 1u);  // major
  EXPECT_EQ(U32At(file, gen8 + 60), 800u);
  EXPECT_EQ(U32At(file, gen8 + 64), 450u);
  EXPECT_EQ(U32At(file, gen8 + 68), 0x8BAu);
  EXPECT_EQ(text(gen8 + 100), "Nimbrel");
  EXPECT_EQ(U32At(file, gen8 + 120), 0u);  // no Steam
  ASSERT_EQ(U32At(file, gen8 + 128), 35u);
  for (uint32_t room = 0; room < 35; ++room) EXPECT_EQ(U32At(file, gen8 + 132 + 4 * room), room);

  const auto [optn, optnSize] = ChunkOf(file, "OPTN");
  ASSERT_GE(optnSize, 16u);
  EXPECT_NE(U32At(file, optn + 8) & 0x4u, 0u);  // the new audio system

  const auto [sond, sondSize] = ChunkOf(file, "SOND");
  ASSERT_EQ(U32At(file, sond), 45u);
  uint32_t wav = 0, ogg = 0;
  for (uint32_t i = 0; i < 45; ++i) {
    const size_t at = U32At(file, sond + 4 + 4 * i);
    const std::string name = text(at);
    const uint32_t kind = U32At(file, at + 4);
    float volume = 0;
    std::memcpy(&volume, file.data() + at + 20, 4);
    EXPECT_EQ(volume, 1.0f) << name;
    EXPECT_EQ(U32At(file, at + 28), 0u) << name;  // group 0
    if (kind == 101) {
      // An embedded sound refers to its AUDO entry by number. The numbers must rise by one in the
      // order of the records, passing over streamed sounds, which matches the order in which the
      // entries are written.
      EXPECT_EQ(U32At(file, at + 32), wav++) << name;  // its AUDO entry
    } else {
      EXPECT_EQ(kind, 100u) << name;
      EXPECT_EQ(text(at + 12), name + ".ogg");
      ++ogg;
    }
  }
  EXPECT_EQ(wav, 36u);
  EXPECT_EQ(ogg, 9u);
  EXPECT_EQ(U32At(file, ChunkOf(file, "AUDO").first), 36u);

  const auto [agrp, agrpSize] = ChunkOf(file, "AGRP");
  ASSERT_EQ(U32At(file, agrp), 2u);
  // Two steps lead to the name: the list gives the record's offset, and the record's first field
  // gives the offset of the text, which text() follows.
  EXPECT_EQ(text(U32At(file, agrp + 4)), "audiogroup_default");  // each record holds its name
  EXPECT_EQ(text(U32At(file, agrp + 8)), "MenuSounds");

  for (const char* empty : {"CODE", "VARI", "FUNC"}) {
    // ChunkOf gives offset 0 for a chunk that is absent, so this is what tells an empty chunk from
    // a missing one.
    EXPECT_NE(ChunkOf(file, empty).first, 0u) << empty;  // present, and empty
    EXPECT_EQ(ChunkOf(file, empty).second, 0u) << empty;
  }
  const auto [extn, extnSize] = ChunkOf(file, "EXTN");
  EXPECT_EQ(extnSize, 4u);
  EXPECT_EQ(U32At(file, extn), 0u);
}

// The game's own 35 rooms: every code id lands on its owner's entry, and the ids end where the
// header says.
TEST(GameDataTest, TheGamesRoomsFillTheWholeTable) {
  const Game g = Load(kDescriptions, GAME_ROOMS_DIR);
  ASSERT_EQ(g.table.entries.size(), 4689u);
  EXPECT_EQ(g.table.entries[302].name, "ozl_Room_OpeningLogo_Create");
  EXPECT_EQ(g.table.entries[1609].name, "ozl_RoomCC_chomper_man_1609_Create");
  EXPECT_EQ(g.table.entries[3828].name, "ozl_Room_Honeycomb_Create");
  EXPECT_EQ(g.table.entries[4688].name, "ozl_RoomCC_panicRoom_4688_Create");
  EXPECT_EQ(g.table.lastInstanceId, 107264);
  EXPECT_EQ(g.table.lastTileId, 10000025);
  size_t instances = 0;
  for (const RoomDescription& room : g.rooms) {
    for (const InstanceDescription& instance : room.instances) {
      // Ids run on from room to room without a gap, so the 7265 instances end at 100000 + 7264 =
      // 107264, the table's last id.
      EXPECT_EQ(instance.id, 100000 + static_cast<int32_t>(instances)) << room.name;
      ++instances;
    }
  }
  EXPECT_EQ(instances, 7265u);

  // Every code id the data file's records carry names its owner's entry, and every entry but the
  // run's do-nothing fillers has exactly one owner.
  std::vector<int> owners(g.table.entries.size(), 0);
  // The assertions return from this lambda only, so a code outside the table is reported, never
  // used as an index, and the test goes on with the next owner.
  const auto owns = [&](int32_t code, const std::string& name, EntryKind kind) {
    ASSERT_GE(code, 0) << name;
    ASSERT_LT(static_cast<size_t>(code), owners.size()) << name;
    ++owners[static_cast<size_t>(code)];
    EXPECT_EQ(g.table.entries[static_cast<size_t>(code)].name, name) << code;
    EXPECT_EQ(g.table.entries[static_cast<size_t>(code)].kind, kind) << name;
  };
  for (size_t i = 0; i < g.game.scripts.size(); ++i) {
    // A script's index is its entry number. An empty name is a place kept in the list without a
    // script, so nobody owns that entry.
    if (!g.game.scripts[i].empty()) owns(static_cast<int32_t>(i), "ozl_Script_" + g.game.scripts[i], EntryKind::Script);
  }
  for (const ObjectDescription& object : g.game.objects) {
    // The two lists run side by side: codes[e] is the entry of events[e], which is why their
    // lengths are compared first.
    const auto& events = g.table.objectEvents[static_cast<size_t>(object.index)];
    const auto& codes = g.table.objectEventCodes[static_cast<size_t>(object.index)];
    ASSERT_EQ(events.size(), codes.size());
    for (size_t e = 0; e < events.size(); ++e) owns(codes[e], EventEntryName(object.name, events[e]), EntryKind::Event);
  }
  for (const TimelineDescription& timeline : g.game.timelines) {
    const auto& codes = g.table.timelineCodes[static_cast<size_t>(timeline.index)];
    for (size_t m = 0; m < codes.size(); ++m) {
      // The number in the name is the moment's place in its timeline, not its step:
      // "Timeline_timeline2_4" is the fifth moment.
      owns(codes[m], "Timeline_" + timeline.name + "_" + std::to_string(m), EntryKind::Timeline);
    }
  }
  for (const RoomDescription& room : g.rooms) {
    owns(room.roomCodeId, "ozl_Room_" + room.name + "_Create", EntryKind::RoomCode);
    for (const InstanceDescription& instance : room.instances) {
      if (instance.codeId < 0) continue;
      owns(instance.codeId, "ozl_RoomCC_" + room.name + "_" + std::to_string(instance.codeId) + "_Create",
           EntryKind::InstanceCode);
    }
  }
  for (size_t id = 0; id < owners.size(); ++id) {
    const bool filler = g.table.entries[id].kind == EntryKind::Unused || g.table.entries[id].name.empty();
    // A count of 0 means an entry that nothing refers to, and 2 means two owners sharing one; both
    // would pass the name checks above if only the owners were looked at. The do-nothing entries
    // and the nameless script places must stay at 0.
    EXPECT_EQ(owners[id], filler ? 0 : 1) << id << " " << g.table.entries[id].name;
  }
}
