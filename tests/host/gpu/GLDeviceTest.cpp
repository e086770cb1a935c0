// Real runs of the OpenGL device on Mesa's software renderer through SDL's offscreen driver:
// pixels drawn in Direct3D's conventions are read back and compared exactly. A machine where
// no OpenGL 3.3 context can be made fails these tests; they never skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <tuple>
#include <vector>

#include "Support/OpenGLSystem.h"
#include "host/gpu/Device.h"

namespace {

constexpr int32_t kWidth = 32;
constexpr int32_t kHeight = 24;

struct Vertex16 {
  float x, y, z;
  uint32_t colour;
};
struct Vertex24 {
  float x, y, z;
  uint32_t colour;
  float u, v;
};

// A pixel projection: x 0..width to the left..right edge, y 0..height downwards, z as given.
// With the engine's half-texel shift, as its 2D view makes it.
void PixelProjection(float m[16], int32_t width, int32_t height, bool halfTexelShift) {
  memset(m, 0, sizeof(float) * 16);
  m[0] = 2.0f / width;
  m[5] = -2.0f / height;
  m[10] = 1.0f;
  m[12] = -1.0f;
  m[13] = 1.0f;
  m[15] = 1.0f;
  if (halfTexelShift) {
    m[12] -= 1.0f / width;
    m[13] += 1.0f / height;
  }
}

class GLDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Headless and GPU-less: SDL's offscreen driver with Mesa's software rasteriser.
    m_system = OpenGLSystem_Start();
    ASSERT_NE(m_system, nullptr);
    DevicePresentParams params;
    params.backBufferWidth = kWidth;
    params.backBufferHeight = kHeight;
    DeviceResult result = DeviceResult::Ok;
    m_device = m_system->CreateDevice(nullptr, params, DeviceBehaviour::HardwareVertexProcessing, result);
    ASSERT_NE(m_device, nullptr) << "no OpenGL 3.3 core context could be made";
    ASSERT_EQ(m_device->BeginScene(), DeviceResult::Ok);
    float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m_device->SetTransform(DeviceTransform::World, identity);
    m_device->SetTransform(DeviceTransform::View, identity);
    m_device->SetRenderState(DeviceRenderState::Lighting, 0);
    m_device->SetRenderState(DeviceRenderState::CullMode, DeviceCull::None);
    m_device->SetRenderState(DeviceRenderState::ZEnable, 0);
  }

  std::vector<uint32_t> ReadBack() {
    std::vector<uint32_t> pixels(kWidth * kHeight, 0xDEADBEEF);
    EXPECT_EQ(m_device->ReadPixels(m_device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, pixels.data()),
              DeviceResult::Ok);
    return pixels;
  }

  // Draws a filled rectangle from (x0, y0) to (x1, y1) as two triangles from memory.
  void FillRect(float x0, float y0, float x1, float y1, uint32_t colour) {
    const Vertex16 quad[6] = {{x0, y0, 0, colour}, {x1, y0, 0, colour}, {x1, y1, 0, colour},
                              {x1, y1, 0, colour}, {x0, y1, 0, colour}, {x0, y0, 0, colour}};
    m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 2, quad, sizeof(Vertex16)), DeviceResult::Ok);
  }

  // "#" for pixels of `colour`, "." for others, one line per row.
  static std::string Picture(const std::vector<uint32_t>& pixels, uint32_t colour, int32_t rows, int32_t columns) {
    std::string out;
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < columns; ++x) out += pixels[y * kWidth + x] == colour ? '#' : '.';
      out += '\n';
    }
    return out;
  }

  static std::string Expected(int32_t left, int32_t top, int32_t right, int32_t bottom, int32_t rows, int32_t columns) {
    std::string out;
    for (int32_t y = 0; y < rows; ++y) {
      for (int32_t x = 0; x < columns; ++x) out += (x >= left && x <= right && y >= top && y <= bottom) ? '#' : '.';
      out += '\n';
    }
    return out;
  }

  std::unique_ptr<IGraphicsSystem> m_system;
  std::unique_ptr<IDevice> m_device;
};

TEST_F(GLDeviceTest, ClearFillsTheBackBufferExactly) {
  ASSERT_EQ(m_device->Clear(DeviceClear::Target | DeviceClear::ZBuffer, 0xFF336699u, 1.0f, 0), DeviceResult::Ok);
  for (uint32_t pixel : ReadBack()) ASSERT_EQ(pixel, 0xFF336699u);
}

