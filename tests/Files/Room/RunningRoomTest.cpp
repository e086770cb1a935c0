// A running room: its tiles (growth, release, sort, tile layers, look-ups), its instances
// (depth order, activation, deletion) and what its copy takes from a definition (stretched
// backgrounds, tiles, instances).
#include "Files/Run/RunWorldFixture.h"

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"

namespace {

using namespace run_world;

// Sets place, depth and size only. The id stays unset because AddRuntimeTile gives one, and the
// other fields keep the defaults of RoomTile, among them a visible tile, which the large-store
// test relies on.
RoomTile TileAt(float x, float y, float depth, int32_t width = 10, int32_t height = 10) {
  RoomTile t;
  t.x = x;
  t.y = y;
  t.depth = depth;
  t.width = width;
  t.height = height;
  return t;
}

// Reads the ids in store order, so one comparison shows both which tiles are left and how they are
// ordered.
std::vector<int32_t> Ids(const CRoom& room) {
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < room.TileCount(); ++i) ids.push_back(room.Tile(i)->id);
  return ids;
}

class RunningRoomTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    // The counter holds the last id given, not the next one: from 1000 the first runtime tile gets
    // 1001. The literal ids in the tests below rest on this.
    Room_SetLastTileID(1000);
  }
  // A room of its own that no game data fills. The tests that call Run_GameStart work on g_RunRoom
  // instead.
  CRoom m_room;
};

TEST_F(RunningRoomTest, TilesGrowFromTenByDoublingAndTheLastDeletionReleasesThem) {
  EXPECT_EQ(m_room.AddRuntimeTile(TileAt(0, 0, 0)), 0);
  EXPECT_EQ(m_room.TileCapacity(), 10);
  EXPECT_EQ(m_room.Tile(0)->id, 1001);
  // Ten more make eleven tiles, one past the first block of 10, so the capacity doubles to 20 and
  // the last id is 1011.
  for (int i = 1; i <= 10; ++i) m_room.AddRuntimeTile(TileAt(0, 0, 0));
  EXPECT_EQ(m_room.TileCount(), 11);
  EXPECT_EQ(m_room.TileCapacity(), 20);
  EXPECT_EQ(Room_LastTileID(), 1011);
  // Tiles 12 to 21: the last of them passes 20 and doubles the capacity again.
  for (int i = 11; i <= 20; ++i) m_room.AddRuntimeTile(TileAt(0, 0, 0));
  EXPECT_EQ(m_room.TileCapacity(), 40);
  // Taking ten off the end leaves the eleven tiles 1001 to 1011 at indexes 0 to 10, which makes 11
  // the first index out of range below.
  for (int i = 0; i < 10; ++i) m_room.DeleteRuntimeTile(m_room.TileCount() - 1);
  // Out-of-range deletions do nothing; the rest move down.
  m_room.DeleteRuntimeTile(-1);
  m_room.DeleteRuntimeTile(11);
  m_room.DeleteRuntimeTile(0);
  EXPECT_EQ(m_room.Tile(0)->id, 1002);
  while (m_room.TileCount() > 0) m_room.DeleteRuntimeTile(0);
  EXPECT_EQ(m_room.TileCapacity(), 0);
  // The 21 tiles before took 1001 to 1021, so this one gets 1022, and growth starts again from
  // ten.
  m_room.AddRuntimeTile(TileAt(0, 0, 0));
  EXPECT_EQ(m_room.TileCapacity(), 10);
  // Ids are never reused.
  EXPECT_EQ(m_room.Tile(0)->id, 1022);
}

