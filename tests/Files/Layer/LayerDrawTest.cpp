// Version-2 rooms drawn layer by layer on the recording device: tilemaps cut to the view and sent
// in one batch, the texture corners of mirrored, flipped and turned tiles, untrusted tile data,
// the layer order and the forced depth, layers that are not visible, scripts and Draw events that
// destroy layers during the walk, the background fill of the whole target, and skeleton sprites
// posed through their own instances.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics/Colour.h"
#include "Files/Graphics/RoomDraw.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Matrix.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Layer/LayerManager.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Run/RunWorldFixture.h"
#include "Files/Run/Run_Command.h"
#include "Files/Script/Script.h"
#include "Files/Shader/Shader.h"
#include "Files/Shader/ShaderPlatform.h"
#include "Files/Skeleton/Skeleton.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/GraphicsChunks.h"

namespace {

using namespace run_world;

constexpr uint32_t kMirror = 1u << 28;
constexpr uint32_t kFlip = 1u << 29;
constexpr uint32_t kRotate = 1u << 30;

std::vector<VertexColourUV> TexturedVertices(const RecordedDraw& draw) {
  std::vector<VertexColourUV> v(draw.vertexBytes.size() / sizeof(VertexColourUV));
  std::memcpy(v.data(), draw.vertexBytes.data(), v.size() * sizeof(VertexColourUV));
  return v;
}

class LayerDrawTest : public RunWorld {
 protected:
  void SetUp() override {
    RunWorld::SetUp();
    m_graphics = std::make_unique<CRecordingGraphics>(640, 480);
    ASSERT_NE(m_graphics->Device(), nullptr);
  }
  void TearDown() override {
    CLayerManager::DrawDepthForced() = false;
    CLayerManager::GlobalTilemapMask() = kTilemapDefaultMask;
    if (m_room != nullptr) CLayerManager::CleanRoomRuntimeData(m_room);
    g_RunRoom = nullptr;
    delete m_room;
    Shader_SetPending(nullptr);
    Shader_Apply();
    Shader_FreeAll();
    Script_DeleteTable();
    RunWorld::TearDown();
    m_graphics.reset();
  }

  // A version-2 game of these objects (and these scripts, by code index) and an empty room.
  void Start(const std::vector<DataWriter::ObjectRecord>& objects,
             const std::vector<DataWriter::ScriptRecord>& scripts = {}) {
    Load(objects, {});
    DataWriter::CDataWriter w;
    DataWriter::GameHeader header;
    header.bytecodeVersion = 15;
    header.major = 2;
    w.Chunk("GEN8", [&](DataWriter::CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    w.Chunk("SCPT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteSCPT(c, scripts); });
    m_header = w.Finish();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_header, "GEN8")));
    const CGameChunk chunk = ChunkOf(m_header, "SCPT");
    ASSERT_TRUE(Script_ReadChunk(chunk.Payload(), chunk.Length(), chunk.Data(), chunk.DataSize()));
    ASSERT_TRUE(Script_Prepare(nullptr, 0, nullptr));
    CLayerManager::Init();
    CLayerManager::ResetIds();
    m_room = new CRoom();
    g_RunRoom = m_room;
    CLayerManager::BuildRoomRuntimeData(m_room);
    m_graphics->Device()->ClearRecord();
  }

