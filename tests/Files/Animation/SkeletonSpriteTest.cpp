// Skeleton sprites of kind 2: read from a SPRT record made by the data writer (JSON, atlas and one
// PNG page) and from ".json" files with their atlas and page; instances of them animated by
// their frame, drawn on the recording device, colliding through their bounding boxes, and the
// skeleton built-ins over them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "Files/Animation/SkeletonAnimation.h"
#include "Files/Code/Instance.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Function_Graphics_Draw.h"
#include "Files/Function/Function_Graphics_Skeleton.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Skeleton/Skeleton.h"
#include "Files/Skeleton/SkeletonBounds.h"
#include "Files/Sprite/Skeleton.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/GameDataTestSupport.h"
#include "Support/OpenGLFixture.h"
#include "Support/RecordingGraphics.h"
#include "Support/SaveAreaFixture.h"
#include "host/gpu/Device.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/RunSupport/BuiltinCall.h"

namespace {

// Two bones, a red and a green 4 x 4 region on one 8 x 4 page, a 20 x 20 bounding box, and a
// one-second walk that moves the root 30 to the right.
constexpr const char* kSkeletonJson = R"({
  "skeleton": {"spine": "2.1"},
  "bones": [{"name": "root"}, {"name": "arm", "parent": "root", "x": 10}],
  "slots": [{"name": "body", "bone": "root", "attachment": "red"},
            {"name": "hand", "bone": "arm", "attachment": "green"},
            {"name": "hit", "bone": "root", "attachment": "box"}],
  "skins": {"default": {"body": {"red": {"width": 4, "height": 4}}, "hand": {"green": {"width": 4, "height": 4}},
                        "hit": {"box": {"type": "boundingbox", "vertices": [-10, -10, 10, -10, 10, 10, -10, 10]}}}},
  "animations": {"walk": {"bones": {"root": {"translate": [{"time": 0, "x": 0}, {"time": 1, "x": 30}]}}},
                 "still": {}}
})";
constexpr const char* kSkeletonAtlas =
    "page.png\nsize: 8,4\nformat: RGBA8888\nfilter: Nearest,Nearest\nrepeat: none\n"
    "red\n  rotate: false\n  xy: 0, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n"
    "green\n  rotate: false\n  xy: 4, 0\n  size: 4, 4\n  orig: 4, 4\n  offset: 0, 0\n  index: -1\n";

std::vector<uint8_t> PagePng() {
  std::vector<uint32_t> pixels(8 * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 8; ++x) pixels[y * 8 + x] = x < 4 ? 0xFFFF0000u : 0xFF00FF00u;
  }
  return DataWriter::EncodePng(8, 4, pixels);
}

struct SkeletonVertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// The game's objects (one that logs its Animation Update event) and a SPRT chunk of a skeleton
// sprite (0) and a bitmap sprite without frames (1).
class SkeletonSpriteTest : public event_world::EventWorld {
 protected:
  void SetUp() override {
    EventWorld::SetUp();
    ASSERT_NE(m_graphics.Device(), nullptr);
    auto object = event_world::Obj("obj_skeleton");
    object.events[EVENT_OTHER] = {Logs(58, "animation update")};
    // An object whose Animation Update event turns it into the bitmap sprite.
    auto changing = event_world::Obj("obj_changing");
    changing.events[EVENT_OTHER] = {Runs(58, [](CInstance* self, CInstance*) { self->ChangeSpriteIndex(1); })};
    Load({object, changing});
    Sprite_FreeAll();
    DataWriter::SpriteRecord skeleton;
    skeleton.name = "spr_skeleton";
    skeleton.extended = true;
    skeleton.kind = 2;
    skeleton.kindData = DataWriter::SkeletonKindData(kSkeletonJson, kSkeletonAtlas, PagePng(), 8, 4);
    DataWriter::SpriteRecord plain;
    plain.name = "spr_plain";
    DataWriter::CPageEntryLinks links;
    DataWriter::CDataWriter w;
    w.Chunk("SPRT", [&](DataWriter::CDataWriter& c) { DataWriter::WriteSPRT(c, {skeleton, plain}, links, false); });
    m_sprites = w.Finish();
    const std::vector<uint8_t> before = m_sprites;
    ASSERT_TRUE(Sprite_Load(ChunkOf(m_sprites, "SPRT")));
    EXPECT_EQ(m_sprites, before);  // the record is read as stored, from copies
    GR_D3D_SetView2D(0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    GraphicsFlush();
    m_graphics.Device()->ClearRecord();
  }
  void TearDown() override {
    Sprite_FreeAll();
    EventWorld::TearDown();
  }

  std::vector<SkeletonVertex> Drawn() {
    GraphicsFlush();
    std::vector<SkeletonVertex> vertices;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      const size_t count = draw.vertexBytes.size() / sizeof(SkeletonVertex);
      const size_t first = vertices.size();
      vertices.resize(first + count);
      std::memcpy(&vertices[first], draw.vertexBytes.data(), count * sizeof(SkeletonVertex));
    }
    draws = m_graphics.Device()->Draws().size();
    m_graphics.Device()->ClearRecord();
    return vertices;
  }

