// Fixed-function lighting on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a
// block face lit by the ambient colour and a directional or point light reads the sum of the
// terms, and with lighting off its plain colour. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Lights.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Primitive3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "host/gpu/Device.h"

namespace lighting_gl_test {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

class LightingOnOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    std::unique_ptr<IGraphicsSystem> system = GPU_CreateSystemNamed("gl");
    ASSERT_NE(system, nullptr) << "SDL video with OpenGL could not start";
    GR_D3D_UseSystem(std::move(system));
    ASSERT_TRUE(GR_D3D_Init(nullptr, kWidth, kHeight, 0)) << "no OpenGL device";
    ASSERT_STREQ(GR_D3D_Device()->BackendName(), "gl");
    ASSERT_TRUE(Start_Frame());
    GR_Light_Reset();
    GR_Draw_SetColour(0xFFFFFF);
    GR_Draw_SetAlpha(1);
  }
  void TearDown() override {
    GR_Light_SetLighting(false);
    GR_Light_Reset();
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    GR_Texture_FreeAll();
    End_Frame(false);
    GR_D3D_Shutdown();
    GR_3D_Reset();
  }

  // The whole view after `draw` under an orthographic 3D projection, as 0xAARRGGBB rows.
  template <typename Draw>
  std::vector<uint32_t> Frame(Draw draw) {
    const int32_t surface = GR_Surface_Create(kWidth, kHeight, -1);
    EXPECT_GE(surface, 0);
    EXPECT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(0, 1.0f, 0, 7);
    GR_3D_SetMode(true);
    GR_3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
    draw();
    GR_3D_SetMode(false);
    EXPECT_TRUE(GR_Surface_ResetTarget());
    uint32_t* read = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, kWidth, kHeight);
    EXPECT_NE(read, nullptr);
    if (!read) return {};
    std::vector<uint32_t> pixels(read, read + kWidth * kHeight);
    MEM_FREE(read);
    GR_Surface_Free(surface, true);
    return pixels;
  }

  // The centre pixel of a block whose near face (normal (0, 0, -1)) fills the middle of the view.
  uint32_t BlockFace() {
    const std::vector<uint32_t> pixels = Frame([] { GR_3D_DrawBlock(16, 12, 10, 48, 36, 20, -1, 1, 1); });
    return pixels.empty() ? 0 : pixels[size_t(kHeight / 2 * kWidth + kWidth / 2)];
  }
};

#define EXPECT_PIXEL(pixel, r, g, b) \
  do {                               \
    SCOPED_TRACE(#pixel);            \
    ExpectNear(pixel, r, g, b);      \
  } while (0)

void ExpectNear(uint32_t pixel, int red, int green, int blue) {
  const int r = int((pixel >> 16) & 0xFF), g = int((pixel >> 8) & 0xFF), b = int(pixel & 0xFF);
  EXPECT_NEAR(r, red, 1) << std::hex << pixel;
  EXPECT_NEAR(g, green, 1) << std::hex << pixel;
  EXPECT_NEAR(b, blue, 1) << std::hex << pixel;
}

TEST_F(LightingOnOpenGL, AmbientAndLightsAddUpOnTheFace) {
  GR_Light_DefineAmbient(0x404040);
  GR_Light_DefineDirection(0, 0, 0, 1, 0x000080);  // red 0x80, shining straight at the face
  GR_Light_Enable(0, true);
  EXPECT_PIXEL(BlockFace(), 255, 255, 255);  // lighting off: the vertex colour
  GR_Light_SetLighting(true);
  EXPECT_PIXEL(BlockFace(), 192, 64, 64);

  GR_Light_Enable(0, false);
  GR_Light_DefinePoint(1, 32, 24, -10, 5, 0xFFFFFF);  // its range ends 15 before the face
  GR_Light_Enable(1, true);
  EXPECT_PIXEL(BlockFace(), 64, 64, 64);
  // Lit per vertex: every corner is sqrt(16² + 12² + 20²) = 28.28 from the light, at cos 20 / 28.28,
  // attenuated by 1 / (1 + 28.28 / 100): 64 + 255 * 0.7071 / 1.2828 = 204.6 across the face.
  GR_Light_DefinePoint(1, 32, 24, -10, 100, 0xFFFFFF);
  EXPECT_PIXEL(BlockFace(), 205, 205, 205);
}

// A model of the block, drawn from its static buffers and moved by its draw position, covers the
// same pixels in the same colours as the block drawn straight, lit or not.
TEST_F(LightingOnOpenGL, AModelOfTheBlockMatchesTheBlock) {
  const int32_t model = Model3D_Create();
  const float block[8] = {0, 0, 0, 32, 24, 10, 1, 1};
  Model3D_AddCommand(model, 10, block, 8);
  GR_Light_DefineAmbient(0x404040);
  GR_Light_DefineDirection(0, 0, 0, 1, 0x000080);
  GR_Light_Enable(0, true);
  for (const bool lit : {false, true}) {
    GR_Light_SetLighting(lit);
    const std::vector<uint32_t> straight = Frame([] { GR_3D_DrawBlock(16, 12, 10, 48, 36, 20, -1, 1, 1); });
    const std::vector<uint32_t> drawn = Frame([&] { Model3D_Draw(model, 16, 12, 10, -1); });
    ASSERT_EQ(straight.size(), size_t(kWidth * kHeight));
    EXPECT_EQ(drawn, straight) << "lit " << lit;
    EXPECT_NE(straight[size_t(kHeight / 2 * kWidth + kWidth / 2)], 0u);
  }
  Model3D_DestroyAll();
}

}  // namespace lighting_gl_test
