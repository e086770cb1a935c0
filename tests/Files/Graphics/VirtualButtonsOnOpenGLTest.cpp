// The virtual buttons drawn for real: Mesa's software renderer behind SDL's offscreen driver. A
// 640 x 480 window with a 320 x 240 GUI shows a visible button at (10, 20) of 30 x 40 GUI pixels
// as white exactly over window pixels x 20-79, y 40-119, on a black frame. No OpenGL context is a
// failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/DisplayGUI.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/IO_State.h"
#include "Files/IO/VirtualButtons.h"
#include "Support/OpenGLFixture.h"
#include "Win32/Window.h"
#include "host/gpu/Device.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;

TEST(VirtualButtonsOnOpenGL, AVisibleButtonIsWhiteExactlyOverItsWindowRectangle) {
  OpenGLFixture gl;
  IDevice* device = gl.Start(kScreenWidth, kScreenHeight);
  ASSERT_NE(device, nullptr);
  ASSERT_EQ(WindowSize.width, kScreenWidth);
  ASSERT_EQ(WindowSize.height, kScreenHeight);

  IO_AllocVirtualButtonTable();
  VirtualButton* const b = IO_AllocVirtualButton();
  ASSERT_NE(b, nullptr);
  *b = VirtualButton{VIRTUAL_BUTTON_IN_USE | VIRTUAL_BUTTON_VISIBLE, b->index, 10, 20, 40, 60, 30, 40, 0, 0, 65, 0};
  g_DisplayGUI.width = 320;
  g_DisplayGUI.height = 240;

  ASSERT_TRUE(Start_Frame());
  GR_D3D_Clear(0xFF000000, 1.0f, 0, 7);
  IO_DrawVirtualButtons();
  GraphicsFlush();
  std::vector<uint32_t> pixels(kScreenWidth * kScreenHeight, 0xDEADBEEF);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kScreenWidth, kScreenHeight}, pixels.data()),
            DeviceResult::Ok);
  End_Frame(false);

  int wrong = 0;
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const bool inside = x >= 20 && x <= 79 && y >= 40 && y <= 119;
      const uint32_t rgb = pixels[size_t(y) * kScreenWidth + x] & 0xFFFFFFu;
      if (rgb != (inside ? 0xFFFFFFu : 0u)) {
        if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex << rgb;
      }
    }
  }
  EXPECT_EQ(wrong, 0);

  Display_ResetGUIState();
  IO_FreeVirtualButtonTable();
}

}  // namespace
