// The value instructions' operands and operators: binary, set (comparison), unary and conversion.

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

namespace {

// ---- Operands of the value instructions ----

enum NumType : int { N_REAL = 0, N_INT32 = 2, N_INT64 = 3, N_BOOL = 4, N_STRING = 6, N_UNDEF = 15, N_BAD = -1 };

// A decoded operand, where t tells which field is live: d for a real, l for the integers and bool,
// s for a string. The string is borrowed from the stack entry without a new reference, so the
// entry must not be released while a Num still points at it.
struct Num {
  int t = N_BAD;
  double d = 0;
  int64_t l = 0;
  SharedString* s = nullptr;
};

// Indexed by the five-bit operator field of the instruction word. Its 32 entries cover every value
// that field can take, so the lookup needs no range check.
const char* const kOpName[32] = {"Push",  "Push",   "Push",    "Push",   "Push",  "Pop",   "DoDup", "DoConv",
                                 "DoMul", "DoDiv",  "DoRem",   "DoMod",  "DoAdd", "DoSub", "DoAnd", "DoOr",
                                 "DoXor", "DoNeg",  "DoNot",   "DoShl",  "DoShr", "DoSet", "b",     "bt",
                                 "bf",    "DoCall", "pushenv", "popenv", "ret",   "exit",  "popz",  "break"};

// The error of an operand whose kind the operator cannot take: the handler, the side and what
// was wrong. Multiplication names a malformed operand in its own words and counts an array on
// side 2 as one; a left shift names no side 1.
void KindError(ExecState* s, uint32_t op, int side, const char* what) {
  // The texts are compared by content, so changing the wording of "Malformed variable" or "illegal
  // array use" in ReadNum without changing it here would switch this replacement off.
  if (op == VMOP_MUL &&
      (!std::strcmp(what, "Malformed variable") || (side == 2 && !std::strcmp(what, "illegal array use")))) {
    what = "Variable is malformed";
  }
  if (op == VMOP_SHL && side == 1) {
    ExecError(s, "DoShl :: %s", what);
    return;
  }
  ExecError(s, "%s :%d: %s", kOpName[op], side, what);
}

// Reads an entry of a type; a variable is normalised by its kind. forSet: references (array,
// pointer, object) compare by their whole payload, undefined is its own type.
bool ReadNum(const uint8_t* at, uint32_t type, int side, uint32_t op, ExecState* s, bool forSet, Num* n) {
  // False means the error has already been reported and the caller should just stop. True does not
  // promise a usable operand, since t may still be N_BAD.
  switch (type) {
    case VM_REAL:
      n->t = N_REAL;
      n->d = Load<double>(at);
      return true;
    case VM_INT32:
      n->t = N_INT32;
      n->l = Load<int32_t>(at);
      return true;
    case VM_INT64:
      n->t = N_INT64;
      n->l = Load<int64_t>(at);
      return true;
    case VM_BOOL:
      n->t = N_BOOL;
      // Any nonzero entry becomes 1. Exclusive or and the comparisons rely on this, because they
      // compare or subtract the two numbers directly.
      n->l = Load<int32_t>(at) != 0;
      return true;
    case VM_STRING:
    case VM_DEBUGSTRING:
      n->t = N_STRING;
      n->s = Load<SharedString*>(at);
      return true;
    case VM_VAR:
      break;
    default:
      // A type without a case, such as VM_FLOAT, is not reported here. N_BAD matches none of the
      // pair codes, so Compute ends in its execution error and DoSet treats the operands as
      // unequal.
      n->t = N_BAD;
      return true;
  }
  const ScriptValue value = LoadValue(at);
  const ScriptValue* const v = &value;
  switch (v->Kind()) {
    // A boolean held in a variable keeps its number in real, so it is handled as a real from here
    // on. N_BOOL comes only from typed bool entries.
    case VALUE_REAL:
    case VALUE_BOOL:
      n->t = N_REAL;
      n->d = v->real;
      return true;
    case VALUE_STRING:
      n->t = N_STRING;
      n->s = v->str;
      return true;
    case VALUE_INT32:
      n->t = N_INT32;
      n->l = v->i32;
      return true;
    case VALUE_INT64:
      n->t = N_INT64;
      n->l = v->i64;
      return true;
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_OBJECT:
      if (forSet) {
        n->t = N_INT64;
        n->l = v->i64;
        return true;
      }
      KindError(s, op, side, v->Kind() == VALUE_ARRAY ? "illegal array use" : "illegal pointer use");
      return false;
    case VALUE_UNDEFINED:
      if (forSet) {
        // N_UNDEF is 15, so two undefined operands form the pair 0xFF, which DoSet treats as
        // equal. Undefined against another kind falls to its default case and is unequal.
        n->t = N_UNDEF;
        n->l = 0;
        return true;
      }
      KindError(s, op, side, "undefined value");
      return false;
    default:
      KindError(s, op, side, "Malformed variable");
      return false;
  }
}

}  // namespace

