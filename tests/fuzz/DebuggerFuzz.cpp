// libFuzzer target of the remote debugger's packet routing: one input is one packet, header
// included, served between frames and again while a run is paused at a breakpoint, with a
// game's built-ins (tests/Support/DebugPacketRun.h).
#include <cstddef>
#include <cstdint>

#include "Support/DebugPacketRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DebugPacketRun_Once(data, size);
  return 0;
}
