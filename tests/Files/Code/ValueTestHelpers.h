#pragma once
// Value builders and run-time error capture shared by the value, array and buffer suites.
#include <string>
#include <vector>

#include "Files/Code/RuntimeError.h"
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

// Collects VM_RuntimeError texts while alive (the run goes on, as while errors are caught).
class ErrorCapture {
 public:
  ErrorCapture() : m_previous(VM_SetRuntimeErrorHandler(&ErrorCapture::Handle)) { Texts().clear(); }
  ~ErrorCapture() { VM_SetRuntimeErrorHandler(m_previous); }
  ErrorCapture(const ErrorCapture&) = delete;
  ErrorCapture& operator=(const ErrorCapture&) = delete;
  // Every text so far, one per line.
  std::string All() const {
    std::string all;
    for (const std::string& text : Texts()) all += text + "\n";
    return all;
  }

 private:
  static std::vector<std::string>& Texts() {
    static std::vector<std::string> texts;
    return texts;
  }
  static void Handle(const char* text) { Texts().push_back(text); }
  RuntimeErrorHandler m_previous;
};

}  // namespace value_test