namespace vm_detail {

// Releases what an operand entry holds.
void ReleaseEntry(uint8_t* at, uint32_t type) {
  // Call this once per entry and only after the result has been computed, because the decoded
  // operands borrow their strings from here. Numeric entries hold no reference and need nothing.
  if (type == VM_VAR) {
    ReleaseValueAt(at);
  } else if (type == VM_STRING || type == VM_DEBUGSTRING) {
    if (SharedString* str = Load<SharedString*>(at)) str->Release();
  }
}

}  // namespace vm_detail

namespace {

// An int64 beyond 2^53 may be rounded here, so a mixed pair of int64 and real has double precision
// only.
inline double AsReal(const Num& n) { return n.t == N_REAL ? n.d : static_cast<double>(n.l); }
// Reals go through a helper because C++ leaves a plain cast undefined when the value does not fit
// the integer type.
inline int64_t AsInt64(const Num& n) { return n.t == N_REAL ? Real_TruncateToInt64(n.d) : n.l; }
inline int32_t AsInt32(const Num& n) { return n.t == N_REAL ? Real_TruncateToInt32(n.d) : static_cast<int32_t>(n.l); }
// Booleans are left out on purpose: operators that accept them test for their pair codes before
// they test this.
inline bool IsNumber(const Num& n) { return n.t == N_REAL || n.t == N_INT32 || n.t == N_INT64; }

}  // namespace

namespace vm_detail {

SharedString* NewString(const char* text) { return SharedString_Create(text ? text : ""); }
}  // namespace vm_detail

