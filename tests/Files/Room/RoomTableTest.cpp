// Rooms: "ROOM" records through the writer and the reader (the format versions that change the
// record) and one record written out by hand, the room order's edges, run-time adds, duplicates
// and assignments, a second read of the same data, and malformed chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Graphics/DisplayGUI.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Room/Room.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::RoomRecord;

// Writes GEN8 ahead of ROOM and gives the header the same version the test asks for, because the
// header's version tells the room reader which fields a record has. The room callback runs inside
// the chunk, so it writes just the payload.
std::vector<uint8_t> Container(uint8_t version, const std::function<void(CDataWriter&)>& room) {
  CDataWriter w;
  DataWriter::GameHeader header;
  header.bytecodeVersion = version;
  w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  w.Chunk("ROOM", room);
  return w.Finish();
}

// A compiled function table, so that code indices make code units.
void Nothing(CInstance*, CInstance*) {}
// 64 entries cover the code indices the records here use, 21 and 31. The table is at namespace
// scope because SetUp hands over its address and TearDown withdraws it again.
const std::vector<CompiledFunctionEntry> kCompiled(64,
                                                   CompiledFunctionEntry{"unit", reinterpret_cast<void*>(&Nothing)});

class RoomTableTest : public ::testing::Test {
 protected:
  // Starts each test from empty tables whatever ran before. Rooms are dropped before the code
  // table is cleared, because a room points at its creation code unit.
  void SetUp() override {
    Code_SetCompiledFunctions(kCompiled.data(), static_cast<int>(kCompiled.size()));
    GameHeader_Reset();
    Room_ResetTables();
    Code_ClearTable();
    LoadGame_ClearError();
  }
  // Same order as in SetUp: the rooms go first, then the code units they point at, and last the
  // compiled table those units were made from.
  void TearDown() override {
    Room_FreeAll();
    Code_ClearTable();
    Code_SetCompiledFunctions(nullptr, 0);
    GameHeader_Reset();
  }
  // The header has to be read before the rooms, since it sets the format version Room_Load works
  // by. The result is that of the room read alone; a header failure is recorded as a test failure
  // and the read goes on.
  bool Load(uint8_t version, const std::function<void(CDataWriter&)>& body) {
    m_data = Container(version, body);
    EXPECT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    return Room_Load(ChunkOf(m_data, "ROOM"));
  }
  // The version goes both to the record writer and, through the other overload, into the header,
  // so that what is written and what the reader expects agree.
  bool Load(uint8_t version, const std::vector<RoomRecord>& rooms) {
    return Load(version, [&](CDataWriter& w) { DataWriter::WriteROOM(w, rooms, version); });
  }
  // Kept in the fixture because loaded rooms can point into these bytes: layer names and aligned
  // tilemap cells are not copied. Replacing it leaves such pointers from an earlier load dangling.
  std::vector<uint8_t> m_data;
};

// A room whose values nearly all differ from one another, so that two swapped fields show up as a
// mismatch. The changed background is in slot 2 and the changed view in slot 1, which also catches
// a wrong slot index.
RoomRecord Full() {
  RoomRecord r;
  r.name = "rm_full";
  r.caption = "Caption";
  r.width = 1024;
  r.height = 768;
  r.speed = 60;
  r.persistent = true;
  r.colour = 0x123456;
  r.showColour = false;
  r.creationCode = 21;
  // Bit 0 enables the views and bit 2 keeps the display buffer. Bit 1, clearing the view
  // background, stays off, so the three flags can be told apart.
  r.flags = 0x1 | 0x4;
  r.backgrounds[2] = {true, true, 5, 10, -20, false, true, 3, -4, false};
  r.views[1] = {true, 1, 2, 300, 200, 5, 6, 600, 400, 16, 24, 7, 8, 9};
  // The second instance stops after its creation code, -1 for none, and leaves scale, colour and
  // rotation at the record's defaults.
  r.instances = {{10, 20, 3, 100005, 31, 2.0f, 0.5f, 0x80FF0000u, 45.0f}, {0, 0, -1, 100006, -1}};
  r.tiles = {{1, 2, 3, 4, 5, 6, 7, 8, 10000009, 1.5f, 2.5f, 0xFF00FF00u}};
  r.physicsWorld = false;
  // Both gravity values have a fraction, and one is negative, to show which way the reader rounds:
  // -2.7 becomes -2 and 9.8 becomes 9.
  r.gravityX = -2.7f;
  r.gravityY = 9.8f;
  r.pixelsToMetres = 0.25f;
  return r;
}

