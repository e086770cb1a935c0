// The ready-made effects: the speed factor, the two shared systems and what a call makes.
#include "Files/Particle/Effects.h"

#include "ParticleFixture.h"

namespace {

using EffectsTest = ParticleTest;

// Checks the ready-made effects by the systems and particles they leave behind. The speed factor
// is tested on its own from a target and a measured rate; the other tests create effects and
// inspect the two shared systems, which are made on demand. The first argument of a create call
// chooses the system, true for the one below and false for the one above.
TEST_F(EffectsTest, SpeedFactorFollowsTheTargetAndTheMeasuredRate) {
  // The last three rows all give 1 for different reasons: 30 over a target of 30 is 1, 30 over a
  // measured 10 would be 3 and is capped, and a measured rate of 0 has no usable quotient.
  struct Case {
    float target, measured, k;
  } const cases[] = {
      {60, 60, 0.5f},   // keeping up: 30 over the target
      {60, 40, 0.75f},  // 60 / 40 = 1.5 behind: 30 over the measured rate
      {60, 51, 0.5f},   // 60 / 51 < 1.2 still counts as keeping up
      {30, 10, 1.0f},  {30, 120, 1.0f}, {60, 0, 1.0f},
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(Effect_SpeedFactorFor(c.target, c.measured), c.k) << c.target << " measured " << c.measured;
  }
}

TEST_F(EffectsTest, AnUnknownKindMakesTheTwoSystemsAndNoParticle) {
  Effect_Create(false, 12, 10, 10, 1, 0xFFFFFF);
  const int32_t below = Effect_BelowSystem();
  const int32_t above = Effect_AboveSystem();
  ASSERT_TRUE(ParticleSystem_Exists(below));
  ASSERT_TRUE(ParticleSystem_Exists(above));
  EXPECT_EQ(ParticleSystem_Get(below)->depth, kEffectBelowDepth);
  EXPECT_EQ(ParticleSystem_Get(above)->depth, kEffectAboveDepth);
  EXPECT_EQ(ParticleSystem_ParticleCount(below) + ParticleSystem_ParticleCount(above), 0);
  EXPECT_TRUE(ParticleType_EffectTypesMade());

  // Only one of the two is destroyed, so the repair must replace that one and leave the other at
  // its index.
  ParticleSystem_Destroy(above);
  Effect_EnsureSystems();
  EXPECT_TRUE(ParticleSystem_Exists(Effect_AboveSystem())) << "a destroyed system is made again";
  EXPECT_EQ(Effect_BelowSystem(), below);
}

TEST_F(EffectsTest, ASmallExplosionAtHalfSpeedLivesTwiceAsLongAndMovesHalfAsFast) {
  // The factor divides lives and multiplies speeds: at 0.5 a life range of 10 to 15 becomes 20 to
  // 30, and a speed of 2 becomes 1.
  Effect_CreateAtSpeed(true, Effect_Explosion, 40, 30, 0, 0x00FF00, 0.5f);
  const int32_t s = Effect_BelowSystem();
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 21);
  for (int i = 0; i < 20; ++i) {
    const CParticle& p = At(s, i);
    EXPECT_GE(p.life, 20);
    EXPECT_LT(p.life, 30);
    EXPECT_EQ(p.speed, 1.0f);
    EXPECT_EQ(p.colour, 0x00FF00u);
  }
  EXPECT_EQ(At(s, 20).colour, 0u) << "the dark core comes last";
  EXPECT_EQ(At(s, 20).life, 30);
}

TEST_F(EffectsTest, CallsOfEachKindMakeTheirParticlesAndClearEmptiesBothSystems) {
  struct Case {
    int32_t kind, size, count;
  } const cases[] = {
      {Effect_Firework, 2, 250}, {Effect_Firework, 0, 75}, {Effect_Smoke, 1, 11},
      {Effect_Ring, 7, 1},       {Effect_Star, 0, 1},      {Effect_Cloud, 2, 1},
  };
  for (const Case& c : cases) {
    // Each count must come from a single call. In the first round no system has been made yet, so
    // clearing has to work then too.
    Effect_Clear();
    Effect_CreateAtSpeed(false, c.kind, 0, 0, c.size, 0, 1.0f);
    EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()), c.count) << "kind " << c.kind << " size " << c.size;
  }
  Effect_Create(true, Effect_Star, 0, 0, 0, 0);
  EXPECT_EQ(At(Effect_BelowSystem(), 0).size, 0.4f) << "the small star's range is empty: its minimum";
  Effect_Clear();
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_AboveSystem()) + ParticleSystem_ParticleCount(Effect_BelowSystem()), 0);
}

TEST_F(EffectsTest, EffectTypesAreMadeAgainAfterEveryTypeWasDestroyed) {
  Effect_Create(true, Effect_Ring, 0, 0, 1, 0);
  // Destroying the types must also reset the mark that says they were made; otherwise the next
  // effect would refer to types that are gone.
  ParticleType_DestroyAll();
  EXPECT_FALSE(ParticleType_EffectTypesMade());
  // Empties the system so that the one particle counted at the end can only come from the second
  // call.
  Effect_Clear();
  Effect_Create(true, Effect_Ring, 0, 0, 1, 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(Effect_BelowSystem()), 1);
}

}  // namespace
