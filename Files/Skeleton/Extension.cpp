/*
 * Routes the runtime's memory requests through function pointers kept in the shared module state.
 * An installed debug hook takes allocations ahead of the plain function, but frees have a single
 * path, so the release function must accept blocks from either source.
 */
#include "Files/Skeleton/Extension.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Files/Skeleton/SkeletonModuleState.h"

void Extension_SetMalloc(ExtensionMallocFunc function) {
  g_skeletonModule.allocate = function != nullptr ? function : std::malloc;
}
void Extension_SetFree(ExtensionFreeFunc function) {
  g_skeletonModule.release = function != nullptr ? function : std::free;
}
void Extension_SetDebugMalloc(ExtensionDebugMallocFunc function) { g_skeletonModule.debugAllocate = function; }

void* Extension_Malloc(size_t size, const char* file, int line) {
  return g_skeletonModule.debugAllocate != nullptr ? g_skeletonModule.debugAllocate(size, file, line)
                                                   : g_skeletonModule.allocate(size);
}

void* Extension_Calloc(size_t count, size_t size, const char* file, int line) {
  // Checked by division because the product itself could wrap: with a 64-bit size_t, 2^61 items of
  // 8 bytes would come to 0.
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* const block = Extension_Malloc(count * size, file, line);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void Extension_Free(void* block) {
  if (block != nullptr) g_skeletonModule.release(block);
}
