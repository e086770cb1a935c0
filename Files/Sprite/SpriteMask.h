#pragma once
// Per-pixel collision masks of sprites: the tests that decide a collision once the bounding boxes
// of an instance and a shape (or of two instances) overlap and the mask sprite asks for precise
// collisions. Each receives the frame, the instance's box, its position (whole pixels), scales
// and angle (degrees), and the shape. Masks are unpacked from the game data on the first test;
// a sprite without masks counts as solid inside its frame (the point, rectangle, ellipse and line
// tests then answer true). A scale of 0 or a coordinate that is not finite finds nothing. Main
// thread only.
#include <cstdint>

struct InstanceBox;
class CSprite;

// The mask pixel under the room point (floor of the local coordinates).
bool Sprite_PointCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                           float yscale, float angle, int32_t px, int32_t py);
// A solid pixel inside both the box and the rectangle (inclusive edges).
bool Sprite_RectangleCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                               float xscale, float yscale, float angle, const InstanceBox& rectangle);
// A solid pixel inside the box and the ellipse of that bounding rectangle.
bool Sprite_EllipseCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                             float xscale, float yscale, float angle, const InstanceBox& ellipse);
// A solid pixel along the segment, within the box; the ends' order does not matter.
bool Sprite_LineCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                          float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A room pixel inside both boxes that is solid in both placed frames (truncated local pixels).
bool Sprite_PreciseCollision(const CSprite& sprite1, int frame1, const InstanceBox& box1, int32_t x1, int32_t y1,
                             float xscale1, float yscale1, float angle1, const CSprite& sprite2, int frame2,
                             const InstanceBox& box2, int32_t x2, int32_t y2, float xscale2, float yscale2,
                             float angle2);

// Unpacks the sprite's packed masks from the game data when none are built (MSB first, rows of
// (width + 7) / 8 bytes).
void Sprite_InitMasks(const CSprite& sprite);
// Masks from the frame bitmaps, solid where alpha is above 0 (precise, transparent bitmap sprites
// with frames of their own); otherwise the masks are only freed.
void Sprite_BuildPreciseMasks(CSprite& sprite);
// Collision mask shapes of sprite_collision_mask.
enum SpriteMaskShape : int32_t { MASK_PRECISE = 0, MASK_RECTANGLE = 1, MASK_ELLIPSE = 2, MASK_DIAMOND = 3 };
// Masks from the frame bitmaps by shape (precise: alpha above tolerance). Not separate: every
// later mask also holds mask 0's solid pixels. Sprites of the game data and vector sprites keep
// their masks (the former's come back from the data on the next test).
void Sprite_SetCollisionMask(CSprite& sprite, bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t shape, int32_t tolerance);
// Masks from run-length bytes (b writes (b & 0x7F) + 1 bytes of b >> 7), each stopping at width x
// height bytes; only for precise sprites.
void Sprite_SetMasksFromRuns(CSprite& sprite, const uint8_t* const* runs, const int32_t* runBytes, int32_t count);
