// Copying and freeing string values against std::string doing the same work. A script value
// copy shares its text (one count up, one down); a std::string copy duplicates the bytes. Both
// run in the same benchmark and the ratio (value time / std::string time) is reported; below 1
// the shared string is cheaper.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kBatch = 1000;  // copies alive at once, as in an array of names

void BM_StringValueCopyFree(benchmark::State& state) {
  const std::string text(static_cast<size_t>(state.range(0)), 'n');
  ScriptValue source;
  source.kind = VALUE_UNDEFINED;
  source.flags = 0;
  source.i64 = 0;
  ScriptValue_SetString(&source, text.c_str());
  std::vector<ScriptValue> values(kBatch);
  for (ScriptValue& v : values) {
    v.kind = VALUE_UNDEFINED;
    v.flags = 0;
    v.i64 = 0;
  }
  std::vector<std::string> strings(kBatch);

  const auto valueWork = [&] {
    for (ScriptValue& v : values) v = source;
    benchmark::DoNotOptimize(values.data());
    for (ScriptValue& v : values) ScriptValue_FreeToUndefined(&v);
  };
  const auto stringWork = [&] {
    for (std::string& s : strings) s = text;
    benchmark::DoNotOptimize(strings.data());
    for (std::string& s : strings) std::string().swap(s);
  };
  bench::Compare(state, {"value", "std_string", "copy_free"}, kBatch, valueWork, stringWork);
  ScriptValue_FreeToUndefined(&source);
}
// 8 bytes fits std::string's inline buffer (no allocation); 64 and 1024 do not.
BENCHMARK(BM_StringValueCopyFree)->Arg(8)->Arg(64)->Arg(1024)->UseManualTime();

}  // namespace
