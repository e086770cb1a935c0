// Version-2 rooms' layers: list order by depth, depth changes with and without merging, layer and
// element ids, the pools' growth, element look-ups, and instances on layers (placement by depth,
// following depth changes, room end, creation on a layer, copies of a room).
#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Code/Array.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Run/Run_Command.h"
#include "Platform/MemoryManager.h"
#include "Support/BuiltinCall.h"
#include "Support/LogCapture.h"

namespace {

using namespace run_world;

// Drives CLayerManager and the script built-ins on top of it, then checks the room's linked lists,
// the instances' layer marks and the logged messages. LayerTest loads one object and a version-2
// header, and makes an empty room the running room. TilemapBuiltinsTest adds a tile set, a layer
// named ground and a 10 x 10 tilemap, and calls the built-ins by their script names. LayerIds and
// ElementIds flatten the lists into ids in list order, so one comparison covers both order and
// membership. Ids and pools belong to the manager, not to a room, so SetUp starts the ids over.
std::vector<int32_t> LayerIds(CRoom* room) {
  std::vector<int32_t> ids;
  for (const CLayer* l = CLayerManager::LayersOf(room).first; l != nullptr; l = l->next) ids.push_back(l->id);
  return ids;
}

std::vector<int32_t> ElementIds(const CLayer* layer) {
  std::vector<int32_t> ids;
  for (const CLayerElement* e = layer->first; e != nullptr; e = e->next) ids.push_back(e->id);
  return ids;
}

class LayerTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    Load({Obj("obj_a")}, {});
    DataWriter::CDataWriter w;
    DataWriter::GameHeader header;
    header.bytecodeVersion = 15;
    header.major = 2;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    m_header = w.Finish();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_header, "GEN8")));
    // The layers under test belong to version-2 rooms. A fatal failure here keeps the test body
    // from running under the wrong mode.
    ASSERT_TRUE(GameHeader_Version2Mode());
    CLayerManager::Init();
    // Tests that expect literal layer ids depend on this: the ground layer of TilemapBuiltinsTest
    // must get id 1, whatever the tests before it created.
    CLayerManager::ResetIds();
    m_room = new CRoom();
    g_RunRoom = m_room;
  }
  void TearDown() override {
    // The running room is cleared before the delete, so the global does not point at a freed room
    // during the base teardown.
    g_RunRoom = nullptr;
    delete m_room;
    RunWorld::TearDown();
  }
  // Takes a sprite element from the pool and adds it to a layer of m_room. Callers read the id
  // from the returned element, which is already on the layer by then.
  CLayerElement* Sprite(CLayer* layer) {
    CLayerElement* const e = CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE);
    CLayerManager::AddElement(m_room, layer, e, true);
    return e;
  }

  CRoom* m_room = nullptr;
  std::vector<uint8_t> m_header;
};

TEST_F(LayerTest, LayersKeepDepthOrderAndTakeFreshIds) {
  CLayer* const a = CLayerManager::AddLayer(m_room, 0, "a");
  CLayer* const b = CLayerManager::AddLayer(m_room, 100, "b");
  CLayer* const c = CLayerManager::AddLayer(m_room, 0, nullptr);
  // A new layer goes behind those already at its depth: a and c share depth 0, so c follows a and
  // still comes before b at 100.
  EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{a->id, c->id, b->id}));
  // The look-up by name ignores case. A null name finds nothing, even though c was added with one.
  EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, "B"), b);
  EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, nullptr), nullptr);
  // Lowering onto a shared depth goes before its layers, raising goes after them.
  CLayer* const d = CLayerManager::AddLayer(m_room, 50, "d");
  CLayerManager::ChangeLayerDepth(m_room, d, 0, true);
  EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{d->id, a->id, c->id, b->id}));
  CLayerManager::ChangeLayerDepth(m_room, d, 100, true);
  EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{a->id, c->id, b->id, d->id}));

  // Run-time ids follow the largest of the data's.
  CLayerManager::NoteDataLayerId(1000000);
  EXPECT_EQ(CLayerManager::AddLayer(m_room, 0, nullptr)->id, 1000001);
  CLayerManager::ResetIds();
  // The reset is what lets a noted id as small as 7 count after 1000001 has been handed out: the
  // next layer takes 8.
  CLayerManager::NoteDataLayerId(7);
  EXPECT_EQ(CLayerManager::AddLayer(m_room, 0, nullptr)->id, 8);
  // An id is not given out again once its layer is gone: with 8 removed, the next layer takes 9.
  CLayerManager::RemoveLayer(m_room, 8);
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, 8), nullptr);
  EXPECT_EQ(CLayerManager::AddLayer(m_room, 0, nullptr)->id, 9);
}

