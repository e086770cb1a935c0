// Sprites of the game data drawn on the recording device: a record made by the data writer (the
// extended form, its box words in the record's order, one shared mask packed from the frames)
// over a packed PNG page; the radius, the turned draw's corners and the radians it turns by,
// frame choice, culling by the radius and its suspension; sprites made from bitmaps at run time.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Function/Function_Registrars.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Platform/TBitmap.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteMask.h"
#include "Files/Sprite/SpriteTable.h"
#include "Support/GameDataTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "tools/DataWriter/GraphicsChunks.h"
#include "tools/RunSupport/BuiltinCall.h"

namespace {

using DataWriter::CDataWriter;
using DataWriter::CPageEntryLinks;

struct Vertex {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A 32 x 32 frame with an opaque 20 x 10 block at (6, 11) of the given colour.
DataWriter::PageImageSource Frame(uint32_t colour) {
  DataWriter::PageImageSource image{32, 32, std::vector<uint32_t>(32 * 32, 0)};
  for (int y = 11; y < 21; ++y) {
    for (int x = 6; x < 26; ++x) image.pixels[y * 32 + x] = colour;
  }
  return image;
}

class SpriteDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Sprite_FreeAll();
    TexturePage_Reset();
    LoadGame_ClearError();
    ASSERT_NE(m_graphics.Device(), nullptr);
    std::vector<DataWriter::PageImageSource> frames;
    for (const uint32_t colour : {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu}) frames.push_back(Frame(colour));
    frames.push_back(DataWriter::PageImageSource{16, 12, std::vector<uint32_t>(16 * 12, 0xFF808080u)});
    m_page = DataWriter::PackPage(frames, 0);

    DataWriter::SpriteRecord ship;
    ship.name = "spr_ship";
    ship.width = ship.height = 32;
    ship.bboxLeft = 6, ship.bboxRight = 25, ship.bboxBottom = 20, ship.bboxTop = 11;
    ship.xOrigin = ship.yOrigin = 16;
    ship.extended = true;
    ship.frames = {0, 1, 2, 3};
    ship.masks = {DataWriter::PackMask(32, 32, frames[0].pixels, 0)};
    DataWriter::SpriteRecord block;
    block.name = "spr_block";
    block.width = 16, block.height = 12;
    block.frames = {4};

    CPageEntryLinks links;
    CDataWriter w;
    DataWriter::GameHeader header;
    header.major = 2;  // the extended form carries frames in version-2 data
    w.Chunk("GEN8", [&](CDataWriter& c) { DataWriter::WriteGEN8(c, header); });
    w.Chunk("SPRT", [&](CDataWriter& c) { DataWriter::WriteSPRT(c, {ship, block}, links, true); });
    w.Chunk("TPAG", [&](CDataWriter& c) { DataWriter::WriteTPAG(c, m_page.entries, &links); });
    w.Chunk("TXTR", [&](CDataWriter& c) { DataWriter::WriteTXTR(c, {m_page.image}); });
    m_data = w.Finish();
    ASSERT_TRUE(GEN8_Load(ChunkOf(m_data, "GEN8")));
    ASSERT_TRUE(TPAG_Load(ChunkOf(m_data, "TPAG")));
    ASSERT_TRUE(TXTR_Load(ChunkOf(m_data, "TXTR")));
    ASSERT_TRUE(Sprite_Load(ChunkOf(m_data, "SPRT")));
    GR_D3D_SetView2D(0.0f, 0.0f, 640.0f, 480.0f, 0.0f);
    GraphicsFlush();
    m_graphics.Device()->ClearRecord();
  }
  void TearDown() override {
    Sprite_FreeAll();
    GameHeader_Reset();
    TexturePage_Reset();
  }

  // The vertices drawn since the last call.
  std::vector<Vertex> Drawn() {
    GraphicsFlush();
    std::vector<Vertex> vertices;
    for (const RecordedDraw& draw : m_graphics.Device()->Draws()) {
      const size_t count = draw.vertexBytes.size() / sizeof(Vertex);
      const size_t first = vertices.size();
      vertices.resize(first + count);
      std::memcpy(&vertices[first], draw.vertexBytes.data(), count * sizeof(Vertex));
    }
    m_graphics.Device()->ClearRecord();
    return vertices;
  }

  CRecordingGraphics m_graphics{640, 480};
  DataWriter::PackedPage m_page;
  std::vector<uint8_t> m_data;
};

