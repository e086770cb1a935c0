// libFuzzer target of the vector sprite reader and renderer (built by tests/fuzz/CMakeLists.txt
// with clang).
#include <cstddef>
#include <cstdint>

#include "Support/VectorLoadRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  VectorLoadRun_Once(data, size);
  return 0;
}
