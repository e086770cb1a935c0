#pragma once
// The services of other subsystems that the game step and the room transitions call: the input
// update and the joystick events (Files/IO), the particle systems (Files/Particle), the socket
// poll (Files/Networking) and the Steam poll (Files/Steam); what the world needs of them is only
// that they are called at their place in the step.

// The script object collector is the interpreter's: VM_CollectGarbage (Files/VM/VM.h).
// The input update of the step (Files/IO/IO_Main.cpp).
void IO_Update();
// The per-step socket poll (Files/Networking/Network.cpp) and Steam poll.
void Network_Poll();
void Steam_Tick();
// The joystick events of the step (Files/IO/Gamepad_Class.cpp).
void HandleJoystick();
// The particle systems' step, and clearing the particles of the two effect systems at room start
// (Files/Particle/).
void ParticleSystem_UpdateAll();
void ParticleSystem_ClearEffects();
// In version-2 rooms: every particle system gets its layer element at room start and loses it at
// room end.
void ParticleSystem_AddLayerElements();
void ParticleSystem_RemoveLayerElements();
// The drawing state back to its defaults: no font, left and top alignment, black, alpha 1.
void GR_ResetDrawState();
