// Replays the vector sprite fuzzer's kept inputs: the data writer's vector data, malformed
// variants of it (cut, patched counts and indices, flipped bytes) and what the fuzzer found from
// them. Each loads or is refused, with no read outside the data; those that load are drawn.
#include <gtest/gtest.h>

#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Graphics_API/Mode3D.h"
#include "Support/CorpusReplay.h"
#include "Support/VectorLoadRun.h"
#include "host/gpu/Device.h"

namespace {

TEST(VectorCorpusTest, EveryKeptInputLoadsOrIsRefusedCleanly) {
  // One null device for the whole replay (the fuzzer starts one an input).
  GR_D3D_UseSystem(GPU_CreateSystemNamed("null"));
  ASSERT_TRUE(GR_D3D_Init(nullptr, 64, 48, 0));
  ASSERT_TRUE(Start_Frame());
  int loaded = 0;
  ReplayCorpus(VECTOR_CORPUS, [&](const uint8_t* bytes, size_t size) { loaded += VectorLoadRun_Once(bytes, size); });
  EXPECT_GT(loaded, 0) << "the builder's own outputs load";
  End_Frame(false);
  GR_D3D_Shutdown();
  GR_3D_Reset();
}

}  // namespace
