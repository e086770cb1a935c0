// Textures from image data and creation on demand, on the recording device: "RAW " blocks
// converted into the texture's own pixels (the data left as it was), PNG pages sized first and
// made at their first bind, flushed and made again; the table's failures and flush.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "Files/Graphics/DdsImage.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Files/Platform/Bitmap32.h"
#include "Files/Run/RunState.h"
#include "Support/ImageFiles.h"
#include "Support/LogCapture.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

// Small RAW, PNG and DDS images are built in memory, given to the texture loader and read back
// from the recording device. A RAW block is the tag, then width, height and kind as little-endian
// 32-bit words, then the pixels. Most cases turn on how a texture is made: at once the device
// texture exists when the call returns, while on demand it appears at the first bind, can be
// flushed and is made again. The on-demand switch and the compression option are global, so both
// are put back after use.
Bytes RawBlock(uint32_t width, uint32_t height, uint32_t kind, const Bytes& pixels) {
  Bytes block = {'R', 'A', 'W', ' '};
  for (const uint32_t word : {width, height, kind}) {
    for (int i = 0; i < 4; ++i) block.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  block.insert(block.end(), pixels.begin(), pixels.end());
  return block;
}

class TexturesFromDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = Recording_CreateGraphicsSystem();
    DeviceCaps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = 4096;
    caps.simultaneousRenderTargets = 1;
    system->SetCaps(caps);
    GR_D3D_UseSystem(std::move(system));
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    // The checked cast gives null if the device is of another type, and the assertion then stops
    // the test before anything uses it.
    m_device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
    ASSERT_NE(m_device, nullptr);
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    GR_Texture_FreeAll();
    // Switched off again because the flag is global; the next test would otherwise start in
    // on-demand mode.
    GR_D3D_SetCreateOnDemand(false);
    End_Frame(false);
    GR_D3D_Shutdown();
  }

  // Reads a one-pixel rectangle, whose right and bottom edges are exclusive, from level 0. The
  // texture must already have its device texture, so on-demand textures are bound first. The value
  // starts at 0.
  uint32_t DevicePixel(Texture* texture, int32_t x, int32_t y) {
    uint32_t pixel = 0;
    m_device->ReadPixels(m_device->GetSurfaceLevel(texture->deviceTexture, 0), DeviceRect{x, y, x + 1, y + 1}, &pixel);
    return pixel;
  }

  // Borrowed from the graphics layer in SetUp; not to be used once the device has been shut down.
  CRecordingDevice* m_device = nullptr;
};

TEST_F(TexturesFromDataTest, OnDemandPixelsKeepTheirSize) {
  GR_D3D_SetCreateOnDemand(true);
  // Neither side is a power of two. Made at once, an image of this size is padded to 128 by 64; on
  // demand it stays at 100 by 60.
  std::vector<uint32_t> pixels(100 * 60, 0xFF112233u);
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromPixels(pixels.data(), 100, 60, &size);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(size.width, 100);
  EXPECT_EQ(size.height, 60);
  // The first bind makes the device texture. The last pixel, 99, 59, is read because a wrong row
  // length would most likely show there.
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  EXPECT_EQ(DevicePixel(texture, 99, 59), 0xFF112233u);
  GR_D3D_FreeTexture(texture);
}