TEST_F(SpriteDrawTest, TheWritersRecordLoadsOverThePage) {
  const CSprite* ship = Sprite_Data(0);
  ASSERT_NE(ship, nullptr);
  EXPECT_EQ(ship->frameCount, 4);
  EXPECT_EQ(ship->bbox.left, 6);
  EXPECT_EQ(ship->bbox.top, 11);
  EXPECT_EQ(ship->bbox.right, 25);
  EXPECT_EQ(ship->bbox.bottom, 20);
  EXPECT_EQ(ship->boundingRadius, 23);
  EXPECT_EQ(ship->dataMaskCount, 1);
  // Trimmed on the page: the entry says where the block sits in the frame.
  EXPECT_EQ(ship->pageEntries[2]->targetX, 6);
  EXPECT_EQ(ship->pageEntries[2]->targetY, 11);
  const SpriteBox bounds = ship->GetFrameBounds(2);
  EXPECT_EQ(bounds.left, 6);
  EXPECT_EQ(bounds.right, 26);
  // The one shared mask serves every frame.
  const InstanceBox box{100 - 16 + 6, 100 - 16 + 11, 100 - 16 + 25, 100 - 16 + 20};
  for (int frame = 0; frame < 4; ++frame) {
    EXPECT_TRUE(Sprite_PointCollision(*ship, frame, box, 100, 100, 1, 1, 0, 100, 100)) << frame;
    EXPECT_FALSE(Sprite_PointCollision(*ship, frame, box, 100, 100, 1, 1, 0, 100, 90)) << frame;
  }
}

TEST_F(SpriteDrawTest, ATurnOfNinetyPutsTheRightEdgeUp) {
  const CSprite* ship = Sprite_Data(0);
  ship->Draw(0, 100, 100, 1, 1, 90, 0xFFFFFF, 1);
  const std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  // Unturned corners: left 90, right 110, top 95, bottom 105 (the block at (6, 11) of 20 x 10
  // about the origin (16, 16)). Turned by 90 about (100, 100): (px, py) -> (100 + py', 100 - px').
  const float expected[6][2] = {{95, 110}, {95, 90}, {105, 90}, {105, 90}, {105, 110}, {95, 110}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_NEAR(v[i].x, expected[i][0], 1e-3) << i;
    EXPECT_NEAR(v[i].y, expected[i][1], 1e-3) << i;
  }
  // The frame's right edge (top-right to bottom-right) is now the top one.
  EXPECT_NEAR(v[1].y, v[2].y, 1e-3);
  EXPECT_LT(v[1].y, v[0].y);
}

TEST_F(SpriteDrawTest, FramesAreTakenModuloTheCount) {
  const CSprite* ship = Sprite_Data(0);
  for (const auto& [frame, drawnFrame] : {std::pair{-1, 3}, std::pair{9, 1}, std::pair{2, 2}}) {
    ship->DrawSimple(frame, 100, 100);
    const std::vector<Vertex> v = Drawn();
    ASSERT_FALSE(v.empty()) << frame;
    const CTexturePage& entry = *ship->pageEntries[drawnFrame];
    const TextureEntry* texture = GR_Texture_Entry(entry.texture);
    ASSERT_NE(texture, nullptr);
    EXPECT_NEAR(v[0].u, entry.sourceX * texture->inverseWidth, 1e-6) << frame;
  }
}

TEST_F(SpriteDrawTest, TheRadiusDecidesCulling) {
  const CSprite* block = Sprite_Data(1);
  ASSERT_EQ(block->boundingRadius, 20);
  const float left = static_cast<float>(VisibleRect.left);
  const float y = 100;
  struct Case {
    const char* name;
    float x, xscale;
    bool drawn;
  };
  const Case cases[] = {
      {"at the radius", left - 20.0f, 1, true},
      {"half a pixel past it", left - 20.5f, 1, false},
      {"scaled twice", left - 20.5f, 2, true},
  };
  for (const Case& c : cases) {
    block->Draw(0, c.x, y, c.xscale, 1, 0, 0xFFFFFF, 1);
    EXPECT_EQ(!Drawn().empty(), c.drawn) << c.name;
  }
}

// While culling is suspended (an orthographic projection sets it, a perspective one clears it)
// a sprite far outside the visible rectangle still reaches the batch through each culling draw.
TEST_F(SpriteDrawTest, NothingIsCulledWhileCullingIsSuspended) {
  int32_t row = -1;
  if (!Code_Function_Find("draw_sprite", &row)) InitGraphicFunctions();
  constexpr double far = -5000, kWhite = 0xFFFFFF;
  const auto drawnByEach = [this] {
    std::vector<bool> drawn;
    Builtin_Call("draw_sprite", {1.0, 0.0, far, far});
    drawn.push_back(!Drawn().empty());
    Builtin_Call("draw_sprite_ext", {1.0, 0.0, far, far, 1.0, 1.0, 30.0, kWhite, 1.0});
    drawn.push_back(!Drawn().empty());
    Builtin_Call("draw_sprite_general",
                 {1.0, 0.0, 0.0, 0.0, 16.0, 12.0, far, far, 1.0, 1.0, 30.0, kWhite, kWhite, kWhite, kWhite, 1.0});
    drawn.push_back(!Drawn().empty());
    return drawn;
  };
  ASSERT_FALSE(GR_3D_CullingSuspended());
  EXPECT_EQ(drawnByEach(), (std::vector<bool>{false, false, false}));
  GR_3D_SetProjectionOrtho(0, 0, 640, 480, 0);
  ASSERT_TRUE(GR_3D_CullingSuspended());
  EXPECT_EQ(drawnByEach(), (std::vector<bool>{true, true, true}));
  GR_3D_SetProjectionPerspective(0, 0, 640, 480, 0);
  EXPECT_EQ(drawnByEach(), (std::vector<bool>{false, false, false}));
  GR_3D_Reset();
}

