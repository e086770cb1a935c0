/*
 * Checks the immediate-mode drawing calls by reading back what reaches a recording device instead
 * of looking at pixels. Drawing calls fill a vertex batch, a flush hands that batch to the device
 * as draw calls, and the tests then decode the raw vertex bytes of those calls. The fixture builds
 * the recording graphics anew for each test, but the record grows within a test, so tests with
 * several stages clear it before counting again.
 */
#include "Files/Graphics/Primitives.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/DataStructuresTestSupport.h"
#include "Support/RecordingGraphics.h"
#include "Support/RuntimeErrorCapture.h"

namespace {

// The vertices of one draw call, 24-byte or 16-byte.
std::vector<VertexColourUV> Vertices(const RecordedDraw& draw) {
  std::vector<VertexColourUV> out;
  for (size_t at = 0; at + draw.stride <= draw.vertexBytes.size(); at += draw.stride) {
    // Zeroed first because a 16-byte vertex fills just the front of the struct; its remaining
    // fields then read as 0 rather than as leftovers.
    VertexColourUV v{};
    std::memcpy(&v, draw.vertexBytes.data() + at, draw.stride);
    out.push_back(v);
  }
  return out;
}

class PrimitivesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_graphics.Device(), nullptr);
    GR_Draw_Init();
  }
  CRecordingDevice& Device() { return *m_graphics.Device(); }
  // Returns the device's own record, not a copy, and flushes first because batched vertices are
  // not in the record until then. Earlier draws stay in it until ClearRecord.
  const std::vector<RecordedDraw>& Flushed() {
    GraphicsFlush();
    return Device().Draws();
  }
  CRecordingGraphics m_graphics;
};

TEST_F(PrimitivesTest, BuiltPrimitiveQueueKeepsAtMost1001Vertices) {
  GR_Draw_PrimitiveBegin(5, -1);
  // One vertex more than fits. The x values run from 0 to 1001, so the last one kept, the 1001st,
  // has x = 1000.
  for (int i = 0; i < 1002; ++i) GR_Draw_Vertex(float(i), 0);
  EXPECT_EQ(GR_Draw_PrimitiveCount(), 1001);
  GR_Draw_PrimitiveEnd();
  ASSERT_EQ(Flushed().size(), 1u);
  EXPECT_EQ(Device().Draws()[0].kind, PrimitiveKind::TriangleStrip);
  EXPECT_EQ(Device().Draws()[0].vertexCount, 1001u);
  EXPECT_EQ(Vertices(Device().Draws()[0]).back().x, 1000.0f) << "the 1002nd vertex is lost";
}

TEST_F(PrimitivesTest, BuiltPrimitiveEndDrawsWholePrimitivesOnlyAndCanRepeat) {
  GR_Draw_PrimitiveBegin(4, -1);
  GR_Draw_Vertex(0, 0);
  GR_Draw_Vertex(1, 0);
  GR_Draw_PrimitiveEnd();
  EXPECT_TRUE(Flushed().empty()) << "two vertices of a triangle list draw nothing";

  // Added after an end and without a new begin: the two earlier vertices are still queued, so this
  // one completes the triangle.
  GR_Draw_Vertex(1, 1);
  GR_Draw_PrimitiveEnd();
  // Keeps the two ends in separate draw calls, so that their bytes can be compared.
  GraphicsFlush();
  GR_Draw_PrimitiveEnd();
  ASSERT_EQ(Flushed().size(), 2u) << "a second end without a begin draws the same vertices again";
  EXPECT_EQ(Device().Draws()[0].vertexBytes, Device().Draws()[1].vertexBytes);

  Device().ClearRecord();
  GR_Draw_SetAlpha(0.5f);
  GR_Draw_PrimitiveBegin(1, -1);
  GR_Draw_VertexColour(3, 4, 0x0000FF, 2.0f);  // alpha above 1: opaque
  GR_Draw_Vertex(5, 6);                        // the draw colour with the draw alpha
  GR_Draw_PrimitiveEnd();
  ASSERT_EQ(Flushed().size(), 1u);
  const auto v = Vertices(Device().Draws()[0]);
  // Script colours hold red in the low byte and vertices hold it above green and blue, so 0x0000FF
  // becomes 0xFFFF0000.
  EXPECT_EQ(v[0].colour, 0xFFFF0000u);
  // 0.5 x 255 = 127.5, cut down to 127 = 0x7F; rounding up would give 0x80.
  EXPECT_EQ(v[1].colour, 0x7F000000u);
  EXPECT_EQ(v[0].x, 3.0f) << "no pixel offset";
  GR_Draw_ResetColour();
}

