// A real run of the drawing path on OpenGL: Mesa's software renderer behind SDL's offscreen
// driver. The engine starts its device, clears, draws a filled rectangle, a rectangle outline and
// a filled circle through the vertex batch, and the back buffer is read back and compared pixel
// for pixel with what the shapes must light. No OpenGL context is a failure, never a skip.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Files/Graphics_API/VertexBatch.h"
#include "Support/OpenGLFixture.h"
#include "host/gpu/Device.h"
#include "tools/RunSupport/ShapesScene.h"

namespace {

// Each row as characters, for a failure message a person can read.
std::string Picture(const std::vector<uint32_t>& pixels, int width, int height) {
  std::ostringstream out;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) out << ShapesScene_PixelLetter(pixels[y * width + x]);
    out << "\n";
  }
  return out.str();
}

TEST(ShapesOnOpenGL, ClearRectangleOutlineAndCircleLightExactlyTheirPixels) {
  OpenGLFixture gl;
  IDevice* device = gl.Start(kShapesSceneWidth, kShapesSceneHeight);
  ASSERT_NE(device, nullptr);

  ASSERT_TRUE(Start_Frame());
  ShapesScene_Draw();
  GraphicsFlush();
  std::vector<uint32_t> actual(kShapesSceneWidth * kShapesSceneHeight, 0xDEADBEEF);
  ASSERT_EQ(device->ReadPixels(device->GetBackBuffer(), DeviceRect{0, 0, kShapesSceneWidth, kShapesSceneHeight},
                               actual.data()),
            DeviceResult::Ok);
  End_Frame(false);

  int ambiguous = -1;
  const std::vector<uint32_t> expected = ShapesScene_Expected(&ambiguous);
  EXPECT_EQ(ambiguous, 0) << "a circle pixel centre lies on an edge: the scene must keep clear of them";
  int wrong = 0;
  for (size_t i = 0; i < actual.size(); ++i) wrong += actual[i] != expected[i];
  EXPECT_EQ(wrong, 0) << "expected:\n"
                      << Picture(expected, kShapesSceneWidth, kShapesSceneHeight) << "actual:\n"
                      << Picture(actual, kShapesSceneWidth, kShapesSceneHeight);
}

}  // namespace