  // A tile set of four 16 x 16 tiles side by side on a texture of its own, with the animation
  // table given (entries beyond it lie outside the set's data).
  int32_t TileSet(std::vector<uint32_t> table, int32_t columns = 4, int32_t framesPerTile = 1) {
    const int32_t index = Background_AddEmpty();
    CBackground* const set = Background_Data(index);
    const std::vector<uint32_t> pixels(64 * 16, 0xFFFFFFFFu);
    set->bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), 64, 16));
    set->width = 64;
    set->height = 16;
    set->InitTexture();
    const int32_t count = framesPerTile > 0 ? static_cast<int32_t>(table.size()) / framesPerTile : 0;
    const int32_t words[kBackgroundTileWords] = {16, 16, 0, 0, columns, framesPerTile, count};
    std::copy(std::begin(words), std::end(words), set->tileWords);
    m_tables.push_back(std::make_unique<std::vector<uint32_t>>(std::move(table)));
    set->tileData = reinterpret_cast<const uint8_t*>(m_tables.back()->data());
    set->tileDataEntries = static_cast<int64_t>(m_tables.back()->size());
    return index;
  }

  CLayerTilemapElement* Tilemap(CLayer* layer, int32_t tileSet, int32_t width, int32_t height, uint32_t fill) {
    auto* const map = static_cast<CLayerTilemapElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_TILEMAP));
    map->tileSet = tileSet;
    map->width = width;
    map->height = height;
    m_cells.push_back(
        std::make_unique<std::vector<uint32_t>>(static_cast<size_t>(width) * static_cast<size_t>(height), fill));
    map->cells = m_cells.back()->data();
    map->ownsCells = false;
    if (layer != nullptr) CLayerManager::AddElement(m_room, layer, map, true);
    return map;
  }

  // A 2 x 2 sprite of one frame on a texture of its own.
  int32_t SquareSprite() {
    const int32_t index = Sprite_AddEmpty();
    auto image = std::make_unique<TBitmap>();
    image->SetFormat(kBitmapFormat32);
    image->SetSize(2, 2);
    std::memset(image->Lock(0, nullptr, nullptr), 0xFF, static_cast<size_t>(image->Pitch()) * 2);
    Sprite_Data(index)->CreateFromBitmap(*image, false, false, false, true, 0, 0, true);
    return index;
  }
  void AddSprite(CLayer* layer, int32_t sprite, float x) {
    auto* const e = static_cast<CLayerSpriteElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_SPRITE));
    e->sprite = sprite;
    e->x = x;
    CLayerManager::AddElement(m_room, layer, e, true);
  }

  std::vector<RecordedDraw> Drawn() {
    GraphicsFlush();
    return m_graphics->Device()->Draws();
  }

  std::unique_ptr<CRecordingGraphics> m_graphics;
  CRoom* m_room = nullptr;
  std::vector<uint8_t> m_header;
  std::vector<std::unique_ptr<std::vector<uint32_t>>> m_tables;
  std::vector<std::unique_ptr<std::vector<uint32_t>>> m_cells;
};

// 100 x 100 cells of 16 pixels through a 320 x 240 view at the origin: 21 x 16 cells are looked at
// (the partly seen column and row included), in one allocation and one draw; a cell of index 0
// and one whose animation entry is 0 emit nothing.
TEST_F(LayerDrawTest, ATilemapSendsOnlyTheCellsInViewInOneDraw) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const int32_t set = TileSet({0, 1, 0, 3});
  CLayer* const layer = CLayerManager::AddLayer(m_room, 0, "tiles");
  CLayerTilemapElement* const map = Tilemap(layer, set, 100, 100, 1);
  map->cells[0] = 0;
  map->cells[1] = 2;
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  const std::vector<RecordedDraw> draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, PrimitiveKind::TriangleList);
  EXPECT_EQ(draws[0].stride, kLayoutColourUV);
  EXPECT_EQ(draws[0].primitiveCount, 2u * (21 * 16 - 2));
  const std::vector<VertexColourUV> v = TexturedVertices(draws[0]);
  // The first tile emitted is cell (2, 0): image tile 1, the second quarter of the texture.
  EXPECT_FLOAT_EQ(v[0].x, 32.0f);
  EXPECT_FLOAT_EQ(v[0].y, 0.0f);
  EXPECT_FLOAT_EQ(v[0].u, 0.25f);
  EXPECT_FLOAT_EQ(v[5].x, 48.0f);
  EXPECT_FLOAT_EQ(v[5].y, 16.0f);
  EXPECT_FLOAT_EQ(v[5].u, 0.5f);
  EXPECT_FLOAT_EQ(v[5].v, 1.0f);
  EXPECT_EQ(v[0].colour, 0xFFFFFFFFu);
  // The last tile is cell (20, 15).
  EXPECT_FLOAT_EQ(v.back().x, 336.0f);
  EXPECT_FLOAT_EQ(v.back().y, 256.0f);

  // Moved by the layer's offset, the cells that meet the view change with it.
  m_graphics->Device()->ClearRecord();
  layer->x = -8;
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  EXPECT_EQ(Drawn()[0].primitiveCount, 2u * (21 * 16 - 2)) << "columns 0 .. 20 still meet it";
}

