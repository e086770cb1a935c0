// libFuzzer target of the game data loader (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/LoadGameRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  LoadGameRun_Once(data, size);
  return 0;
}
