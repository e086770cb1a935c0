// A real run of particle drawing on OpenGL: Mesa's software renderer behind SDL's offscreen
// driver. A seeded burst of small squares in random colours and one additive square over a red one are drawn
// and the back buffer read back is compared with the pixels the particles' own positions and
// colours say they must light. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/EmbeddedImages.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "ParticleFixture.h"
#include "Support/ImageFiles.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
// Half the side of a square at this size is 3.75 pixels, so no pixel centre lies on an edge.
constexpr float kSize = 0.1171875f;
constexpr float kHalf = 3.75f;
constexpr uint32_t kBlack = 0xFF000000u;

void PutU32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The overlay's font and the 14 shapes, each a white 64 x 64 image.
Bytes WhiteShapeTable() {
  const Bytes image = ImageFiles_Png({64, 64, 6, 8, Bytes(64 * 64 * 4, 0xFF)});
  constexpr uint32_t kImages = 15;
  Bytes table;
  PutU32(table, kImages);
  for (uint32_t i = 0; i < kImages; ++i) {
    PutU32(table, static_cast<uint32_t>(image.size()));
    PutU32(table, 4 + 8 * kImages + i * static_cast<uint32_t>(image.size()));
  }
  for (uint32_t i = 0; i < kImages; ++i) table.insert(table.end(), image.begin(), image.end());
  return table;
}

uint32_t AddChannels(uint32_t a, uint32_t b) {
  uint32_t out = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    out |= std::min(((a >> shift) & 0xFFu) + ((b >> shift) & 0xFFu), 0xFFu) << shift;
  }
  return out;
}

// Lights, with pixel centres at half-pixels as the device rasterises, the square of the particle in its device colour.
void Light(std::vector<uint32_t>& pixels, const CParticle& p, bool additive) {
  const float cx = std::trunc(p.x);
  const float cy = std::trunc(p.y);
  const uint32_t colour = GR_ColourToARGB(p.colour, 1.0f);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      if (px < cx - kHalf || px >= cx + kHalf || py < cy - kHalf || py >= cy + kHalf) continue;
      uint32_t& pixel = pixels[static_cast<size_t>(y * kWidth + x)];
      pixel = additive ? AddChannels(pixel, colour) : colour;
    }
  }
}

bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 1) return false;
  }
  return true;
}

using ParticlesOnOpenGL = ParticleTest;

TEST_F(ParticlesOnOpenGL, ASeededBurstLightsTheSquaresItsParticlesSay) {
  OpenGLFixture gl;
  IDevice* device = gl.Start(kWidth, kHeight);
  ASSERT_NE(device, nullptr);
  const Bytes table = WhiteShapeTable();
  GR_RegisterEmbeddedImages(table.data(), static_cast<uint32_t>(table.size()));
  Particle_CreateTextures();

  const int32_t s = ParticleSystem_Create();
  const int32_t square = StillType(100);
  ParticleType_Shape(square, 2);
  ParticleType_Size(square, kSize, kSize, 0, 0);
  ParticleType_ColourRGB(square, 0, 255, 0, 255, 0, 255);
  const int32_t glow = StillType(100);
  ParticleType_Shape(glow, 2);
  ParticleType_Size(glow, kSize, kSize, 0, 0);
  ParticleType_Colour1(glow, 0xFF0000);  // blue
  ParticleType_Blend(glow, true);
  const int32_t e = ParticleSystem_EmitterCreate(s);
  ParticleSystem_EmitterRegion(s, e, 6, 58, 6, 42, 0, 0);
  ParticleSystem_EmitterBurst(s, e, square, 12);
  ParticleSystem_CreateParticlesColour(s, 32, 26, square, 0x0000FF, 1);  // red under the blue glow
  ParticleSystem_CreateParticles(s, 30, 24, glow, 1);

  std::vector<uint32_t> expected(kWidth * kHeight, kBlack);
  const CParticleSystem& sys = *ParticleSystem_Get(s);
  for (int32_t i = 0; i < sys.count; ++i) Light(expected, sys.particles[static_cast<size_t>(i)], i == sys.count - 1);

  ASSERT_TRUE(Start_Frame());
  GR_Draw_Clear(kBlack);
  ParticleSystem_Draw(s);
  GraphicsFlush();
  std::vector<uint32_t> actual(kWidth * kHeight, 0xDEADBEEF);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kWidth, kHeight}, actual.data()),
            DeviceResult::Ok);
  End_Frame(false);

  int wrong = 0;
  std::ostringstream first;
  for (size_t i = 0; i < actual.size(); ++i) {
    if (Near(actual[i], expected[i])) continue;
    if (wrong++ == 0)
      first << "pixel (" << i % kWidth << ", " << i / kWidth << ") " << std::hex << actual[i] << " not " << expected[i];
  }
  EXPECT_EQ(wrong, 0) << first.str();

  Particle_FreeTextures();
  GR_RegisterEmbeddedImages(nullptr, 0);
}

}  // namespace
