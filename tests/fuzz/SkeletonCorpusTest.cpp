// Replays the skeleton fuzzer's kept inputs: the data writer's kind-2 records and the documents
// and atlas texts it builds them from, malformed variants of them, and what the fuzzer found from
// them. Each reads or is refused, with no read outside the data; what reads is posed and drawn.
#include <gtest/gtest.h>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Support/CorpusReplay.h"
#include "Support/SkeletonLoadRun.h"
#include "host/gpu/Device.h"

namespace {

TEST(SkeletonCorpusTest, EveryKeptInputReadsOrIsRefusedCleanly) {
  // One null device for the whole replay (the fuzzer starts one an input).
  GR_D3D_UseSystem(GPU_CreateSystemNamed("null"));
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
  ASSERT_TRUE(Start_Frame());
  int read = 0;
  ReplayCorpus(SKELETON_CORPUS, [&](const uint8_t* bytes, size_t size) { read += SkeletonLoadRun_Once(bytes, size); });
  EXPECT_GE(read, 3) << "the builder's own document, atlas and record read";
  End_Frame(false);
  GR_D3D_Shutdown();
  GR_3D_Reset();
}

}  // namespace
