// The bytecode interpreter beside two small embeddable interpreters, Duktape and Lua 5.4, on the
// same three pieces of work, each side timed in the same iteration of one program so that their
// ratios come from one run:
// - the loop: a counter to a bound, a real accumulator (acc = acc + 0.5), a compare and a branch
//   (13 instructions a turn in the engine);
// - string building: s = s + "ab", a turn at a time, from the empty string (10^3, 10^4 and 10^5
//   turns: each turn copies the whole text, so the long runs measure the copy);
// - the call: acc = add(acc, 0.5), add a script of two arguments that returns their sum.
// Each side checks its own answer; a wrong one is an error of the benchmark. Figures are
// nanoseconds a turn of processor time, the three sides taking turns to go first. A peer that was
// not found when the build was configured is left out and only the engine's figure is given.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Script/Script.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/Variable/BuiltinVariableLists.h"
#include "bench/BenchSupport.h"
#include "tools/DataWriter/CodeChunks.h"
#include "tools/DataWriter/DataWriter.h"

#ifdef BENCH_HAVE_DUKTAPE
#include <duktape.h>
#endif
#ifdef BENCH_HAVE_LUA
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
#endif

namespace peer_bench {

constexpr int kLoopTurns = 100000;
constexpr int kCallTurns = 100000;
constexpr double kLoopAnswer = kLoopTurns * 0.5;
constexpr double kCallAnswer = kCallTurns * 0.5;

// The string table the engine's units push from: "" and "ab".
const std::vector<std::string> kStrings = {"", "ab"};

const std::string kLoop =
    "push.i 0\npop.v.i local.#100000\npush.d 0\npop.v.d local.#100001\n"
    "top: pushloc.v local.#100000\npush.i " +
    std::to_string(kLoopTurns) +
    "\nset.i.v lt\nbf done\n"
    "pushloc.v local.#100001\npush.d 0.5\nadd.d.v\npop.v.v local.#100001\n"
    "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
    "b top\n"
    "done: pushloc.v local.#100001\nret.v";

std::string BuildSource(int turns) {
  return "push.i 0\npop.v.i local.#100000\npush.s 0\npop.v.s local.#100001\n"
         "top: pushloc.v local.#100000\npush.i " +
         std::to_string(turns) +
         "\nset.i.v lt\nbf done\n"
         "pushloc.v local.#100001\npush.s 1\nadd.s.v\npop.v.v local.#100001\n"
         "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
         "b top\n"
         "done: pushloc.v local.#100001\nret.v";
}

// A built text of the turns' length that starts as it should.
bool BuiltRight(const char* text, size_t length, int turns) {
  return text && length == 2 * static_cast<size_t>(turns) && std::strncmp(text, "abab", 4) == 0;
}

// The arguments are pushed last first, as the compiler pushes them: argument0 is acc.
const std::string kCalls =
    "push.i 0\npop.v.i local.#100000\npush.d 0\npop.v.d local.#100001\n"
    "top: pushloc.v local.#100000\npush.i " +
    std::to_string(kCallTurns) +
    "\nset.i.v lt\nbf done\n"
    "push.d 0.5\nconv.d.v\npushloc.v local.#100001\ncall.i #100000 2\npop.v.v local.#100001\n"
    "pushloc.v local.#100000\npush.i 1\nadd.i.v\npop.v.v local.#100000\n"
    "b top\n"
    "done: pushloc.v local.#100001\nret.v";

std::string AddScript() {
  const std::string a0 = std::to_string(Variable_BuiltIn_Find("argument0"));
  const std::string a1 = std::to_string(Variable_BuiltIn_Find("argument1"));
  return "push.v builtin.#" + a0 + "\npush.v builtin.#" + a1 + "\nadd.v.v\nret.v";
}

CCode* NewUnit(const std::string& source, const char* name, int localCount) {
  const DataWriter::AssembledCode code = DataWriter::Assemble(source);
  auto* unit = new CCode(-1, 0);
  unit->m_bytecode = new VMBuffer(code.bytes.data(), static_cast<int32_t>(code.bytes.size()), localCount, 0, 0);
  unit->m_name = name;
  unit->m_localCount = localCount;
  unit->m_bytecode->Prepare();  // takes its copy of the words, which go with `code`
  return unit;
}

// The engine's side: the string table handed to the interpreter, the script table holding
// "add" as script 0, and the three units (the string building one of the given turns).
class Engine {
 public:
  explicit Engine(int buildTurns) : m_buildTurns(buildTurns) {
    VM_InstallCodeHooks();
    if (Variable_BuiltIn_Find("argument0") < 0) Variable_BuiltIn_Init();
    DataWriter::CDataWriter w;
    w.Chunk("STRG", [](DataWriter::CDataWriter& c) { DataWriter::WriteSTRG(c, kStrings); });
    m_strings = w.Finish();
    const auto tag = std::search(m_strings.begin(), m_strings.end(), "STRG", "STRG" + 4);
    const uint8_t* const payload = m_strings.data() + (tag - m_strings.begin()) + 8;
    VM_SetGameCode(m_strings.data(), static_cast<uint32_t>(m_strings.size()), nullptr, 0, payload + 4,
                   static_cast<uint32_t>(kStrings.size()), 15);
    // A "SCPT" payload of one record {name offset, code index} whose name follows it.
    m_scriptData = {1, 0, 0, 0, 8, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0, 'a', 'd', 'd', 0};
    Script_ReadChunk(m_scriptData.data(), 8, m_scriptData.data(), static_cast<int64_t>(m_scriptData.size()));
    Script_At(0)->m_code = NewUnit(AddScript(), "ozl_Script_add", 1);
    m_loop = NewUnit(kLoop, "ozl_Script_bench_loop", 2);
    m_build = NewUnit(BuildSource(buildTurns), "ozl_Script_bench_build", 2);
    m_calls = NewUnit(kCalls, "ozl_Script_bench_calls", 2);
  }
  ~Engine() {
    delete m_loop;
    delete m_build;
    delete m_calls;
    Script_DeleteTable();
    VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
  }
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  bool Loop() { return Real(m_loop) == kLoopAnswer; }
  bool Calls() { return Real(m_calls) == kCallAnswer; }
  bool Build() {
    ScriptValue result = Run(m_build);
    const bool right = result.Kind() == VALUE_STRING && result.str && result.str->text &&
                       BuiltRight(result.str->text, std::strlen(result.str->text), m_buildTurns);
    ScriptValue_Free(&result);
    return right;
  }