  // An instance showing the skeleton sprite.
  CInstance* MakeSkeletal(float x, float y) {
    CInstance* const instance = Make(0, x, y);
    instance->m_spriteIndex = 0;
    return instance;
  }

  CRecordingGraphics m_graphics{640, 480};
  std::vector<uint8_t> m_sprites;
  size_t draws = 0;
};

TEST_F(SkeletonSpriteTest, TheRecordLoadsAKindTwoSprite) {
  const CSprite* const sprite = Sprite_Data(0);
  ASSERT_NE(sprite, nullptr);
  EXPECT_EQ(sprite->kind, SPRITE_SKELETON);
  ASSERT_TRUE(sprite->skeleton);
  EXPECT_TRUE(sprite->skeleton->IsValid());
  EXPECT_EQ(sprite->skeleton->Data()->slots.size(), 3u);
  EXPECT_FLOAT_EQ(Skeleton_AnimationDuration(*sprite), 1);
  EXPECT_EQ(Skeleton_CreateInstance(*Sprite_Data(1)), nullptr);  // a bitmap sprite has no skeleton
}

TEST_F(SkeletonSpriteTest, TheFrameAdvancesTheAnimationAtTheRoomSpeed) {
  CSkeletonInstance* const skeleton = Skeleton_CreateInstance(*Sprite_Data(0));
  ASSERT_NE(skeleton, nullptr);
  Bone* const root = skeleton->GetSkeleton()->root;
  struct Step {
    int32_t frame;
    float x;
  } steps[] = {{1, 1}, {29, 29}, {0, 0}, {5, 5}};  // 29 to 0 wraps forward by one frame
  for (const Step& s : steps) {
    skeleton->Update(s.frame, 0, 0, 1, 1, 0, nullptr);
    EXPECT_NEAR(root->x, s.x, 1e-3) << s.frame;
  }
  root->x = 99;
  skeleton->Update(5, 0, 0, 1, 1, 0, nullptr);  // nothing changed: no time passes
  EXPECT_EQ(root->x, 99);
  // A negative x scale flips the skeleton and keeps the root's scale positive.
  skeleton->Update(5, 0, 0, -2, 1, 0, nullptr);
  EXPECT_EQ(skeleton->GetSkeleton()->flipX, 1);
  EXPECT_EQ(root->scaleX, 2);
  // An animation without length never advances.
  skeleton->SelectAnimation("still");
  root->x = 7;
  skeleton->Update(3, 0, 0, 1, 1, 0, nullptr);
  EXPECT_EQ(root->x, 7);
  EXPECT_EQ(skeleton->GetAnimationName(0), "still");
  EXPECT_EQ(skeleton->GetAnimationName(1), "");
  Skeleton_DestroyInstance(skeleton);
}

