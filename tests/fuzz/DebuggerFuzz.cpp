// libFuzzer target of the remote debugger's packet routing: one input is one packet, header
// included (built by tests/fuzz/CMakeLists.txt with clang).
#include <cstddef>
#include <cstdint>

#include "Support/DebugPacketRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugPacketRun_Once(data, size);
  return 0;
}