TEST_F(RoomTableTest, RoundTripOfEveryField) {
  RoomRecord plain;
  plain.name = "rm_plain";
  RoomRecord missing;
  // A record that is not present still takes up its index, so the full room is number 2 and the
  // count is 3.
  missing.present = false;
  ASSERT_TRUE(Load(15, {plain, missing, Full()}));
  ASSERT_EQ(Room_Count(), 3);
  EXPECT_FALSE(Room_Exists(1));
  EXPECT_EQ(Room_Find("rm_full"), 2);
  EXPECT_STREQ(Room_Name(2), "rm_full");

  const CRoom* r = Room_Data(2);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->Name(), "rm_full");
  EXPECT_STREQ(r->Caption(), "Caption");
  EXPECT_EQ(r->m_width, 1024);
  EXPECT_EQ(r->m_height, 768);
  EXPECT_EQ(r->m_speed, 60);
  EXPECT_TRUE(r->m_persistent);
  EXPECT_EQ(r->m_colour, 0x123456);
  EXPECT_FALSE(r->m_showColour);
  ASSERT_NE(r->m_creationCode, nullptr);
  // The room holds a pointer to a code unit, and the index 21 from the record is found inside that
  // unit.
  EXPECT_EQ(r->m_creationCode->m_codeIndex, 21);
  EXPECT_STREQ(r->m_creationCodeText, "");
  EXPECT_TRUE(r->m_viewsEnabled);
  EXPECT_FALSE(r->m_clearViewBackground);
  EXPECT_FALSE(r->m_clearDisplayBuffer);  // flag bit 2 keeps the buffer
  EXPECT_EQ(r->m_gravityX, -2);           // truncated toward zero
  EXPECT_EQ(r->m_gravityY, 9);
  EXPECT_EQ(r->m_pixelsToMetres, 0.25f);

  const RoomBackground& b = r->m_backgrounds[2];
  EXPECT_TRUE(b.visible);
  EXPECT_TRUE(b.foreground);
  EXPECT_EQ(b.index, 5);
  EXPECT_EQ(b.x, 10.0f);
  EXPECT_EQ(b.y, -20.0f);
  EXPECT_FALSE(b.htiled);
  EXPECT_TRUE(b.vtiled);
  EXPECT_EQ(b.hspeed, 3.0f);
  EXPECT_EQ(b.vspeed, -4.0f);
  // The record sets neither blend nor alpha for this slot, and the room comes out with white and
  // fully opaque.
  EXPECT_EQ(b.blend, 0xFFFFFF);
  EXPECT_EQ(b.alpha, 1.0f);
  // A slot the record left alone has index -1, which keeps it apart from background number 0.
  EXPECT_EQ(r->m_backgrounds[0].index, -1);

  const RoomView& v = r->m_views[1];
  EXPECT_TRUE(v.visible);
  EXPECT_EQ(v.xview, 1.0f);
  EXPECT_EQ(v.yview, 2.0f);
  EXPECT_EQ(v.wview, 300.0f);
  EXPECT_EQ(v.hview, 200.0f);
  EXPECT_EQ(v.xport, 5);
  EXPECT_EQ(v.yport, 6);
  EXPECT_EQ(v.wport, 600);
  EXPECT_EQ(v.hport, 400);
  EXPECT_EQ(v.hborder, 16);
  EXPECT_EQ(v.vborder, 24);
  EXPECT_EQ(v.hspeed, 7);
  EXPECT_EQ(v.vspeed, 8);
  EXPECT_EQ(v.objectFollowed, 9);
  // Surface and camera are run-time matters that the record says nothing about, so both start at
  // -1.
  EXPECT_EQ(v.surfaceId, -1);
  EXPECT_EQ(v.cameraId, -1);

  const RoomDefinition* d = r->Definition();
  ASSERT_NE(d, nullptr);
  ASSERT_EQ(d->instances.size(), 2u);
  const RoomInstanceDefinition& i0 = d->instances[0];
  EXPECT_EQ(i0.x, 10);
  EXPECT_EQ(i0.y, 20);
  EXPECT_EQ(i0.objectIndex, 3);
  EXPECT_EQ(i0.id, 100005);
  EXPECT_EQ(i0.xscale, 2.0f);
  EXPECT_EQ(i0.yscale, 0.5f);
  EXPECT_EQ(i0.colour, 0x80FF0000u);
  EXPECT_EQ(i0.rotation, 45.0f);
  // Creation codes become code units: the unit's number replaces the code index.
  ASSERT_NE(Code_GetUnit(i0.creationCode), nullptr);
  EXPECT_EQ(Code_GetUnit(i0.creationCode)->m_codeIndex, 31);
  // Code index -1 makes no unit, and looking up the stored number gives null rather than failing.
  EXPECT_EQ(Code_GetUnit(d->instances[1].creationCode), nullptr);
  ASSERT_EQ(d->tiles.size(), 1u);
  EXPECT_EQ(d->tiles[0].id, 10000009);
  EXPECT_EQ(d->tiles[0].yscale, 2.5f);
  EXPECT_EQ(d->tiles[0].colour, 0xFF00FF00u);
  // The run-time tile count starts at the number of tiles in the definition, here 1.
  EXPECT_EQ(r->m_runtimeTileCount, 1);

  const CRoom* p = Room_Data(0);
  // Without a caption the pointer is null, not an empty string, so callers have to check it before
  // use.
  EXPECT_EQ(p->Caption(), nullptr);
  EXPECT_EQ(p->m_creationCode, nullptr);
  EXPECT_TRUE(p->m_clearDisplayBuffer);
  EXPECT_TRUE(p->Definition()->instances.empty());
}

// Before format version 6 the record has no physics fields.
TEST_F(RoomTableTest, OlderFormatHasNoPhysicsFields) {
  // The same full record is written, but for version 5 the gravity and scale are left out and read
  // back as zero.
  ASSERT_TRUE(Load(5, {Full()}));
  const CRoom* r = Room_Data(0);
  EXPECT_EQ(r->m_gravityY, 0);
  EXPECT_EQ(r->m_pixelsToMetres, 0.0f);
  // Views and instances still have their values, which shows that the reader found the lists at
  // the places the shorter record puts them.
  EXPECT_EQ(r->m_views[1].wport, 600);
  ASSERT_EQ(r->Definition()->instances.size(), 2u);
}