TEST_F(LayerDrawTest, MirrorFlipAndRotateMoveTheTextureCorners) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const int32_t set = TileSet({0, 1, 2, 3});
  struct Corner {
    float u, v;
  };
  constexpr float l = 0.25f, r = 0.5f, t = 0.0f, b = 1.0f;
  struct Case {
    uint32_t bits;
    Corner topLeft, topRight, bottomRight, bottomLeft;
  };
  const Case cases[] = {
      {0, {l, t}, {r, t}, {r, b}, {l, b}},
      {kMirror, {r, t}, {l, t}, {l, b}, {r, b}},
      {kFlip, {l, b}, {r, b}, {r, t}, {l, t}},
      {kRotate, {l, b}, {l, t}, {r, t}, {r, b}},
      {kMirror | kRotate, {r, b}, {r, t}, {l, t}, {l, b}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "cell bits " << std::hex << c.bits);
    m_graphics->Device()->ClearRecord();
    Tile_Draw(set, 1 | c.bits, 0, 0, 0, nullptr);
    const std::vector<RecordedDraw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<VertexColourUV> v = TexturedVertices(draws[0]);
    ASSERT_EQ(v.size(), 6u);
    // Vertices: top-left, top-right, bottom-left, bottom-left, top-right, bottom-right.
    const std::pair<const VertexColourUV&, Corner> expected[] = {
        {v[0], c.topLeft}, {v[1], c.topRight}, {v[5], c.bottomRight}, {v[2], c.bottomLeft}};
    for (const auto& [vertex, corner] : expected) {
      EXPECT_FLOAT_EQ(vertex.u, corner.u);
      EXPECT_FLOAT_EQ(vertex.v, corner.v);
    }
  }
  // The frame is taken modulo the frames per tile: frame 3 of two is the second.
  const int32_t animated = TileSet({0, 0, 1, 2}, 4, 2);
  m_graphics->Device()->ClearRecord();
  Tile_Draw(animated, 1, 3, 0, 0, nullptr);
  ASSERT_EQ(Drawn().size(), 1u);
  EXPECT_FLOAT_EQ(TexturedVertices(Drawn()[0])[0].u, 0.5f);
}

// Tile data is untrusted: indexes past the animation table and tile sets without columns, frames
// or size draw nothing, never reading outside the table or dividing by zero.
TEST_F(LayerDrawTest, TileDataOutsideItsTableOrWithoutColumnsOrFramesDrawsNothing) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  VisibleRect = VisibleRectangle{0, 0, 320, 240};
  struct Case {
    const char* what;
    std::vector<uint32_t> table;
    int32_t columns, framesPerTile;
    uint32_t cell;
    int32_t frame;
  };
  const Case cases[] = {
      {"index past the table", {0, 1, 2, 3}, 4, 1, 9, 0},
      {"no columns", {0, 1, 2, 3}, 0, 1, 1, 0},
      {"no frames per tile", {0, 1, 2, 3}, 4, 0, 1, 0},
      {"index in range of a shorter table", {0, 1}, 4, 1, 2, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t set = TileSet(c.table, c.columns, c.framesPerTile);
    m_graphics->Device()->ClearRecord();
    Tile_Draw(set, c.cell, c.frame, 0, 0, nullptr);
    CLayerTilemapElement* const map = Tilemap(nullptr, set, 2, 2, c.cell);
    map->frame = c.frame;
    Tilemap_Draw(map, 0, 0, nullptr);
    EXPECT_TRUE(Drawn().empty());
  }
  // A tilemap's frame is used as stored: past the table it shows nothing (draw_tile's wraps).
  CLayerTilemapElement* const late = Tilemap(nullptr, TileSet({0, 1, 2, 3}), 2, 2, 3);
  late->frame = 1;
  Tilemap_Draw(late, 0, 0, nullptr);
  EXPECT_TRUE(Drawn().empty());
  // A tile size of 0 neither divides by zero when the visible cells are found.
  const int32_t flat = TileSet({0, 1}, 4, 1);
  Background_Data(flat)->tileWords[0] = 0;
  CLayerTilemapElement* const map = Tilemap(nullptr, flat, 2, 2, 1);
  Tilemap_Draw(map, 0, 0, nullptr);
  EXPECT_TRUE(Drawn().empty());
}

