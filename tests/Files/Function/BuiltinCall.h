#pragma once
// Calls registered built-ins by name the way compiled code does (VM_CallBuiltin) with values
// that clean up after themselves, for the mathematics and string suites.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Math.h"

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
  Arg(double real) : owned(real), value(&owned.v) {}
  Arg(int real) : owned(double(real)), value(&owned.v) {}
  Arg(const char* text) : owned(text), value(&owned.v) {}
  Arg(CValue& existing) : value(&existing.v) {}
  Arg(const Arg&) = delete;
  CValue owned;
  ScriptValue* value;
};

// Registers the area when the table lacks it: the world fixtures of other suites empty the
// table after each of their tests.
inline void RegisterMathOnce() {
  int id = -1;
  if (!Code_Function_Find("is_bool", &id)) InitMathFunctions();
}

inline CValue Call(const char* name, std::initializer_list<Arg> args) {
  RegisterMathOnce();
  int id = -1;
  EXPECT_TRUE(Code_Function_Find(name, &id)) << name;
  std::vector<ScriptValue*> pointers;
  for (const Arg& a : args) pointers.push_back(a.value);
  CValue result;
  if (id < 0) return result;
  VM_CallBuiltin(nullptr, nullptr, &result.v, int(pointers.size()), id, pointers.data());
  return result;
}

// The real result of a call, checking that the result is a real.
inline double R(const char* name, std::initializer_list<Arg> args) {
  const CValue result = Call(name, args);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_REAL)) << name;
  return result.Real();
}

// The text result of a call, checking that the result is a string.
inline std::string S(const char* name, std::initializer_list<Arg> args) {
  const CValue result = Call(name, args);
  EXPECT_EQ(result.Kind(), uint32_t(VALUE_STRING)) << name;
  return result.Text();
}

}  // namespace builtin_test
