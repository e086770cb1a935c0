// The engine allocator against the system heap on one thread: a batch of blocks taken, then
// given back in the order taken. Each benchmark times both in the same run and reports the
// ratio (engine time / system time; below 1 the pools are faster).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Platform/MemoryManager.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kBatch = 1000;  // blocks live at once: more than a cache line of free-list heads

// Takes a batch of blocks of that size, then gives them back in the order taken.
template <typename Take, typename Give>
auto Batch(std::vector<void*>& blocks, int64_t bytes, Take take, Give give) {
  return [&blocks, bytes, take, give] {
    for (int i = 0; i < kBatch; ++i) blocks[i] = take(bytes);
    benchmark::DoNotOptimize(blocks.data());
    for (int i = 0; i < kBatch; ++i) give(blocks[i]);
  };
}

void BM_AllocateRelease(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  std::vector<void*> blocks(kBatch);
  const auto engine = Batch(
      blocks, bytes, [](int64_t n) { return MEM_ALLOC(n); }, [](void* p) { MEM_FREE(p); });
  const auto system = Batch(
      blocks, bytes, [](int64_t n) { return std::malloc(static_cast<size_t>(n)); }, [](void* p) { std::free(p); });
  // The warming run fills the pool's first chunk and the heap's caches.
  bench::Compare(state, {"engine", "malloc", "pair"}, kBatch, engine, system);
}
BENCHMARK(BM_AllocateRelease)->Arg(16)->Arg(128)->UseManualTime();

}  // namespace
