/*
 * Decides whether a point, rectangle, ellipse, line or second sprite touches a solid pixel of a
 * placed sprite frame, and builds the masks that answer it. A test rejects unusable placements,
 * has packed masks unpacked if none are built, gathers position, scale and angle into a Placement,
 * then maps room pixels back into the frame and reads one byte per pixel. The sprite's masks and
 * masksBuilt are the shared state: builders set the flag last, and a Placement points into the
 * masks, so they must not be rebuilt while one is in use. The shape tests floor the mapped
 * position; the sprite-against-sprite test truncates it.
 */
#include "Files/Sprite/SpriteMask.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Files/Code/Instance.h"
#include "Files/Sprite/Sprite.h"

namespace {

// Pi at single precision, widened to double: it departs from the double value at the eighth digit
// (3.1415927 against 3.14159265). A more exact value would shift turned coordinates slightly and
// could move one across a pixel edge.
constexpr double kPi = 3.1415927410125732;
// Below this an angle is no turn for the point, rectangle and ellipse tests.
constexpr float kNoTurn = 0.0001f;

// A frame placed in the room as a test sees it.
struct Placement {
  const uint8_t* mask;  // null: the whole frame is solid
  int32_t width, height;
  // 64 bits wide, so that subtracting a position from a room pixel cannot overflow for far-apart
  // 32-bit values.
  int64_t x, y;
  double xscale, yscale;  // as given, or their reciprocals for the precise test
  int32_t xOrigin, yOrigin;
  double cosR, sinR;
  bool turned;
};

bool Finite(float value) { return std::isfinite(value); }

// A scale of 0 or anything not finite places nothing that a test could find.
bool Placeable(float xscale, float yscale, float angle) {
  // Local and the point test divide by the scales, so a 0 has to be turned away before they run.
  return xscale != 0.0f && yscale != 0.0f && Finite(xscale) && Finite(yscale) && Finite(angle);
}

// Brings a number into 0..count-1, negatives counting from the end: with 4 masks, 5 gives 1 and -1
// gives 3. A count below 1 returns the value as it is, which avoids a remainder by zero.
int32_t Wrap(int32_t value, int32_t count) {
  if (count < 1) return value;
  int32_t wrapped = value % count;
  if (wrapped < 0) wrapped += count;
  return wrapped;
}

// The frame wraps by the number of masks, not of frames, so a sprite with a single mask uses it
// for every frame.
const uint8_t* MaskOf(const CSprite& sprite, int frame) {
  if (!sprite.masksBuilt || sprite.masks.empty()) return nullptr;
  return sprite.masks[Wrap(frame, static_cast<int32_t>(sprite.masks.size()))].bytes.data();
}

Placement Place(const CSprite& sprite, int frame, int32_t x, int32_t y, float xscale, float yscale, float angle) {
  // The sign is flipped because room y grows downwards. At angle 90 the sine is -1, and a room
  // point 10 above the position maps to 10 right of the origin: the sprite is turned
  // counter-clockwise.
  const double r = -static_cast<double>(angle) * kPi / 180.0;
  return Placement{
      MaskOf(sprite, frame), sprite.width, sprite.height, x, y, xscale, yscale, sprite.xOrigin, sprite.yOrigin,
      std::cos(r),           std::sin(r),  angle != 0.0f};
}

// The mask value at a local pixel given as reals (already floored or truncated); outside the
// frame, and for anything not finite, empty.
bool SolidAt(const Placement& p, double column, double row) {
  // Written as a negated "inside" test so that NaN, which fails every comparison, lands here too.
  // It must precede the casts below, which are undefined for values an int64_t cannot hold.
  if (!(column >= 0 && column < p.width && row >= 0 && row < p.height)) return false;
  if (!p.mask) return true;
  return p.mask[static_cast<int64_t>(row) * p.width + static_cast<int64_t>(column)] != 0;
}

// The full room-to-frame transform, scales divided.
void Local(const Placement& p, double px, double py, double* lx, double* ly) {
  // Undoes the placement in reverse: position off, turn back, divide by scale, add the origin.
  // Unturned at x 100 with scale 2 and origin 8, room x 110 gives 10 / 2 + 8 = 13. The scales must
  // be as given, not the reciprocals of the precise test.
  const double dx = px - p.x, dy = py - p.y;
  *lx = (dx * p.cosR + dy * p.sinR) / p.xscale + p.xOrigin;
  *ly = (dy * p.cosR - dx * p.sinR) / p.yscale + p.yOrigin;
}

bool SolidFloor(const Placement& p, double px, double py) {
  double lx = 0, ly = 0;
  Local(p, px, py, &lx, &ly);
  // The cast to float comes before the floor, so a result like 4.9999999999 becomes 5 and picks
  // pixel 5 instead of 4. Floor also keeps -0.3 outside the frame, where truncation would give
  // column 0.
  return SolidAt(p, std::floor(static_cast<float>(lx)), std::floor(static_cast<float>(ly)));
}

// The mapping of the rectangle and ellipse tests: whole numbers when unscaled and unturned.
bool SolidMapped(const Placement& p, int64_t px, int64_t py, bool exact) {
  // Without scale or turn the mapping is a plain shift, done in 64-bit integers with no rounding.
  if (exact) return SolidAt(p, static_cast<double>(p.xOrigin + px - p.x), static_cast<double>(p.yOrigin + py - p.y));
  return SolidFloor(p, static_cast<double>(px), static_cast<double>(py));
}

bool Exact(float xscale, float yscale, float angle) {
  return xscale == 1.0f && yscale == 1.0f && std::fabs(angle) < kNoTurn;
}

// Runs InitMasks; true when the test must answer true because the sprite has no masks.
bool NoMasks(const CSprite& sprite) {
  // Though the sprite is const, this call may fill its masks. Later tests find them built and
  // return from it at once.
  Sprite_InitMasks(sprite);
  return !sprite.masksBuilt;
}

// Both ends are inclusive; first greater than last means empty.
struct Span {
  int64_t first, last;
};
// 10..20 and 15..30 give 15..20; 0..4 and 9..12 give 9..4, on which the callers' loops do not run.
// The 64-bit ends let a loop counter step past the largest int32_t.
Span Overlap(int32_t a0, int32_t a1, int32_t b0, int32_t b1) {
  return {std::max<int64_t>(a0, b0), std::min<int64_t>(a1, b1)};
}

// Shared by the rectangle test and by level or upright lines. Callers have already checked the
// placement and unpacked the masks. Visits the pixels common to both boxes and stops at the first
// solid one.
bool RectangleHit(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                  float yscale, float angle, const InstanceBox& rectangle) {
  const Placement p = Place(sprite, frame, x, y, xscale, yscale, angle);
  const bool exact = Exact(xscale, yscale, angle);
  const Span columns = Overlap(box.left, box.right, rectangle.left, rectangle.right);
  const Span rows = Overlap(box.top, box.bottom, rectangle.top, rectangle.bottom);
  for (int64_t px = columns.first; px <= columns.last; ++px) {
    for (int64_t py = rows.first; py <= rows.last; ++py) {
      if (SolidMapped(p, px, py, exact)) return true;
    }
  }
  return false;
}

// The precise test's local pixel: truncated, with the two shortcuts of unturned placements.
bool SolidTruncated(const Placement& p, int64_t px, int64_t py, bool whole, bool unturned) {
  if (whole) return SolidAt(p, static_cast<double>(p.xOrigin + px - p.x), static_cast<double>(p.yOrigin + py - p.y));
  if (unturned) {
    // The scales are reciprocals here, hence the multiplication. Truncation pulls values between
    // -1 and 0 to column 0: at scale 2 and origin 0, the room pixel just left of the position
    // gives -0.5 and still reads column 0, which the floor tests would put outside.
    return SolidAt(p, std::trunc((px - p.x) * p.xscale + p.xOrigin), std::trunc((py - p.y) * p.yscale + p.yOrigin));
  }
  const double dx = static_cast<double>(px - p.x), dy = static_cast<double>(py - p.y);
  return SolidAt(p, std::trunc((dx * p.cosR + dy * p.sinR) * p.xscale + p.xOrigin),
                 std::trunc((dy * p.cosR - dx * p.sinR) * p.yscale + p.yOrigin));
}

}  // namespace