 private:
  static ScriptValue Run(CCode* unit) {
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    VM_Exec(unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    return result;
  }
  static double Real(CCode* unit) {
    const ScriptValue result = Run(unit);
    return result.Kind() == VALUE_REAL ? result.real : -1;
  }

  int m_buildTurns;
  std::vector<uint8_t> m_strings;
  std::vector<uint8_t> m_scriptData;
  CCode* m_loop = nullptr;
  CCode* m_build = nullptr;
  CCode* m_calls = nullptr;
};

// The peers' programs: the same three pieces of work, each a function of the turn count.
#if defined(BENCH_HAVE_DUKTAPE) || defined(BENCH_HAVE_LUA)
const char* const kPeerTurns[] = {"loop", "build", "calls"};
#endif

#ifdef BENCH_HAVE_DUKTAPE
const char* const kDuktapeSource =
    "function loop(n) { var i = 0, acc = 0; while (i < n) { acc = acc + 0.5; i = i + 1; } return acc; }\n"
    "function build(n) { var i = 0, s = ''; while (i < n) { s = s + 'ab'; i = i + 1; } return s; }\n"
    "function add(a, b) { return a + b; }\n"
    "function calls(n) { var i = 0, acc = 0; while (i < n) { acc = add(acc, 0.5); i = i + 1; } return acc; }\n";

class Duktape {
 public:
  explicit Duktape(int buildTurns) : m_ctx(duk_create_heap_default()), m_buildTurns(buildTurns) {
    if (duk_peval_string(m_ctx, kDuktapeSource) != 0) m_ctx = nullptr;
  }
  ~Duktape() {
    if (m_ctx) duk_destroy_heap(m_ctx);
  }
  Duktape(const Duktape&) = delete;
  Duktape& operator=(const Duktape&) = delete;

  bool Loop() { return Number(0, kLoopTurns) == kLoopAnswer; }
  bool Calls() { return Number(2, kCallTurns) == kCallAnswer; }
  bool Build() {
    if (!Call(1, m_buildTurns)) return false;
    duk_size_t length = 0;
    const char* const text = duk_is_string(m_ctx, -1) ? duk_get_lstring(m_ctx, -1, &length) : nullptr;
    const bool right = BuiltRight(text, length, m_buildTurns);
    duk_pop(m_ctx);
    return right;
  }

 private:
  bool Call(int function, int turns) {
    if (!m_ctx) return false;
    duk_get_global_string(m_ctx, kPeerTurns[function]);
    duk_push_int(m_ctx, turns);
    if (duk_pcall(m_ctx, 1) == 0) return true;
    duk_pop(m_ctx);
    return false;
  }
  double Number(int function, int turns) {
    if (!Call(function, turns)) return -1;
    const double value = duk_is_number(m_ctx, -1) ? duk_get_number(m_ctx, -1) : -1;
    duk_pop(m_ctx);
    return value;
  }

  duk_context* m_ctx;
  int m_buildTurns;
};
#endif

#ifdef BENCH_HAVE_LUA
const char* const kLuaSource =
    "function loop(n) local i, acc = 0, 0.0 while i < n do acc = acc + 0.5 i = i + 1 end return acc end\n"
    "function build(n) local i, s = 0, '' while i < n do s = s .. 'ab' i = i + 1 end return s end\n"
    "function add(a, b) return a + b end\n"
    "function calls(n) local i, acc = 0, 0.0 while i < n do acc = add(acc, 0.5) i = i + 1 end return acc end\n";

class Lua {
 public:
  explicit Lua(int buildTurns) : m_state(luaL_newstate()), m_buildTurns(buildTurns) {
    luaL_openlibs(m_state);
    if (luaL_dostring(m_state, kLuaSource) != LUA_OK) {
      lua_close(m_state);
      m_state = nullptr;
    }
  }
  ~Lua() {
    if (m_state) lua_close(m_state);
  }
  Lua(const Lua&) = delete;
  Lua& operator=(const Lua&) = delete;