TEST_F(SkeletonSpriteTest, TheRegionsDrawIntoTheBatchAroundTheirBones) {
  Sprite_Data(0)->Draw(0, 100, 200, 1, 1, 0, 0xFFFFFF, 1);
  const std::vector<SkeletonVertex> v = Drawn();
  ASSERT_EQ(v.size(), 12u);  // two quads of two triangles; the bounding box draws nothing
  EXPECT_EQ(draws, 1u);      // one page: one draw call
  for (int i = 0; i < 6; ++i) {
    EXPECT_GE(v[i].x, 98);
    EXPECT_LE(v[i].x, 102);
    EXPECT_GE(v[i + 6].x, 108);
    EXPECT_LE(v[i + 6].x, 112);
    EXPECT_GE(v[i].y, 198);
    EXPECT_LE(v[i].y, 202);
    EXPECT_EQ(v[i].colour, 0xFFFFFFFFu);
    EXPECT_LE(v[i].u, 0.5f);
    EXPECT_GE(v[i + 6].u, 0.5f);
  }
  // Colour and alpha reach the vertices as 0xAARRGGBB.
  Sprite_Data(0)->Draw(0, 100, 200, 1, 1, 0, 0x0000FF, 0.5f);
  EXPECT_EQ(Drawn()[0].colour, 0x7FFF0000u);
}

TEST_F(SkeletonSpriteTest, ARoomDrawnInstanceFiresItsAnimationUpdateEachDrawAndDrawSkeletonNever) {
  CInstance* const instance = MakeSkeletal(50, 50);
  Draw_Self(instance);
  Draw_Self(instance);
  EXPECT_EQ(m_log, (std::vector<std::string>{"animation update", "animation update"}));
  builtin_test::CValue result;
  builtin_test::CValue args[] = {
      builtin_test::CValue(0.0),        builtin_test::CValue(),     builtin_test::CValue(),
      builtin_test::CValue(0.0),        builtin_test::CValue(50.0), builtin_test::CValue(50.0),
      builtin_test::CValue(1.0),        builtin_test::CValue(1.0),  builtin_test::CValue(0.0),
      builtin_test::CValue(16777215.0), builtin_test::CValue(1.0)};
  std::vector<ScriptValue> values;
  for (auto& a : args) values.push_back(a.v);
  F_DrawSkeleton(result.v, instance, instance, 11, values.data());
  EXPECT_EQ(m_log.size(), 2u);
  EXPECT_EQ(Drawn().size(), 36u);
}

TEST_F(SkeletonSpriteTest, AnAnimationUpdateEventThatChangesTheSpriteEndsTheDraw) {
  CInstance* const instance = Make(1, 10, 10);
  instance->m_spriteIndex = 0;
  ASSERT_NE(instance->GetSkeleton(), nullptr);
  Draw_Self(instance);  // the event frees the skeleton being drawn
  EXPECT_EQ(instance->m_spriteIndex, 1);
  EXPECT_EQ(instance->m_skeleton, nullptr);
  EXPECT_TRUE(Drawn().empty());
}

