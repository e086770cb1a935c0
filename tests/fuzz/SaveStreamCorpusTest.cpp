// Replays the saved-game stream fuzzer's kept inputs: each is restored or refused in the small world, which then steps
// three frames and ends cleanly.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/SaveStreamRun.h"

namespace {

TEST(SaveStreamCorpusTest, EveryKeptStreamRestoresOrIsRefusedCleanly) {
  ReplayCorpus(SAVE_STREAM_CORPUS, SaveStreamRun_Once);
}

}  // namespace
