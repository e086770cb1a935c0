// The asynchronous list across threads: producers on worker threads queue events while the main
// thread walks the list, and a request finished on a worker is delivered on the main thread.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Support/Thread.h"

namespace {

// Four times 250 makes 1000 events, and the main thread's loop below ends only once it has counted
// that many.
constexpr int kProducers = 4;
constexpr int kEventsPerProducer = 250;

struct Producer {
  std::vector<int32_t> maps;  // made on the main thread, queued in this order
};

// Each thread gets its own Producer through the user data given to Start. It only reads it, so the
// map lists need no lock; what the threads do share is the list that Async_QueueEvent adds to.
int QueueAll(CThread* thread) {
  const auto* producer = static_cast<const Producer*>(thread->GetUserData());
  for (const int32_t map : producer->maps) Async_QueueEvent(map, ASYNC_EVENT_SYSTEM);
  return 0;
}

TEST(AsyncQueueThreadTest, EachProducersEventsComeOutInItsOwnOrder) {
  CRC32_InitTable();
  Async_ForgetRequests();
  // Sized once and never grown, so the &producer handed to each thread stays valid until that
  // thread has ended.
  std::vector<Producer> producers(kProducers);
  // Filled before the first thread starts and used only by the delivery callback after that, so it
  // needs no lock either.
  std::unordered_map<int32_t, std::pair<int, int>> whose;  // map -> (producer, sequence)
  for (int p = 0; p < kProducers; ++p) {
    for (int k = 0; k < kEventsPerProducer; ++k) {
      const int32_t map = DsMap_Create();
      producers[p].maps.push_back(map);
      whose[map] = {p, k};
    }
  }

  std::vector<std::vector<int>> delivered(kProducers);
  int total = 0;
  const AsyncEventPerformer record = [&](int32_t eventNumber) {
    EXPECT_EQ(eventNumber, ASYNC_EVENT_SYSTEM);
    // The map id is the one thing that ties a delivery to its origin. The third map of producer 2
    // is stored as {2, 2}, so its event appends 2 to delivered[2].
    const auto found = whose.find(Async_LoadMap());
    ASSERT_NE(found, whose.end());
    delivered[found->second.first].push_back(found->second.second);
    ++total;
  };

  // Held by pointer so that a running CThread keeps its address when the vector grows.
  std::vector<std::unique_ptr<CThread>> threads;
  for (Producer& producer : producers) {
    threads.push_back(std::make_unique<CThread>());
    ASSERT_TRUE(threads.back()->Start(QueueAll, &producer, 1));
  }
  // The main thread walks the list while the producers are still queueing.
  while (total < kProducers * kEventsPerProducer) {
    Async_ProcessRequests(record);
    std::this_thread::yield();
  }
  for (auto& thread : threads) thread->WaitForExit();
  // One more walk after all threads have ended. An event delivered a second time here would push
  // the total past 1000 and fail the check below.
  Async_ProcessRequests(record);

  EXPECT_EQ(total, kProducers * kEventsPerProducer);
  for (int p = 0; p < kProducers; ++p) {
    // Asserted before the loop, which indexes up to kEventsPerProducer - 1. Only the order within
    // one producer is checked, because events of different threads may interleave in any way.
    ASSERT_EQ(delivered[p].size(), size_t(kEventsPerProducer)) << "producer " << p;
    for (int k = 0; k < kEventsPerProducer; ++k) ASSERT_EQ(delivered[p][k], k) << "producer " << p;
  }
  EXPECT_EQ(Async_PendingCount(), 0);
}

// A request made on the main thread, worked on by a worker thread that marks it complete.
struct WorkerJob {
  HTTP_REQ_CONTEXT* request = nullptr;
  // A default id stands for no thread, so the comparison with the main thread fails if CompleteJob
  // never ran.
  std::thread::id completedOn;
  int completions = 0;
  int result = 0;
};

int32_t CompleteJob(HTTP_REQ_CONTEXT* request, void* userData, int32_t* outMap) {
  auto* const job = static_cast<WorkerJob*>(userData);
  job->completedOn = std::this_thread::get_id();
  ++job->completions;
  // The single pair is given as key, number and text; the text is null because the value is the
  // number 42.
  const char* const noText = nullptr;
  *outMap = DsMap_CreateWithPairs(1, "result", double(job->result), noText);
  return ASYNC_EVENT_SAVE_LOAD;
}

int DoJob(CThread* thread) {
  auto* const job = static_cast<WorkerJob*>(thread->GetUserData());
  job->result = 6 * 7;
  // Stored last: the main thread may complete the request as soon as it sees this status, and
  // CompleteJob then reads the plain int result, which must already be written.
  job->request->m_status.store(ASYNC_STATUS_COMPLETE);
  return 0;
}

TEST(AsyncQueueThreadTest, ARequestFinishedOnAWorkerIsDeliveredOnTheMainThread) {
  CRC32_InitTable();
  Async_ForgetRequests();
  WorkerJob job;
  // No other call queues the request, so constructing it is what puts it on the list. Its delivery
  // takes it off again, which the pending count of 0 at the end checks.
  job.request = new HTTP_REQ_CONTEXT(nullptr, 0, CompleteJob, nullptr, &job, true);
  const std::thread::id mainThread = std::this_thread::get_id();
  std::vector<std::thread::id> performedOn;
  const AsyncEventPerformer perform = [&](int32_t) { performedOn.push_back(std::this_thread::get_id()); };

  // A walk before the worker exists must pass over the unfinished request and leave it on the list
  // for later walks.
  Async_ProcessRequests(perform);
  EXPECT_EQ(job.completions, 0) << "still in progress";

  CThread worker;
  ASSERT_TRUE(worker.Start(DoJob, &job, 1));
  while (job.completions == 0) Async_ProcessRequests(perform);
  // The worker holds a pointer to job, which lives on this stack, so it has to end before the test
  // returns.
  worker.WaitForExit();

  EXPECT_EQ(job.completions, 1);
  // The worker only changes the status; CompleteJob itself runs inside Async_ProcessRequests, on
  // the thread that walks the list. That is also why the loop above can read completions without
  // an atomic.
  EXPECT_EQ(job.completedOn, mainThread);
  ASSERT_EQ(performedOn.size(), 1u);
  EXPECT_EQ(performedOn[0], mainThread);
  EXPECT_EQ(Async_PendingCount(), 0);
}

}  // namespace
