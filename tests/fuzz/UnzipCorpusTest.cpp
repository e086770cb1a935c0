// Replays the zip fuzzer's kept inputs: each archive extracts or fails cleanly, and nothing lands outside the folder it
// is extracted into (the run aborts on a file anywhere else).
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/UnzipRun.h"

namespace {

TEST(UnzipCorpusTest, EveryKeptArchiveExtractsInsideItsFolderOrFailsCleanly) {
  ReplayCorpus(UNZIP_CORPUS, UnzipRun_Once);
}

}  // namespace