// A tile set on a trimmed page entry (its first 20 columns, all transparent, not stored) draws each
// tile through the general draw: a tile partly in the trimmed columns keeps only its stored part,
// shifted by the trim, and a whole tile maps to its own place on the page. Scaled by the stored
// width over the whole image's (44 / 64), tile 1 landed at x 13 with one column of texture.
TEST_F(LayerDrawTest, ATileSetOnATrimmedPageEntryDrawsOnlyTheStoredPart) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  VisibleRect = VisibleRectangle{0, 0, 320, 240};
  const std::vector<uint32_t> pixels(44 * 16, 0xFFFFFFFFu);
  const int32_t texture = GR_Texture_CreateFromPixels(44, 16, pixels.data(), 44 * 16 * 4);
  ASSERT_GE(texture, 0);
  const float iw = GR_Texture_Entry(texture)->inverseWidth;
  CTexturePage page{0, 0, 44, 16, 20, 0, 44, 16, 64, 16, static_cast<int16_t>(texture)};
  const int32_t index = Background_AddEmpty();
  CBackground* const set = Background_Data(index);
  set->width = 64;
  set->height = 16;
  set->pageEntry = &page;
  const int32_t words[kBackgroundTileWords] = {16, 16, 0, 0, 4, 1, 4};
  std::copy(std::begin(words), std::end(words), set->tileWords);
  m_tables.push_back(std::make_unique<std::vector<uint32_t>>(std::vector<uint32_t>{0, 1, 2, 3}));
  set->tileData = reinterpret_cast<const uint8_t*>(m_tables.back()->data());
  set->tileDataEntries = 4;

  struct Case {
    uint32_t tile;
    float left, right, u0, u1;  // x and u across the drawn quad
  };
  const Case cases[] = {{1, 4, 16, 0, 12 * iw}, {2, 0, 16, 12 * iw, 28 * iw}, {3, 0, 16, 28 * iw, 44 * iw}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tile " << c.tile);
    m_graphics->Device()->ClearRecord();
    Tile_Draw(index, c.tile, 0, 0, 0, nullptr);
    const std::vector<RecordedDraw> draws = Drawn();
    ASSERT_EQ(draws.size(), 1u);
    const std::vector<VertexColourUV> v = TexturedVertices(draws[0]);
    ASSERT_FALSE(v.empty());
    float left = v[0].x, right = v[0].x, top = v[0].y, bottom = v[0].y, u0 = v[0].u, u1 = v[0].u;
    for (const VertexColourUV& vertex : v) {
      left = std::min(left, vertex.x);
      right = std::max(right, vertex.x);
      top = std::min(top, vertex.y);
      bottom = std::max(bottom, vertex.y);
      u0 = std::min(u0, vertex.u);
      u1 = std::max(u1, vertex.u);
    }
    EXPECT_FLOAT_EQ(left, c.left);
    EXPECT_FLOAT_EQ(right, c.right);
    EXPECT_FLOAT_EQ(top, 0.0f);
    EXPECT_FLOAT_EQ(bottom, 16.0f);
    EXPECT_FLOAT_EQ(u0, c.u0);
    EXPECT_FLOAT_EQ(u1, c.u1);
  }
  // A tilemap of the set takes the same road: tile 1 then tile 2 side by side, in one batch.
  m_graphics->Device()->ClearRecord();
  CLayerTilemapElement* const map = Tilemap(nullptr, index, 2, 1, 1);
  map->cells[1] = 2;
  Tilemap_Draw(map, 0, 0, nullptr);
  const std::vector<RecordedDraw> draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  float left = 1e9f, right = -1e9f;
  for (const VertexColourUV& vertex : TexturedVertices(draws[0])) {
    left = std::min(left, vertex.x);
    right = std::max(right, vertex.x);
  }
  EXPECT_FLOAT_EQ(left, 4.0f);
  EXPECT_FLOAT_EQ(right, 32.0f);
  set->pageEntry = nullptr;
}

