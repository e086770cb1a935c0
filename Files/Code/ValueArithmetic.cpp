// The out-of-line arithmetic of compiled code: compound addition and the three-operand sums,
// differences and products. The left operand's kind decides everything; temporaries live on the
// stack, and only string concatenation allocates.
#include <cstdint>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StrConcat.h"
#include "Platform/MemoryManager.h"

namespace {

// Gives temporaries a kind that owns nothing. Counted assignment releases its target first, so an
// uninitialised record there would make it free garbage.
ScriptValue Undefined() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

ScriptValue Real(double real) {
  ScriptValue value;
  value.real = real;
  value.flags = 0;
  value.kind = VALUE_REAL;
  return value;
}

// A counted copy of source in a fresh temporary.
ScriptValue CopyOf(const ScriptValue* source) {
  ScriptValue copy = Undefined();
  copy = *source;
  return copy;
}

// Hands the temporary to the result slot (which holds nothing to release) and releases it.
ScriptValue* Deliver(ScriptValue* result, ScriptValue& temporary) {
  *result = Undefined();
  *result = temporary;
  // The result holds its own reference by now, so this drops only the temporary's. A
  // passed-through string with count 1 goes to 2 in CopyOf, 3 in the result, and back to 2 here:
  // one for the left operand, one for the result.
  ScriptValue_FreeToUndefined(&temporary);
  return result;
}

// The wrap helpers compute in unsigned arithmetic because signed overflow is undefined in C++.
// Here 2147483647 + 1 gives -2147483648.
int32_t WrapAdd32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
int32_t WrapSub32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
// Keeps the low 32 bits of the product: 65536 * 65536 gives 0.
int32_t WrapMul32(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int64_t WrapAdd64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul64(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

// The joined text goes into a new record instead of the old one, which other values may share.
// This is what keeps the left operand of ScriptValue_Add unchanged when the temporary is appended
// to. On the error path left keeps its text.
void AppendText(ScriptValue& left, const ScriptValue& right) {
  if (right.Kind() != VALUE_STRING) {
    VM_RuntimeError("unable to add a number to string");
    return;
  }
  // Built completely before left is set, so appending a value to itself still reads the old text.
  char* joined = VM_StrConcat(ScriptValue_GetStringText(&left), ScriptValue_GetStringText(&right));
  ScriptValue_SetString(&left, joined);
  MEM_FREE(joined);
}

// Subtraction in place on a temporary; false for a left kind without it.
bool SubtractInPlace(ScriptValue& left, const ScriptValue* right) {
  switch (left.Kind()) {
    case VALUE_REAL:
    // A bool keeps its payload as a double, so it shares the real arithmetic.
    case VALUE_BOOL:
      left.real = left.real - ScriptValue_GetReal(right);
      return true;
    case VALUE_INT32:
      left.i32 = WrapSub32(left.i32, ScriptValue_GetInt32(right));
      return true;
    case VALUE_INT64:
      left.i64 = WrapSub64(left.i64, ScriptValue_GetInt64(right));
      return true;
    default:
      return false;
  }
}

// Multiplication in place; the real product is formed right operand first.
bool MultiplyInPlace(ScriptValue& left, const ScriptValue* right) {
  switch (left.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      left.real = ScriptValue_GetReal(right) * left.real;
      return true;
    case VALUE_INT32:
      left.i32 = WrapMul32(left.i32, ScriptValue_GetInt32(right));
      return true;
    case VALUE_INT64:
      left.i64 = WrapMul64(left.i64, ScriptValue_GetInt64(right));
      return true;
    default:
      return false;
  }
}

// Works on a counted copy, so left stays untouched and result is written only after both operands
// have been read. When the kind has no subtraction the copy is still unmodified, and it is
// delivered after the error is raised.
ScriptValue* Subtract(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  ScriptValue temporary = CopyOf(left);
  if (!SubtractInPlace(temporary, right)) ScriptValue_TypeError("-=", &temporary, right);
  return Deliver(result, temporary);
}

ScriptValue* Multiply(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  ScriptValue temporary = CopyOf(left);
  if (!MultiplyInPlace(temporary, right)) ScriptValue_TypeError("*=", &temporary, right);
  return Deliver(result, temporary);
}

}  // namespace

ScriptValue& ScriptValue::operator+=(const ScriptValue& right) {
  switch (Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      // Only the payload changes, so a bool holding 1.0 plus a real 1.0 stores 2.0 and is still a
      // bool.
      real = ScriptValue_GetReal(&right) + real;
      break;
    case VALUE_STRING:
      AppendText(*this, right);
      break;
    case VALUE_INT32:
      i32 = WrapAdd32(i32, ScriptValue_GetInt32(&right));
      break;
    case VALUE_INT64:
      i64 = WrapAdd64(i64, ScriptValue_GetInt64(&right));
      break;
    default:
      ScriptValue_TypeError("+=", this, &right);
      break;
  }
  return *this;
}

ScriptValue* ScriptValue_Add(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  ScriptValue temporary = CopyOf(left);
  // The right operand gets its own counted reference for the length of the addition and must be
  // freed before returning, or its count would stay one too high.
  ScriptValue rightCopy = CopyOf(right);
  temporary += rightCopy;
  ScriptValue_FreeToUndefined(&rightCopy);
  return Deliver(result, temporary);
}

ScriptValue* ScriptValue_IntAdd(ScriptValue* result, int32_t left, const ScriptValue* right) {
  // Starting from a real sends the addition through the real case whatever the right kind is: 5
  // plus an int32 3 gives the real 8.0, and 5 plus the string "12" gives 17.0.
  ScriptValue temporary = Real(static_cast<double>(left));
  ScriptValue rightCopy = CopyOf(right);
  temporary += rightCopy;
  ScriptValue_FreeToUndefined(&rightCopy);
  return Deliver(result, temporary);
}

// Adds the constant directly instead of going through operator+=, and differs from it for kinds
// without arithmetic: an array comes back as a counted copy with no error, where
// ScriptValue_SubInt would raise the "-=" one.
ScriptValue* ScriptValue_AddInt(ScriptValue* result, const ScriptValue* left, int32_t right) {
  ScriptValue temporary = CopyOf(left);
  switch (temporary.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      temporary.real = static_cast<double>(right) + temporary.real;
      break;
    case VALUE_STRING:
      VM_RuntimeError("unable to add a number to string");
      break;
    case VALUE_INT32:
      temporary.i32 = WrapAdd32(temporary.i32, right);
      break;
    case VALUE_INT64:
      temporary.i64 = WrapAdd64(temporary.i64, right);
      break;
    default:
      break;
  }
  return Deliver(result, temporary);
}

ScriptValue* ScriptValue_Sub(ScriptValue* result, const ScriptValue* left, const ScriptValue* right) {
  return Subtract(result, left, right);
}

ScriptValue* ScriptValue_SubInt(ScriptValue* result, const ScriptValue* left, int32_t right) {
  // A double represents each int32 exactly, so reading the constant back as an integer for an
  // int32 or int64 left loses nothing. It holds no reference and needs no release.
  const ScriptValue constant = Real(static_cast<double>(right));
  return Subtract(result, left, &constant);
}

// The left kind still decides: an int32 or int64 left reads this real as an integer of its own
// width, so the product stays an integer.
ScriptValue* ScriptValue_MulReal(ScriptValue* result, const ScriptValue* left, double right) {
  const ScriptValue constant = Real(right);
  return Multiply(result, left, &constant);
}

ScriptValue* ScriptValue_MulInt(ScriptValue* result, const ScriptValue* left, int32_t right) {
  const ScriptValue constant = Real(static_cast<double>(right));
  return Multiply(result, left, &constant);
}
