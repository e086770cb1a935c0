#pragma once
// The particle systems as the runner shell drives them: the module start, the particle shape
// textures made at start-up, freeing every system at shutdown and the registrar of the particle
// built-ins. Not built yet: until they are, these say so once on stderr and do nothing.

// Module start (a step of the module start-up): every particle system and type forgotten.
void Particle_ResetAll();
// Makes the particle shape textures (after "Part Create Textures").
void Particle_CreateTextures();
// Frees every particle system (shutdown).
void Particle_FreeAll();
// Adds the particle built-ins to the built-in function table in their fixed order; until the
// system is built, each row answers as with no particle system.
void InitParticleFunctions();

// The room drawing's view of the systems that draw themselves, for merging them with instances
// and tiles by depth: the largest depth, the largest depth strictly below d (each -1e9 when there
// is none), and drawing every such system within 0.01 of d in index order.
constexpr float kParticleNoDepth = -1e9f;
float ParticleSystem_MaxDrawDepth();
float ParticleSystem_NextDepthBelow(float depth);
void ParticleSystem_DrawAtDepth(float depth);