// Past a few MiB the array takes blocks sized to whole large pages: every record and id must
// survive each move into them, and deleting them all still releases the array.
TEST_F(RunningRoomTest, ALargeStoreKeepsEveryRecordThroughItsGrowth) {
  constexpr int32_t kTiles = 150000;  // about 8 MiB of records
  for (int32_t i = 0; i < kTiles; ++i) {
    // Each record differs in x and y, and the depths run from 0 to 6, which splits the store into
    // the seven layers deleted at the end.
    RoomTile t = TileAt(static_cast<float>(i), static_cast<float>(-i), static_cast<float>(i % 7));
    t.blend = i;
    ASSERT_EQ(m_room.AddRuntimeTile(t), i);
    ASSERT_GE(m_room.TileCapacity(), m_room.TileCount());
  }
  // Mismatches are counted, so a bad move of the array gives one failure with a total rather than
  // one for each tile.
  int32_t wrong = 0;
  for (int32_t i = 0; i < kTiles; ++i) {
    const RoomTile& t = *static_cast<const CRoom&>(m_room).Tile(i);
    if (t.x != static_cast<float>(i) || t.y != static_cast<float>(-i) || t.depth != static_cast<float>(i % 7) ||
        t.blend != i || t.id != 1001 + i || !t.visible) {
      ++wrong;
    }
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(Room_LastTileID(), 1000 + kTiles);
  // Together the seven depths cover every i % 7, so the last call removes the last tiles and with
  // them the array.
  for (int depth = 0; depth < 7; ++depth) m_room.DeleteTileLayer(static_cast<float>(depth));
  EXPECT_EQ(m_room.TileCount(), 0);
  EXPECT_EQ(m_room.TileCapacity(), 0);
  m_room.AddRuntimeTile(TileAt(0, 0, 0));
  EXPECT_EQ(m_room.TileCapacity(), 10);
}

TEST_F(RunningRoomTest, SortIsGreatestDepthFirstAndStable) {
  m_room.AddRuntimeTile(TileAt(0, 0, 500));
  m_room.AddRuntimeTile(TileAt(0, 0, 1000));
  m_room.AddRuntimeTile(TileAt(0, 0, 1000));
  m_room.AddRuntimeTile(TileAt(0, 0, -3));
  m_room.SortTiles();
  // 1002 and 1003 share depth 1000 and keep the order they were added in; 1001 at 500 and 1004 at
  // -3 follow.
  EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{1002, 1003, 1001, 1004}));
  // Sorting a store already in order must not swap the equal pair.
  m_room.SortTiles();
  EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{1002, 1003, 1001, 1004}));
}

TEST_F(RunningRoomTest, FindByIdUsesAndSetsTheCache) {
  for (int i = 0; i < 4; ++i) m_room.AddRuntimeTile(TileAt(0, 0, 0));
  EXPECT_EQ(m_room.FindTileIndex(1002), 1);
  EXPECT_EQ(m_room.m_tileCacheIndex, 1);
  EXPECT_EQ(m_room.FindTileIndex(1004), 3);
  // A miss returns -1 and leaves the cache at the last hit, index 3 for id 1004.
  EXPECT_EQ(m_room.FindTileIndex(99), -1);
  EXPECT_EQ(m_room.m_tileCacheIndex, 3);
}

TEST_F(RunningRoomTest, TileLayers) {
  m_room.AddRuntimeTile(TileAt(0, 0, 100, 20, 20));  // 1001: centre (10, 10)
  m_room.AddRuntimeTile(TileAt(8, 8, 100, 10, 10));  // 1002: centre (13, 13)
  m_room.AddRuntimeTile(TileAt(0, 0, 200, 50, 50));  // 1003: another layer
  RoomTile flat = TileAt(0, 0, 100, 10, 10);
  flat.xscale = 0.0f;           // contains no point
  m_room.AddRuntimeTile(flat);  // 1004

  // Both tiles contain (12, 12): 1001 spans 0 to 20 and 1002 spans 8 to 18. The squared distance
  // to the centres is 8 for 1001 and 2 for 1002, so index 1 wins.
  EXPECT_EQ(m_room.FindTileInLayer(100, 12, 12), 1);  // nearer 1002's centre
  EXPECT_EQ(m_room.FindTileInLayer(100, 5, 5), 0);
  // Tile 1003 does cover (30, 30), but it lies at depth 200 and a search looks at its own layer
  // only.
  EXPECT_EQ(m_room.FindTileInLayer(100, 30, 30), -1);
  EXPECT_EQ(m_room.FindTileInLayer(300, 5, 5), -1);

  m_room.HideTileLayer(100);
  EXPECT_FALSE(m_room.Tile(0)->visible);
  EXPECT_TRUE(m_room.Tile(2)->visible);
  m_room.ShowTileLayer(100);
  EXPECT_TRUE(m_room.Tile(0)->visible);
  m_room.ShiftTileLayer(200, 5, -5);
  EXPECT_FLOAT_EQ(m_room.Tile(2)->x, 5.0f);
  EXPECT_FLOAT_EQ(m_room.Tile(2)->y, -5.0f);
  EXPECT_FLOAT_EQ(m_room.Tile(0)->x, 0.0f);

  // 1004 is in the layer too, but with no width it contains no point and stays.
  EXPECT_EQ(m_room.DeleteTileLayerAt(100, 9, 9), 2);  // 1001 and 1002 contain the point
  EXPECT_EQ(Ids(m_room), (std::vector<int32_t>{1003, 1004}));
  m_room.SetTileLayerDepth(200, 100);
  // 1003 has just joined 1004 at depth 100, so this call empties the store and releases it. The
  // result is 0 although two tiles go.
  EXPECT_EQ(m_room.DeleteTileLayer(100), 0);
  EXPECT_EQ(m_room.TileCapacity(), 0);
}

