// The object table: "OBJT" records through the writer and the reader (every format version that
// changes the record), one record's bytes written out by hand from the layout, the table's
// look-ups, adds and deletes, parent links, table order, and malformed chunks.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "Files/Code/Code.h"
#include "Files/Object/Object.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/WorldChunks.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::ObjectRecord;

// A container of a game header of the given format version and an "OBJT" chunk.
std::vector<uint8_t> Container(uint8_t version, const std::function<void(CDataWriter&)>& objt) {
  CDataWriter w;
  DataWriter::GameHeader header;
  header.bytecodeVersion = version;
  w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
  w.Chunk("OBJT", objt);
  return w.Finish();
}

std::vector<uint8_t> Objects(uint8_t version, const std::vector<ObjectRecord>& objects) {
  return Container(version, [&](CDataWriter& w) { DataWriter::WriteOBJT(w, objects, version); });
}

class ObjectTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GameHeader_Reset();
    Object_Init();
    LoadGame_ClearError();
  }
  void TearDown() override {
    Object_FreeAll();
    GameHeader_Reset();
  }
  // Reads the header, then the objects; the reader's result.
  bool Load(std::vector<uint8_t>& c) {
    m_data = c;
    EXPECT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    return Object_Load(ChunkOf(m_data, "OBJT"));
  }
  std::vector<uint8_t> m_data;  // the loaded data lives as long as the test
};

int32_t CodeIndexOf(const CObjectResource* object, int type, int subtype) {
  const EventRow& row = object->m_events[type];
  if (subtype >= row.count || row.events[subtype] == nullptr || row.events[subtype]->m_code == nullptr) return -2;
  return row.events[subtype]->m_code->m_codeIndex;
}

ObjectRecord Full() {
  ObjectRecord o;
  o.name = "obj_player";
  o.sprite = 4;
  o.visible = false;
  o.solid = true;
  o.depth = -20;
  o.persistent = true;
  o.parent = 0;
  o.mask = 6;
  o.usesPhysics = true;
  o.sensor = true;
  o.shapeKind = 2;
  o.density = 0.75f;
  o.restitution = 0.25f;
  o.collisionGroup = 3;
  o.linearDamping = 0.5f;
  o.angularDamping = 0.125f;
  o.friction = 0.625f;
  o.awake = false;
  o.kinematic = true;
  o.points = {{1.5f, 2.5f}, {3.0f, -4.0f}};
  o.events[EVENT_CREATE] = {{0, {11}}};
  o.events[EVENT_ALARM] = {{5, {12, 99}}, {1, {13}}};
  o.events[EVENT_COLLISION] = {{0, {14}}};
  return o;
}

TEST_F(ObjectTableTest, RoundTripOfEveryFieldAndEvent) {
  ObjectRecord base;
  base.name = "obj_base";
  ObjectRecord missing;
  missing.present = false;
  auto c = Objects(15, {base, Full(), missing});
  ASSERT_TRUE(Load(c));

  EXPECT_EQ(Object_Count(), 3);
  EXPECT_FALSE(Object_Exists(2));
  const CObjectResource* o = Object_Data(1);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->m_name, "obj_player");
  EXPECT_EQ(o->m_index, 1);
  EXPECT_EQ(o->m_spriteIndex, 4);
  EXPECT_FALSE(Object_DataMarker());
  EXPECT_EQ(o->m_flags, kObjectSolid | kObjectPersistent | kObjectCollisionsEnabled);
  EXPECT_EQ(o->m_depth, -20);
  EXPECT_EQ(o->m_parentIndex, 0);
  EXPECT_EQ(o->m_parent, Object_Data(0));
  EXPECT_EQ(o->m_maskIndex, 6);
  const ObjectPhysics& p = o->m_physics;
  EXPECT_TRUE(p.usesPhysics);
  EXPECT_TRUE(p.sensor);
  EXPECT_EQ(p.shapeKind, 2);
  EXPECT_EQ(p.density, 0.75f);
  EXPECT_EQ(p.restitution, 0.25f);
  EXPECT_EQ(p.collisionGroup, 3);
  EXPECT_EQ(p.linearDamping, 0.5f);
  EXPECT_EQ(p.angularDamping, 0.125f);
  EXPECT_EQ(p.friction, 0.625f);
  EXPECT_FALSE(p.awake);
  EXPECT_TRUE(p.kinematic);
  ASSERT_EQ(p.pointCount, 2);
  EXPECT_EQ(p.points[1].x, 3.0f);
  EXPECT_EQ(p.points[1].y, -4.0f);

  // Rows grow to the highest subtype + 1; only the first action of an event is read.
  EXPECT_EQ(CodeIndexOf(o, EVENT_CREATE, 0), 11);
  EXPECT_EQ(o->m_events[EVENT_ALARM].count, 6);
  EXPECT_EQ(CodeIndexOf(o, EVENT_ALARM, 5), 12);
  EXPECT_EQ(CodeIndexOf(o, EVENT_ALARM, 1), 13);
  EXPECT_EQ(o->m_events[EVENT_ALARM].events[3], nullptr);
  EXPECT_EQ(CodeIndexOf(o, EVENT_COLLISION, 0), 14);
  EXPECT_EQ(o->m_events[EVENT_STEP].count, 0);

  const CObjectResource* b = Object_Data(0);
  EXPECT_EQ(b->m_flags, kObjectVisible | kObjectCollisionsEnabled);
  EXPECT_EQ(b->m_parent, nullptr);  // parent -100
}