void Sprite_InitMasks(const CSprite& sprite) {
  // Returning early when masks exist makes the call cheap enough for every test, and keeps masks
  // built from bitmaps or runs from being replaced by the packed ones.
  if (sprite.masksBuilt || sprite.dataMaskCount < 1 || !sprite.dataMasks) return;
  // Rows start on a whole byte: a width of 10 takes 2 bytes, the last 6 bits being padding.
  const int64_t rowBytes = (static_cast<int64_t>(sprite.width) + 7) / 8;
  const uint8_t* at = sprite.dataMasks;
  sprite.masks.assign(static_cast<size_t>(sprite.dataMaskCount), SpriteMask{});
  for (SpriteMask& mask : sprite.masks) {
    mask.bytes.assign(static_cast<size_t>(sprite.width) * sprite.height, 0);
    // The read position runs on from row to row and from mask to mask without a reset, so the
    // packed masks must follow one another without gaps.
    for (int32_t row = 0; row < sprite.height; ++row, at += rowBytes) {
      for (int32_t column = 0; column < sprite.width; ++column) {
        // Column 10, for example, is in byte 1 at shift 7 - 2 = 5.
        mask.bytes[static_cast<size_t>(row) * sprite.width + column] = (at[column / 8] >> (7 - column % 8)) & 1;
      }
    }
  }
  sprite.masksBuilt = 1;
}

