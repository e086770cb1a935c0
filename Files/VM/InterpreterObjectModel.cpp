// The object model's forms of the operators: add, the other binary operators, comparison and unary.

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>

#include "Files/Code/Array.h"
#include "Files/Code/Code.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/RuntimeErrorExit.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Debug/Profiler.h"
#include "Files/Extension/Extension.h"
#include "Files/Object/Object.h"
#include "Files/Object/WithIterator.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Files/Script/Script.h"
#include "Files/Support/MessageBox.h"
#include "Files/VM/InterpreterInternal.h"
#include "Files/VM/VM.h"
#include "Files/VM/VMState.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/Comparisons.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"
#include "Platform/MemoryManager.h"

using namespace vm_detail;

namespace vm_detail {

// Both operands are popped into values this function owns, the right one from the top of the stack
// and the left one from just above it in memory. They are then converted and either joined as text
// or added as numbers. Once both pops succeed, every path frees the operands and pushes exactly
// one value at sp + n1 + n2, so the stack keeps its shape even after an exception is raised.
uint8_t* DoAddObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  // Form 1 runs ToPrimitive and may concatenate. Any other form goes straight to numbers, so the
  // strings "1" and "2" give "12" in the full form and 3 in the other.
  const bool full = ((word >> 8) & 0xF) == 1;
  ScriptValue right{}, left{};
  right.kind = left.kind = VALUE_UNDEFINED;
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  // The left entry's flags, but never an ownership mark: the sum owns its own text.
  const uint32_t flags = t2 == VM_VAR ? left.flags & ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer) : 0;
  // These are freed at the end whichever path was taken, so each needs a valid kind before the
  // first step that can fail.
  ScriptValue a{}, b{}, sum{};
  a.kind = b.kind = sum.kind = VALUE_UNDEFINED;
  bool done = false;
  // The left operand is tested first, so when both are unset only the left one's error is raised.
  if (left.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(full ? "could not find variable before '+' operator" : "could not find variable before '+'");
  } else if (right.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(full ? "could not find variable after '+' operator" : "could not find variable after '+'");
  } else {
    int code = 0;
    if (full) {
      // ECMAScript lets ToPrimitive run script methods, so the left operand must be converted
      // before the right one. Code 0 means success and code 1 raises the TypeError here. Any other
      // code skips the remaining work without raising a second error.
      code = F_JS_ToPrimitive(&a, &left, -1);
      if (code == 1) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
      if (code == 0) {
        code = F_JS_ToPrimitive(&b, &right, -1);
        if (code == 1) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
      }
    } else {
      // The operands pass through unconverted in this form. Since a and b are freed below as well
      // as left and right, they take references of their own.
      ScriptValue_Install(&a, ScriptValue_TakeReference(left));
      ScriptValue_Install(&b, ScriptValue_TakeReference(right));
    }
    // One string is enough to choose concatenation: 1 + "2" gives "12". The test has to follow
    // ToPrimitive, because an object may turn into a string there.
    if (code == 0 && full && (a.Kind() == VALUE_STRING || b.Kind() == VALUE_STRING)) {
      ScriptValue ta{}, tb{};
      ta.kind = tb.kind = VALUE_UNDEFINED;
      if (JS_ToString(&ta, &a) == 0 && JS_ToString(&tb, &b) == 0 && ta.Kind() == VALUE_STRING &&
          tb.Kind() == VALUE_STRING) {
        const char* const x = ScriptValue_GetStringText(&ta);
        const char* const y = ScriptValue_GetStringText(&tb);
        // A null text counts as empty, and each text is read as a C string, up to its first zero
        // byte.
        ScriptValue_SetString(&sum, (std::string(x ? x : "") + (y ? y : "")).c_str());
        done = true;
      }
      ScriptValue_Free(&ta);
      ScriptValue_Free(&tb);
    } else if (code == 0) {
      ScriptValue x{}, y{};
      x.kind = y.kind = VALUE_REAL;
      // NaN is the starting value, so a conversion that leaves its output unwritten yields NaN
      // rather than 0.
      x.real = y.real = std::nan("");
      code = JS_ToNumber(&x, &a);
      if (code == 1) {
        JS_ThrowTypeError(full ? "Could not convert left-hand-side of add operator to a number"
                               : "Could not convert left-hand-side of add operator to a number # 2");
      }
      if (code == 0) {
        code = JS_ToNumber(&y, &b);
        if (code == 1) {
          JS_ThrowTypeError(full ? "Could not convert right-hand-side of add operator to a number"
                                 : "Could not convert right-hand-side of add operator to a number # 2");
        }
      }
      if (code == 0) {
        sum.kind = VALUE_REAL;
        sum.real = x.real + y.real;
        done = true;
      }
    }
  }
  ScriptValue_Free(&a);
  ScriptValue_Free(&b);
  ScriptValue_Free(&left);
  ScriptValue_Free(&right);
  // After any failure the payload is cleared and the kind set to undefined, so the push below has
  // a complete value to write.
  if (!done) {
    ScriptValue_Free(&sum);
    sum.i64 = 0;
    sum.kind = VALUE_UNDEFINED;
  }
  // This is set last, for success and failure alike, so even an undefined result carries the left
  // variable's remaining flags.
  sum.flags = flags;
  return PushValue(sp + n1 + n2, sum);
}

}  // namespace vm_detail