// Format versions change the record: no physics block before 6, no friction, awake and kinematic
// before 9 (the points then follow the point count).
TEST_F(ObjectTableTest, FormatVersionsOfThePhysicsBlock) {
  struct Case {
    uint8_t version;
    bool usesPhysics;
    float friction;
    bool awake;
    bool kinematic;
    int points;
  };
  const Case cases[] = {
      {5, false, 0.0f, false, false, 0},
      {8, true, 0.2f, true, false, 2},
      {9, true, 0.625f, false, true, 2},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "format version " << int(k.version));
    Object_Init();
    auto c = Objects(k.version, {Full()});
    ASSERT_TRUE(Load(c));
    const CObjectResource* o = Object_Data(0);
    ASSERT_NE(o, nullptr);
    EXPECT_EQ(o->m_physics.usesPhysics, k.usesPhysics);
    EXPECT_EQ(o->m_physics.friction, k.friction);
    EXPECT_EQ(o->m_physics.awake, k.awake);
    EXPECT_EQ(o->m_physics.kinematic, k.kinematic);
    ASSERT_EQ(o->m_physics.pointCount, k.points);
    if (k.points > 0) {
      EXPECT_EQ(o->m_physics.points[0].y, 2.5f);
    }
    EXPECT_EQ(CodeIndexOf(o, EVENT_ALARM, 5), 12);
  }
}

