#include "Files/Particle/Particle.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("PARTICLES", "the particle system module", "no particles are made"); }
}  // namespace

void Particle_ResetAll() { SayNotBuilt(); }
void Particle_CreateTextures() { SayNotBuilt(); }
void Particle_FreeAll() { SayNotBuilt(); }

// No system exists until the module is built, so the room drawing finds none to merge.
float ParticleSystem_MaxDrawDepth() { return kParticleNoDepth; }
float ParticleSystem_NextDepthBelow(float) { return kParticleNoDepth; }
void ParticleSystem_DrawAtDepth(float) { SayNotBuilt(); }
