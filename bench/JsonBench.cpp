// JSON of a 10,000-entry map (half reals, half short texts) against json-c alone in the same run:
// encoding the map (through json-c values and the engine's printer) against json-c building the
// same object from plain pairs and printing it, and decoding the text into a new map, and the
// object model's JSON.parse of it into a script object, against json-c parsing the same text.
// Each reports engine and plain nanoseconds per entry and their ratio (engine / plain); the parse,
// timed in processor time, also the median of its iterations' ratios.
#include <benchmark/benchmark.h>
#include <json-c/json.h>

#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/Json.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/ObjectModelBuiltins.h"
#include "Files/javascript/Properties.h"
#include "Files/javascript/Startup.h"
#include "Platform/MemoryManager.h"
#include "bench/BenchSupport.h"

namespace {

constexpr int kEntries = 10000;

struct Entry {
  std::string key;
  double real;
  std::string text;  // empty: the entry is the real
};

std::vector<Entry> Entries() {
  std::vector<Entry> entries;
  for (int i = 0; i < kEntries; ++i) {
    entries.push_back({"key" + std::to_string(i), i * 0.5, i % 2 ? "value " + std::to_string(i) : std::string()});
  }
  return entries;
}

int32_t EngineMap(const std::vector<Entry>& entries) {
  CRC32_InitTable();
  auto* const map = new CDS_Map();
  for (const Entry& entry : entries) {
    map->AddNamed(entry.key.c_str(), entry.real, entry.text.empty() ? nullptr : entry.text.c_str());
  }
  const int32_t handle = g_DsMapTable.Allocate();
  g_DsMapTable.slots[handle] = map;
  return handle;
}

constexpr bench::PairNames kNames = {"engine", "plain", "entry"};

void BM_JsonEncode(benchmark::State& state) {
  const std::vector<Entry> entries = Entries();
  const int32_t map = EngineMap(entries);
  bench::Compare(
      state, kNames, kEntries,
      [&] {
        char* text = nullptr;
        Json_EncodeMap(map, &text);
        benchmark::DoNotOptimize(text);
        MEM_FREE(text);
      },
      [&] {
        json_object* const object = json_object_new_object();
        for (const Entry& entry : entries) {
          json_object_object_add(
              object, entry.key.c_str(),
              entry.text.empty() ? json_object_new_double(entry.real) : json_object_new_string(entry.text.c_str()));
        }
        std::string text = json_object_to_json_string_ext(object, JSON_C_TO_STRING_SPACED);
        benchmark::DoNotOptimize(text);
        json_object_put(object);
      },
      [] {});
  g_DsMapTable.Release(map);
}
BENCHMARK(BM_JsonEncode)->UseManualTime();

void BM_JsonDecode(benchmark::State& state) {
  const int32_t source = EngineMap(Entries());
  char* text = nullptr;
  Json_EncodeMap(source, &text);
  g_DsMapTable.Release(source);
  int32_t decoded = -1;
  bench::Compare(
      state, kNames, kEntries, [&] { decoded = Json_DecodeToMap(text, -1); },
      [&] {
        json_object* const object = json_tokener_parse(text);
        benchmark::DoNotOptimize(object);
        json_object_put(object);
      },
      [&] { g_DsMapTable.Release(decoded); });
  MEM_FREE(text);
}
BENCHMARK(BM_JsonDecode)->UseManualTime();

void BM_JsonParseScriptObject(benchmark::State& state) {
  const int32_t source = EngineMap(Entries());
  char* text = nullptr;
  Json_EncodeMap(source, &text);
  g_DsMapTable.Release(source);
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  Variable_SetGlobalObject(made.obj, 0);
  int id = -1;
  if (!Code_Function_Find("@@typeof@@", &id)) JS_RegisterBuiltins();
  JS_Startup();
  ScriptValue json;
  JS_Get(made.obj, &json, "JSON");
  ScriptValue parse = json;
  if (json.Kind() == VALUE_OBJECT) JS_Get(json.obj, &parse, "parse");
  if (parse.Kind() != VALUE_OBJECT) state.SkipWithError("no JSON.parse");
  ScriptValue argument{};
  argument.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&argument, text);
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  if (parse.Kind() == VALUE_OBJECT) {
    // Timed in the thread's processor time, the two sides taking turns to go first: on a shared
    // machine a neighbour's turn on the core is neither side's work.
    bench::CompareCpu(
        state, kNames, kEntries, [&] { JS_CallObject(made.obj, &result, parse.obj, 1, &argument); },
        [&] {
          json_object* const object = json_tokener_parse(text);
          benchmark::DoNotOptimize(object);
          json_object_put(object);
        },
        [&] {
          ScriptValue_FreeToUndefined(&result);
          VM_CollectGarbage(nullptr);
        });
  }
  ScriptValue_FreeToUndefined(&argument);
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  JS_Shutdown();
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
  MEM_FREE(text);
}
BENCHMARK(BM_JsonParseScriptObject)->UseManualTime();

}  // namespace