TEST_F(GLDeviceTest, ClearCoversOnlyTheViewport) {
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  m_device->SetViewport(DeviceViewport{2, 3, 4, 5, 0.0f, 1.0f});
  m_device->Clear(DeviceClear::Target, 0xFFFFFFFFu, 1.0f, 0);
  EXPECT_EQ(Picture(ReadBack(), 0xFFFFFFFFu, 10, 10), Expected(2, 3, 5, 7, 10, 10));
}

// The engine's 2D projection carries Direct3D 9's half-pixel shift; a filled rectangle from
// (0, 0) to (9, 9) is drawn as the quad (0, 0)..(10, 10) and must light exactly pixels 0..9.
TEST_F(GLDeviceTest, ShiftedProjectionLightsExactlyTheRectanglesPixels) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  FillRect(0.0f, 0.0f, 10.0f, 10.0f, 0xFFFF0000u);
  EXPECT_EQ(Picture(ReadBack(), 0xFFFF0000u, 12, 12), Expected(0, 0, 9, 9, 12, 12));
}

// Without the shift, Direct3D 9 samples pixel centres on whole coordinates: a quad from 0.25 to
// 10.25 covers centres 1..10. OpenGL's centres lie halfway, so only the device's correction
// gives the same pixels.
TEST_F(GLDeviceTest, PixelCentresAreDirect3DsWholeCoordinates) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, false);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  FillRect(0.25f, 0.25f, 10.25f, 10.25f, 0xFF00FF00u);
  EXPECT_EQ(Picture(ReadBack(), 0xFF00FF00u, 12, 12), Expected(1, 1, 10, 10, 12, 12));
}

TEST_F(GLDeviceTest, LockedBufferDrawsModulatedTextureWithBlending) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000080u, 1.0f, 0);

  // A 2x2 texture: opaque white, half-transparent red, opaque green, transparent.
  const TextureHandle texture =
      m_device->CreateTexture(2, 2, 1, DeviceUsage::None, DeviceFormat::A8R8G8B8, DevicePool::Managed);
  ASSERT_TRUE(texture);
  const uint32_t texels[4] = {0xFFFFFFFFu, 0x80FF0000u, 0xFF00FF00u, 0x00000000u};
  ASSERT_EQ(m_device->UpdateTexture(texture, 0, DeviceRect{0, 0, 2, 2}, texels, 8), DeviceResult::Ok);
  m_device->SetTexture(0, texture);
  m_device->SetRenderState(DeviceRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(DeviceRenderState::SrcBlend, DeviceBlend::SrcAlpha);
  m_device->SetRenderState(DeviceRenderState::DestBlend, DeviceBlend::InvSrcAlpha);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaOp, DeviceTextureOp::Modulate);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaArg2, DeviceTextureArg::Diffuse);

  // The texture stretched over 4x4 pixels at (4, 4), point-sampled, modulated by grey.
  const uint32_t grey = 0xFF808080u;
  const Vertex24 quad[6] = {{4, 4, 0, grey, 0, 0}, {8, 4, 0, grey, 1, 0}, {8, 8, 0, grey, 1, 1},
                            {8, 8, 0, grey, 1, 1}, {4, 8, 0, grey, 0, 1}, {4, 4, 0, grey, 0, 0}};
  const VertexBufferHandle buffer = m_device->CreateVertexBuffer(
      sizeof quad * 2, DeviceUsage::Dynamic | DeviceUsage::WriteOnly, DevicePool::SystemMem);
  ASSERT_TRUE(buffer);
  void* data = m_device->LockVertexBuffer(buffer, 0, sizeof quad, DeviceLock::Discard);
  ASSERT_NE(data, nullptr);
  memcpy(data, quad, sizeof quad);
  EXPECT_EQ(m_device->DrawPrimitive(PrimitiveKind::TriangleList, 0, 2), DeviceResult::InvalidCall)
      << "no vertex layout and no stream source yet";
  ASSERT_EQ(m_device->UnlockVertexBuffer(buffer), DeviceResult::Ok);
  // Appended behind the first quad without waiting: the same quad moved 8 pixels right.
  Vertex24 moved[6];
  memcpy(moved, quad, sizeof quad);
  for (Vertex24& v : moved) v.x += 8.0f;
  data = m_device->LockVertexBuffer(buffer, sizeof quad, sizeof quad, DeviceLock::NoOverwrite);
  ASSERT_NE(data, nullptr);
  memcpy(data, moved, sizeof moved);
  ASSERT_EQ(m_device->UnlockVertexBuffer(buffer), DeviceResult::Ok);
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
  m_device->SetStreamSource(buffer, 0, sizeof(Vertex24));
  ASSERT_EQ(m_device->DrawPrimitive(PrimitiveKind::TriangleList, 0, 4), DeviceResult::Ok);

  const std::vector<uint32_t> pixels = ReadBack();
  auto at = [&](int x, int y) { return pixels[y * kWidth + x]; };
  // Background 0x000080; white x grey = 0x808080 opaque; red x grey = 0x800000 at alpha 0.5
  // over navy: red 0x40, blue 0x40, and the alpha blends alike (0.5 x 0.5 + 1 x 0.5);
  // green x grey = 0x008000; transparent leaves navy.
  for (int dx : {0, 8}) {
    EXPECT_EQ(at(4 + dx, 4), 0xFF808080u);
    EXPECT_EQ(at(7 + dx, 5), 0xBF400040u);
    EXPECT_EQ(at(5 + dx, 7), 0xFF008000u);
    EXPECT_EQ(at(6 + dx, 6), 0xFF000080u);
  }
  EXPECT_EQ(at(3, 4), 0xFF000080u);
  EXPECT_EQ(at(20, 4), 0xFF000080u);
  m_device->ReleaseVertexBuffer(buffer);
  m_device->ReleaseTexture(texture);
}

