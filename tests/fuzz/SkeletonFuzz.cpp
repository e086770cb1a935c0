// libFuzzer target of skeleton sprite data: skeleton documents, atlas texts and kind-2 sprite
// records (built by tests/fuzz/CMakeLists.txt with clang; Support/SkeletonLoadRun.h says what one
// input is).
#include <cstddef>
#include <cstdint>

#include "Support/SkeletonLoadRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SkeletonLoadRun_Once(data, size);
  return 0;
}
