#pragma once
// What the benchmarks share: timing one piece of work, running the engine's work and its plain
// alternative side by side in every iteration, and reporting both per operation with their
// ratio (engine / plain; below 1 the engine is faster). The iteration time that Google Benchmark
// sees is always the engine's.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"

namespace bench {

// The real value x, built field by field.
inline ScriptValue Real(double x) {
  ScriptValue value;
  value.real = x;
  value.flags = 0;
  value.kind = VALUE_REAL;
  return value;
}

// CPU time of the calling thread, in nanoseconds: the machine may be shared, and other programs'
// turns on its cores are not the work's (the cache and memory it shares with them still count).
inline int64_t ThreadCpuNs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Nanoseconds one call of the work takes; what it wrote is made visible before the clock stops.
template <typename Work>
double TimeNs(Work&& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  benchmark::ClobberMemory();
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
}

// Every iteration's value of one figure, for benchmarks with a handful of long iterations: the
// counters give the mean of all of them and their spread, so no iteration goes unreported.
class IterationSpread {
 public:
  void Add(double value) { m_values.push_back(value); }
  double Sum() const {
    double sum = 0;
    for (const double v : m_values) sum += v;
    return sum;
  }
  // Sets "<name>" (the mean), "<name>_min" and "<name>_max", each times scale.
  void Report(benchmark::State& state, const std::string& name, double scale) const {
    if (m_values.empty()) return;
    const auto [low, high] = std::minmax_element(m_values.begin(), m_values.end());
    state.counters[name] = Sum() / static_cast<double>(m_values.size()) * scale;
    state.counters[name + "_min"] = *low * scale;
    state.counters[name + "_max"] = *high * scale;
  }

 private:
  std::vector<double> m_values;
};

// Both sides' times summed over every iteration.
struct PairTimes {
  double engineNs = 0;
  double plainNs = 0;
  double Ratio() const { return engineNs / plainNs; }
};

// Times the engine's work, runs `between` untimed (to undo what the engine made before the plain
// side runs), then times the plain work, once per iteration.
template <typename Engine, typename Plain, typename Between>
PairTimes TimePair(benchmark::State& state, Engine&& engine, Plain&& plain, Between&& between) {
  PairTimes times;
  for (auto _ : state) {
    const double e = TimeNs(engine);
    between();
    const double p = TimeNs(plain);
    times.engineNs += e;
    times.plainNs += p;
    state.SetIterationTime(e * 1e-9);
  }
  return times;
}
template <typename Engine, typename Plain>
PairTimes TimePair(benchmark::State& state, Engine&& engine, Plain&& plain) {
  return TimePair(state, engine, plain, [] {});
}

// The names in a comparison's counters: "<engine>_ns_per_<unit>" and "<plain>_ns_per_<unit>".
struct PairNames {
  const char* engine;
  const char* plain;
  const char* unit;
};

// Sets both sides' nanoseconds per operation (operationsPerIteration operations in each
// iteration) and "ratio".
inline void ReportPair(benchmark::State& state, const PairTimes& times, double operationsPerIteration,
                       const PairNames& names) {
  const double total = static_cast<double>(state.iterations()) * operationsPerIteration;
  const std::string perUnit = std::string("_ns_per_") + names.unit;
  state.counters[names.engine + perUnit] = times.engineNs / total;
  state.counters[names.plain + perUnit] = times.plainNs / total;
  state.counters["ratio"] = times.Ratio();
}

// The usual comparison: both sides run once untimed first (the first run pays for page faults,
// pools and caches), then TimePair, then ReportPair.
template <typename Engine, typename Plain, typename Between>
void Compare(benchmark::State& state, const PairNames& names, double operationsPerIteration, Engine&& engine,
             Plain&& plain, Between&& between) {
  TimeNs(engine);
  between();
  TimeNs(plain);
  ReportPair(state, TimePair(state, engine, plain, between), operationsPerIteration, names);
}
template <typename Engine, typename Plain>
void Compare(benchmark::State& state, const PairNames& names, double operationsPerIteration, Engine&& engine,
             Plain&& plain) {
  Compare(state, names, operationsPerIteration, engine, plain, [] {});
}

// Processor nanoseconds of the calling thread that one call of the work takes; what it wrote is
// made visible before the clock stops.
template <typename Work>
double CpuTimeNs(Work&& work) {
  const int64_t start = ThreadCpuNs();
  work();
  benchmark::ClobberMemory();
  return static_cast<double>(ThreadCpuNs() - start);
}

// Compare for a machine that others share: both sides timed in the thread's processor time (a
// turn another program takes on the core is not the work's), the two taking turns to go first
// in each iteration so that both meet the same state of the caches. Both run once untimed first.
// Besides the ratio of the sums, "ratio_median" is the median of the iterations' own ratios:
// the two sides of an iteration run within microseconds of each other, so a spell in which a
// neighbour on the machine slows the caches or memory weighs on both, and a few such spells do
// not move the median. `between` runs untimed after each run of the engine's work, to undo what
// it made (the plain side then never meets it either).
template <typename Engine, typename Plain, typename Between>
void CompareCpu(benchmark::State& state, const PairNames& names, double operationsPerIteration, Engine&& engine,
                Plain&& plain, Between&& between) {
  engine();
  between();
  plain();
  PairTimes times;
  std::vector<double> ratios;
  ratios.reserve(static_cast<size_t>(state.max_iterations));
  bool engineFirst = true;
  for (auto _ : state) {
    double e = 0;
    double p = 0;
    if (engineFirst) {
      e = CpuTimeNs(engine);
      between();
      p = CpuTimeNs(plain);
    } else {
      p = CpuTimeNs(plain);
      e = CpuTimeNs(engine);
      between();
    }
    engineFirst = !engineFirst;
    times.engineNs += e;
    times.plainNs += p;
    if (p > 0) ratios.push_back(e / p);
    state.SetIterationTime(e * 1e-9);
  }
  ReportPair(state, times, operationsPerIteration, names);
  if (!ratios.empty()) {
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
  }
}
template <typename Engine, typename Plain>
void CompareCpu(benchmark::State& state, const PairNames& names, double operationsPerIteration, Engine&& engine,
                Plain&& plain) {
  CompareCpu(state, names, operationsPerIteration, engine, plain, [] {});
}

}  // namespace bench