namespace {

// ---- The object model's other operators ----

struct OperatorTexts {
  // The two unset texts are raised as ReferenceError, the two fail texts as TypeError when a
  // conversion returns 1.
  const char* unsetLeft;
  const char* unsetRight;
  const char* failLeft;
  const char* failRight;
};

// The tables are function statics, so the returned pointer stays valid and the caller may keep a
// reference to it. The result is never null: an operator without a case of its own gets the '>>'
// texts, so a new operator needs its own entry here.
const OperatorTexts* BinaryTexts(uint32_t op) {
  static const OperatorTexts sub{"could not find variable before '-'", "could not find variable after '-'",
                                 "Could not convert left-hand-side of subtraction operator to a number",
                                 "Could not convert right-hand-side of subtraction operator to a number"};
  static const OperatorTexts mul{"could not find lhs variable on multiply", "could not find lhs variable on multiply",
                                 "Could not convert left-hand-side of '*' operator to a number",
                                 "Could not convert right-hand-side of '*' operator to a number"};
  static const OperatorTexts div{"could not find lhs variable on div", "could not find lhs variable on div",
                                 "Could not convert left-hand-side of '/' operator to a number",
                                 "Could not convert right-hand-side of '/' operator to a number"};
  static const OperatorTexts mod{"could not find lhs variable on mod", "could not find lhs variable on mod",
                                 "Could not convert left-hand-side of '%' operator to a number",
                                 "Could not convert right-hand-side of '%' operator to a number"};
  static const OperatorTexts andOp{"could not find variable before '&'", "could not find variable after '&'",
                                   "Could not convert left-hand-side of '&' operator to a number",
                                   "Could not convert right-hand-side of '&' operator to a number"};
  static const OperatorTexts orOp{"could not find variable before '|'", "could not find variable after '|'",
                                  "DoOr - could not convert lhs expr to a number",
                                  "DoOr - could not convert rhs expr to a number"};
  static const OperatorTexts xorOp{"could not find variable before '^'", "could not find variable after '^'",
                                   "DoXor - could not convert lhs expr to a number",
                                   "DoXor - could not convert rhs expr to a number"};
  static const OperatorTexts shl{"could not find variable before '<<'", "could not find variable after '<<'",
                                 "Could not convert left-hand-side of '<<' operator to a number",
                                 "Could not convert right-hand-side of '<<' operator to a number"};
  static const OperatorTexts shr{"could not find variable before '>>'", "could not find variable after '>>'",
                                 "Could not convert left-hand-side of '>>' operator to a number",
                                 "Could not convert right-hand-side of '>>' operator to a number"};
  switch (op) {
    case VMOP_SUB:
      return &sub;
    case VMOP_MUL:
      return &mul;
    case VMOP_DIV:
      return &div;
    case VMOP_MOD:
      return &mod;
    case VMOP_AND:
      return &andOp;
    case VMOP_OR:
      return &orOp;
    case VMOP_XOR:
      return &xorOp;
    case VMOP_SHL:
      return &shl;
    default:
      return &shr;
  }
}

// ECMAScript's remainder: NaN for a NaN, an infinite dividend or a zero divisor; the dividend
// for an infinite divisor or a zero dividend.
double ModNumber(double x, double y) {
  if (std::isnan(x) || std::isnan(y) || std::isinf(x) || y == 0) return std::nan("");
  // A zero dividend is returned as it is, which keeps the sign of -0.
  if (std::isinf(y) || x == 0) return x;
  // The result of fmod takes the dividend's sign: -5 and 3 give -2, and 5.5 and 2 give 1.5.
  return std::fmod(x, y);
}

// Payload, flags and kind are all set, so the value can be freed or pushed even if nothing is
// written to it afterwards.
ScriptValue UndefinedValue() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

}  // namespace

