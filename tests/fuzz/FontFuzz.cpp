// libFuzzer target of the file fonts (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/FontLoadRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FontLoadRun_Once(data, size);
  return 0;
}
