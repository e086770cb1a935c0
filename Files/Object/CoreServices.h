#pragma once
// The engine's answers to the runtime core's questions: the world's instances, objects and
// resources (Files/Code/InstanceWorld.h) and the buffers' files and surfaces (IBuffer.h).

// Installs them; the start-up calls it before the game data is read.
void World_InstallCoreServices();
// The same unless a world is installed already: every instance the world makes calls it, so no
// program can destroy an instance that its world does not let go of.
void World_InstallCoreServicesOnce();