namespace vm_detail {

// Sub, mul, div and mod on ToNumber; and, or, xor, shl and shr on ToInt32 (shr with bit 15 on
// ToUint32). An unset operand raises ReferenceError, a failed conversion TypeError; the operands
// are consumed and undefined stands in for the result, as in the add forms.
uint8_t* DoBinaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  // The instruction word holds the operator in bits 24 to 28, the right operand's type in bits 16
  // to 19 and the left one's in bits 20 to 23. The right operand is on top of the stack.
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  ScriptValue right = UndefinedValue(), left = UndefinedValue();
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  // Only a left operand that was a variable passes flags on. The ownership marks are removed
  // because the result is a plain number or undefined and owns nothing.
  const uint32_t flags = t2 == VM_VAR ? left.flags & ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer) : 0;
  const OperatorTexts& texts = *BinaryTexts(op);
  const bool logical = op == VMOP_SHR && (word & 0x8000) != 0;
  const bool integer = op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR || op == VMOP_SHL || op == VMOP_SHR;
  // One conversion serves both operands, chosen by the operator. For -1, ToInt32 keeps -1 while
  // ToUint32 gives 4294967295, which is what makes the logical shift fill with zeros.
  const auto convert = [&](ScriptValue* out, const ScriptValue* in) {
    out->kind = VALUE_REAL;
    out->real = std::nan("");
    if (logical) return JS_ToUint32(out, in);
    if (integer) return JS_ToInt32(out, in);
    return JS_ToNumber(out, in);
  };
  ScriptValue result = UndefinedValue();
  if (left.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(texts.unsetLeft);
  } else if (right.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(texts.unsetRight);
  } else {
    ScriptValue x{}, y{};
    // The right operand is converted only when the left one succeeded, so at most one TypeError is
    // raised here.
    int code = convert(&x, &left);
    if (code == 1) JS_ThrowTypeError(texts.failLeft);
    if (code == 0) {
      code = convert(&y, &right);
      if (code == 1) JS_ThrowTypeError(texts.failRight);
    }
    if (code == 0) {
      const double a = x.real, b = y.real;
      // A ToUint32 result can exceed the int32 range, where this cast would be undefined, so the
      // logical shift leaves ia at 0 and works from a instead.
      const int32_t ia = integer && !logical ? static_cast<int32_t>(a) : 0;
      // The step through int64_t keeps the cast defined when b came from ToUint32: 4294967295 fits
      // there and then narrows to -1, the same low 32 bits.
      const int32_t ib = integer ? static_cast<int32_t>(static_cast<int64_t>(b)) : 0;
      // Just the low five bits count, as in ECMAScript: a shift by 33 moves one place and a shift
      // by -1 moves 31.
      const uint32_t shift = static_cast<uint32_t>(ib) & 31;
      double r = 0;
      switch (op) {
        case VMOP_SUB:
          r = a - b;
          break;
        case VMOP_MUL:
          r = a * b;
          break;
        case VMOP_DIV:
          // This is floating-point division, so a zero divisor gives an infinity or NaN and raises
          // no error.
          r = a / b;
          break;
        case VMOP_MOD:
          r = ModNumber(a, b);
          break;
        case VMOP_AND:
          r = ia & ib;
          break;
        case VMOP_OR:
          r = ia | ib;
          break;
        case VMOP_XOR:
          r = ia ^ ib;
          break;
        case VMOP_SHL:
          // The shift is done unsigned so that moving bits into or past the sign is well defined:
          // 1 << 31 gives -2147483648.
          r = static_cast<int32_t>(static_cast<uint32_t>(ia) << shift);
          break;
        default:
          // For -1 shifted by 28, the logical form computes 4294967295 >> 28 = 15, while the
          // arithmetic form stays at -1.
          r = logical ? static_cast<double>(static_cast<uint32_t>(a) >> shift) : static_cast<double>(ia >> shift);
          break;
      }
      result.kind = VALUE_REAL;
      result.real = r;
    }
  }
  ScriptValue_Free(&left);
  ScriptValue_Free(&right);
  result.flags = flags;
  return PushValue(sp + n1 + n2, result);
}

