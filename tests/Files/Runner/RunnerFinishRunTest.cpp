// The end of a run: what the run left pending does not reach the next one, but the saves it
// asked for reach the disk.
#include <gtest/gtest.h>

#include "Files/Buffer/BufferFileFixture.h"
#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Networking/Http.h"
#include "Files/Networking/HttpThreads.h"
#include "Files/Runner/Runner.h"
#include "Support/HttpTestServer.h"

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

// HTTP requests still running when the run ends are cut off, and their threads joined, before
// the list is forgotten; the ones waiting for a thread never start.
TEST(RunnerFinishRunTest, RequestThreadsEndWithTheRun) {
  HttpTestServer server;
  ASSERT_NE(server.Port(), 0);
  HttpCannedResponse held;
  held.held = true;
  server.Serve("/held", held);
  const std::string url = server.Url("/held");
  for (int k = 0; k < kHttpMaxThreads + 1; ++k) Http_Get(url.c_str(), nullptr, nullptr, nullptr);
  ASSERT_TRUE(server.WaitForHeld(kHttpMaxThreads));
  RunnerFinishRun();
  EXPECT_EQ(Http_RunningCount(), 0);
  EXPECT_TRUE(server.WaitForClientCloses(kHttpMaxThreads));
  EXPECT_EQ(Async_PendingCount(), 0);
  int performed = 0;
  Async_ProcessRequests([&performed](int32_t) { ++performed; });
  Http_ReapThreads();
  EXPECT_EQ(performed, 0);
  EXPECT_EQ(server.Requests().size(), static_cast<size_t>(kHttpMaxThreads)) << "the waiting one never went out";
}

class RunnerFinishRunSaveTest : public BufferFileFixture {};

AsyncSaveLoadFile Saved(const char* name, const std::string& bytes) {
  AsyncSaveLoadFile file;
  file.fileName = name;
  file.saved.assign(bytes.begin(), bytes.end());
  file.size = static_cast<int32_t>(bytes.size());
  return file;
}

// A save asked in the step that ends the game has no asynchronous pass left: the end of the run
// writes each of its files whole, without an event; a load still pending is only forgotten.
TEST_F(RunnerFinishRunSaveTest, SavesStillPendingAreWrittenWithoutTheirEvents) {
  AsyncSaveLoad_Start(true, {Saved("game.sav", "progress"), Saved("other.sav", "more")}, "slot1", true);
  AsyncSaveLoad_Start(true, {Saved("loose.sav", "prog")}, "default", false);
  PutInSaveArea("in.sav", "loaded");
  const int32_t buffer = Buffer_Create(4, BUFFER_GROW, 1);
  AsyncSaveLoadFile load;
  load.buffer = buffer;
  load.bufferSerial = Buffer_GetSerial(buffer);
  load.fileName = "in.sav";
  load.size = -1;
  AsyncSaveLoad_Start(false, {load}, "default", false);

  RunnerFinishRun();
  EXPECT_EQ(TempFolder::Read(SaveArea("slot1/game.sav")), "progress");
  EXPECT_EQ(TempFolder::Read(SaveArea("slot1/other.sav")), "more");
  EXPECT_EQ(TempFolder::Read(SaveArea("default/loose.sav")), "prog");
  EXPECT_EQ(Buffer_Get(buffer)->GetSize(), 4) << "the pending load is not carried out";
  EXPECT_EQ(Async_PendingCount(), 0);
  int performed = 0;
  Async_ProcessRequests([&performed](int32_t) { ++performed; });
  EXPECT_EQ(performed, 0);
  Buffer_DeleteAll();
}

}  // namespace
