// Replays the bytecode fuzzer's kept inputs: each a unit refused by the check or run to its end.
#include <gtest/gtest.h>

#include "Support/BytecodeUnitRun.h"
#include "Support/CorpusReplay.h"

namespace {

TEST(BytecodeCorpusTest, EveryKeptUnitIsRefusedOrRunsToItsEnd) { ReplayCorpus(BYTECODE_CORPUS, BytecodeUnitRun_Once); }

}  // namespace