bool Sprite_PointCollision(const CSprite& sprite, int frame, const InstanceBox&, int32_t x, int32_t y, float xscale,
                           float yscale, float angle, int32_t px, int32_t py) {
  if (!Placeable(xscale, yscale, angle)) return false;
  // The order of these checks matters: an unusable scale finds nothing even without masks, while a
  // sprite without masks is hit even with no frames.
  if (NoMasks(sprite)) return true;
  if (sprite.frameCount <= 0) return false;
  const Placement p = Place(sprite, frame, x, y, xscale, yscale, angle);
  if (std::fabs(angle) < kNoTurn) {
    // Scale may be negative for a mirrored sprite: at x 100, scale -1 and origin 8, room x 97
    // gives -3 / -1 + 8 = 11.
    const auto lx = static_cast<float>((static_cast<double>(px) - x) / xscale + sprite.xOrigin);
    const auto ly = static_cast<float>((static_cast<double>(py) - y) / yscale + sprite.yOrigin);
    return SolidAt(p, std::floor(lx), std::floor(ly));
  }
  return SolidFloor(p, px, py);
}

bool Sprite_RectangleCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                               float xscale, float yscale, float angle, const InstanceBox& rectangle) {
  if (!Placeable(xscale, yscale, angle)) return false;
  // This answers true without comparing the two boxes, so the caller must already know that they
  // overlap.
  if (NoMasks(sprite)) return true;
  if (sprite.frameCount <= 0) return false;
  return RectangleHit(sprite, frame, box, x, y, xscale, yscale, angle, rectangle);
}

bool Sprite_EllipseCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y,
                             float xscale, float yscale, float angle, const InstanceBox& ellipse) {
  if (!Placeable(xscale, yscale, angle)) return false;
  if (NoMasks(sprite)) return true;
  if (sprite.frameCount <= 0) return false;
  // Centre and radii are halved as integers: edges 0 and 9 give centre 4 and radius 4, so column 9
  // falls outside at 5 / 4.
  const auto cx = static_cast<float>((static_cast<int64_t>(ellipse.left) + ellipse.right) / 2);
  const auto cy = static_cast<float>((static_cast<int64_t>(ellipse.top) + ellipse.bottom) / 2);
  const auto rx = static_cast<float>((static_cast<int64_t>(ellipse.right) - ellipse.left) / 2);
  const auto ry = static_cast<float>((static_cast<int64_t>(ellipse.bottom) - ellipse.top) / 2);
  const Placement p = Place(sprite, frame, x, y, xscale, yscale, angle);
  const bool exact = Exact(xscale, yscale, angle);
  const Span columns = Overlap(box.left, box.right, ellipse.left, ellipse.right);
  const Span rows = Overlap(box.top, box.bottom, ellipse.top, ellipse.bottom);
  for (int64_t px = columns.first; px <= columns.last; ++px) {
    for (int64_t py = rows.first; py <= rows.last; ++py) {
      // A radius of 0 makes this NaN or infinite; neither passes the comparison below, so such an
      // ellipse finds nothing.
      const float ex = (static_cast<float>(px) - cx) / rx, ey = (static_cast<float>(py) - cy) / ry;
      if (ex * ex + ey * ey <= 1.0f && SolidMapped(p, px, py, exact)) return true;
    }
  }
  return false;
}

