// The game header: the golden bytes of a header written out from its layout, the room order's
// place for every format version, the game speed of version-2 headers, and the window defaults.
#include <gtest/gtest.h>

#include <cstring>

#include "Files/Room/Room.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"

namespace {

// Little-endian bytes, written out by hand below.
struct Bytes {
  std::vector<uint8_t> b;
  Bytes& u8(uint8_t v) {
    b.push_back(v);
    return *this;
  }
  Bytes& u32(uint32_t v) {
    // Least significant byte first, whatever the host's own order: 184 becomes B8 00 00 00.
    for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i)));
    return *this;
  }
  Bytes& text(const char* s) {
    // The copy includes the terminating NUL, so a four-letter tag comes out as five bytes and the
    // caller has to pop the last one.
    b.insert(b.end(), s, s + std::strlen(s) + 1);
    return *this;
  }
};

// Copies the bytes rather than casting the pointer, since the offset need not be aligned. Nothing
// checks the range: at + 4 must not pass the end of c.
uint32_t WordAt(const std::vector<uint8_t>& c, size_t at) {
  uint32_t v;
  std::memcpy(&v, c.data() + at, 4);
  return v;
}

DataWriter::GameHeader GoldenHeader() {
  DataWriter::GameHeader h;
  h.bytecodeVersion = 15;
  h.fileName = "g";
  h.configName = "Default";
  h.lastInstanceId = 100123;
  h.lastTileId = 10000456;
  h.gameId = 0x12345678;
  for (int i = 0; i < 16; ++i) h.guid[i] = uint8_t(0xA0 + i);
  h.projectName = "Proj";
  h.major = 1, h.minor = 2, h.release = 3, h.build = 4;
  h.windowWidth = 800, h.windowHeight = 450, h.infoFlags = 0x8BA;
  h.displayName = "Disp";
  h.controllerFlags = 0xFFFFFFFFFFFFFFFBull;
  h.steamAppId = 0;
  // Descending on purpose of the checks below: a reader that sorted the order, or gave back
  // positions, would not yield 3 and then 1.
  h.roomOrder = {3, 1};
  return h;
}

// Writes a container with GEN8 as its one chunk. Eight bytes of container header and eight of
// chunk header come first, so the tests below reach a payload field at 16 plus its offset.
std::vector<uint8_t> OneHeader(const DataWriter::GameHeader& h) {
  DataWriter::CDataWriter w;
  w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, h); });
  return w.Finish();
}

// The header values and run flags sit behind free functions, not in an object, so they outlive a
// test. Both are put back before and after each one.
class GameHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHeader_Reset();
    GameHeader_SetRunFlags(false, false);
  }
  void TearDown() override {
    // GEN8_Load also hands the room order and the last ids to the room table, which resetting the
    // header alone is not relied on to clear.
    Room_ResetTables();
    GameHeader_Reset();
    GameHeader_SetRunFlags(false, false);
  }
  RunnerLogCapture m_log;
};

