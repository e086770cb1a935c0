/*
 * Checks how 3D primitives are split, how shapes are cut into vertices and what reaches the
 * device. Vertices pass from begin, vertex and end calls, or from a shape function, either to a
 * sink that stores them in `m_out` or, without one, to the batch and on to the recording device.
 * Tests of counts and positions call Catch() first; tests of draws, sampler states and colour
 * bytes leave the sink unset.
 */
#include "Files/Graphics_API/Primitive3D.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

struct Submitted {
  int32_t kind;
  std::vector<VertexNormalColourUV> vertices;
};

// `context` is the vector that Catch() registered. The vertices are copied out, so `m_out` does
// not depend on the caller's buffer after the call.
void Collect(void* context, int32_t kind, int32_t count, const void* vertices) {
  const auto* first = static_cast<const VertexNormalColourUV*>(vertices);
  static_cast<std::vector<Submitted>*>(context)->push_back(Submitted{kind, {first, first + count}});
}

// Copies the recorded bytes into real vertices, which avoids reading them through a misaligned
// pointer. The draw must use this vertex layout.
std::vector<VertexNormalColourUV> Vertices(const RecordedDraw& draw) {
  std::vector<VertexNormalColourUV> out(draw.vertexBytes.size() / sizeof(VertexNormalColourUV));
  std::memcpy(out.data(), draw.vertexBytes.data(), out.size() * sizeof(VertexNormalColourUV));
  return out;
}

class Primitive3DTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1);
  }
  // The sink points at `m_out`, which dies with the fixture; left in place, the next primitive
  // would write through a dangling pointer.
  void TearDown() override { GR_3D_SetPrimitiveSink(nullptr, nullptr); }
  // Later primitives go to `m_out` instead of the batch.
  void Catch() { GR_3D_SetPrimitiveSink(Collect, &m_out); }
  std::vector<size_t> Counts() const {
    std::vector<size_t> counts;
    for (const Submitted& s : m_out) counts.push_back(s.vertices.size());
    return counts;
  }
  CRecordingDevice& Device() { return *m_graphics.Device(); }
  CRecordingGraphics m_graphics;
  std::vector<Submitted> m_out;
};

TEST_F(Primitive3DTest, LongPrimitivesSplitAndCarryTheirLastVerticesOn) {
  Catch();
  GR_3D_PrimitiveBegin(5, -1);
  for (int i = 0; i < 2500; ++i) GR_3D_Vertex(float(i), 0, 0);
  GR_3D_PrimitiveEnd();
  // A part holds 1000 vertices and a strip repeats its last two: 0 to 999, 998 to 1997, then 1996
  // to 2499, which is 504.
  ASSERT_EQ(Counts(), (std::vector<size_t>{1000, 1000, 504}));
  EXPECT_EQ(m_out[1].vertices[0].x, 998.0f);
  EXPECT_EQ(m_out[1].vertices[1].x, 999.0f);
  EXPECT_EQ(m_out[2].vertices[0].x, 1996.0f);
  EXPECT_EQ(m_out[2].vertices[1].x, 1997.0f);
  EXPECT_EQ(m_out[2].vertices[2].x, 1998.0f) << "an even split adds no degenerate triangle";

  m_out.clear();
  GR_3D_PrimitiveBegin(4, -1);
  for (int i = 0; i < 1000; ++i) GR_3D_Vertex(float(i), 0, 0);
  GR_3D_PrimitiveEnd();
  // A triangle list is cut at 999, the largest multiple of three within 1000, so no triangle is
  // torn apart; the leftover vertex is still submitted.
  EXPECT_EQ(Counts(), (std::vector<size_t>{999, 1}));

  m_out.clear();
  GR_3D_PrimitiveBegin(6, -1);
  for (int i = 0; i < 1001; ++i) GR_3D_Vertex(float(i), 0, 0);
  GR_3D_PrimitiveEnd();
  // The second part of the fan is the centre 0, the last rim vertex 999 and the new vertex 1000.
  ASSERT_EQ(Counts(), (std::vector<size_t>{1000, 3}));
  EXPECT_EQ(m_out[1].vertices[0].x, 0.0f) << "a fan goes on from its centre";
  EXPECT_EQ(m_out[1].vertices[1].x, 999.0f);

  // 1200 vertices exceed one part, so these kinds must submit nothing at the split as well as at
  // the end.
  for (const int kind : {0, 7, -1}) {
    m_out.clear();
    GR_3D_PrimitiveBegin(kind, -1);
    for (int i = 0; i < 1200; ++i) GR_3D_Vertex(float(i), 0, 0);
    GR_3D_PrimitiveEnd();
    EXPECT_TRUE(m_out.empty()) << kind;
    EXPECT_EQ(GR_3D_PrimitiveCount(), 0) << kind;
  }
}

