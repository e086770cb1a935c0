#include "Files/Particle/Particle.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("PARTICLES", "the particle system module", "no particles are made"); }
}  // namespace

void Particle_ResetAll() { SayNotBuilt(); }
void Particle_CreateTextures() { SayNotBuilt(); }
void Particle_FreeAll() { SayNotBuilt(); }
