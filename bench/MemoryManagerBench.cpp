// The engine allocator against the system heap on one thread: a batch of blocks taken, then
// given back in the order taken. Each benchmark times both in the same run and reports the
// ratio (engine time / system time; below 1 the pools are faster).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "Platform/MemoryManager.h"

namespace {

constexpr int kBatch = 1000;  // blocks live at once: more than a cache line of free-list heads

template <typename Take, typename Give>
double TimeBatchNs(std::vector<void*>& blocks, int64_t bytes, Take take, Give give) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kBatch; ++i) blocks[i] = take(bytes);
  benchmark::DoNotOptimize(blocks.data());
  for (int i = 0; i < kBatch; ++i) give(blocks[i]);
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_AllocateRelease(benchmark::State& state) {
  const int64_t bytes = state.range(0);
  std::vector<void*> blocks(kBatch);
  const auto engineTake = [](int64_t n) { return MEM_ALLOC(n); };
  const auto engineGive = [](void* p) { MEM_FREE(p); };
  const auto systemTake = [](int64_t n) { return std::malloc(static_cast<size_t>(n)); };
  const auto systemGive = [](void* p) { std::free(p); };
  // Warm both: the pool's first chunk and the heap's caches.
  TimeBatchNs(blocks, bytes, engineTake, engineGive);
  TimeBatchNs(blocks, bytes, systemTake, systemGive);
  double engineNs = 0;
  double systemNs = 0;
  for (auto _ : state) {
    const double e = TimeBatchNs(blocks, bytes, engineTake, engineGive);
    const double s = TimeBatchNs(blocks, bytes, systemTake, systemGive);
    engineNs += e;
    systemNs += s;
    state.SetIterationTime(e * 1e-9);
  }
  const double pairs = static_cast<double>(state.iterations()) * kBatch;
  state.counters["engine_ns_per_pair"] = engineNs / pairs;
  state.counters["malloc_ns_per_pair"] = systemNs / pairs;
  state.counters["ratio"] = engineNs / systemNs;
}
BENCHMARK(BM_AllocateRelease)->Arg(16)->Arg(128)->UseManualTime();

}  // namespace
