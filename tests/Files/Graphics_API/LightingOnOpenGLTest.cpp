// Fixed-function lighting on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a
// block face lit by the ambient colour and a directional or point light reads the sum of the
// terms, and with lighting off its plain colour; on a real X server (the test's own Xvfb) the lit
// frame is saved as a screenshot. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Model3D.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics/PngFile.h"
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
#include "Support/GoldenImage.h"
#include "Support/OpenGLFixture.h"
#include "Support/ProgramRun.h"
#include "Support/XvfbServer.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"
#include "host/window/sdl/SdlVideo.h"
#include "tools/RunSupport/TempFolder.h"

namespace lighting_gl_test {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;

class LightingOnOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_gl.Start(kWidth, kHeight), nullptr);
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
    m_gl.Stop();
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

  OpenGLFixture m_gl;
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

// The lit block of AmbientAndLightsAddUpOnTheFace drawn straight into the back buffer of a GL
// device on the X server named by DISPLAY, read back and written as a PNG file to the path in
// LIGHTING_SCREENSHOT. Run only by the test below, in a process of its own: SDL chooses its video
// driver once a process, and the other tests here have chosen the offscreen one.
TEST(LightingUnderXvfb, DISABLED_DrawTheLitFrameAndSaveIt) {
  const char* const path = std::getenv("LIGHTING_SCREENSHOT");
  ASSERT_NE(path, nullptr);
  g_ClientSize = WindowExtent{kWidth, kHeight};
  OpenGLFixture gl;
  ASSERT_NE(gl.Start(kWidth, kHeight, 0, OpenGLVideo::Display), nullptr);
  ASSERT_FALSE(SdlVideo_ShowsNobody()) << "the device is not on the X server";
  ASSERT_TRUE(Start_Frame());
  GR_Light_Reset();
  GR_Draw_SetColour(0xFFFFFF);
  GR_Draw_SetAlpha(1);
  GR_Light_DefineAmbient(0x404040);
  GR_Light_DefineDirection(0, 0, 0, 1, 0x000080);
  GR_Light_Enable(0, true);
  GR_Light_SetLighting(true);
  GR_D3D_Clear(0, 1.0f, 0, 7);
  GR_3D_SetMode(true);
  GR_3D_SetProjectionOrtho(0, 0, kWidth, kHeight, 0);
  GR_3D_DrawBlock(16, 12, 10, 48, 36, 20, -1, 1, 1);
  GR_3D_SetMode(false);
  GraphicsFlush();
  int32_t width = kWidth, height = kHeight;
  uint32_t* read = GR_D3D_ReadScreenPixels(kWidth, kHeight, 0, 0, &width, &height);
  ASSERT_NE(read, nullptr);
  const std::vector<uint32_t> frame(read, read + size_t(width) * size_t(height));
  MEM_FREE(read);
  EXPECT_TRUE(PngFile_Write(path, GoldenImage_Rgba(frame).data(), width, height));
  EXPECT_TRUE(End_Frame(true));
  GR_Light_SetLighting(false);
  GR_Light_Reset();
}

TEST(LightingUnderXvfb, TheLitFrameIsSavedAsAScreenshotThatReadsBack) {
  CXvfbServer server;
  ASSERT_TRUE(server.Start(320, 240)) << server.Error();
  const TempFolder folder;
  const std::string png = folder.At("lit-block.png");
  // SDL's X11 driver leaves a D-Bus connection's buffer behind at exit; every other leak counts.
  folder.Write("leaks.supp", "leak:libdbus-1.so\n");
  const std::string leaks = "suppressions=" + folder.At("leaks.supp");
  ProgramRunSetup setup;
  setup.arguments = {"--gtest_also_run_disabled_tests",
                     "--gtest_filter=LightingUnderXvfb.DISABLED_DrawTheLitFrameAndSaveIt"};
  setup.environment = {{"DISPLAY", server.Display().c_str()},
                       {"SDL_VIDEODRIVER", "x11"},
                       {"LIBGL_ALWAYS_SOFTWARE", "1"},
                       {"LIGHTING_SCREENSHOT", png.c_str()},
                       {"LSAN_OPTIONS", leaks.c_str()}};
  const ProgramRunResult run = RunProgram(std::filesystem::read_symlink("/proc/self/exe").string(), setup);
  ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
  ASSERT_NE(run.out.find("[  PASSED  ] 1 test"), std::string::npos) << run.out;

  const std::string bytes = TempFolder::Read(png);
  ASSERT_NE(bytes, "<missing>") << "no screenshot";
  PageImage image;
  std::string error;
  ASSERT_TRUE(PageImage_Decode(reinterpret_cast<const uint8_t*>(bytes.data()), int64_t(bytes.size()), &image, &error))
      << error;
  ASSERT_EQ(image.width, kWidth);
  ASSERT_EQ(image.height, kHeight);
  EXPECT_PIXEL(image.pixels[size_t(kHeight / 2 * kWidth + kWidth / 2)], 192, 64, 64);
  EXPECT_PIXEL(image.pixels[0], 0, 0, 0);  // the cleared screen around the block
}

}  // namespace lighting_gl_test