namespace {

SharedString* NewStringOf(std::string text) { return SharedString_Create(text.c_str()); }

// The left text followed by the right one in a new string: one block of the known lengths, each
// text copied once (a loop that builds a text by adding to it copies the whole text every turn).
// The right text goes after the left string's stored length. Null when the memory manager has
// no block that long.
SharedString* JoinStrings(const SharedString* left, const SharedString* right) {
  // A null string, a null text and a length of zero or less all count as empty, so either side may
  // be missing.
  const size_t leftLength = left && left->text && left->length > 0 ? static_cast<size_t>(left->length) : 0;
  const size_t rightLength = right && right->text && right->length > 0 ? static_cast<size_t>(right->length) : 0;
  SharedString* const joined = SharedString_WithCapacity(leftLength + rightLength);
  // Compute turns this null into the operator's execution error, with both operands still
  // untouched on the stack.
  if (!joined) return nullptr;
  if (leftLength) std::memcpy(joined->text, left->text, leftLength);
  if (rightLength) std::memcpy(joined->text + leftLength, right->text, rightLength);
  return joined;
}

// Unlike a Num, a Result owns its string: the reference made by Compute passes to the stack entry
// that PlaceResult writes.
struct Result {
  int t = N_BAD;  // N_REAL, N_INT32, N_INT64, N_BOOL or N_STRING
  double d = 0;
  int64_t l = 0;
  SharedString* s = nullptr;
};

// Keeps the low 32 bits: 2147483648 becomes -2147483648.
int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The integer result of a pair: int32 for int32 with int32, else int64.
Result IntResult(const Num& a, const Num& b, int64_t value) {
  Result r;
  // Callers compute in 64 bits and the width is settled here. 2147483647 + 1 wraps to -2147483648
  // for two int32 operands, but stays 2147483648 if either one is an int64.
  if (a.t == N_INT32 && b.t == N_INT32) {
    r.t = N_INT32;
    r.l = Wrap32(value);
  } else {
    r.t = N_INT64;
    r.l = value;
  }
  return r;
}
Result RealResult(double d) {
  Result r;
  r.t = N_REAL;
  r.d = d;
  return r;
}

// Signed overflow is undefined in C++, so this and the next two functions calculate unsigned and
// convert back, which wraps around.
int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
// The smallest int64 divided by -1 has no int64 result and can trap, so -1 is handled as a
// wrapping negation. Zero is not handled, so callers must reject it first.
int64_t SafeDiv(int64_t a, int64_t b) { return b == -1 ? WrapSub(0, a) : a / b; }
// Any remainder by -1 is 0. Answering directly avoids the same overflow for the smallest int64.
int64_t SafeRem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
// The negation is done in 64 bits and then wrapped, so -2147483648 divided by -1 gives -2147483648
// again.
int32_t SafeDiv32(int32_t a, int32_t b) { return b == -1 ? Wrap32(-static_cast<int64_t>(a)) : a / b; }

int64_t Shift64(int64_t value, int64_t count, bool left) {
  // C++ does not define a shift by the full width or more. Such counts give the limit instead: 0,
  // or -1 for a negative value shifted right.
  if (count >= 64) return left ? 0 : (value < 0 ? -1 : 0);
  if (count < 0) count = 0;
  return left ? static_cast<int64_t>(static_cast<uint64_t>(value) << count) : value >> count;
}
int32_t Shift32(int32_t value, int64_t count, bool left) {
  // The count wraps here instead of saturating: shifting an int32 by 32 leaves it unchanged,
  // whereas Shift64 with a count of 64 gives 0 or the sign.
  count &= 31;
  return left ? static_cast<int32_t>(static_cast<uint32_t>(value) << count) : value >> count;
}

std::string Repeat(const SharedString* str, int32_t times) {
  std::string out;
  const char* text = str && str->text ? str->text : "";
  // Returning here for zero or negative counts also makes the conversion of times to size_t below
  // valid.
  if (times <= 0 || !*text) return out;
  // Doubled a piece at a time: a long repetition of a short text costs a few copies.
  out.reserve(std::strlen(text) * static_cast<size_t>(times));
  out = text;
  // This is taken before the loop, because out.size() changes with every doubling.
  const size_t total = out.size() * static_cast<size_t>(times);
  while (out.size() * 2 <= total) out.append(out);
  // Adds what the doubling could not. For "ab" repeated 5 times the total is 10: the text grows
  // from 2 to 4 to 8, a further doubling would pass 10, and the first 2 characters complete it.
  out.append(out, 0, total - out.size());
  return out;
}

// The longest text a string repetition makes (bytes).
constexpr size_t kMaxRepetition = size_t{1} << 24;

// Computes a two-operand classic operator; false after reporting its error.
// The error of a string operand the operator does not take: which side, and whether the string
// came as a value (var) or as a typed .s entry, decides the text per operator.
void StringError(ExecState* s, uint32_t op, const Num& a, const Num& b, bool varRight, bool varLeft) {
  const char* const name = kOpName[op];
  const bool right = b.t == N_STRING, left = a.t == N_STRING;
  // Side 1 is the right operand and side 2 the left, matching the order in which they lie on the
  // stack. If it stays empty the message shows "::" instead of ":1:" or ":2:".
  const char* side = "";
  switch (op) {
    case VMOP_DIV:
    case VMOP_REM:
    case VMOP_MOD:
      side = right && varRight ? "1" : "";
      break;
    case VMOP_AND:
      side = right && varRight ? "1" : left && varLeft ? "2" : "";
      break;
    case VMOP_OR:
      side = right ? (varRight ? "1" : "") : "2";
      break;
    case VMOP_XOR:
    case VMOP_SHR:
      side = right ? "1" : "2";
      break;
    case VMOP_SHL:
      side = right ? "" : "2";
      break;
    default:
      break;
  }
  ExecError(s, "%s :%s: Execution Engine - Cannot operate on string type", name, side);
}

// On success the result is in *r. On false the error has been reported and *r is unchanged. The
// operands are not released in either case, which is left to the caller. Inside the switch, a
// break means "pair not handled" and leads to the shared error at the end, while cases with their
// own message return false directly.
bool Compute(uint32_t op, uint32_t word, const Num& a, const Num& b, ExecState* s, Result* r, bool varRight,
             bool varLeft) {
  // Reads as two hex digits, the left kind and then the right: 0x26 is an int32 with a string,
  // 0x20 an int32 with a real.
  const int pair = a.t * 16 + b.t;
  const char* name = kOpName[op];
  const bool numbers = IsNumber(a) && IsNumber(b);
  const bool anyReal = a.t == N_REAL || b.t == N_REAL;
  switch (op) {
    case VMOP_ADD:
      if (pair == 0x66) {
        // A text longer than a string can hold is not made: the operator's error.
        SharedString* const joined = JoinStrings(a.s, b.s);
        if (!joined) break;
        *r = Result();
        r->t = N_STRING;
        r->s = joined;
        return true;
      }
      // Adding numbers shares the code below with subtraction and multiplication. A string paired
      // with a number also arrives here and is stopped by the numbers test.
      [[fallthrough]];
    case VMOP_SUB:
    case VMOP_MUL:
      // The count must be the left operand and a real or an int32: 3 * "ab" gives "ababab", while
      // "ab" * 3 is an execution error.
      if (op == VMOP_MUL && (pair == 0x06 || pair == 0x26)) {
        // A repetition longer than any text the engine keeps is not made: the operator's error.
        const int32_t times = a.t == N_REAL ? Real_TruncateToInt32(a.d) : static_cast<int32_t>(a.l);
        const size_t length = b.s && b.s->text ? std::strlen(b.s->text) : 0;
        // A count of zero or less, or an empty text, succeeds with an empty string. Testing the
        // count first keeps a negative one out of the size_t product.
        if (times <= 0 || length == 0 || length * static_cast<size_t>(times) <= kMaxRepetition) {
          *r = Result();
          r->t = N_STRING;
          r->s = NewStringOf(Repeat(b.s, times));
          return true;
        }
        break;
      }
      if (!numbers) break;
      // A single real operand makes the whole calculation double. Two integers stay integers and
      // wrap on overflow.
      if (anyReal) {
        const double x = AsReal(a), y = AsReal(b);
        *r = RealResult(op == VMOP_ADD ? x + y : op == VMOP_SUB ? x - y : x * y);
      } else {
        *r = IntResult(a, b,
                       op == VMOP_ADD   ? WrapAdd(a.l, b.l)
                       : op == VMOP_SUB ? WrapSub(a.l, b.l)
                                        : WrapMul(a.l, b.l));
      }
      return true;
    case VMOP_DIV:
      if (!numbers) break;
      // This comes before the zero test, so a division with a real on either side gives an
      // infinity or NaN for a zero divisor. Only two integers can raise the divide error.
      if (anyReal) {
        *r = RealResult(AsReal(a) / AsReal(b));
        return true;
      }
      if (b.l == 0) {
        ExecError(s, "DoDiv :: Divide by zero");
        return false;
      }
      *r =
          IntResult(a, b,
                    (a.t == N_INT32 && b.t == N_INT32) ? SafeDiv32(static_cast<int32_t>(a.l), static_cast<int32_t>(b.l))
                                                       : SafeDiv(a.l, b.l));
      return true;
    case VMOP_REM:
      if (!numbers) break;
      // This operator yields the whole quotient, not a remainder. A real divisor is truncated
      // before it is used, so one such as 0.5 becomes 0 and must be refused here, before SafeDiv
      // would divide by it.
      if ((b.t == N_REAL && Real_TruncateToInt32(std::fabs(b.d)) == 0) || (b.t != N_REAL && b.l == 0)) {
        ExecError(s, "DoRem :: Divide by zero");
        return false;
      }
      // An int32 over a real is divided in 32 bits: 7 and 2.9 become 7 / 2, giving the real 3. The
      // other mixed pairs are truncated to 64 bits.
      if (pair == 0x20) {
        *r = RealResult(SafeDiv32(static_cast<int32_t>(a.l), Real_TruncateToInt32(b.d)));
      } else if (anyReal) {
        *r = RealResult(static_cast<double>(SafeDiv(AsInt64(a), AsInt64(b))));
      } else {
        *r = IntResult(a, b, SafeDiv(a.l, b.l));
      }
      return true;
    case VMOP_MOD:
      if (!numbers) break;
      // A real divisor smaller in size than 1e-10 counts as zero. Unlike plain division, this
      // operator reports the error for reals as well.
      if ((b.t == N_REAL && std::fabs(b.d) < 1e-10) || (b.t != N_REAL && b.l == 0)) {
        ExecError(s, "DoMod :: Divide by zero");
        return false;
      }
      // The sign follows the dividend in both branches: -7 and 3 give -1. With a real the fraction
      // is kept, so 7.5 and 2 give 1.5.
      if (anyReal) {
        *r = RealResult(std::fmod(AsReal(a), AsReal(b)));
      } else {
        *r = IntResult(a, b, SafeRem(a.l, b.l));
      }
      return true;
    case VMOP_AND:
    case VMOP_OR:
    case VMOP_XOR: {
      if (pair == 0x44) {
        *r = Result();
        r->t = N_BOOL;
        // Because ReadNum reduces booleans to 0 or 1, plain inequality serves as exclusive or.
        r->l = op == VMOP_AND ? (a.l && b.l) : op == VMOP_OR ? (a.l || b.l) : (a.l != b.l);
        return true;
      }
      // A typed bool with a real works on the bits and gives a real: true with 3.0 gives 1 for
      // and, 3 for or. Exclusive or does not take this pair and ends in the shared error, as does
      // a bool with an integer.
      if ((pair == 0x04 || pair == 0x40) && op != VMOP_XOR) {
        const int64_t x = a.t == N_BOOL ? a.l : AsInt64(a), y = b.t == N_BOOL ? b.l : AsInt64(b);
        *r = RealResult(static_cast<double>(op == VMOP_AND ? (x & y) : (x | y)));
        return true;
      }
      if (!numbers) break;
      const int64_t x = AsInt64(a), y = AsInt64(b);
      // Reals have lost their fraction by now, so 5.7 | 2 is calculated as 5 | 2 = 7 and returned
      // as a real.
      const int64_t v = op == VMOP_AND ? (x & y) : op == VMOP_OR ? (x | y) : (x ^ y);
      *r = anyReal ? RealResult(static_cast<double>(v)) : IntResult(a, b, v);
      return true;
    }
    case VMOP_SHL:
    case VMOP_SHR: {
      if (!numbers) break;
      const bool left = op == VMOP_SHL;
      const bool clearSign = !left && (word & 0x8000);
      // An int32 on the left with an int32 or real count is shifted in 32 bits. Every other
      // numeric pair uses the 64-bit path below.
      if (pair == 0x22 || pair == 0x20) {
        int32_t v = Shift32(static_cast<int32_t>(a.l), pair == 0x22 ? b.l : AsInt64(b), left);
        if (clearSign) v &= 0x7FFFFFFF;
        if (pair == 0x22) {
          *r = IntResult(a, b, v);
        } else {
          *r = RealResult(left ? static_cast<double>(v) : static_cast<double>(static_cast<uint32_t>(v)));
        }
        return true;
      }
      // The count is cut to 0 to 255, so Shift64 never sees a negative one from here: -1 becomes
      // 255 and gives the limit, 256 becomes 0 and changes nothing.
      int64_t v = Shift64(AsInt64(a), AsInt64(b) & 0xFF, left);
      if (clearSign) v &= INT64_MAX;
      if (anyReal) {
        *r = RealResult(static_cast<double>(v));
      } else {
        *r = Result();
        r->t = N_INT64;
        r->l = v;
      }
      return true;
    }
    default:
      break;
  }
  // Addition takes strings and multiplication repeats them: any other pair of theirs is
  // unhandled.
  if ((a.t == N_STRING || b.t == N_STRING) && op != VMOP_ADD && op != VMOP_MUL) {
    StringError(s, op, a, b, varRight, varLeft);
  } else if (op == VMOP_SUB) {
    ExecError(s, "DoSub:: Execution Error");
  } else {
    ExecError(s, "%s :: Execution Error", name);
  }
  return false;
}

// Writes a result below base: a 16-byte value when either operand was a variable, else an
// entry of the result's own size. Returns the new stack position.
uint8_t* PlaceResult(uint8_t* base, const Result& r, bool asValue, uint32_t flags) {
  if (asValue) {
    ScriptValue v;
    v.flags = flags;
    switch (r.t) {
      case N_REAL:
        v.real = r.d;
        v.kind = VALUE_REAL;
        break;
      case N_INT32:
        // The whole payload is cleared first, because the int32 fills only part of it and the rest
        // would otherwise be indeterminate.
        v.i64 = 0;
        v.i32 = static_cast<int32_t>(r.l);
        v.kind = VALUE_INT32;
        break;
      case N_INT64:
        v.i64 = r.l;
        v.kind = VALUE_INT64;
        break;
      case N_BOOL:
        // A boolean in a variable is stored as a real, which is how ReadNum and DoConv read it
        // back.
        v.real = r.l ? 1.0 : 0.0;
        v.kind = VALUE_BOOL;
        break;
      default:
        // The reference moves into the stack entry, so nobody else may release r.s afterwards.
        v.str = r.s;
        v.kind = VALUE_STRING;
        break;
    }
    return PushValue(base, v);
  }
  switch (r.t) {
    case N_REAL:
      Store<double>(base - 8, r.d);
      return base - 8;
    case N_INT64:
      Store<int64_t>(base - 8, r.l);
      return base - 8;
    case N_STRING:
      Store<SharedString*>(base - 8, r.s);
      return base - 8;
    default:
      // Int32 and bool both use a 4-byte entry.
      Store<int32_t>(base - 4, static_cast<int32_t>(r.l));
      return base - 4;
  }
}

}  // namespace

