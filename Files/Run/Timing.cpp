#include "Files/Run/Timing.h"

#include <cerrno>
#include <ctime>

#include "Files/Code/StartupList.h"
#include "Files/Run/RunState.h"

namespace {

constexpr int64_t kMicrosecondsPerSecond = 1000000;
// Longest single wait: a frame never asks for more than a second, so a longer request is a
// stalled clock or a bad rate rather than a wish to sleep.
constexpr int64_t kLongestWaitUs = 3000000;
constexpr int kDefaultSleepMarginMs = 10;

// CLOCK_MONOTONIC in nanoseconds; nanosleep for the kernel timer.
class CSystemClock final : public CTimingClock {
 public:
  int64_t Frequency() override { return 1000000000; }
  int64_t Counter() override {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
  }
  int64_t TickCountMs() override { return Counter() / 1000000; }
  void TimerWait(int64_t ms) override {
    timespec wait;
    wait.tv_sec = static_cast<time_t>(ms / 1000);
    wait.tv_nsec = static_cast<long>((ms % 1000) * 1000000);
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &wait, &wait) == EINTR) {
    }
  }
};

// The clock and the frame timing object.
struct TimingState {
  CTimingSource source;
  CSystemClock systemClock;
  CTimingClock* clock = &systemClock;
  bool started = false;
  int64_t frequency = 0;   // counts per second; 0: no counter
  int64_t startValue = 0;  // counter at start, or tick count * 1,000 without a counter
  int sleepMarginMs = kDefaultSleepMarginMs;
};
TimingState g_timing;

// The process start-up list resets the frame timing object before the first run.
[[maybe_unused]] const bool g_startupListed = Startup_Register(
    StartupSlot::FrameTiming, [] { g_timing.source.Reset(); }, nullptr);

void StartIfNeeded() {
  if (!g_timing.started) Timing_Init();
}

}  // namespace

CTimingSource& g_TimingSource = g_timing.source;

CTimingClock* Timing_SetClock(CTimingClock* clock) {
  CTimingClock* const previous = g_timing.clock == &g_timing.systemClock ? nullptr : g_timing.clock;
  g_timing.clock = clock ? clock : &g_timing.systemClock;
  Timing_Init();
  return previous;
}

void Timing_Init() {
  g_timing.frequency = g_timing.clock->Frequency();
  // Without a counter the millisecond tick count stands in; it is kept in 64 bits so the clock
  // does not wrap every 71 minutes.
  g_timing.startValue = g_timing.frequency > 0 ? g_timing.clock->Counter() : g_timing.clock->TickCountMs() * 1000;
  g_timing.started = true;
}

int64_t Timing_Time() {
  StartIfNeeded();
  if (g_timing.frequency <= 0) return g_timing.clock->TickCountMs() * 1000 - g_timing.startValue;
  // Whole seconds and the remainder apart: the plain (counts * 1,000,000) overflows 64 bits
  // after 2.5 hours of a nanosecond counter.
  const int64_t counts = g_timing.clock->Counter() - g_timing.startValue;
  return counts / g_timing.frequency * kMicrosecondsPerSecond +
         counts % g_timing.frequency * kMicrosecondsPerSecond / g_timing.frequency;
}

int64_t Timing_StartCounter() {
  StartIfNeeded();
  return g_timing.startValue;
}

int64_t Timing_Sleep(int64_t us) {
  if (us <= 0) return 0;
  if (us >= kLongestWaitUs) us = kLongestWaitUs;
  const int64_t start = Timing_Time();
  const int64_t end = start + us;

  int64_t ms = (us - static_cast<int64_t>(g_timing.sleepMarginMs) * 1000) / 1000;
  if (ms < 0) ms = 0;
  if (ms > 0) g_timing.clock->TimerWait(ms);

  // The rest is spun so the frame starts on time to the counter's resolution; window messages
  // are handled meanwhile, and a clock that went back ends the wait.
  int64_t now;
  do {
    ProcessMessages();
    now = Timing_Time();
  } while (now < end && now >= start);
  return now;
}

int64_t Timing_Wait(int64_t us) { return Timing_Sleep(us); }

void Timing_SetSleepMargin(int ms) { g_timing.sleepMarginMs = ms < 0 ? 0 : ms; }

int Timing_SleepMargin() { return g_timing.sleepMarginMs; }

void CTimingSource::Reset() {
  m_elapsed = 0;
  m_lastDelta = 0;
  m_paused = false;
  m_lastTime = m_targetFPS > 0.0 ? static_cast<uint64_t>(Timing_Time()) : 0;
}

void CTimingSource::SetFPS(double fps) {
  m_targetFPS = fps;
  Reset();
}

void CTimingSource::Update() {
  const uint64_t now =
      m_targetFPS > 0.0 ? m_lastTime + static_cast<uint64_t>(static_cast<double>(kMicrosecondsPerSecond) / m_targetFPS)
                        : static_cast<uint64_t>(Timing_Time());
  m_lastDelta = now - m_lastTime;
  if (!m_paused) m_elapsed += m_lastDelta;
  m_lastTime = now;
}

double CTimingSource::GetFPS() const {
  if (m_targetFPS > 0.0) return m_targetFPS;
  if (m_lastDelta > 0) return static_cast<double>(kMicrosecondsPerSecond) / static_cast<double>(m_lastDelta);
  return 30.0;
}