TEST_F(LayerTest, RaisingAManagedLayerOntoAManagedDepthMergesAndLoweringDoesNot) {
  CLayer* const mover = CLayerManager::AddDynamicLayer(m_room, 10);
  CLayer* const target = CLayerManager::AddDynamicLayer(m_room, 20);
  CLayer* const low = CLayerManager::AddDynamicLayer(m_room, 30);
  // Ids follow the order of taking: the mover gets elements 0 and 1, the target 2 and the low
  // layer 3. The expected lists below rest on this.
  EXPECT_EQ(Sprite(mover)->id, 0);  // the run's first element
  Sprite(mover);
  Sprite(target);
  Sprite(low);
  // The id is copied because the merge takes the mover away, and its record is not to be read
  // after that.
  const int32_t moverId = mover->id;
  CLayerManager::ChangeLayerDepth(m_room, mover, 20, true);
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, moverId), nullptr);
  // Raised from 10 to 20, the mover's elements are appended in their own order behind the
  // target's: 2, then 0 and 1. Each must also point back at its new layer, and the list's tail
  // must be the last one moved.
  EXPECT_EQ(ElementIds(target), (std::vector<int32_t>{2, 0, 1}));
  for (const CLayerElement* e = target->first; e != nullptr; e = e->next) EXPECT_EQ(e->layer, target);
  EXPECT_EQ(target->last->id, 1);
  // Lowering to the same depth keeps both layers, the lowered one first.
  CLayerManager::ChangeLayerDepth(m_room, low, 20, true);
  EXPECT_EQ(LayerIds(m_room), (std::vector<int32_t>{low->id, target->id}));
  EXPECT_EQ(ElementIds(low), std::vector<int32_t>{3});
}

TEST_F(LayerTest, ElementLookUpsTheCacheAndEmptyManagedLayers) {
  CLayer* const managed = CLayerManager::AddDynamicLayer(m_room, 5);
  CLayer* const named = CLayerManager::AddLayer(m_room, 5, "named");
  CLayerElement* const e = Sprite(managed);
  CLayer* layer = nullptr;
  EXPECT_EQ(CLayerManager::GetElementFromID(m_room, e->id, &layer), e);
  // The look-up also reports the layer holding the element through its last argument, which may be
  // null when the caller does not need it, as below.
  EXPECT_EQ(layer, managed);
  const int32_t id = e->id;
  CLayerManager::RemoveElement(m_room, id, true);
  EXPECT_EQ(CLayerManager::GetElementFromID(m_room, id, nullptr), nullptr);
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, managed->id), nullptr) << "the empty managed layer goes";
  const int32_t namedElement = Sprite(named)->id;
  CLayerManager::RemoveElement(m_room, namedElement, true);
  // Only a managed layer goes when its last element is removed. The named one stays in the room
  // although it is empty as well.
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, named->id), named);
  // An element taken at a depth without a layer there: none unless one may be made.
  EXPECT_EQ(CLayerManager::AddElementAtDepth(m_room, 77, CLayerManager::TakeElement(LAYER_ELEMENT_TILE), true, false),
            -1);
}

