#pragma once
// Calls registered built-ins by name or index the way compiled code does (VM_CallBuiltin), with
// values that clean up after themselves: for tools and test programs that drive the loaded game
// from outside its code. The built-in suites' checked calls build on it (tests/Support/
// BuiltinCall.h). Header-only, and it reports nothing to a test library. Main thread only.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

namespace builtin_test {

// A value that frees what it holds when it goes.
class CValue {
 public:
  CValue() { Clear(); }
  explicit CValue(double real) : CValue() {
    v.kind = VALUE_REAL;
    v.real = real;
  }
  explicit CValue(const char* text) : CValue() { ScriptValue_SetString(&v, text); }
  static CValue OfKind(uint32_t kind, double payload = 0.0) {
    CValue value(payload);
    value.v.kind = kind;
    return value;
  }
  CValue(CValue&& other) noexcept : v(other.v) { other.Clear(); }
  CValue& operator=(CValue&& other) noexcept {
    if (this != &other) {
      ScriptValue_FreeToUndefined(&v);
      v = other.v;  // counted assignment from a value that then forgets it: net one reference
      other.Reset();
    }
    return *this;
  }
  CValue(const CValue&) = delete;
  ~CValue() { ScriptValue_FreeToUndefined(&v); }

  uint32_t Kind() const { return v.Kind(); }
  double Real() const { return v.real; }
  std::string Text() const {
    const char* text = ScriptValue_GetStringText(&v);
    return text ? text : "<no text>";
  }

  ScriptValue v;

 private:
  void Clear() {
    std::memset(static_cast<void*>(&v), 0, sizeof v);
    v.kind = VALUE_UNDEFINED;
  }
  void Reset() {
    ScriptValue_FreeToUndefined(&v);
    Clear();
  }
};

// An argument: a literal real or text, or an existing value passed as it is (an array the
// built-in may write into).
struct Arg {
  Arg(double real) : owned(real), value(&owned.v) {}                      // NOLINT: numbers pass as they are written
  Arg(int real) : owned(double(real)), value(&owned.v) {}                 // NOLINT
  Arg(const char* text) : owned(text), value(&owned.v) {}                 // NOLINT
  Arg(const std::string& text) : owned(text.c_str()), value(&owned.v) {}  // NOLINT
  Arg(CValue& existing) : value(&existing.v) {}                           // NOLINT
  Arg(const Arg&) = delete;
  CValue owned;
  ScriptValue* value;
};

}  // namespace builtin_test

// Calls the built-in of index id on self (as self and other, null for none) with the values
// pointed at, and returns what it returns.
inline builtin_test::CValue Builtin_CallId(int id, const std::vector<ScriptValue*>& arguments,
                                           CInstance* self = nullptr) {
  builtin_test::CValue result;
  VM_CallBuiltin(self, self, &result.v, static_cast<int>(arguments.size()), id,
                 const_cast<ScriptValue**>(arguments.data()));
  return result;
}

inline builtin_test::CValue Builtin_CallId(int id, std::initializer_list<builtin_test::Arg> arguments,
                                           CInstance* self = nullptr) {
  std::vector<ScriptValue*> pointers;
  for (const builtin_test::Arg& argument : arguments) pointers.push_back(argument.value);
  return Builtin_CallId(id, pointers, self);
}

// The built-in's result as a real (0 for what is not one), called with no self or other. A name
// that is no built-in is a broken set-up: it says so and ends the program.
inline double Builtin_Call(const char* name, std::initializer_list<builtin_test::Arg> arguments = {}) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    std::fprintf(stderr, "%s is not a built-in\n", name);
    std::abort();
  }
  const builtin_test::CValue result = Builtin_CallId(id, arguments);
  return result.Kind() == VALUE_REAL ? result.Real() : 0.0;
}