// The game data is only read: a second read of the same bytes (a restart) gives the same rooms.
TEST_F(RoomTableTest, ReadingLeavesTheDataUnchanged) {
  ASSERT_TRUE(Load(15, {Full()}));
  // A copy of the bytes before the second read, to compare with afterwards. If a read stored unit
  // numbers over the code indices in the data, the next read would take a unit number for a code
  // index.
  const std::vector<uint8_t> before = m_data;
  const int32_t first = Room_Data(0)->Definition()->instances[0].creationCode;
  // Drops the rooms but leaves the code table alone, so the second read adds new units after the
  // old ones. That is why the two unit numbers differ while both stand for code index 31.
  Room_ResetTables();
  ASSERT_TRUE(Room_Load(ChunkOf(m_data, "ROOM")));
  EXPECT_EQ(m_data, before);
  const int32_t second = Room_Data(0)->Definition()->instances[0].creationCode;
  EXPECT_NE(first, second);
  EXPECT_EQ(Code_GetUnit(second)->m_codeIndex, 31);
}

// One record of format version 15 written out word by word: no backgrounds or views, one
// instance.
TEST_F(RoomTableTest, GoldenRecord) {
  // Gives the bits of a float as a word, so that integers and floats can share one list of words.
  // The memcpy avoids reading a float through a pointer of another type.
  const auto f = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  ASSERT_TRUE(Load(15, [&](CDataWriter& w) {
    // Offsets in the data are absolute positions, so they are worked out from where the writer
    // stands now. The count and one record offset take 8 bytes, which puts the record at base + 8.
    const uint32_t base = w.Position();
    const uint32_t room = base + 8;
    w.U32(1);
    w.U32(room);
    // The name's position is not known yet; this slot is filled in by PatchHere once the
    // characters are about to be written.
    const DataWriter::Slot name = w.Reserve();                                  // +0
    w.U32(0);                                                                   // +4 no caption
    // Width, height, speed, persistent, colour, show colour and creation code, in that order.
    // 0xFFFFFFFF is -1 as a signed word, so the room has no creation code.
    for (uint32_t v : {320u, 240u, 50u, 0u, 0xFFu, 1u, 0xFFFFFFFFu}) w.U32(v);  // +8 .. +32
    w.U16(0x2);                                                                 // +36 flags: clear view background
    w.U16(1);                                                                   // +38 room format version 1
    // Offsets of the backgrounds, views, instances and tiles. The instance list takes a count, one
    // offset and nine words from +96, that is 4 + 4 + 36 bytes, so the tile list begins at +140.
    for (uint32_t v : {room + 88, room + 92, room + 96, room + 140}) w.U32(v);  // +40 .. +52 lists
    w.U32(1);                                                                   // +56 physics world
    for (uint32_t v : {0u, 0u, 640u, 480u}) w.U32(v);                           // +60 .. +72 not read
    for (uint32_t v : {f(1.5f), f(-3.5f), f(0.125f)}) w.U32(v);                 // +76 .. +84
    w.U32(0);                                                                   // +88: no backgrounds
    w.U32(0);                                                                   // +92: no views
    w.U32(1);                                                                   // +96: one instance, at +104
    w.U32(room + 104);
    for (uint32_t v : {7u, 8u, 2u, 100077u, 0xFFFFFFFFu, f(1), f(1), 0xFFFFFFFFu, f(90)}) w.U32(v);
    w.U32(0);  // +140: no tiles
    // A string has its length in front, without the terminator. The name offset is patched after
    // this word, so it points at the characters themselves, and six bytes are written to include
    // the terminator.
    w.U32(5);
    w.PatchHere(name);
    w.Bytes("rm_go", 6);
  }));
  const CRoom* r = Room_Data(0);
  ASSERT_NE(r, nullptr);
  EXPECT_STREQ(r->Name(), "rm_go");
  EXPECT_EQ(r->m_width, 320);
  EXPECT_EQ(r->m_height, 240);
  EXPECT_EQ(r->m_speed, 50);
  EXPECT_EQ(r->m_colour, 0xFF);
  EXPECT_EQ(r->m_creationCode, nullptr);
  EXPECT_FALSE(r->m_viewsEnabled);
  EXPECT_TRUE(r->m_clearViewBackground);
  EXPECT_TRUE(r->m_clearDisplayBuffer);
  EXPECT_TRUE(r->m_physicsWorld);
  EXPECT_EQ(r->m_gravityX, 1);
  // -3.5 becomes -3: the cast truncates, where rounding down would give -4.
  EXPECT_EQ(r->m_gravityY, -3);
  EXPECT_EQ(r->m_pixelsToMetres, 0.125f);
  ASSERT_EQ(r->Definition()->instances.size(), 1u);
  EXPECT_EQ(r->Definition()->instances[0].id, 100077);
  EXPECT_EQ(r->Definition()->instances[0].rotation, 90.0f);
  EXPECT_TRUE(r->Definition()->tiles.empty());

  // The writer puts the same fields at the same places.
  std::vector<uint8_t> hand = m_data;
  RoomRecord record;
  record.name = "rm_go";
  record.width = 320;
  record.height = 240;
  record.speed = 50;
  record.colour = 0xFF;
  record.flags = 0x2;
  // Emptied so that the writer puts out zero counts, as the hand-written lists at +88 and +92
  // have.
  record.backgrounds.clear();
  record.views.clear();
  record.instances = {{7, 8, 2, 100077, -1, 1.0f, 1.0f, 0xFFFFFFFFu, 90.0f}};
  record.physicsWorld = true;
  record.gravityX = 1.5f;
  record.gravityY = -3.5f;
  record.pixelsToMetres = 0.125f;
  ASSERT_TRUE(Load(15, {record}));
  const CGameChunk a = ChunkOf(hand, "ROOM");
  const CGameChunk b = ChunkOf(m_data, "ROOM");
  ASSERT_EQ(a.Length(), b.Length());
  // Skips the chunk's count, the record offset and the name offset, 12 bytes, and so starts at +4
  // of the record. 140 bytes from there end at +144, just after the tile count. The list offsets
  // can be compared as absolute numbers because both containers begin with the same header chunk.
  EXPECT_EQ(0, std::memcmp(a.Payload() + 12, b.Payload() + 12, 140));
}

