#include "Files/Skeleton/Extension.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

ExtensionMallocFunc g_malloc = std::malloc;
ExtensionFreeFunc g_free = std::free;
ExtensionDebugMallocFunc g_debugMalloc = nullptr;

}  // namespace

void Extension_SetMalloc(ExtensionMallocFunc function) { g_malloc = function != nullptr ? function : std::malloc; }
void Extension_SetFree(ExtensionFreeFunc function) { g_free = function != nullptr ? function : std::free; }
void Extension_SetDebugMalloc(ExtensionDebugMallocFunc function) { g_debugMalloc = function; }

void* Extension_Malloc(size_t size, const char* file, int line) {
  return g_debugMalloc != nullptr ? g_debugMalloc(size, file, line) : g_malloc(size);
}

void* Extension_Calloc(size_t count, size_t size, const char* file, int line) {
  if (size != 0 && count > SIZE_MAX / size) return nullptr;
  void* const block = Extension_Malloc(count * size, file, line);
  if (block != nullptr) std::memset(block, 0, count * size);
  return block;
}

void Extension_Free(void* block) {
  if (block != nullptr) g_free(block);
}