// A dynamic buffer reaches GL at its draw, a list of quads (a, b, c, c, d, a) as four vertices
// and six indices a quad: every list must light the same pixels, to the bit, as from a static
// buffer, smooth and flat (the first vertex's colour), whether quads, not quite quads or an odd
// number of triangles, from a start vertex and a stream offset.
TEST_F(GLDeviceTest, DynamicBuffersDrawEveryListAsStaticOnesDo) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->SetRenderState(DeviceRenderState::AlphaBlendEnable, 1);
  m_device->SetRenderState(DeviceRenderState::SrcBlend, DeviceBlend::SrcAlpha);
  m_device->SetRenderState(DeviceRenderState::DestBlend, DeviceBlend::InvSrcAlpha);
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  // Two overlapping quads of four colours each, then the same corners with one triangle's last
  // vertex moved (not a quad), then three triangles.
  const uint32_t c[4] = {0xC0FF0000u, 0x8000FF00u, 0xFF0000FFu, 0x60FFFFFFu};
  auto quad = [&](float x, float y, float side, Vertex16* out) {
    const Vertex16 a{x, y, 0, c[0]}, b{x + side, y, 0, c[1]}, d{x + side, y + side, 0, c[2]}, e{x, y + side, 0, c[3]};
    const Vertex16 six[6] = {a, b, d, d, e, a};
    memcpy(out, six, sizeof six);
  };
  std::vector<Vertex16> lists[3];
  lists[0].resize(12);
  quad(1, 1, 14, &lists[0][0]);
  quad(7, 5, 15, &lists[0][6]);
  lists[1] = lists[0];
  lists[1][11].x += 3;
  lists[2].assign(lists[0].begin(), lists[0].begin() + 9);
  const uint32_t skip = 2;  // vertices before the list, drawn from by start vertex
  for (const uint32_t shade : {DeviceShade::Gouraud, DeviceShade::Flat}) {
    m_device->SetRenderState(DeviceRenderState::ShadeMode, shade);
    for (const std::vector<Vertex16>& list : lists) {
      std::vector<uint32_t> drawn[2];
      for (const bool dynamic : {false, true}) {
        const uint32_t bytes = static_cast<uint32_t>((list.size() + skip + 1) * sizeof(Vertex16));
        const VertexBufferHandle buffer =
            dynamic ? m_device->CreateVertexBuffer(bytes, DeviceUsage::Dynamic | DeviceUsage::WriteOnly,
                                                   DevicePool::SystemMem)
                    : m_device->CreateVertexBuffer(bytes, DeviceUsage::WriteOnly, DevicePool::Default);
        ASSERT_TRUE(buffer);
        auto* data = static_cast<uint8_t*>(m_device->LockVertexBuffer(buffer, 0, bytes, DeviceLock::Discard));
        ASSERT_NE(data, nullptr);
        memset(data, 0x7F, bytes);
        memcpy(data + sizeof(Vertex16) * (skip + 1), list.data(), list.size() * sizeof(Vertex16));
        ASSERT_EQ(m_device->UnlockVertexBuffer(buffer), DeviceResult::Ok);
        m_device->Clear(DeviceClear::Target, 0xFF202020u, 1.0f, 0);
        m_device->SetStreamSource(buffer, sizeof(Vertex16), sizeof(Vertex16));
        ASSERT_EQ(m_device->DrawPrimitive(PrimitiveKind::TriangleList, skip, static_cast<uint32_t>(list.size() / 3)),
                  DeviceResult::Ok);
        drawn[dynamic] = ReadBack();
        m_device->ReleaseVertexBuffer(buffer);
      }
      EXPECT_EQ(drawn[0], drawn[1]) << "shade " << shade << ", " << list.size() << " vertices";
      EXPECT_NE(Picture(drawn[1], 0xFF202020u, kHeight, kWidth), Expected(0, 0, kWidth, kHeight, kHeight, kWidth));
    }
  }
}