TEST_F(LayerTest, TheTilePoolGrowsByItsFirstCountThenDoubles) {
  // Freeing the pools first makes the capacity start from 1024, however many records earlier tests
  // caused to be added.
  CLayerManager::FreePools();
  CLayerManager::Init();
  EXPECT_EQ(CLayerManager::PoolCapacity(LAYER_ELEMENT_TILE), 1024);
  for (int i = 0; i < 1024; ++i) CLayerManager::TakeElement(LAYER_ELEMENT_TILE);
  EXPECT_EQ(CLayerManager::PoolCapacity(LAYER_ELEMENT_TILE), 1024);
  // This is take number 1025, the first that the 1024 records cannot serve. The record comes from
  // the added block and must carry its type and default blend like those of the first block.
  const auto* const tile = static_cast<CLayerTileElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILE));
  EXPECT_EQ(CLayerManager::PoolCapacity(LAYER_ELEMENT_TILE), 2048);
  EXPECT_EQ(tile->type, LAYER_ELEMENT_TILE);
  EXPECT_EQ(tile->blend, -1);
  // 1024 + 1 + 1023 takes use exactly 2048 records, so the capacity must not change yet. Take
  // number 2049 then doubles it to 4096.
  for (int i = 0; i < 1023; ++i) CLayerManager::TakeElement(LAYER_ELEMENT_TILE);
  EXPECT_EQ(CLayerManager::PoolCapacity(LAYER_ELEMENT_TILE), 2048);
  CLayerManager::TakeElement(LAYER_ELEMENT_TILE);
  EXPECT_EQ(CLayerManager::PoolCapacity(LAYER_ELEMENT_TILE), 4096);
  // The taken records are the pools' own: a fresh fill gives them back for the next suites.
  CLayerManager::FreePools();
  CLayerManager::Init();
}

// At exit the pools go before the room table, whose rooms then let their layers go: freeing the
// pools first empties every room that holds layers, so no room points into freed records.
TEST_F(LayerTest, FreeingThePoolsFirstEmptiesEveryRoomThatHoldsLayers) {
  // A second room that is not the running one: the pools must find the rooms holding layers by
  // themselves, not only through g_RunRoom.
  CRoom* const other = new CRoom();
  CLayer* const layer = CLayerManager::AddLayer(other, 5, "kept");
  Sprite(CLayerManager::AddLayer(m_room, 7, nullptr));
  CLayerTilemapElement* const map =
      static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
  CLayerManager::AddElement(other, layer, map, true);
  CLayerManager::FreePools();
  EXPECT_EQ(other->m_layers, nullptr);
  EXPECT_EQ(m_room->m_layers, nullptr);
  delete other;  // finds no layers to give back
  CLayerManager::Init();
  EXPECT_EQ(CLayerManager::GetLayerFromName(m_room, "kept"), nullptr);
}

TEST_F(LayerTest, InstancesSitOnTheManagedLayerOfTheirDepthAndFollowItsChanges) {
  CLayer* const named = CLayerManager::AddLayer(m_room, -10, "named");
  // Depths are cut toward zero to give the layer's whole depth: -10.7 and -10.2 both become -10,
  // so the two instances share one managed layer. Rounding would part them, and rounding down
  // would give -11.
  CInstance* const a = m_room->CreateInstanceDepth(0, 0, -10.7f, 0);
  CInstance* const b = m_room->CreateInstanceDepth(0, 0, -10.2f, 0);
  ASSERT_TRUE(a->m_onLayer);
  EXPECT_EQ(a->m_layer, b->m_layer);
  CLayer* const managed = CLayerManager::GetLayerFromID(m_room, a->m_layer);
  ASSERT_NE(managed, nullptr);
  EXPECT_TRUE(managed->managed);
  EXPECT_EQ(managed->depth, -10);
  // The named layer has the same depth, yet an instance created by depth goes to a managed layer
  // of its own.
  EXPECT_NE(managed, named);

  // Shared: a moves to the managed layer of its new depth.
  a->m_depth = 40;
  CLayerManager::UpdateInstanceDepth(m_room, a);
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, a->m_layer)->depth, 40);
  // Only a has left. The managed layer keeps its depth and still holds b, so its count falls from
  // 2 to 1.
  EXPECT_EQ(managed->count, 1);
  // Alone on a named layer: the layer moves with it.
  CLayerManager::RemoveInstance(m_room, b);
  EXPECT_EQ(CLayerManager::GetLayerFromID(m_room, managed->id), nullptr) << "the managed layer left empty goes";
  CLayerManager::AddInstanceToLayer(m_room, named, b);
  b->m_depth = 300;
  // With no other element on the layer, the layer itself is raised from -10 to 300 and b keeps its
  // layer id. In the shared case above, the instance changed layers instead.
  CLayerManager::UpdateInstanceDepth(m_room, b);
  EXPECT_EQ(b->m_layer, named->id);
  EXPECT_EQ(named->depth, 300);
  EXPECT_EQ(LayerIds(m_room).back(), named->id);

  // A requested layer that the room lacks leaves the instance on no layer.
  CInstance* const c = new CInstance(0, 0, 200000, 0, false);
  c->m_layer = 555;
  EXPECT_EQ(CLayerManager::AddInstance(m_room, c), nullptr);
  EXPECT_FALSE(c->m_onLayer);
  delete c;

  // Room end lets every instance go.
  CLayerManager::CleanRoomRuntimeData(m_room);
  for (const CInstance* i = m_room->m_active.first; i != nullptr; i = i->m_roomNext) {
    EXPECT_FALSE(i->m_onLayer);
    EXPECT_EQ(i->m_layer, -1);
  }
}