TEST_F(RunningRoomTest, TheCopyTakesStretchedBackgroundsTilesAndInstancesFromTheDefinition) {
  const int32_t background = Background_AddEmpty();
  Background_Data(background)->width = 512;
  Background_Data(background)->height = 256;
  // The middle placement names object -1: the copy makes no instance for it. The others are
  // created in the order of the records, not of their ids.
  DataWriter::RoomRecord room = Room("rm", {Placed(0, 100005, 3, 4), Placed(-1, 100006), Placed(0, 100002)});
  room.width = 1024;
  room.height = 768;
  room.backgrounds[0] = {true, false, background, 0, 0, true, true, 0, 0, true};
  room.tiles = {{1, 2, background, 3, 4, 5, 6, 7, 10000009, 1.5f, 2.5f, 0x80102030u}};
  room.instances[0].colour = 0x40FF0000u;
  room.instances[0].xscale = 2.0f;
  room.instances[0].rotation = 30.0f;
  // The background has its size by now, and the stretch comes out of it: 1024 / 512 = 2 across and
  // 768 / 256 = 3 down.
  Load({Obj("o")}, {room});
  const CRoom* const definition = Room_Data(0);
  EXPECT_FLOAT_EQ(definition->m_backgrounds[0].xscale, 2.0f);
  EXPECT_FLOAT_EQ(definition->m_backgrounds[0].yscale, 3.0f);
  // The definition itself holds no instances or tiles.
  EXPECT_EQ(definition->m_active.count, 0);
  EXPECT_EQ(definition->TileCount(), 0);

  g_RunRoom = &m_room;
  m_room.Assign(definition, true);
  EXPECT_EQ(m_room.m_createdInstanceIds, (std::vector<int32_t>{100005, 100002}));
  ASSERT_EQ(m_room.m_active.count, 2);
  const CInstance* const first = Instance_FindById(100005);
  ASSERT_NE(first, nullptr);
  // The record's 0x40FF0000 is split: the top byte, 0x40 = 64, becomes the alpha over 255, and the
  // low 24 bits the blend. The tile's 0x80102030 is split the same way, with 0x80 = 128.
  EXPECT_EQ(first->m_imageBlend, 0xFF0000u);
  EXPECT_FLOAT_EQ(first->m_imageAlpha, 64.0f / 255.0f);
  EXPECT_FLOAT_EQ(first->m_imageXScale, 2.0f);
  EXPECT_FLOAT_EQ(first->m_imageAngle, 30.0f);
  ASSERT_EQ(m_room.TileCount(), 1);
  const RoomTile& tile = *m_room.Tile(0);
  EXPECT_EQ(tile.id, 10000009);
  EXPECT_FLOAT_EQ(tile.depth, 7.0f);
  EXPECT_EQ(tile.blend, 0x102030);
  EXPECT_FLOAT_EQ(tile.alpha, 128.0f / 255.0f);
  EXPECT_TRUE(tile.visible);
  m_room.Clear();
  // m_room ends with the fixture, so the global must not go on pointing to it.
  g_RunRoom = nullptr;
  EXPECT_EQ(Instance_FindById(100005), nullptr);
}

TEST_F(RunningRoomTest, DeactivationLeavesTheObjectsListsAtTheNextUpdate) {
  Load({Obj("o")}, {Room("rm", {Placed(0, 100001), Placed(0, 100002), Placed(0, 100003)})});
  Run_GameStart();
  CInstance* const middle = Instance_FindById(100002);
  middle->m_deactivated = true;
  // The flag alone moves nothing. The instance must also be in this table, and the lists change
  // only in UpdateActiveLists, which is why the object still counts 3 here.
  PendingActivationTable.Add(middle);
  EXPECT_EQ(Object_Data(0)->m_instances.Count(), 3);
  UpdateActiveLists();
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o#100001", "o#100003"}));
  EXPECT_EQ(g_RunRoom->m_deactivated.count, 1);
  EXPECT_EQ(Object_Data(0)->m_instances.Count(), 2);
  // Still found by id while deactivated; back at the end of the object's list when reactivated.
  EXPECT_EQ(Instance_FindById(100002), middle);
  middle->m_deactivated = false;
  PendingActivationTable.Add(middle);
  UpdateActiveLists();
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o#100001", "o#100003", "o#100002"}));
  EXPECT_EQ(Object_Data(0)->m_instances.Tail()->item, middle);
}