TEST_F(SkeletonSpriteTest, CollisionGoesThroughTheBoundingBoxBeforeAnyDraw) {
  Skeleton_SetYDown(false);  // as a run starts: nothing drawn yet
  CInstance* const instance = MakeSkeletal(100, 100);
  CSkeletonInstance* const skeleton = instance->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  EXPECT_TRUE(Skeleton_YDown());  // made on the first instance, so tests see the drawn pose
  InstanceBox box{};
  ASSERT_TRUE(Skeleton_GetBoundingBox(skeleton, &box, 0, 100, 100, 1, 1, 0));
  EXPECT_EQ(box.left, 90);
  EXPECT_EQ(box.top, 90);
  EXPECT_EQ(box.right, 110);
  EXPECT_EQ(box.bottom, 110);
  struct Case {
    SkeletonShape shape;
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {SKELETON_SHAPE_POINT, 105, 95, 0, 0, true},           {SKELETON_SHAPE_POINT, 120, 95, 0, 0, false},
      {SKELETON_SHAPE_RECTANGLE, 95, 95, 105, 105, true},  // wholly inside
      {SKELETON_SHAPE_RECTANGLE, 50, 50, 150, 150, true},  // wholly around
      {SKELETON_SHAPE_RECTANGLE, 150, 150, 160, 160, false}, {SKELETON_SHAPE_LINE, 95, 95, 96, 96, true},  // inside
      {SKELETON_SHAPE_LINE, 80, 100, 120, 100, true},        {SKELETON_SHAPE_LINE, 80, 80, 85, 120, false},
      {SKELETON_SHAPE_ELLIPSE, 85, 85, 95, 95, true},        {SKELETON_SHAPE_ELLIPSE, 120, 120, 130, 130, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Skeleton_ShapeCollision(skeleton, 0, 100, 100, 1, 1, 0, c.shape, c.x1, c.y1, c.x2, c.y2), c.hit)
        << kSkeletonShapeNames[c.shape] << " " << c.x1 << "," << c.y1;
  }
  CInstance* const other = MakeSkeletal(105, 105);
  EXPECT_TRUE(Skeleton_SkeletonCollision(skeleton, 0, 100, 100, 1, 1, 0, other->GetSkeleton(), 0, 105, 105, 1, 1, 0));
  EXPECT_FALSE(Skeleton_SkeletonCollision(skeleton, 0, 100, 100, 1, 1, 0, other->GetSkeleton(), 0, 300, 105, 1, 1, 0));
  // Without its box the skeleton has no box and never collides.
  skeleton->SetAttachment("hit", nullptr);
  EXPECT_FALSE(Skeleton_GetBoundingBox(skeleton, &box, 1, 100, 100, 1, 1, 0));
  EXPECT_FALSE(Skeleton_ShapeCollision(skeleton, 1, 100, 100, 1, 1, 0, SKELETON_SHAPE_POINT, 100, 100, 0, 0));
}

