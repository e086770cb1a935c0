#pragma once
// The action library: the ready-made actions of the visual event editor (move, create, set
// sprites, change rooms, set alarms and timelines, keep score, lives and health, test
// conditions, draw, play sounds, make particles) as built-ins, with the relative flag they share
// and the action particle slots. InitActionFunctions (Function_Registrars.h) registers them in their fixed order.
// Main thread only, inside event code.
#include <cstdint>

class CInstance;

// action_kill_object for a given instance, and the entry compiled code calls directly: nothing
// when its Destroy event already ran; else the event once, the instance marked for removal at
// the end of the pass and the destroyed count raised.
void Action_KillObject(CInstance* instance);

// The action particle state: the system's index (-1 while there is none) and what a slot 0..15
// holds, a particle type's or an emitter's index (-1 while not made, and for any other slot).
// The reset (the registrar's first step) forgets all of them; nothing is destroyed.
void ActionParticles_Reset();
int32_t ActionParticles_System();
int32_t ActionParticles_Type(int32_t slot);
int32_t ActionParticles_Emitter(int32_t slot);
