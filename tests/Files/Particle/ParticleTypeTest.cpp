// Particle types: the table's slots, clearing, and the random-range, colour and alpha rules.
#include "Files/Particle/ParticleType.h"

#include <algorithm>

#include "Files/Graphics/Colour.h"
#include "ParticleFixture.h"

namespace {

using ParticleTypeTest = ParticleTest;

// Checks the table of particle types and the rules that turn a type's settings into values,
// without any particle system. Setters take an index and the tests read the record back through
// ParticleType_Get, while the random, alpha and colour functions are called directly. A destroyed
// type leaves an empty slot that the next creation fills, so an index can come to mean a different
// type.
TEST_F(ParticleTypeTest, SlotsAreReusedAndBadIndicesAreIgnored) {
  const int32_t a = ParticleType_Create();
  const int32_t b = ParticleType_Create();
  ParticleType_Destroy(a);
  EXPECT_FALSE(ParticleType_Exists(a));
  EXPECT_EQ(ParticleType_Create(), a) << "the first empty slot";
  EXPECT_EQ(ParticleType_Create(), b + 1);
  for (const int32_t bad : {-1, 99}) {
    EXPECT_FALSE(ParticleType_Exists(bad));
    ParticleType_Life(bad, 5, 5);  // ignored, no crash
  }
  ParticleType_DestroyAll();
  EXPECT_EQ(ParticleType_Count(), 0);
}

TEST_F(ParticleTypeTest, ClearKeepsAdditiveAndTheLastThreeColourValues) {
  const int32_t t = ParticleType_Create();
  ParticleType_Blend(t, true);
  ParticleType_ColourRGB(t, 1, 2, 3, 4, 5, 6);
  ParticleType_Life(t, 7, 8);
  ParticleType_Sprite(t, 3, false, true, true);
  // The six colour values hold 1 to 6 at this point. Clearing turns the first three white and
  // leaves 4, 5 and 6 at indices 3 to 5, so code that clears a type cannot count on all of it
  // being reset.
  ParticleType_Clear(t);
  const CParticleType& c = *ParticleType_Get(t);
  EXPECT_EQ(c.additive, 1);
  EXPECT_EQ(c.colourMode, ParticleColour_One);
  EXPECT_EQ(c.colours[0], 0xFFFFFF);
  EXPECT_EQ(c.colours[2], 0xFFFFFF);
  EXPECT_EQ(c.colours[3], 4);
  EXPECT_EQ(c.colours[5], 6);
  EXPECT_EQ(c.lifeMin, 100);
  EXPECT_EQ(c.sprite, -1);
  EXPECT_EQ(c.animate, 1);
}

TEST_F(ParticleTypeTest, RandomRangeGivesTheMinimumWhenTheRangeIsEmptyAndStaysBelowTheMaximum) {
  for (const int32_t distribution : {0, 1, 2}) {
    // A minimum above the maximum counts as an empty range: the bounds are not swapped, whatever
    // the distribution.
    EXPECT_EQ(Particle_Random(0.4f, 0.3f, distribution), 0.4f);
    EXPECT_EQ(Particle_Random(2.0f, 2.0f, distribution), 2.0f);
    for (int i = 0; i < 500; ++i) {
      const float v = Particle_Random(-1.0f, 3.0f, distribution);
      ASSERT_GE(v, -1.0f);
      ASSERT_LT(v, 3.0f);
    }
  }
}

TEST_F(ParticleTypeTest, AlphaFollowsTheThreeStagesOfLife) {
  const int32_t t = ParticleType_Create();
  // Setting two alphas stores their average, (1 + 0) / 2 = 0.5, as the middle one, so the
  // three-stage fade becomes a straight line.
  ParticleType_Alpha2(t, 1, 0);
  const CParticleType& c = *ParticleType_Get(t);
  EXPECT_EQ(c.alpha2, 0.5f);
  struct Case {
    int32_t age, life;
    float alpha;
  } const cases[] = {{0, 10, 1.0f}, {5, 10, 0.5f}, {10, 10, 0.0f}, {3, 0, 0.5f}};
  // Age 5 of 10 is exactly the middle stage. A life of 0 has no fraction of life to work out and
  // gives the middle alpha.
  for (const Case& k : cases) {
    EXPECT_FLOAT_EQ(Particle_AlphaAt(c, k.age, k.life), k.alpha) << "age " << k.age << " life " << k.life;
  }
}

TEST_F(ParticleTypeTest, ColourModesAtCreationAndDuringLife) {
  const int32_t t = ParticleType_Create();
  CParticle p;
  p.type = t;
  p.life = 10;

  ParticleType_Colour3(t, 0x0000FF, 0x00FF00, 0xFF0000);
  p.age = 0;
  Particle_UpdateColour(p);
  EXPECT_EQ(p.colour, 0x0000FFu) << "colour 1 at creation";
  p.age = 5;
  Particle_UpdateColour(p);
  EXPECT_EQ(p.colour, 0x00FF00u) << "colour 2 at half the life";
  // Age 30 is three times the life of 10; the colour stops at the last one instead of running
  // beyond it.
  p.age = 30;
  Particle_UpdateColour(p);
  EXPECT_EQ(p.colour, 0xFF0000u) << "colour 3 past the life";

  ParticleType_Colour2(t, 0x000000, 0x0000FE);
  // Halfway between 0 and 0xFE (254) is 127, which is 0x7F.
  p.age = 5;
  Particle_UpdateColour(p);
  EXPECT_EQ(p.colour, 0x00007Fu);

  // Only red has a range, 0 to 255. Red is the low byte and the rest stays 0, so the whole colour
  // can be read as the red value.
  ParticleType_ColourRGB(t, 0, 255, 0, 0, 0, 0);
  p.age = 0;
  int32_t lowest = 255;
  int32_t highest = 0;
  // At age 0 each call picks a new colour. With 255 possible values, 4000 picks are enough to meet
  // both the lowest and the highest.
  for (int i = 0; i < 4000; ++i) {
    Particle_UpdateColour(p);
    ASSERT_EQ(p.colour & 0xFFFF00u, 0u);
    lowest = std::min(lowest, static_cast<int32_t>(p.colour));
    highest = std::max(highest, static_cast<int32_t>(p.colour));
  }
  EXPECT_EQ(lowest, 0);
  EXPECT_EQ(highest, 254) << "the random value stays below the maximum";
  // Any age after 0 counts as during life, where a random colour must be left alone or the
  // particle would flicker.
  p.age = 3;
  const uint32_t made = p.colour;
  Particle_UpdateColour(p);
  EXPECT_EQ(p.colour, made) << "a random colour does not change during life";
}

}  // namespace