TEST_F(Primitive3DTest, ShapesTessellateByTheirClampedSteps) {
  Catch();
  struct Case {
    int steps;
    bool closed;
    std::vector<size_t> counts;
    std::vector<int32_t> kinds;
  };
  // An open side has 2 * (steps + 1) vertices: 2 steps are raised to 3, giving 8, and 500 are cut
  // to 128, giving 258. Closed with 24 steps, each cap is a fan of a centre and 25 rim vertices.
  const Case cylinders[] = {{2, false, {8}, {5}}, {500, false, {258}, {5}}, {24, true, {26, 50, 26}, {6, 5, 6}}};
  for (const Case& c : cylinders) {
    m_out.clear();
    GR_3D_DrawCylinder(0, 0, 0, 10, 10, 10, -1, 1, 1, c.closed, c.steps);
    EXPECT_EQ(Counts(), c.counts) << c.steps;
    for (size_t i = 0; i < m_out.size() && i < c.kinds.size(); ++i) EXPECT_EQ(m_out[i].kind, c.kinds[i]);
  }
  m_out.clear();
  GR_3D_DrawCone(0, 0, 0, 10, 10, 10, -1, 1, 1, true, 24);
  EXPECT_EQ(Counts(), (std::vector<size_t>{50, 26}));

  // There are half as many bands as steps, 12 for 24, but 3 steps still give two.
  for (const auto& [steps, bands] : {std::pair{24, 12u}, std::pair{3, 2u}}) {
    m_out.clear();
    GR_3D_DrawEllipsoid(-1, -1, -1, 1, 1, 1, -1, 1, 1, steps);
    ASSERT_EQ(m_out.size(), bands) << steps;
    EXPECT_FLOAT_EQ(m_out[0].vertices[0].z, 1.0f) << "band 0 starts at the top pole";
    EXPECT_NEAR(m_out.back().vertices.back().z, -1.0f, 1e-6);
  }

  m_out.clear();
  GR_3D_DrawBlock(0, 0, 0, 1, 2, 3, -1, 1, 1);
  // Six faces of two triangles make 36 vertices; the first face looks along -z, the last along -x.
  ASSERT_EQ(Counts(), (std::vector<size_t>{36}));
  EXPECT_EQ(m_out[0].vertices[0].nz, -1.0f);
  EXPECT_EQ(m_out[0].vertices[35].nx, -1.0f);

  m_out.clear();
  GR_3D_DrawWall(0, 0, 0, 3, 4, 1, -1, 2, 1);
  ASSERT_EQ(Counts(), (std::vector<size_t>{4}));
  // The wall runs along (3, 4), length 5, so its normal is (4 / 5, -3 / 5).
  EXPECT_FLOAT_EQ(m_out[0].vertices[0].nx, 0.8f);
  EXPECT_FLOAT_EQ(m_out[0].vertices[0].ny, -0.6f);
  EXPECT_EQ(m_out[0].vertices[2].u, 2.0f);
}

TEST_F(Primitive3DTest, ShapesDrawWithRepeatOnAndPutTheSettingBack) {
  GR_SetTextureRepeat(false);
  GR_3D_DrawWall(5, 5, 0, 5, 5, 10, -1, 1, 1);
  GR_3D_DrawFloor(0, 0, 0, 0, 5, 0, -1, 1, 1);
  GraphicsFlush();
  EXPECT_TRUE(Device().Draws().empty()) << "zero-length walls and floors draw nothing";
  EXPECT_FALSE(GR_GetTextureRepeat());

  GR_3D_DrawWall(0, 0, 0, 5, 5, 10, -1, 1, 1);
  // No flush is called here: the wall has to be drawn before the repeat setting goes back, or it
  // would be drawn without repeat.
  ASSERT_EQ(Device().Draws().size(), 1u);
  EXPECT_EQ(Device().Draws()[0].stride, 36u);
  EXPECT_FALSE(GR_GetTextureRepeat());
  bool wrapped = false;
  for (const RecordedState& state : Device().States()) {
    if (state.kind == RecordedStateKind::Sampler) wrapped = true;
  }
  EXPECT_TRUE(wrapped) << "the wall is drawn with its sampler addressing changed";
}

TEST_F(Primitive3DTest, VertexColoursAreMarkedAndEndSubmitsAgain) {
  GR_Draw_SetColour(0xFF0000);  // blue: 0xFF0000FF as a vertex colour
  GR_3D_PrimitiveBegin(1, -1);
  GR_3D_VertexColour(0, 0, 0, 0x0000FE, 0.5f);
  GR_3D_Vertex(1, 0, 0);
  GR_3D_PrimitiveEnd();
  GraphicsFlush();
  GR_3D_PrimitiveEnd();
  GraphicsFlush();
  ASSERT_EQ(Device().Draws().size(), 2u) << "a second end draws the vertices again";
  const auto v = Vertices(Device().Draws()[0]);
  ASSERT_EQ(v.size(), 2u);
  // The lowest bits of the colour channels carry the mark: red 0xFE arrives as 0xFF here, and blue
  // 0xFF as 0xFE in the next vertex. Alpha 0.5 becomes 0x7F.
  EXPECT_EQ(v[0].colour, 0x7FFF0000u);
  EXPECT_EQ(v[1].colour, 0xFF0000FEu);
  EXPECT_EQ(Device().Draws()[0].vertexBytes, Device().Draws()[1].vertexBytes);
}

TEST_F(Primitive3DTest, ATextureThatIsNoIdNorPageIsRefused) {
  RuntimeErrorCapture errors;
  Catch();
  GR_3D_PrimitiveBegin(4, 0x7FFF1234);
  EXPECT_EQ(errors.Last(), "Illegal texture supplied.");
  // Cleared so that the second message must come from the block itself.
  errors.Clear();
  GR_3D_DrawBlock(0, 0, 0, 1, 1, 1, 987654, 1, 1);
  EXPECT_EQ(errors.Last(), "Illegal texture supplied.");
  EXPECT_EQ(Counts(), (std::vector<size_t>{36})) << "drawn untextured";
}

}  // namespace
