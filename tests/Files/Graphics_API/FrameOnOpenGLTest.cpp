// One whole frame on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a tiled
// background, tiles, sprites plain, scaled, turned, tinted, with alpha, a part and a stretch,
// and a surface drawn into and then drawn turned. The back buffer is read back and compared with
// the project's golden picture: channels within 2, at most 0.1 % of the pixels beyond. A mismatch
// writes the frame and a difference image beside the test program. With GOLDEN_UPDATE=1 the
// golden picture is written instead (look at it before committing it). No OpenGL context is a
// failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/Sprite/Sprite.h"
#include "Support/GoldenImage.h"
#include "Support/OpenGLFixture.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace {

constexpr int kWidth = 256;
constexpr int kHeight = 192;

// A 16 x 16 picture: an opaque arrow pointing right on a transparent ground, its tip yellow.
std::unique_ptr<CBitmap32> Arrow() {
  std::vector<uint32_t> pixels(16 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      const bool shaft = y >= 6 && y <= 9 && x < 9;
      const bool head = x >= 9 && std::abs(y - 7.5) <= (15 - x) * 0.9;
      if (shaft) pixels[y * 16 + x] = 0xFF2060E0u;
      if (head) pixels[y * 16 + x] = x >= 13 ? 0xFFFFE000u : 0xFFE03020u;
    }
  }
  return std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), 16, 16));
}

// Draws the whole scene into the current frame.
void DrawScene(const CSprite& arrow, const CBackground& ground, const CBackground& tiles, int32_t surface) {
  ground.DrawTiled(0, 0, 1, 1, true, true, 0, 0, kWidth, kHeight, 0xFFFFFF, 1);
  tiles.DrawPart(0, 0, 16, 16, 16, 144, 1, 1, 0xFFFFFF, 1);
  tiles.DrawPart(16, 0, 16, 16, 32, 144, 1, 1, 0xFFFFFF, 1);
  tiles.DrawPart(0, 0, 32, 16, 48, 160, 1, 1, 0xFFFFFF, 1);
  arrow.DrawSimple(0, 24, 24);
  arrow.Draw(0, 72, 24, 2, 2, 0, 0xFFFFFF, 1);
  arrow.Draw(0, 128, 32, 1.5f, 1.5f, 45, 0xFFFFFF, 1);
  arrow.Draw(0, 176, 24, 1, 1, 0, 0x00FF00, 1);
  arrow.Draw(0, 216, 24, 2, 2, 0, 0xFFFFFF, 0.5f);
  arrow.DrawPart(0, 8, 0, 8, 16, 24, 72, 2, 2, 0xFFFFFF, 1);
  arrow.DrawStretched(0, 64, 72, 48, 24, 0xFFFFFF, 1);

  ASSERT_TRUE(GR_Surface_SetTarget(0, surface));
  GR_D3D_Clear(0xFF402010u, 1.0f, 0, 1);
  arrow.DrawSimple(0, 16, 16);
  arrow.Draw(0, 16, 24, 0.5f, 0.5f, 90, 0xFFFFFF, 1);
  ASSERT_TRUE(GR_Surface_ResetTarget());
  GR_Surface_DrawExt(surface, 176, 96, 1.5f, 1.5f, 30, 0xFFFFFF, 1);
}

std::string GoldenPath() { return std::string(GOLDEN_DIR) + "/frame.png"; }

TEST(FrameOnOpenGL, TheSceneMatchesTheGoldenPicture) {
  OpenGLFixture gl;
  IDevice* device = gl.Start(kWidth, kHeight);
  ASSERT_NE(device, nullptr);

  {
    CSprite arrow;
    std::vector<std::unique_ptr<CBitmap32>> frames;
    frames.push_back(Arrow());
    ASSERT_TRUE(arrow.SetFrameBitmaps(std::move(frames)));
    arrow.xOrigin = arrow.yOrigin = 8;
    arrow.ComputeBounds();
    CBackground ground;
    ground.CreateGradient(32, 32, 0x603010, 0xC08040, 3, false);
    CBackground tiles;
    tiles.CreateGradient(32, 16, 0x20A020, 0x105010, 0, false);
    const int32_t surface = GR_Surface_Create(32, 32, -1);
    ASSERT_GE(surface, 0);

    ASSERT_TRUE(Start_Frame());
    GR_D3D_SetView2D(0, 0, kWidth, kHeight, 0);
    GR_D3D_Clear(0xFF000000u, 1.0f, 0, 1);
    DrawScene(arrow, ground, tiles, surface);
    GraphicsFlush();
    std::vector<uint32_t> frame(kWidth * kHeight, 0);
    ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, frame.data()),
              DeviceResult::Ok);
    End_Frame(false);
    GR_Surface_FreeAll();

    ExpectMatchesGolden(frame, kWidth, kHeight, GoldenPath(), "frame");
  }
}

}  // namespace
