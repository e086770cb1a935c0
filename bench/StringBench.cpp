// String concatenation of compiled code (VM_StrConcat: a new memory-manager block holding both
// texts, freed by the caller) against std::string operator+ doing the same joins. Both run in
// the same benchmark and the ratio (VM_StrConcat time / std::string time) is reported; below 1
// the engine's concatenation is cheaper.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "Files/Code/StrConcat.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr int kBatch = 1000;  // joined texts alive at once

template <typename Work>
double TimeNs(Work work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

void BM_StrConcat(benchmark::State& state) {
  const std::string left(static_cast<size_t>(state.range(0)), 'l');
  const std::string right(static_cast<size_t>(state.range(0)), 'r');
  std::vector<char*> joined(kBatch, nullptr);
  std::vector<std::string> strings(kBatch);

  const auto concatWork = [&] {
    for (char*& text : joined) text = VM_StrConcat(left.c_str(), right.c_str());
    benchmark::DoNotOptimize(joined.data());
    for (char*& text : joined) MEM_FREE(text);
  };
  const auto stringWork = [&] {
    for (std::string& text : strings) text = left + right;
    benchmark::DoNotOptimize(strings.data());
    for (std::string& text : strings) std::string().swap(text);
  };
  concatWork();
  stringWork();
  double concatNs = 0;
  double stringNs = 0;
  for (auto _ : state) {
    const double c = TimeNs(concatWork);
    const double s = TimeNs(stringWork);
    concatNs += c;
    stringNs += s;
    state.SetIterationTime(c * 1e-9);
  }
  const double joins = static_cast<double>(state.iterations()) * kBatch;
  state.counters["strconcat_ns_per_join"] = concatNs / joins;
  state.counters["std_string_ns_per_join"] = stringNs / joins;
  state.counters["ratio"] = concatNs / stringNs;
}
// 4 + 4 bytes fit std::string's inline buffer and a small pool cell; 32 + 32 still a pool cell;
// 512 + 512 goes to the system heap on both sides.
BENCHMARK(BM_StrConcat)->Arg(4)->Arg(32)->Arg(512)->UseManualTime();

}  // namespace
