// Particle systems: creation and its limits, the life pass (deaths, steps and the chains of types
// that make each other), motion, emitters and their messages.
#include "Files/Particle/ParticleSystem.h"

#include <climits>
#include <string>

#include "Files/Runner/Error.h"
#include "ParticleFixture.h"
#include "Support/LogCapture.h"

namespace {

using ParticleSystemTest = ParticleTest;

// Steps particle systems one update at a time and checks the number, type, age and motion of their
// particles. Most types stand still, so that only the rule under test changes anything. The
// fixture empties the module first, which makes the first system index 0. Refusals are read back
// from the log, the console or the last error text. Here a particle of life 1 reaches its life in
// the first update, so it is replaced by its death particles at once.
TEST_F(ParticleSystemTest, ALifeOneParticleGoesAtTheFirstUpdateAfterMakingItsDeathParticles) {
  const int32_t s = ParticleSystem_Create();
  const int32_t dying = StillType(1);
  const int32_t spark = StillType(50);
  ParticleType_Death(dying, 3, spark);
  ParticleSystem_CreateParticles(s, 4, 6, dying, 1);
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 1);
  ParticleSystem_Update(s);
  // One particle goes and three come: 1 - 1 + 3 = 3.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(At(s, i).type, spark);
    EXPECT_EQ(At(s, i).x, 4);
    EXPECT_EQ(At(s, i).age, 1) << "made in the pass, aged in it";
  }
}

TEST_F(ParticleSystemTest, ATypeThatStepsItsOwnTypeIsRefused) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(10);
  ParticleType_Step(t, 2, t);
  ParticleSystem_CreateParticles(s, 0, 0, t, 2);
  // Clears earlier text so that the message checked below must come from this update.
  Error_Reset();
  ParticleSystem_Update(s);
  // Both original particles remain and neither has made another; the refusal is reported as an
  // ordinary error, not a fatal one.
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 2);
  EXPECT_NE(std::string(Error_LastText()).find("Error: a particle cannot spawn another of the same type"),
            std::string::npos)
      << Error_LastText();
  EXPECT_EQ(std::string(Error_LastText()).find("FATAL"), std::string::npos);
  Error_Reset();
}

// Chains of types: one that never comes back runs whole in one update; one that comes back to a
// type in it makes its next round at the next update.
TEST_F(ParticleSystemTest, TheLifePassEndsOnTypesThatMakeEachOther) {
  const int32_t s = ParticleSystem_Create();
  const int32_t a = StillType(10);
  const int32_t b = StillType(10);
  ParticleType_Step(a, 1, b);
  ParticleType_Step(b, 1, a);
  ParticleSystem_CreateParticles(s, 0, 0, a, 1);
  ParticleSystem_Update(s);
  // The first a ages and makes b; b is reached in the same pass and makes an a. That type is
  // already in the chain, so the new particle stays at age 0 until the next update.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 3) << "a made b, b made a, which waits";
  EXPECT_EQ(At(s, 2).type, a);
  EXPECT_EQ(At(s, 2).age, 0);
  ParticleSystem_Update(s);
  // Each of the three starts a chain of its own that adds two particles, the second of which
  // waits: 3 + 3 * 2 = 9.
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 9) << "the three make three, those make three more that wait";

  const int32_t self = StillType(1);
  // Unlike a step, a death may make its own type. Each update removes one particle and adds one,
  // so the count stays 1; without the wait the replacement would die and be replaced again in the
  // same pass, without end.
  ParticleType_Death(self, 1, self);
  const int32_t s2 = ParticleSystem_Create();
  ParticleSystem_CreateParticles(s2, 0, 0, self, 1);
  for (int update = 0; update < 3; ++update) {
    ParticleSystem_Update(s2);
    ASSERT_EQ(ParticleSystem_ParticleCount(s2), 1);
    EXPECT_EQ(At(s2, 0).age, 0) << "the new one waits for the next update";
  }
}

