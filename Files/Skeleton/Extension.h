#pragma once
// The skeletal runtime's allocation hooks: every record and node it makes comes from these, so an
// embedder can count or redirect the runtime's memory. They start as the standard heap's
// allocation and release; the engine installs no hook. Main thread only, and set before the
// first record is made (a block goes back to the release function in place when it is freed).
#include <cstddef>
#include <memory>
#include <new>
#include <string>

using ExtensionMallocFunc = void* (*)(size_t size);
using ExtensionFreeFunc = void (*)(void* block);
// Also told the source file and line of the request.
using ExtensionDebugMallocFunc = void* (*)(size_t size, const char* file, int line);

// Null restores the standard heap's function (for the debug hook: no hook).
void Extension_SetMalloc(ExtensionMallocFunc function);
void Extension_SetFree(ExtensionFreeFunc function);
void Extension_SetDebugMalloc(ExtensionDebugMallocFunc function);

// The hook when one is installed, else the allocation function; null when it fails.
void* Extension_Malloc(size_t size, const char* file, int line);
// count x size bytes, zero-filled; null as a whole when the product overflows or the block fails.
void* Extension_Calloc(size_t count, size_t size, const char* file, int line);
// The release function; null is ignored.
void Extension_Free(void* block);

// The runtime's records take their memory from the hooks: `new` throws std::bad_alloc when they
// give none (as the standard heap does), `new (std::nothrow)` gives null.
struct ExtensionAllocated {
  static void* operator new(size_t size) {
    void* const block = Extension_Malloc(size, __FILE__, __LINE__);
    if (block == nullptr) throw std::bad_alloc();
    return block;
  }
  static void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return Extension_Malloc(size, __FILE__, __LINE__);
  }
  static void operator delete(void* block) noexcept { Extension_Free(block); }
  static void operator delete(void* block, const std::nothrow_t&) noexcept { Extension_Free(block); }
};

// For the text the runtime keeps of a document (the JSON reader's strings and names).
template <typename T>
struct ExtensionAllocator {
  using value_type = T;
  ExtensionAllocator() = default;
  template <typename U>
  ExtensionAllocator(const ExtensionAllocator<U>&) noexcept {}
  T* allocate(size_t n) {
    void* const block = n > SIZE_MAX / sizeof(T) ? nullptr : Extension_Malloc(n * sizeof(T), __FILE__, __LINE__);
    if (block == nullptr) throw std::bad_alloc();
    return static_cast<T*>(block);
  }
  void deallocate(T* block, size_t) noexcept { Extension_Free(block); }
  template <typename U>
  bool operator==(const ExtensionAllocator<U>&) const noexcept {
    return true;
  }
};
using ExtensionString = std::basic_string<char, std::char_traits<char>, ExtensionAllocator<char>>;
