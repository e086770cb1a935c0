// The debug overlay drawn for real: Mesa's software renderer behind SDL's offscreen driver. The
// banner, the menu and CLOSE are drawn over a white frame and read back: the bar darkens the top
// 100 rows and the debug font's white letters show at their places. No OpenGL context is a
// failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/DebugOverlay.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/EmbeddedImageData.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/RunState.h"
#include "Support/OpenGLFixture.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

struct Frame {
  std::vector<uint32_t> pixels = std::vector<uint32_t>(kWidth * kHeight, 0xDEADBEEF);
  int Grey(int x, int y) const { return static_cast<int>((pixels[y * kWidth + x] >> 8) & 0xFF); }
  // Pixels of the rectangle brighter than the bar can be: the letters' ink.
  int Lit(int x0, int y0, int x1, int y1) const {
    int lit = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) lit += Grey(x, y) > 200;
    return lit;
  }
};

TEST(DebugOverlayOnOpenGL, BannerMenuAndCloseShowInTheDebugFont) {
  GR_RegisterEmbeddedImages(g_EmbeddedImageTable, g_EmbeddedImageTableSize);
  DebugOverlay_Reset();
  OpenGLFixture gl;
  IDevice* device = gl.Start(kWidth, kHeight);
  ASSERT_NE(device, nullptr);
  const WindowExtent previousDefault = g_DefaultWindowSize;
  g_DefaultWindowSize = WindowExtent{kWidth, kHeight};
  g_RunOptions.debugOverlayFlags = kOverlayBanner | kOverlayMenu;

  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(0xFFFFFFFF, 1.0f, 0, 7);
  DebugOverlay_EndFrame();
  GraphicsFlush();
  Frame frame;
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, frame.pixels.data()),
            DeviceResult::Ok);
  End_Frame(false);

  EXPECT_NEAR(frame.Grey(2, 99), 63, 2) << "white under the bar of alpha 0xC0";
  EXPECT_EQ(frame.Grey(2, 100), 255) << "the bar ends at row 100";
  EXPECT_GT(frame.Lit(kWidth - 80, 80, kWidth - 16, 95), 20) << "CLOSE";
  EXPECT_GT(frame.Lit(10, 10, 110, 25), 20) << "FPS : OFF";
  EXPECT_GT(frame.Lit(10, 30, 130, 45), 20) << "AUDIO : OFF";
  EXPECT_GT(frame.Lit(0, 40, kWidth, 53), 40) << "the banner line";
  EXPECT_EQ(frame.Lit(0, 56, kWidth, 78), 0) << "no game is loaded: no game line";

  g_RunOptions.debugOverlayFlags = 0;
  g_DefaultWindowSize = previousDefault;
  DebugOverlay_Reset();
  GR_RegisterEmbeddedImages(nullptr, 0);
}

}  // namespace
