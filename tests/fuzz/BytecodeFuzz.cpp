// libFuzzer target of the bytecode check and interpreter: one input is one unit, as
// tests/Support/BytecodeUnitRun.h reads it; what the check accepts runs through VM_Exec.
#include <cstddef>
#include <cstdint>

#include "Support/BytecodeUnitRun.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  BytecodeUnitRun_Once(data, size);
  return 0;
}