namespace vm_detail {

uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  // Object model forms are sent away before anything is read, because those functions pop the
  // operands themselves. Add has its own function because it may also concatenate.
  if (op == VMOP_ADD && IsObjectModelForm(op, word)) return DoAddObjectModel(word, sp, s);
  if (IsObjectModelForm(op, word)) return DoBinaryObjectModel(word, sp, s);
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  double x, y;
  uint32_t leftFlags;
  // Shortcut for two reals. They hold no references, so nothing has to be released, and these
  // three operators cannot fail on numbers.
  if ((op == VMOP_ADD || op == VMOP_SUB || op == VMOP_MUL) && ReadRealPair(t1, t2, sp, &x, &y, &leftFlags)) {
    ScriptValue v;
    v.real = RealArithmetic(op, x, y);
    v.flags = leftFlags;
    v.kind = VALUE_REAL;
    return PushValue(sp + n1 + n2, v);
  }
  Num b, a;
  // The right operand is on top and is read first, as side 1. After an error sp is returned
  // unmoved, with both entries still in place.
  if (!ReadNum(sp, t1, 1, op, s, false, &b) || !ReadNum(sp + n1, t2, 2, op, s, false, &a)) return sp;
  Result r;
  if (!Compute(op, word, a, b, s, &r, t1 == VM_VAR, t2 == VM_VAR)) return sp;
  // The flags must be read before the left entry is released. The releases in turn must follow
  // Compute, which reads strings that the entries own.
  const uint32_t flags = t2 == VM_VAR ? LoadValue(sp + n1).flags : 0;
  ReleaseEntry(sp, t1);
  ReleaseEntry(sp + n1, t2);
  return PlaceResult(sp + n1 + n2, r, t1 == VM_VAR || t2 == VM_VAR, flags);
}

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  const uint32_t kind = (word >> 8) & 0xF;
  uint8_t* const base = sp + n1 + n2;
  // Kinds from 7 up are the object model's comparisons. Those below are handled here: 1 to 5 are
  // <, <=, ==, != and >=, and the string branch takes any other as >.
  if (kind >= 7) return DoSetObjectModel(word, sp, s);
  double x, y;
  uint32_t leftFlags;
  if (ReadRealPair(t1, t2, sp, &x, &y, &leftFlags)) {
    Store<int32_t>(base - 4, CompareDifference(kind, x - y) ? 1 : 0);
    return base - 4;
  }
  Num b, a;
  if (!ReadNum(sp, t1, 1, VMOP_SET, s, true, &b) || !ReadNum(sp + n1, t2, 2, VMOP_SET, s, true, &a)) return sp;
  // The same code as in Compute, left kind first, so the mirrored pairs need a case each.
  const int pair = a.t * 16 + b.t;
  bool result = false;
  double d = 0;
  bool numeric = true;
  switch (pair) {
    case 0x00:
    case 0x02:
    case 0x03:
    case 0x20:
    case 0x30:
      d = AsReal(a) - AsReal(b);
      break;
    case 0x23:
    case 0x32:
    case 0x33:
      d = static_cast<double>(WrapSub(a.l, b.l));
      break;
    case 0x22:
    case 0x24:
    case 0x42:
    case 0x44:
      d = Wrap32(a.l - b.l);
      break;
    case 0x04:
    case 0x40:
      // The difference loses its fraction before it is judged: true against 1.5 gives -0.5, which
      // becomes 0 and counts as equal.
      d = Real_TruncateToInt32(AsReal(a) - AsReal(b));
      break;
    case 0x46:
      // The string counts as 1 if it is present and 0 if it is null. Its text is not read.
      d = static_cast<double>(a.l) - (b.s ? 1 : 0);
      break;
    case 0x64:
      d = (a.s ? 1 : 0) - static_cast<double>(b.l);
      break;
    case 0xFF:
      d = 0;
      break;
    default:
      numeric = false;
      break;
  }
  if (numeric) {
    result = CompareDifference(kind, d);
  } else if (pair == 0x66) {
    // Byte order of the texts; a missing text equals an empty one and orders after any other.
    const char* const x = a.s ? a.s->text : nullptr;
    const char* const y = b.s ? b.s->text : nullptr;
    const int c = x && y ? std::strcmp(x, y) : (x && *x) ? -1 : (y && *y) ? 1 : 0;
    result = kind == 1   ? c < 0
             : kind == 2 ? c <= 0
             : kind == 3 ? c == 0
             : kind == 4 ? c != 0
             : kind == 5 ? c >= 0
                         : c > 0;
  } else {
    // Kinds that cannot be compared raise no error. They are simply unequal, so 5 against "5" is
    // true for != and false for the other comparisons.
    result = kind == 4;
  }
  ReleaseEntry(sp, t1);
  ReleaseEntry(sp + n1, t2);
  // The answer overwrites part of the left entry, so it must be written after that entry has been
  // released.
  Store<int32_t>(base - 4, result ? 1 : 0);
  return base - 4;
}