TEST_F(ParticleSystemTest, AChainThatNeverComesBackRunsWholeInOneUpdate) {
  const int32_t s = ParticleSystem_Create();
  const int32_t a = StillType(1);
  const int32_t b = StillType(1);
  const int32_t c = StillType(5);
  ParticleType_Death(a, 2, b);
  ParticleType_Death(b, 2, c);
  ParticleSystem_CreateParticles(s, 0, 0, a, 1);
  ParticleSystem_Update(s);
  // One a leaves two b, and each b dies in the same pass and leaves two c, giving 4. The c have a
  // life of 5, so they age once and remain.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 4);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(At(s, i).type, c);
    EXPECT_EQ(At(s, i).age, 1);
  }
}

TEST_F(ParticleSystemTest, CountsBeyondWhatCanBeHeldMakeNoneAndLog) {
  const RunnerLogCapture log;
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(10);
  ParticleSystem_CreateParticles(s, 0, 0, t, 3);
  // 3 + INT_MAX does not fit in a signed 32-bit count. The request is refused as a whole, without
  // filling up to some limit.
  ParticleSystem_CreateParticles(s, 0, 0, t, INT_MAX);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
  EXPECT_TRUE(log.Contains("PARTICLES: [system 0] cannot hold 2147483647 more particles")) << log.Text();

  const int32_t e = ParticleSystem_EmitterCreate(s);
  ParticleSystem_EmitterBurst(s, e, t, INT_MAX);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 3);
  // The refusal comes before any new storage is asked for, both for direct creation and for an
  // emitter's burst.
  EXPECT_EQ(System(s).Capacity(), 100) << "the array did not grow";
}

TEST_F(ParticleSystemTest, MissingSystemsTypesAndEmittersAreReportedOrIgnored) {
  const ConsoleRecorder consoles;
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(10);
  ParticleSystem_CreateParticles(7, 0, 0, t, 1);
  ParticleSystem_CreateParticlesColour(s, 0, 0, 9, 0xFF, 1);
  ParticleSystem_EmitterStream(7, 0, t, 1);
  ParticleSystem_EmitterStream(s, 3, t, 1);
  // One line per call above, in the same order. The colour variant reports under the plain
  // part_particles_create name.
  const std::vector<std::string> expected = {
      "part_particles_create :: particle system does not exist!\n",
      "part_particles_create :: particle type does not exist!\n",
      "part_emitter_stream :: particle system does not exist!\n",
      "part_emitter_stream :: specified emitter does not exist\n",
  };
  EXPECT_EQ(consoles.MessageLines(), expected);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
  EXPECT_EQ(ParticleSystem_ParticleCount(7), 0);
  EXPECT_EQ(ParticleSystem_EmitterCreate(7), -1);

  ParticleSystem_Destroy(s);
  EXPECT_FALSE(ParticleSystem_Exists(s));
  EXPECT_EQ(ParticleSystem_Create(), s) << "the empty slot is reused";
}

TEST_F(ParticleSystemTest, EmittersReuseFreeSlotsAndStreamEveryUpdate) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(100);
  const int32_t e0 = ParticleSystem_EmitterCreate(s);
  const int32_t e1 = ParticleSystem_EmitterCreate(s);
  ParticleSystem_EmitterDestroy(s, e0);
  EXPECT_FALSE(ParticleSystem_EmitterExists(s, e0));
  // The freed slot is taken before the list grows, and the other emitter keeps its index of 1.
  EXPECT_EQ(ParticleSystem_EmitterCreate(s), e0);
  EXPECT_EQ(e1, 1);

  // The region spans x 10 to 20 and y 30 to 40, so the ellipse is a circle round (15, 35) with
  // radius 5. That gives the squared limit of 25 below, with a little room for rounding.
  ParticleSystem_EmitterRegion(s, e0, 10, 20, 30, 40, kEmitterShapeEllipse, 0);
  ParticleSystem_EmitterStream(s, e0, t, 5);
  ParticleSystem_Update(s);
  ParticleSystem_Update(s);
  // Five particles for each of two updates; their life of 100 is long enough that none has died.
  ASSERT_EQ(ParticleSystem_ParticleCount(s), 10);
  for (int i = 0; i < 10; ++i) {
    const CParticle& p = At(s, i);
    EXPECT_LE((p.x - 15) * (p.x - 15) + (p.y - 35) * (p.y - 35), 25.0f + 1e-3f) << "inside the ellipse";
  }
  ParticleSystem_EmitterClear(s, e0);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 10) << "a cleared emitter streams nothing";
}

