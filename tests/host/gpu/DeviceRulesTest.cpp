// The refusal rules every device shares: the memory devices and the OpenGL device (on Mesa's
// software renderer) answer the same misuse the same way, with the same log lines.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "Support/LogCapture.h"
#include "host/gpu/Device.h"

namespace {

// The parameter names the back end, and each test body runs once for each name. Expected results
// and log texts are written once, so a back end that words a refusal differently fails.
class DeviceRulesTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    // Both variables must be set before the system is made, because SDL and Mesa read them when
    // they start up.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    m_system = GPU_CreateSystemNamed(GetParam());
    ASSERT_NE(m_system, nullptr) << GetParam() << " does not start";
    DevicePresentParams params;
    // The 16x8 size matters later: a source rectangle 17 wide is just too wide for the back
    // buffer.
    params.backBufferWidth = 16;
    params.backBufferHeight = 8;
    DeviceResult result = DeviceResult::Ok;
    m_device = m_system->CreateDevice(nullptr, params, DeviceBehaviour::HardwareVertexProcessing, result);
    ASSERT_NE(m_device, nullptr) << GetParam() << " makes no device";
  }

  // Declared before the device, so it is destroyed after it.
  std::unique_ptr<IGraphicsSystem> m_system;
  std::unique_ptr<IDevice> m_device;
};

// The log is compared whole at the end, so order and count matter too. Creating an empty buffer
// and unlocking twice are refused without a log line.
TEST_P(DeviceRulesTest, BuffersLocksAndDraws) {
  IDevice& d = *m_device;
  RunnerLogCapture log;
  const VertexBufferHandle buffer = d.CreateVertexBuffer(64, DeviceUsage::Dynamic, DevicePool::Default);
  ASSERT_TRUE(buffer);
  EXPECT_FALSE(d.CreateVertexBuffer(0, DeviceUsage::Dynamic, DevicePool::Default));
  EXPECT_EQ(d.LockVertexBuffer(VertexBufferHandle{999}, 0, 0, DeviceLock::None), nullptr);
  // 60 + 8 = 68, past the buffer's 64 bytes.
  EXPECT_EQ(d.LockVertexBuffer(buffer, 60, 8, DeviceLock::None), nullptr) << "past the end";
  EXPECT_EQ(d.LockVertexBuffer(buffer, 64, 0, DeviceLock::None), nullptr) << "nothing left to lock";
  // A size of 0 locks from the offset to the end, here the whole buffer; at offset 64 above, that
  // left nothing.
  ASSERT_NE(d.LockVertexBuffer(buffer, 0, 0, DeviceLock::Discard), nullptr);
  // The range itself would fit; it is refused because the first lock is still held.
  EXPECT_EQ(d.LockVertexBuffer(buffer, 0, 16, DeviceLock::None), nullptr) << "one lock at a time";
  // A position of three floats and a colour take 12 + 4 = 16 bytes, which matches the stride
  // below, so the buffer holds four vertices.
  d.SetFVF(FVF_XYZ | FVF_DIFFUSE);
  d.SetStreamSource(buffer, 0, 16);
  EXPECT_EQ(d.DrawPrimitive(PrimitiveKind::PointList, 0, 1), DeviceResult::InvalidCall) << "the buffer is locked";
  EXPECT_EQ(d.UnlockVertexBuffer(buffer), DeviceResult::Ok);
  EXPECT_EQ(d.UnlockVertexBuffer(buffer), DeviceResult::InvalidCall);
  // Vertices 3 to 5 would need 96 bytes. Starting at 1 instead uses vertices 1 to 3, which end
  // exactly at byte 64.
  EXPECT_EQ(d.DrawPrimitive(PrimitiveKind::TriangleList, 3, 1), DeviceResult::InvalidCall) << "reads past the end";
  EXPECT_EQ(d.DrawPrimitive(PrimitiveKind::TriangleList, 1, 1), DeviceResult::Ok);
  d.SetStreamSource(VertexBufferHandle{999}, 0, 16);
  d.SetFVF(0x80000000u);
  d.SetVertexDeclaration(DeclarationHandle{999});
  // Zero has no unknown bits, so it passes without a log line and leaves the next draw with no
  // layout.
  d.SetFVF(0);
  EXPECT_EQ(d.DrawPrimitive(PrimitiveKind::PointList, 0, 1), DeviceResult::InvalidCall) << "no vertex layout";

  // A released handle is never handed out again.
  d.ReleaseVertexBuffer(buffer);
  // The same size straight after the release is the likeliest case for a reused id.
  EXPECT_NE(d.CreateVertexBuffer(64, DeviceUsage::Dynamic, DevicePool::Default).id, buffer.id);
  EXPECT_EQ(log.Text(),
            "GPU: [vertex buffer 999] unknown; lock refused\n"
            "GPU: [vertex buffer " +
                std::to_string(buffer.id) +
                "] lock of 8 bytes at 60 refused\n"
                "GPU: [vertex buffer " +
                std::to_string(buffer.id) +
                "] lock of 0 bytes at 64 refused\n"
                "GPU: [vertex buffer " +
                std::to_string(buffer.id) +
                "] lock of 16 bytes at 0 refused\n"
                "GPU: [DrawPrimitive] stream buffer " +
                std::to_string(buffer.id) +
                " missing or locked; refused\n"
                "GPU: [DrawPrimitive] 3 vertices from 3 run past the stream buffer; refused\n"
                "GPU: [vertex buffer 999] unknown; stream source refused\n"
                "GPU: [FVF 0x80000000] has bits this device does not know; refused\n"
                "GPU: [declaration 999] unknown; refused\n"
                "GPU: [DrawPrimitive] no vertex layout set; refused\n");
}

