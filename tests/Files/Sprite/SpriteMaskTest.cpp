// Precise collision masks: the world's point query against a ring's hole, truncation in the
// instance test against floor in the shape tests, lines either way round, masks made by shape
// from frames (shared or separate), run-length masks that overrun, and placements that find
// nothing (a scale of 0, coordinates that are not finite).
#include "Files/Sprite/SpriteMask.h"

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "Files/Code/Instance.h"
#include "Files/Object/Collision.h"
#include "Files/Object/EventWorldFixture.h"
#include "Files/Sprite/Sprite.h"
#include "Files/Sprite/SpriteTable.h"

namespace {

using namespace event_world;

// A sprite of one frame per pixel list, each width x height, origin (0, 0), precise.
int32_t MakeSprite(int32_t width, int32_t height, const std::vector<std::vector<uint32_t>>& frames) {
  const int32_t index = Sprite_AddEmpty();
  CSprite* sprite = Sprite_Data(index);
  std::vector<std::unique_ptr<CBitmap32>> bitmaps;
  for (const auto& pixels : frames) {
    bitmaps.push_back(std::make_unique<CBitmap32>(CBitmap32::FromPixels(pixels.data(), width, height)));
  }
  // The sprite takes over the bitmaps, and they must be in place before the masks are built from
  // them.
  sprite->SetFrameBitmaps(std::move(bitmaps));
  Sprite_BuildPreciseMasks(*sprite);
  return index;
}

std::vector<uint32_t> Solid(int32_t width, int32_t height) {
  return std::vector<uint32_t>(static_cast<size_t>(width) * height, 0xFFFFFFFFu);
}

// A 16 x 16 ring: solid from 4 to 7 pixels off the centre (8, 8).
std::vector<uint32_t> Ring() {
  std::vector<uint32_t> pixels(16 * 16, 0);
  for (int y = 0; y < 16; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Distances run from the pixel's middle, hence the 0.5: pixel (2, 8) is 5.52 from the centre
      // and solid, while pixel (8, 8) is 0.71 from it and lies in the hole.
      const double d = std::hypot(x + 0.5 - 8, y + 0.5 - 8);
      if (d >= 4 && d <= 7) pixels[y * 16 + x] = 0xFF000000u;
    }
  }
  return pixels;
}

class SpriteMaskTest : public EventWorld {
 protected:
  // The world goes first, so the sprites outlast the instances and objects that refer to them by
  // index.
  void TearDown() override {
    EventWorld::TearDown();
    Sprite_FreeAll();
  }
};

TEST_F(SpriteMaskTest, APointInTheHoleOfAPreciseRingFindsNothing) {
  const int32_t ring = MakeSprite(16, 16, {Ring()});
  auto o = Obj("obj_ring");
  o.sprite = ring;
  Load({o});
  // With the instance at (100, 100) and the sprite's origin at (0, 0), room point (108, 108) falls
  // on local pixel (8, 8) and (102, 108) on (2, 8).
  CInstance* const instance = Make(0, 100, 100);
  EXPECT_EQ(Command_CollisionPoint(nullptr, 108, 108, kFilterAll, true, false), nullptr) << "the hole";
  EXPECT_EQ(Command_CollisionPoint(nullptr, 102, 108, kFilterAll, true, false), instance) << "the ring";
  EXPECT_EQ(Command_CollisionPoint(nullptr, 108, 108, kFilterAll, false, false), instance) << "the box alone";
}

TEST_F(SpriteMaskTest, TruncationInTheInstanceTestFloorInThePointTest) {
  CSprite* const big = Sprite_Data(MakeSprite(4, 4, {Solid(4, 4)}));
  CSprite* const dot = Sprite_Data(MakeSprite(1, 1, {Solid(1, 1)}));
  // Scaled twice about (0, 0), room pixel -1 maps to local -0.5.
  const InstanceBox bigBox{-1, 0, 7, 7};
  // Floor turns -0.5 into -1, which is off the mask, while truncation turns it into 0, the solid
  // first column. The box begins at -1 so that it cannot reject the pixel before the mask is
  // asked.
  EXPECT_FALSE(Sprite_PointCollision(*big, 0, bigBox, 0, 0, 2, 2, 0, -1, 0)) << "floor: column -1";
  EXPECT_TRUE(
      Sprite_PreciseCollision(*big, 0, bigBox, 0, 0, 2, 2, 0, *dot, 0, InstanceBox{-1, 0, -1, 0}, -1, 0, 1, 1, 0))
      << "truncation: column 0";
}

