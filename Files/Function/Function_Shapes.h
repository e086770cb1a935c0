#pragma once
// Point and rectangle tests against rectangles, triangles and circles, in 32-bit floats as the
// game-control built-ins compute them. Results are 1 (inside), 0 (outside) and, for the
// rectangle tests, 2 (overlapping without being wholly inside).

struct ShapeRectangle {
  float x1, y1, x2, y2;  // two corners
};
struct ShapeTriangle {
  float x1, y1, x2, y2, x3, y3;
};

// 1 when x1 <= px <= x2 and y1 <= py <= y2 (corners in the order given: a reversed rectangle
// contains nothing).
int Shape_PointInRectangle(float px, float py, float x1, float y1, float x2, float y2);
// By barycentric coordinates: the two edges through the first vertex count as inside, the edge
// between the others does not; a degenerate triangle contains nothing.
int Shape_PointInTriangle(float px, float py, const ShapeTriangle& t);
int Shape_PointInCircle(float px, float py, float cx, float cy, float r);
// Both rectangles ordered first; 1 when every corner of the source lies in the destination,
// 2 when they meet otherwise (touching edges count), 0 when they do not meet.
int Shape_RectangleInRectangle(const ShapeRectangle& source, const ShapeRectangle& destination);
// 1 when all four corners lie in the triangle, 2 when the shapes overlap otherwise (a triangle
// inside the rectangle included), 0 when they do not meet.
int Shape_RectangleInTriangle(const ShapeRectangle& r, const ShapeTriangle& t);
// 0 when the rectangle's point nearest the centre lies beyond r, 1 when all four corners lie
// within r, else 2.
int Shape_RectangleInCircle(const ShapeRectangle& r, float cx, float cy, float radius);
