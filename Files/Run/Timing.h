#pragma once
// The engine's microsecond clock, owned by the frame pacing of the runner shell. Until that
// module is built this is its interface only: the body says once on stderr that the clock is
// not built yet and answers from the system's monotonic clock.
#include <cstdint>

// Signed microseconds since the clock started (the first call here).
int64_t Timing_Time();
// The raw counter value the clock took when it started (seeding uses it).
int64_t Timing_StartCounter();