// The header read before the rooms gives the room order and the two id counters.
TEST_F(RoomTableTest, HeaderGivesTheOrderAndTheIdCounters) {
  CDataWriter w;
  DataWriter::GameHeader header;
  // No rooms are loaded here: the order is a plain list of numbers, and walking it does not look
  // at the room table.
  header.roomOrder = {2, 0, 1};
  header.lastInstanceId = 100321;
  header.lastTileId = 10000654;
  w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  m_data = w.Finish();
  ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
  EXPECT_EQ(Room_OrderCount(), 3);
  EXPECT_EQ(Room_First(), 2);
  EXPECT_EQ(Room_Last(), 1);
  EXPECT_EQ(Room_Next(2), 0);
  EXPECT_EQ(Room_LastInstanceID(), 100321);
  EXPECT_EQ(Room_LastTileID(), 10000654);
}

// Each Room_LoadOrder call replaces the order before it, so the blocks below do not affect one
// another. -1 is the answer wherever there is no neighbour.
TEST_F(RoomTableTest, OrderEdges) {
  const int32_t order[] = {3, 0, 5};
  Room_LoadOrder(order, 3);
  EXPECT_EQ(Room_First(), 3);
  EXPECT_EQ(Room_Last(), 5);
  EXPECT_EQ(Room_Previous(0), 3);
  EXPECT_EQ(Room_Next(0), 5);
  EXPECT_EQ(Room_Previous(3), -1);
  EXPECT_EQ(Room_Next(5), -1);
  // A room that is not in the order (an added one) has neither.
  EXPECT_EQ(Room_Previous(7), -1);
  EXPECT_EQ(Room_Next(7), -1);

  // A room twice in the order: previous from its first place, next from its last.
  const int32_t twice[] = {1, 2, 4, 2, 6};
  Room_LoadOrder(twice, 5);
  // Room 2 stands at places 1 and 3. Its first place is preceded by room 1 and its last is
  // followed by room 6; room 4 between them is never reported as its neighbour.
  EXPECT_EQ(Room_Previous(2), 1);
  EXPECT_EQ(Room_Next(2), 6);

  const int32_t one[] = {4};
  Room_LoadOrder(one, 1);
  EXPECT_EQ(Room_Previous(4), -1);
  EXPECT_EQ(Room_Next(4), -1);
  EXPECT_EQ(Room_First(), 4);

  // A count of 0 empties the order, with no array needed. First, last and a lookup of entry 0 then
  // give -1 instead of reading past the end.
  Room_LoadOrder(nullptr, 0);
  EXPECT_EQ(Room_First(), -1);
  EXPECT_EQ(Room_Last(), -1);
  EXPECT_EQ(Room_OrderEntry(0), -1);
}

TEST_F(RoomTableTest, AddDuplicateAssign) {
  // Rooms 0 to 34, so the first one added gets number 35, and its name is made from that number.
  std::vector<RoomRecord> rooms(35);
  for (int i = 0; i < 35; ++i) rooms[i].name = "rm" + std::to_string(i);
  rooms[4] = Full();
  ASSERT_TRUE(Load(15, rooms));
  const int32_t order[] = {0};
  Room_LoadOrder(order, 1);

  EXPECT_EQ(Room_Add(), 35);
  EXPECT_STREQ(Room_Name(35), "__newroom35");
  // An added room has a definition of its own from the start, with speed 30 and no instances.
  EXPECT_EQ(Room_Data(35)->Definition()->speed, 30);
  EXPECT_TRUE(Room_Data(35)->Definition()->instances.empty());
  EXPECT_EQ(Room_OrderCount(), 1);  // not put in the order

  // A failed duplicate must not leave a half-made room behind, so the count stays at 36.
  EXPECT_EQ(Room_Duplicate(99), -1);
  EXPECT_EQ(Room_Count(), 36);
  const int32_t copy = Room_Duplicate(4);
  EXPECT_EQ(copy, 36);
  EXPECT_STREQ(Room_Name(36), "__newroom36");
  const CRoom* c = Room_Data(36);
  EXPECT_EQ(c->m_width, 1024);
  EXPECT_STREQ(c->Caption(), "Caption");
  EXPECT_EQ(c->m_views[1].wport, 600);
  // The creation code unit is shared between the two rooms, not copied: both hold the same
  // pointer.
  EXPECT_EQ(c->m_creationCode, Room_Data(4)->m_creationCode);
  // Its own copy of the definitions.
  ASSERT_NE(c->Definition(), Room_Data(4)->Definition());
  EXPECT_EQ(c->Definition()->instances.size(), 2u);

  // Assign: the destination keeps its name and gets the source's content; the creation code
  // stays alive as long as a room shares it.
  EXPECT_FALSE(Room_Assign(4, 99));
  EXPECT_FALSE(Room_Assign(99, 4));
  EXPECT_TRUE(Room_Assign(5, 4));
  EXPECT_STREQ(Room_Name(5), "rm5");
  EXPECT_EQ(Room_Data(5)->m_height, 768);
  // Room 4 now has the content of room 0, so rooms 5 and 36 are what keeps the shared unit in use.
  // This must come after the assignment to room 5, which needs the full content still in room 4.
  EXPECT_TRUE(Room_Assign(4, 0));  // the source of the duplicate is replaced
  EXPECT_EQ(Room_Data(36)->m_creationCode->m_codeIndex, 21);
  EXPECT_EQ(Room_Data(5)->m_creationCode->m_codeIndex, 21);
}

