// libFuzzer target of the zip extraction (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/UnzipRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UnzipRun_Once(data, size);
  return 0;
}