// An ellipse 1 px wide (or high) has a radius of 0 on that axis: only its centre's column (or
// row) is tested. With the skeleton at (100.5, 100.5) its box spans 90.5 to 110.5.
TEST_F(SkeletonSpriteTest, AnEllipseUnderTwoPixelsAcrossTestsOnlyItsCentreLine) {
  CInstance* const instance = MakeSkeletal(100.5f, 100.5f);
  CSkeletonInstance* const skeleton = instance->GetSkeleton();
  ASSERT_NE(skeleton, nullptr);
  struct Case {
    float x1, y1, x2, y2;
    bool hit;
  } cases[] = {
      {90, 95, 91, 105, false},  // centre column 90 lies outside; column 91 is not the ellipse's
      {95, 90, 105, 91, false},  // likewise row 90
      {91, 95, 92, 105, true},   // centre column 91 lies inside
      {95, 91, 105, 92, true},  {91, 91, 92, 92, true},  // 1 x 1: the centre alone
      {90, 90, 91, 91, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(
        Skeleton_ShapeCollision(skeleton, 0, 100.5f, 100.5f, 1, 1, 0, SKELETON_SHAPE_ELLIPSE, c.x1, c.y1, c.x2, c.y2),
        c.hit)
        << c.x1 << "," << c.y1 << " - " << c.x2 << "," << c.y2;
  }
}

TEST_F(SkeletonSpriteTest, TheBuiltInsWorkOnSelfsSkeletonAndOnSpritesByIndex) {
  CInstance* const instance = MakeSkeletal(0, 0);
  auto call = [&](void (*body)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*),
                  std::vector<builtin_test::CValue> args) {
    builtin_test::CValue result;
    std::vector<ScriptValue> values;
    for (auto& a : args) values.push_back(a.v);
    body(result.v, instance, instance, static_cast<int>(values.size()), values.data());
    return result;
  };
  using builtin_test::CValue;
  std::vector<CValue> one;
  one.emplace_back(1.0);
  EXPECT_EQ(call(F_SkeletonAnimationGetExt, std::move(one)).Text(), "");
  EXPECT_EQ(call(F_SkeletonAnimationGet, {}).Text(), "walk");
  EXPECT_EQ(call(F_SkeletonSkinGet, {}).Text(), "default");
  std::vector<CValue> slot;
  slot.emplace_back("hand");
  EXPECT_EQ(call(F_SkeletonAttachmentGet, std::move(slot)).Text(), "green");

  const int32_t list = DsList_Create();
  const int32_t firstMap = DsMap_Create();  // the lowest free map handle, which the first slot's map takes
  DsMap_Destroy(firstMap);
  std::vector<CValue> slotData;
  slotData.emplace_back(0.0);
  slotData.emplace_back(static_cast<double>(list));
  EXPECT_EQ(call(F_SkeletonSlotData, std::move(slotData)).Real(), -1);
  const CDS_Map* const map = DsMap_Get(firstMap);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->Size(), 3);                    // "name", "bone" and "attachment"
  EXPECT_NE(DsMap_Get(firstMap + 2), nullptr);  // one map per slot
  std::vector<CValue> skins;
  skins.emplace_back(1.0);
  skins.emplace_back(static_cast<double>(list));
  call(F_SkeletonSkinList, std::move(skins));
  EXPECT_NE(std::string(Error_LastText()).find("skeleton_skin_list: Sprite is not a Skeleton"), std::string::npos);

  // Bone maps: the root's set-up data has no parent; the arm's has.
  const int32_t bones = DsMap_Create();
  std::vector<CValue> boneArgs;
  boneArgs.emplace_back("root");
  boneArgs.emplace_back(static_cast<double>(bones));
  EXPECT_EQ(call(F_SkeletonBoneDataGet, std::move(boneArgs)).Real(), 1);
  EXPECT_EQ(DsMap_Get(bones)->Size(), 6);
  // Without a skeleton instance the skeleton_* functions answer -1.
  instance->m_spriteIndex = 1;
  Skeleton_DestroyInstance(instance->m_skeleton);
  instance->m_skeleton = nullptr;
  std::vector<CValue> skin;
  skin.emplace_back("default");
  EXPECT_EQ(call(F_SkeletonSkinSet, std::move(skin)).Real(), -1);
}