TEST_F(SpriteMaskTest, ALineFindsTheSamePixelsEitherWayRound) {
  std::vector<uint32_t> pixels(16 * 16, 0);
  pixels[5 * 16 + 9] = 0xFF000000u;
  pixels[6 * 16 + 6] = 0xFF000000u;
  const CSprite* sprite = Sprite_Data(MakeSprite(16, 16, {pixels}));
  const InstanceBox box{0, 0, 15, 15};
  // Rounding ties are the risk here. The second line lies halfway between two rows at each odd
  // column, such as y = 3.5 at x = 3, and the third is at x = 6.5 in row 6, beside the solid pixel
  // (6, 6).
  const int lines[][4] = {{2, 5, 10, 5}, {2, 3, 10, 7}, {6, 0, 7, 12}, {2, 4, 11, 4}};
  for (const auto& l : lines) {
    EXPECT_EQ(Sprite_LineCollision(*sprite, 0, box, 0, 0, 1, 1, 0, l[0], l[1], l[2], l[3]),
              Sprite_LineCollision(*sprite, 0, box, 0, 0, 1, 1, 0, l[2], l[3], l[0], l[1]))
        << l[0] << "," << l[1] << " - " << l[2] << "," << l[3];
  }
  // Equal answers alone would also pass if both were wrong, so a known hit and a known miss are
  // checked: row 5 holds the pixel (9, 5), row 4 holds none.
  EXPECT_TRUE(Sprite_LineCollision(*sprite, 0, box, 0, 0, 1, 1, 0, 10, 5, 2, 5));
  EXPECT_FALSE(Sprite_LineCollision(*sprite, 0, box, 0, 0, 1, 1, 0, 2, 4, 11, 4));
}

TEST_F(SpriteMaskTest, SharedMasksAddFrameZerosPixelsOnly) {
  std::vector<std::vector<uint32_t>> frames(3, std::vector<uint32_t>(4 * 1, 0));
  for (int f = 0; f < 3; ++f) frames[f][f] = 0xFF000000u;
  CSprite* const sprite = Sprite_Data(MakeSprite(4, 1, frames));
  const InstanceBox box{0, 0, 3, 0};
  const auto solid = [&](int frame, int column) {
    return Sprite_PointCollision(*sprite, frame, box, 0, 0, 1, 1, 0, column, 0);
  };
  // With the second argument false, frame 2 answers for its own column 2 and for frame 0's column
  // 0, but not for column 1, which frame 1 alone fills.
  Sprite_SetCollisionMask(*sprite, false, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 0);
  EXPECT_TRUE(solid(2, 2));
  EXPECT_TRUE(solid(2, 0));
  EXPECT_FALSE(solid(2, 1));
  Sprite_SetCollisionMask(*sprite, true, BBOX_AUTOMATIC, 0, 0, 0, 0, MASK_PRECISE, 0);
  EXPECT_FALSE(solid(2, 0));
  // A rectangle mask comes from the box and not from the pixels: frame 0 is solid in column 0, yet
  // columns 1 and 2 are found, both ends of the box included.
  Sprite_SetCollisionMask(*sprite, true, BBOX_MANUAL, 1, 0, 2, 0, MASK_RECTANGLE, 0);
  EXPECT_FALSE(solid(0, 0));
  EXPECT_TRUE(solid(0, 1));
  EXPECT_TRUE(solid(0, 2));
}

TEST_F(SpriteMaskTest, RunLengthMasksStopAtTheirEnd) {
  CSprite* const sprite = Sprite_Data(MakeSprite(2, 2, {Solid(2, 2)}));
  const uint8_t runs[] = {0x80, 0x7F, 0xFF, 0xFF};  // 1 solid, then far more than the 3 left
  const uint8_t* const list[] = {runs};
  const int32_t bytes[] = {4};
  Sprite_SetMasksFromRuns(*sprite, list, bytes, 1);
  ASSERT_EQ(sprite->masks.size(), 1u);
  // The 2 x 2 mask stays at four bytes, and the runs past its last pixel leave no trace.
  EXPECT_EQ(sprite->masks[0].bytes, (std::vector<uint8_t>{1, 0, 0, 0}));
}

TEST_F(SpriteMaskTest, NoScaleOrNoFinitePlacementFindsNothing) {
  const CSprite* sprite = Sprite_Data(MakeSprite(4, 4, {Solid(4, 4)}));
  const InstanceBox box{0, 0, 3, 3};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* name;
    float xscale, yscale, angle;
  } const cases[] = {
      {"xscale 0", 0, 1, 0}, {"yscale 0", 1, 0, 0}, {"NaN scale", nan, 1, 0}, {"infinite angle", 1, 1, inf}};
  for (const Case& c : cases) {
    // Box, point and shapes all lie on the solid 4 x 4 pixels, so at scale 1 and angle 0 each test
    // would hit, and a miss comes from the placement alone.
    EXPECT_FALSE(Sprite_PointCollision(*sprite, 0, box, 0, 0, c.xscale, c.yscale, c.angle, 1, 1)) << c.name;
    EXPECT_FALSE(Sprite_RectangleCollision(*sprite, 0, box, 0, 0, c.xscale, c.yscale, c.angle, box)) << c.name;
    EXPECT_FALSE(Sprite_EllipseCollision(*sprite, 0, box, 0, 0, c.xscale, c.yscale, c.angle, box)) << c.name;
    EXPECT_FALSE(Sprite_LineCollision(*sprite, 0, box, 0, 0, c.xscale, c.yscale, c.angle, 0, 0, 3, 2)) << c.name;
    EXPECT_FALSE(
        Sprite_PreciseCollision(*sprite, 0, box, 0, 0, c.xscale, c.yscale, c.angle, *sprite, 0, box, 0, 0, 1, 1, 0))
        << c.name;
  }
  // A huge scale maps every pixel far outside the frame without overflow.
  EXPECT_FALSE(Sprite_PointCollision(*sprite, 0, box, 0, 0, 1e-30f, 1, 0, 1, 1));
}

}  // namespace