TEST_F(LayerTest, InstanceCreateLayerPlacesTheInstanceOnThatLayerAtItsDepth) {
  CLayer* const layer = CLayerManager::AddLayer(m_room, 250, "things");
  CInstance* const instance = Command_CreateLayer(0, 5, 6, layer->id);
  ASSERT_NE(instance, nullptr);
  EXPECT_EQ(instance->m_layer, layer->id);
  EXPECT_TRUE(instance->m_onLayer);
  // The instance takes its depth from the layer, since the call passes none.
  EXPECT_EQ(instance->m_depth, 250.0f);
  ASSERT_EQ(layer->count, 1);
  EXPECT_EQ(static_cast<CLayerInstanceElement*>(layer->first)->instance, instance);
  EXPECT_EQ(Command_CreateLayerByName(0, 5, 6, "THINGS")->m_layer, layer->id);
  // An unknown layer id gives no instance at all, rather than one placed on a default layer.
  EXPECT_EQ(Command_CreateLayer(0, 5, 6, 9999), nullptr);
}

TEST_F(LayerTest, ACopiedRoomKeepsIdsAndResetsTilemapMasks) {
  CLayer* const layer = CLayerManager::AddLayer(m_room, 3, "tiles");
  auto* const map = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
  map->width = 2;
  map->height = 1;
  // The cells are allocated from the memory manager because ownsCells hands the block over to the
  // element. Memory held by the test itself would not do here.
  map->cells = static_cast<uint32_t*>(MEM_ALLOC(2 * sizeof(uint32_t)));
  map->cells[0] = 5;
  map->cells[1] = 0x80000001u;
  map->ownsCells = true;
  // A mask other than the default, so that the reset in the copy can be seen.
  map->mask = 0xFF;
  const int32_t mapId = CLayerManager::AddElement(m_room, layer, map, true);
  CRoom copy;
  CLayerManager::CopyRoomLayers(&copy, m_room);
  // The copy holds layers and elements under the same ids as its source, so each look-up must
  // search the room it is given. The pointer comparisons below check that the name and the cells
  // are copies and not shared.
  CLayer* const copied = CLayerManager::GetLayerFromID(&copy, layer->id);
  ASSERT_NE(copied, nullptr);
  EXPECT_STREQ(copied->name, "tiles");
  EXPECT_NE(copied->name, layer->name);
  auto* const mapCopy = static_cast<CLayerTilemapElement*>(CLayerManager::GetElementFromID(&copy, mapId, nullptr));
  ASSERT_NE(mapCopy, nullptr);
  EXPECT_EQ(mapCopy->mask, kTilemapDefaultMask);
  EXPECT_NE(mapCopy->cells, map->cells);
  EXPECT_EQ(mapCopy->cells[1], 0x80000001u);
  EXPECT_FALSE(mapCopy->ready);
}

