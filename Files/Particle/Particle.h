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
