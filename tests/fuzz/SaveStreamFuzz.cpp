// libFuzzer target of the saved game stream (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/SaveStreamRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SaveStreamRun_Once(data, size);
  return 0;
}
