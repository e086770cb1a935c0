// Replays the network fuzzer's kept inputs: each is a client's bytes, in segments, through a
// server's handshake and packet assembly over loopback.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/NetworkAssemblyRun.h"

namespace {

TEST(NetworkCorpusTest, EveryKeptStreamIsAssembledOrDroppedCleanly) {
  ReplayCorpus(NETWORK_CORPUS, NetworkAssemblyRun_Once);
}

}  // namespace