// The comparisons 7 to 15: relational (7, 10 left < right; 8, 9 right < left; 9 and 10 true when
// the comparison is false, an undefined outcome false for all four), "in" (11), loose equality
// (12, 13 negated) and strict equality (14, 15 negated). Pushes a 4-byte bool.
uint8_t* DoSetObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  const uint32_t kind = (word >> 8) & 0xF;
  // This is the address just past both operands. They are popped into locals before the answer is
  // stored in the four bytes below it, so overwriting their space loses nothing.
  uint8_t* const base = sp + n1 + n2;
  ScriptValue right = UndefinedValue(), left = UndefinedValue();
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  // False is the answer after every raised error, for the negated kinds 13 and 15 too.
  bool answer = false;
  const bool leftUnset = left.Kind() == VALUE_UNSET, rightUnset = right.Kind() == VALUE_UNSET;
  if (kind <= 10) {
    if (leftUnset || rightUnset) {
      JS_ThrowReferenceError("could not find lhs variable on assignment");
    } else {
      ScriptValue outcome = UndefinedValue();
      // Kinds 8 and 9 ask whether right < left: 8 is left > right, and 9 is its negation, left <=
      // right. The last argument is ECMAScript's LeftFirst. It is false when the operands are
      // swapped, so the script's left operand is still converted first.
      const bool swapped = kind == 8 || kind == 9;
      const int code = swapped ? JS_AbstractRelationalComparison(&outcome, &right, &left, false)
                               : JS_AbstractRelationalComparison(&outcome, &left, &right, true);
      // Comparing with NaN gives an undefined outcome, so the answer stays false. Without the kind
      // test, NaN <= 1 would come out true as the negation of 1 < NaN.
      if (code == 0 && outcome.Kind() == VALUE_REAL) {
        answer = (kind == 7 || kind == 8) ? outcome.real != 0 : outcome.real == 0;
      }
    }
  } else if (kind == 11) {
    if (leftUnset || rightUnset) {
      JS_ThrowReferenceError(leftUnset ? "could not find variable before 'in'" : "could not find variable after 'in'");
    } else if (right.Kind() != VALUE_OBJECT || right.obj == nullptr) {
      JS_ThrowTypeError("right-hand side of in operator must be an object");
    } else {
      ScriptValue name = UndefinedValue();
      const int code = JS_ToString(&name, &left);
      // A code other than 0 and 1 adds no error here and leaves the answer false.
      if (code == 1 || (code == 0 && name.Kind() != VALUE_STRING)) {
        JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
      } else if (code == 0) {
        ScriptValue found;
        // Unset marks "not found". A property that exists but holds undefined changes the kind and
        // therefore counts as present.
        found.kind = VALUE_UNSET;
        const char* const text = ScriptValue_GetStringText(&name);
        JS_GetProperty(right.obj, &found, text ? text : "");
        answer = found.Kind() != VALUE_UNSET;
      }
      ScriptValue_Free(&name);
    }
  } else if (kind <= 13) {
    if (leftUnset || rightUnset) {
      JS_ThrowReferenceError(leftUnset ? "could not find variable before comparison"
                                       : "could not find variable after comparison");
    } else {
      ScriptValue outcome = UndefinedValue();
      // Comparing with (kind == 12) folds in the negation: for two equal operands, kind 12 gives
      // true == true, and kind 13 gives true == false, which is false.
      if (JS_AbstractEqualityComparison(&outcome, &left, &right) == 0) answer = (outcome.real != 0) == (kind == 12);
    }
  } else {
    if (leftUnset || rightUnset) {
      JS_ThrowReferenceError(leftUnset ? "could not find variable before '==='/'!=='"
                                       : "could not find variable after '==='/'!=='");
    } else {
      answer = JS_StrictEquals(&left, &right) == (kind == 14);
    }
  }
  ScriptValue_Free(&left);
  ScriptValue_Free(&right);
  Store<int32_t>(base - 4, answer ? 1 : 0);
  return base - 4;
}