TEST_F(TexturesFromDataTest, RawBlocksAreConvertedIntoTheTexturesOwnPixels) {
  // Both modes must store the same converted pixels, so the whole check runs once for each.
  for (const bool onDemand : {false, true}) {
    GR_D3D_SetCreateOnDemand(onDemand);
    const Bytes kind0 = RawBlock(1, 1, 0, {10, 20, 30, 40});
    const Bytes kind1 = RawBlock(1, 1, 1, {0x34, 0x12});
    // Copies to compare with later; a conversion done in place would change the caller's bytes.
    const Bytes kind0Before = kind0, kind1Before = kind1;
    TextureSize size;
    Texture* first = GR_D3D_CreateTextureFromMemory(kind0.data(), static_cast<int64_t>(kind0.size()), &size, 6, 0);
    Texture* second = GR_D3D_CreateTextureFromMemory(kind1.data(), static_cast<int64_t>(kind1.size()), &size, 6, 0);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(first->format, TextureFormat_A8R8G8B8);
    // Kind 0 swaps the first and third bytes, so 10, 20, 30, 40 becomes 30, 20, 10, 40. Read as
    // one little-endian word that is 0x280A141E, the value expected from the device below.
    EXPECT_EQ(std::vector<uint8_t>(first->pixels, first->pixels + 4), (std::vector<uint8_t>{30, 20, 10, 40}));
    uint32_t widened = 0;
    std::memcpy(&widened, second->pixels, 4);
    // The bytes 0x34, 0x12 form 0x1234. Its four-bit fields come out in the order 4, 3, 2, 1, and
    // each is doubled to fill a byte: 4 gives 0x44, 3 gives 0x33.
    EXPECT_EQ(widened, 0x44332211u) << "A4R4G4B4 0x4321, widened";
    EXPECT_EQ(kind0, kind0Before) << "the game data keeps its bytes";
    EXPECT_EQ(kind1, kind1Before);
    // In the on-demand round this bind is what creates the device texture that the next lines
    // read.
    GR_D3D_SetTexture(0, first);
    ASSERT_TRUE(first->deviceTexture);
    EXPECT_EQ(DevicePixel(first, 0, 0), 0x280A141Eu);
    GR_D3D_FreeTexture(first);
    GR_D3D_FreeTexture(second);
  }
}

TEST_F(TexturesFromDataTest, BrokenRawBlocksGiveNoTexture) {
  RunnerLogCapture log;
  // The head of the texture list is kept, as a record added by a failed load and not removed would
  // change it.
  Texture* const newest = GR_D3D_TextureList();
  const Bytes kind2 = RawBlock(1, 1, 2, {1, 2, 3, 4});
  // A 2 by 2 block of kind 0 needs 16 bytes of pixels and gets 15.
  const Bytes shortBlock = RawBlock(2, 2, 0, Bytes(15, 0));
  // 0x10000 times 0x10000 is 2^32, which wraps to 0 in 32 bits. A size check done in 32 bits would
  // then accept these 4 bytes.
  const Bytes huge = RawBlock(0x10000, 0x10000, 0, Bytes(4, 0));
  for (const Bytes* block : {&kind2, &shortBlock, &huge}) {
    TextureSize size;
    EXPECT_EQ(GR_D3D_CreateTextureFromMemory(block->data(), static_cast<int64_t>(block->size()), &size, 6, 0), nullptr);
  }
  EXPECT_EQ(GR_D3D_TextureList(), newest) << "no record left behind";
}

TEST_F(TexturesFromDataTest, AnOnDemandPageReachesTheDeviceAtItsFirstBindAndComesBackAfterAFlush) {
  GR_D3D_SetCreateOnDemand(true);
  PngLayout layout{3, 2, 6, 8};
  // Adds four samples for each of the 3 x 2 = 6 pixels.
  for (int i = 0; i < 6; ++i) layout.samples.insert(layout.samples.end(), {0x10, 0x20, 0x30, 0xFF});
  const Bytes png = ImageFiles_Png(layout);
  const int32_t id = GR_Texture_CreateFromMemory(png.data(), static_cast<int64_t>(png.size()), 0, 0);
  ASSERT_GE(id, 0);
  Texture* texture = GR_Texture_Get(id);
  EXPECT_EQ(texture->Width(), 3);
  EXPECT_EQ(texture->Height(), 2);
  EXPECT_EQ(texture->pixels, nullptr) << "only the source is kept";
  EXPECT_FALSE(texture->deviceTexture);
  const int32_t before = m_device->LiveTextureCount();
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  // The samples 0x10, 0x20, 0x30, 0xFF are red, green, blue and alpha, and alpha moves to the top
  // byte: 0xFF102030.
  EXPECT_EQ(DevicePixel(texture, 2, 1), 0xFF102030u);
  const int32_t made = m_device->LiveTextureCount();
  EXPECT_EQ(made, before + 1);
  GR_Texture_FlushAll();
  EXPECT_FALSE(texture->deviceTexture);
  // Only a drop is required, not an exact count, because the flush runs over the whole table and
  // may release other textures too.
  EXPECT_LT(m_device->LiveTextureCount(), made);
  // Binding again after the flush has to rebuild the texture from the kept source, with the same
  // pixels.
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  EXPECT_EQ(DevicePixel(texture, 0, 0), 0xFF102030u);
}

