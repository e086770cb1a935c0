/*
 * Runs one function per CThread on a std::thread, and offers sleeping and thread-local slots on
 * top of pthread keys. Start stores the function and user data, then launches ThreadProc, which
 * publishes the exit code and clears running. Stopping is cooperative: Stop sets a flag under the
 * stop mutex and then joins, so a function that does not read the flag keeps Stop waiting.
 */
#include "Files/Support/Thread.h"

#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <new>
#include <system_error>

namespace {
uint32_t g_failNextStart = 0;
}  // namespace

CThread::CThread() : m_stopMutex(new (std::nothrow) CMutex("TermMutex")) {}

CThread::~CThread() {
  if (m_handle.joinable()) Stop();
}

bool CThread::Start(Function function, void* userData, int /*flag*/) {
  // The handle stays joinable after the function has returned, until it is joined, so even a
  // finished thread must be waited for before it can start again.
  if (m_handle.joinable()) {
    m_lastError = EBUSY;
    return false;
  }
  m_function = function;
  m_userData = userData;
  // Set before the thread exists: a short function could end before Start returns, and setting
  // running afterwards would leave it true for good.
  m_running.store(true, std::memory_order_release);
  m_exitCode.store(0, std::memory_order_release);
  if (g_failNextStart != 0) {
    m_lastError = g_failNextStart;
    g_failNextStart = 0;
    m_running.store(false, std::memory_order_release);
    return false;
  }
  try {
    m_handle = std::thread(ThreadProc, this);
  } catch (const std::system_error& error) {
    m_lastError = static_cast<uint32_t>(error.code().value());
    m_running.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

int CThread::ThreadProc(CThread* thread) {
  // The memory manager needs no marker here: it tells the main thread from workers itself.
  const int result = thread->m_function ? thread->m_function(thread) : 0;
  // The exit code goes first, so a reader that sees running as false with acquire order also sees
  // the final code.
  thread->m_exitCode.store(result, std::memory_order_release);
  thread->m_running.store(false, std::memory_order_release);
  return result;
}

void CThread::WaitForExit() {
  if (m_handle.joinable()) m_handle.join();
}

void CThread::RequestStop() {
  if (!m_stopMutex) {
    // Without its lock the flag cannot be shared safely; the owner still ends up waiting.
    m_stopRequested = true;
    return;
  }
  CMutexLock lock(*m_stopMutex);
  m_stopRequested = true;
}

bool CThread::StopRequested() {
  if (!m_stopMutex) return m_stopRequested;
  CMutexLock lock(*m_stopMutex);
  return m_stopRequested;
}

void CThread::Stop() {
  RequestStop();
  WaitForExit();
}

void Thread_FailNextStartForTest(uint32_t errorCode) { g_failNextStart = errorCode; }

void Thread_Sleep(int milliseconds) {
  if (milliseconds <= 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

int Thread_AllocTls() {
  pthread_key_t key;
  if (pthread_key_create(&key, nullptr) != 0) return -1;
  return static_cast<int>(key);
}

void Thread_SetTls(int index, void* value) {
  if (index < 0) return;
  pthread_setspecific(static_cast<pthread_key_t>(index), value);
}

void* Thread_GetTls(int index) {
  if (index < 0) return nullptr;
  return pthread_getspecific(static_cast<pthread_key_t>(index));
}
