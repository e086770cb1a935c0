// The bytecode interpreter against the compiled game's own form of the same loop: an int32
// counter to a bound, a real accumulator, local loads and stores, a compare and a branch. The
// interpreted loop runs through VM_Exec; the compiled form keeps its locals in ScriptValues and
// adds with the value model's arithmetic, as the compiled game writes it. Reported per
// instruction executed (13 a turn of the loop); the ratio is interpreter / compiled. A third
// figure, the plain C++ int and double loop, is given beside them for scale.
#include <benchmark/benchmark.h>

#include <string>

#include "Files/Code/Code.h"
#include "Files/Code/ScriptValue.h"
#include "Files/VM/VM.h"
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
  unit.m_name = "gml_bench";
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

}  // namespace
