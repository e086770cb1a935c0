// The bytecode interpreter against the compiled game's own form of the same loop: an int32
// counter to a bound, a real accumulator, local loads and stores, a compare and a branch. The
// interpreted loop runs through VM_Exec; the compiled form keeps its locals in ScriptValues and
// adds with the value model's arithmetic, as the compiled game writes it. Reported per
// instruction executed (13 a turn of the loop); the ratio is interpreter / compiled. A third
// figure, the plain C++ int and double loop, is given beside them for scale.
// The same loop through the debugging loop (a debugger attached, no step, no breakpoint) against
// the plain run loop. And the object-model collector over 100,000 registered objects against a
// plain mark and sweep of the same graph.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/Debugger.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/VM/VM.h"
#include "Files/javascript/NumberText.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "bench/BenchSupport.h"
#include "tools/DataWriter/CodeChunks.h"

namespace {

constexpr int kTurns = 100000;
constexpr int kInstructionsPerTurn = 13;

const std::string kLoop =
    "push.i 0\npop.v.i local.#100000\npush.d 0\npop.v.d local.#100001\n"
    "top: pushloc.v local.#100000\npush.i " +
    std::to_string(kTurns) +
    "\nset.i.v lt\nbf done\n"
    "pushloc.v local.#100001\npush.d 0.5\nadd.d.v\npop.v.v local.#100001\n"
    "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
    "b top\n"
    "done: pushloc.v local.#100001\nret.v";

void BM_InterpreterLoop(benchmark::State& state) {
  VM_InstallCodeHooks();
  const DataWriter::AssembledCode code = DataWriter::Assemble(kLoop);
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 2, 0, 0);
  unit.m_name = "ozl_Script_bench";
  unit.m_localCount = 2;
  ScriptValue result = bench::Real(0);
  double plainSum = 0;
  const auto interpreted = [&] { VM_Exec(&unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr); };
  const auto compiled = [&] {
    ScriptValue i = bench::Real(0), acc = bench::Real(0);
    const ScriptValue half = bench::Real(0.5), one = bench::Real(1);
    while (ScriptValue_GetReal(&i) < kTurns) {
      acc += half;
      i += one;
    }
    result = acc;
    benchmark::DoNotOptimize(result);
  };
  bench::Compare(state, {"interpreter", "compiled", "instruction"}, static_cast<double>(kTurns) * kInstructionsPerTurn,
                 interpreted, compiled);
  // The plain C++ loop, for scale, counted in the interpreter's instructions of a turn.
  const double plainNs = bench::TimeNs([&] {
    int i = 0;
    double acc = 0;
    while (i < kTurns) {
      acc += 0.5;
      benchmark::DoNotOptimize(acc);
      ++i;
    }
    plainSum = acc;
  });
  const double plainPerInstruction = plainNs / (static_cast<double>(kTurns) * kInstructionsPerTurn);
  state.counters["plain_ns_per_instruction"] = plainPerInstruction;
  state.counters["ratio_plain"] = state.counters["interpreter_ns_per_instruction"] / plainPerInstruction;
  benchmark::DoNotOptimize(plainSum);
}
BENCHMARK(BM_InterpreterLoop)->UseManualTime();

void BM_InterpreterDebugLoop(benchmark::State& state) {
  VM_InstallCodeHooks();
  const DataWriter::AssembledCode code = DataWriter::Assemble(kLoop);
  CCode unit(-1, 0);
  unit.m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), 2, 0, 0);
  unit.m_name = "ozl_Script_bench";
  unit.m_localCount = 2;
  ScriptValue result = bench::Real(0);
  g_DebugStep = Debug_StepState();
  const auto run = [&](bool attached) {
    g_DebugAttached = attached;
    VM_Exec(&unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    g_DebugAttached = false;
  };
  bench::Compare(
      state, {"debug", "run", "instruction"}, static_cast<double>(kTurns) * kInstructionsPerTurn, [&] { run(true); },
      [&] { run(false); });
}
BENCHMARK(BM_InterpreterDebugLoop)->UseManualTime();

