// Replays the debugger fuzzer's kept inputs: each a debugger packet through ProcessDebugPacket.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/DebugPacketRun.h"

namespace {

TEST(DebuggerCorpusTest, EveryKeptPacketIsAnsweredOrDroppedCleanly) {
  ReplayCorpus(DEBUGGER_CORPUS, DebugPacketRun_Once);
}

}  // namespace