TEST_F(LayerTest, EachStepLayersScrollAndTilemapsFollowTheClockAndTheFrameTime) {
  const int32_t animated = Background_AddEmpty();
  Background_Data(animated)->tileWords[5] = 4;        // frames per tile
  Background_Data(animated)->tileWords2[0] = 100000;  // 0.1 s a frame
  const int32_t still = Background_AddEmpty();        // no frame time: no division by it
  Background_Data(still)->tileWords[5] = 4;
  CLayer* const layer = CLayerManager::AddLayer(m_room, 0, "scrolling");
  layer->hspeed = 1.5f;
  layer->vspeed = -2.0f;
  // At 60 steps a second, the 15 steps below stand for a quarter of a second, about 250000
  // microseconds on the layer's clock.
  layer->clock.SetFPS(60.0);
  auto* const map = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
  map->tileSet = animated;
  CLayerManager::AddElement(m_room, layer, map, true);
  auto* const stillMap = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
  stillMap->tileSet = still;
  CLayerManager::AddElement(m_room, layer, stillMap, true);
  auto* const sprite = static_cast<CLayerSpriteElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE));
  sprite->imageSpeed = 30.0f;
  CLayerManager::AddElement(m_room, layer, sprite, true);
  for (int step = 0; step < 15; ++step) m_room->StepLayers();
  // 15 steps of 1.5 give 22.5, and 15 steps of -2 give -30: the layer's speeds are per step and do
  // not depend on its clock.
  EXPECT_EQ(layer->x, 22.5f);
  EXPECT_EQ(layer->y, -30.0f);
  const uint64_t elapsed = layer->clock.Elapsed();
  ASSERT_GT(elapsed, 200000u);
  // The frame is worked out from the elapsed time and wraps at the frames per tile. At 250000
  // microseconds with 100000 a frame it is 2. The expectation reads the clock itself, so small
  // rounding in the step length does not matter.
  EXPECT_EQ(map->frame, static_cast<int32_t>(elapsed / 100000 % 4));
  EXPECT_NE(map->frame, 0);
  EXPECT_EQ(stillMap->frame, 0);
  // The sprite's speed is in frames a second: 30 / 60 is half a frame a step, and 15 steps make
  // 7.5.
  EXPECT_FLOAT_EQ(sprite->imageIndex, 7.5f);
}

TEST_F(LayerTest, ParticleSystemsAreElementsAtTheirDepth) {
  const int32_t system = ParticleSystem_Create();
  // 50.7 is cut to 50. The system's element moves to a managed layer at that depth, and the layer
  // it leaves empty is removed.
  ParticleSystem_Depth(system, 50.7f);
  const int32_t element = ParticleSystem_Get(system)->layerElement;
  CLayer* layer = nullptr;
  const auto* const found =
      static_cast<const CLayerParticleElement*>(CLayerManager::GetElementFromID(m_room, element, &layer));
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->system, system);
  EXPECT_TRUE(layer->managed);
  EXPECT_EQ(layer->depth, 50);
  EXPECT_EQ(LayerIds(m_room), std::vector<int32_t>{layer->id}) << "the layer it left at depth 0 went";
  // Destroying the system takes its element away, and with it the managed layer that held nothing
  // else.
  ParticleSystem_Destroy(system);
  EXPECT_EQ(CLayerManager::GetElementFromID(m_room, element, nullptr), nullptr);
  EXPECT_TRUE(LayerIds(m_room).empty());
}

// ---- The tilemap and tile-cell built-ins ----

class TilemapBuiltinsTest : public LayerTest {
 protected:
  void SetUp() override {
    LayerTest::SetUp();
    int id = -1;
    // The function table outlives a single test, so the built-ins are registered only when one of
    // them cannot be found.
    if (!Code_Function_Find("tilemap_get", &id)) InitLayerFunctions();
    m_set = Background_AddEmpty();
    CBackground* const set = Background_Data(m_set);
    set->tileWords[0] = set->tileWords[1] = 16;  // 16 x 16 tiles
    set->tileWords[6] = 256;                     // tile count
    m_layer = CLayerManager::AddLayer(m_room, 0, "ground");
    // The map's own x is 8, which counts in the pixel look-ups below. The built-in answers -1 when
    // it fails, so m_map then stays below 0.
    m_map = static_cast<int32_t>(builtin_test::R("layer_tilemap_create", {"ground", 8, 0, m_set, 10, 10}));
  }
  int32_t m_set = -1;
  CLayer* m_layer = nullptr;
  int32_t m_map = -1;
};

TEST_F(TilemapBuiltinsTest, CellsTakeApartAndPutTogether) {
  using builtin_test::R;
  const double flipped = R("tile_set_flip", {0, 1});
  // A cell is a tile index in the low bits with flags above it. Flip is bit 29, so index 5 with
  // flip set is 0x20000000 + 5.
  EXPECT_EQ(R("tile_set_index", {flipped, 5}), double(0x20000005));
  EXPECT_EQ(R("tile_get_flip", {double(0x20000005)}), 1);
  EXPECT_EQ(R("tile_get_index", {double(0x20000005)}), 5);
  // Emptying a cell clears its index and keeps its flags: 0x40000007 becomes 0x40000000, the
  // rotate bit alone. Such a cell counts as empty on the next line although its value is not 0.
  EXPECT_EQ(R("tile_set_empty", {double(0x40000007)}), double(0x40000000));
  EXPECT_EQ(R("tile_get_empty", {double(0x40000000)}), 1);
  EXPECT_EQ(R("tile_set_mirror", {double(0x10000003), 0}), 3);
  EXPECT_EQ(R("tile_set_rotate", {0, 1}), double(0x40000000));
}