uint8_t* DoUnary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF;
  const bool neg = op == VMOP_NEG;
  if (((word >> 8) & 0xF) != 0) return DoUnaryObjectModel(word, sp, s);
  // The classic forms work in place: the entry keeps its type and size, so the stack pointer comes
  // back unchanged.
  switch (t1) {
    case VM_REAL:
      // The complement of a real goes through an integer and back: 5.7 is truncated to 5 and
      // becomes -6.
      Store<double>(sp, neg ? -Load<double>(sp) : static_cast<double>(~Real_TruncateToInt64(Load<double>(sp))));
      break;
    case VM_FLOAT:
      Store<float>(sp, neg ? -Load<float>(sp) : static_cast<float>(~Real_TruncateToInt32(Load<float>(sp))));
      break;
    case VM_INT32:
      // Negating in 64 bits avoids the overflow for -2147483648, which wraps back to itself.
      Store<int32_t>(sp, neg ? Wrap32(-static_cast<int64_t>(Load<int32_t>(sp))) : ~Load<int32_t>(sp));
      break;
    case VM_BOOL:
      // For a typed bool, not is logical: 0 becomes 1 and anything else becomes 0.
      Store<int32_t>(sp, neg ? Wrap32(-static_cast<int64_t>(Load<int32_t>(sp))) : (Load<int32_t>(sp) == 0 ? 1 : 0));
      break;
    case VM_INT64:
      Store<int64_t>(sp, neg ? WrapSub(0, Load<int64_t>(sp)) : ~Load<int64_t>(sp));
      break;
    case VM_STRING:
      ExecError(s, "%s :: Execution Engine - Cannot operate on string type", kOpName[op]);
      break;
    case VM_VAR: {
      // The value is changed in a local copy and stored back over the same entry. The kinds that
      // only report an error leave the copy as it was loaded.
      ScriptValue value = LoadValue(sp);
      ScriptValue* const v = &value;
      switch (v->Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          v->real = neg ? -v->real : static_cast<double>(~Real_TruncateToInt64(v->real));
          break;
        case VALUE_INT32:
          v->i32 = neg ? Wrap32(-static_cast<int64_t>(v->i32)) : ~v->i32;
          break;
        case VALUE_INT64:
          v->i64 = neg ? WrapSub(0, v->i64) : ~v->i64;
          break;
        case VALUE_STRING:
          ExecError(s, neg ? "DoNeg :1: Execution Engine - Cannot operate on string type"
                           : "DoNot :: Execution Engine - Cannot operate on string type");
          break;
        case VALUE_ARRAY:
          ExecError(s, neg ? "DoNeg :1: illegal array use" : "DoNot :: illegal array use");
          break;
        case VALUE_PTR:
        case VALUE_OBJECT:
          ExecError(s, neg ? "DoNeg :1: illegal pointer use" : "DoNot :: Malformed variable");
          break;
        case VALUE_UNDEFINED:
          ExecError(s, neg ? "DoNeg :1: undefined value" : "DoNot :: Malformed variable");
          break;
        default:
          ExecError(s, neg ? "DoNeg :1: Malformed variable" : "DoNot :: Malformed variable");
          break;
      }
      StoreValue(sp, value);
      break;
    }
    default:
      break;
  }
  return sp;
}

}  // namespace vm_detail

