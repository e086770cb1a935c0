#pragma once
// The loop of the audio worker threads (the Ogg players and the sync groups): each pass runs at
// most once a period, the thread's own stop request (its owner going away) ends it like a quit,
// and the thread ends when a pass says so. Also what the workers say: their kept messages, which
// the main thread's tick prints, and the runner-log lines both kinds write alike.
#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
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

// A worker's messages are kept in its owner's text under the owner's mutex until the main thread
// prints them: each line cut at 255 bytes, the text at 2,047 (what does not fit is dropped).
constexpr size_t kAudioWorkerMessageBytes = 2048;
constexpr size_t kAudioWorkerLineBytes = 256;

// Keeps a formatted line in kept (from the worker's thread).
[[gnu::format(printf, 3, 4)]] inline void AudioWorker_Say(CMutex& mutex, std::string& kept, const char* format, ...) {
  char line[kAudioWorkerLineBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  const CMutexLock lock(mutex);
  const size_t room = kAudioWorkerMessageBytes - 1 - std::min(kept.size(), kAudioWorkerMessageBytes - 1);
  kept.append(line, std::min(room, std::strlen(line)));
}

// Prints what the worker numbered index kept as "(<index>): <text>" on the runner log and empties
// it (the main thread's). A worker without a mutex has said nothing.
inline void AudioWorker_Print(CMutex* mutex, std::string& kept, int index) {
  if (!mutex) return;
  const CMutexLock lock(*mutex);
  if (kept.empty()) return;
  g_RunnerLog->Output("(%d): %s", index, kept.c_str());
  kept.clear();
}

// The runner-log line of a worker thread that did not start.
inline void AudioWorker_SayNotStarted(CThread& thread) {
  g_RunnerLog->Output("Error %d creating ogg thread\n", static_cast<int>(thread.GetLastError()));
}

// The runner-log line of a streamed sound whose file was not found.
inline void AudioWorker_SayNoStreamFile(const std::string& fileName) {
  g_RunnerLog->Output("COggAudio::PlaySound- could not find audio file for sound %s\n", fileName.c_str());
}
