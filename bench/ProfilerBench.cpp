// The profiler's mark: a Push/Pop pair on a node that already exists, with the profiler running
// on the run's clock, against the floor of two reads of the same clock (the least a timed mark
// can cost). Reported: ns per pair and per floor in one run, and their ratio.
#include <benchmark/benchmark.h>

#include <chrono>

#include "Files/Debug/Profiler.h"
#include "Files/Run/Timing.h"

namespace {

constexpr int kPairs = 100000;

class CRunClock final : public IProfilerServices {
 public:
  uint64_t Now() override { return static_cast<uint64_t>(Timing_Time()); }
  bool ResolveDumpPath(const char*, std::string*) override { return false; }
  std::string GameFilePath() override { return ""; }
  int OSType() override { return 0; }
};

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

void BM_ProfilerPushPop(benchmark::State& state) {
  CRunClock clock;
  IProfilerServices* const previous = Profiler::InstallServices(&clock);
  Profiler::Init(nullptr, 0);
  Profiler::SetEnabled(true);
  Profiler::BeginFrame();
  Profiler::Push(Profiler::kEngineScope, 4);
  Profiler::Pop();
  double marks = 0.0, floor = 0.0;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) {
      Profiler::Push(Profiler::kEngineScope, 4);
      Profiler::Pop();
    }
    const double seconds = Seconds(start);
    marks += seconds;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) {
      benchmark::DoNotOptimize(Timing_Time());
      benchmark::DoNotOptimize(Timing_Time());
    }
    floor += Seconds(start);
    state.SetIterationTime(seconds);
  }
  Profiler::EndFrame();
  Profiler::Shutdown();
  Profiler::InstallServices(previous);
  const double pairs = static_cast<double>(kPairs) * static_cast<double>(state.iterations());
  state.counters["ns_per_pair"] = marks * 1e9 / pairs;
  state.counters["floor_ns"] = floor * 1e9 / pairs;
  state.counters["ratio"] = marks / floor;
}
BENCHMARK(BM_ProfilerPushPop)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
