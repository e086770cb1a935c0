#pragma once
// The physics subsystem as the runner shell reaches it: the assertion handler that "-debug"
// installs and the registrar of the physics built-ins. Not built yet: each call says so once
// on stderr and does nothing.

// Installs the physics library's assertion handler ("-debug", or the INI "Debug" key).
void Physics_SetAssertHandler();
// Adds the physics built-ins to the built-in function table in their fixed order; until the
// subsystem is built, each row answers as in a room without a physics world.
void InitPhysicsFunctions();