// The list keeps the smallest depth first; the greatest depth is drawn first, each layer at its
// own depth, or every layer at the forced depth.
TEST_F(LayerDrawTest, LayersDrawFromTheGreatestDepthAtTheirDepthOrTheForcedOne) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  const int32_t sprite = SquareSprite();
  for (const int32_t depth : {10, 300, 200}) AddSprite(CLayerManager::AddLayer(m_room, depth, nullptr), sprite, 0);
  const auto depths = [&] {
    std::vector<float> z;
    for (const RecordedDraw& d : Drawn()) {
      const std::vector<VertexColourUV> v = TexturedVertices(d);
      for (size_t i = 0; i < v.size(); i += 6) z.push_back(v[i].z);
    }
    m_graphics->Device()->ClearRecord();
    return z;
  };
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  EXPECT_EQ(depths(), (std::vector<float>{300, 200, 10}));
  CLayerManager::DrawDepthForced() = true;
  CLayerManager::ForcedDrawDepth() = 55;
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  EXPECT_EQ(depths(), (std::vector<float>{55, 55, 55}));
}

// A layer that is not visible runs neither its scripts nor its instances' Draw events, in the
// room's drawing and in the draw-event walks; the walks go from the greatest depth as well.
TEST_F(LayerDrawTest, AnInvisibleLayerRunsNoScriptsAndNoDrawEvents) {
  DataWriter::ObjectRecord object = Obj("o_drawn");
  const auto trace = [this](const char* event) {
    return [this, event](CInstance* self, CInstance*) {
      m_log.push_back(std::string(event) + "@" + std::to_string(static_cast<int>(self->m_depth)));
    };
  };
  object.events[8] = {Runs(DRAW_NORMAL, trace("draw")), Runs(DRAW_BEGIN, trace("begin"))};
  const int32_t script = ScriptCode([this](CInstance*, CInstance*) { m_log.push_back("layer script"); });
  ASSERT_NO_FATAL_FAILURE(Start({object}, {{"scr_layer", static_cast<uint32_t>(script)}}));
  for (const int32_t depth : {100, 300, 200}) {
    CLayer* const layer = CLayerManager::AddLayer(m_room, depth, nullptr);
    Command_CreateLayer(0, 0, 0, layer->id);
    layer->beginScript = 0;
    layer->visible = depth != 200;
  }
  m_log.clear();
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  EXPECT_EQ(m_log, (std::vector<std::string>{"layer script", "draw@300", "layer script", "draw@100"}));
  m_log.clear();
  int cleared = 0;
  static int* s_cleared = nullptr;
  s_cleared = &cleared;
  EXPECT_TRUE(Layer_PerformDrawEvent(8, DRAW_BEGIN, true, [] { ++*s_cleared; }));
  EXPECT_EQ(m_log, (std::vector<std::string>{"layer script", "begin@300", "layer script", "begin@100"}));
  EXPECT_EQ(cleared, 1) << "cleared once, before the first event";
}

