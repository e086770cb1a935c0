// Replays the font fuzzer's kept inputs through font_add: each font loads, measures and draws, or fails cleanly.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/FontLoadRun.h"

namespace {

TEST(FontCorpusTest, EveryKeptFontLoadsOrFailsCleanly) { ReplayCorpus(FONT_CORPUS, FontLoadRun_Once); }

}  // namespace
