// libFuzzer target of the image decoders (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/ImageDecodeRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ImageDecodeRun_Once(data, size);
  return 0;
}