TEST_F(GLDeviceTest, AlphaTestAndColourWriteMask) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  m_device->SetRenderState(DeviceRenderState::AlphaTestEnable, 1);
  m_device->SetRenderState(DeviceRenderState::AlphaFunc, DeviceCompare::Greater);
  m_device->SetRenderState(DeviceRenderState::AlphaRef, 0x80);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaOp, DeviceTextureOp::SelectArg2);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaArg2, DeviceTextureArg::Diffuse);
  FillRect(0, 0, 4, 4, 0x80FFFFFFu);  // alpha 0x80 is not greater than 0x80: discarded
  FillRect(4, 0, 8, 4, 0x81FFFFFFu);
  m_device->SetRenderState(DeviceRenderState::AlphaTestEnable, 0);
  m_device->SetRenderState(DeviceRenderState::ColorWriteEnable, 0x1 | 0x8);  // red and alpha only
  FillRect(8, 0, 12, 4, 0xFFFFFFFFu);
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(pixels[1 * kWidth + 1], 0xFF000000u);
  EXPECT_EQ(pixels[1 * kWidth + 5], 0x81FFFFFFu);
  EXPECT_EQ(pixels[1 * kWidth + 9], 0xFFFF0000u);
}

// Texture times diffuse has a program of its own; an alpha test or fog under the same combine
// must still take the full one.
TEST_F(GLDeviceTest, AlphaTestAndFogStillApplyToModulatedTextures) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  const TextureHandle texture =
      m_device->CreateTexture(1, 1, 1, DeviceUsage::None, DeviceFormat::A8R8G8B8, DevicePool::Managed);
  ASSERT_TRUE(texture);
  const uint32_t texel = 0x40FFFFFFu;
  ASSERT_EQ(m_device->UpdateTexture(texture, 0, DeviceRect{0, 0, 1, 1}, &texel, 4), DeviceResult::Ok);
  m_device->SetTexture(0, texture);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaOp, DeviceTextureOp::Modulate);
  m_device->SetTextureStageState(0, DeviceStageState::AlphaArg2, DeviceTextureArg::Diffuse);
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
  const auto quadAt = [this](float x0) {
    const uint32_t white = 0xFFFFFFFFu;
    const float x1 = x0 + 4;
    const Vertex24 quad[6] = {{x0, 0, 0, white, 0, 0}, {x1, 0, 0, white, 1, 0}, {x1, 4, 0, white, 1, 1},
                              {x1, 4, 0, white, 1, 1}, {x0, 4, 0, white, 0, 1}, {x0, 0, 0, white, 0, 0}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 2, quad, sizeof(Vertex24)), DeviceResult::Ok);
  };
  quadAt(0);  // the plain case: texel times white
  m_device->SetRenderState(DeviceRenderState::AlphaTestEnable, 1);
  m_device->SetRenderState(DeviceRenderState::AlphaFunc, DeviceCompare::Greater);
  m_device->SetRenderState(DeviceRenderState::AlphaRef, 0x80);
  quadAt(4);  // alpha 0x40 fails the test
  m_device->SetRenderState(DeviceRenderState::AlphaTestEnable, 0);
  m_device->SetRenderState(DeviceRenderState::FogEnable, 1);
  m_device->SetRenderState(DeviceRenderState::FogTableMode, DeviceFog::Linear);
  m_device->SetRenderState(DeviceRenderState::FogColor, 0xFF00FF00u);
  const float start = -2.0f, end = -1.0f;  // every depth lies past the end: all fog
  uint32_t bits = 0;
  memcpy(&bits, &start, 4);
  m_device->SetRenderState(DeviceRenderState::FogStart, bits);
  memcpy(&bits, &end, 4);
  m_device->SetRenderState(DeviceRenderState::FogEnd, bits);
  quadAt(8);
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(pixels[1 * kWidth + 1], 0x40FFFFFFu);
  EXPECT_EQ(pixels[1 * kWidth + 5], 0xFF000000u);
  EXPECT_EQ(pixels[1 * kWidth + 9], 0x4000FF00u);
  m_device->ReleaseTexture(texture);
}

