// DXT textures on OpenGL (Mesa's software renderer behind SDL's offscreen driver): a DDS image
// keeps its blocks in GL's S3TC format and draws as its colours; under "-compresstextures" a
// PNG page becomes DXT5 and draws the same. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "Files/Graphics/TexturePage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Run/RunState.h"
#include "Platform/MemoryManager.h"
#include "Support/ImageFiles.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"

namespace {

constexpr int32_t kSurfaceSide = 16;

class DdsOnOpenGL : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(m_gl.Start(64, 48), nullptr);
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    g_RunOptions.compressTextures = false;
    GR_Surface_ClearStack();
    GR_Surface_FreeAll();
    GR_Texture_FreeAll();
    End_Frame(false);
    m_gl.Stop();
  }

  // Draws the texture at the top-left of a cleared surface and reads the surface back.
  std::vector<uint32_t> DrawnPixels(int32_t textureId) {
    const int32_t surface = GR_Surface_Create(kSurfaceSide, kSurfaceSide, -1);
    EXPECT_GE(surface, 0);
    EXPECT_TRUE(GR_Surface_SetTarget(0, surface));
    GR_D3D_Clear(0, 1.0f, 0, 1);
    EXPECT_TRUE(GR_Texture_Draw(textureId, 0, 0));
    EXPECT_TRUE(GR_Surface_ResetTarget());
    uint32_t* read =
        GR_D3D_ReadTexturePixels(GR_Texture_Get(GR_Surface_GetTexture(surface)), 0, 0, kSurfaceSide, kSurfaceSide);
    EXPECT_NE(read, nullptr);
    if (!read) return {};
    std::vector<uint32_t> pixels(read, read + kSurfaceSide * kSurfaceSide);
    MEM_FREE(read);
    return pixels;
  }

  OpenGLFixture m_gl;
};

// Each channel within 1 (the software renderer's S3TC decoding may round differently).
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 32; shift += 8) {
    const int d = static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255);
    if (d > 1 || d < -1) return false;
  }
  return true;
}

TEST_F(DdsOnOpenGL, ADdsImageDrawsThroughTheS3TCFormats) {
  // 8x8 DXT5: a top row of opaque green blocks and a bottom row of opaque blue ones.
  Bytes blocks;
  const auto block = [&blocks](uint16_t colour) {
    blocks.insert(blocks.end(), {255, 255, 0, 0, 0, 0, 0, 0});
    blocks.insert(blocks.end(), {static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8),
                                 static_cast<uint8_t>(colour), static_cast<uint8_t>(colour >> 8), 0, 0, 0, 0});
  };
  block(0x07E0);
  block(0x07E0);
  block(0x001F);
  block(0x001F);
  const Bytes dds = ImageFiles_Dds("DXT5", 8, 8, 1, blocks);
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromMemory(dds.data(), static_cast<int64_t>(dds.size()), &size, 0, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->format, TextureFormat_DXT5) << "the device took the blocks as they are";
  const int32_t id = GR_Texture_Attach(texture, 8, 8);
  ASSERT_GE(id, 0);
  const std::vector<uint32_t> pixels = DrawnPixels(id);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSurfaceSide * kSurfaceSide));
  for (int y = 0; y < kSurfaceSide; ++y) {
    for (int x = 0; x < kSurfaceSide; ++x) {
      const uint32_t want = x >= 8 || y >= 8 ? 0u : y < 4 ? 0xFF00FF00u : 0xFF0000FFu;
      EXPECT_TRUE(Near(pixels[y * kSurfaceSide + x], want))
          << x << "," << y << ": " << std::hex << pixels[y * kSurfaceSide + x];
    }
  }
}

TEST_F(DdsOnOpenGL, CompressedPagesDrawAsTheirPixels) {
  g_RunOptions.compressTextures = true;
  PngLayout layout{8, 8, 6, 8};
  for (int i = 0; i < 64; ++i) {
    const bool red = (i % 8) < 4;
    layout.samples.insert(layout.samples.end(),
                          {static_cast<uint8_t>(red ? 255 : 0), 0, static_cast<uint8_t>(red ? 0 : 255), 255});
  }
  const Bytes png = ImageFiles_Png(layout);
  const int32_t id = GR_Texture_CreateFromMemory(png.data(), static_cast<int64_t>(png.size()), 0, 0);
  ASSERT_GE(id, 0);
  EXPECT_EQ(GR_Texture_Get(id)->format, TextureFormat_DXT5);
  const std::vector<uint32_t> pixels = DrawnPixels(id);
  ASSERT_EQ(pixels.size(), static_cast<size_t>(kSurfaceSide * kSurfaceSide));
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      const uint32_t want = x < 4 ? 0xFFFF0000u : 0xFF0000FFu;
      EXPECT_TRUE(Near(pixels[y * kSurfaceSide + x], want))
          << x << "," << y << ": " << std::hex << pixels[y * kSurfaceSide + x];
    }
  }
}

}  // namespace