// Kind-2 records are untrusted: sizes past the chunk refuse the record; texts that do not read
// leave a sprite without a skeleton, which draws nothing and gives instances none; a page that
// does not decode leaves the skeleton without a texture.
TEST_F(SkeletonSpriteTest, MalformedKindTwoRecordsAreRefusedOrLeftWithoutASkeleton) {
  struct Case {
    const char* what;
    std::string json, atlas;
    std::vector<uint8_t> png;
    uint32_t jsonLengthOverride;
    bool loads, skeleton;
  } cases[] = {
      {"JSON length past the chunk", kSkeletonJson, kSkeletonAtlas, PagePng(), 0x7FFFFFF0u, false, false},
      {"JSON length at the limit", kSkeletonJson, kSkeletonAtlas, PagePng(), 0xFFFFFFFFu, false, false},
      {"JSON cut short", std::string(kSkeletonJson).substr(0, 40), kSkeletonAtlas, PagePng(), 0, true, false},
      {"atlas without its regions", kSkeletonJson, "page.png\nformat: RGBA8888\n", PagePng(), 0, true, false},
      {"page not an image", kSkeletonJson, kSkeletonAtlas, {1, 2, 3}, 0, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DataWriter::SpriteRecord record;
    record.name = "spr_bad";
    record.extended = true;
    record.kind = 2;
    record.kindData = DataWriter::SkeletonKindData(c.json, c.atlas, c.png, 8, 4);
    if (c.jsonLengthOverride != 0) std::memcpy(&record.kindData[4], &c.jsonLengthOverride, 4);
    DataWriter::CPageEntryLinks links;
    DataWriter::CDataWriter w;
    w.Chunk("SPRT", [&](DataWriter::CDataWriter& chunk) { DataWriter::WriteSPRT(chunk, {record}, links, false); });
    Sprite_FreeAll();
    m_sprites = w.Finish();
    EXPECT_EQ(Sprite_Load(ChunkOf(m_sprites, "SPRT")), c.loads);
    LoadGame_ClearError();
    if (!c.loads) continue;
    const CSprite* const sprite = Sprite_Data(0);
    ASSERT_NE(sprite, nullptr);
    EXPECT_EQ(static_cast<bool>(sprite->skeleton), c.skeleton);
    CSkeletonInstance* const skeleton = Skeleton_CreateInstance(*sprite);
    EXPECT_EQ(skeleton != nullptr, c.skeleton);
    sprite->Draw(0, 10, 10, 1, 1, 0, 0xFFFFFF, 1);
    Drawn();
    Skeleton_DestroyInstance(skeleton);
  }
}

TEST_F(SkeletonSpriteTest, ACreatedAttachmentShowsByNameAndLeavesItsTextureToItsOwner) {
  const std::vector<uint32_t> pixels(16, 0xFFFFFFFFu);
  const int32_t texture = GR_Texture_CreateFromPixels(4, 4, pixels.data(), 64);
  ASSERT_GE(texture, 0);
  CSkeletonInstance* const skeleton = Skeleton_CreateInstance(*Sprite_Data(0));
  skeleton->CreateAttachment("made", "page", texture, 4, 4, 0, 0, 1, 1, 2, 0, 1, 1, 0);
  skeleton->SetAttachment("body", "made");
  EXPECT_EQ(skeleton->GetAttachmentName("body"), "made");
  skeleton->SetAttachment("body", "nothing");  // not found: nothing changes
  EXPECT_EQ(skeleton->GetAttachmentName("body"), "made");
  CSkeletonInstance* const copy = Skeleton_CopyInstance(*skeleton);
  EXPECT_EQ(copy->GetAttachmentName("body"), "made");
  EXPECT_EQ(copy->GetSkinName(), "default");
  Skeleton_DestroyInstance(copy);
  Skeleton_DestroyInstance(skeleton);
  EXPECT_TRUE(GR_Texture_Exists(texture));
  GR_Texture_Free(texture);
}

// ".json" files with their ".atlas" and page beside them, in the program's folder.
class SkeletonFileTest : public SaveAreaTest {
 protected:
  void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  CRecordingGraphics m_graphics{64, 64};
};

TEST_F(SkeletonFileTest, AJsonFileBesideItsAtlasAndPageLoadsAKindTwoSprite) {
  mkdir(Program("art").c_str(), 0777);
  Write(Program("art/hero.json"), kSkeletonJson);
  Write(Program("art/hero.atlas"), kSkeletonAtlas);
  const std::vector<uint8_t> png = PagePng();
  Write(Program("art/page.png"), std::string(png.begin(), png.end()));
  CSprite sprite;
  ASSERT_TRUE(Skeleton_LoadSprite(&sprite, "art/hero.json")) << m_log.Text();
  EXPECT_EQ(sprite.kind, SPRITE_SKELETON);
  ASSERT_TRUE(sprite.skeleton);
  EXPECT_NE(m_log.Text().find("First page name: page.png, size: 8, 4\n"), std::string::npos) << m_log.Text();
  EXPECT_NE(m_log.Text().find("Default skin name: default\n"), std::string::npos);
  CSprite backslashed;  // '\\' separates folders too, and pages are found beside their atlas
  EXPECT_TRUE(Skeleton_LoadSprite(&backslashed, "art\\hero.json")) << m_log.Text();
  Write(Program("bare.json"), kSkeletonJson);
  Write(Program("bare.atlas"), kSkeletonAtlas);
  Write(Program("page.png"), std::string(png.begin(), png.end()));
  CSprite bare;  // a name without a folder is looked for in the same places
  EXPECT_TRUE(Skeleton_LoadSprite(&bare, "bare.json")) << m_log.Text();
  CSprite missing;
  EXPECT_FALSE(Skeleton_LoadSprite(&missing, "art/none.json"));
  EXPECT_NE(m_log.Text().find("Error: Unable to read skeleton file: art/none.json\n"), std::string::npos);
  EXPECT_EQ(missing.kind, SPRITE_BITMAP);
}

}  // namespace