// One record of format version 9 written out word by word from the layout.
TEST_F(ObjectTableTest, GoldenRecord) {
  auto words = [](CDataWriter& w, std::initializer_list<uint32_t> list) {
    for (uint32_t v : list) w.U32(v);
  };
  const auto f = [](float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
  };
  auto c = Container(9, [&](CDataWriter& w) {
    const uint32_t base = w.Position();
    // Payload: 1 object at +8. Record: name, sprite 0x80000003 (top bit dropped), visible,
    // solid, depth 7, persistent, parent 2, mask -1; physics at +32 {1, 0, 1, 0.5, 0.25, 4, 0.5,
    // 0.75, 1 point}, friction 0.125, awake 1, kinematic 0; the point (8, 9) at +80; events at +88.
    words(w, {1, base + 8});
    const DataWriter::Slot name = w.Reserve();
    words(w, {0x80000003u, 1, 0, 7, 0, 2, 0xFFFFFFFFu});
    words(w, {1, 0, 1, f(0.5f), f(0.25f), 4, f(0.5f), f(0.75f), 1, f(0.125f), 1, 0, f(8.0f), f(9.0f)});
    // Event table: 12 rows; row 3 (step) has one entry, subtype 2, one action with code 42.
    const uint32_t table = w.Position();
    ASSERT_EQ(table, base + 8 + 88);
    w.U32(12);
    const uint32_t rows = table + 4 + 48;
    for (int t = 0; t < 12; ++t) w.U32(t == 3 ? rows + 4 : rows);
    words(w, {0});                                        // the empty row (every other type)
    words(w, {1, rows + 12});                             // row 3: one entry
    words(w, {2, 1, rows + 24});                          // entry: subtype 2, one action
    for (int i = 0; i < 16; ++i) w.U32(i == 8 ? 42 : 0);  // the action
    w.U32(5);  // the string: its length, then the text, which the name offset points at
    w.PatchHere(name);
    w.Bytes("obj_g", 6);
  });
  ASSERT_TRUE(Load(c));
  const CObjectResource* o = Object_Data(0);
  ASSERT_NE(o, nullptr);
  EXPECT_STREQ(o->m_name, "obj_g");
  EXPECT_EQ(o->m_spriteIndex, 3);
  EXPECT_TRUE(Object_DataMarker()) << "the debug banner's '*'";
  EXPECT_EQ(o->m_flags, kObjectVisible | kObjectCollisionsEnabled);
  EXPECT_EQ(o->m_depth, 7);
  EXPECT_EQ(o->m_parentIndex, 2);
  EXPECT_EQ(o->m_physics.collisionGroup, 4);
  EXPECT_EQ(o->m_physics.angularDamping, 0.75f);
  EXPECT_EQ(o->m_physics.friction, 0.125f);
  ASSERT_EQ(o->m_physics.pointCount, 1);
  EXPECT_EQ(o->m_physics.points[0].x, 8.0f);
  EXPECT_EQ(CodeIndexOf(o, EVENT_STEP, 2), 42);
  EXPECT_EQ(o->m_events[EVENT_STEP].count, 3);

  // The writer lays the same record out word for word.
  ObjectRecord r;
  r.name = "obj_g";
  r.sprite = static_cast<int32_t>(0x80000003u);
  r.depth = 7;
  r.parent = 2;
  r.usesPhysics = true;
  r.shapeKind = 1;
  r.density = 0.5f;
  r.restitution = 0.25f;
  r.collisionGroup = 4;
  r.linearDamping = 0.5f;
  r.angularDamping = 0.75f;
  r.friction = 0.125f;
  r.points = {{8.0f, 9.0f}};
  r.events[EVENT_STEP] = {{2, {42}}};
  auto written = Objects(9, {r});
  const CGameChunk hand = ChunkOf(c, "OBJT");
  const CGameChunk mine = ChunkOf(written, "OBJT");
  // The record from the sprite to the event type count; only where strings and rows are put
  // may differ.
  ASSERT_GE(mine.Length(), 100u);
  EXPECT_EQ(0, std::memcmp(hand.Payload() + 12, mine.Payload() + 12, 88));
}

TEST_F(ObjectTableTest, EmptySlotsAddAndDelete) {
  std::vector<ObjectRecord> objects(60);
  for (int i = 0; i < 60; ++i) objects[i].name = "obj_" + std::to_string(i);
  objects[7].present = false;
  auto c = Objects(15, objects);
  ASSERT_TRUE(Load(c));
  EXPECT_EQ(Object_Count(), 60);
  EXPECT_FALSE(Object_Exists(7));
  EXPECT_STREQ(Object_Name(7), "<undefined>");
  EXPECT_EQ(Object_Find("obj_7"), -1);
  EXPECT_EQ(Object_Find("obj_59"), 59);
  EXPECT_EQ(Object_Find("OBJ_59"), -1);

  EXPECT_EQ(Object_Add(), 60);
  EXPECT_STREQ(Object_Name(60), "__newobject60");
  EXPECT_EQ(Object_Count(), 61);
  EXPECT_TRUE(Object_Delete(60));
  EXPECT_FALSE(Object_Exists(60));
  EXPECT_TRUE(Object_Delete(60));  // absent: still true
  EXPECT_EQ(Object_Count(), 61);
  EXPECT_EQ(Object_Add(), 61);
}

