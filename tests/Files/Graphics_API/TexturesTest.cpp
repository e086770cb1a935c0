// Textures on the recording device: the size rule, pixels landing top-left, binding stages,
// the render-target stack and freeing textures that others still point at; the texture table.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Graphics_API/Textures.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/DataStructuresTestSupport.h"
#include "host/gpu/recording/RecordingDevice.h"

namespace {

using ds_test::ConsoleRecorder;

// Textures are made at once here, and what reaches the recording device is compared with what the
// texture record says. The fixture starts the device with one render target and opens a frame
// before each test, then ends the frame and shuts down. Tests clear the device's record or call
// counts just before the step they measure, so setup work is not counted. Several then free a
// texture while a target or a stack level still names it, or follow one through push, set, pop and
// bind.
class TexturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto system = Recording_CreateGraphicsSystem();
    DeviceCaps caps;
    caps.maxTextureWidth = caps.maxTextureHeight = m_maxSize;
    // A single target makes index 1 the first one out of range, which the refusal test relies on.
    caps.simultaneousRenderTargets = 1;
    caps.tableFog = true;
    system->SetCaps(caps);
    GR_D3D_UseSystem(std::move(system));
    ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
    m_device = dynamic_cast<CRecordingDevice*>(GR_D3D_Device());
    ASSERT_NE(m_device, nullptr);
    ASSERT_TRUE(Start_Frame());
  }
  void TearDown() override {
    End_Frame(false);
    GR_D3D_Shutdown();
  }

  // Reads all of level 0 in rows as wide as the texture, so pixel x, y is at y * Width() + x. For
  // a padded texture that is the padded width and not the image's.
  std::vector<uint32_t> DevicePixels(Texture* texture) {
    std::vector<uint32_t> pixels(static_cast<size_t>(texture->Width()) * texture->Height());
    EXPECT_EQ(m_device->ReadPixels(m_device->GetSurfaceLevel(texture->deviceTexture, 0),
                                   DeviceRect{0, 0, texture->Width(), texture->Height()}, pixels.data()),
              DeviceResult::Ok);
    return pixels;
  }

  // Read once in SetUp as the device's limit for both sides, so changing it inside a test has no
  // effect on that test's device.
  int32_t m_maxSize = 4096;
  // Belongs to the graphics layer and is valid between SetUp and the shutdown in TearDown.
  CRecordingDevice* m_device = nullptr;
};

TEST_F(TexturesTest, PixelsLandTopLeftInAPowerOfTwoTexture) {
  std::vector<uint32_t> pixels(100 * 60);
  // Each pixel holds its own index, so a shifted or skewed row shows up as a wrong value.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = 0xFF000000u | static_cast<uint32_t>(i);
  TextureSize size;
  Texture* texture = GR_D3D_CreateTextureFromPixels(pixels.data(), 100, 60, &size);
  ASSERT_NE(texture, nullptr);
  // Each side grows to the next power of two: 100 to 128 and 60 to 64.
  EXPECT_EQ(size.width, 128);
  EXPECT_EQ(size.height, 64);
  EXPECT_EQ(texture->Width(), 128);
  EXPECT_EQ(texture->Height(), 64);
  EXPECT_EQ(texture->format, TextureFormat_A8R8G8B8);
  const std::vector<uint32_t> onDevice = DevicePixels(texture);
  EXPECT_EQ(onDevice[0], pixels[0]);
  // The image's last pixel, 99, 59, is number 59 * 100 + 99 = 5999 in the source and 59 * 128 + 99
  // = 7651 on the device. The checks after it take the pixel just to its right and the first row
  // below the image.
  EXPECT_EQ(onDevice[59 * 128 + 99], pixels[59 * 100 + 99]);
  EXPECT_EQ(onDevice[59 * 128 + 100], 0u) << "the padding stays transparent black";
  EXPECT_EQ(onDevice[60 * 128], 0u);
  GR_D3D_FreeTexture(texture);
}

