#pragma once
// Per-pixel collision masks of sprites: the tests that decide a collision once the bounding boxes
// of an instance and a shape (or of two instances) overlap and the mask sprite asks for precise
// collisions. Each receives the frame, the instance's box, its position (whole pixels), scales
// and angle, and the shape. Not built yet: the masks come with the sprite subsystem; until then
// every test says once on stderr that masks are not built and answers true, so the box test that
// the caller already passed decides. Main thread only.
#include <cstdint>

struct InstanceBox;
class CSprite;

// A mask pixel of the frame, placed at (x, y) by the origin, scales and angle, is set at (px, py).
bool Sprite_PointCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                           float yscale, float angle, int32_t px, int32_t py);
// A set mask pixel lies inside the rectangle (inclusive edges).
bool Sprite_RectangleCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                               float xscale, float yscale, float angle, const InstanceBox& rectangle);
// A set mask pixel lies inside the ellipse of that bounding rectangle.
bool Sprite_EllipseCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                             float xscale, float yscale, float angle, const InstanceBox& ellipse);
// The segment crosses a set mask pixel.
bool Sprite_LineCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                          float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// The two placed masks share a set pixel inside the overlap of the two boxes.
bool Sprite_PreciseCollision(const CSprite& sprite1, int frame1, const InstanceBox& box1, int32_t x1, int32_t y1,
                             float xscale1, float yscale1, float angle1, const CSprite& sprite2, int frame2,
                             const InstanceBox& box2, int32_t x2, int32_t y2, float xscale2, float yscale2,
                             float angle2);