TEST_F(GameHeaderTest, GoldenBytesOfAVersion15Header) {
  // Container header, chunk header, then the payload at container offset 16; the four strings
  // follow the 140-byte fixed part (at 156, 162, 174, 183), each {u32 length, text, NUL}.
  Bytes g;
  g.text("FORM").b.pop_back();
  // Each length counts what follows it: 192 - 8 = 184 for the container, and 192 - 16 = 176 for
  // the chunk below.
  g.u32(184);
  g.text("GEN8").b.pop_back();
  g.u32(176);
  g.u8(0).u8(15).u8(0).u8(0);                            // +0 flags, +1 bytecode version, +2 unused
  // A reference points at the first character, four bytes past the start of its string record: the
  // record at 156 gives 160, the one at 162 gives 166.
  g.u32(160).u32(166);                                   // +4 file name, +8 configuration name (characters)
  g.u32(100123).u32(10000456).u32(0x12345678);           // +12 last instance, +16 last tile, +20 game id
  for (int i = 0; i < 16; ++i) g.u8(uint8_t(0xA0 + i));  // +24 identifier
  g.u32(178);                                            // +40 project name
  g.u32(1).u32(2).u32(3).u32(4);                         // +44 major, minor, release, build
  g.u32(800).u32(450).u32(0x8BA);                        // +60 width, +64 height, +68 info flags
  for (int i = 0; i < 7; ++i) g.u32(0);                  // +72 28 unused bytes
  g.u32(187);                                            // +100 display name
  g.u32(0).u32(0);                                       // +104 unused u64
  g.u32(0xFFFFFFFB).u32(0xFFFFFFFF);                     // +112 controller flags
  g.u32(0).u32(0);                                       // +120 Steam id, +124 unused
  g.u32(2).u32(3).u32(1);                                // +128 room count, room order
  g.u32(1).text("g").u32(7).text("Default").u32(4).text("Proj").u32(4).text("Disp");
  // 16 header bytes, 140 fixed bytes and string records of 6, 12, 9 and 9 bytes make 192. A slip
  // in the hand-written bytes stops here, before the writer is compared with them.
  ASSERT_EQ(g.b.size(), 192u);

  EXPECT_EQ(OneHeader(GoldenHeader()), g.b) << "the writer does not follow the header layout";

  // The reader, on the hand-written bytes.
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(g.b, "GEN8")));
  ASSERT_TRUE(GEN8_Load(ChunkOf(g.b, "GEN8")));
  EXPECT_EQ(GameHeader_BytecodeVersion(), 15);
  EXPECT_TRUE(GameHeader_NewCodeLayout());
  EXPECT_STREQ(GameHeader_ConfigName(), "Default");
  EXPECT_STREQ(GameHeader_ProjectName(), "Proj");
  EXPECT_STREQ(GameHeader_DisplayName(), "Disp");  // 0x8BA has 0x800: scale mode 3
  EXPECT_EQ(GameHeader_ScaleMode(), 3);
  EXPECT_EQ(GameHeader_GameId(), 0x12345678u);
  EXPECT_EQ(GameHeader_Guid()[15], 0xAF);
  EXPECT_EQ(GameHeader_LastInstanceId(), 100123u);
  EXPECT_EQ(GameHeader_LastTileId(), 10000456u);
  EXPECT_EQ(GameHeader_MajorVersion(), 1u);
  EXPECT_FALSE(GameHeader_Version2Mode());
  EXPECT_EQ(GameHeader_WindowWidth(), 800u);
  EXPECT_EQ(GameHeader_WindowHeight(), 450u);
  EXPECT_EQ(GameHeader_InfoFlags(), 0x8BAu);
  EXPECT_EQ(GameHeader_ControllerFlags(), 0xFFFFFFFFFFFFFFFBull);
  ASSERT_EQ(GameHeader_RoomCount(), 2);
  EXPECT_EQ(GameHeader_RoomOrder()[0], 3);
  EXPECT_EQ(GameHeader_RoomOrder()[1], 1);
  // Handed on to the room table.
  ASSERT_EQ(Room_OrderCount(), 2);
  EXPECT_EQ(Room_OrderEntry(0), 3);
  EXPECT_EQ(Room_OrderEntry(1), 1);
  EXPECT_EQ(Room_LastInstanceID(), 100123);
  EXPECT_EQ(Room_LastTileID(), 10000456);
}

// Each version's offset is checked three ways: from the reader's own function, in the raw bytes of
// the writer, and through a full load. A writer and reader that agreed on a wrong place would
// still fail the table.
TEST_F(GameHeaderTest, RoomOrderStandsWhereEachVersionPutsIt) {
  const struct {
    int version;
    uint32_t roomCountAt;
  } cases[] = {{6, 36}, {7, 36}, {8, 100}, {9, 100}, {10, 104}, {11, 112}, {12, 120}, {13, 124}, {14, 128}, {15, 128}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    // Without this, the order loaded for the previous version could pass for the one this case
    // should read.
    GameHeader_Reset();
    DataWriter::GameHeader h;
    h.bytecodeVersion = uint8_t(c.version);
    h.roomOrder = {5, 2, 9};
    std::vector<uint8_t> bytes = OneHeader(h);
    EXPECT_EQ(GameHeader_RoomCountOffset(c.version), c.roomCountAt);
    // Raw: the count and the order at the offset the format gives (payload at 16).
    EXPECT_EQ(WordAt(bytes, 16 + c.roomCountAt), 3u);
    EXPECT_EQ(WordAt(bytes, 16 + c.roomCountAt + 4), 5u);
    ASSERT_TRUE(GEN8_Load(ChunkOf(bytes, "GEN8")));
    ASSERT_EQ(GameHeader_RoomCount(), 3);
    EXPECT_EQ(GameHeader_RoomOrder()[0], 5);
    EXPECT_EQ(GameHeader_RoomOrder()[2], 9);
  }
}

TEST_F(GameHeaderTest, Version2HeaderTakesTheGameSpeedAfterTheGap) {
  DataWriter::GameHeader h;
  h.bytecodeVersion = 15;
  h.major = 2;
  h.gameSpeed = 45.0f;
  for (uint32_t i = 0; i < 35; ++i) h.roomOrder.push_back(i);
  std::vector<uint8_t> bytes = OneHeader(h);
  float raw;
  // The order starts at 132, after the count at 128, and 35 entries of 4 bytes end at 272. A
  // 40-byte gap then puts the speed at 312.
  std::memcpy(&raw, bytes.data() + 16 + 312, 4);  // 172 + 4 * 35
  EXPECT_EQ(raw, 45.0f);
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  ASSERT_TRUE(GEN8_Load(ChunkOf(bytes, "GEN8")));
  EXPECT_TRUE(GameHeader_Version2Mode());
  EXPECT_EQ(GameHeader_GameSpeed(), 45.0f);
  EXPECT_EQ(g_TimingSource.TargetFPS(), 45.0);
  // The load set the speed on the shared timing source, which TearDown does not touch, so it is
  // put back here for later tests.
  g_TimingSource.SetFPS(0.0);
  EXPECT_EQ(GameHeader_RoomCount(), 35);
}

