// Replays the INI fuzzer's kept inputs through the engine's INI reader: each parses, is edited and serialised, and
// parses again.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/IniParseRun.h"

namespace {

TEST(IniCorpusTest, EveryKeptTextParsesCleanly) { ReplayCorpus(INI_CORPUS, IniParseRun_Once); }

}  // namespace
