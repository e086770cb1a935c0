#pragma once
// The registrations behind the built-in variable table and the value conversions they share:
// the instance variables (ids 0..83) and the global ones (ids 84..207), each list in id order.
// Only the table and the lists include this; the lists themselves are the world's
// (BuiltinVariableLists.h).
#include <cmath>
#include <cstdint>

#include "Files/Code/ScriptValue.h"
#include "Files/Variable/BuiltinVariable.h"

struct BuiltinVariableRegistration {
  const char* name;
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // null: read-only
};

// Adds the list's variables to the table in order (each settable as its setter says).
void Variable_BuiltIn_RegisterList(const BuiltinVariableRegistration* list, int count);

// The no-index value of an array index.
constexpr int32_t kNoArrayIndex = INT32_MIN;

// The result becomes a real (whatever it held is released first).
inline void BuiltinResult_Real(ScriptValue* result, double real) { ScriptValue_SetReal(result, real); }

// The value as a real (ScriptValue_GetReal's conversions and errors).
inline double BuiltinValue_Real(const ScriptValue* value) { return ScriptValue_GetReal(value); }
// Narrowed to single precision, as every instance field is.
inline float BuiltinValue_Single(const ScriptValue* value) { return static_cast<float>(ScriptValue_GetReal(value)); }
// To the nearest integer with halves to the even neighbour (0.5 gives 0, 1.5 and 2.5 give 2);
// beyond the int32 range it saturates and NaN gives 0.
inline int32_t BuiltinReal_Rounded(double real) {
  const double whole = std::nearbyint(real);
  if (!(whole == whole)) return 0;
  if (whole <= -2147483648.0) return INT32_MIN;
  if (whole >= 2147483647.0) return INT32_MAX;
  return static_cast<int32_t>(whole);
}
// A flag written the usual way: rounded, then set when above 0.5.
inline bool BuiltinValue_Flag(const ScriptValue* value) { return BuiltinReal_Rounded(BuiltinValue_Real(value)) > 0; }