TEST_F(TilemapBuiltinsTest, CellsByCoordinatesAndByPixel) {
  using builtin_test::R;
  RunnerLogCapture log;
  ASSERT_GE(m_map, 0);
  EXPECT_EQ(R("tilemap_get_width", {m_map}), 10);
  // The valid columns are 0 to 9, so 10 is the first one refused. The getter answers -1 and logs
  // which bound was crossed.
  EXPECT_EQ(R("tilemap_get", {m_map, 10, 0}), -1);
  EXPECT_EQ(log.Take(), "tilemap_get() - x coordinate larger than tilemap width\n");
  EXPECT_EQ(R("tilemap_get", {m_map, 0, -1}), -1);
  EXPECT_EQ(log.Take(), "tilemap_get() - y coordinate smaller than 0\n");
  // An index beyond the set's 256 tiles is refused and the cell kept.
  R("tilemap_set", {m_map, 7, 2, 3});
  R("tilemap_set", {m_map, 300, 2, 3});
  EXPECT_EQ(log.Take(), "tilemap_set() - tile index outside tile set count\n");
  // The refused 300 left the 7 written before it in place.
  EXPECT_EQ(R("tilemap_get", {m_map, 2, 3}), 7);
  // The top bit reads back unsigned.
  R("tilemap_set", {m_map, double(int32_t(0x80000001u)), 1, 1});
  // The value goes in as the negative number -2147483647 and comes back as 2147483649, the same 32
  // bits read without a sign. Its index part is 1, so the check against 256 tiles lets it pass.
  EXPECT_EQ(R("tilemap_get", {m_map, 1, 1}), 2147483649.0);
  // 16 x 16 tiles, tilemap x 8, layer x 4: the map starts at pixel 12.
  m_layer->x = 4;
  EXPECT_EQ(R("tilemap_get_cell_x_at_pixel", {m_map, 12, 0}), 0);
  // Just left of the map, the offset is -0.1 pixel. Cutting it toward zero would wrongly name
  // column 0, so the answer must be -1.
  EXPECT_EQ(R("tilemap_get_cell_x_at_pixel", {m_map, 11.9, 0}), -1);
  // Pixel 47 lies 35 pixels into the map, and 35 / 16 gives column 2.
  EXPECT_EQ(R("tilemap_get_cell_x_at_pixel", {m_map, 12 + 16 * 2 + 3, 0}), 2);
  EXPECT_EQ(R("tilemap_get_at_pixel", {m_map, 12 + 16 * 2, 16 * 3}), 7);
  // Pixels outside the map answer -1 without a message, unlike cell coordinates out of range.
  EXPECT_EQ(log.Text(), "");
  // Without a tile set the set takes any cell.
  R("tilemap_tileset", {m_map, 999});
  R("tilemap_set", {m_map, 300, 2, 3});
  // The same 300 was refused above. With no tile set under index 999 there is no tile count to
  // check it against.
  EXPECT_EQ(R("tilemap_get", {m_map, 2, 3}), 300);
  EXPECT_EQ(R("tilemap_get_mask", {m_map}), double(0x7FFFFFFF));
}

TEST_F(TilemapBuiltinsTest, CreationRefusesImpossibleSizesAndDestroyTakesAnyElement) {
  using builtin_test::R;
  RunnerLogCapture log;
  EXPECT_EQ(R("layer_tilemap_create", {"ground", 0, 0, m_set, -1, 10}), -1);
  // 100000 x 100000 is ten thousand million cells, more than 32 bits can count, so the size must
  // be refused before anything is allocated for it.
  EXPECT_EQ(R("layer_tilemap_create", {"ground", 0, 0, m_set, 100000, 100000}), -1);
  EXPECT_EQ(log.Take(),
            "layer_tilemap_create() - tilemap size out of range\nlayer_tilemap_create() - tilemap size out of range\n");
  // A size of 0 is a tilemap without cells, which the cell built-ins call corrupted.
  const double empty = R("layer_tilemap_create", {m_layer->id, 0, 0, m_set, 0, 5});
  // Zero is not an impossible size: the tilemap is made and gets an id.
  EXPECT_GE(empty, 0);
  EXPECT_EQ(R("layer_tilemap_create", {"nowhere", 0, 0, m_set, 1, 1}), -1);
  EXPECT_EQ(log.Take(), "layer_tilemap_create() - could not find specified layer in current room\n");
  CLayerElement* const sprite = CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE);
  const int32_t spriteId = CLayerManager::AddElement(m_room, m_layer, sprite, true);
  R("layer_tilemap_destroy", {spriteId});
  EXPECT_EQ(CLayerManager::GetElementFromID(m_room, spriteId, nullptr), nullptr);
}