// 100,000 objects in chains of 1,000 links: 25 chains from the global object, 25 from a ds_list,
// and 50 chains that nothing holds, which every pass frees and the untimed step between makes
// again. The plain side: the same graph as indices in a std::vector, marked through an explicit
// stack and swept onto a free list.
constexpr int kChainLength = 1000;
constexpr int kChainsPerRoot = 25;
constexpr int kLostChains = 50;

ScriptValue ObjectValue(QXObjectBase* object) {
  ScriptValue v;
  v.obj = object;
  v.flags = 0;
  v.kind = VALUE_OBJECT;
  return v;
}
QXObjectBase* Chain() {
  QXObjectBase* const head = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
  QXObjectBase* link = head;
  for (int i = 1; i < kChainLength; ++i) {
    QXObjectBase* const next = QXObjectBase::Acquire(1, VALUE_UNDEFINED, true);
    *link->GetSlotDirect(0) = ObjectValue(next);
    link = next;
  }
  return head;
}

// The plain side holds each node's properties as the engine's objects hold theirs: in an array
// of its own, of 16-byte values with a kind word, reached through the node. Its sweep empties
// a lost node's values and puts the node on a free list, as the engine's recycling does; the
// untimed step links the freed nodes into chains again.
struct PlainGraph {
  static constexpr uint32_t kObject = 6;
  static constexpr uint32_t kUndefined = 5;
  struct Value {
    int64_t payload = 0;
    uint32_t flags = 0;
    uint32_t kind = kUndefined;
  };
  struct Node {
    std::vector<Value> properties;
    bool alive = true;
  };
  std::vector<Node> nodes;
  std::vector<int32_t> roots, freeList, stack;

  // The link of node n: the next node of its chain, or nothing at a chain's end.
  static Value Link(int32_t n) {
    Value value;
    if ((n + 1) % kChainLength != 0) {
      value.payload = n + 1;
      value.kind = kObject;
    }
    return value;
  }
  // Chains of the same shape: the first `reachable` chains are roots.
  void Build(int chains, int reachable) {
    nodes.resize(static_cast<size_t>(chains) * kChainLength);
    for (size_t n = 0; n < nodes.size(); ++n) nodes[n].properties.assign(1, Link(static_cast<int32_t>(n)));
    for (int c = 0; c < reachable; ++c) roots.push_back(c * kChainLength);
  }
  void Collect() {
    std::vector<uint8_t> marks(nodes.size(), 0);
    stack.assign(roots.begin(), roots.end());
    while (!stack.empty()) {
      const int32_t n = stack.back();
      stack.pop_back();
      if (marks[n]) continue;
      marks[n] = 1;
      for (const Value& value : nodes[n].properties) {
        if (value.kind == kObject) stack.push_back(static_cast<int32_t>(value.payload));
      }
    }
    for (size_t i = 0; i < nodes.size(); ++i) {
      Node& node = nodes[i];
      if (node.alive && !marks[i]) {
        for (Value& value : node.properties) value = Value();
        node.alive = false;
        freeList.push_back(static_cast<int32_t>(i));
      }
    }
  }
  void Remake() {
    for (const int32_t n : freeList) {
      nodes[n].properties[0] = Link(n);
      nodes[n].alive = true;
    }
    freeList.clear();
  }
};