TEST_F(ObjectTableTest, ParentLinks) {
  std::vector<ObjectRecord> objects(3);
  objects[0].name = "a";
  objects[1].name = "b";
  objects[1].parent = 0;
  objects[2].name = "c";
  objects[2].parent = 40;  // no such object
  auto c = Objects(15, objects);
  ASSERT_TRUE(Load(c));
  EXPECT_EQ(Object_Data(1)->m_parent, Object_Data(0));
  EXPECT_EQ(Object_Data(0)->m_parent, nullptr);
  EXPECT_EQ(Object_Data(2)->m_parent, nullptr);

  // A link to a missing parent is left as it was.
  CObjectResource* const marker = Object_Data(0);
  Object_Data(2)->m_parent = marker;
  Object_LinkParents();
  EXPECT_EQ(Object_Data(2)->m_parent, marker);
}

// Walks go bucket by bucket: with more than 512 objects, 512 comes right after 0.
TEST_F(ObjectTableTest, TableOrderAndPrepare) {
  std::vector<ObjectRecord> objects(514);
  for (size_t i = 0; i < objects.size(); ++i) objects[i].name = "o" + std::to_string(i);
  objects[512].name = "o1";  // the same name as object 1
  auto c = Objects(15, objects);
  ASSERT_TRUE(Load(c));
  EXPECT_EQ(Object_Find("o1"), 512);

  RunnerLogCapture log;
  EXPECT_TRUE(Object_Prepare());
  const std::string& text = log.Text();
  EXPECT_EQ(text.rfind("Preparing 514 objects:\n\tObjects 0: o0\n\tObjects 512: o1\n\tObjects 1: o1\n", 0), 0u);
  EXPECT_NE(text.find("\tObjects 513: o513\n\tObjects 2: o2\n"), std::string::npos);
}

// Malformed chunks end the load with an error that names the chunk, never a read outside.
TEST_F(ObjectTableTest, MalformedChunks) {
  struct Case {
    const char* what;
    std::function<void(CDataWriter&)> body;
  };
  ObjectRecord tooManyTypes;
  tooManyTypes.name = "x";
  tooManyTypes.eventTypeCountOverride = 13;
  ObjectRecord badSubtype;
  badSubtype.name = "y";
  badSubtype.events[EVENT_ALARM] = {{-1, {0}}};
  ObjectRecord hugeKey;
  hugeKey.name = "k";
  hugeKey.events[EVENT_KEYPRESS] = {{256, {0}}};
  ObjectRecord strangerCollision;  // with an object beyond the chunk's two
  strangerCollision.name = "c";
  strangerCollision.events[EVENT_COLLISION] = {{2, {0}}};
  const Case cases[] = {
      {"record outside the data",
       [](CDataWriter& w) {
         w.U32(1);
         w.U32(0x7FFFFFF0u);
       }},
      {"count beyond the chunk", [](CDataWriter& w) { w.U32(1000); }},
      {"13 event types", [&](CDataWriter& w) { DataWriter::WriteOBJT(w, {tooManyTypes}, 15); }},
      {"negative subtype", [&](CDataWriter& w) { DataWriter::WriteOBJT(w, {badSubtype}, 15); }},
      {"key code 256", [&](CDataWriter& w) { DataWriter::WriteOBJT(w, {hugeKey}, 15); }},
      {"collision with no such object",
       [&](CDataWriter& w) {
         DataWriter::WriteOBJT(w, {strangerCollision, strangerCollision}, 15);
       }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    Object_Init();
    LoadGame_ClearError();
    RunnerLogCapture log;
    auto c = Container(15, k.body);
    EXPECT_FALSE(Load(c));
    EXPECT_NE(std::string(LoadGame_LastError()).find("[OBJT]"), std::string::npos) << LoadGame_LastError();
  }
  // Cut short: every prefix of a good chunk's payload fails cleanly or reads what is there.
  auto good = Objects(15, {Full()});
  const CGameChunk chunk = ChunkOf(good, "OBJT");
  for (uint32_t length = 0; length < chunk.Length(); length += 4) {
    Object_Init();
    RunnerLogCapture log;
    std::vector<uint8_t> cut(good.begin(), good.begin() + chunk.PayloadOffset() + length);
    const CGameChunk shortChunk("OBJT", cut.data(), static_cast<uint32_t>(cut.size()), chunk.PayloadOffset(), length);
    Object_Load(shortChunk);
  }
}

}  // namespace
