// Texture filtering on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a black and
// a white texel stretched across a surface blend through greys with interpolation on and stay two
// colours with it off, as the script built-ins set it. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Support/OpenGLFixture.h"
#include "Support/ValueBuilders.h"
#include "host/gpu/Device.h"

namespace {

using value_test::Real;

constexpr int32_t kStretchWidth = 64;
constexpr int32_t kStretchHeight = 2;

void SetSwitch(BuiltinFunctionBody body, double on) {
  std::vector<ScriptValue> args = {Real(on)};
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
}

class FilteringOnOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_gl.Start(64, 48), nullptr);
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    GR_Texture_FreeAll();
    End_Frame(false);
    m_gl.Stop();
  }

  // The 2 x 1 texture (black, white) stretched over a cleared kStretchWidth x kStretchHeight surface; the top
  // row read back as 0xAARRGGBB.
  std::vector<uint32_t> StretchedRow(int32_t textureId) {
    const int32_t surface = GR_Surface_Create(kStretchWidth, kStretchHeight, -1);
    EXPECT_GE(surface, 0);
    EXPECT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(0, 1.0f, 0, 1);
    EXPECT_TRUE(GR_Texture_DrawPart(textureId, 0, 0, 2, 1, 0, 0, kStretchWidth / 2.0f, kStretchHeight, 0, 0xFFFFFF, 1));
    EXPECT_TRUE(GR_Surface_ResetTarget());
    uint32_t* read = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, kStretchWidth, 1);
    EXPECT_NE(read, nullptr);
    if (!read) return {};
    std::vector<uint32_t> row(read, read + kStretchWidth);
    MEM_FREE(read);
    GR_Surface_Free(surface, true);
    return row;
  }

  OpenGLFixture m_gl;
};

TEST_F(FilteringOnOpenGL, InterpolationBlendsTheTexelsAndPointFilteringKeepsThem) {
  const uint32_t texels[2] = {0xFF000000u, 0xFFFFFFFFu};
  const int32_t id = GR_Texture_CreateFromPixels(2, 1, texels, sizeof texels);
  ASSERT_GE(id, 0);
  SetSwitch(F_TextureSetRepeat, 0);  // clamped, so the ends do not pick up the other texel

  SetSwitch(F_TextureSetInterpolation, 1);
  std::vector<uint32_t> row = StretchedRow(id);
  ASSERT_EQ(row.size(), static_cast<size_t>(kStretchWidth));
  int greys = 0;
  for (const uint32_t pixel : row) {
    const uint32_t green = (pixel >> 8) & 0xFF;
    if (green > 8 && green < 247) ++greys;
  }
  EXPECT_GE(greys, kStretchWidth / 4) << "linear filtering shades between the two texels";
  EXPECT_EQ(row.front(), 0xFF000000u);
  EXPECT_EQ(row.back(), 0xFFFFFFFFu);

  SetSwitch(F_TextureSetInterpolation, 0);
  row = StretchedRow(id);
  ASSERT_EQ(row.size(), static_cast<size_t>(kStretchWidth));
  for (int x = 0; x < kStretchWidth; ++x) {
    EXPECT_EQ(row[x], x < kStretchWidth / 2 ? 0xFF000000u : 0xFFFFFFFFu) << "point filtering at " << x;
  }
}

}  // namespace