TEST_F(TilemapBuiltinsTest, LayerBuiltinsMakeFindMoveAndBindInstances) {
  using builtin_test::R;
  RunnerLogCapture log;
  CLayerManager::NoteDataLayerId(7);  // the room's one layer has id 1
  EXPECT_EQ(R("layer_create", {100}), 8);
  R("layer_destroy", {8});
  // The new layer takes 9, because the destroyed layer's 8 is not used again.
  EXPECT_EQ(R("layer_create", {100, "top"}), 9);
  EXPECT_EQ(R("layer_get_id", {"TOP"}), 9);
  EXPECT_EQ(R("layer_get_depth", {"top"}), 100);
  EXPECT_EQ(R("layer_exists", {8}), 0);
  R("layer_hspeed", {"top", 2.5});
  EXPECT_EQ(R("layer_get_hspeed", {9}), 2.5);
  EXPECT_EQ(R("layer_get_depth", {"missing"}), -1);
  EXPECT_EQ(log.Take(), "layer_get_depth() - layer not found in current room\n");

  CInstance* const instance = m_room->CreateInstanceDepth(0, 0, 5, 0);
  EXPECT_EQ(R("layer_has_instance", {"top", instance->m_id}), -1);
  // The instance was created by depth and so sat on a managed layer. Adding it to the named one
  // moves it there, and the answer of layer_has_instance goes from -1 to 1.
  R("layer_add_instance", {"top", instance->m_id});
  EXPECT_EQ(R("layer_has_instance", {"top", instance->m_id}), 1);
  // Moving the layer gives its instances its depth and queues them for re-sorting.
  R("layer_depth", {"top", -40});
  EXPECT_EQ(instance->m_depth, -40.0f);
  EXPECT_TRUE(PendingDepthTable.Contains(instance));
  // The queue is global, so the test empties it rather than leave an entry for its instance
  // behind.
  PendingDepthTable.Clear();
  R("layer_remove_instance", {"top", instance->m_id});
  EXPECT_FALSE(instance->m_onLayer);
  R("layer_remove_instance", {"top", instance->m_id});
  EXPECT_EQ(log.Take(), "layer_remove_instance() - instance not on any layer\n");
  const double element = R("layer_tilemap_get_id", {"ground"});
  EXPECT_EQ(element, -1) << "the tilemap made by a built-in has no name";
  EXPECT_EQ(R("layer_get_element_type", {m_map}), LAYER_ELEMENT_TILEMAP);
  R("layer_element_move", {m_map, 9});
  EXPECT_EQ(R("layer_get_element_layer", {m_map}), 9);
  EXPECT_EQ(builtin_test::S("layer_get_name", {9}), "top");
  // Managed layers stay out of the list of all layers.
  m_room->CreateInstanceDepth(0, 0, 77, 0);
  const builtin_test::CValue all = builtin_test::Call("layer_get_all", {});
  ASSERT_EQ(all.Kind(), uint32_t(VALUE_ARRAY));
  const ScriptValue* const second = Array_FindCell(all.v.arr, 0, 1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->real, 1);  // top (9) at depth -40 before ground (1) at 0
  // Only top and ground are listed. The managed layer at depth 77 would otherwise come after
  // ground and fill this cell.
  EXPECT_EQ(Array_FindCell(all.v.arr, 0, 2), nullptr);
}

