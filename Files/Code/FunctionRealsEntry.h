#pragma once
// The reals entry of a built-in row whose body reads floats (Builtin_FloatsEntry): for the rows
// that take one, kept apart from the table's header, which every built-in's unit includes.
#include <cmath>
#include <cstdint>
#include <limits>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

// A reals entry made from a function of N floats (each argument read as Arg_GetFloat reads a
// real: 0 when NaN or infinite) whose answer becomes a real result, for a row whose body reads
// its first N arguments with Arg_GetFloat, returns when it has fewer, and gives the same answer.
template <int N, double (*Compute)(const float* floats)>
ScriptValue* Builtin_FloatsEntry(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result,
                                 int argc, ScriptValue** args) {
  static_assert(VALUE_REAL == 0, "the kinds of all-real arguments together are 0");
  if (argc < N) return VM_CallBuiltinBody(record, self, other, result, argc, args);
  // Every payload read as a real, the kinds checked together: a call with any other kind goes
  // to the body before anything read is used.
  uint32_t kinds = 0;
  float floats[N];
#pragma GCC unroll 16
  for (int i = 0; i < N; ++i) {
    const ScriptValue& arg = *args[i];
    kinds |= arg.Kind();
    // Zeroed before the conversion when not finite: a select, where the test and a branch cost
    // more than the rest of the read.
    const double real = std::fabs(arg.real) <= std::numeric_limits<double>::max() ? arg.real : 0.0;
    floats[i] = static_cast<float>(real);
  }
  if (kinds != VALUE_REAL) return VM_CallBuiltinBody(record, self, other, result, argc, args);
  const double answer = Compute(floats);
  if (ScriptValue_IsReleasingKind(result->Kind())) ScriptValue_Free(result);
  result->flags = 0;
  result->real = answer;
  result->kind = VALUE_REAL;
  return result;
}
