// CMutex: recursive for its holder, exclusive between threads.
#include "Files/Support/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// True when a thread of its own could take the lock (it lets it go again at once).
bool TakenByAnotherThread(CMutex& mutex) {
  bool took = false;
  std::thread other([&] {
    took = mutex.TryLock();
    if (took) mutex.Unlock();
  });
  other.join();
  return took;
}

TEST(CMutex, TheHolderMayLockAgainAndMustUnlockAsOften) {
  CMutex mutex("TestMutex");
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.Lock());
  EXPECT_TRUE(mutex.TryLock()) << "the holder takes it again without waiting";
  mutex.Unlock();
  mutex.Unlock();

  // Still held once: another thread cannot take it, and one that waits for it gets it only at the
  // last unlock.
  EXPECT_FALSE(TakenByAnotherThread(mutex));
  std::atomic<bool> taken{false};
  std::thread other([&] {
    mutex.Lock();
    taken = true;
    mutex.Unlock();
  });
  EXPECT_FALSE(TakenByAnotherThread(mutex));
  EXPECT_FALSE(taken.load());
  mutex.Unlock();
  other.join();
  EXPECT_TRUE(taken.load());
  EXPECT_TRUE(TakenByAnotherThread(mutex));
}

TEST(CMutex, GuardsACounterSharedByFourThreads) {
  CMutex mutex("CounterMutex");
  long counter = 0;  // plain: only the lock makes the increments safe
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kRounds; ++i) {
        CMutexLock hold(mutex);
        ++counter;
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(counter, long{kThreads} * kRounds);
}

TEST(CMutex, InitGivesAFreshUnlockedSection) {
  CMutex mutex("First");
  mutex.Init("Second");
  std::thread other([&] {
    mutex.Lock();
    mutex.Unlock();
  });
  other.join();
}

}  // namespace