// The walk takes the layer and element ids as it starts and finds each again: a script or Draw
// event that destroys layers never leaves it on a freed one.
TEST_F(LayerDrawTest, LayersDestroyedDuringTheWalkAreSkipped) {
  DataWriter::ObjectRecord object = Obj("o_drawn");
  object.events[8] = {Runs(DRAW_NORMAL, [this](CInstance* self, CInstance*) {
    m_log.push_back("draw@" + std::to_string(static_cast<int>(self->m_depth)));
    // The front instance's event takes its own layer, with the instance after it, away.
    if (self->m_depth == 100) CLayerManager::RemoveLayer(m_room, self->m_layer);
  })};
  int32_t doomed = -1;
  const int32_t script = ScriptCode([&](CInstance*, CInstance*) {
    m_log.push_back("script");
    CLayerManager::RemoveLayer(m_room, doomed);
  });
  ASSERT_NO_FATAL_FAILURE(Start({object}, {{"scr_destroy", static_cast<uint32_t>(script)}}));
  CLayer* const back = CLayerManager::AddLayer(m_room, 300, nullptr);
  back->beginScript = 0;
  Command_CreateLayer(0, 0, 0, back->id);
  CLayer* const middle = CLayerManager::AddLayer(m_room, 200, nullptr);
  Command_CreateLayer(0, 0, 0, middle->id);
  doomed = middle->id;
  CLayer* const front = CLayerManager::AddLayer(m_room, 100, nullptr);
  Command_CreateLayer(0, 0, 0, front->id);
  Command_CreateLayer(0, 0, 0, front->id);
  m_log.clear();
  DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
  EXPECT_EQ(m_log, (std::vector<std::string>{"script", "draw@300", "draw@100"}));
}

// An instance on a layer showing a skeleton sprite poses its own skeleton when its layer draws it:
// the skeleton's Animation Update event runs for it and the animation set on track 1 stays.
TEST_F(LayerDrawTest, ASkeletonInstanceOnALayerPosesItsOwnSkeleton) {
  DataWriter::ObjectRecord object = Obj("o_skeletal");
  object.events[EVENT_OTHER] = {Logs(58, "animation update")};
  ASSERT_NO_FATAL_FAILURE(Start({object}));
  const std::string json = R"({"bones": [{"name": "root"}],
    "slots": [{"name": "body", "bone": "root", "attachment": "red"}],
    "skins": {"default": {"body": {"red": {"width": 4, "height": 4}}}},
    "animations": {"walk": {}, "wave": {}}})";
  const std::string atlas =
      "page.png\nsize: 4,4\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
      "red\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";
  const std::vector<uint8_t> png = DataWriter::EncodePng(4, 4, std::vector<uint32_t>(16, 0xFFFF0000u));
  std::vector<uint8_t> data(json.begin(), json.end());
  data.insert(data.end(), atlas.begin(), atlas.end());
  data.insert(data.end(), png.begin(), png.end());
  const int32_t sprite = Sprite_AddEmpty();
  CSprite* const skeletal = Sprite_Data(sprite);
  skeletal->kind = SPRITE_SKELETON;
  skeletal->frameCount = kSkeletonFrameCount;
  Skeleton_LoadSpriteData(skeletal, data.data(), static_cast<uint32_t>(json.size()),
                          static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(png.size()), 4, 4);
  ASSERT_TRUE(skeletal->skeleton);
  CInstance* const instance = Command_CreateLayer(0, 50, 50, CLayerManager::AddLayer(m_room, 100, nullptr)->id);
  ASSERT_NE(instance, nullptr);
  instance->m_spriteIndex = sprite;
  CSkeletonInstance* const own = instance->GetSkeleton();
  ASSERT_NE(own, nullptr);
  own->SetAnimation("wave", 1);
  for (const float xscale : {1.0f, -1.0f}) {  // the simple draw, then the transformed one a frame on
    instance->m_imageXScale = xscale;
    instance->m_imageIndex = xscale < 0 ? 1.0f : 0.0f;
    m_log.clear();
    DrawRoomLayers(VisibleRectangle{0, 0, 320, 240});
    EXPECT_EQ(m_log, (std::vector<std::string>{"animation update"})) << xscale;
    EXPECT_EQ(own->GetAnimationName(1), "wave");
    EXPECT_EQ(own->GetSkeleton()->flipX, xscale < 0 ? 1 : 0);
  }
  EXPECT_EQ(Drawn().size(), 2u);
}