  bool Loop() { return Number(0, kLoopTurns) == kLoopAnswer; }
  bool Calls() { return Number(2, kCallTurns) == kCallAnswer; }
  bool Build() {
    if (!Call(1, m_buildTurns)) return false;
    size_t length = 0;
    const char* const text = lua_type(m_state, -1) == LUA_TSTRING ? lua_tolstring(m_state, -1, &length) : nullptr;
    const bool right = BuiltRight(text, length, m_buildTurns);
    lua_pop(m_state, 1);
    return right;
  }

 private:
  bool Call(int function, int turns) {
    if (!m_state) return false;
    lua_getglobal(m_state, kPeerTurns[function]);
    lua_pushinteger(m_state, turns);
    if (lua_pcall(m_state, 1, 1, 0) == LUA_OK) return true;
    lua_pop(m_state, 1);
    return false;
  }
  double Number(int function, int turns) {
    if (!Call(function, turns)) return -1;
    const double value = lua_type(m_state, -1) == LUA_TNUMBER ? lua_tonumber(m_state, -1) : -1;
    lua_pop(m_state, 1);
    return value;
  }

  lua_State* m_state;
  int m_buildTurns;
};
#endif

// One side of a comparison: its name and one run of the work, false for a wrong answer.
struct Side {
  const char* name;
  std::function<bool()> run;
};

// Runs every side once untimed, then in each iteration every side once, in processor time, the
// first to go moving round from one iteration to the next. Reports "<side>_ns_per_turn" and,
// for each peer, "ratio_<peer>" (engine / peer, from the sums) and "ratio_<peer>_median" (the
// median of the iterations' own ratios). The iteration time is the engine's.
void CompareSides(benchmark::State& state, const std::vector<Side>& sides, int turns) {
  for (const Side& side : sides) {
    if (!side.run()) {
      state.SkipWithError((std::string(side.name) + " gave a wrong answer").c_str());
      return;
    }
  }
  const size_t n = sides.size();
  std::vector<double> sums(n, 0);
  std::vector<std::vector<double>> ratios(n);
  size_t first = 0;
  bool wrong = false;
  for (auto _ : state) {
    std::vector<double> ns(n, 0);
    for (size_t k = 0; k < n; ++k) {
      const size_t i = (first + k) % n;
      bool right = true;
      ns[i] = bench::CpuTimeNs([&] { right = sides[i].run(); });
      wrong = wrong || !right;
      sums[i] += ns[i];
    }
    first = (first + 1) % n;
    for (size_t i = 1; i < n; ++i) {
      if (ns[i] > 0) ratios[i].push_back(ns[0] / ns[i]);
    }
    state.SetIterationTime(ns[0] * 1e-9);
  }
  if (wrong) {
    state.SkipWithError("a side gave a wrong answer while timed");
    return;
  }
  const double total = static_cast<double>(state.iterations()) * turns;
  for (size_t i = 0; i < n; ++i) {
    state.counters[std::string(sides[i].name) + "_ns_per_turn"] = sums[i] / total;
    if (i == 0) continue;
    state.counters[std::string("ratio_") + sides[i].name] = sums[0] / sums[i];
    std::vector<double>& r = ratios[i];
    if (r.empty()) continue;
    std::nth_element(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(r.size() / 2), r.end());
    state.counters[std::string("ratio_") + sides[i].name + "_median"] = r[r.size() / 2];
  }
}

enum class Work { Loop, Build, Calls };

template <typename Peer>
std::function<bool()> RunOf(Peer& peer, Work work) {
  switch (work) {
    case Work::Loop:
      return [&peer] { return peer.Loop(); };
    case Work::Build:
      return [&peer] { return peer.Build(); };
    case Work::Calls:
      break;
  }
  return [&peer] { return peer.Calls(); };
}

void PeerBench(benchmark::State& state, Work work, int turns) {
  Engine engine(turns);
  std::vector<Side> sides = {{"engine", RunOf(engine, work)}};
#ifdef BENCH_HAVE_DUKTAPE
  Duktape duktape(turns);
  sides.push_back({"duktape", RunOf(duktape, work)});
#endif
#ifdef BENCH_HAVE_LUA
  Lua lua(turns);
  sides.push_back({"lua", RunOf(lua, work)});
#endif
  CompareSides(state, sides, turns);
}

void BM_PeerLoop(benchmark::State& state) { PeerBench(state, Work::Loop, kLoopTurns); }
void BM_PeerStringBuild(benchmark::State& state) { PeerBench(state, Work::Build, static_cast<int>(state.range(0))); }
void BM_PeerCall(benchmark::State& state) { PeerBench(state, Work::Calls, kCallTurns); }
BENCHMARK(BM_PeerLoop)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerStringBuild)->Arg(1000)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PeerCall)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace peer_bench
