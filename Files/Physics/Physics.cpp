#include "Files/Physics/Physics.h"

#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("PHYSICS", "the physics subsystem", "rooms have no physics world"); }
}  // namespace

void Physics_SetAssertHandler() { SayNotBuilt(); }
