// Replays the network fuzzers' kept inputs: a client's bytes, in segments, through a server's
// handshake and packet assembly over loopback; and datagrams through a reliable socket.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/NetworkAssemblyRun.h"

namespace {

TEST(NetworkCorpusTest, EveryKeptStreamIsAssembledOrDroppedCleanly) {
  ReplayCorpus(NETWORK_CORPUS, NetworkAssemblyRun_Once);
}

TEST(NetworkCorpusTest, EveryKeptDatagramRunIsReceivedOrDroppedCleanly) {
  ReplayCorpus(RELY_CORPUS, RelyReceiveRun_Once);
}

}  // namespace
