// A file font's glyph cache on OpenGL (Mesa's software renderer behind SDL's offscreen driver):
// a glyph drawn early in a frame keeps its image although its cell is given to another glyph
// later in the same frame. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Font/Font.h"
#include "Files/Font/FontTable.h"
#include "Files/Font/GlyphCache.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"

namespace {

constexpr int32_t kWidth = 160, kHeight = 140;

// One frame: a cleared screen, 'A' at (10, 10), then `others` (drawn off the screen); the back
// buffer read back.
std::vector<uint32_t> Frame(CFontOZ& font, const std::u16string& others) {
  EXPECT_TRUE(Start_Frame());
  GR_Draw_Clear(0x000000);
  font.DrawString(10, 10, reinterpret_cast<const uint16_t*>(u"A"), 0xFFFFFF, 1);
  font.DrawString(1000, 1000, reinterpret_cast<const uint16_t*>(others.c_str()), 0xFFFFFF, 1);
  GraphicsFlush();
  std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
  IDevice* const device = GR_D3D_Device();
  EXPECT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, pixels.data()),
            DeviceResult::Ok);
  End_Frame(false);
  return pixels;
}

TEST(FileFontOnOpenGL, AGlyphKeepsItsImageWhenItsCellIsRetakenInTheSameFrame) {
  OpenGLFixture gl;
  ASSERT_NE(gl.Start(kWidth, kHeight), nullptr);
  LoadSave_ResetForTest();
  LoadSave_AddToWhitelist(WHITELIST_READ, "/usr/share/fonts/truetype/dejavu/", true);
  Font_Init();
  CFontOZ& font = *Font_Data(Font_Add("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 100, false, false, 32, 127));
  ASSERT_NE(font.GlyphCache(), nullptr);

  const std::vector<uint32_t> alone = Frame(font, u"");
  int32_t lit = 0;
  for (const uint32_t p : alone) lit += (p & 0xFFFFFF) != 0;
  EXPECT_GT(lit, 500) << "'A' is drawn";

  // Every other cell, then the one 'A' holds, go to other characters after 'A' is queued.
  std::u16string others;
  for (int32_t i = 0; i < font.GlyphCache()->CellCount(); ++i)
    others += static_cast<char16_t>(0x0410 + i);  // Cyrillic letters
  const std::vector<uint32_t> crowded = Frame(font, others);
  EXPECT_EQ(font.FindGlyph('A')->x, -1) << "'A' lost its cell in that frame";
  int32_t differing = 0;
  for (size_t i = 0; i < alone.size(); ++i) differing += alone[i] != crowded[i];
  EXPECT_EQ(differing, 0);

  Font_FreeAll();
  LoadSave_ResetForTest();
}

}  // namespace
