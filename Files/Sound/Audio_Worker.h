#pragma once
// The loop of the audio worker threads (the Ogg players and the sync groups): each pass runs at
// most once a period, the thread's own stop request (its owner going away) ends it like a quit,
// and the thread ends when a pass says so.
#include <cstdint>

#include "Files/Run/Timing.h"
#include "Files/Support/Mutex.h"
#include "Files/Support/Thread.h"

// Runs pass(owner) every periodMs milliseconds until it returns false; on a stop request the
// owner's quit flag is set under its mutex first. Returns the thread's exit code, 0.
template <typename Owner, typename Pass>
int AudioWorker_Run(CThread* thread, Owner& owner, int periodMs, Pass pass) {
  for (;;) {
    const int64_t began = Timing_Time();
    if (thread->StopRequested()) {
      const CMutexLock lock(*owner.mutex);
      owner.quit = true;
    }
    if (!pass(owner)) return 0;
    const int64_t tookMs = (Timing_Time() - began) / 1000;
    if (tookMs < periodMs) Thread_Sleep(static_cast<int>(periodMs - tookMs));
  }
}
