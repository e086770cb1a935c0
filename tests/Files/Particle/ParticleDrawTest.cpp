// Drawing particle systems on the recording device: the shape quads, the draw order and where it
// ends, blending, and the depth queries of the room's drawing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "ParticleFixture.h"
#include "Support/ImageFiles.h"
#include "Support/RecordingGraphics.h"

namespace {

// Draws particle systems on a recording device and checks the vertices, draw counts and blend
// states that reach it. Put32 appends little-endian words, from which ShapeTable builds the images
// that the fixture registers before it creates the textures. Drawing is batched, so Flushed pushes
// out what is pending before it returns the recorded draws. A flush with nothing pending leaves
// the earlier draws in place, which lets a test call Flushed repeatedly.
void Put32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// An embedded image table of 15 white 2 x 2 images: the overlay's font, then the 14 shapes.
Bytes ShapeTable() {
  // 2 x 2 pixels of 4 bytes take the 16 bytes of 0xFF, which is opaque white, so the image adds no
  // tint of its own.
  const Bytes image = ImageFiles_Png({2, 2, 6, 8, Bytes(16, 0xFF)});
  constexpr uint32_t kImages = 15;
  Bytes table;
  Put32(table, kImages);
  for (uint32_t i = 0; i < kImages; ++i) {
    Put32(table, static_cast<uint32_t>(image.size()));
    // The count and the 15 size and offset pairs take 4 + 8 * 15 = 124 bytes, so image 0 starts at
    // 124 and each later one a full image size further on.
    Put32(table, 4 + 8 * kImages + i * static_cast<uint32_t>(image.size()));
  }
  for (uint32_t i = 0; i < kImages; ++i) table.insert(table.end(), image.begin(), image.end());
  return table;
}

// Copies the recorded bytes into typed vertices, because a byte buffer may not be read through a
// vertex pointer directly.
std::vector<VertexColourUV> Vertices(const RecordedDraw& draw) {
  std::vector<VertexColourUV> out(draw.vertexBytes.size() / sizeof(VertexColourUV));
  std::memcpy(out.data(), draw.vertexBytes.data(), out.size() * sizeof(VertexColourUV));
  return out;
}

class ParticleDrawTest : public ParticleTest {
 protected:
  void SetUp() override {
    ParticleTest::SetUp();
    // A fatal failure in SetUp makes the framework skip the test body, so no test draws without a
    // device.
    ASSERT_NE(m_graphics.Device(), nullptr);
    // The table is registered first because the textures are made from it. It is a member of the
    // fixture, so its bytes stay alive until TearDown unregisters them.
    GR_RegisterEmbeddedImages(m_table.data(), static_cast<uint32_t>(m_table.size()));
    Particle_CreateTextures();
  }
  void TearDown() override {
    Particle_FreeTextures();
    GR_RegisterEmbeddedImages(nullptr, 0);
    ParticleTest::TearDown();
  }
  const std::vector<RecordedDraw>& Flushed() {
    GraphicsFlush();
    return m_graphics.Device()->Draws();
  }
  // A still type of the shape, red, opaque.
  static int32_t ShapeType(int32_t shape, int32_t life = 100) {
    const int32_t t = StillType(life);
    ParticleType_Shape(t, shape);
    // Colours keep red in the low byte, so 0x0000FF is red.
    ParticleType_Colour1(t, 0x0000FF);
    return t;
  }

