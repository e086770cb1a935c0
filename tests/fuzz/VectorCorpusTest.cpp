// Replays the vector sprite fuzzer's kept inputs: the data writer's vector data and malformed
// variants of it (cut, patched counts and indices, flipped bytes). Each loads or is refused, with
// no read outside the data.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/VectorLoadRun.h"

namespace {

TEST(VectorCorpusTest, EveryKeptInputLoadsOrIsRefusedCleanly) {
  int loaded = 0;
  ReplayCorpus(VECTOR_CORPUS, [&](const uint8_t* bytes, size_t size) { loaded += VectorLoadRun_Once(bytes, size); });
  EXPECT_GT(loaded, 0) << "the builder's own outputs load";
}

}  // namespace