TEST_F(PrimitivesTest, BuiltPrimitiveKindOutOfRangeDrawsNothing) {
  ds_test::ConsoleRecorder console;
  for (int kind : {0, 7, -3}) {
    GR_Draw_PrimitiveBegin(kind, -1);
    // Six vertices make whole points, lines or triangles, so an empty record comes from the kind
    // and not from too few vertices.
    for (int i = 0; i < 6; ++i) GR_Draw_Vertex(float(i), 0);
    GR_Draw_PrimitiveEnd();
  }
  EXPECT_TRUE(Flushed().empty());
  ASSERT_EQ(console.RunnerLines().size(), 3u);
  EXPECT_EQ(console.RunnerLines()[2], "DRAW: [kind -3] is not a primitive kind; nothing drawn\n");
}

TEST_F(PrimitivesTest, IllegalTexturesAreRefusedWithoutBeingFollowed) {
  RuntimeErrorCapture errors;
  // Small, large and negative ids, and one in the page handle range that no entry was given. -2 is
  // refused although -1 is the ordinary way to ask for no texture.
  for (int32_t bad : {5, 16384, 0x7FFFFFF0, int32_t(kTexturePageHandleBase + 12345), -2}) {
    errors.Clear();
    GR_Draw_PrimitiveBegin(4, bad);
    ASSERT_EQ(errors.Texts().size(), 1u) << bad;
    EXPECT_EQ(errors.Last(), "Illegal texture supplied.") << bad;
    GR_Draw_VertexTexture(0, 0, 1, 1);
    GR_Draw_VertexTexture(1, 0, 1, 1);
    GR_Draw_VertexTexture(1, 1, 1, 1);
    GR_Draw_PrimitiveEnd();
  }
  const auto& draws = Flushed();
  // The refused begin still lets the vertices draw, untextured. Without this check the loop below
  // would pass on an empty record.
  ASSERT_FALSE(draws.empty());
  for (const RecordedDraw& draw : draws) EXPECT_FALSE(draw.textures[0]) << "the queue keeps no texture";
}

// A page handle maps texture coordinates through the entry's rectangle on its page.
TEST_F(PrimitivesTest, PageHandleMapsTextureCoordinates) {
  std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFF);
  const int32_t id = GR_Texture_CreateFromPixels(64, 32, pixels.data(), 64 * 32 * 4);
  ASSERT_TRUE(GR_Texture_Exists(id));
  CTexturePage entry{};
  entry.sourceX = 16;
  entry.sourceY = 8;
  entry.sourceWidth = 32;
  entry.sourceHeight = 16;
  entry.texture = static_cast<int16_t>(id);
  const int64_t handle = TexturePage_Handle(&entry);

  RuntimeErrorCapture errors;
  GR_Draw_PrimitiveBegin(4, static_cast<int32_t>(handle));
  EXPECT_TRUE(errors.Texts().empty());
  GR_Draw_VertexTexture(0, 0, 0, 0);
  GR_Draw_VertexTexture(1, 0, 1, 0);
  GR_Draw_VertexTextureColour(1, 1, 0.5f, 1, 0xFFFFFF, 1);
  GR_Draw_PrimitiveEnd();
  ASSERT_EQ(Flushed().size(), 1u);
  EXPECT_EQ(Device().Draws()[0].textures[0], GR_Texture_Get(id)->deviceTexture);
  const auto v = Vertices(Device().Draws()[0]);
  // The entry starts at (16, 8) and is 32 x 16 on a 64 x 32 texture. So u = 1 maps to (16 + 32) /
  // 64, u = 0.5 to (16 + 16) / 64 and v = 1 to (8 + 16) / 32.
  EXPECT_EQ(v[0].u, 16.0f / 64);
  EXPECT_EQ(v[0].v, 8.0f / 32);
  EXPECT_EQ(v[1].u, 48.0f / 64);
  EXPECT_EQ(v[2].u, 32.0f / 64);
  EXPECT_EQ(v[2].v, 24.0f / 32);
  // The entry is a local, so its handle is dropped before it goes out of scope. The batch is told
  // to forget the texture before the free, while its id can still be looked up.
  TexturePage_ForgetHandle(&entry);
  GR_Batch_ForgetTexture(GR_Texture_Get(id));
  GR_Texture_Free(id);
}

TEST_F(PrimitivesTest, ZeroLengthLinesAndArrowsDrawNothing) {
  GR_Draw_LineWidth(5, 5, 5, 5, 3);
  GR_Draw_Arrow(7, 7, 7, 7, 10);
  EXPECT_TRUE(Flushed().empty());
  GR_Draw_LineWidth(0, 0, 10, 0, 4);
  ASSERT_EQ(Flushed().size(), 1u);
  const auto v = Vertices(Device().Draws()[0]);
  ASSERT_EQ(v.size(), 4u);
  EXPECT_EQ(Device().Draws()[0].kind, PrimitiveKind::TriangleFan);
  // Half the width is 2 and the shape is shifted by 1 on both axes: (0, 0 + 2) becomes (1, 3), and
  // the opposite corner (10, 0 - 2) becomes (11, -1).
  EXPECT_EQ(v[0].x, 1.0f);
  EXPECT_EQ(v[0].y, 3.0f);
  EXPECT_EQ(v[2].x, 11.0f);
  EXPECT_EQ(v[2].y, -1.0f);
}

