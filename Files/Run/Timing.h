#pragma once
// The engine's microsecond clock, the frame pacing wait and the frame timing object of
// version-2 games. The clock reads a high-resolution counter through a clock source (the
// system's monotonic clock unless a test installs its own), so pacing can be checked exactly.
// Main thread only, except Timing_Time, which any thread may read.
#include <cstdint>

// Where the clock's time and the pacing wait come from.
class CTimingClock {
 public:
  virtual ~CTimingClock() = default;
  // Counts per second of Counter(); 0 when there is no high-resolution counter.
  virtual int64_t Frequency() = 0;
  // The high-resolution counter now (counts since any fixed point).
  virtual int64_t Counter() = 0;
  // Milliseconds since any fixed point; read only when there is no counter.
  virtual int64_t TickCountMs() = 0;
  // Blocks for ms milliseconds (ms > 0) on a coarse kernel timer.
  virtual void TimerWait(int64_t ms) = 0;
};

// Installs a clock source (null: the system's) and restarts the clock from it (Timing_Init).
// Returns the previous source; the caller keeps ownership of its own.
CTimingClock* Timing_SetClock(CTimingClock* clock);

// Reads the counter's frequency and its value now as the clock's start (once per run, from the
// module start-up). The clock also starts by itself on its first read.
void Timing_Init();
// Signed microseconds since Timing_Init: (counter now - start) * 1,000,000 / frequency, or the
// tick count times 1,000 minus the start without a counter. Never overflows for any run length.
int64_t Timing_Time();
// The raw counter value the clock took when it started (seeding uses it).
int64_t Timing_StartCounter();

// Waits us microseconds: a kernel timer for all but the sleep margin, then a spin that pumps
// the window messages and reads the clock until the end time (at least one pump). us <= 0
// returns at once; a wait of 3 seconds or more is cut to 3 seconds. Returns the clock value at
// which it stopped (0 when it returned at once).
int64_t Timing_Sleep(int64_t us);
// The platform layer's name of the same wait.
int64_t Timing_Wait(int64_t us);

// The part of every wait, in milliseconds, that is spun rather than slept (10 by default;
// "-sleepmargin" and the "SleepMargin" key of "options.ini" change it). Negative values are
// taken as 0.
void Timing_SetSleepMargin(int ms);
int Timing_SleepMargin();

// The frame timing object of version-2 games: a game clock that advances by a fixed step per
// frame at its target rate, or by the real time when the target is 0 or less.
class CTimingSource {
 public:
  // Elapsed and last delta 0, not paused; last time = Timing_Time when the target is above 0,
  // else 0.
  void Reset();
  // Stores the target (frames per second) and resets.
  void SetFPS(double fps);
  // Advances the game clock by one frame (see the class comment); elapsed grows unless paused.
  void Update();
  // The target when above 0; else 1,000,000 / last delta when that is above 0; else 30.
  double GetFPS() const;

  double TargetFPS() const { return m_targetFPS; }
  uint64_t Elapsed() const { return m_elapsed; }
  uint64_t LastDelta() const { return m_lastDelta; }
  bool Paused() const { return m_paused; }
  void SetPaused(bool paused) { m_paused = paused; }

 private:
  uint64_t m_elapsed = 0;   // microseconds
  uint64_t m_lastTime = 0;  // microseconds
  bool m_paused = false;
  double m_targetFPS = 0.0;  // 0 or less: real time
  uint64_t m_lastDelta = 0;  // microseconds
};

// The one frame timing object.
extern CTimingSource& g_TimingSource;