// Untextured drawing under texture-times-diffuse has a program of the diffuse colour alone; its
// pixels must be the combined program's to the bit (an alpha test every pixel passes takes that
// one), shaded colours and alpha included.
TEST_F(GLDeviceTest, UntexturedDiffuseProgramMatchesTheCombinedOneExactly) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  using S = DeviceStageState;
  for (const auto& [op, arg1, arg2] :
       {std::tuple{S::ColorOp, S::ColorArg1, S::ColorArg2}, std::tuple{S::AlphaOp, S::AlphaArg1, S::AlphaArg2}}) {
    m_device->SetTextureStageState(0, op, DeviceTextureOp::Modulate);
    m_device->SetTextureStageState(0, arg1, DeviceTextureArg::Texture);
    m_device->SetTextureStageState(0, arg2, DeviceTextureArg::Diffuse);
  }
  const auto draw = [this] {
    m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
    const Vertex16 triangle[3] = {{0, 0, 0, 0x80FF0000u}, {kWidth, 0, 0, 0x4000FF00u}, {0, kHeight, 0, 0xC00000FFu}};
    m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
    EXPECT_EQ(m_device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 1, triangle, sizeof(Vertex16)), DeviceResult::Ok);
    return ReadBack();
  };
  const std::vector<uint32_t> diffuse = draw();
  m_device->SetRenderState(DeviceRenderState::AlphaTestEnable, 1);
  m_device->SetRenderState(DeviceRenderState::AlphaFunc, DeviceCompare::GreaterEqual);
  m_device->SetRenderState(DeviceRenderState::AlphaRef, 0);
  const std::vector<uint32_t> combined = draw();
  EXPECT_EQ(diffuse, combined);
  EXPECT_EQ(diffuse[0] >> 16, 0x80F6u);  // drawn: near the first vertex, its alpha and most of its red
}

// A texture updated again while still bound for uploads, after a draw has bound another texture
// to stage 0 (so another unit is active): the update reaches the texture it names, not stage 0's.
TEST_F(GLDeviceTest, AnUpdateAfterADrawReachesItsOwnTexture) {
  float projection[16];
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  const auto make = [this](uint32_t texel) {
    const TextureHandle texture =
        m_device->CreateTexture(1, 1, 1, DeviceUsage::None, DeviceFormat::A8R8G8B8, DevicePool::Managed);
    EXPECT_EQ(m_device->UpdateTexture(texture, 0, DeviceRect{0, 0, 1, 1}, &texel, 4), DeviceResult::Ok);
    return texture;
  };
  const TextureHandle green = make(0xFF00FF00u);
  const TextureHandle updated = make(0xFFFF0000u);
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
  const auto quadAt = [this](TextureHandle texture, float x0) {
    m_device->SetTexture(0, texture);
    const uint32_t white = 0xFFFFFFFFu;
    const float x1 = x0 + 4;
    const Vertex24 quad[6] = {{x0, 0, 0, white, 0, 0}, {x1, 0, 0, white, 1, 0}, {x1, 4, 0, white, 1, 1},
                              {x1, 4, 0, white, 1, 1}, {x0, 4, 0, white, 0, 1}, {x0, 0, 0, white, 0, 0}};
    ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 2, quad, sizeof(Vertex24)), DeviceResult::Ok);
  };
  quadAt(green, 0);
  const uint32_t blue = 0xFF0000FFu;
  ASSERT_EQ(m_device->UpdateTexture(updated, 0, DeviceRect{0, 0, 1, 1}, &blue, 4), DeviceResult::Ok);
  quadAt(green, 4);
  quadAt(updated, 8);
  const std::vector<uint32_t> pixels = ReadBack();
  EXPECT_EQ(pixels[1 * kWidth + 1], 0xFF00FF00u);
  EXPECT_EQ(pixels[1 * kWidth + 5], 0xFF00FF00u) << "the update went to the texture of stage 0";
  EXPECT_EQ(pixels[1 * kWidth + 9], 0xFF0000FFu);
  m_device->ReleaseTexture(green);
  m_device->ReleaseTexture(updated);
}