namespace vm_detail {

// ---- Conversion ----

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  // The conversion has two stages. The first reduces the source to a kind and one of d, l or str,
  // and the second writes that in the target's format below base. A new source or target type
  // therefore needs a case in just one of the two switches.
  const uint32_t from = (word >> 16) & 0xF, to = (word >> 20) & 0xF;
  if (((word >> 8) & 0xF) != 0) return DoUnaryObjectModel(word, sp, s);
  uint8_t* const base = sp + VM_StackEntrySize(from);
  // Read the source as one of: real, int32, int64, bool or string (a value as the entry of its kind).
  double d = 0;
  int64_t l = 0;
  SharedString* str = nullptr;
  int kind = N_BAD;  // N_REAL, N_INT32 (also .f/.b sources widened), N_INT64, N_BOOL, N_STRING
  float f = 0;
  switch (from) {
    case VM_REAL:
      d = Load<double>(sp);
      kind = N_REAL;
      break;
    case VM_FLOAT:
      f = Load<float>(sp);
      // Widening to double is exact, so a float shares the real path from here on.
      d = f;
      kind = N_REAL;
      break;
    case VM_INT32:
      l = Load<int32_t>(sp);
      kind = N_INT32;
      break;
    case VM_INT64:
      l = Load<int64_t>(sp);
      kind = N_INT64;
      break;
    case VM_BOOL:
      l = Load<int32_t>(sp) != 0;
      kind = N_BOOL;
      break;
    case VM_STRING:
    case VM_DEBUGSTRING:  // a watch's own string, held like any other
      str = Load<SharedString*>(sp);
      kind = N_STRING;
      break;
    case VM_VAR: {
      // Leaves kind at N_BAD, so a variable to variable request ends in the execution error below.
      if (to == VM_VAR) break;  // not a conversion
      // The value read as the typed entry of its kind, then converted as that entry would be.
      const ScriptValue value = LoadValue(sp);
      switch (value.Kind()) {
        case VALUE_REAL:
        case VALUE_BOOL:
          d = value.real;
          kind = N_REAL;
          break;
        case VALUE_STRING:
          str = value.str;  // the value's reference, released as a typed string's is
          kind = N_STRING;
          break;
        case VALUE_INT32:
          l = value.i32;
          kind = N_INT32;
          break;
        case VALUE_INT64:
          l = value.i64;
          kind = N_INT64;
          break;
        case VALUE_UNSET:
          // Raised; undefined stands in for the value, so the stack keeps its shape for whatever
          // runs on when no handler takes the exception.
          JS_ThrowReferenceError("DoConv :1: Could not find variable");
          kind = N_BOOL;
          break;
        case VALUE_UNDEFINED:
        case VALUE_NULL:
          l = value.i32 != 0;
          kind = N_BOOL;
          break;
        case VALUE_ARRAY:
          ExecError(s, "DoConv :1: illegal array use");
          return sp;
        case VALUE_PTR:
          ExecError(s, "DoConv :1: illegal pointer use");
          return sp;
        default:
          ExecError(s, "DoConv :1: Malformed variable");
          return sp;
      }
      break;
    }
    default:
      break;
  }
  if (kind == N_BAD) {
    ExecError(s, "DoConv :: Execution Error");
    return sp;
  }
  // A null string or null text reads as "", so the C functions below never receive a null pointer.
  // The pointer refers into str, which has to stay alive until the last use of text.
  const char* text = kind == N_STRING ? (str && str->text ? str->text : "") : nullptr;
  char buffer[64];
  uint8_t* out = base;
  switch (to) {
    case VM_REAL:
      out -= 8;
      // The function atof takes the leading number and ignores the rest: "12abc" gives 12, and
      // text without a number gives 0.
      Store<double>(out, kind == N_REAL ? d : kind == N_STRING ? std::atof(text) : static_cast<double>(l));
      break;
    case VM_FLOAT:
      out -= 4;
      Store<float>(out, static_cast<float>(kind == N_REAL     ? d
                                           : kind == N_STRING ? std::atof(text)
                                                              : static_cast<double>(l)));
      break;
    case VM_INT32:
      out -= 4;
      // An int64 source keeps its low 32 bits: 4294967297 becomes 1.
      Store<int32_t>(out, kind == N_REAL ? Real_TruncateToInt32(d) : kind == N_STRING ? std::atoi(text) : Wrap32(l));
      break;
    case VM_INT64:
      out -= 8;
      Store<int64_t>(out, kind == N_REAL     ? Real_TruncateToInt64(d)
                          : kind == N_STRING ? static_cast<int32_t>(std::atol(text))
                                             : l);
      break;
    case VM_BOOL:
      out -= 4;
      // Each kind has its own rule: a real must exceed 0.5, so 0.5 itself is false. An integer
      // must be positive, so -1 is false. A string must be exactly "true", so "1" is false.
      Store<int32_t>(out, kind == N_REAL ? d > 0.5 : kind == N_STRING ? !std::strcmp(text, "true") : l > 0);
      break;
    case VM_VAR: {
      ScriptValue v;
      v.flags = 0;
      // A double holds every int32 exactly, so int32 becomes a real in a variable. An int64 could
      // lose digits above 2^53 and keeps its own kind.
      if (kind == N_REAL || kind == N_INT32) {
        v.real = kind == N_REAL ? d : static_cast<double>(l);
        v.kind = VALUE_REAL;
      } else if (kind == N_INT64) {
        v.i64 = l;
        v.kind = VALUE_INT64;
      } else if (kind == N_BOOL) {
        v.real = l ? 1.0 : 0.0;
        v.kind = VALUE_BOOL;
      } else {
        v.str = str;  // takes over the entry's reference
        v.kind = VALUE_STRING;
      }
      // Returning here skips the release at the end, which would drop the reference that a string
      // value has just taken over.
      return PushValue(base, v);
    }
    case VM_STRING: {
      SharedString* made;
      if (kind == N_STRING) {
        made = NewString(text);
      } else {
        if (kind == N_REAL) {
          // The %g format keeps six significant digits and drops trailing zeros: 0.5 gives "0.5"
          // and 1234567 gives "1.23457e+06".
          std::snprintf(buffer, sizeof buffer, "%g", d);
        } else if (kind == N_BOOL) {
          std::snprintf(buffer, sizeof buffer, "%s", l ? "true" : "false");
        } else {
          std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(l));
        }
        made = NewString(buffer);
      }
      // The old string may go only now, since text pointed into it while the new one was made.
      if (kind == N_STRING && str) str->Release();
      out -= 8;
      Store<SharedString*>(out, made);
      return out;
    }
    default:
      ExecError(s, "DoConv :: Execution Error");
      return sp;
  }
  if (kind == N_STRING && str) str->Release();
  return out;
}

// Gives the same value as DoConv does for an int32 source, a real with no flags, but checks
// nothing. The instruction word is ignored, so this may be used only when a 4-byte int32 is known
// to be on top of the stack.
uint8_t* DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, ExecState*) {
  // This must be read before the push: the new value ends at sp + 4 and so covers the four bytes
  // of the source.
  const int32_t value = Load<int32_t>(sp);
  ScriptValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return PushValue(sp + 4, v);
}

}  // namespace vm_detail
