#pragma once
// The particle module as the runner shell drives it: the module start, the particle shape
// textures made at start-up, freeing everything at shutdown and the registrar of the particle
// and effect built-ins. Main thread only.

// Module start (before each run of the game): every particle type and system destroyed, the
// effects' systems forgotten.
void Particle_ResetAll();
// Makes the 14 shape textures from embedded images 1..14 (the step "Part Create Textures"); a
// shape whose image cannot be made is logged and draws nothing.
void Particle_CreateTextures();
// Frees the shape textures.
void Particle_FreeTextures();
// Shutdown: every system with its particles and emitters, every type and the shape textures.
void Particle_Shutdown();
// Adds the 61 particle and effect built-ins to the built-in function table in their fixed order.
void InitParticleFunctions();
