#pragma once
// A clock source for the frame clock that tests drive by hand: time stands still except where
// the test moves it, each counter read moves it by a small step (so a spin ends), and every
// kernel-timer wait is recorded and moves it by the wait. Installed for its lifetime.
#include <cstdint>
#include <vector>

#include "Files/Run/Timing.h"

class CFakeClock final : public CTimingClock {
 public:
  // frequency: counts per second (1,000,000: a count is a microsecond); 0: no counter.
  explicit CFakeClock(int64_t startUs = 0, int64_t frequency = 1000000) : m_nowUs(startUs), m_frequency(frequency) {
    m_readStepUs = 0;  // the clock's start reads it once; that read does not move it
    m_previous = Timing_SetClock(this);
    m_readStepUs = 1;
    m_reads = 0;
  }
  ~CFakeClock() override { Timing_SetClock(m_previous); }
  CFakeClock(const CFakeClock&) = delete;
  CFakeClock& operator=(const CFakeClock&) = delete;

  int64_t Frequency() override { return m_frequency; }
  int64_t Counter() override {
    const int64_t now = m_lastReadUs = m_nowUs;
    m_nowUs += m_readStepUs;
    ++m_reads;
    return m_frequency > 0 ? now * (m_frequency / 1000000) : now;
  }
  int64_t TickCountMs() override {
    const int64_t now = m_lastReadUs = m_nowUs;
    m_nowUs += m_readStepUs;
    ++m_reads;
    return now / 1000;
  }
  void TimerWait(int64_t ms) override {
    m_timerWaitsMs.push_back(ms);
    m_nowUs += ms * 1000;
    // The frame wait asked the timer for its length less the sleep margin, in whole ms, and
    // spins the rest on the counter a microsecond a read; going on to the wait's last whole
    // millisecond leaves at most a thousand reads to spin and ends the wait on the same count.
    if (m_waitsSkipTheMargin) m_nowUs = m_lastReadUs + (ms + Timing_SleepMargin()) * 1000;
  }
  // A game run's frames go by thousands; each would otherwise spin the margin (10 ms) read by
  // read, handling window messages each time.
  void SkipTheSleepMargin() { m_waitsSkipTheMargin = true; }

  // Moves the time (negative: backwards).
  void Advance(int64_t us) { m_nowUs += us; }
  void SetReadStep(int64_t us) { m_readStepUs = us; }
  int64_t NowUs() const { return m_nowUs; }
  int64_t Reads() const { return m_reads; }
  const std::vector<int64_t>& TimerWaitsMs() const { return m_timerWaitsMs; }
  void ClearRecord() {
    m_timerWaitsMs.clear();
    m_reads = 0;
  }

 private:
  int64_t m_nowUs;
  int64_t m_frequency;
  int64_t m_readStepUs = 1;
  int64_t m_reads = 0;
  int64_t m_lastReadUs = 0;
  bool m_waitsSkipTheMargin = false;
  std::vector<int64_t> m_timerWaitsMs;
  CTimingClock* m_previous = nullptr;
};