// Follows one 4x4 texture through its life, from refused creations to the use of its handle after
// release.
TEST_P(DeviceRulesTest, TexturesSurfacesAndTargets) {
  IDevice& d = *m_device;
  // Four creations each with one thing wrong: no width, no levels, no known format, and a depth
  // format for a colour target. Each gives back an empty handle.
  EXPECT_FALSE(d.CreateTexture(0, 4, 1, 0, DeviceFormat::A8R8G8B8, DevicePool::Managed));
  EXPECT_FALSE(d.CreateTexture(4, 4, 0, 0, DeviceFormat::A8R8G8B8, DevicePool::Managed));
  EXPECT_FALSE(d.CreateTexture(4, 4, 1, 0, DeviceFormat::Unknown, DevicePool::Managed));
  EXPECT_FALSE(d.CreateTexture(4, 4, 1, DeviceUsage::RenderTarget, DeviceFormat::D16, DevicePool::Default));
  const TextureHandle texture =
      d.CreateTexture(4, 4, 2, DeviceUsage::RenderTarget, DeviceFormat::A8R8G8B8, DevicePool::Default);
  ASSERT_TRUE(texture);
  const uint32_t pixels[4] = {};
  // Two levels are numbered 0 and 1, so 2 is the first one missing.
  EXPECT_EQ(d.UpdateTexture(texture, 2, DeviceRect{0, 0, 1, 1}, pixels, 4), DeviceResult::InvalidCall) << "no level 2";
  EXPECT_EQ(d.UpdateTexture(texture, 1, DeviceRect{0, 0, 3, 1}, pixels, 12), DeviceResult::InvalidCall)
      << "level 1 is 2x2";
  // The whole of level 1: two rows of two texels, 8 bytes a row, which uses up the four values in
  // the array.
  EXPECT_EQ(d.UpdateTexture(texture, 1, DeviceRect{0, 0, 2, 2}, pixels, 8), DeviceResult::Ok);
  EXPECT_FALSE(d.GetSurfaceLevel(texture, 1)) << "only level 0 hands out a surface";
  const SurfaceHandle level = d.GetSurfaceLevel(texture, 0);
  ASSERT_TRUE(level);
  EXPECT_EQ(d.GetSurfaceLevel(texture, 0), level) << "one surface per texture";

  const SurfaceHandle back = d.GetBackBuffer();
  const SurfaceHandle depth = d.GetDepthStencilSurface();
  ASSERT_TRUE(depth);
  // Target 0 takes neither an empty handle nor a depth surface, and index 4 is out of range even
  // for a valid surface.
  EXPECT_EQ(d.SetRenderTarget(0, SurfaceHandle{}), DeviceResult::InvalidCall);
  EXPECT_EQ(d.SetRenderTarget(0, depth), DeviceResult::InvalidCall);
  EXPECT_EQ(d.SetRenderTarget(4, back), DeviceResult::InvalidCall);
  EXPECT_EQ(d.SetDepthStencilSurface(back), DeviceResult::InvalidCall);
  // Source and destination are the same surface, which is refused although both rectangles fit.
  EXPECT_EQ(d.StretchRect(back, DeviceRect{0, 0, 4, 4}, back, DeviceRect{0, 0, 4, 4}, DeviceFilter::Point),
            DeviceResult::InvalidCall);
  EXPECT_EQ(d.StretchRect(back, DeviceRect{0, 0, 17, 4}, level, DeviceRect{0, 0, 4, 4}, DeviceFilter::Point),
            DeviceResult::InvalidCall);
  // The sizes differ, 16x8 into 4x4, so a scaled copy is allowed as long as each rectangle fits
  // its surface.
  EXPECT_EQ(d.StretchRect(back, DeviceRect{0, 0, 16, 8}, level, DeviceRect{0, 0, 4, 4}, DeviceFilter::Point),
            DeviceResult::Ok);
  uint32_t out[16] = {};
  // Depth surfaces cannot be read back, not even one pixel.
  EXPECT_EQ(d.ReadPixels(depth, DeviceRect{0, 0, 1, 1}, out), DeviceResult::InvalidCall);
  EXPECT_EQ(d.ReadPixels(level, DeviceRect{0, 0, 4, 4}, out), DeviceResult::Ok);

  // The device's own surfaces stay; a freed texture's surface leaves the targets.
  d.ReleaseSurface(back);
  // The surface belongs to its texture, so releasing it alone changes nothing: its size can still
  // be asked for and it can still become the target.
  d.ReleaseSurface(level);
  int32_t width = 0, height = 0;
  EXPECT_TRUE(d.SurfaceSize(back, width, height));
  EXPECT_TRUE(d.SurfaceSize(level, width, height));
  // Makes the surface the current target, so that the texture's release has a binding to undo.
  ASSERT_EQ(d.SetRenderTarget(0, level), DeviceResult::Ok);
  d.SetTexture(0, texture);
  d.ReleaseTexture(texture);
  EXPECT_FALSE(d.GetRenderTarget(0));
  EXPECT_FALSE(d.SurfaceSize(level, width, height));
  // Starts only here, so the log lines of the refusals above stay out of the comparison.
  RunnerLogCapture log;
  d.SetTexture(0, texture);
  // The first stage past the end, 9 in the log. The stage is checked even though an empty handle
  // would only unbind.
  d.SetTexture(DeviceMaxStages, TextureHandle{});
  EXPECT_EQ(log.Text(), "GPU: [texture " + std::to_string(texture.id) +
                            "] unknown; not bound\n"
                            "GPU: [sampler stage 9] out of range; texture not bound\n");
}

// The back end's name becomes the end of each test's name, so a failure shows which device broke
// the rule. GoogleTest needs such names to be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(EveryBackend, DeviceRulesTest, ::testing::Values("null", "gl"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
