#include "Files/Particle/Particle.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() {
  NotBuilt_Say("PARTICLES", "the particle system module", "no particles are made and their built-ins are missing");
}
}  // namespace

void Particle_ResetAll() { SayNotBuilt(); }
void Particle_CreateTextures() { SayNotBuilt(); }
void Particle_FreeAll() { SayNotBuilt(); }
void InitParticleFunctions() { SayNotBuilt(); }
