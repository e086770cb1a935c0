// The engine generator (WELL512a) against std::mt19937, the standard library's plain choice:
// 32-bit outputs per second. Both run in the same benchmark; the ratio is engine time / mt19937
// time (below 1 the engine generator is faster).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "Files/Code/Random.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kBatch = 4096;  // outputs per timed batch

void BM_RandomNext(benchmark::State& state) {
  Random_SetSeed(20000);
  std::mt19937 plain(20000);
  uint32_t sum = 0;
  const bench::PairTimes times = bench::TimePair(
      state,
      [&] {
        for (int i = 0; i < kBatch; ++i) sum += Random_Next();
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        for (int i = 0; i < kBatch; ++i) sum += plain();
        benchmark::DoNotOptimize(sum);
      });
  const double outputs = static_cast<double>(state.iterations()) * kBatch;
  state.counters["well512a_outputs_per_s"] = outputs / (times.engineNs * 1e-9);
  state.counters["mt19937_outputs_per_s"] = outputs / (times.plainNs * 1e-9);
  state.counters["ratio"] = times.Ratio();
}
BENCHMARK(BM_RandomNext)->UseManualTime();

}  // namespace