// No layers, or a layer without elements: an empty array, not undefined.
TEST_F(LayerTest, EmptyListsOfLayersAndElementsAreEmptyArrays) {
  int id = -1;
  if (!Code_Function_Find("layer_get_all", &id)) InitLayerFunctions();
  m_room->CreateInstanceDepth(0, 0, 77, 0);  // a managed layer only
  const builtin_test::CValue all = builtin_test::Call("layer_get_all", {});
  ASSERT_EQ(all.Kind(), uint32_t(VALUE_ARRAY));
  // The room does have a layer here, but a managed one, so the list is an array without a first
  // cell.
  EXPECT_EQ(Array_FindCell(all.v.arr, 0, 0), nullptr);
  const CLayer* const empty = CLayerManager::AddLayer(m_room, 5, "empty");
  const builtin_test::CValue elements = builtin_test::Call("layer_get_all_elements", {empty->id});
  ASSERT_EQ(elements.Kind(), uint32_t(VALUE_ARRAY));
  EXPECT_EQ(Array_FindCell(elements.v.arr, 0, 0), nullptr);
}

TEST_F(TilemapBuiltinsTest, SpriteElementsAreMadeChangedReadAndDestroyed) {
  using builtin_test::R;
  const double sprite = R("layer_sprite_create", {"ground", 10, 20, 3});
  ASSERT_GE(sprite, 0);
  EXPECT_EQ(R("layer_sprite_exists", {"ground", sprite}), 1);
  // A fresh blend has all 32 bits set. The sprite and tile getters read it as unsigned,
  // 4294967295, while the background getter further down gives the same bits as -1.
  EXPECT_EQ(R("layer_sprite_get_blend", {sprite}), 4294967295.0) << "a fresh sprite element's blend";
  R("layer_sprite_xscale", {sprite, 2.5});
  R("layer_sprite_blend", {sprite, 0x00FF00});
  EXPECT_EQ(R("layer_sprite_get_xscale", {sprite}), 2.5);
  EXPECT_EQ(R("layer_sprite_get_blend", {sprite}), double(0x00FF00));
  EXPECT_EQ(R("layer_sprite_get_x", {sprite}), 10);
  // A tilemap's id is not a sprite's: getters answer their defaults.
  EXPECT_EQ(R("layer_sprite_get_xscale", {m_map}), 1);
  R("layer_background_destroy", {sprite});  // any family's destroy takes any element
  EXPECT_EQ(R("layer_sprite_exists", {"ground", sprite}), 0);

  const double background = R("layer_background_create", {"ground", 2});
  ASSERT_GE(background, 0);
  EXPECT_EQ(R("layer_background_get_blend", {background}), -1) << "a fresh background element's blend";
  EXPECT_EQ(R("layer_background_get_speed", {background}), 1);
  R("layer_background_htiled", {background, 1});
  EXPECT_EQ(R("layer_background_get_htiled", {background}), 1);
  EXPECT_EQ(R("layer_background_get_sprite", {background}), 2);
  EXPECT_EQ(R("layer_background_exists", {"ground", background}), 1);

  const double tile = R("layer_tile_create", {"ground", 1, 2, 3, 4, 5, 6, 7});
  ASSERT_GE(tile, 0);
  EXPECT_EQ(R("layer_tile_get_visible", {tile}), 1);
  EXPECT_EQ(R("layer_tile_get_blend", {tile}), 4294967295.0);
  R("layer_tile_blend", {tile, -2.7});  // truncated toward zero, low 32 bits kept
  // -2.7 becomes -2, whose low 32 bits are 0xFFFFFFFE, or 4294967294.
  EXPECT_EQ(R("layer_tile_get_blend", {tile}), 4294967294.0);
  R("layer_tile_visible", {tile, 0.25});
  // 0.25 counts as visible. Cutting it to a whole number first would have hidden the tile.
  EXPECT_EQ(R("layer_tile_get_visible", {tile}), 1);
  EXPECT_EQ(R("layer_tile_exists", {tile}), 1);
  EXPECT_EQ(R("layer_tile_exists", {m_map}), 1) << "one argument: any element with the id";
  // With a layer given, the element's type counts too: the tilemap is on ground but is not a tile.
  EXPECT_EQ(R("layer_tile_exists", {"ground", m_map}), 0);
  const builtin_test::CValue region = builtin_test::Call("layer_tile_get_region", {tile});
  ASSERT_EQ(region.Kind(), uint32_t(VALUE_ARRAY));
  // The region has four cells, and the last one holds the last number passed to layer_tile_create.
  EXPECT_EQ(Array_FindCell(region.v.arr, 0, 3)->real, 7);
}

}  // namespace