TEST_F(RoomTableTest, ResetRestoresTheGUISettings) {
  // Values that differ from the ones the reset puts back, so the checks cannot pass by leaving the
  // settings untouched.
  g_DisplayGUI.width = 100;
  g_DisplayGUI.maximise = true;
  g_DisplayGUI.offsetX = 3;
  Room_ResetTables();
  EXPECT_EQ(g_DisplayGUI.width, -1);
  EXPECT_FALSE(g_DisplayGUI.maximise);
  EXPECT_EQ(g_DisplayGUI.offsetX, 2147483648.0);
  EXPECT_EQ(Room_Count(), 0);
}

TEST_F(RoomTableTest, MalformedChunks) {
  // Wraps a broken record in a valid chunk start of one count and one offset, so that the reader
  // gets as far as the record. fill receives the record's absolute position for its own offsets,
  // and is captured by value because the returned function is called after this one has ended.
  const auto record = [](std::function<void(CDataWriter&, uint32_t room)> fill) {
    return [fill](CDataWriter& w) {
      const uint32_t base = w.Position();
      w.U32(1);
      w.U32(base + 8);
      fill(w, base + 8);
    };
  };
  const std::function<void(CDataWriter&)> cases[] = {
      [](CDataWriter& w) {
        // The one record offset lies just below 2^32, where adding as little as 16 wraps a 32-bit
        // sum round to 0.
        w.U32(1);
        w.U32(0xFFFFFFF0u);
      },
      record([](CDataWriter& w, uint32_t) { w.Zeros(40); }),  // cut short
      record([](CDataWriter& w, uint32_t room) {              // an instance list of 2^28 entries
        // The offset at +48 is the instance list's. It leads to +92, since 48 + 4 + 40 = 92, where
        // the count claims far more entries than the data has bytes.
        w.Zeros(48);
        w.U32(room + 92);
        w.Zeros(40);
        w.U32(0x10000000u);
      }),
      record([](CDataWriter& w, uint32_t room) {  // a view outside the data
        // Here the offset at +44 is set, that of the views. It leads to +92 again, where the count
        // of 1 is sound and the entry's offset is not.
        w.Zeros(44);
        w.U32(room + 92);
        w.Zeros(44);
        w.U32(1);
        w.U32(0xFFFFFF00u);
      }),
  };
  for (const auto& body : cases) {
    // Cleared for each case, so that a message left by the one before cannot satisfy the check
    // below.
    LoadGame_ClearError();
    RunnerLogCapture log;
    EXPECT_FALSE(Load(15, body));
    EXPECT_NE(std::string(LoadGame_LastError()).find("[ROOM]"), std::string::npos) << LoadGame_LastError();
    Room_ResetTables();
  }
}

// ---- Version-2 rooms: the layer list ------------------------------------------------------------

// A version-2 room of 800 x 450 with one layer of each kind, in the order background (depth 10),
// instances (-5), assets (0), tilemap (20).
RoomRecord LayeredRoom() {
  RoomRecord r;
  r.name = "rm_layers";
  r.width = 800;
  r.height = 450;
  // The room's own format version, separate from the version in the header: the tests load both
  // kinds of room with header version 15. Version 2 adds the layer list.
  r.roomFormatVersion = 2;
  DataWriter::RoomLayerRecord background;
  background.name = "Backdrop";
  background.id = 10;
  background.kind = 1;
  background.depth = 10;
  background.hspeed = 2.0f;
  // Sprite 0 is the one the test creates before loading. With stretch set, the layer is scaled to
  // the room by the size of that sprite.
  background.sprite = 0;
  background.stretch = true;
  // The top byte is the alpha and the low 24 bits are the blend colour: alpha 0x80, blend
  // 0xFF0000.
  background.colour = 0x80FF0000u;
  background.imageSpeed = 15.0f;
  DataWriter::RoomLayerRecord instances;
  instances.name = "Instances";
  instances.id = 11;
  instances.kind = 2;
  instances.depth = -5;
  instances.instanceIds = {100001, 100002};
  DataWriter::RoomLayerRecord assets;
  assets.id = 12;
  assets.kind = 3;
  DataWriter::RoomTileRecord tile;
  tile.x = 32;
  tile.y = 48;
  tile.background = 3;
  tile.sourceLeft = 16;
  tile.colour = 0x40123456u;
  assets.tiles = {tile};
  DataWriter::RoomLayerSpriteRecord sprite;
  sprite.name = "spr_thing";
  sprite.sprite = 0;
  sprite.x = 7;
  sprite.angle = 90.0f;
  assets.sprites = {sprite};
  DataWriter::RoomLayerRecord tilemap;
  tilemap.name = "Tiles";
  tilemap.id = 40;
  tilemap.kind = 4;
  tilemap.depth = 20;
  tilemap.tileSet = 2;
  tilemap.tilemapWidth = 3;
  tilemap.tilemapHeight = 2;
  // 3 x 2 cells. Some have high bits set, so a reader that masked or changed the words would be
  // noticed.
  tilemap.cells = {1, 2, 0x10000003u, 0x80000001u, 0, 5};
  r.layers = {background, instances, assets, tilemap};
  return r;
}

