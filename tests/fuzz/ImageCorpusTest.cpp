// Replays the image fuzzer's kept inputs through every decoder: each must decode or fail cleanly.
#include <gtest/gtest.h>

#include "Support/CorpusReplay.h"
#include "Support/ImageDecodeRun.h"

namespace {

TEST(ImageCorpusTest, EveryKeptInputDecodesOrFailsCleanly) { ReplayCorpus(IMAGE_CORPUS, ImageDecodeRun_Once); }

}  // namespace
