// The end of a run: what the run left pending does not reach the next one.
#include <gtest/gtest.h>

#include "Files/IO/AsyncQueue.h"
#include "Files/Runner/Runner.h"

namespace {

TEST(RunnerFinishRunTest, RequestsStillQueuedAreForgottenWithoutTheirEvents) {
  Async_QueueEvent(-1, 70);
  Async_QueueEvent(-1, 72);
  ASSERT_EQ(Async_PendingCount(), 2);
  RunnerFinishRun();
  EXPECT_EQ(Async_PendingCount(), 0);
  int performed = 0;
  Async_ProcessRequests([&performed](int32_t) { ++performed; });
  EXPECT_EQ(performed, 0);
}

}  // namespace
