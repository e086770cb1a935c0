#pragma once
// Surfaces and the surface stack as the device layer reaches them (the device reset frees every
// surface; the scene end restores the screen target). Not built yet: until the surface module
// is, these say so once on stderr and report an empty stack.
#include <cstdint>

// Frees every surface (their render targets do not survive a device reset).
void GR_Surface_FreeAll();
// Levels on the surface stack.
int32_t GR_Surface_StackDepth();
// Pops one level, restoring the targets it saved.
void GR_Surface_PopTarget();
// Empties the stack without restoring anything.
void GR_Surface_ClearStack();