TEST_F(PrimitivesTest, RoundShapesIgnoreCornerOrderAndCutCorners) {
  GR_Draw_Ellipse(10, 20, 40, 30, false);
  GR_Draw_Ellipse(40, 30, 10, 20, false);
  GR_Draw_RoundRect(0, 0, 20, 10, 5, 5, true);
  GR_Draw_RoundRect(20, 10, 0, 0, 5, 5, true);
  ASSERT_EQ(Flushed().size(), 3u) << "the two ellipses share a draw call";
  const auto ellipses = Vertices(Device().Draws()[0]);
  ASSERT_EQ(ellipses.size(), 144u);
  // Each ellipse has 72 vertices, so vertex i of the first is matched with i + 72 of the second.
  for (size_t i = 0; i < 72; ++i) {
    EXPECT_EQ(ellipses[i].x, ellipses[i + 72].x) << i;
    EXPECT_EQ(ellipses[i].y, ellipses[i + 72].y) << i;
  }
  EXPECT_EQ(Device().Draws()[1].vertexBytes, Device().Draws()[2].vertexBytes);

  // Corners larger than the rectangle: the arcs span it whole.
  Device().ClearRecord();
  GR_Draw_RoundRectGeneral(0, 0, 20, 10, 500, 500, 0xFF000000u, 0xFF000000u, false);
  ASSERT_EQ(Flushed().size(), 1u);
  float minX = 1e9f, maxX = -1e9f;
  for (const auto& v : Vertices(Device().Draws()[0])) {
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
  }
  // The rectangle's 0 to 20 with the shift of 1; radii of 500 left uncut would reach far outside
  // it.
  EXPECT_NEAR(minX, 1.0f, 1e-4);
  EXPECT_NEAR(maxX, 21.0f, 1e-4);
}

// Health bar: the back, then the bar in a colour from the min -> mid -> max ramp.
TEST_F(PrimitivesTest, HealthbarAmountsAndDirections) {
  struct Row {
    float amount;
    int direction;
    size_t draws;    // fans drawn (back + bar)
    float barRight;  // right edge of the bar's first vertex row
    uint32_t barColour;
  };
  const uint32_t kMin = 0x0000FF, kMid = 0x00FFFF, kMax = 0x00FF00;
  // The amount is a percentage held to 0..100, so 150 draws like 100. The bar's right edge is its
  // share of the 100 pixels plus 1.01: 50 gives 51.01.
  const Row rows[] = {
      {-5, 0, 1, 0, 0},                   // only the back
      {150, 0, 2, 101.01f, 0xFF00FF00u},  // full bar in the max colour
      {50, 0, 2, 51.01f, 0xFFFFFF00u},    // half, in the mid colour
      {50, 7, 2, 51.01f, 0xFFFFFF00u},    // direction 7 behaves as 0
  };
  for (const Row& row : rows) {
    Device().ClearRecord();
    GR_Draw_Healthbar(0, 0, 100, 10, row.amount, 0x000000, kMin, kMid, kMax, row.direction, true, false);
    const auto& draws = Flushed();
    // Like fans never join: each rectangle is one draw call.
    ASSERT_EQ(draws.size(), row.draws) << row.amount;
    // With the back alone there is no second draw to read, and the row's edge and colour are
    // unused.
    if (row.draws < 2) continue;
    const auto bar = Vertices(draws[1]);
    EXPECT_NEAR(bar[1].x, row.barRight, 1e-4) << row.amount;
    EXPECT_EQ(bar[0].colour, row.barColour) << row.amount;
  }
}

TEST_F(PrimitivesTest, ClearTakesTheScriptColourWithAlpha) {
  GR_Draw_ClearAlpha(0x0000FF, 0.0f);
  GR_Draw_Clear(0xFF00FF00u);
  // No flush is needed here: clears are recorded without passing through the vertex batch.
  ASSERT_EQ(Device().Clears().size(), 2u);
  EXPECT_EQ(Device().Clears()[0].colour, 0x00FF0000u);
  // Red and blue are both 0 in this colour, so exchanging them leaves the value as it was given.
  EXPECT_EQ(Device().Clears()[1].colour, 0xFF00FF00u);
  EXPECT_EQ(Device().Clears()[1].flags, 7u);
  EXPECT_EQ(Device().Clears()[1].z, 1.0f);
}

}  // namespace
