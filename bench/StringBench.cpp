// String concatenation of compiled code (VM_StrConcat: a new memory-manager block holding both
// texts, freed by the caller) against std::string operator+ doing the same joins. Both run in
// the same benchmark and the ratio (VM_StrConcat time / std::string time) is reported; below 1
// the engine's concatenation is cheaper.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/StrConcat.h"
#include "Platform/MemoryManager.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kBatch = 1000;  // joined texts alive at once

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
  bench::Compare(state, {"strconcat", "std_string", "join"}, kBatch, concatWork, stringWork);
}
// 4 + 4 bytes fit std::string's inline buffer and a small pool cell; 32 + 32 still a pool cell;
// 512 + 512 goes to the system heap on both sides.
BENCHMARK(BM_StrConcat)->Arg(4)->Arg(32)->Arg(512)->UseManualTime();

}  // namespace
