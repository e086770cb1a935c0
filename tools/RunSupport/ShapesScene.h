#pragma once
// A small scene drawn through the engine's own shape routines and vertex batch: a clear, a
// filled rectangle, a rectangle outline and a filled circle, with the exact pixels each must
// light under Direct3D's pixel rules. Shared by the OpenGL test and the screenshot program;
// header-only so the program needs no test library. Main thread only.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Graphics/Colour.h"
#include "Files/Graphics/Primitives.h"

constexpr int32_t kShapesSceneWidth = 64;
constexpr int32_t kShapesSceneHeight = 48;

// Device colours (0xAARRGGBB) the scene reads back.
constexpr uint32_t kShapesBackground = 0xFF102040u;
constexpr uint32_t kShapesRed = 0xFFFF0000u;
constexpr uint32_t kShapesGreen = 0xFF00FF00u;
constexpr uint32_t kShapesYellow = 0xFFFFFF00u;

// The shapes, in room pixels.
struct ShapesSceneLayout {
  float fillLeft = 4, fillTop = 4, fillRight = 13, fillBottom = 13;
  float outlineLeft = 18, outlineTop = 4, outlineRight = 29, outlineBottom = 13;
  float circleX = 46, circleY = 30, circleRadius = 10;
  int32_t circlePrecision = 24;
};

// Draws the scene into the current target (inside a frame); the caller flushes.
inline void ShapesScene_Draw() {
  const ShapesSceneLayout s;
  GR_Draw_Init();
  GR_Draw_SetAlpha(1.0f);
  GR_Draw_Clear(0xFF402010u);  // script colour: red 0x10, green 0x20, blue 0x40
  GR_Draw_SetColour(0x0000FF);
  GR_Draw_Rectangle(s.fillLeft, s.fillTop, s.fillRight, s.fillBottom, false);
  GR_Draw_SetColour(0x00FF00);
  GR_Draw_Rectangle(s.outlineLeft, s.outlineTop, s.outlineRight, s.outlineBottom, true);
  GR_Draw_SetColour(0x00FFFF);
  GR_Draw_SetCirclePrecision(s.circlePrecision);
  GR_Draw_Circle(s.circleX, s.circleY, s.circleRadius, false);
  GR_Draw_SetColour(0);
}

// Whether the pixel whose centre lies at (px, py) in room coordinates is inside the convex
// polygon (counter-clockwise or clockwise); `margin` keeps the answer clear of the edges.
inline bool ShapesScene_Inside(const std::vector<double>& xs, const std::vector<double>& ys, double px, double py,
                               double& nearest) {
  bool positive = false, negative = false;
  nearest = 1e9;
  const size_t n = xs.size();
  for (size_t i = 0; i < n; ++i) {
    const size_t j = (i + 1) % n;
    const double ex = xs[j] - xs[i], ey = ys[j] - ys[i];
    const double cross = ex * (py - ys[i]) - ey * (px - xs[i]);
    const double distance = std::fabs(cross) / std::sqrt(ex * ex + ey * ey);
    if (distance < nearest) nearest = distance;
    if (cross > 0) positive = true;
    if (cross < 0) negative = true;
  }
  return !(positive && negative);
}

// What the scene must read back, row by row. The engine's projection moves geometry half a pixel
// up and left, so room coordinate X covers the pixel whose centre is at X + 0.5: a filled
// rectangle (l, t)-(r, b) lights pixels l..r and t..b; the outline lights the ring of pixels on
// its edges; the circle lights every pixel whose centre is inside its 24-sided polygon.
// `ambiguous` counts circle pixels whose centre lies within 0.001 of an edge (expected: none).
inline std::vector<uint32_t> ShapesScene_Expected(int* ambiguous = nullptr) {
  const ShapesSceneLayout s;
  std::vector<uint32_t> pixels(kShapesSceneWidth * kShapesSceneHeight, kShapesBackground);
  auto at = [&](int x, int y) -> uint32_t& { return pixels[y * kShapesSceneWidth + x]; };
  for (int y = int(s.fillTop); y <= int(s.fillBottom); ++y)
    for (int x = int(s.fillLeft); x <= int(s.fillRight); ++x) at(x, y) = kShapesRed;
  for (int x = int(s.outlineLeft); x <= int(s.outlineRight); ++x) {
    at(x, int(s.outlineTop)) = kShapesGreen;
    at(x, int(s.outlineBottom)) = kShapesGreen;
  }
  for (int y = int(s.outlineTop); y <= int(s.outlineBottom); ++y) {
    at(int(s.outlineLeft), y) = kShapesGreen;
    at(int(s.outlineRight), y) = kShapesGreen;
  }
  // The polygon exactly as the shape routine makes it: the circle table's single-precision
  // angles, the corners moved by the pixel offset (1, 1).
  std::vector<double> xs, ys;
  const float cx = ((s.circleX - s.circleRadius + 1) + (s.circleX + s.circleRadius + 1)) / 2;
  const float cy = ((s.circleY - s.circleRadius + 1) + (s.circleY + s.circleRadius + 1)) / 2;
  for (int i = 0; i < s.circlePrecision; ++i) {
    const float angle = static_cast<float>(i) * (2.0f * 3.1415927f) / static_cast<float>(s.circlePrecision);
    xs.push_back(std::cos(angle) * s.circleRadius + cx);
    ys.push_back(std::sin(angle) * s.circleRadius + cy);
  }
  int unclear = 0;
  for (int y = 0; y < kShapesSceneHeight; ++y)
    for (int x = 0; x < kShapesSceneWidth; ++x) {
      double nearest = 0;
      if (ShapesScene_Inside(xs, ys, x + 0.5, y + 0.5, nearest)) at(x, y) = kShapesYellow;
      if (nearest < 0.001) ++unclear;
    }
  if (ambiguous) *ambiguous = unclear;
  return pixels;
}

// One letter per colour for pictures in messages: '.' background, R, G, Y, '?' anything else.
inline char ShapesScene_PixelLetter(uint32_t pixel) {
  switch (pixel) {
    case kShapesBackground:
      return '.';
    case kShapesRed:
      return 'R';
    case kShapesGreen:
      return 'G';
    case kShapesYellow:
      return 'Y';
    default:
      return '?';
  }
}