TEST_F(RunningRoomTest, EqualDepthsKeepTheirOrderAndDeletionLeavesNoTrace) {
  Load({Obj("o")}, {Room("rm")});
  Run_GameStart();
  CInstance* const a = g_RunRoom->CreateInstance(0, 0, 0);
  CInstance* const b = g_RunRoom->CreateInstanceDepth(0, 0, -5, 0);
  CInstance* const c = g_RunRoom->CreateInstance(0, 0, 0);
  // b was created second but stands first through its depth of -5; a and c share a depth and stay
  // in order of creation.
  EXPECT_EQ(Instances(), (std::vector<std::string>{Name(b), Name(a), Name(c)}));
  // A deleted instance leaves the id table and every pending list.
  PendingDepthTable.Add(a);
  PendingChangeTable.Add(a);
  // Kept before the deletion, since the instance must not be read after it.
  const int32_t id = a->m_id;
  g_RunRoom->DeleteInstance(a);
  EXPECT_EQ(Instance_FindById(id), nullptr);
  EXPECT_EQ(PendingDepthTable.Count(), 0);
  EXPECT_EQ(PendingChangeTable.Count(), 0);
  EXPECT_EQ(Instances(), (std::vector<std::string>{Name(b), Name(c)}));
}

TEST_F(RunningRoomTest, ADeletedInstanceLeavesTheIdTableWhateverItsId) {
  Load({Obj("o")}, {Room("rm")});
  Run_GameStart();
  // Ids no creator hands out, as a damaged stream could give them: each entry goes with its
  // instance, never left naming a deleted one.
  for (const int32_t id : {-7, 0, 99999}) {
    CInstance* const instance = g_RunRoom->CreateInstance(0, 0, 0);
    // The entry is detached while m_id still holds its key. With m_id changed first, the old entry
    // would stay in the table under the old id.
    ASSERT_TRUE(Instance_IdTable().Detach(instance->m_id));
    instance->m_id = id;
    Instance_IdTable().Insert(id, instance);
    g_RunRoom->DeleteInstance(instance);
    EXPECT_EQ(Instance_IdTable().Find(id), nullptr) << "id " << id;
  }
}

TEST_F(RunningRoomTest, RunTimeDefinitions) {
  Load({Obj("o")}, {Room("rm")});
  CRoom* const definition = Room_Data(0);
  const int32_t id = definition->AddInstanceDefinition(10.7f, -3.2f, 0);
  EXPECT_EQ(id, 100101);
  ASSERT_EQ(definition->Definition()->instances.size(), 1u);
  // Positions are cut towards zero: 10.7 gives 10, and -3.2 gives -3 where rounding down would
  // give -4.
  EXPECT_EQ(definition->Definition()->instances[0].x, 10);
  EXPECT_EQ(definition->Definition()->instances[0].y, -3);
  // No background has index 77, so the call returns -1 and leaves an error text instead of adding
  // a tile.
  EXPECT_EQ(definition->AddTile(77, 0, 0, 16, 16, 0, 0, 0, 1, 1, 0xFFFFFFFF), -1);
  EXPECT_NE(std::string(Error_LastText()).find("Background does not exist."), std::string::npos);
  const int32_t background = Background_AddEmpty();
  EXPECT_EQ(definition->AddTile(background, 0, 0, 16, 16, 0, 0, 0, 1, 1, 0xFFFFFFFF), 10000101);
  definition->ClearTileDefinitions();
  EXPECT_TRUE(definition->Definition()->tiles.empty());
  // Entering the room makes the added instance.
  Run_GameStart();
  EXPECT_EQ(Instances(), (std::vector<std::string>{"o#100101"}));
}

}  // namespace

namespace {

TEST(GameDataContainsTest, OnlyAddressesInsideTheData) {
  uint8_t data[16] = {};
  uint8_t other = 0;
  LoadGame_SetData(data, sizeof data);
  EXPECT_TRUE(GameData_Contains(data));
  EXPECT_TRUE(GameData_Contains(data + 15));
  // The range is half open: offset 15 is the last byte inside, and 16, the end address, is already
  // outside.
  EXPECT_FALSE(GameData_Contains(data + 16));
  EXPECT_FALSE(GameData_Contains(&other));
  EXPECT_FALSE(GameData_Contains(nullptr));
  // Ends the registration of the local array before it goes out of scope; its addresses then count
  // as outside.
  LoadGame_SetData(nullptr, 0);
  EXPECT_FALSE(GameData_Contains(data));
}

}  // namespace
