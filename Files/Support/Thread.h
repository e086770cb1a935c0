#pragma once
// Worker threads: every thread the engine starts besides the main one is a CThread running one
// function that receives its CThread. There is no forced termination: the owner asks the thread
// to stop through a flag guarded by the thread's own "TermMutex", and the thread function reads
// that flag between units of work and returns. CThread objects are created, started, stopped and
// destroyed by the main thread; only the thread function runs on the worker. Beside them sit the
// small thread services of the start-up sequence (sleep and thread-local slots).
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include "Files/Support/Mutex.h"

class CThread {
 public:
  // The work of a thread: returns the thread's exit code. Reads StopRequested between units of
  // work and returns once it is set.
  using Function = int (*)(CThread* thread);

  // Not started: no handle, no stop requested, not running; makes the "TermMutex".
  CThread();
  // A thread still running is asked to stop and waited for, so the worker never outlives the
  // object it was given.
  ~CThread();
  CThread(const CThread&) = delete;
  CThread& operator=(const CThread&) = delete;

  // Keeps the function and the user data, sets running and starts a system thread with the
  // default stack in ThreadProc at once. The flag has no effect (callers pass 1). On failure the
  // system error code is kept (GetLastError), running is cleared and the result is false. A
  // thread that was started already (and not waited for) is refused the same way (EBUSY).
  bool Start(Function function, void* userData, int flag);
  // Blocks without a time limit until the thread has ended; returns at once when it was never
  // started or has been waited for already.
  void WaitForExit();

  // Sets the stop flag under the stop mutex (the first step of every owner's stop).
  void RequestStop();
  // Reads the stop flag under the stop mutex (the worker's check between units of work).
  bool StopRequested();
  // RequestStop, then WaitForExit.
  void Stop();

  // True from Start until the thread function has returned. Advisory only: ending is confirmed
  // by WaitForExit.
  bool IsRunning() const { return m_running.load(std::memory_order_acquire); }
  void* GetUserData() const { return m_userData; }
  // The system error code of the last failed Start; 0 when none failed.
  uint32_t GetLastError() const { return m_lastError; }
  // The thread function's result, valid after WaitForExit; 0 before.
  int GetExitCode() const { return m_exitCode.load(std::memory_order_acquire); }
  // Null only when making it failed.
  CMutex* GetStopMutex() const { return m_stopMutex.get(); }

 private:
  // The entry of every worker: runs the function, keeps its result and clears running.
  static int ThreadProc(CThread* thread);

  std::thread m_handle;
  uint32_t m_lastError = 0;
  bool m_stopRequested = false;  // guarded by m_stopMutex
  std::atomic<bool> m_running{false};
  void* m_userData = nullptr;
  Function m_function = nullptr;
  std::unique_ptr<CMutex> m_stopMutex;
  std::atomic<int> m_exitCode{0};
};

// Tests: the next Start fails with this system error code as if the system refused the thread
// (0 turns it off). Main thread only.
void Thread_FailNextStartForTest(uint32_t errorCode);

// Sleeps the calling thread for at least the given milliseconds (0 or less yields).
void Thread_Sleep(int milliseconds);
// A new thread-local slot whose value is null on every thread until set; -1 when the system has
// none left. Slots are never freed.
int Thread_AllocTls();
// The calling thread's value of a slot from Thread_AllocTls; -1 is ignored (and reads null).
void Thread_SetTls(int index, void* value);
void* Thread_GetTls(int index);