namespace {

// A page of width x 4 pixels: red, then green, then blue 4 x 4 squares; the atlas names the first
// two as "red" and "green".
std::vector<uint8_t> PagePngOf(int width) {
  std::vector<uint32_t> pixels(width * 4);
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < width; ++x) pixels[y * width + x] = x < 4 ? 0xFFFF0000u : x < 8 ? 0xFF00FF00u : 0xFF0000FFu;
  }
  return DataWriter::EncodePng(width, 4, pixels);
}

// Mesa's software renderer behind SDL's offscreen driver: the two bones' 4 x 4 regions land on
// whole pixels, red around the root and green around the arm 10 pixels to its right. A page whose
// width is not a power of two (12: its texture is 16 wide) shows the same pixels, not a stretch
// of its neighbours. No OpenGL context is a failure, never a skip.
TEST(SkeletonOnOpenGLTest, TwoBonesDrawTheirRegionsOnWholePixels) {
  constexpr int kWidth = 48, kHeight = 32;
  constexpr uint32_t kClearPixel = 0xFF000000u;
  OpenGLFixture gl;
  IDevice* const device = gl.Start(kWidth, kHeight);
  ASSERT_NE(device, nullptr);

  for (const int pageWidth : {8, 12}) {
    std::string atlas = kSkeletonAtlas;
    atlas.replace(atlas.find("size: 8,4"), 9, "size: " + std::to_string(pageWidth) + ",4");
    const std::vector<uint8_t> png = PagePngOf(pageWidth);
    const std::vector<uint8_t> kind = DataWriter::SkeletonKindData(kSkeletonJson, atlas, png, pageWidth, 4);
    CSprite sprite;
    sprite.kind = SPRITE_SKELETON;
    sprite.frameCount = kSkeletonFrameCount;
    Skeleton_LoadSpriteData(&sprite, kind.data() + 24, static_cast<uint32_t>(std::strlen(kSkeletonJson)),
                            static_cast<uint32_t>(atlas.size()), static_cast<uint32_t>(png.size()), pageWidth, 4);
    ASSERT_TRUE(sprite.skeleton) << pageWidth;
    std::vector<uint32_t> expected(kWidth * kHeight, kClearPixel);
    for (int y = 12; y < 16; ++y) {
      for (int x = 0; x < 4; ++x) {
        expected[y * kWidth + 12 + x] = 0xFFFF0000u;
        expected[y * kWidth + 22 + x] = 0xFF00FF00u;
      }
    }
    ASSERT_TRUE(Start_Frame());
    GR_D3D_SetView2D(0.0f, 0.0f, kWidth, kHeight, 0.0f);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    sprite.Draw(0, 14, 14, 1, 1, 0, 0xFFFFFF, 1);
    GraphicsFlush();
    std::vector<uint32_t> back(kWidth * kHeight, 0xDEADBEEF);
    ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, back.data()),
              DeviceResult::Ok);
    int wrong = 0;
    for (size_t i = 0; i < expected.size(); ++i) wrong += back[i] != expected[i];
    EXPECT_EQ(wrong, 0) << "page " << pageWidth << std::hex << ": (12, 12) " << back[12 * kWidth + 12] << ", (15, 12) "
                        << back[12 * kWidth + 15] << ", (22, 12) " << back[12 * kWidth + 22] << ", (25, 12) "
                        << back[12 * kWidth + 25];
    End_Frame(false);
    sprite.Clear();
  }
}

}  // namespace
