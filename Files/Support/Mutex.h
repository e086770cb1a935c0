#pragma once
// The engine's lock: a recursive critical section (the holder may lock again and must unlock
// as often). The section itself comes from the C++ heap, never from the engine's memory
// manager, because the memory manager locks one of these on every call.
#include <memory>
#include <mutex>

class CMutex {
 public:
  // The name documents the lock at its creation site; it is not kept.
  explicit CMutex(const char* name);
  ~CMutex();
  CMutex(const CMutex&) = delete;
  CMutex& operator=(const CMutex&) = delete;

  // Makes a fresh section on an existing object (the old one, if any, is dropped unlocked).
  void Init(const char* name);
  // Waits for and takes the lock; always true.
  bool Lock();
  // Takes the lock when no other thread holds it (the holder takes one level more); false at once,
  // without waiting, when another thread holds it.
  bool TryLock();
  // Releases one level of the lock; only the holder may call it.
  void Unlock();

 private:
  std::unique_ptr<std::recursive_mutex> m_section;
};

// Scoped holder of a CMutex.
class CMutexLock {
 public:
  explicit CMutexLock(CMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(); }
  ~CMutexLock() { m_mutex.Unlock(); }
  CMutexLock(const CMutexLock&) = delete;
  CMutexLock& operator=(const CMutexLock&) = delete;

 private:
  CMutex& m_mutex;
};