bool Sprite_LineCollision(const CSprite& sprite, int frame, const InstanceBox& box, int32_t x, int32_t y, float xscale,
                          float yscale, float angle, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
  if (!Placeable(xscale, yscale, angle)) return false;
  if (NoMasks(sprite)) return true;
  if (sprite.frameCount <= 0) return false;
  // Level and upright lines, single points included, are rectangles one pixel thick. Taking them
  // out here also leaves both differences nonzero, so neither slope below divides by zero.
  if (x1 == x2 || y1 == y2) {
    const InstanceBox rectangle{std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)};
    return RectangleHit(sprite, frame, box, x, y, xscale, yscale, angle, rectangle);
  }
  const Placement p = Place(sprite, frame, x, y, xscale, yscale, angle);
  // Walks along the longer axis, so the other coordinate moves by at most one pixel a step and the
  // line has no gaps. Equal lengths walk along x.
  if (std::llabs(static_cast<int64_t>(x2) - x1) < std::llabs(static_cast<int64_t>(y2) - y1)) {
    if (y2 < y1) std::swap(x1, x2), std::swap(y1, y2);
    // Here the slope is x per step of y: from (0, 0) to (2, 8) it is 0.25, and row 4 tests x 1.
    const auto slope =
        static_cast<float>(static_cast<double>(x2 - static_cast<int64_t>(x1)) / (y2 - static_cast<int64_t>(y1)));
    // Only the walked axis is clipped to the box; the other is left to the frame check in SolidAt.
    // Offsets still count from y1, so clipping does not shift the line.
    for (int64_t py = std::max(box.top, y1); py <= std::min(box.bottom, y2); ++py) {
      if (SolidFloor(p, (py - y1) * static_cast<double>(slope) + x1, static_cast<double>(py))) return true;
    }
    return false;
  }
  // Both ends swap together, so the loop can count upwards over the same segment: (10, 5) to (0,
  // 0) becomes (0, 0) to (10, 5), slope 0.5, and column 4 tests y 2.
  if (x2 < x1) std::swap(x1, x2), std::swap(y1, y2);
  const auto slope =
      static_cast<float>(static_cast<double>(y2 - static_cast<int64_t>(y1)) / (x2 - static_cast<int64_t>(x1)));
  for (int64_t px = std::max(box.left, x1); px <= std::min(box.right, x2); ++px) {
    if (SolidFloor(p, static_cast<double>(px), (px - x1) * static_cast<double>(slope) + y1)) return true;
  }
  return false;
}

