// The debugger's poll thread: while a modal dialog holds the main thread, the thread serves the
// debugger's packets; the main thread here only waits for the replies.
#include <gtest/gtest.h>

#include <vector>

#include "Files/Debug/Debugger.h"
#include "Support/DebuggerClient.h"
#include "Support/LogCapture.h"

namespace {

using debugger_client::Client;
using debugger_client::Packet;
using debugger_client::Reader;

TEST(DebuggerThreadTest, PollThreadAnswersWhileTheMainThreadWaits) {
  ConsoleRecorder console;
  Debug_Reset();
  ASSERT_EQ(Debug_CreateServer(0, 1), 0);
  Client client;
  ASSERT_TRUE(client.Connect(Debug_ServerPort(), TickDebugger));

  Debug_StartPollThread();
  client.Send(Packet(1).U32(31).S32(0));
  const std::vector<uint8_t> status = client.ReadReply(nullptr);
  client.Send(Packet(19).S32(1).U32(7).U32(2).U32(900001).U32(900002));
  const std::vector<uint8_t> batch = client.ReadReply(nullptr);
  // Resume from the thread: the window raise waits for the thread's end.
  client.Send(Packet(4));
  client.Send(Packet(1).U32(32).S32(0));
  const std::vector<uint8_t> after = client.ReadReply(nullptr);
  Debug_StopPollThread();

  Reader s{status};
  s.at = 4;
  EXPECT_EQ(s.U32(), status.size());
  EXPECT_EQ(s.U32(), 1u);
  s.U32();
  EXPECT_EQ(s.U32(), 31u) << "the echo";
  Reader b{batch};
  b.at = 4;
  EXPECT_EQ(b.U32(), batch.size());
  EXPECT_EQ(b.U32(), 19u);
  EXPECT_EQ(b.U32(), 1u);
  EXPECT_EQ(b.U32(), 7u);
  EXPECT_EQ(b.U32(), 2u);
  EXPECT_EQ(b.U32(), 900001u);
  EXPECT_EQ(b.U32(), 0u);
  EXPECT_EQ(b.U32(), 900002u);
  EXPECT_EQ(b.U32(), 0u);
  EXPECT_EQ(b.Left(), 0u);
  ASSERT_GE(after.size(), 20u);
  EXPECT_FALSE(Debug_IsPaused());

  client.Close();
  Debug_Reset();
}

}  // namespace