TEST_F(TexturesFromDataTest, FlushAndPrefetchOnlyActOnDemand) {
  const uint32_t pixel = 0xFF0000FFu;
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromPixels(&pixel, 1, 1, &size);
  ASSERT_TRUE(texture->deviceTexture);
  // Has no effect here: with on-demand creation off, the device texture stays.
  GR_D3D_FlushTexture(texture);
  EXPECT_TRUE(texture->deviceTexture) << "nothing to make it again from when made at once";
  GR_D3D_FreeTexture(texture);

  GR_D3D_SetCreateOnDemand(true);
  texture = GR_D3D_CreateTextureFromPixels(&pixel, 1, 1, &size);
  // Makes the device texture ahead of time, without binding it to a stage.
  GR_D3D_PrefetchTexture(texture);
  EXPECT_TRUE(texture->deviceTexture);
  GR_D3D_FlushTexture(texture);
  EXPECT_FALSE(texture->deviceTexture);
  // The texture is flushed at this point and the mode goes off. Prefetch then does nothing, while
  // GR_D3D_EnsureTexture makes the device texture whatever the mode.
  GR_D3D_SetCreateOnDemand(false);
  GR_D3D_PrefetchTexture(texture);
  EXPECT_FALSE(texture->deviceTexture);
  GR_D3D_EnsureTexture(texture);
  EXPECT_TRUE(texture->deviceTexture);
  GR_D3D_FreeTexture(texture);
}

TEST_F(TexturesFromDataTest, AnOnDemandTargetIsMadeAgainAsATarget) {
  GR_D3D_SetCreateOnDemand(true);
  Texture* target = GR_D3D_CreateTexture(300, 200, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->pixels, nullptr) << "its contents live on the device only";
  // The first round makes the target and the second makes it again after the flush. A depth
  // surface in both rounds shows that it came back as a target and not as a plain texture.
  for (int round = 0; round < 2; ++round) {
    // Saves the current target, so that the pop takes this texture out of use before it is
    // flushed.
    ASSERT_TRUE(GR_D3D_PushRenderTargets());
    ASSERT_TRUE(GR_D3D_SetRenderTarget(0, target)) << round;
    EXPECT_TRUE(target->depthSurface) << round;
    ASSERT_TRUE(GR_D3D_PopRenderTargets());
    GR_D3D_FlushTexture(target);
    EXPECT_FALSE(target->deviceTexture) << round;
  }
  GR_D3D_FreeTexture(target);
}

TEST_F(TexturesFromDataTest, AFreedTextureIsReferencedByNone) {
  Texture* texture = GR_D3D_CreateTexture(8, 8, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_NE(texture, nullptr);
  // Leaves vertices pending that name this texture, so the batch is one of the places holding the
  // record.
  ASSERT_NE(GR_AllocVerts(4, texture, kLayoutColour, 3), nullptr);
  ASSERT_TRUE(GR_D3D_SetRenderTarget(0, texture));
  // Saves the target as well, so the record is now held by the batch, by target index 0 and by a
  // stack level. Freeing must clear all three.
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  GR_D3D_FreeTexture(texture);
  GraphicsFlush();  // draws the pending vertices: a batch still holding the record reads freed memory
  EXPECT_EQ(GR_D3D_CurrentTargetTexture(0), nullptr);
  // Restores the saved level. A level that still named the freed texture would put it back as the
  // current target.
  GR_D3D_PopAllRenderTargets();
  EXPECT_EQ(GR_D3D_CurrentTargetTexture(0), nullptr);
}

TEST_F(TexturesFromDataTest, TheTableReportsTexturesThatCannotBeMade) {
  RunnerLogCapture log;
  const int32_t count = GR_Texture_Count();
  EXPECT_EQ(GR_Texture_Create(20000, 16, true, false, 0), -1);
  // The failed create must not leave an entry at the next index, which equals the count taken
  // before.
  EXPECT_FALSE(GR_Texture_Exists(count));
  EXPECT_EQ(GR_Texture_CreateFromBitmap(nullptr), -1);
  const CBitmap32 bitmap(2, 2, 0x0000FF);
  const int32_t id = GR_Texture_CreateFromBitmap(&bitmap);
  ASSERT_GE(id, 0);
  // The bitmap's fill 0x0000FF has red in its low byte. On the device red sits in the third byte
  // and alpha is full, which gives 0xFFFF0000.
  EXPECT_EQ(DevicePixel(GR_Texture_Get(id), 1, 1), 0xFFFF0000u);
  const Bytes garbage = {'j', 'u', 'n', 'k', 0, 0};
  // A 3 by 3 image needs 36 bytes and the data has 6, so no entry is made.
  EXPECT_EQ(GR_Texture_CreateFromPixels(3, 3, garbage.data(), static_cast<int32_t>(garbage.size())), -1);
}

}  // namespace