// neg 1 (ToNumber, negated) and 2 (unary plus), not 1 (logical, a 4-byte bool) and 2 (ToInt32,
// complement), conv bit 8 (ToBoolean, a 4-byte bool) and bit 9 (ToNumber).
uint8_t* DoUnaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF;
  const uint32_t form = (word >> 8) & 0xF;
  uint8_t* const base = sp + VM_StackEntrySize(t1);
  ScriptValue value = UndefinedValue();
  if (!PopValue(sp, t1, true, s, &value)) return sp;
  // This choice also fixes the size of the result: a 4-byte bool when true, a full value
  // otherwise. For a conversion with bits 8 and 9 both set, the bool form wins.
  const bool toBool = (op == VMOP_NOT && form == 1) || (op == VMOP_CONV && (form & 1) != 0);
  const char* unset = "could not find lhs variable on conv";
  const char* failed = "DoConv - could not convert expr to a number";
  if (op == VMOP_NEG) {
    unset = form == 1 ? "could not find lhs variable in unary-" : "could not find lhs variable in unary - #2";
    failed = "Unary - could not convert expr to a number";
  } else if (op == VMOP_NOT) {
    unset = form == 1 ? "could not find lhs variable in logical not" : "could not find lhs variable in binary not";
    failed = "Unary ~ could not convert expr to a number";
  }
  ScriptValue result = UndefinedValue();
  bool answer = false;
  // With a bool form an unset operand leaves false on the stack, and the inversion for logical not
  // is skipped. With the other forms it leaves undefined.
  if (value.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(unset);
  } else if (toBool) {
    answer = JS_ToBoolean(&value);
    if (op == VMOP_NOT) answer = !answer;
  } else {
    ScriptValue number{};
    number.kind = VALUE_REAL;
    number.real = std::nan("");
    // The complement needs a 32-bit integer, while negation, unary plus and conversion keep the
    // full number.
    const int code = op == VMOP_NOT ? JS_ToInt32(&number, &value) : JS_ToNumber(&number, &value);
    if (code == 1) JS_ThrowTypeError(failed);
    if (code == 0) {
      result.kind = VALUE_REAL;
      result.real = number.real;
      // Form 2 of neg skips the sign change, so unary plus is just the ToNumber result. Negating 0
      // gives -0.
      if (op == VMOP_NEG && form == 1) result.real = -number.real;
      // ToInt32 has already brought the number into range, so the cast is exact: 5 becomes -6.
      if (op == VMOP_NOT) result.real = ~static_cast<int32_t>(number.real);
    }
  }
  ScriptValue_Free(&value);
  if (toBool) {
    Store<int32_t>(base - 4, answer ? 1 : 0);
    return base - 4;
  }
  return PushValue(base, result);
}

}  // namespace vm_detail
