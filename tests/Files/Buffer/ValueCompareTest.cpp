// The ordering of values: epsilon pairs, float and integer mixes, texts, and the default order.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "Files/Buffer/ValueCompare.h"
#include "Files/Code/Array.h"
#include "Support/ValueBuilders.h"

using namespace value_test;

namespace {

// One table of value pairs goes through ScriptValue_Compare, and each result must match exactly: 0
// for equal, otherwise 1 or -1. Texts, the array and the pointers are prepared first because the
// rows are made from them, and they are released after the loop. A result of 1 does not prove
// "greater": undefined against a string gives 1 from both sides, so swapping the arguments does
// not always swap the sign.
constexpr double kContainerEpsilon = 1e-8;

TEST(ValueCompareTest, Table) {
  ScriptValue abc = String("abc");
  ScriptValue abd = String("abd");
  ScriptValue b = String("b");
  ScriptValue noRecord = Undefined();
  // The kind says string but no text record is set. The rows using it expect 1 from either side.
  noRecord.kind = VALUE_STRING;
  ScriptValue array = Undefined();
  const ScriptValue one = Real(1);
  // Writing index 0 turns the undefined value into an array. Compared with itself it still gives
  // 1, so identity does not count as equality here.
  Variable_WriteIndexed(&array, &one, 0);
  // Two elements of one array have a defined address order. The lower address is expected to give
  // 1, the reverse of how numbers sort.
  int place[2] = {};
  ScriptValue low = Undefined();
  low.kind = VALUE_PTR;
  low.ptr = &place[0];
  ScriptValue high = low;
  high.ptr = &place[1];

  const struct {
    const char* input;
    ScriptValue a;
    ScriptValue b;
    // The sum 0.1 + 0.2 exceeds 0.3 by about 5.6e-17: equal within 1e-8, but 1 when the epsilon is
    // 0.
    double epsilon;
    int expected;
  } cases[] = {
      {"real 16777217 vs int32 16777216 (one float)", Real(16777217), Int32(16777216), kContainerEpsilon, 0},
      {"int32 16777216 vs real 16777217", Int32(16777216), Real(16777217), kContainerEpsilon, 0},
      {"0.1 + 0.2 vs 0.3, container epsilon", Real(0.1 + 0.2), Real(0.3), kContainerEpsilon, 0},
      {"0.1 + 0.2 vs 0.3, epsilon 0", Real(0.1 + 0.2), Real(0.3), 0.0, 1},
      {"real NaN vs real 1", Real(std::nan("")), Real(1), kContainerEpsilon, 1},
      {"bool 1 vs real 2", Bool(1), Real(2), kContainerEpsilon, -1},
      {"real 5.9 vs int64 5 (truncated)", Real(5.9), Int64(5), kContainerEpsilon, 0},
      {"int64 5 vs real 6.5", Int64(5), Real(6.5), kContainerEpsilon, -1},
      {"int32 INT_MIN vs int32 1", Int32(INT32_MIN), Int32(1), kContainerEpsilon, -1},
      {"int32 1 vs int32 INT_MIN", Int32(1), Int32(INT32_MIN), kContainerEpsilon, 1},
      {"int32 INT_MAX vs int32 -1", Int32(INT32_MAX), Int32(-1), kContainerEpsilon, 1},
      {"int32 3 vs int32 3", Int32(3), Int32(3), kContainerEpsilon, 0},
      {"bool 1 vs int32 INT_MIN", Bool(1), Int32(INT32_MIN), kContainerEpsilon, 1},
      {"int32 INT_MIN vs bool 1", Int32(INT32_MIN), Bool(1), kContainerEpsilon, -1},
      {"int32 -1 vs int64 2^40", Int32(-1), Int64(int64_t{1} << 40), kContainerEpsilon, -1},
      {"int64 INT64_MIN vs int64 1", Int64(INT64_MIN), Int64(1), kContainerEpsilon, -1},
      {"int64 1 vs bool 1", Int64(1), Bool(1), kContainerEpsilon, 0},
      {"string abc vs abd", abc, abd, kContainerEpsilon, -1},
      {"string abc vs abc", abc, abc, kContainerEpsilon, 0},
      {"string b vs abc", b, abc, kContainerEpsilon, 1},
      {"string without a record vs abc", noRecord, abc, kContainerEpsilon, 1},
      {"string abc vs string without a record", abc, noRecord, kContainerEpsilon, 1},
      {"string abc vs real 3", abc, Real(3), kContainerEpsilon, 1},
      {"real 3 vs string abc", Real(3), abc, kContainerEpsilon, -1},
      {"string abc vs undefined", abc, Undefined(), kContainerEpsilon, 1},
      {"undefined vs string abc", Undefined(), abc, kContainerEpsilon, 1},
      {"undefined vs undefined", Undefined(), Undefined(), kContainerEpsilon, 0},
      {"an array vs itself", array, array, kContainerEpsilon, 1},
      {"pointer lower vs higher", low, high, kContainerEpsilon, 1},
      {"pointer higher vs lower", high, low, kContainerEpsilon, -1},
      {"pointer vs itself", low, low, kContainerEpsilon, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ScriptValue_Compare(c.a, c.b, c.epsilon), c.expected) << "input: " << c.input;
  }
  // The rows were copy-initialised, which takes no reference, so these values must outlive the
  // loop and are released once, here.
  ScriptValue_FreeToUndefined(&abc);
  ScriptValue_FreeToUndefined(&abd);
  ScriptValue_FreeToUndefined(&b);
  ScriptValue_FreeToUndefined(&array);
}

}  // namespace