// ---- DDS images and compression -------------------------------------------------------------

namespace {

// An 8x8 DXT1 image with a 4x4 second level: level 0's four blocks numbered 1..4 in their first
// byte, level 1's block 5.
Bytes Dxt1Blocks() {
  // A DXT1 block covers 4 by 4 pixels in 8 bytes. Level 0 takes four blocks, or 32 bytes, and
  // level 1 one block of 8, so the levels split at byte 32.
  Bytes blocks(5 * 8, 0);
  for (int i = 0; i < 5; ++i) blocks[i * 8] = static_cast<uint8_t>(i + 1);
  return blocks;
}

// Turns compression on for the scope of the object and off again even when a failed assertion
// leaves the test early. It sets the option to false rather than to its former value. On-demand
// textures are compressed at their bind, so the object has to live until then.
struct CompressTextures {
  CompressTextures() { g_RunOptions.compressTextures = true; }
  ~CompressTextures() { g_RunOptions.compressTextures = false; }
};

// Pure red is stored exactly by the 5-6-5 colours of a DXT block, so the tests can compare decoded
// pixels for equality although the compression is lossy.
Bytes OpaqueRedPng(int32_t width, int32_t height) {
  PngLayout layout{width, height, 6, 8};
  for (int i = 0; i < width * height; ++i) layout.samples.insert(layout.samples.end(), {0xFF, 0x00, 0x00, 0xFF});
  return ImageFiles_Png(layout);
}

TEST_F(TexturesFromDataTest, ADdsImageKeepsItsBlocksAndLevels) {
  const Bytes blocks = Dxt1Blocks();
  Bytes dds = ImageFiles_Dds("DXT1", 8, 8, 2, blocks);
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromMemory(dds.data(), static_cast<int64_t>(dds.size()), &size, 6, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(size.width, 8);
  EXPECT_EQ(size.height, 8);
  EXPECT_EQ(texture->format, TextureFormat_DXT1);
  EXPECT_EQ(texture->Levels(), 2);
  EXPECT_EQ(texture->source, nullptr) << "made at once, the caller's data is not kept";
  // Wipes the caller's buffer before the device is read; the blocks must have been copied by then.
  std::fill(dds.begin(), dds.end(), 0);
  int32_t width = 0, height = 0;
  DeviceFormat format = DeviceFormat::Unknown;
  ASSERT_TRUE(m_device->TextureInfo(texture->deviceTexture, width, height, format));
  EXPECT_EQ(format, DeviceFormat::DXT1);
  const std::vector<uint8_t>* level0 = m_device->TextureLevelBytes(texture->deviceTexture, 0);
  const std::vector<uint8_t>* level1 = m_device->TextureLevelBytes(texture->deviceTexture, 1);
  ASSERT_NE(level0, nullptr);
  ASSERT_NE(level1, nullptr);
  // The first 32 bytes are the four blocks of level 0 and the remaining 8 are level 1, both
  // unchanged by the load.
  EXPECT_EQ(*level0, Bytes(blocks.begin(), blocks.begin() + 32));
  EXPECT_EQ(*level1, Bytes(blocks.begin() + 32, blocks.end()));
}

TEST_F(TexturesFromDataTest, AnOnDemandDdsImageReachesTheDeviceAtItsFirstBind) {
  GR_D3D_SetCreateOnDemand(true);
  const Bytes blocks = Dxt1Blocks();
  const Bytes dds = ImageFiles_Dds("DXT1", 8, 8, 2, blocks);
  // The size result is optional, so null is passed for it.
  Texture* texture = GR_D3D_CreateTextureFromMemory(dds.data(), static_cast<int64_t>(dds.size()), nullptr, 0, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_FALSE(texture->deviceTexture);
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  EXPECT_EQ(*m_device->TextureLevelBytes(texture->deviceTexture, 1), Bytes(blocks.begin() + 32, blocks.end()));
  // After the flush the blocks must come from the kept source again. Level 1 was checked after the
  // first bind, level 0 is checked after this one.
  GR_D3D_FlushTexture(texture);
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  EXPECT_EQ(*m_device->TextureLevelBytes(texture->deviceTexture, 0), Bytes(blocks.begin(), blocks.begin() + 32));
}

TEST_F(TexturesFromDataTest, ABrokenDdsImageGivesNoTextureAndALogLine) {
  RunnerLogCapture log;
  Texture* const newest = GR_D3D_TextureList();
  // A DXT5 block takes 16 bytes, so 8 by 8 pixels need 4 x 16 = 64. One byte is missing.
  const Bytes cut = ImageFiles_Dds("DXT5", 8, 8, 1, Bytes(63, 0));
  EXPECT_EQ(GR_D3D_CreateTextureFromMemory(cut.data(), static_cast<int64_t>(cut.size()), nullptr, 0, 0), nullptr);
  EXPECT_NE(log.Text().find("TEXTURE: [image data] no texture: DDS image data is truncated\n"), std::string::npos)
      << log.Text();
  EXPECT_EQ(GR_D3D_TextureList(), newest);
}

TEST_F(TexturesFromDataTest, CompressionMakesDecodedImagesDxt5) {
  const CompressTextures compress;
  // Neither side is a multiple of four, so the image does not fill whole blocks.
  const Bytes png = OpaqueRedPng(5, 3);
  Texture* texture = GR_D3D_CreateTextureFromMemory(png.data(), static_cast<int64_t>(png.size()), nullptr, 6, 0);
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->format, TextureFormat_DXT5);
  int32_t width = 0, height = 0;
  DeviceFormat format = DeviceFormat::Unknown;
  ASSERT_TRUE(m_device->TextureInfo(texture->deviceTexture, width, height, format));
  EXPECT_EQ(format, DeviceFormat::DXT5);
  const std::vector<uint8_t>* level0 = m_device->TextureLevelBytes(texture->deviceTexture, 0);
  ASSERT_NE(level0, nullptr);
  // Sized from what the device reports, since the texture may be larger than the 5 by 3 image.
  std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
  DXT_Decode(5, level0->data(), width, height, pixels.data(), width);
  // Checks only the image's own 5 by 3 pixels, as the padding need not be red. Rows are width
  // apart, not 5.
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 5; ++x) EXPECT_EQ(pixels[y * width + x], 0xFFFF0000u) << x << "," << y;
  }

