/*
 * Tests points and rectangles against rectangles, triangles and circles. The point tests answer 0
 * or 1; the rectangle tests answer 0 for apart, 1 for wholly inside and 2 for a partial overlap.
 * Nothing is stored between calls, and the rectangle-in-triangle test builds on the point test and
 * the segment helpers.
 */
#include "Files/Function/Function_Shapes.h"

#include <algorithm>
#include <cmath>

namespace {

ShapeRectangle Ordered(const ShapeRectangle& r) {
  return {std::min(r.x1, r.x2), std::min(r.y1, r.y2), std::max(r.x1, r.x2), std::max(r.y1, r.y2)};
}

bool InOrdered(float px, float py, const ShapeRectangle& o) {
  return px >= o.x1 && px <= o.x2 && py >= o.y1 && py <= o.y2;
}

// The sign of the turn from a to b to c: 1 left, -1 right, 0 in line.
int Turn(float ax, float ay, float bx, float by, float cx, float cy) {
  // Each operand is widened before the subtraction, so the differences are not rounded to float
  // and the sign holds for nearly straight turns.
  const double cross = (static_cast<double>(bx) - ax) * (static_cast<double>(cy) - ay) -
                       (static_cast<double>(by) - ay) * (static_cast<double>(cx) - ax);
  return cross > 0.0 ? 1 : cross < 0.0 ? -1 : 0;
}

// Only a bounding-box check, so it is valid just for a point already known to be in line with a-b.
bool OnSegment(float ax, float ay, float bx, float by, float px, float py) {
  return px >= std::min(ax, bx) && px <= std::max(ax, bx) && py >= std::min(ay, by) && py <= std::max(ay, by);
}

// Segments a-b and c-d meet, touching included.
bool SegmentsMeet(float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy) {
  const int d1 = Turn(cx, cy, dx, dy, ax, ay);
  const int d2 = Turn(cx, cy, dx, dy, bx, by);
  const int d3 = Turn(ax, ay, bx, by, cx, cy);
  const int d4 = Turn(ax, ay, bx, by, dx, dy);
  // A proper crossing: each segment's ends lie strictly on opposite sides of the other.
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && OnSegment(cx, cy, dx, dy, ax, ay)) || (d2 == 0 && OnSegment(cx, cy, dx, dy, bx, by)) ||
         (d3 == 0 && OnSegment(ax, ay, bx, by, cx, cy)) || (d4 == 0 && OnSegment(ax, ay, bx, by, dx, dy));
}

}  // namespace

// Edges count as inside. The corners must come ordered, since x1 > x2 or y1 > y2 matches no point.
int Shape_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2) {
  return px >= x1 && px <= x2 && py >= y1 && py <= y2 ? 1 : 0;
}

int Shape_PointInTriangle(float px, float py, const ShapeTriangle& t) {
  const float ex = t.x2 - t.x1, ey = t.y2 - t.y1;
  const float fx = t.x3 - t.x1, fy = t.y3 - t.y1;
  const float gx = px - t.x1, gy = py - t.y1;
  const float ee = ex * ex + ey * ey;
  const float ff = fx * fx + fy * fy;
  const float ef = ex * fx + ey * fy;
  const float ge = gx * ex + gy * ey;
  const float gf = gx * fx + gy * fy;
  const float d = ee * ff - ef * ef;
  // Corners in one line span no area; such a triangle holds no point, and the division below is
  // avoided.
  if (d == 0.0f) return 0;
  const float u = (ee * gf - ge * ef) / d;
  const float w = (ff * ge - gf * ef) / d;
  // u and w are the point's shares of the edges from corner 1 to corners 3 and 2. For (0,0),
  // (4,0), (0,4), the point (1,1) gives 0.25 and 0.25, inside; (2,2) gives 0.5 and 0.5, so the
  // edge opposite corner 1 is outside.
  return u >= 0.0f && w >= 0.0f && u + w < 1.0f ? 1 : 0;
}

int Shape_PointInCircle(float px, float py, float cx, float cy, float r) {
  const float dx = px - cx;
  const float dy = py - cy;
  return std::sqrt(dx * dx + dy * dy) <= r ? 1 : 0;
}

int Shape_RectangleInRectangle(const ShapeRectangle& source, const ShapeRectangle& destination) {
  const ShapeRectangle s = Ordered(source);
  const ShapeRectangle d = Ordered(destination);
  // Equal rectangles give 1; a source that surrounds a smaller destination gives 2.
  if (s.x1 >= d.x1 && s.x2 <= d.x2 && s.y1 >= d.y1 && s.y2 <= d.y2) return 1;
  const bool meet = s.x1 <= d.x2 && s.x2 >= d.x1 && s.y1 <= d.y2 && s.y2 >= d.y1;
  return meet ? 2 : 0;
}

int Shape_RectangleInTriangle(const ShapeRectangle& r, const ShapeTriangle& t) {
  const float cornersX[4] = {r.x1, r.x2, r.x2, r.x1};
  const float cornersY[4] = {r.y1, r.y1, r.y2, r.y2};
  int inside = 0;
  for (int i = 0; i < 4; ++i) inside += Shape_PointInTriangle(cornersX[i], cornersY[i], t);
  // A triangle is convex, so four inside corners put the whole rectangle inside.
  if (inside == 4) return 1;
  if (inside > 0) return 2;
  // No corner inside: the shapes still overlap when a vertex of the triangle lies in the
  // rectangle (a small triangle inside a large rectangle) or their edges cross.
  const ShapeRectangle o = Ordered(r);
  const float vx[3] = {t.x1, t.x2, t.x3};
  const float vy[3] = {t.y1, t.y2, t.y3};
  for (int i = 0; i < 3; ++i) {
    if (InOrdered(vx[i], vy[i], o)) return 2;
  }
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    // The corners are listed round the outline, so k and its successor always form a side, never a
    // diagonal.
    for (int k = 0; k < 4; ++k) {
      const int l = (k + 1) % 4;
      if (SegmentsMeet(vx[i], vy[i], vx[j], vy[j], cornersX[k], cornersY[k], cornersX[l], cornersY[l])) return 2;
    }
  }
  return 0;
}

int Shape_RectangleInCircle(const ShapeRectangle& r, float cx, float cy, float radius) {
  // Limited in the order the corners are given, as a reversed rectangle has always been read.
  const float nx = std::fmin(std::fmax(cx, r.x1), r.x2);
  // With ordered corners, (nx, ny) is the rectangle's point nearest the centre: x from 2 to 6 and
  // cx 9 give nx 6.
  const float ny = std::fmin(std::fmax(cy, r.y1), r.y2);
  const float r2 = radius * radius;
  const auto squared = [cx, cy](float x, float y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy); };
  if (squared(nx, ny) > r2) return 0;
  // A disc is convex too, so four corners within the radius suffice for 1.
  const bool all =
      squared(r.x1, r.y1) <= r2 && squared(r.x2, r.y1) <= r2 && squared(r.x2, r.y2) <= r2 && squared(r.x1, r.y2) <= r2;
  return all ? 1 : 2;
}
