// Reading pixels back on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a
// surface drawn into and read in part past its edge, single pixels through the built-ins, a saved
// part of the screen clipped at its left edge, and a render target too large to make. No OpenGL
// context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Function/Function_Graphics_Surface.h"
#include "Files/Graphics/PageImage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Platform/MemoryManager.h"
#include "Support/OpenGLFixture.h"
#include "Support/SaveAreaFixture.h"
#include "Support/ValueBuilders.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace read_back_test {

using value_test::Real;

constexpr uint32_t kOpaqueRed = 0xFF0000FFu;  // script colour with alpha on top

double Call(BuiltinFunctionBody body, std::vector<ScriptValue> args) {
  ScriptValue result = Real(0);
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  return result.real;
}

class ReadBackOnOpenGL : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    ASSERT_NE(m_gl.Start(64, 48), nullptr);
    ASSERT_TRUE(Start_Frame());
    m_clientSize = g_ClientSize;
    g_ClientSize = WindowExtent{64, 48};
  }
  void TearDown() override {
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    End_Frame(false);
    m_gl.Stop();
    g_ClientSize = m_clientSize;
    SaveAreaTest::TearDown();
  }

  // The screen saves read the client size; the device is made from it: put back for the next.
  WindowExtent m_clientSize{};
  OpenGLFixture m_gl;
};

TEST_F(ReadBackOnOpenGL, APartPastTheSurfaceEdgeReadsAsZero) {
  const int32_t id = GR_Surface_Create(100, 100, -1);
  ASSERT_GE(id, 0);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  GR_D3D_Clear(kOpaqueRed, 1.0f, 0, 1);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  uint32_t* pixels = GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(id)), 95, 95, 10, 10);
  ASSERT_NE(pixels, nullptr);
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      EXPECT_EQ(pixels[y * 10 + x], x < 5 && y < 5 ? 0xFFFF0000u : 0u) << x << "," << y;
    }
  }
  MEM_FREE(pixels);
  EXPECT_EQ(Call(F_SurfaceGetPixelExt, {Real(id), Real(3), Real(4)}), 4278190335.0);
  EXPECT_EQ(Call(F_SurfaceGetPixel, {Real(id), Real(3), Real(4)}), 255.0);
}

TEST_F(ReadBackOnOpenGL, ASavedScreenPartIsClippedAtTheLeftEdge) {
  GR_D3D_Clear(0xFF00FF00u, 1.0f, 0, 1);
  ScriptValue name = value_test::String("part.png");
  std::vector<ScriptValue> args = {name, Real(-10), Real(0), Real(50), Real(8)};
  ScriptValue result = Real(0);
  F_ScreenSavePart(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  ScriptValue_FreeToUndefined(&name);
  const std::string file = Read(Save("part.png"));
  PageImage image;
  std::string error;
  ASSERT_TRUE(PageImage_Decode(reinterpret_cast<const uint8_t*>(file.data()), static_cast<int64_t>(file.size()), &image,
                               &error))
      << error;
  EXPECT_EQ(image.width, 40);
  EXPECT_EQ(image.height, 8);
  EXPECT_EQ(image.pixels[0], 0xFF00FF00u);
}

TEST_F(ReadBackOnOpenGL, BuffersTakeAndGiveWholeSurfaces) {
  const int32_t id = GR_Surface_Create(2, 2, -1);
  ASSERT_TRUE(GR_Surface_SetTarget(0, id));
  GR_D3D_Clear(kOpaqueRed, 1.0f, 0, 1);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  IBuffer buffer(2 * 8 + 4, BUFFER_FIXED, 1);
  buffer.GetSurface(id, 0, 0, 4);  // rows 8 bytes, 4 bytes apart
  uint32_t words[5];
  std::memcpy(words, buffer.GetData(), sizeof words);
  EXPECT_EQ(words[0], 0xFFFF0000u);
  EXPECT_EQ(words[1], 0xFFFF0000u);
  EXPECT_EQ(words[2], 0u) << "the gap";
  EXPECT_EQ(words[3], 0xFFFF0000u);
  IBuffer tooSmall(15, BUFFER_FIXED, 1);
  tooSmall.GetSurface(id, 0, 0, 0);
  EXPECT_EQ(tooSmall.GetData()[0], 0) << "a surface that does not fit is not copied";

  const uint32_t blue[4] = {0xFF0000FFu, 0xFF0000FFu, 0xFF0000FFu, 0x800000FFu};
  IBuffer source(16, BUFFER_FIXED, 1);
  std::memcpy(source.GetData(), blue, sizeof blue);
  source.SetSurface(id, 0, 0);
  EXPECT_EQ(Call(F_SurfaceGetPixelExt, {Real(id), Real(1), Real(1)}), 0x80FF0000u);
}

TEST_F(ReadBackOnOpenGL, ATargetThatCannotBeMadeRemovesItsSurface) {
  const int32_t before = GR_Surface_Create(4, 4, -1);
  EXPECT_EQ(GR_Surface_Create(9000, 16, -1), -1);
  EXPECT_FALSE(GR_Surface_Exists(before + 1));
}

}  // namespace read_back_test