bool Sprite_PreciseCollision(const CSprite& sprite1, int frame1, const InstanceBox& box1, int32_t x1, int32_t y1,
                             float xscale1, float yscale1, float angle1, const CSprite& sprite2, int frame2,
                             const InstanceBox& box2, int32_t x2, int32_t y2, float xscale2, float yscale2,
                             float angle2) {
  if (sprite1.frameCount <= 0 || sprite2.frameCount <= 0) return false;
  if (!Placeable(xscale1, yscale1, angle1) || !Placeable(xscale2, yscale2, angle2)) return false;
  // Both must be unpacked before Place takes its mask pointers. Unlike the shape tests, a sprite
  // without masks does not answer true here; its null mask makes the whole frame solid, and the
  // other sprite still decides.
  Sprite_InitMasks(sprite1);
  Sprite_InitMasks(sprite2);
  Placement a = Place(sprite1, frame1, x1, y1, xscale1, yscale1, angle1);
  Placement b = Place(sprite2, frame2, x2, y2, xscale2, yscale2, angle2);
  // Reciprocals are rounded to float and then used as factors by SolidTruncated. From here on
  // these placements no longer suit Local, which divides.
  a.xscale = 1.0f / xscale1;
  a.yscale = 1.0f / yscale1;
  b.xscale = 1.0f / xscale2;
  b.yscale = 1.0f / yscale2;
  // Compared with exactly 0, not kNoTurn, and for both sprites at once: one slightly turned sprite
  // sends both through the full transform.
  const bool unturned = angle1 == 0.0f && angle2 == 0.0f;
  const bool whole = unturned && a.xscale == 1.0 && a.yscale == 1.0 && b.xscale == 1.0 && b.yscale == 1.0;
  const Span columns = Overlap(box1.left, box1.right, box2.left, box2.right);
  const Span rows = Overlap(box1.top, box1.bottom, box2.top, box2.bottom);
  for (int64_t px = columns.first; px <= columns.last; ++px) {
    for (int64_t py = rows.first; py <= rows.last; ++py) {
      if (SolidTruncated(a, px, py, whole, unturned) && SolidTruncated(b, px, py, whole, unturned)) return true;
    }
  }
  return false;
}

void Sprite_BuildPreciseMasks(CSprite& sprite) {
  // Freed before the conditions are checked, so a sprite that does not qualify ends without built
  // masks and may unpack its packed ones on the next test.
  sprite.masks.clear();
  sprite.masksBuilt = 0;
  const bool ownFrames = sprite.pageEntries.empty() || sprite.pageEntriesOwned;
  if (!sprite.precise || !sprite.transparent || sprite.frameCount <= 0 || sprite.kind != SPRITE_BITMAP || !ownFrames) {
    return;
  }
  for (const auto& frame : sprite.frameBitmaps) {
    SpriteMask mask;
    mask.bytes.resize(static_cast<size_t>(frame->GetWidth()) * frame->GetHeight());
    // Alpha is the top byte of the pixel, so an alpha of 1 is already solid.
    for (size_t i = 0; i < mask.bytes.size(); ++i) mask.bytes[i] = (frame->GetBits()[i] >> 24) != 0;
    sprite.masks.push_back(std::move(mask));
  }
  // Without any bitmaps the list is empty yet counts as built; MaskOf then returns null and the
  // whole frame is solid.
  sprite.masksBuilt = 1;
}

namespace {

// One mask of the frame bitmap by shape within the box.
void FillMask(const CBitmap32& frame, const SpriteBox& box, int32_t shape, int32_t tolerance, SpriteMask& mask) {
  const int32_t width = frame.GetWidth(), height = frame.GetHeight();
  if (shape == MASK_PRECISE) {
    for (size_t i = 0; i < mask.bytes.size(); ++i) {
      // The box plays no part in this shape. Tolerance 0 makes alpha 1 and up solid, 255 nothing,
      // and a negative one every pixel; the signed cast is what lets negatives compare correctly.
      mask.bytes[i] = static_cast<int32_t>(frame.GetBits()[i] >> 24) > tolerance;
    }
    return;
  }
  if (box.bottom < box.top) return;
  const int32_t cx = (box.left + box.right) / 2, cy = (box.top + box.bottom) / 2;
  // The extra half reaches the outer edge of the pixel, so a box one pixel wide has radius 0.5 and
  // its pixel is solid instead of dividing 0 by 0.
  const double rx = cx - box.left + 0.5, ry = cy - box.top + 0.5;
  if (shape != MASK_RECTANGLE && (rx <= 0 || ry <= 0)) return;
  for (int32_t y = std::max(box.top, 0); y <= std::min(box.bottom, height - 1); ++y) {
    for (int32_t x = std::max(box.left, 0); x <= std::min(box.right, width - 1); ++x) {
      const double ex = (x - cx) / rx, ey = (y - cy) / ry;
      // With a box of 0..8 both ways, centre 4 and radius 4.5, pixel (7, 7) sums to 0.89 as an
      // ellipse and is solid, but to 1.33 as a diamond and is not. An unknown shape leaves the
      // mask empty.
      const bool solid = shape == MASK_RECTANGLE ? true
                         : shape == MASK_ELLIPSE ? ex * ex + ey * ey < 1
                         : shape == MASK_DIAMOND ? std::fabs(ex) + std::fabs(ey) < 1
                                                 : false;
      mask.bytes[static_cast<size_t>(y) * width + x] = solid;
    }
  }
}

}  // namespace

