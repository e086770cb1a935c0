#include "Files/Particle/Particle.h"

#include "Files/Particle/Effects.h"
#include "Files/Particle/ParticleSystem.h"
#include "Files/Particle/ParticleType.h"

void Particle_ResetAll() {
  ParticleType_DestroyAll();
  ParticleSystem_DestroyAll();
  Effect_Reset();
}

void Particle_Shutdown() {
  Particle_ResetAll();
  Particle_FreeTextures();
}
