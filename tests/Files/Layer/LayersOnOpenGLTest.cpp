// Sprites loaded at run time and a tilemap drawn on OpenGL (Mesa's software renderer behind SDL's
// offscreen driver): a strip added by sprite_add, its duplicate, and a 4 x 4 tilemap of a two-tile
// set, drawn at whole pixels with point filtering, read back equal to their source pixels. No
// OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Files/Background/Background.h"
#include "Files/Background/BackgroundTable.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/GPUState.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Graphics_API/View2D.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Layer/Layer.h"
#include "Files/Layer/LayerDraw.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Support/ImageFiles.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

constexpr int kScreen = 32;

// Pixel (x, y) of the 8 x 4 strip: every pixel its own opaque colour.
uint32_t StripPixel(int32_t x, int32_t y) {
  return 0xFF000000u | static_cast<uint32_t>(x * 30 + 10) << 16 | static_cast<uint32_t>(y * 50 + 20) << 8 | 0x80u;
}

Bytes StripPng() {
  PngLayout layout;
  layout.width = 8;
  layout.height = 4;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 8; ++x) {
      const uint32_t argb = StripPixel(x, y);
      for (int shift : {16, 8, 0, 24}) layout.samples.push_back(static_cast<uint8_t>(argb >> shift));
    }
  }
  return ImageFiles_Png(layout);
}

TEST(LayersOnOpenGL, LoadedSpritesTheirDuplicateAndATilemapShowTheirSourcePixels) {
  OpenGLFixture gl;
  IDevice* device = gl.Start(kScreen, kScreen);
  ASSERT_NE(device, nullptr);

  // The strip beside the program.
  TempFolder folder;
  LoadSave_ResetForTest();
  File_OverrideExecutablePathForTest(folder.At("runner").c_str());
  File_SetGameFilePath(folder.At("game.win").c_str());
  const Bytes png = StripPng();
  folder.Write("strip.png", std::string(png.begin(), png.end()));
  const int32_t loaded = Sprite_Add("strip.png", 2, false, false, false, true, 0, 0);
  ASSERT_GE(loaded, 0);
  const int32_t copy = Sprite_Duplicate(loaded);
  ASSERT_GE(copy, 0);

  // Image tiles 1 and 2 of 4 x 4 are the strip's two frames; image tile 0 stays empty.
  const int32_t set = Background_AddEmpty();
  CBackground& tiles = *Background_Data(set);
  std::vector<uint32_t> image;
  for (int32_t y = 0; y < 4; ++y)
    for (int32_t x = 0; x < 12; ++x) image.push_back(x < 4 ? 0u : StripPixel(x - 4, y));
  tiles.bitmap = std::make_unique<CBitmap32>(CBitmap32::FromPixels(image.data(), 12, 4));
  tiles.width = 12;
  tiles.height = 4;
  tiles.InitTexture();
  const int32_t words[kBackgroundTileWords] = {4, 4, 0, 0, 3, 1, 3};
  std::copy(std::begin(words), std::end(words), tiles.tileWords);
  const std::vector<uint32_t> table = {0, 1, 2};
  tiles.tileData = reinterpret_cast<const uint8_t*>(table.data());
  tiles.tileDataEntries = 3;
  std::vector<uint32_t> cells(16);
  for (int32_t i = 0; i < 16; ++i) cells[static_cast<size_t>(i)] = 1 + (i / 4 + i % 4) % 2;
  CLayerTilemapElement map;
  map.tileSet = set;
  map.width = map.height = 4;
  map.cells = cells.data();

  ASSERT_TRUE(Start_Frame());
  GR_D3D_SetViewport(0, 0, kScreen, kScreen);
  GR_D3D_SetView2D(0, 0, kScreen, kScreen, 0);
  GR_D3D_Clear(0xFF000000u, 1.0f, 0, 7);
  GPUState::SetSamplerState(0, 0, 1);
  GPUState::SetSamplerState(0, 1, 1);
  Sprite_Data(loaded)->DrawSimple(1, 0, 0);
  Sprite_Data(copy)->DrawSimple(0, 8, 0);
  Tilemap_Draw(&map, 16, 16, nullptr);
  GraphicsFlush();
  std::vector<uint32_t> actual(kScreen * kScreen, 0xDEADBEEF);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kScreen, kScreen}, actual.data()),
            DeviceResult::Ok);
  End_Frame(false);

  const auto at = [&](int32_t x, int32_t y) { return actual[static_cast<size_t>(y * kScreen + x)]; };
  int wrong = 0;
  for (int32_t y = 0; y < 4; ++y) {
    for (int32_t x = 0; x < 4; ++x) {
      wrong += at(x, y) != StripPixel(4 + x, y);
      wrong += at(8 + x, y) != StripPixel(x, y);
    }
  }
  for (int32_t y = 0; y < 16; ++y) {
    for (int32_t x = 0; x < 16; ++x) {
      const uint32_t tile = cells[static_cast<size_t>(y / 4 * 4 + x / 4)];
      wrong += at(16 + x, 16 + y) != StripPixel(static_cast<int32_t>(tile - 1) * 4 + x % 4, y % 4);
    }
  }
  EXPECT_EQ(wrong, 0) << "sprite pixel (0, 0): " << std::hex << at(0, 0) << " tile pixel: " << at(16, 16);
  EXPECT_EQ(at(4, 0), 0xFF000000u) << "nothing drawn beside the frame";

  Sprite_FreeAll();
  Background_FreeAll();
  File_SetGameFilePath(nullptr);
  File_OverrideExecutablePathForTest(nullptr);
  LoadSave_ResetForTest();
}

}  // namespace
