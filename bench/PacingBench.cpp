// Frame pacing: 600 frames at room speed 60 through the frame loop's own wait (a kernel timer for
// all but the sleep margin, then a spin on the counter) against the plain alternative, a loop
// that sleeps out the rest of each period with the standard library's sleep. Reported: the p99
// absolute error of the frame intervals against the ideal period (16,666.7 us), for both, and
// their ratio (frame loop / plain sleep; below 1 the frame loop keeps time better); and the
// frame loop's drift of the last frame start from the ideal timeline; and the CPU time each
// frame costs the process for both (the spin at the end of a frame spends CPU to keep time).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

#include "Files/Run/MainLoop.h"
#include "Files/Run/Run.h"
#include "Files/Run/Timing.h"
#include "Win32/WinMain.h"

namespace {

constexpr int kFrames = 600;
constexpr double kPeriodUs = 1000000.0 / 60.0;

// p99 of |interval - period| over the frame start times, in microseconds.
double P99IntervalErrorUs(const std::vector<int64_t>& starts) {
  std::vector<double> errors;
  for (size_t i = 1; i < starts.size(); ++i) {
    errors.push_back(std::fabs(static_cast<double>(starts[i] - starts[i - 1]) - kPeriodUs));
  }
  std::sort(errors.begin(), errors.end());
  return errors[static_cast<size_t>(0.99 * static_cast<double>(errors.size() - 1))];
}

// The frame loop's frames (no room: rate 60; the step does nothing until the world exists).
std::vector<int64_t> FrameLoopStarts() {
  g_RunFlag = true;
  NewRoom = kNewRoomNone;
  Run_EnterMainLoop();
  std::vector<int64_t> starts;
  for (int i = 0; i < kFrames; ++i) {
    MainLoop_Frame();
    starts.push_back(Timing_Time());
  }
  g_RunFlag = false;
  return starts;
}

// The plain alternative: sleep whatever is left of each period.
std::vector<int64_t> PlainSleepStarts() {
  std::vector<int64_t> starts;
  int64_t last = Timing_Time();
  for (int i = 0; i < kFrames; ++i) {
    const int64_t left = static_cast<int64_t>(kPeriodUs) - (Timing_Time() - last);
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
    last = Timing_Time();
    starts.push_back(last);
  }
  return starts;
}

// CPU time this process has used, in microseconds.
double ProcessCpuUs() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e6 + static_cast<double>(now.tv_nsec) * 1e-3;
}

void BM_FramePacing(benchmark::State& state) {
  double loopError = 0;
  double plainError = 0;
  double drift = 0;
  double loopCpuUs = 0;
  double plainCpuUs = 0;
  for (auto _ : state) {
    const double startCpu = ProcessCpuUs();
    const std::vector<int64_t> loop = FrameLoopStarts();
    const double middleCpu = ProcessCpuUs();
    const std::vector<int64_t> plain = PlainSleepStarts();
    loopCpuUs = (middleCpu - startCpu) / kFrames;
    plainCpuUs = (ProcessCpuUs() - middleCpu) / kFrames;
    loopError = P99IntervalErrorUs(loop);
    plainError = P99IntervalErrorUs(plain);
    drift = static_cast<double>(loop.back() - loop.front()) - kPeriodUs * (kFrames - 1);
    state.SetIterationTime(static_cast<double>(loop.back() - loop.front()) * 1e-6);
  }
  state.counters["frameloop_p99_error_us"] = loopError;
  state.counters["plainsleep_p99_error_us"] = plainError;
  state.counters["ratio"] = loopError / plainError;
  state.counters["frameloop_drift_us"] = drift;
  state.counters["frameloop_cpu_us_per_frame"] = loopCpuUs;
  state.counters["plainsleep_cpu_us_per_frame"] = plainCpuUs;
}
BENCHMARK(BM_FramePacing)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
