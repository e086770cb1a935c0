// libFuzzer target of the sound decoders (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/SoundDecodeRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SoundDecodeRun_Once(data, size);
  return 0;
}
