#pragma once
// Script values for tests, built field by field so a test states exactly the kind and payload it
// hands to the code under test (no conversion of the value module in between).
#include <cstdint>
#include <string>

#include "Files/Code/ScriptValue.h"

namespace value_test {

inline ScriptValue Undefined() {
  ScriptValue v;
  v.i64 = 0;
  v.flags = 0;
  v.kind = VALUE_UNDEFINED;
  return v;
}
inline ScriptValue Real(double real) {
  ScriptValue v = Undefined();
  v.kind = VALUE_REAL;
  v.real = real;
  return v;
}
// Any real payload, as a bool value may carry one (true is 1).
inline ScriptValue Bool(double real) {
  ScriptValue v = Real(real);
  v.kind = VALUE_BOOL;
  return v;
}
inline ScriptValue Int32(int32_t number) {
  ScriptValue v = Undefined();
  v.kind = VALUE_INT32;
  v.i32 = number;
  return v;
}
inline ScriptValue Int64(int64_t number) {
  ScriptValue v = Undefined();
  v.kind = VALUE_INT64;
  v.i64 = number;
  return v;
}
// The caller frees it (ScriptValue_FreeToUndefined).
inline ScriptValue String(const char* text) {
  ScriptValue v = Undefined();
  ScriptValue_SetString(&v, text);
  return v;
}

// The text form of a value, as ScriptValue_AppendText makes it.
inline std::string TextOf(const ScriptValue& value) {
  TextBuilder builder;
  builder.AppendValue(&value);
  std::string text = builder.text ? builder.text : "";
  builder.Free();
  return text;
}

}  // namespace value_test
