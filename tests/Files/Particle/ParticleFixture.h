#pragma once
// A clean particle module for each test: every type and system gone before and after, the
// random generator seeded so draws repeat.
#include <gtest/gtest.h>

#include "Files/Code/Random.h"
#include "Files/Particle/Particle.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"

class ParticleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Particle_ResetAll();
    Random_SetSeed(1234);
  }
  void TearDown() override { Particle_ResetAll(); }

  // A type that stands still and lives `life` steps.
  static int32_t StillType(int32_t life) {
    const int32_t type = ParticleType_Create();
    ParticleType_Life(type, life, life);
    return type;
  }
  static CParticleSystem& System(int32_t index) { return *ParticleSystem_Get(index); }
  static const CParticle& At(int32_t system, int32_t i) {
    return ParticleSystem_Get(system)->particles[static_cast<size_t>(i)];
  }
};
