// Arrays of the script object model against std::vector<ScriptValue>: 100,000 values pushed one
// call at a time through Array.prototype "push", then each read back by its index name through the
// Array's own-property hook; the plain side push_backs and indexes a vector.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ArrayObject.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kArrayValues = 100000;

void BM_ArrayPushAndRead(benchmark::State& state) {
  JS_InstallObjectModel();
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  Variable_SetGlobalObject(made.obj, 0);
  JS_Startup();
  ScriptValue push{};
  JS_GetOwnProperty(g_JSArrayPrototype, &push, "push");
  // The index names, made before the clock runs, packed one after another with their
  // terminators (under 600 KB): the walk over them is the harness's, and a string record each
  // would read over five times the bytes of the vector the plain side reads.
  std::string packedNames;
  std::vector<uint32_t> nameAt;
  for (int i = 0; i < kArrayValues; ++i) {
    nameAt.push_back(static_cast<uint32_t>(packedNames.size()));
    packedNames += std::to_string(i);
    packedNames.push_back('\0');
  }
  const char* const names = packedNames.c_str();
  double engineSum = 0;
  double plainSum = 0;
  bench::Compare(
      state, {"array", "vector", "value"}, kArrayValues,
      [&] {
        ScriptValue array{};
        array.kind = VALUE_UNDEFINED;
        F_JS_NewArray(array, nullptr, nullptr, 0, nullptr);
        for (int i = 0; i < kArrayValues; ++i) {
          ScriptValue value = bench::Real(i);
          ScriptValue answer{};
          answer.kind = VALUE_UNDEFINED;
          JS_CallObject(array.obj, &answer, push.obj, 1, &value);
        }
        for (int i = 0; i < kArrayValues; ++i) {
          ScriptValue element{};
          JS_ArrayGetOwnProperty(array.obj, &element, names + nameAt[i]);
          engineSum += element.real;
        }
      },
      [&] {
        std::vector<ScriptValue> values;
        for (int i = 0; i < kArrayValues; ++i) values.push_back(bench::Real(i));
        for (int i = 0; i < kArrayValues; ++i) plainSum += values[i].real;
        benchmark::DoNotOptimize(values.data());
      },
      [] { VM_CollectGarbage(nullptr); });
  // Both sides ran as often: a read that missed its element would leave the sums apart.
  if (engineSum != plainSum) state.SkipWithError("the array read back other values than were pushed");
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  JS_Shutdown();
  g_ObjectModelMode = false;
}
BENCHMARK(BM_ArrayPushAndRead)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
