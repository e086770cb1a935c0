// Replays the fuzzer's saved inputs through the loader: each must load or fail cleanly.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/LoadGameRun.h"

namespace {

// The build names the folder: __FILE__ may be relative to wherever the compiler ran.
TEST(LoadGameCorpusTest, EverySavedInputLoadsOrFailsCleanly) { ReplayCorpus(LOAD_GAME_CORPUS, LoadGameRun_Once); }

}  // namespace
