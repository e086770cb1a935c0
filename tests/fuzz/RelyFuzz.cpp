// libFuzzer target of a reliable UDP socket's receive path (built by tests/fuzz/CMakeLists.txt
// with clang).
#include <cstddef>
#include <cstdint>

#include "Support/NetworkAssemblyRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  RelyReceiveRun_Once(data, size);
  return 0;
}
