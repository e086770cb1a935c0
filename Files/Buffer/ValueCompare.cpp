/*
 * Orders two script values by testing their pair of kinds against a chain of rules, where the
 * first rule that fits returns. Differences involving reals go through a tolerance, while integer
 * pairings are widened to 64 bits and compared exactly. The epsilon comes in as an argument, so
 * nothing here reads the global one defined alongside.
 */
#include "Files/Buffer/ValueCompare.h"

#include <cmath>
#include <cstdint>
#include <cstring>

double g_MathEpsilon = 1e-10;

namespace {

int64_t TruncateToInt64(double real) { return Real_TruncateToInt64(real); }
int32_t TruncateToInt32(double real) { return Real_TruncateToInt32(real); }

// Compares instead of subtracting, so values at opposite ends of the 64-bit range cannot overflow
// into the wrong sign.
template <typename T>
int Sign(T a, T b) {
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareWithin(double d, double epsilon) {
  // The bound is inclusive. A NaN fails both tests, and so do two equal infinities, whose
  // difference is NaN.
  if (std::fabs(d) <= epsilon) return 0;
  return d < 0 ? -1 : 1;  // NaN lands on 1
}

bool IsRealOrBool(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

int64_t IntegerOf(const ScriptValue& value) {
  return value.Kind() == VALUE_INT32 ? static_cast<int64_t>(value.i32) : value.i64;
}

int CompareStrings(const ScriptValue& a, const ScriptValue& b) {
  if (!a.str || !b.str) return 1;
  const char* left = a.str->text ? a.str->text : "";
  const char* right = b.str->text ? b.str->text : "";
  const int order = strcmp(left, right);  // compares as unsigned bytes
  return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

}  // namespace

int ScriptValue_Compare(const ScriptValue& a, const ScriptValue& b, double epsilon) {
  const uint32_t ka = a.Kind();
  const uint32_t kb = b.Kind();

  if (IsRealOrBool(ka) && IsRealOrBool(kb)) return CompareWithin(a.real - b.real, epsilon);

  // Float rounding can hide small differences: real 16777216 against int32 16777217 gives 0, as
  // both become 16777216.
  if (ka == VALUE_REAL && kb == VALUE_INT32) {
    const float d = static_cast<float>(a.real) - static_cast<float>(b.i32);
    return CompareWithin(d, epsilon);
  }
  if (ka == VALUE_INT32 && kb == VALUE_REAL) {
    const float d = static_cast<float>(a.i32) - static_cast<float>(b.real);
    return CompareWithin(d, epsilon);
  }
  if (ka == VALUE_REAL && kb == VALUE_INT64) return Sign(TruncateToInt64(a.real), b.i64);
  if (ka == VALUE_INT64 && kb == VALUE_REAL) return Sign(a.i64, TruncateToInt64(b.real));
  if (ka == VALUE_BOOL && kb == VALUE_INT32) return Sign<int64_t>(TruncateToInt32(a.real), b.i32);
  if (ka == VALUE_INT32 && kb == VALUE_BOOL) return Sign<int64_t>(a.i32, TruncateToInt32(b.real));
  if (ka == VALUE_BOOL && kb == VALUE_INT64) return Sign(TruncateToInt64(a.real), b.i64);
  if (ka == VALUE_INT64 && kb == VALUE_BOOL) return Sign(a.i64, TruncateToInt64(b.real));
  // Equal widths and mixed ones share this path, since IntegerOf sign-extends the 32-bit side
  // first.
  if ((ka == VALUE_INT32 || ka == VALUE_INT64) && (kb == VALUE_INT32 || kb == VALUE_INT64)) {
    return Sign(IntegerOf(a), IntegerOf(b));
  }
  if (ka == VALUE_STRING && kb == VALUE_STRING) return CompareStrings(a, b);
  if (ka == VALUE_PTR && kb == VALUE_PTR) {
    const auto pa = reinterpret_cast<uintptr_t>(a.ptr);
    const auto pb = reinterpret_cast<uintptr_t>(b.ptr);
    if (pa == pb) return 0;
    return pa < pb ? 1 : -1;
  }
  if (ka == VALUE_UNDEFINED && kb == VALUE_UNDEFINED) return 0;
  return ka == VALUE_REAL ? -1 : 1;
}
