/*
 * Forwards to a heap-held recursive mutex, so a thread may nest locks and must unlock each one.
 */
#include "Files/Support/Mutex.h"

CMutex::CMutex(const char* name) { Init(name); }

CMutex::~CMutex() = default;

void CMutex::Init(const char* /*name*/) { m_section = std::make_unique<std::recursive_mutex>(); }

bool CMutex::Lock() {
  m_section->lock();
  return true;
}

bool CMutex::TryLock() { return m_section->try_lock(); }

void CMutex::Unlock() { m_section->unlock(); }
