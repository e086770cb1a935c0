// The compiled code's value arithmetic: the left operand's kind decides the rule, the result
// keeps it, integers wrap, and kinds without the operation raise the type error with its word.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "Files/Code/ScriptValue.h"
#include "Support/RuntimeErrorCapture.h"
#include "Support/ValueBuilders.h"

namespace {

using namespace value_test;

// A row runs its operation through a std::function because some lambdas capture the shared
// undefined value, which a plain function pointer can't do.
struct Case {
  const char* what;
  std::function<ScriptValue(ScriptValue*)> run;  // fills the result slot, returns the left operand after
  uint32_t kind;
  double number;      // the result read as a real (int kinds compared through it)
  const char* error;  // the run-time error text, "" for none
};

// Bool falls to the default branch because it keeps its number in real too. The int64 row stays
// exact after the cast: INT64_MIN is a power of two in size, so a double holds it without
// rounding.
double NumberOf(const ScriptValue& value) {
  switch (value.Kind()) {
    case VALUE_INT32:
      return value.i32;
    case VALUE_INT64:
      return static_cast<double>(value.i64);
    default:
      return value.real;
  }
}

TEST(ValueArithmeticTest, EachOperatorFollowsTheLeftKind) {
  // The lambdas capture this by reference, so it has to outlive the loop that runs them.
  const ScriptValue undefined = Undefined();
  const Case cases[] = {
      {"true += 1 stays bool",
       [](ScriptValue* r) {
         *r = Bool(1);
         *r += Real(1);
         // The bool row expects 2.0: the kind stays bool, but the sum is not cut back to 1.
         return *r;
       },
       VALUE_BOOL, 2.0, ""},
      {"int32 max += 1 wraps",
       [](ScriptValue* r) {
         *r = Int32(INT32_MAX);
         *r += Real(1);
         return *r;
       },
       VALUE_INT32, INT32_MIN, ""},
      {"AddInt on int32 max wraps",
       [](ScriptValue* r) {
         const ScriptValue l = Int32(INT32_MAX);
         return *ScriptValue_AddInt(r, &l, 1);
       },
       VALUE_INT32, INT32_MIN, ""},
      {"int64 max + 1 wraps",
       [](ScriptValue* r) {
         // The sum has to be done in integers. INT64_MAX has no exact double, so a detour through
         // real would lose the wrap to INT64_MIN.
         const ScriptValue l = Int64(INT64_MAX), one = Real(1);
         return *ScriptValue_Add(r, &l, &one);
       },
       VALUE_INT64, static_cast<double>(INT64_MIN), ""},
      {"int32 x 2.5 doubles",
       [](ScriptValue* r) {
         // The real factor is cut to an integer before the multiplication: 2.5 becomes 2 and 7 x 2
         // is 14. Multiplying first would give 17.5, and so 17.
         const ScriptValue l = Int32(7);
         return *ScriptValue_MulReal(r, &l, 2.5);
       },
       VALUE_INT32, 14, ""},
      {"int32 + 2.9 adds 2",
       [](ScriptValue* r) {
         const ScriptValue l = Int32(7), x = Real(2.9);
         return *ScriptValue_Add(r, &l, &x);
       },
       VALUE_INT32, 9, ""},
      {"IntAdd 1 + \"12\" is 13",
       [](ScriptValue* r) {
         // The string operand is parsed as a number. The result is a real and holds no reference
         // to the string, so the operand can be freed before the result is read.
         ScriptValue x = String("12");
         ScriptValue_IntAdd(r, 1, &x);
         ScriptValue_FreeToUndefined(&x);
         return *r;
       },
       VALUE_REAL, 13, ""},
      {"IntAdd 1 + undefined is 1", [&](ScriptValue* r) { return *ScriptValue_IntAdd(r, 1, &undefined); }, VALUE_REAL,
       1, ""},
      {"real 30 x 4 (room speed times four)",
       [](ScriptValue* r) {
         const ScriptValue l = Real(30);
         return *ScriptValue_MulInt(r, &l, 4);
       },
       VALUE_REAL, 120, ""},
      {"real 10 - 2.5",
       [](ScriptValue* r) {
         const ScriptValue l = Real(10), x = Real(2.5);
         return *ScriptValue_Sub(r, &l, &x);
       },
       VALUE_REAL, 7.5, ""},
      {"int32 - 3",
       [](ScriptValue* r) {
         // The step goes below the lowest int32: INT32_MIN - 1 wraps to INT32_MAX.
         const ScriptValue l = Int32(INT32_MIN);
         return *ScriptValue_SubInt(r, &l, 1);
       },
       VALUE_INT32, INT32_MAX, ""},
      {"AddInt on undefined passes it through", [&](ScriptValue* r) { return *ScriptValue_AddInt(r, &undefined, 5); },
       VALUE_UNDEFINED, 0, ""},
      {"undefined x 2", [&](ScriptValue* r) { return *ScriptValue_MulInt(r, &undefined, 2); }, VALUE_UNDEFINED, 0,
       "invalid type for *= lhs=undefined (type=5), rhs=2 (type=0)"},
      {"undefined - x",
       [&](ScriptValue* r) {
         const ScriptValue x = Real(1);
         return *ScriptValue_Sub(r, &undefined, &x);
       },
       VALUE_UNDEFINED, 0, "invalid type for -= lhs=undefined (type=5), rhs=1 (type=0)"},
      {"undefined += 1",
       [&](ScriptValue* r) {
         *r = undefined;
         *r += Real(1);
         return *r;
       },
       VALUE_UNDEFINED, 0, "invalid type for += lhs=undefined (type=5), rhs=1 (type=0)"},
  };
  for (const Case& c : cases) {
    // A new capture for each row keeps an earlier row's error from being taken for this one's.
    RuntimeErrorCapture errors;
    ScriptValue result = Undefined();
    const ScriptValue out = c.run(&result);
    EXPECT_EQ(out.Kind(), c.kind) << c.what;
    // Undefined has no number to compare; the 0 in those rows only fills the column.
    if (c.kind != VALUE_UNDEFINED) {
      EXPECT_EQ(NumberOf(out), c.number) << c.what;
    }
    EXPECT_EQ(errors.Last(), c.error) << c.what;
    ScriptValue_FreeToUndefined(&result);
  }
}

TEST(ValueArithmeticTest, StringsJoinIntoANewStringAndRefuseNumbers) {
  RuntimeErrorCapture errors;
  ScriptValue shared = String("ab");
  ScriptValue left = Undefined();
  // After this, left and shared hold the same text, so a join done in place would also change
  // shared.
  left = shared;
  ScriptValue right = String("cd");
  left += right;
  // The right operand is released before the joined text is read, so left can't depend on its
  // characters.
  ScriptValue_FreeToUndefined(&right);
  EXPECT_EQ(TextOf(left), "abcd");
  EXPECT_EQ(TextOf(shared), "ab");
  EXPECT_EQ(errors.Last(), "");

  ScriptValue result = Undefined();
  // The refused addition still puts the left string in the result, which therefore has to be freed
  // like any other string value.
  ScriptValue_AddInt(&result, &shared, 1);
  EXPECT_EQ(errors.Last(), "unable to add a number to string");
  EXPECT_EQ(TextOf(result), "ab");
  ScriptValue_FreeToUndefined(&result);
  const ScriptValue one = Real(1);
  ScriptValue_Add(&result, &shared, &one);
  EXPECT_EQ(TextOf(result), "ab");
  // One error from AddInt and one from Add; the join before them raised none.
  EXPECT_EQ(errors.Texts().size(), 2u);
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_FreeToUndefined(&left);
  ScriptValue_FreeToUndefined(&shared);
}

}  // namespace