TEST_F(RoomTableTest, LayersOfEveryKindReadBackFromTheData) {
  // The sprite table has to be empty first, so that the sprite added next gets index 0, the index
  // the records use.
  Sprite_FreeAll();
  CSprite* const spriteData = Sprite_Data(Sprite_AddEmpty());
  // The size is set before the load, which works out the stretched background's scale from it.
  spriteData->width = 100;
  spriteData->height = 50;
  CLayerManager::ResetIds();
  // Reads the id the next element will get without using it up: the first element loaded is
  // expected to have exactly this id.
  const int32_t firstElement = CLayerManager::NextElementId();
  ASSERT_TRUE(Load(15, std::vector<RoomRecord>{LayeredRoom()}));
  CRoom* const room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  std::vector<int32_t> order;
  for (const CLayer* l = CLayerManager::LayersOf(room).first; l != nullptr; l = l->next) order.push_back(l->depth);
  // The layers are linked by rising depth, whatever their order in the data, where the depths run
  // 10, -5, 0, 20.
  EXPECT_EQ(order, (std::vector<int32_t>{-5, 0, 10, 20}));

  const CLayer* const backdrop = CLayerManager::GetLayerFromID(room, 10);
  ASSERT_NE(backdrop, nullptr);
  EXPECT_STREQ(backdrop->name, "Backdrop");
  // The name points into the game data, so the layer must not free it.
  EXPECT_FALSE(backdrop->ownsName);
  EXPECT_EQ(backdrop->hspeed, 2.0f);
  ASSERT_EQ(backdrop->count, 1);
  // Element ids follow the order of the data and not that of depth: the background is third by
  // depth yet comes first here, and the instance layer's elements follow at + 1 and + 2.
  EXPECT_EQ(backdrop->first->id, firstElement) << "the first entry's element has the smaller id";
  const CLayerBackgroundData* const data = static_cast<const CLayerBackgroundElement*>(backdrop->first)->data;
  ASSERT_NE(data, nullptr);
  // Room size divided by sprite size: 800 / 100 = 8 across and 450 / 50 = 9 down.
  EXPECT_EQ(data->xscale, 8.0f);
  EXPECT_EQ(data->yscale, 9.0f);
  EXPECT_EQ(data->blend, 0xFF0000);
  EXPECT_FLOAT_EQ(data->alpha, 128.0f / 255.0f);
  EXPECT_EQ(data->imageSpeed, 15.0f);

  const CLayer* const instances = CLayerManager::GetLayerFromID(room, 11);
  ASSERT_EQ(instances->count, 2);
  EXPECT_EQ(instances->first->id, firstElement + 1);
  EXPECT_EQ(static_cast<const CLayerInstanceElement*>(instances->last)->instanceId, 100002);
  EXPECT_EQ(CLayerManager::FindLayerOfInstanceId(room, 100002), 11);

  const CLayer* const assets = CLayerManager::GetLayerFromID(room, 12);
  ASSERT_EQ(assets->count, 2);
  ASSERT_EQ(assets->first->type, LAYER_ELEMENT_TILE);  // tiles before sprites
  const auto* const tile = static_cast<const CLayerTileElement*>(assets->first);
  EXPECT_EQ(tile->x, 32.0f);
  EXPECT_EQ(tile->background, 3);
  EXPECT_EQ(tile->sourceLeft, 16);
  EXPECT_EQ(tile->blend, 0x123456);
  EXPECT_TRUE(tile->visible);
  const auto* const sprite = static_cast<const CLayerSpriteElement*>(assets->last);
  EXPECT_STREQ(sprite->name, "spr_thing");
  EXPECT_EQ(sprite->x, 7.0f);
  EXPECT_EQ(sprite->angle, 90.0f);

  const CLayer* const tiles = CLayerManager::GetLayerFromID(room, 40);
  const auto* const map = static_cast<const CLayerTilemapElement*>(tiles->first);
  EXPECT_EQ(map->tileSet, 2);
  EXPECT_EQ(map->mask, kTilemapDefaultMask);
  // The cells lie on a word boundary here, so the tilemap reads them in place and does not own
  // them.
  EXPECT_FALSE(map->ownsCells);
  EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 6),
            (std::vector<uint32_t>{1, 2, 0x10000003u, 0x80000001u, 0, 5}));
  // Run-time layers take ids above the data's.
  EXPECT_EQ(CLayerManager::AddLayer(room, 0, nullptr)->id, 41);
  // The fixture's TearDown does not free sprites, so the test removes its own.
  Sprite_FreeAll();
}

TEST_F(RoomTableTest, ALayerListReachingOutsideTheDataFailsTheLoadNamingTheRoom) {
  RoomRecord wide = LayeredRoom();
  wide.layers[3].tilemapWidth = 1000;
  wide.layers[3].tilemapHeight = 1000;  // six cells written, a million claimed
  RoomRecord negative = LayeredRoom();
  // -3 x 2 gives a negative number of cells, which a check against an upper limit alone would let
  // through.
  negative.layers[3].tilemapWidth = -3;
  for (const RoomRecord& bad : {wide, negative}) {
    LoadGame_ClearError();
    RunnerLogCapture log;
    EXPECT_FALSE(Load(15, std::vector<RoomRecord>{bad}));
    EXPECT_NE(std::string(LoadGame_LastError()).find("room rm_layers"), std::string::npos) << LoadGame_LastError();
    Room_ResetTables();
  }
}

