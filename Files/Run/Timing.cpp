#include "Files/Run/Timing.h"

#include <chrono>
#include <cstdio>

namespace {

struct ClockStart {
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  ClockStart() { fprintf(stderr, "TIMING: the frame clock is not built yet; using the monotonic clock\n"); }
};

const ClockStart& Start() {
  static const ClockStart start;
  return start;
}

}  // namespace

int64_t Timing_Time() {
  const auto elapsed = std::chrono::steady_clock::now() - Start().start;
  return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

int64_t Timing_StartCounter() { return Start().start.time_since_epoch().count(); }