// Turned sprites take angle x pi / 180 in double, narrowed once: at 592 of the half degrees from
// -360 to 360 that differs in the last bit from a float pi / 180 folded first.
TEST(SpriteTurnTest, EveryHalfDegreeTurnsByTheWidenedProductOverOneEighty) {
  int differing = 0;
  for (int half = -720; half <= 720; ++half) {
    const float degrees = static_cast<float>(half) * 0.5f;
    const float expected = static_cast<float>(static_cast<double>(degrees) * 3.1415927410125732 / 180.0);
    EXPECT_EQ(std::bit_cast<uint32_t>(GR_TurnRadians(degrees)), std::bit_cast<uint32_t>(expected)) << degrees;
    if (expected != degrees * (3.1415927410125732f / 180.0f)) ++differing;
  }
  EXPECT_EQ(differing, 592);
}

// The corners of a turned frame, as the quad emitter places them for the given radians: top-left,
// top-right, bottom-right, bottom-left about (x, y).
std::vector<std::pair<float, float>> TurnedCorners(const CTexturePage& entry, float xOrigin, float yOrigin, float x,
                                                   float y, float radians) {
  const float left = entry.targetX - xOrigin, top = entry.targetY - yOrigin;
  const float right = left + entry.targetWidth, bottom = top + entry.targetHeight;
  const float px[4] = {left, right, right, left}, py[4] = {top, top, bottom, bottom};
  const float cs = std::cos(radians), sn = std::sin(radians);
  std::vector<std::pair<float, float>> corners;
  for (int c = 0; c < 4; ++c) corners.emplace_back(x + px[c] * cs + py[c] * sn, y - px[c] * sn + py[c] * cs);
  return corners;
}

TEST_F(SpriteDrawTest, ATurnedSpriteHasTheCornersOfItsRadians) {
  const CSprite* ship = Sprite_Data(0);
  const CTexturePage& entry = *ship->pageEntries[0];
  const auto corners = [&](float radians) { return TurnedCorners(entry, 16, 16, 100, 100, radians); };
  // The first half degree at which the two orders put a corner elsewhere.
  float angle = 0;
  for (int half = 1; half <= 720 && angle == 0; ++half) {
    const float degrees = static_cast<float>(half) * 0.5f;
    if (corners(GR_TurnRadians(degrees)) != corners(degrees * (3.1415927410125732f / 180.0f))) angle = degrees;
  }
  ASSERT_NE(angle, 0) << "no half degree tells the orders apart";
  ship->Draw(0, 100, 100, 1, 1, angle, 0xFFFFFF, 1);
  const std::vector<Vertex> v = Drawn();
  ASSERT_EQ(v.size(), 6u);
  const auto expected = corners(GR_TurnRadians(angle));
  const int cornerOf[6] = {0, 1, 2, 2, 3, 0};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, expected[cornerOf[i]].first) << "vertex " << i << " at " << angle;
    EXPECT_EQ(v[i].y, expected[cornerOf[i]].second) << "vertex " << i << " at " << angle;
  }
}

TEST_F(SpriteDrawTest, BitmapFramesGetTexturesEntriesAndBounds) {
  const int32_t index = Sprite_AddEmpty();
  CSprite* sprite = Sprite_Data(index);
  std::vector<std::unique_ptr<CBitmap32>> frames;
  std::vector<uint32_t> pixels(8 * 4, 0);
  pixels[1 * 8 + 2] = 0xFF00FF00u;
  pixels[2 * 8 + 5] = 0x80FF0000u;
  frames.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), 8, 4)));
  frames.push_back(std::make_unique<CBitmap32>(8, 4, 0x0000FF));
  ASSERT_TRUE(sprite->SetFrameBitmaps(std::move(frames)));
  EXPECT_EQ(sprite->frameCount, 2);
  ASSERT_EQ(sprite->textureIds.size(), 2u);
  EXPECT_TRUE(GR_Texture_Exists(sprite->textureIds[0]));
  ASSERT_EQ(sprite->pageEntries.size(), 2u);
  EXPECT_EQ(sprite->pageEntries[1]->texture, sprite->textureIds[1]);
  const SpriteBox bounds = sprite->GetFrameBounds(0);
  EXPECT_EQ(bounds.left, 2);
  EXPECT_EQ(bounds.top, 1);
  EXPECT_EQ(bounds.right, 5);
  EXPECT_EQ(bounds.bottom, 2);
  EXPECT_EQ(sprite->bbox.right, 7) << "the opaque second frame widens the box";
  const std::unique_ptr<TBitmap> copy = sprite->GetFrameBitmap(1);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->Data()[0], 0xFF) << "red first in PNG order";
  EXPECT_EQ(sprite->GetFrameBitmap(2), nullptr);
  sprite->Draw(0, 50, 50, 1, 1, 0, 0xFFFFFF, 1);
  EXPECT_EQ(Drawn().size(), 6u);
}

}  // namespace
