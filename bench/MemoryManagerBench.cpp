// The engine allocator against the system heap, side by side in the same run, on four patterns:
// a batch of blocks taken then given back in the order taken, the same batch given back in a
// shuffled order, take/give pairs, and the first pattern on two threads at once. Each benchmark
// reports engine and system nanoseconds per take-and-give and their ratio (engine / system;
// below 1 the pools are faster). Sizes: 16 and 128 (pool cells), 256 and 4096 (header blocks).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <thread>
#include <vector>

#include "Platform/MemoryManager.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kBatch = 1000;       // blocks live at once: more than a cache line of free-list heads
constexpr int kThreadRounds = 50;  // batches each thread runs per iteration of the two-thread case
constexpr unsigned kShuffleSeed = 7;

struct EngineHeap {
  static void* Take(int64_t n) { return MEM_ALLOC(n); }
  static void Give(void* p) { MEM_FREE(p); }
};
struct SystemHeap {
  static void* Take(int64_t n) { return std::malloc(static_cast<size_t>(n)); }
  static void Give(void* p) { std::free(p); }
};

// The order in which the shuffled pattern gives the batch back (the same for both sides).
const std::vector<int>& ShuffledOrder() {
  static const std::vector<int> order = [] {
    std::vector<int> o(kBatch);
    for (int i = 0; i < kBatch; ++i) o[i] = i;
    std::shuffle(o.begin(), o.end(), std::mt19937(kShuffleSeed));
    return o;
  }();
  return order;
}

template <typename Heap>
void InOrder(std::vector<void*>& blocks, int64_t bytes) {
  for (int i = 0; i < kBatch; ++i) blocks[i] = Heap::Take(bytes);
  benchmark::DoNotOptimize(blocks.data());
  for (int i = 0; i < kBatch; ++i) Heap::Give(blocks[i]);
}

template <typename Heap>
void Shuffled(std::vector<void*>& blocks, int64_t bytes) {
  const std::vector<int>& order = ShuffledOrder();
  for (int i = 0; i < kBatch; ++i) blocks[i] = Heap::Take(bytes);
  benchmark::DoNotOptimize(blocks.data());
  for (int i = 0; i < kBatch; ++i) Heap::Give(blocks[order[i]]);
}

template <typename Heap>
void Pairs(std::vector<void*>& /*blocks*/, int64_t bytes) {
  for (int i = 0; i < kBatch; ++i) {
    void* const p = Heap::Take(bytes);
    benchmark::DoNotOptimize(p);
    Heap::Give(p);
  }
}

// Two threads, each running kThreadRounds in-order batches of its own.
template <typename Heap>
void TwoThreads(std::vector<void*>& /*blocks*/, int64_t bytes) {
  const auto run = [bytes] {
    std::vector<void*> own(kBatch);
    for (int round = 0; round < kThreadRounds; ++round) InOrder<Heap>(own, bytes);
  };
  std::thread other(run);
  run();
  other.join();
}

enum Pattern { kInOrder, kShuffled, kPairs, kTwoThreads };

template <typename Heap>
void RunPattern(Pattern pattern, std::vector<void*>& blocks, int64_t bytes) {
  switch (pattern) {
    case kInOrder:
      InOrder<Heap>(blocks, bytes);
      break;
    case kShuffled:
      Shuffled<Heap>(blocks, bytes);
      break;
    case kPairs:
      Pairs<Heap>(blocks, bytes);
      break;
    case kTwoThreads:
      TwoThreads<Heap>(blocks, bytes);
      break;
  }
}

void BM_AllocateRelease(benchmark::State& state) {
  const auto pattern = static_cast<Pattern>(state.range(0));
  const int64_t bytes = state.range(1);
  std::vector<void*> blocks(kBatch);
  const double pairs = pattern == kTwoThreads ? 2.0 * kThreadRounds * kBatch : kBatch;
  // The warming run fills the pool's first chunk and the heap's caches.
  bench::Compare(
      state, {"engine", "malloc", "pair"}, pairs, [&] { RunPattern<EngineHeap>(pattern, blocks, bytes); },
      [&] { RunPattern<SystemHeap>(pattern, blocks, bytes); });
}
// Arguments: pattern (0 in order, 1 shuffled, 2 pairs, 3 two threads), block bytes.
BENCHMARK(BM_AllocateRelease)
    ->ArgsProduct({{kInOrder, kShuffled, kPairs, kTwoThreads}, {16, 128, 256, 4096}})
    ->ArgNames({"pattern", "bytes"})
    ->UseManualTime();

}  // namespace