TEST_F(TexturesTest, SidesPastTheLimitBecomeTheLimitAndRenderTargetsKeepTheirSize) {
  Texture* wide = GR_D3D_CreateTexture(5000, 10, 0, 0, TextureFormat_A8R8G8B8);
  ASSERT_NE(wide, nullptr);
  // 5000 is cut to the limit of 4096, while 10 is within it and rounds up to 16.
  EXPECT_EQ(wide->Width(), 4096);
  EXPECT_EQ(wide->Height(), 16);
  // The render-target flag turns the rounding off, so 300 by 200 stays as asked, and a depth
  // surface comes with it.
  Texture* target = GR_D3D_CreateTexture(300, 200, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->Width(), 300);
  EXPECT_EQ(target->Height(), 200);
  EXPECT_TRUE(target->depthSurface);
  GR_D3D_FreeTexture(wide);
  GR_D3D_FreeTexture(target);
}

TEST_F(TexturesTest, AnUpdatedRectangleReachesTheDevice) {
  Texture* texture = GR_D3D_CreateTexture(8, 8, 0, 0, TextureFormat_A8R8G8B8);
  ASSERT_NE(texture, nullptr);
  // Changes only the copy in memory, at x 2, y 3, or element 26. The device sees it after the
  // update call for that rectangle.
  reinterpret_cast<uint32_t*>(texture->pixels)[3 * 8 + 2] = 0xFFABCDEFu;
  EXPECT_TRUE(GR_D3D_UpdateTextureRect(texture, 2, 3, 1, 1));
  // Starts at x 9 in a texture 8 wide. A rectangle wholly outside counts as success, not as an
  // error.
  EXPECT_TRUE(GR_D3D_UpdateTextureRect(texture, 9, 0, 4, 4)) << "nothing to do off the texture";
  EXPECT_EQ(DevicePixels(texture)[3 * 8 + 2], 0xFFABCDEFu);
  GR_D3D_FreeTexture(texture);
}

TEST_F(TexturesTest, StagesZeroToEightBindAndOthersAreRefused) {
  Texture* texture = GR_Texture_Get(GR_D3D_WhiteTextureId());
  ASSERT_NE(texture, nullptr);
  ConsoleRecorder console;
  // Drops whatever was bound during setup, so the count below covers only the three calls that
  // follow.
  m_device->ClearRecord();
  GR_D3D_SetTexture(8, texture);
  GR_D3D_SetTexture(9, texture);
  GR_D3D_SetTexture(-1, texture);
  // Only stage 8 reaches the device. Stages 9 and -1 are stopped earlier, and each writes one
  // console line.
  ASSERT_EQ(m_device->TextureBinds().size(), 1u);
  EXPECT_EQ(m_device->CurrentTexture(8), texture->deviceTexture);
  EXPECT_EQ(console.RunnerLines().size(), 2u);
}

TEST_F(TexturesTest, TheTargetStackHoldsEightLevels) {
  EXPECT_FALSE(GR_D3D_PopRenderTargets()) << "empty";
  // A push saves the current targets without changing them, so it can be repeated with no target
  // set in between.
  for (int level = 0; level < 8; ++level) EXPECT_TRUE(GR_D3D_PushRenderTargets()) << level;
  EXPECT_FALSE(GR_D3D_PushRenderTargets()) << "the ninth";
  EXPECT_EQ(GR_D3D_RenderTargetStackDepth(), 8);
  GR_D3D_PopAllRenderTargets();
  EXPECT_EQ(GR_D3D_RenderTargetStackDepth(), 0);
  // Emptying the stack leaves the device drawing to the back buffer again.
  EXPECT_EQ(m_device->GetRenderTarget(0), m_device->GetBackBuffer());
}

