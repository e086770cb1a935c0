#pragma once
// The services of other subsystems that the game step and the room transitions call and that
// are not built yet: the script object collector, the input update, the network and Steam polls,
// the joystick events, the particle systems, the room drawing and the drawing state. Each says
// once on stderr that it is missing and does nothing; what the world needs of them is only that
// they are called at their place in the step.

// The script object collector; acts only in object-model mode (off in this game).
void VM_CollectGarbage();
// The input update of the step (with the maker-prefixed tick).
void IO_Update();
// The per-step socket and Steam polls.
void Network_Poll();
void Steam_Tick();
// The joystick events of the step.
void HandleJoystick();
// The particle systems' step, and clearing the particles of the two effect systems (room start).
void ParticleSystem_UpdateAll();
void ParticleSystem_ClearEffects();
// Draws the current room. Until drawing is built only its view update runs (UpdateViews).
void DrawRoom();
// The drawing state back to its defaults: no font, left and top alignment, black, alpha 1.
void GR_ResetDrawState();