TEST_F(GLDeviceTest, RenderTargetTextureKeepsTopRowFirst) {
  const TextureHandle target =
      m_device->CreateTexture(8, 8, 1, DeviceUsage::RenderTarget, DeviceFormat::A8R8G8B8, DevicePool::Default);
  ASSERT_TRUE(target);
  const SurfaceHandle surface = m_device->GetSurfaceLevel(target, 0);
  const SurfaceHandle back = m_device->GetBackBuffer();
  ASSERT_EQ(m_device->SetRenderTarget(0, surface), DeviceResult::Ok);
  float projection[16];
  PixelProjection(projection, 8, 8, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF000000u, 1.0f, 0);
  FillRect(0, 0, 8, 2, 0xFFFF0000u);  // the top two rows red
  std::vector<uint32_t> pixels(64);
  ASSERT_EQ(m_device->ReadPixels(surface, DeviceRect{0, 0, 8, 8}, pixels.data()), DeviceResult::Ok);
  EXPECT_EQ(pixels[0], 0xFFFF0000u);
  EXPECT_EQ(pixels[1 * 8 + 7], 0xFFFF0000u);
  EXPECT_EQ(pixels[2 * 8], 0xFF000000u);

  // Drawn as a texture onto the back buffer, the red rows stay on top.
  ASSERT_EQ(m_device->SetRenderTarget(0, back), DeviceResult::Ok);
  PixelProjection(projection, kWidth, kHeight, true);
  m_device->SetTransform(DeviceTransform::Projection, projection);
  m_device->Clear(DeviceClear::Target, 0xFF0000FFu, 1.0f, 0);
  m_device->SetTexture(0, target);
  const uint32_t white = 0xFFFFFFFFu;
  const Vertex24 quad[6] = {{0, 0, 0, white, 0, 0}, {8, 0, 0, white, 1, 0}, {8, 8, 0, white, 1, 1},
                            {8, 8, 0, white, 1, 1}, {0, 8, 0, white, 0, 1}, {0, 0, 0, white, 0, 0}};
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE | FVF_TEX1);
  ASSERT_EQ(m_device->DrawPrimitiveUP(PrimitiveKind::TriangleList, 2, quad, sizeof(Vertex24)), DeviceResult::Ok);
  const std::vector<uint32_t> screen = ReadBack();
  EXPECT_EQ(screen[0], 0xFFFF0000u);
  EXPECT_EQ(screen[1 * kWidth + 3], 0xFFFF0000u);
  EXPECT_EQ(screen[2 * kWidth + 3], 0xFF000000u);
  EXPECT_EQ(screen[7 * kWidth + 7], 0xFF000000u);
  EXPECT_EQ(screen[0 * kWidth + 8], 0xFF0000FFu);
  m_device->ReleaseTexture(target);
}

TEST_F(GLDeviceTest, RefusesOutOfRangeStagesAndKinds) {
  m_device->SetFVF(FVF_XYZ | FVF_DIFFUSE);
  const Vertex16 v[3] = {};
  EXPECT_EQ(m_device->DrawPrimitiveUP(static_cast<PrimitiveKind>(7), 1, v, sizeof(Vertex16)),
            DeviceResult::InvalidCall);
  EXPECT_EQ(m_device->DrawPrimitiveUP(static_cast<PrimitiveKind>(0), 1, v, sizeof(Vertex16)),
            DeviceResult::InvalidCall);
  m_device->SetTexture(DeviceMaxStages, TextureHandle{1});  // logged, nothing happens
  m_device->SetSamplerState(DeviceMaxStages, DeviceSamplerState::MagFilter, DeviceFilter::Linear);
  EXPECT_EQ(m_device->Present(), DeviceResult::Ok);
}

}  // namespace