TEST_F(TexturesTest, ATargetIndexPastTheCountIsRefusedAfterTheFlush) {
  Texture* target = GR_D3D_CreateTexture(16, 16, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  auto* v = static_cast<VertexColour*>(GR_AllocVerts(4, nullptr, kLayoutColour, 3));
  ASSERT_NE(v, nullptr);
  // The heights 0, 1, 4 keep the three points off one line, so they form a real triangle waiting
  // in the batch.
  for (int i = 0; i < 3; ++i) v[i] = VertexColour{float(i), float(i * i), 0.0f, 0xFFFFFFFFu};
  m_device->ClearRecord();
  EXPECT_FALSE(GR_D3D_SetRenderTarget(1, target));
  // The flush comes before the index check, so the pending triangle is drawn even though the call
  // returns false.
  EXPECT_EQ(m_device->Draws().size(), 1u) << "the batch was drawn first";
  GR_D3D_FreeTexture(target);
}

TEST_F(TexturesTest, ARenderTargetIsResolvedOnItsFirstBindOnly) {
  Texture* target = GR_D3D_CreateTexture(16, 16, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_NE(target, nullptr);
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  ASSERT_TRUE(GR_D3D_SetRenderTarget(0, target));
  EXPECT_EQ(GR_D3D_CurrentTargetTexture(0), target);
  // Gives the target known contents directly through the device, with no vertices involved.
  m_device->Clear(DeviceClear::Target, 0xFF00FF00u, 1.0f, 0);
  ASSERT_TRUE(GR_D3D_PopRenderTargets());
  // Counting starts after the drawing and the pop, so only copies made by the two binds are seen.
  m_device->ResetCallCounts();
  GR_D3D_SetTexture(0, target);
  GR_D3D_SetTexture(0, target);
  // The first bind copies the drawing surface into the texture. The second finds nothing newly
  // drawn and skips the copy.
  EXPECT_EQ(m_device->CallCount(DeviceCall::StretchRect), 1u);
  EXPECT_EQ(DevicePixels(target)[0], 0xFF00FF00u) << "the drawing is in the texture";
  GR_D3D_FreeTexture(target);
}

TEST_F(TexturesTest, FreeingATextureLeavesNoTargetOrStackLevelPointingAtIt) {
  Texture* target = GR_D3D_CreateTexture(16, 16, 0, TextureCreate_RenderTarget, TextureFormat_A8R8G8B8);
  ASSERT_TRUE(GR_D3D_SetRenderTarget(0, target));
  // The texture is now named twice, as the current target and in the saved level. Freeing it has
  // to clear both, and the pop below would reveal a level that was missed.
  ASSERT_TRUE(GR_D3D_PushRenderTargets());
  GR_D3D_FreeTexture(target);
  EXPECT_EQ(GR_D3D_CurrentTargetTexture(0), nullptr);
  GR_D3D_PopAllRenderTargets();
  EXPECT_EQ(GR_D3D_CurrentTargetTexture(0), nullptr);
  // Compares addresses only and never reads through target, which has been freed.
  for (Texture* t = GR_D3D_TextureList(); t; t = t->next) EXPECT_NE(t, target);
}

TEST_F(TexturesTest, TheTableReusesTheLowestFreeEntryAndChecksItsIds) {
  const uint32_t pixel = 0xFF123456u;
  const int32_t first = GR_Texture_CreateFromPixels(1, 1, &pixel, 4);
  const int32_t second = GR_Texture_CreateFromPixels(1, 1, &pixel, 4);
  ASSERT_GE(first, 0);
  EXPECT_EQ(second, first + 1);
  // Leaves a gap below second, so the next create must fill it and return first again instead of
  // adding an entry at the end.
  GR_Texture_Free(first);
  EXPECT_FALSE(GR_Texture_Exists(first));
  EXPECT_EQ(GR_Texture_Get(first), nullptr);
  EXPECT_EQ(GR_Texture_CreateFromPixels(1, 1, &pixel, 4), first);
  // One id is negative, one far past the end and one exactly the count, the first index out of
  // range. For all three the lookup gives null and the width falls back to 1.
  for (int32_t bad : {-1, 1000000, GR_Texture_Count()}) {
    EXPECT_EQ(GR_Texture_Get(bad), nullptr) << bad;
    EXPECT_FLOAT_EQ(GR_Texture_GetWidth(bad), 1.0f) << bad;
    GR_Texture_Free(bad);  // ignored
  }
  // A 3 x 2 image in a 4 x 2 texture covers three quarters of its width.
  const uint32_t six[6] = {};
  const int32_t id = GR_Texture_CreateFromPixels(3, 2, six, 24);
  EXPECT_FLOAT_EQ(GR_Texture_GetWidth(id), 0.75f);
  EXPECT_FLOAT_EQ(GR_Texture_GetHeight(id), 1.0f);
  GR_Texture_Free(id);
  // By now this id names the texture made in the reused entry, so freeing it releases that one.
  GR_Texture_Free(first);
  GR_Texture_Free(second);
}

}  // namespace