TEST_F(ParticleSystemTest, ANegativeBurstMakesOneParticleAboutOneTimeInFour) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(100000);
  const int32_t e = ParticleSystem_EmitterCreate(s);
  constexpr int kBursts = 4000;
  // A negative number is a chance, here 1 in 4, so 4000 bursts should make about 1000 particles.
  // The standard deviation is about 27, which puts the margin of 150 more than five deviations
  // away, and the fixed seed makes the result repeat.
  for (int i = 0; i < kBursts; ++i) ParticleSystem_EmitterBurst(s, e, t, -4);
  EXPECT_GT(ParticleSystem_ParticleCount(s), kBursts / 4 - 150);
  EXPECT_LT(ParticleSystem_ParticleCount(s), kBursts / 4 + 150);
}

TEST_F(ParticleSystemTest, GravityTurnsARightwardParticleDownAndSpeedsItUp) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(100);
  ParticleType_Speed(t, 2, 2, 0, 0);
  ParticleType_Gravity(t, 0.5f, 270);
  ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  // The particle starts at direction 0, pointing right, and turning down takes it just below 360.
  // It then falls towards 270 without reaching it, because the sideways speed of 2 remains.
  float previous = 360.0f;
  for (int step = 0; step < 10; ++step) {
    ParticleSystem_Update(s);
    const CParticle& p = At(s, 0);
    EXPECT_LT(p.direction, previous);
    EXPECT_GT(p.direction, 270.0f);
    previous = p.direction;
  }
  // Ten steps add 10 * 0.5 = 5 downwards to the 2 sideways, so the speed is the root of 29, about
  // 5.39.
  EXPECT_GT(At(s, 0).speed, 5.0f);
  EXPECT_GT(At(s, 0).y, 10.0f) << "down the screen";

  // Gravity that exactly cancels the motion leaves a still particle with a direction in range.
  const int32_t still = StillType(100);
  // A speed of 1 straight up meets a gravity of 1 straight down and the sum is zero. A zero vector
  // has no angle of its own, so only the range of the direction is checked.
  ParticleType_Speed(still, 1, 1, 0, 0);
  ParticleType_Direction(still, 90, 90, 0, 0);
  ParticleType_Gravity(still, 1, 270);
  // Removes the first particle so that index 0 is the new one.
  ParticleSystem_ClearParticles(s);
  ParticleSystem_CreateParticles(s, 0, 0, still, 1);
  ParticleSystem_Update(s);
  EXPECT_LT(At(s, 0).speed, 1e-6f);
  EXPECT_GE(At(s, 0).direction, 0.0f);
  EXPECT_LT(At(s, 0).direction, 360.0f);
}

TEST_F(ParticleSystemTest, AParticleOfADestroyedTypeAgesAndDiesWithoutMoving) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(2);
  ParticleType_Speed(t, 3, 3, 0, 0);
  ParticleSystem_CreateParticles(s, 5, 5, t, 1);
  // The particle keeps the life of 2 it was given at creation, so it still dies at the second
  // update. Its speed of 3 is no longer applied, since motion needs the type.
  ParticleType_Destroy(t);
  ParticleSystem_Update(s);
  EXPECT_EQ(At(s, 0).x, 5.0f);
  EXPECT_EQ(At(s, 0).age, 1);
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 0);
}

}  // namespace

namespace {

// The largest life is 2^31 in single precision; it must not wrap to a negative life.
TEST_F(ParticleSystemTest, TheLargestLifeLastsInsteadOfWrapping) {
  const int32_t s = ParticleSystem_Create();
  const int32_t t = StillType(INT_MAX);
  ParticleSystem_CreateParticles(s, 0, 0, t, 1);
  // INT_MAX is 2147483647, which single precision rounds up to 2147483648, one more than a 32-bit
  // integer holds. The conversion back therefore has to be limited to INT_MAX.
  EXPECT_EQ(At(s, 0).life, INT_MAX);
  // A life wrapped to a negative number would already be over here and the particle would be gone.
  ParticleSystem_Update(s);
  EXPECT_EQ(ParticleSystem_ParticleCount(s), 1);
}

}  // namespace