// The layer list laid out by hand, one entry of each kind, read field by field.
TEST_F(RoomTableTest, GoldenLayerList) {
  const auto f = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  CLayerManager::ResetIds();
  ASSERT_TRUE(Load(15, [&](CDataWriter& w) {
    const uint32_t base = w.Position();
    const uint32_t room = base + 8;
    w.U32(1);
    w.U32(room);
    const DataWriter::Slot name = w.Reserve();                                   // +0
    w.U32(0);                                                                    // +4 no caption
    for (uint32_t v : {320u, 240u, 30u, 0u, 0u, 1u, 0xFFFFFFFFu}) w.U32(v);      // +8 .. +32
    w.U16(0);                                                                    // +36 flags
    w.U16(2);                                                                    // +38 room format 2
    // A version 2 record has one more word, the layer list's offset at +88, so the four empty
    // lists start at +92 and not at +88 as in version 1.
    for (uint32_t v : {room + 92, room + 96, room + 100, room + 104}) w.U32(v);  // +40 .. +52 lists
    w.U32(0);                                                                    // +56 no physics world
    for (uint32_t v : {0u, 0u, 640u, 480u, f(0), f(10), f(0.1f)}) w.U32(v);      // +60 .. +84
    const DataWriter::Slot layers = w.Reserve();                                 // +88
    for (int list = 0; list < 4; ++list) w.U32(0);                               // +92 .. +104 empty
    w.PatchHere(layers);
    w.U32(4);
    // The list is a count followed by one offset for each layer. Braces fix the order of
    // evaluation, so the four slots are reserved from left to right.
    DataWriter::Slot entries[4] = {w.Reserve(), w.Reserve(), w.Reserve(), w.Reserve()};
    DataWriter::Slot names[3];
    // A background layer: "bg", id 21, depth 30, x 1, y 2, hspeed 0.5, vspeed -0.5, invisible.
    w.PatchHere(entries[0]);
    names[0] = w.Reserve();
    // The words that start a layer entry after its name: id, kind, depth, x, y, hspeed, vspeed and
    // visible. What follows them depends on the kind.
    for (uint32_t v : {21u, 1u, 30u, f(1), f(2), f(0.5f), f(-0.5f), 0u}) w.U32(v);
    // Visible, foreground, sprite 4, tiled across but not down, then colour 0x40302010 for alpha
    // 0x40 and blend 0x302010. The image index 2 comes before the image speed 12.
    for (uint32_t v : {1u, 1u, 4u, 1u, 0u, 0u, 0x40302010u, f(2), f(12)}) w.U32(v);
    // An instance layer with ids 100001 and 100005, depth -7.
    w.PatchHere(entries[1]);
    // A name offset of 0 means no name, and the layer's name reads back as null.
    w.U32(0);
    for (uint32_t v : {22u, 2u, static_cast<uint32_t>(-7), f(0), f(0), f(0), f(0), 1u, 2u, 100001u, 100005u}) w.U32(v);
    // An asset layer: one tile and one sprite named "spr".
    w.PatchHere(entries[2]);
    w.U32(0);
    for (uint32_t v : {23u, 3u, 0u, f(0), f(0), f(0), f(0), 1u}) w.U32(v);
    // An asset layer holds two offsets, to its tiles and to its sprites, and each of those lists
    // is again a count with offsets to the entries.
    const DataWriter::Slot tiles = w.Reserve();
    const DataWriter::Slot sprites = w.Reserve();
    w.PatchHere(tiles);
    w.U32(1);
    const DataWriter::Slot tile = w.Reserve();
    w.PatchHere(tile);
    // x, y, background, source left and top, width and height come first, the scales and colour
    // last. The 999 and 77 between them are not checked below.
    for (uint32_t v : {5u, 6u, 2u, 32u, 48u, 16u, 8u, 999u, 77u, f(2), f(3), 0xFF0000FFu}) w.U32(v);
    w.PatchHere(sprites);
    w.U32(1);
    const DataWriter::Slot sprite = w.Reserve();
    w.PatchHere(sprite);
    names[1] = w.Reserve();
    // Sprite, position, scales and colour, then the image speed 4 before the image index 1: the
    // opposite order to that of a background layer.
    for (uint32_t v : {3u, 10u, 20u, f(1), f(-1), 0x80FFFFFFu, f(4), f(1), f(45)}) w.U32(v);
    // A tilemap layer "tiles" of 2 x 1 cells, depth 50.
    w.PatchHere(entries[3]);
    names[2] = w.Reserve();
    // After the common words come tile set 1, the size 2 x 1 and then the cells themselves,
    // directly in the entry and without an offset.
    for (uint32_t v : {24u, 4u, 50u, f(0), f(0), f(0), f(0), 1u, 1u, 2u, 1u, 0x20000005u, 7u}) w.U32(v);
    // Writes the length, then patches the slot so that it points past it at the characters. The
    // terminator is written but not counted, and the padding puts the next length on a word
    // boundary: "rm_golden" takes 10 bytes and 2 of padding.
    const auto text = [&](DataWriter::Slot slot, const char* chars) {
      w.U32(static_cast<uint32_t>(std::strlen(chars)));
      w.PatchHere(slot);
      w.Bytes(chars, std::strlen(chars) + 1);
      w.Align(4);
    };
    text(name, "rm_golden");
    text(names[0], "bg");
    text(names[1], "spr");
    text(names[2], "tiles");
  }));
  CRoom* const room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  std::vector<int32_t> ids;
  for (const CLayer* l = CLayerManager::LayersOf(room).first; l != nullptr; l = l->next) ids.push_back(l->id);
  // By depth: -7, 0, 30 and 50, though layer 21 comes first in the data.
  EXPECT_EQ(ids, (std::vector<int32_t>{22, 23, 21, 24}));

  const CLayer* const bg = CLayerManager::GetLayerFromID(room, 21);
  EXPECT_STREQ(bg->name, "bg");
  EXPECT_EQ(bg->depth, 30);
  EXPECT_EQ(bg->x, 1.0f);
  EXPECT_EQ(bg->y, 2.0f);
  EXPECT_EQ(bg->vspeed, -0.5f);
  EXPECT_FALSE(bg->visible);
  const auto* const background = static_cast<const CLayerBackgroundElement*>(bg->first);
  ASSERT_EQ(background->type, LAYER_ELEMENT_BACKGROUND);
  // Compares the pointers, not the text: the element shares its layer's name.
  EXPECT_EQ(background->name, bg->name);
  EXPECT_TRUE(background->data->visible);
  EXPECT_TRUE(background->data->foreground);
  EXPECT_EQ(background->data->sprite, 4);
  EXPECT_TRUE(background->data->htiled);
  EXPECT_FALSE(background->data->vtiled);
  EXPECT_EQ(background->data->blend, 0x302010);
  EXPECT_FLOAT_EQ(background->data->alpha, 0x40 / 255.0f);
  EXPECT_EQ(background->data->imageIndex, 2.0f);
  EXPECT_EQ(background->data->imageSpeed, 12.0f);

  const CLayer* const instances = CLayerManager::GetLayerFromID(room, 22);
  EXPECT_EQ(instances->name, nullptr);
  ASSERT_EQ(instances->count, 2);
  EXPECT_EQ(static_cast<const CLayerInstanceElement*>(instances->last)->instanceId, 100005);

  const CLayer* const assets = CLayerManager::GetLayerFromID(room, 23);
  ASSERT_EQ(assets->count, 2);
  const auto* const t = static_cast<const CLayerTileElement*>(assets->first);
  EXPECT_EQ(t->x, 5.0f);
  EXPECT_EQ(t->y, 6.0f);
  EXPECT_EQ(t->background, 2);
  EXPECT_EQ(t->sourceLeft, 32);
  EXPECT_EQ(t->sourceTop, 48);
  EXPECT_EQ(t->width, 16);
  EXPECT_EQ(t->height, 8);
  EXPECT_EQ(t->xscale, 2.0f);
  EXPECT_EQ(t->yscale, 3.0f);
  EXPECT_EQ(t->blend, 0x0000FF);
  EXPECT_FLOAT_EQ(t->alpha, 1.0f);
  const auto* const s = static_cast<const CLayerSpriteElement*>(assets->last);
  EXPECT_STREQ(s->name, "spr");
  EXPECT_EQ(s->sprite, 3);
  EXPECT_EQ(s->x, 10.0f);
  EXPECT_EQ(s->y, 20.0f);
  EXPECT_EQ(s->yscale, -1.0f);
  EXPECT_EQ(s->blend, 0xFFFFFF);
  EXPECT_FLOAT_EQ(s->alpha, 128 / 255.0f);
  EXPECT_EQ(s->imageSpeed, 4.0f);
  EXPECT_EQ(s->imageIndex, 1.0f);
  EXPECT_EQ(s->angle, 45.0f);

  const CLayer* const tilemapLayer = CLayerManager::GetLayerFromID(room, 24);
  const auto* const map = static_cast<const CLayerTilemapElement*>(tilemapLayer->first);
  EXPECT_EQ(map->tileSet, 1);
  EXPECT_EQ(map->width, 2);
  EXPECT_EQ(map->height, 1);
  EXPECT_EQ(map->cells[0], 0x20000005u);
  EXPECT_EQ(map->cells[1], 7u);
  EXPECT_STREQ(map->name, "tiles");
}