  const Bytes raw = RawBlock(1, 1, 0, {1, 2, 3, 4});
  Texture* rawTexture = GR_D3D_CreateTextureFromMemory(raw.data(), static_cast<int64_t>(raw.size()), nullptr, 6, 0);
  ASSERT_NE(rawTexture, nullptr);
  EXPECT_EQ(rawTexture->format, TextureFormat_A8R8G8B8) << "pixel blocks are not compressed";
}

TEST_F(TexturesFromDataTest, AnOnDemandPageIsCompressedAtItsFirstBind) {
  const CompressTextures compress;
  // Creation is put off here, so the compression takes place inside the bind and not in the load
  // call.
  GR_D3D_SetCreateOnDemand(true);
  const Bytes png = OpaqueRedPng(4, 4);
  Texture* texture = GR_D3D_CreateTextureFromMemory(png.data(), static_cast<int64_t>(png.size()), nullptr, 6, 0);
  ASSERT_NE(texture, nullptr);
  GR_D3D_SetTexture(0, texture);
  ASSERT_TRUE(texture->deviceTexture);
  const std::vector<uint8_t>* level0 = m_device->TextureLevelBytes(texture->deviceTexture, 0);
  ASSERT_NE(level0, nullptr);
  // One 4 by 4 DXT5 block is exactly 16 bytes. The size is asserted first because the decoder
  // reads the whole block.
  ASSERT_EQ(level0->size(), 16u);
  uint32_t pixels[16];
  DXT_Decode(5, level0->data(), 4, 4, pixels, 4);
  for (const uint32_t pixel : pixels) EXPECT_EQ(pixel, 0xFFFF0000u);
}

}  // namespace
