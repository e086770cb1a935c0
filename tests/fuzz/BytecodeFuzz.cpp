// libFuzzer target of the bytecode check and interpreter: one input is one unit, run as
// tests/Support/BytecodeUnitRun.h reads it and again under the wide rules of
// tests/Support/BytecodeWideRun.h (try hooks and throws, the object model, a real self, a run
// under the debugger with watches before it, at its pauses and from inside it).
#include <cstddef>
#include <cstdint>

#include "Support/BytecodeUnitRun.h"
#include "Support/BytecodeWideRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytecodeUnitRun_Once(data, size);
  BytecodeWideRun_Once(data, size);
  return 0;
}