// A tilemap entry that the data places off a 4-byte boundary: its cells cannot be read as words
// in place, so the tilemap reads them from a copy of its own, which goes with the room.
TEST_F(RoomTableTest, TilemapCellsOffAWordBoundaryAreReadFromACopy) {
  const auto f = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  ASSERT_TRUE(Load(15, [&](CDataWriter& w) {
    const uint32_t room = w.Position() + 8;
    w.U32(1);
    w.U32(room);
    const DataWriter::Slot name = w.Reserve();
    w.U32(0);
    for (uint32_t v : {320u, 240u, 30u, 0u, 0u, 1u, 0xFFFFFFFFu}) w.U32(v);
    w.U16(0);
    w.U16(2);  // room format 2: a layer list
    for (uint32_t v : {room + 92, room + 96, room + 100, room + 104}) w.U32(v);
    w.U32(0);
    for (uint32_t v : {0u, 0u, 640u, 480u, f(0), f(10), f(0.1f)}) w.U32(v);
    const DataWriter::Slot layers = w.Reserve();
    for (int list = 0; list < 4; ++list) w.U32(0);
    w.PatchHere(layers);
    w.U32(1);
    const DataWriter::Slot entry = w.Reserve();
    // One byte after whole words moves the entry, and with it the cells, one past a word boundary.
    // The entry's offset is patched after this byte, so it leads to the shifted place.
    w.Bytes("", 1);
    w.PatchHere(entry);
    // An unnamed tilemap layer, id 24, of 3 x 1 cells.
    for (uint32_t v : {0u, 24u, 4u, 50u, f(0), f(0), f(0), f(0), 1u, 1u, 3u, 1u, 0x20000005u, 7u, 0xFFFFFFFFu})
      w.U32(v);
    // Goes back to a word boundary, so that the tilemap entry is the one thing out of line.
    w.Align(4);
    w.U32(9);
    w.PatchHere(name);
    w.Bytes("rm_skewed", 10);
    w.Align(4);
  }));
  CRoom* const room = Room_Data(0);
  ASSERT_NE(room, nullptr);
  const CLayer* const layer = CLayerManager::GetLayerFromID(room, 24);
  ASSERT_NE(layer, nullptr);
  const auto* const map = static_cast<const CLayerTilemapElement*>(layer->first);
  ASSERT_NE(map, nullptr);
  ASSERT_NE(map->cells, nullptr);
  // The copy has to be aligned for uint32_t, which is the reason for making it.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(map->cells) % alignof(uint32_t), 0u);
  EXPECT_TRUE(map->ownsCells);
  EXPECT_EQ(std::vector<uint32_t>(map->cells, map->cells + 3), (std::vector<uint32_t>{0x20000005u, 7u, 0xFFFFFFFFu}));
}

}  // namespace
