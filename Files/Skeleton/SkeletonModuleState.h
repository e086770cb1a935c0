#pragma once
// The skeleton runtime's module record, shared by its files (the record itself is in
// Skeleton.cpp); nothing outside the runtime includes it.
#include <cstdlib>

#include "Files/Skeleton/Atlas.h"
#include "Files/Skeleton/Extension.h"

struct SkeletonModuleState {
  SkeletonHost* host = nullptr;  // makes the atlas pages' textures and reads their files
  // The allocator the runtime's objects come from.
  ExtensionMallocFunc allocate = std::malloc;
  ExtensionFreeFunc release = std::free;
  ExtensionDebugMallocFunc debugAllocate = nullptr;
  const char* jsonErrorPosition = nullptr;  // where the last JSON text stopped parsing
  bool yDown = false;                       // y grows downwards, as on the screen
};
extern SkeletonModuleState g_skeletonModule;