void Sprite_SetCollisionMask(CSprite& sprite, bool separate, int32_t bboxMode, int32_t left, int32_t top, int32_t right,
                             int32_t bottom, int32_t shape, int32_t tolerance) {
  if (sprite.kind == SPRITE_VECTOR) return;
  sprite.masks.clear();
  sprite.masksBuilt = 0;
  if (!sprite.pageEntries.empty() && !sprite.pageEntriesOwned) return;
  const int32_t width = sprite.width, height = sprite.height;
  // Automatic does not look at the pixels: like full, it takes the whole frame. A mode outside
  // these three keeps the box the sprite has.
  if (bboxMode == BBOX_AUTOMATIC || bboxMode == BBOX_FULL) {
    sprite.bbox = {0, 0, width - 1, height - 1};
  } else if (bboxMode == BBOX_MANUAL) {
    // Edges are limited to the frame but not put in order: with width 32, left -5 becomes 0 and
    // right 40 becomes 31. If left stays above right, the box shapes fill nothing.
    sprite.bbox = {std::clamp(left, 0, width - 1), std::clamp(top, 0, height - 1), std::clamp(right, 0, width - 1),
                   std::clamp(bottom, 0, height - 1)};
  }
  sprite.masks.assign(sprite.frameBitmaps.size(), SpriteMask{});
  for (size_t f = 0; f < sprite.frameBitmaps.size(); ++f) {
    SpriteMask& mask = sprite.masks[f];
    mask.bytes.assign(static_cast<size_t>(width) * height, 0);
    // A bitmap of another size keeps its zeroed mask, without mask 0's pixels even when masks are
    // not separate. The entry stays so that mask numbers still match frame numbers.
    if (sprite.frameBitmaps[f]->GetWidth() != width || sprite.frameBitmaps[f]->GetHeight() != height) continue;
    FillMask(*sprite.frameBitmaps[f], sprite.bbox, shape, tolerance, mask);
    // Mask 0 is complete by now, as frames are filled in order; it takes nothing from the later
    // ones.
    if (!separate && f > 0) {
      for (size_t i = 0; i < mask.bytes.size(); ++i) mask.bytes[i] |= sprite.masks[0].bytes[i];
    }
  }
  sprite.masksBuilt = 1;
}

void Sprite_SetMasksFromRuns(CSprite& sprite, const uint8_t* const* runs, const int32_t* runBytes, int32_t count) {
  // Missing arrays leave the present masks untouched, whereas a sprite that is not precise or a
  // count below 1 loses them below.
  if (!runs || !runBytes) return;
  sprite.masks.clear();
  sprite.masksBuilt = 0;
  if (!sprite.precise || count <= 0) return;
  const size_t size = static_cast<size_t>(sprite.width) * sprite.height;
  sprite.masks.assign(static_cast<size_t>(count), SpriteMask{});
  for (int32_t m = 0; m < count; ++m) {
    std::vector<uint8_t>& bytes = sprite.masks[m].bytes;
    // Zeroed first, so pixels left over by runs that end early are empty.
    bytes.assign(size, 0);
    size_t at = 0;
    // Runs that add up to more than the mask stop at its end.
    for (int32_t i = 0; i < runBytes[m] && at < size; ++i) {
      // The top bit is the value and the low seven the length less one: 0x83 writes four solid
      // pixels, 0x03 four empty ones.
      const uint8_t b = runs[m][i];
      const size_t length = std::min<size_t>((b & 0x7F) + 1u, size - at);
      std::fill_n(bytes.begin() + static_cast<std::ptrdiff_t>(at), length, static_cast<uint8_t>(b >> 7));
      at += length;
    }
  }
  sprite.masksBuilt = 1;
}