void BM_CollectorPass(benchmark::State& state) {
  g_ObjectModelMode = true;
  QXObjectBase* const previousGlobal = Variable_GlobalObject();
  const int previousSlots = Variable_GlobalSlotCount();
  QXObjectBase* const global = QXObjectBase::Acquire(kChainsPerRoot, VALUE_UNDEFINED, true);
  Variable_SetGlobalObject(global, kChainsPerRoot);
  const int32_t listHandle = g_DsListTable.Allocate();
  auto* const list = new CDS_List();
  g_DsListTable.slots[listHandle] = list;
  for (int c = 0; c < kChainsPerRoot; ++c) {
    *global->GetSlotDirect(c) = ObjectValue(Chain());
    list->Set(c, ObjectValue(Chain()), nullptr);
  }
  const auto lose = [] {
    for (int c = 0; c < kLostChains; ++c) Chain();
  };
  lose();
  PlainGraph plain;
  plain.Build(2 * kChainsPerRoot + kLostChains, 2 * kChainsPerRoot);
  const double objects = static_cast<double>(2 * kChainsPerRoot + kLostChains) * kChainLength;
  bench::Compare(
      state, {"collector", "plain", "object"}, objects, [] { VM_CollectGarbage(nullptr); }, [&] { plain.Collect(); },
      [&] {
        lose();
        plain.Remake();
      });
  state.counters["registered"] = g_GCObjectTable.Count();
  g_DsListTable.Release(listHandle);
  Variable_SetGlobalObject(previousGlobal, previousSlots);
  VM_CollectGarbage(nullptr);  // the global object and every chain go
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}
BENCHMARK(BM_CollectorPass)->UseManualTime();

}  // namespace

namespace {

// Objects whose own properties are "p0" to "p<count - 1>" (reals), each behind the next: the
// first is read and written, the last holds what a read two prototypes up finds.
struct PropertyChain {
  std::vector<std::string> names;
  std::vector<QXObjectBase*> objects;
  std::vector<std::unordered_map<std::string, ScriptValue>> maps;

  PropertyChain(int count, int depth) {
    for (int i = 0; i < count; ++i) names.push_back("p" + std::to_string(i));
    for (int level = 0; level < depth; ++level) {
      QXObjectBase* const object = JS_NewPlainObjectRaw();
      std::unordered_map<std::string, ScriptValue> map;
      for (int i = 0; i < count; ++i) {
        // The levels below the last hold other names, so a read passes them by.
        const std::string name = level + 1 == depth ? names[i] : "q" + std::to_string(level) + "_" + names[i];
        ScriptValue value = bench::Real(i);
        JS_Put(object, &value, name.c_str(), false);
        map.emplace(name, value);
      }
      if (!objects.empty()) objects.back()->SetPropertyObject("[[Prototype]]", object, 0);
      objects.push_back(object);
      maps.push_back(std::move(map));
    }
  }
  // The plain side of [[Get]]: the first map of the chain that has the name.
  double PlainRead(const std::string& name) const {
    for (const auto& map : maps) {
      const auto found = map.find(name);
      if (found != map.end()) return found->second.real;
    }
    return 0;
  }
};

void ObjectModelPropertyBench(benchmark::State& state, bool write) {
  g_ObjectModelMode = true;
  JS_InstallObjectModel();
  const int count = static_cast<int>(state.range(0));
  const int depth = static_cast<int>(state.range(1));
  {
    PropertyChain chain(count, depth);
    QXObjectBase* const object = chain.objects.front();
    double engineSum = 0, plainSum = 0;
    const ScriptValue value = bench::Real(2);
    const auto engine = [&] {
      for (const std::string& name : chain.names) {
        if (write) {
          JS_Put(object, &value, name.c_str(), false);
        } else {
          ScriptValue read;
          JS_Get(object, &read, name.c_str());
          engineSum += read.real;
        }
      }
    };
    const auto plain = [&] {
      for (const std::string& name : chain.names) {
        if (write) {
          chain.maps.front().find(name)->second = value;
        } else {
          plainSum += chain.PlainRead(name);
        }
      }
    };
    bench::Compare(state, {"model", "unordered_map", write ? "write" : "read"}, count, engine, plain);
    benchmark::DoNotOptimize(engineSum);
    benchmark::DoNotOptimize(plainSum);
  }
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}

void BM_ObjectModelGet(benchmark::State& state) { ObjectModelPropertyBench(state, false); }
void BM_ObjectModelPut(benchmark::State& state) { ObjectModelPropertyBench(state, true); }
// {own properties, objects on the chain}: own reads, and a read two prototypes up.
BENCHMARK(BM_ObjectModelGet)->Args({8, 1})->Args({64, 1})->Args({8, 3})->UseManualTime();
BENCHMARK(BM_ObjectModelPut)->Args({8, 1})->Args({64, 1})->UseManualTime();

// One object given `count` new names with [[Put]], then read with [[Get]], against a
// std::unordered_map<std::string, ScriptValue> given the same names with emplace and find. The
// cost of a name should not grow with the object: the map's buckets stay few, a side index
// finds the names once the object is large.
struct ManyNames {
  std::vector<std::string> names;
  explicit ManyNames(int count) {
    names.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) names.push_back("key" + std::to_string(i));
  }
};