TEST_F(GameHeaderTest, Version7KeepsTheWindowDefaults) {
  DataWriter::GameHeader h;
  h.bytecodeVersion = 7;
  // Width and flags differ from the defaults expected below, so a reader that took them from a
  // version-7 header would be caught. Flags 0x2 hold none of the scale bits, which gives mode 3.
  h.windowWidth = 1024;
  h.infoFlags = 0x1;
  std::vector<uint8_t> bytes = OneHeader(h);
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  ASSERT_TRUE(GEN8_Load(ChunkOf(bytes, "GEN8")));
  EXPECT_EQ(GameHeader_WindowWidth(), 800u);
  EXPECT_EQ(GameHeader_WindowHeight(), 480u);
  EXPECT_EQ(GameHeader_InfoFlags(), 0x2u);
  EXPECT_EQ(GameHeader_ScaleMode(), 3);
  EXPECT_EQ(GameHeader_ControllerFlags(), ~0ull);
}

TEST_F(GameHeaderTest, InAWindowClearsFullScreenInBothReads) {
  GameHeader_SetRunFlags(true, false);
  DataWriter::GameHeader h;
  // 0x8BB is 0x8BA with bit 0 set. The full load is checked as well as the pre-pass, because it
  // reads the flags again and could bring the bit back.
  h.infoFlags = 0x8BB;
  std::vector<uint8_t> bytes = OneHeader(h);
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  EXPECT_EQ(GameHeader_InfoFlags(), 0x8BAu);
  ASSERT_TRUE(GEN8_Load(ChunkOf(bytes, "GEN8")));
  EXPECT_EQ(GameHeader_InfoFlags(), 0x8BAu);
}

TEST_F(GameHeaderTest, ScaleModes) {
  EXPECT_EQ(GameHeader_ScaleMode(0x0), 3);
  EXPECT_EQ(GameHeader_ScaleMode(0x200), 1);
  EXPECT_EQ(GameHeader_ScaleMode(0x400), 2);
  EXPECT_EQ(GameHeader_ScaleMode(0x800), 3);
  // Bits 0x200 and 0x400 together give mode 4, and adding 0x800 does not change that. With none of
  // the three bits the mode is 3.
  EXPECT_EQ(GameHeader_ScaleMode(0x600), 4);
  EXPECT_EQ(GameHeader_ScaleMode(0xE00), 4);
}

TEST_F(GameHeaderTest, NoExternalLibrariesFromTheFlagOrALaunchedGame) {
  DataWriter::GameHeader h;
  h.infoFlags = 0x800;
  std::vector<uint8_t> bytes = OneHeader(h);
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  EXPECT_FALSE(GameHeader_NoExternalLibraries());
  GameHeader_SetRunFlags(false, true);
  // The bytes are the same as before, so the changed answer comes from the second run flag alone.
  ASSERT_TRUE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  EXPECT_TRUE(GameHeader_NoExternalLibraries());
}

TEST_F(GameHeaderTest, MalformedHeadersNameTheChunk) {
  DataWriter::GameHeader h;
  h.roomOrder = {1, 2, 3};
  std::vector<uint8_t> bytes = OneHeader(h);
  // A room count larger than the chunk.
  const uint32_t huge = 0x40000000;
  // Offset 128 is the room count in versions 14 and 15. Four bytes for each of 0x40000000 rooms is
  // 2^32, which wraps to 0 in 32 bits, so a size check done in that width would let this count
  // through.
  std::memcpy(bytes.data() + 16 + 128, &huge, 4);
  LoadGame_ClearError();
  EXPECT_FALSE(GEN8_Load(ChunkOf(bytes, "GEN8")));
  EXPECT_NE(std::string(LoadGame_LastError()).find("[GEN8]"), std::string::npos) << LoadGame_LastError();
  // A string reference outside the data.
  bytes = OneHeader(h);
  const uint32_t outside = 0xFFFFFF00;
  // Payload offset 8 is the reference to the configuration name. The pre-pass follows it, so the
  // failure shows there, before a full load.
  std::memcpy(bytes.data() + 16 + 8, &outside, 4);
  LoadGame_ClearError();
  EXPECT_FALSE(GameHeader_PrePass(ChunkOf(bytes, "GEN8")));
  EXPECT_NE(std::string(LoadGame_LastError()).find("[GEN8]"), std::string::npos);
  LoadGame_ClearError();
}

}  // namespace
