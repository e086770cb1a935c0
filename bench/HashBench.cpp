// The slot map (CHashMap, Robin Hood) against std::unordered_map on the slot-map workload: int
// keys (variable slots, dense from 0, and scattered ids) to value-cell pointers. Each benchmark
// times both in the same run and reports the ratio (CHashMap time / std time; below 1 the
// engine table is faster).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Platform/Hash.h"
#include "bench/BenchSupport.h"

namespace {

using SlotMap = CHashMap<int32_t, ScriptValue*>;

std::vector<int32_t> Keys(int count, bool dense) {
  std::vector<int32_t> keys(count);
  std::mt19937 random(42);
  std::uniform_int_distribution<int32_t> scattered(0, 0x7FFFFFFE);
  for (int i = 0; i < count; ++i) keys[i] = dense ? i : scattered(random);
  return keys;
}

ScriptValue* CellFor(int32_t key) { return reinterpret_cast<ScriptValue*>(static_cast<uintptr_t>(key) * 16 + 16); }

// Builds a map of n keys from the slot map's first size of 8, as an object's slot map grows.
void BM_Insert(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)), state.range(1) != 0);
  bench::Compare(
      state, {"chashmap", "std", "insert"}, static_cast<double>(keys.size()),
      [&] {
        SlotMap map(8);
        for (const int32_t key : keys) map.Insert(key, CellFor(key));
        benchmark::DoNotOptimize(map.Count());
      },
      [&] {
        std::unordered_map<int32_t, ScriptValue*> map;
        for (const int32_t key : keys) map.emplace(key, CellFor(key));
        benchmark::DoNotOptimize(map.size());
      });
}
BENCHMARK(BM_Insert)->Args({16, 1})->Args({256, 1})->Args({256, 0})->Args({65536, 0})->UseManualTime();

// Looks every key up once (all present), the variable access of compiled code.
void BM_Lookup(benchmark::State& state) {
  const std::vector<int32_t> keys = Keys(static_cast<int>(state.range(0)), state.range(1) != 0);
  SlotMap engine(8);
  std::unordered_map<int32_t, ScriptValue*> plain;
  for (const int32_t key : keys) {
    engine.Insert(key, CellFor(key));
    plain.emplace(key, CellFor(key));
  }
  std::vector<int32_t> order = keys;
  std::shuffle(order.begin(), order.end(), std::mt19937(7));
  bench::Compare(
      state, {"chashmap", "std", "lookup"}, static_cast<double>(order.size()),
      [&] {
        uintptr_t sum = 0;
        for (const int32_t key : order) sum += reinterpret_cast<uintptr_t>(*engine.FindValue(key));
        benchmark::DoNotOptimize(sum);
      },
      [&] {
        uintptr_t sum = 0;
        for (const int32_t key : order) sum += reinterpret_cast<uintptr_t>(plain.find(key)->second);
        benchmark::DoNotOptimize(sum);
      });
}
BENCHMARK(BM_Lookup)->Args({16, 1})->Args({256, 1})->Args({256, 0})->Args({65536, 0})->UseManualTime();

}  // namespace
