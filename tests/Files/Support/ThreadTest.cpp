// Worker threads: the stop flag under the thread's own lock, a function that returns at once, a
// refused start, the destructor of a running thread, and thread-local slots.
#include "Files/Support/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>

namespace {

// Counts units of work until asked to stop; the exit code is the count.
int CountUntilStopped(CThread* thread) {
  auto* const units = static_cast<std::atomic<int>*>(thread->GetUserData());
  while (!thread->StopRequested()) {
    units->fetch_add(1);
    Thread_Sleep(1);
  }
  return units->load();
}

int ReturnAtOnce(CThread*) { return 42; }

TEST(ThreadTest, TheStopFlagEndsTheWorkerAtItsNextCheck) {
  std::atomic<int> units{0};
  CThread thread;
  ASSERT_NE(thread.GetStopMutex(), nullptr);
  ASSERT_TRUE(thread.Start(CountUntilStopped, &units, 1));
  EXPECT_EQ(thread.GetUserData(), &units);
  while (units.load() < 3) Thread_Sleep(1);
  EXPECT_TRUE(thread.IsRunning());

  thread.RequestStop();
  thread.WaitForExit();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_TRUE(thread.StopRequested());
  EXPECT_GE(thread.GetExitCode(), 3);
  EXPECT_EQ(thread.GetExitCode(), units.load()) << "no unit of work after the stop was seen";
}

TEST(ThreadTest, AFunctionThatReturnsAtOnceLeavesTheThreadNotRunning) {
  CThread thread;
  thread.WaitForExit();  // never started: returns at once
  ASSERT_TRUE(thread.Start(ReturnAtOnce, nullptr, 1));
  thread.WaitForExit();
  EXPECT_FALSE(thread.IsRunning());
  EXPECT_EQ(thread.GetExitCode(), 42);
  thread.WaitForExit();  // waited for already
  EXPECT_EQ(thread.GetLastError(), 0u);

  // Once waited for, the object may run again.
  ASSERT_TRUE(thread.Start(ReturnAtOnce, nullptr, 1));
  thread.WaitForExit();
  EXPECT_EQ(thread.GetExitCode(), 42);
}

TEST(ThreadTest, ARefusedStartKeepsTheSystemErrorAndDoesNotRun) {
  CThread thread;
  Thread_FailNextStartForTest(EAGAIN);
  EXPECT_FALSE(thread.Start(ReturnAtOnce, nullptr, 1));
  EXPECT_EQ(thread.GetLastError(), uint32_t(EAGAIN));
  EXPECT_FALSE(thread.IsRunning());
  thread.WaitForExit();

  // Starting a thread that is still there is refused the same way; the running one is untouched.
  std::atomic<int> units{0};
  ASSERT_TRUE(thread.Start(CountUntilStopped, &units, 1));
  EXPECT_FALSE(thread.Start(ReturnAtOnce, nullptr, 1));
  EXPECT_EQ(thread.GetLastError(), uint32_t(EBUSY));
  EXPECT_EQ(thread.GetUserData(), &units);
  thread.Stop();
  EXPECT_FALSE(thread.IsRunning());
}

TEST(ThreadTest, DestroyingARunningThreadStopsAndWaitsForIt) {
  // The units of work, and -1 once the worker has returned.
  static std::atomic<int> units;
  units = 0;
  {
    CThread thread;
    ASSERT_TRUE(thread.Start(
        [](CThread* self) {
          const int count = CountUntilStopped(self);
          units = -1;
          return count;
        },
        &units, 1));
    while (units.load() == 0) Thread_Sleep(1);
  }
  // The destructor returned only after the worker did: no unit of work can follow.
  EXPECT_EQ(units.load(), -1) << "the worker ended with its object";
}

TEST(ThreadTest, ThreadLocalSlotsHoldOneValuePerThread) {
  const int slot = Thread_AllocTls();
  ASSERT_GE(slot, 0);
  int mainValue = 1;
  Thread_SetTls(slot, &mainValue);

  struct Seen {
    int slot;
    void* before;
    void* after;
  } seen = {slot, &seen, nullptr};
  CThread thread;
  ASSERT_TRUE(thread.Start(
      [](CThread* self) {
        auto* const s = static_cast<Seen*>(self->GetUserData());
        s->before = Thread_GetTls(s->slot);
        Thread_SetTls(s->slot, s);
        s->after = Thread_GetTls(s->slot);
        return 0;
      },
      &seen, 1));
  thread.WaitForExit();
  EXPECT_EQ(seen.before, nullptr) << "a new thread starts with an empty slot";
  EXPECT_EQ(seen.after, &seen);
  EXPECT_EQ(Thread_GetTls(slot), &mainValue);
  EXPECT_EQ(Thread_GetTls(-1), nullptr);
}

}  // namespace