// A background element without a sprite fills the whole target, whatever the view: a strip of
// four clip-space corners at depth 1, untextured, or on the white texture under a shader.
TEST_F(LayerDrawTest, ABackgroundWithoutASpriteFillsTheWholeTarget) {
  ASSERT_NO_FATAL_FAILURE(Start({}));
  CLayer* const layer = CLayerManager::AddLayer(m_room, 0, nullptr);
  auto* const e = static_cast<CLayerBackgroundElement*>(CLayerManager::TakeElement(LAYER_ELEMENT_BACKGROUND));
  e->data = new CLayerBackgroundData();
  CLayerManager::AddElement(m_room, layer, e, true);
  e->data->sprite = -1;
  e->data->blend = 0x0000FF;
  e->data->alpha = 0.5f;
  GR_D3D_SetView2D(1000, 1000, 320, 240, 30);
  Matrix44 before[3], after[3];
  for (int slot = 0; slot < 3; ++slot) GR_D3D_GetMatrix(slot, before[slot]);
  DrawRoomLayers(VisibleRect);
  for (int slot = 0; slot < 3; ++slot) GR_D3D_GetMatrix(slot, after[slot]);
  std::vector<RecordedDraw> draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].kind, PrimitiveKind::TriangleStrip);
  ASSERT_EQ(draws[0].stride, kLayoutColour);
  std::vector<VertexColour> v(4);
  ASSERT_EQ(draws[0].vertexBytes.size(), sizeof(VertexColour) * 4);
  std::memcpy(v.data(), draws[0].vertexBytes.data(), draws[0].vertexBytes.size());
  const float corners[4][2] = {{-1, -1}, {-1, 1}, {1, -1}, {1, 1}};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(v[k].x, corners[k][0]);
    EXPECT_EQ(v[k].y, corners[k][1]);
    EXPECT_EQ(v[k].z, 1.0f);
    EXPECT_EQ(v[k].colour, GR_ColourToARGB(0x0000FF, 0.5f));
  }
  // The view's matrices are back afterwards, the projection's half-pixel shift not applied twice.
  for (int slot = 0; slot < 3; ++slot) EXPECT_EQ(std::memcmp(&before[slot], &after[slot], sizeof(Matrix44)), 0) << slot;

  // Under a shader: 24-byte vertices on the white texture.
  const char* texts[kShaderTextCount] = {"es v", "es f", "void main() {}", "void main() {}", "hlsl v", "hlsl f"};
  const ShaderDataBlock blocks[kShaderDataBlocks];
  const uint8_t* further[kShaderFurtherBlocks] = {};
  CShader* const shader = Shader_Add("sh_layer", 0, texts, blocks, further, {});
  ASSERT_TRUE(Shader_Compile(shader));
  layer->shader = Shader_Count() - 1;
  m_graphics->Device()->ClearRecord();
  DrawRoomLayers(VisibleRect);
  draws = Drawn();
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].stride, kLayoutColourUV);
  const std::vector<VertexColourUV> uv = TexturedVertices(draws[0]);
  ASSERT_EQ(uv.size(), 4u);
  EXPECT_EQ(uv[1].v, 1.0f);
  EXPECT_EQ(uv[2].u, 1.0f);
  EXPECT_EQ(Shader_Current(), nullptr) << "the layer's shader is reset after it";
}

}  // namespace
