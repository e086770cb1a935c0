#pragma once
// The built-in suites' calls: the values, arguments and calls of the run support's BuiltinCall.h,
// and checked calls on top of them, where a name that is no built-in, or a result of another
// kind, fails the test that made the call.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Math.h"
#include "tools/RunSupport/BuiltinCall.h"

namespace builtin_test {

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
  if (id < 0) return CValue();
  return Builtin_CallId(id, args);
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