  CRecordingGraphics m_graphics;
  Bytes m_table = ShapeTable();
};

TEST_F(ParticleDrawTest, AShapeIsAQuadCentredOnTheParticlePlusTheSystemPosition) {
  const int32_t s = ParticleSystem_Create();
  ParticleSystem_Position(s, 100, 50);
  ParticleSystem_CreateParticles(s, 10.7f, 10.2f, ShapeType(0), 1);
  ParticleSystem_Draw(s);
  ASSERT_EQ(Flushed().size(), 1u);
  const std::vector<VertexColourUV> v = Vertices(Flushed()[0]);
  ASSERT_EQ(v.size(), 6u);
  // Two triangles of a 64 x 64 quad, though the test image is only 2 x 2. The centre is 100 + 10.7
  // and 50 + 10.2, cut to (110, 60), so x runs from 110 - 32 = 78 to 142 and y from 28 to 92.
  const float expected[6][4] = {{78, 28, 0, 0},  {142, 28, 1, 0}, {142, 92, 1, 1},
                                {142, 92, 1, 1}, {78, 92, 0, 1},  {78, 28, 0, 0}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i << ": the centre (110, 60) is truncated";
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_EQ(v[i].v, expected[i][3]) << i;
    EXPECT_EQ(v[i].colour, 0xFFFF0000u) << i << ": red and blue swapped, alpha 255";
  }
}

TEST_F(ParticleDrawTest, ATurnedQuadAndQuadsOfOneShapeInOneBatch) {
  const int32_t s = ParticleSystem_Create();
  const int32_t turned = ShapeType(2);
  ParticleType_Orientation(turned, 90, 90, 0, 0, false);
  ParticleType_Scale(turned, 2, 1);
  ParticleSystem_CreateParticles(s, 0, 0, turned, 2);
  ParticleSystem_CreateParticles(s, 0, 0, ShapeType(5), 1);
  ParticleSystem_Draw(s);
  ASSERT_EQ(Flushed().size(), 2u) << "one draw per shape texture";
  const std::vector<VertexColourUV> v = Vertices(Flushed()[0]);
  // The two turned particles share a shape, so their quads of 6 vertices each go out in one draw;
  // the particle of shape 5 starts the other.
  ASSERT_EQ(v.size(), 12u);
  // The top-left corner (-64, -32) turned by 90 degrees lands at (-32, 64).
  EXPECT_NEAR(v[0].x, -32.0f, 1e-3f);
  EXPECT_NEAR(v[0].y, 64.0f, 1e-3f);
}

TEST_F(ParticleDrawTest, AParticleOfLifeZeroEndsTheDrawingOfItsSystem) {
  const int32_t s = ParticleSystem_Create();
  ParticleSystem_CreateParticles(s, 0, 0, ShapeType(0), 1);
  ParticleSystem_CreateParticles(s, 0, 0, ShapeType(0, 0), 1);
  ParticleSystem_DrawOrder(s, false);
  ParticleSystem_Draw(s);
  EXPECT_TRUE(Flushed().empty()) << "newest first: the life-0 particle comes first";
  // Oldest first reaches the ordinary particle before the life-0 one, so its quad of 6 vertices is
  // drawn before the drawing stops.
  ParticleSystem_DrawOrder(s, true);
  ParticleSystem_Draw(s);
  ASSERT_EQ(Flushed().size(), 1u);
  EXPECT_EQ(Flushed()[0].vertexCount, 6u);
}

TEST_F(ParticleDrawTest, AdditiveTypesSwitchBlendingAndTheSystemLeavesItNormal) {
  const int32_t s = ParticleSystem_Create();
  const int32_t glow = ShapeType(0);
  ParticleType_Blend(glow, true);
  ParticleSystem_CreateParticles(s, 0, 0, ShapeType(1), 1);
  ParticleSystem_CreateParticles(s, 0, 0, glow, 1);
  ParticleSystem_Draw(s);
  // A plain rectangle after the system shows which blend state the system left behind.
  GR_Draw_Rectangle(0, 0, 4, 4, false);
  ASSERT_EQ(Flushed().size(), 3u);
  const auto dest = [&](size_t i) { return Flushed()[i].RenderState(DeviceRenderState::DestBlend); };
  EXPECT_NE(dest(1), dest(0)) << "the additive particle";
  EXPECT_EQ(dest(2), dest(0)) << "normal blending after the system";
}

TEST_F(ParticleDrawTest, DepthQueriesSeeOnlySystemsDrawnByTheRoom) {
  const int32_t t = ShapeType(0);
  const float depths[] = {10, 5, 7};
  for (const float depth : depths) {
    const int32_t s = ParticleSystem_Create();
    ParticleSystem_Depth(s, depth);
    ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  }
  // Index 2 is the third system made, the one at depth 7. With automatic drawing off the queries
  // pass over it, so the next depth below 10 is 5 and not 7.
  ParticleSystem_AutomaticDraw(2, false);
  EXPECT_EQ(ParticleSystem_MaxDrawDepth(), 10.0f);
  EXPECT_EQ(ParticleSystem_NextDepthBelow(10), 5.0f);
  // The search is strictly below the given depth, so the system at 5 does not answer for itself.
  EXPECT_EQ(ParticleSystem_NextDepthBelow(5), kParticleNoDepth);
  ParticleSystem_DrawAtDepth(7);
  EXPECT_TRUE(Flushed().empty()) << "automatic draw off";
  // A depth 0.005 away from the system's 5 still draws it, so depths are matched with a small
  // tolerance and not exactly.
  ParticleSystem_DrawAtDepth(5.005f);
  ASSERT_EQ(Flushed().size(), 1u);
  EXPECT_EQ(Flushed()[0].vertexCount, 6u);
  ParticleSystem_DestroyAll();
  EXPECT_EQ(ParticleSystem_MaxDrawDepth(), kParticleNoDepth);
}

}  // namespace
