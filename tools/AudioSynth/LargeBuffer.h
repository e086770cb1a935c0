#pragma once
// An allocator for the synthesiser's whole-sound buffers (tens of megabytes for a track). It
// asks the kernel for huge pages: on a busy or virtual machine, first touching a track's worth
// of ordinary 4 KiB pages costs more time than rendering the notes into them.
#include <sys/mman.h>

#include <cstdlib>
#include <new>
#include <vector>

namespace AudioSynth {

template <typename T>
struct LargeBufferAllocator {
  using value_type = T;
  static constexpr size_t kHugePageBytes = size_t{2} << 20;

  LargeBufferAllocator() = default;
  template <typename U>
  LargeBufferAllocator(const LargeBufferAllocator<U>&) {}

  T* allocate(const size_t count) {
    const size_t bytes = (count * sizeof(T) + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
    void* const memory = std::aligned_alloc(kHugePageBytes, bytes);
    if (memory == nullptr) throw std::bad_alloc();
    // Only advice: without huge pages the buffer works the same, a little slower.
    ::madvise(memory, bytes, MADV_HUGEPAGE);
    return static_cast<T*>(memory);
  }
  void deallocate(T* const memory, size_t) { std::free(memory); }

  template <typename U>
  bool operator==(const LargeBufferAllocator<U>&) const {
    return true;
  }
};

template <typename T>
using LargeBuffer = std::vector<T, LargeBufferAllocator<T>>;

}  // namespace AudioSynth