void BM_PropertyMapPutNew(benchmark::State& state) {
  g_ObjectModelMode = true;
  JS_InstallObjectModel();
  {
    const ManyNames many(static_cast<int>(state.range(0)));
    const ScriptValue value = bench::Real(1);
    std::vector<std::unordered_map<std::string, ScriptValue>> spent;
    const auto engine = [&] {
      QXObjectBase* const object = JS_NewPlainObjectRaw();
      for (const std::string& name : many.names) JS_Put(object, &value, name.c_str(), false);
    };
    const auto plain = [&] {
      std::unordered_map<std::string, ScriptValue> map;
      for (const std::string& name : many.names) map.emplace(name, value);
      spent.push_back(std::move(map));  // freed untimed, as the object is
    };
    const auto between = [&] {
      VM_CollectGarbage(nullptr);
      spent.clear();
    };
    bench::CompareCpu(state, {"object", "unordered_map", "put"}, static_cast<double>(many.names.size()), engine, plain,
                      between);
  }
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}
BENCHMARK(BM_PropertyMapPutNew)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();

void BM_PropertyMapGet(benchmark::State& state) {
  g_ObjectModelMode = true;
  JS_InstallObjectModel();
  {
    const ManyNames many(static_cast<int>(state.range(0)));
    QXObjectBase* const object = JS_NewPlainObjectRaw();
    std::unordered_map<std::string, ScriptValue> map;
    for (size_t i = 0; i < many.names.size(); ++i) {
      const ScriptValue value = bench::Real(static_cast<double>(i));
      JS_Put(object, &value, many.names[i].c_str(), false);
      map.emplace(many.names[i], value);
    }
    double engineSum = 0, plainSum = 0;
    const auto engine = [&] {
      for (const std::string& name : many.names) {
        ScriptValue read;
        JS_Get(object, &read, name.c_str());
        engineSum += read.real;
      }
    };
    const auto plain = [&] {
      for (const std::string& name : many.names) plainSum += map.find(name)->second.real;
    };
    bench::CompareCpu(state, {"object", "unordered_map", "get"}, static_cast<double>(many.names.size()), engine, plain);
    if (engineSum != plainSum) state.SkipWithError("the object and the map read different values");
  }
  VM_CollectGarbage(nullptr);
  g_ObjectModelMode = false;
  QXObjectBase::DeleteFreeList();
}
BENCHMARK(BM_PropertyMapGet)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime();

// 1,000,000 doubles of random bits (NaNs and infinities left out), as texts of shortest digits.
void BM_NumberToText(benchmark::State& state) {
  constexpr int kCount = 1000000;
  std::vector<double> numbers;
  numbers.reserve(kCount);
  std::mt19937_64 bits(51);
  while (static_cast<int>(numbers.size()) < kCount) {
    const uint64_t word = bits();
    double number;
    std::memcpy(&number, &word, sizeof number);
    if (std::isfinite(number)) numbers.push_back(number);
  }
  char text[64];
  size_t engineBytes = 0, plainBytes = 0;
  const auto engine = [&] {
    for (const double number : numbers) engineBytes += NumberToText(text, number, 0, sizeof text) - text;
  };
  const auto plain = [&] {
    for (const double number : numbers) plainBytes += std::to_chars(text, text + sizeof text, number).ptr - text;
  };
  bench::Compare(state, {"model", "to_chars", "number"}, kCount, engine, plain);
  benchmark::DoNotOptimize(engineBytes);
  benchmark::DoNotOptimize(plainBytes);
}
BENCHMARK(BM_NumberToText)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
