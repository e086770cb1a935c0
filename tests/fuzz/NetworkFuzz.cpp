// libFuzzer target of a server's handshake and packet assembly over loopback (built by
// tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/NetworkAssemblyRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  NetworkAssemblyRun_Once(data, size);
  return 0;
}
