// VM_Exec, the fast run loop, the value stack and the instruction handlers. The stack grows
// downwards; entries are 4 bytes (.i, .b, .f, .e), 8 (.d, .l, and .s as a whole string
// pointer) or 16 (a whole ScriptValue). A script call lays a VMCallFrame below its arguments;
// frame links are kept as distances from the block's end, so growing the block (which keeps
// every entry's distance from the end) never breaks them.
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

struct VMCallFrame {
  intptr_t returnPc;
  intptr_t reserved;
  intptr_t argCount;
  intptr_t frameLink;  // caller's frame as a distance from the block's end, -1 for none
  CInstance* self;
  CInstance* other;
  void* thisObject;
  VMBuffer* buffer;  // null: the base frame of an execution
  void* lineTable;
  const char* source;
  const char* name;
  intptr_t reserved2;
  void* handlers;  // head of the call's try-hook list (the object model's; null at the call)
  intptr_t localsGiven;
  QXObjectBase* locals;
  intptr_t calleeArgCount;
  intptr_t argLink;  // caller's argument position as a distance from the block's end
};

struct ExecState {
  ExecState* newer = nullptr;
  ExecState* older = nullptr;
  uint8_t* stack = nullptr;
  int32_t stackSize = 0;
  bool localsGiven = false;
  QXObjectBase* locals = nullptr;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  const uint32_t* words = nullptr;
  uint8_t* frame = nullptr;
  VMBuffer* buffer = nullptr;
  CCode* unit = nullptr;  // the unit VM_Exec started with
  const char* name = "";
  int32_t pc = 0;
  int32_t next = 0;
  int32_t callDepth = 0;
  int32_t size = 0;
  int32_t currentPc = 0;
  VMHandler* handlers = nullptr;
  int32_t* indexMap = nullptr;
  bool unwinding = false;  // an exception handled in an outer execution ends this one's run
  // Set by ret at depth 0, which leaves a whole value on top: only then is there a result to
  // copy (the stack may hold smaller entries after running off the end or after an error).
  bool returned = false;
};

VMModuleState g_vmModule;

namespace {

constexpr int32_t kStackBlock = 16384;
constexpr int32_t kStackMargin = kVMStackMargin;

inline uint8_t* Grow(uint8_t* sp, ExecState* s);

constexpr VMInterpreterState& g_vm = g_vmModule.interpreter;

void RecycleLocals(QXObjectBase* locals) {
  const auto it = g_vm.kept.find(locals);
  if (it != g_vm.kept.end()) {
    it->second.abandoned = true;
    return;
  }
  QXObjectBase::Recycle(locals);
}

// ---- Try hooks of the object model's exceptions ----
// A call frame keeps its hooks in a list, newest first; the unwinding walk reads the newest
// hook of the first frame that has one. Targets are byte offsets of the frame's unit, -1 none.

struct TryHook {
  TryHook* next;
  int32_t catchTarget;
  int32_t finallyTarget;
};

void FreeHooks(void* head) {
  for (TryHook* hook = static_cast<TryHook*>(head); hook;) {
    TryHook* const next = hook->next;
    delete hook;
    hook = next;
  }
}

// ---- Entries ----

template <typename T>
inline T Load(const uint8_t* at) {
  T value;
  std::memcpy(&value, at, sizeof(T));
  return value;
}
template <typename T>
inline void Store(uint8_t* at, T value) {
  std::memcpy(at, &value, sizeof(T));
}
inline ScriptValue* ValueAt(uint8_t* at) { return reinterpret_cast<ScriptValue*>(at); }

inline uint8_t* PushValue(uint8_t* sp, const ScriptValue& v) {
  sp -= 16;
  std::memcpy(sp, &v, 16);
  return sp;
}
inline ScriptValue MakeReal(double d) {
  ScriptValue v;
  v.real = d;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return v;
}
ScriptValue CountedCopy(const ScriptValue& source) {
  ScriptValue v;
  v.kind = VALUE_UNDEFINED;
  v.flags = 0;
  v.i64 = 0;
  v = source;
  return v;
}

// Ends the run: the report, then the process ends (a launched game ends its game) unless errors
// are being collected, when the execution ends instead.
[[gnu::format(printf, 2, 3)]] void ExecError(ExecState* s, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (g_VMErrorCollecting) {
    g_VMErrorSeen = true;
    VM_SetErrorText(text);
    s->pc = s->size;
    s->callDepth = 0;
    s->returned = false;
    return;
  }
  VM_ReportFatal(text, -1);
  // Returned (a test's handler, or a launched game's end): stop this execution.
  s->pc = s->size;
  s->callDepth = 0;
  s->returned = false;
}

}  // namespace

namespace {

// ---- Operands of the value instructions ----

enum NumType : int { N_REAL = 0, N_INT32 = 2, N_INT64 = 3, N_BOOL = 4, N_STRING = 6, N_UNDEF = 15, N_BAD = -1 };

struct Num {
  int t = N_BAD;
  double d = 0;
  int64_t l = 0;
  SharedString* s = nullptr;
};

const char* const kOpName[32] = {"Push",  "Push",   "Push",    "Push",   "Push",  "Pop",   "DoDup", "DoConv",
                                 "DoMul", "DoDiv",  "DoRem",   "DoMod",  "DoAdd", "DoSub", "DoAnd", "DoOr",
                                 "DoXor", "DoNeg",  "DoNot",   "DoShl",  "DoShr", "DoSet", "b",     "bt",
                                 "bf",    "DoCall", "pushenv", "popenv", "ret",   "exit",  "popz",  "break"};

// The error of an operand whose kind the operator cannot take: the handler, the side and what
// was wrong. Multiplication names a malformed operand in its own words and counts an array on
// side 2 as one; a left shift names no side 1.
void KindError(ExecState* s, uint32_t op, int side, const char* what) {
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
      n->t = N_BAD;
      return true;
  }
  const ScriptValue* v = reinterpret_cast<const ScriptValue*>(at);
  switch (v->Kind()) {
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

// Releases what an operand entry holds.
void ReleaseEntry(uint8_t* at, uint32_t type) {
  if (type == VM_VAR) {
    ScriptValue_Free(ValueAt(at));
  } else if (type == VM_STRING || type == VM_DEBUGSTRING) {
    if (SharedString* str = Load<SharedString*>(at)) str->Release();
  }
}

inline double AsReal(const Num& n) { return n.t == N_REAL ? n.d : static_cast<double>(n.l); }
inline int64_t AsInt64(const Num& n) { return n.t == N_REAL ? Real_TruncateToInt64(n.d) : n.l; }
inline int32_t AsInt32(const Num& n) { return n.t == N_REAL ? Real_TruncateToInt32(n.d) : static_cast<int32_t>(n.l); }
inline bool IsNumber(const Num& n) { return n.t == N_REAL || n.t == N_INT32 || n.t == N_INT64; }

SharedString* NewString(const char* text) { return SharedString_Create(text ? text : ""); }
SharedString* NewStringOf(std::string text) { return SharedString_Create(text.c_str()); }

struct Result {
  int t = N_BAD;  // N_REAL, N_INT32, N_INT64, N_BOOL or N_STRING
  double d = 0;
  int64_t l = 0;
  SharedString* s = nullptr;
};

int32_t Wrap32(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(v)); }

// The integer result of a pair: int32 for int32 with int32, else int64.
Result IntResult(const Num& a, const Num& b, int64_t value) {
  Result r;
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

inline bool HoldsReal(const ScriptValue* v) { return v->Kind() == VALUE_REAL || v->Kind() == VALUE_BOOL; }

// The operands of most arithmetic and compares in a loop: a real, int32 or variable entry on top
// of a variable, the variables holding reals (or bools, read as reals). Read as a on the left and
// b on the right, with the left variable's flags; false for every other form, which takes the
// general path. Neither entry holds a reference, so neither needs letting go.
inline bool ReadRealPair(uint32_t t1, uint32_t t2, const uint8_t* sp, double* a, double* b, uint32_t* flags) {
  if (t2 != VM_VAR || (t1 != VM_REAL && t1 != VM_INT32 && t1 != VM_VAR)) return false;
  const auto* left = reinterpret_cast<const ScriptValue*>(sp + VM_StackEntrySize(t1));
  if (!HoldsReal(left)) return false;
  if (t1 == VM_VAR) {
    const auto* right = reinterpret_cast<const ScriptValue*>(sp);
    if (!HoldsReal(right)) return false;
    *b = right->real;
  } else {
    *b = t1 == VM_REAL ? Load<double>(sp) : static_cast<double>(Load<int32_t>(sp));
  }
  *a = left->real;
  *flags = left->flags;
  return true;
}

// Kinds whose values hold no reference: copying one copies the 16 bytes, and freeing one frees
// nothing.
inline bool HoldsNoReference(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_UNDEFINED;
}

int64_t WrapAdd(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) + static_cast<uint64_t>(b));
}
int64_t WrapSub(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) - static_cast<uint64_t>(b));
}
int64_t WrapMul(int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}
int64_t SafeDiv(int64_t a, int64_t b) { return b == -1 ? WrapSub(0, a) : a / b; }
int64_t SafeRem(int64_t a, int64_t b) { return b == -1 ? 0 : a % b; }
int32_t SafeDiv32(int32_t a, int32_t b) { return b == -1 ? Wrap32(-static_cast<int64_t>(a)) : a / b; }

int64_t Shift64(int64_t value, int64_t count, bool left) {
  if (count >= 64) return left ? 0 : (value < 0 ? -1 : 0);
  if (count < 0) count = 0;
  return left ? static_cast<int64_t>(static_cast<uint64_t>(value) << count) : value >> count;
}
int32_t Shift32(int32_t value, int64_t count, bool left) {
  count &= 31;
  return left ? static_cast<int32_t>(static_cast<uint32_t>(value) << count) : value >> count;
}

std::string Repeat(const SharedString* str, int32_t times) {
  std::string out;
  const char* text = str && str->text ? str->text : "";
  if (times <= 0 || !*text) return out;
  // Doubled a piece at a time: a long repetition of a short text costs a few copies.
  out.reserve(std::strlen(text) * static_cast<size_t>(times));
  out = text;
  const size_t total = out.size() * static_cast<size_t>(times);
  while (out.size() * 2 <= total) out.append(out);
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

bool Compute(uint32_t op, uint32_t word, const Num& a, const Num& b, ExecState* s, Result* r, bool varRight,
             bool varLeft) {
  const int pair = a.t * 16 + b.t;
  const char* name = kOpName[op];
  const bool numbers = IsNumber(a) && IsNumber(b);
  const bool anyReal = a.t == N_REAL || b.t == N_REAL;
  switch (op) {
    case VMOP_ADD:
      if (pair == 0x66) {
        *r = Result();
        r->t = N_STRING;
        r->s = NewStringOf(std::string(a.s && a.s->text ? a.s->text : "") + (b.s && b.s->text ? b.s->text : ""));
        return true;
      }
      [[fallthrough]];
    case VMOP_SUB:
    case VMOP_MUL:
      if (op == VMOP_MUL && (pair == 0x06 || pair == 0x26)) {
        // A repetition longer than any text the engine keeps is not made: the operator's error.
        const int32_t times = a.t == N_REAL ? Real_TruncateToInt32(a.d) : static_cast<int32_t>(a.l);
        const size_t length = b.s && b.s->text ? std::strlen(b.s->text) : 0;
        if (times <= 0 || length == 0 || length * static_cast<size_t>(times) <= kMaxRepetition) {
          *r = Result();
          r->t = N_STRING;
          r->s = NewStringOf(Repeat(b.s, times));
          return true;
        }
        break;
      }
      if (!numbers) break;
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
      if ((b.t == N_REAL && Real_TruncateToInt32(std::fabs(b.d)) == 0) || (b.t != N_REAL && b.l == 0)) {
        ExecError(s, "DoRem :: Divide by zero");
        return false;
      }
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
      if ((b.t == N_REAL && std::fabs(b.d) < 1e-10) || (b.t != N_REAL && b.l == 0)) {
        ExecError(s, "DoMod :: Divide by zero");
        return false;
      }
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
        r->l = op == VMOP_AND ? (a.l && b.l) : op == VMOP_OR ? (a.l || b.l) : (a.l != b.l);
        return true;
      }
      if ((pair == 0x04 || pair == 0x40) && op != VMOP_XOR) {
        const int64_t x = a.t == N_BOOL ? a.l : AsInt64(a), y = b.t == N_BOOL ? b.l : AsInt64(b);
        *r = RealResult(static_cast<double>(op == VMOP_AND ? (x & y) : (x | y)));
        return true;
      }
      if (!numbers) break;
      const int64_t x = AsInt64(a), y = AsInt64(b);
      const int64_t v = op == VMOP_AND ? (x & y) : op == VMOP_OR ? (x | y) : (x ^ y);
      *r = anyReal ? RealResult(static_cast<double>(v)) : IntResult(a, b, v);
      return true;
    }
    case VMOP_SHL:
    case VMOP_SHR: {
      if (!numbers) break;
      const bool left = op == VMOP_SHL;
      const bool clearSign = !left && (word & 0x8000);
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
        v.i64 = 0;
        v.i32 = static_cast<int32_t>(r.l);
        v.kind = VALUE_INT32;
        break;
      case N_INT64:
        v.i64 = r.l;
        v.kind = VALUE_INT64;
        break;
      case N_BOOL:
        v.real = r.l ? 1.0 : 0.0;
        v.kind = VALUE_BOOL;
        break;
      default:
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
      Store<int32_t>(base - 4, static_cast<int32_t>(r.l));
      return base - 4;
  }
}

// The object model's forms: add with 1 or 2 in bits 8-11, the other operators but rem with any.
bool ObjectModelForm(uint32_t op, uint32_t word) {
  const uint32_t form = (word >> 8) & 0xF;
  if (op == VMOP_ADD) return form == 1 || form == 2;
  return op != VMOP_REM && form != 0;
}

uint8_t* DoAddObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoBinaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoSetObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoUnaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s);

uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  if (op == VMOP_ADD && ObjectModelForm(op, word)) return DoAddObjectModel(word, sp, s);
  if (ObjectModelForm(op, word)) return DoBinaryObjectModel(word, sp, s);
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  double x, y;
  uint32_t leftFlags;
  if ((op == VMOP_ADD || op == VMOP_SUB || op == VMOP_MUL) && ReadRealPair(t1, t2, sp, &x, &y, &leftFlags)) {
    ScriptValue v;
    v.real = op == VMOP_ADD ? x + y : op == VMOP_SUB ? x - y : x * y;
    v.flags = leftFlags;
    v.kind = VALUE_REAL;
    return PushValue(sp + n1 + n2, v);
  }
  Num b, a;
  if (!ReadNum(sp, t1, 1, op, s, false, &b) || !ReadNum(sp + n1, t2, 2, op, s, false, &a)) return sp;
  Result r;
  if (!Compute(op, word, a, b, s, &r, t1 == VM_VAR, t2 == VM_VAR)) return sp;
  const uint32_t flags = t2 == VM_VAR ? ValueAt(sp + n1)->flags : 0;
  ReleaseEntry(sp, t1);
  ReleaseEntry(sp + n1, t2);
  return PlaceResult(sp + n1 + n2, r, t1 == VM_VAR || t2 == VM_VAR, flags);
}

// A numeric compare of kind 1-6 (lt, le, eq, ne, ge, gt) by the difference of its operands,
// within the epsilon.
[[gnu::always_inline]] inline bool CompareDifference(uint32_t kind, double d) {
  const double e = g_vm.epsilon;
  switch (kind) {
    case 1:
      return d < -e;
    case 2:
      return d <= e;
    case 3:
      return -e <= d && d <= e;
    case 4:
      return d < -e || d > e;
    case 5:
      return d >= -e;
    case 6:
      return d > e;
    default:
      return false;
  }
}

uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  const uint32_t kind = (word >> 8) & 0xF;
  uint8_t* const base = sp + n1 + n2;
  if (kind >= 7) return DoSetObjectModel(word, sp, s);
  double x, y;
  uint32_t leftFlags;
  if (ReadRealPair(t1, t2, sp, &x, &y, &leftFlags)) {
    Store<int32_t>(base - 4, CompareDifference(kind, x - y) ? 1 : 0);
    return base - 4;
  }
  Num b, a;
  if (!ReadNum(sp, t1, 1, VMOP_SET, s, true, &b) || !ReadNum(sp + n1, t2, 2, VMOP_SET, s, true, &a)) return sp;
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
      d = Real_TruncateToInt32(AsReal(a) - AsReal(b));
      break;
    case 0x46:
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
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a.s && a.s->text ? a.s->text : "");
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b.s && b.s->text ? b.s->text : "");
    const int c = std::strcmp(reinterpret_cast<const char*>(x), reinterpret_cast<const char*>(y));
    result = kind == 1   ? c < 0
             : kind == 2 ? c <= 0
             : kind == 3 ? c == 0
             : kind == 4 ? c != 0
             : kind == 5 ? c >= 0
                         : c > 0;
  } else {
    result = kind == 4;
  }
  ReleaseEntry(sp, t1);
  ReleaseEntry(sp + n1, t2);
  Store<int32_t>(base - 4, result ? 1 : 0);
  return base - 4;
}

uint8_t* DoUnary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF;
  const bool neg = op == VMOP_NEG;
  if (((word >> 8) & 0xF) != 0) return DoUnaryObjectModel(word, sp, s);
  switch (t1) {
    case VM_REAL:
      Store<double>(sp, neg ? -Load<double>(sp) : static_cast<double>(~Real_TruncateToInt64(Load<double>(sp))));
      break;
    case VM_FLOAT:
      Store<float>(sp, neg ? -Load<float>(sp) : static_cast<float>(~Real_TruncateToInt32(Load<float>(sp))));
      break;
    case VM_INT32:
      Store<int32_t>(sp, neg ? Wrap32(-static_cast<int64_t>(Load<int32_t>(sp))) : ~Load<int32_t>(sp));
      break;
    case VM_BOOL:
      Store<int32_t>(sp, neg ? Wrap32(-static_cast<int64_t>(Load<int32_t>(sp))) : (Load<int32_t>(sp) == 0 ? 1 : 0));
      break;
    case VM_INT64:
      Store<int64_t>(sp, neg ? WrapSub(0, Load<int64_t>(sp)) : ~Load<int64_t>(sp));
      break;
    case VM_STRING:
      ExecError(s, "%s :: Execution Engine - Cannot operate on string type", kOpName[op]);
      break;
    case VM_VAR: {
      ScriptValue* v = ValueAt(sp);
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
      break;
    }
    default:
      break;
  }
  return sp;
}

// ---- Conversion ----

std::string TextOf(const ScriptValue* v) {
  char* start = nullptr;
  char* cursor = nullptr;
  int capacity = 0;
  ScriptValue_AppendText(&cursor, &start, &capacity, v);
  std::string out = start ? std::string(start, static_cast<size_t>(cursor - start)) : std::string();
  MEM_FREE(start);
  return out;
}

uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t from = (word >> 16) & 0xF, to = (word >> 20) & 0xF;
  if (((word >> 8) & 0xF) != 0) return DoUnaryObjectModel(word, sp, s);
  uint8_t* const base = sp + VM_StackEntrySize(from);
  // Read the source as one of: real, int64, bool, string, or (for a variable target) as is.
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
      ScriptValue* v = ValueAt(sp);
      if (to == VM_VAR) break;
      if (v->Kind() == VALUE_UNSET) {
        ExecError(s, "DoConv :1: Could not find variable");
        return sp;
      }
      ScriptValue copy = *v;  // plain copy: the getters read without taking a reference
      uint8_t* out = base;
      switch (to) {
        case VM_REAL:
          out -= 8;
          Store<double>(out, Arg_GetReal(&copy, 0));
          break;
        case VM_FLOAT:
          out -= 4;
          Store<float>(out, Arg_GetFloat(&copy, 0));
          break;
        case VM_INT32:
          out -= 4;
          Store<int32_t>(out, Arg_GetInt32(&copy, 0));
          break;
        case VM_INT64:
          out -= 8;
          Store<int64_t>(out, Arg_GetInt64(&copy, 0));
          break;
        case VM_BOOL: {
          const bool truth = copy.Kind() == VALUE_STRING
                                 ? (copy.str && copy.str->text && !std::strcmp(copy.str->text, "true"))
                                 : Arg_GetBool(&copy, 0);
          out -= 4;
          Store<int32_t>(out, truth ? 1 : 0);
          break;
        }
        case VM_STRING: {
          SharedString* made;
          if (copy.Kind() == VALUE_STRING) {
            made = copy.str;  // the value hands its reference over
            copy.kind = VALUE_UNDEFINED;
          } else if (copy.Kind() == VALUE_UNDEFINED) {
            made = NewString("false");
          } else {
            made = NewStringOf(TextOf(&copy));
          }
          if (copy.Kind() != VALUE_UNDEFINED || v->Kind() == VALUE_UNDEFINED) ScriptValue_Free(&copy);
          out -= 8;
          Store<SharedString*>(out, made);
          return out;
        }
        default:
          ExecError(s, "DoConv :: Execution Error");
          return sp;
      }
      ScriptValue_Free(&copy);
      return out;
    }
    default:
      break;
  }
  if (kind == N_BAD) {
    ExecError(s, "DoConv :: Execution Error");
    return sp;
  }
  const char* text = kind == N_STRING ? (str && str->text ? str->text : "") : nullptr;
  char buffer[64];
  uint8_t* out = base;
  switch (to) {
    case VM_REAL:
      out -= 8;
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
      Store<int32_t>(out, kind == N_REAL ? d > 0.5 : kind == N_STRING ? !std::strcmp(text, "true") : l > 0);
      break;
    case VM_VAR: {
      ScriptValue v;
      v.flags = 0;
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
      return PushValue(base, v);
    }
    case VM_STRING: {
      SharedString* made;
      if (kind == N_STRING) {
        made = NewString(text);
      } else {
        if (kind == N_REAL) {
          std::snprintf(buffer, sizeof buffer, "%g", d);
        } else if (kind == N_BOOL) {
          std::snprintf(buffer, sizeof buffer, "%s", l ? "true" : "false");
        } else {
          std::snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(l));
        }
        made = NewString(buffer);
      }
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

uint8_t* DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, ExecState*) {
  const int32_t value = Load<int32_t>(sp);
  ScriptValue v;
  v.real = value;
  v.flags = 0;
  v.kind = VALUE_REAL;
  return PushValue(sp + 4, v);
}

}  // namespace

namespace {

// ---- Variables ----

constexpr int32_t kNoIndex = INT32_MIN;

// The selector that stands for one taken off the stack as -9 or -10: the member and element
// forms address their object entries by the instruction's own selector only (what the code check
// follows), so such a number names no target.
constexpr int32_t kNoTarget = INT32_MIN;

// The operand of the forms without one (pushv, popv): no index, the word's own selector, id -1.
constexpr uint32_t kNoOperand = 0xAFFFFFFFu;

// Pops the index and the selector an operand asks for. Returns the stack position past them.
uint8_t* PopAddress(uint32_t word, uint32_t operand, uint8_t* sp, int32_t* selector, int32_t* index) {
  *index = kNoIndex;
  if (!(operand & 0x80000000u)) {
    *index = Load<int32_t>(sp);
    sp += 4;
  }
  if (operand & 0x20000000u) {
    *selector = static_cast<int16_t>(word & 0xFFFF);
  } else {
    *selector = Load<int32_t>(sp);
    sp += 4;
    if (*selector == -9 || *selector == -10) *selector = kNoTarget;
  }
  if (operand & 0x40000000u) *selector += 100000;
  return sp;
}

inline int VariableId(uint32_t operand) {
  return (operand & 0x0FFFFFFF) == 0x0FFFFFFF ? -1 : static_cast<int>(operand & 0x0FFFFFFF);
}

bool IsObjectModelSelector(int32_t selector) { return selector <= -9 && selector >= -14; }

[[gnu::always_inline]] inline ScriptValue* LocalSlot(ExecState* s, int id) {
  QXObjectBase* locals = s->locals;
  const int slot = id - kVariableSlotBase;
  if (!locals || slot < 0 || slot >= locals->SlotCount()) return nullptr;
  // A unit's locals keep their slots in an array: indexed here, without the call.
  ScriptValue* const array = locals->SlotArray();
  if (array && slot < locals->SlotCapacity()) return array + slot;
  return locals->GetSlotDirect(slot);
}

ScriptValue* GlobalSlot(int id) {
  QXObjectBase* global = Variable_GlobalObject();
  const int slot = id - kVariableSlotBase;
  if (!global || slot < 0 || slot >= global->SlotCount()) return nullptr;
  return global->GetSlotDirect(slot);
}

bool ReadVariable(ExecState* s, int32_t selector, int id, int32_t index, ScriptValue* out) {
  switch (selector) {
    case -1:
      return Variable_GetValue(s->self, id, index, out);
    case -2:
      return Variable_GetValue(s->other, id, index, out);
    case -4:
      return false;
    case -5:
      return Variable_Global_Get(id, index, out);
    case -6:
      return Variable_IsGlobalVar(id) == 1 ? Variable_Global_Get(id, index, out)
                                           : Variable_GetValue(s->self, id, index, out);
    case -7: {
      ScriptValue* slot = LocalSlot(s, id);
      if (!slot) return false;
      return Variable_ReadIndexed(out, slot, index);
    }
    case -8: {
      ScriptValue* slot = id >= kVariableSlotBase ? LocalSlot(s, id) : nullptr;
      if (slot && slot->Kind() != VALUE_UNSET) {
        *out = *slot;
        return true;
      }
      return Variable_GetValue(s->self, id, index, out);
    }
    default:
      return selector >= 0 || selector == -3 ? Variable_GetOn(selector, id, index, out) : false;
  }
}

// ---- The object model's variable forms ----

bool WriteLocal(ExecState* s, int id, int32_t index, const ScriptValue* value);

// Where a -12 variable lives: each scope from the locals outward, by slot when the id's slot is
// below the scope's slot count and set, else by name in its property map.
struct ScopeHit {
  QXObjectBase* scope = nullptr;
  ScriptValue* value = nullptr;
  CVariableNode* node = nullptr;
};

ScopeHit FindInLocalScopes(ExecState* s, int id) {
  const char* const name = Code_Variable_Name(s->name, -12, id);
  const int slot = id - kVariableSlotBase;
  int depth = 0;
  for (QXObjectBase* scope = s->locals; scope != nullptr && depth < 10000; scope = scope->OuterScope(), ++depth) {
    if (scope->SlotArray() && slot >= 0 && slot < scope->SlotCount()) {
      ScriptValue* const value = scope->GetSlotDirect(slot);
      if (value->Kind() != VALUE_UNSET) return {scope, value, nullptr};
    }
    if (CVariableList* const map = scope->PropertyMap()) {
      if (CVariableNode* const node = map->FindByName(name)) return {scope, &node->value, node};
    }
  }
  return {};
}

// The object a member access names: the entry's object, else ToObject of it. False (with the
// exception raised) for undefined, unset and what does not convert.
bool MemberObject(ExecState* s, const ScriptValue* entry, int32_t selector, int id, int32_t index,
                  QXObjectBase** object) {
  if (entry->Kind() == VALUE_OBJECT && entry->obj != nullptr) {
    *object = entry->obj;
    return true;
  }
  char text[512];
  std::snprintf(text, sizeof text, "Variable %s.%s(%d, %d) cannot be resolved.", Variable_TargetName(selector),
                Code_Variable_Name(s->name, selector, id), id, index);
  if (entry->Kind() == VALUE_UNDEFINED) {
    JS_ThrowTypeError(text);
    return false;
  }
  if (entry->Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(text);
    return false;
  }
  ScriptValue converted;
  converted.i64 = 0;
  converted.flags = 0;
  converted.kind = VALUE_UNDEFINED;
  if (F_JS_ToObject(&converted, entry) != 0 || converted.Kind() != VALUE_OBJECT || converted.obj == nullptr) {
    if (!JS_Unwinding) JS_ThrowTypeError("unable to convert to object");
    return false;
  }
  *object = converted.obj;
  return true;
}

// The property name of a -10 element: ToString of the key entry below the object. False (with
// the exception raised) when it does not convert.
bool ElementName(const uint8_t* objectEntry, std::string* name) {
  const ScriptValue* const key = reinterpret_cast<const ScriptValue*>(objectEntry + 16);
  ScriptValue text;
  text.i64 = 0;
  text.flags = 0;
  text.kind = VALUE_UNDEFINED;
  const int code = JS_ToString(&text, key);
  const bool ok = code == 0 && text.Kind() == VALUE_STRING;
  if (ok) {
    const char* const chars = ScriptValue_GetStringText(&text);
    *name = chars ? chars : "";
  }
  ScriptValue_Free(&text);
  if (!ok && !JS_Unwinding) JS_ThrowTypeError("could not convert array-style access key to a string");
  return ok;
}

// The property a -9 member or -10 element names: the object and the name. False (with the
// exception raised) when either cannot be had.
bool PropertyOf(ExecState* s, int32_t selector, int id, int32_t index, const uint8_t* objectEntry,
                QXObjectBase** object, std::string* name) {
  if (!MemberObject(s, reinterpret_cast<const ScriptValue*>(objectEntry), selector, id, index, object)) return false;
  if (selector == -10) return ElementName(objectEntry, name);
  *name = Code_Variable_Name(s->name, selector, id);
  return true;
}

// Frees the object entry (and the key entry of an element) that a -9 or -10 access consumed.
void FreeAccessEntries(int32_t selector, const uint8_t* objectEntry) {
  if (selector != -9 && selector != -10) return;
  uint8_t* const at = const_cast<uint8_t*>(objectEntry);
  ScriptValue_Free(reinterpret_cast<ScriptValue*>(at));
  if (selector == -10) ScriptValue_Free(reinterpret_cast<ScriptValue*>(at + 16));
}

// A -13 captured variable: out bits 8-15 of the id scopes from the locals, that scope's slot 0
// object (its Arguments object), that object's slot 1 object (the element store) and slot bits
// 0-7 of it. Null when any of them is missing.
ScriptValue* CapturedSlot(ExecState* s, int id) {
  QXObjectBase* scope = s->locals;
  for (int out = (id >> 8) & 0xFF; scope != nullptr && out > 0; --out) scope = scope->OuterScope();
  if (scope == nullptr || scope->SlotCount() < 1) return nullptr;
  const ScriptValue* const arguments = scope->GetSlotDirect(0);
  if (arguments->Kind() != VALUE_OBJECT || arguments->obj == nullptr) return nullptr;
  const ScriptValue* const store = arguments->obj->GetSlot(1);
  if (store->Kind() != VALUE_OBJECT || store->obj == nullptr) return nullptr;
  const int slot = id & 0xFF;
  if (!store->obj->SlotArray() || slot >= store->obj->SlotCount()) return nullptr;
  return store->obj->GetSlotDirect(slot);
}

void NoCapturedScope(ExecState* s, int id) {
  ExecError(s, "Unable to find any instance for argument scope '%d / %d'", id & 0xFF, (id >> 8) & 0xFF);
}

// Reads a variable of the object-model forms (-9 to -14); the object value of -9 and -10 is the entry at
// objectEntry, the key of -10 the entry below it.
// False when nothing holds it.
bool ReadObjectModelVariable(ExecState* s, int32_t selector, int id, int32_t index, const uint8_t* objectEntry,
                             ScriptValue* out) {
  switch (selector) {
    case -9:
    case -10: {
      QXObjectBase* object = nullptr;
      std::string name;
      if (!PropertyOf(s, selector, id, index, objectEntry, &object, &name)) {
        out->kind = VALUE_UNDEFINED;
        return true;
      }
      JS_Get(object, out, name.c_str());
      if (out->Kind() == VALUE_UNSET) out->kind = VALUE_UNDEFINED;
      return true;
    }
    case -11:
      return Variable_Scope_Get(id, index, out);
    case -12: {
      const ScopeHit hit = FindInLocalScopes(s, id);
      if (hit.value == nullptr) return false;
      if (JS_IsAccessorPair(hit.value)) {
        JS_CallGetter(hit.scope, out, hit.value);
        return true;
      }
      if (hit.node != nullptr) {
        *out = CountedCopy(*hit.value);
        return true;
      }
      return Variable_ReadIndexed(out, hit.value, index);
    }
    case -13: {
      const ScriptValue* const slot = CapturedSlot(s, id);
      if (slot == nullptr) {
        NoCapturedScope(s, id);
        out->kind = VALUE_UNDEFINED;
        return true;
      }
      *out = CountedCopy(*slot);
      return true;
    }
    case -14:
      out->kind = VALUE_UNSET;
      return true;
    default:
      return false;
  }
}

// Writes a variable of the object-model forms -9 to -13. False for any other selector.
bool WriteObjectModelVariable(ExecState* s, int32_t selector, int id, int32_t index, const uint8_t* objectEntry,
                              const ScriptValue* value) {
  switch (selector) {
    case -9:
    case -10: {
      QXObjectBase* object = nullptr;
      std::string name;
      if (PropertyOf(s, selector, id, index, objectEntry, &object, &name)) JS_Put(object, value, name.c_str(), false);
      return true;
    }
    case -11:
      Variable_Scope_Set(id, index, value);
      return true;
    case -13: {
      ScriptValue* const slot = CapturedSlot(s, id);
      if (slot == nullptr) {
        NoCapturedScope(s, id);
        return true;
      }
      const uint32_t flags = slot->flags;
      Variable_WriteIndexed(slot, value, kNoIndex);
      slot->flags = flags;
      return true;
    }
    case -12: {
      const ScopeHit hit = FindInLocalScopes(s, id);
      if (hit.value != nullptr && JS_IsAccessorPair(hit.value)) {
        JS_CallSetter(hit.scope, value, hit.value);
        return true;
      }
      if (hit.value != nullptr) {
        if (hit.node != nullptr) CVariableList::NoteValueWrite();
        const uint32_t flags = hit.value->flags;
        Variable_WriteIndexed(hit.value, value, index);
        hit.value->flags = flags;
        return true;
      }
      // A name no scope holds goes into the locals, as a slot or a property.
      return WriteLocal(s, id, index, value);
    }
    default:
      return false;
  }
}

// Delete of a -9, -10, -11 or -12 variable: whether it existed and went.
bool DeleteObjectModelVariable(ExecState* s, int32_t selector, int id, int32_t index, const uint8_t* objectEntry) {
  switch (selector) {
    case -9:
    case -10: {
      if (reinterpret_cast<const ScriptValue*>(objectEntry)->Kind() == VALUE_UNSET) {
        JS_ThrowReferenceError("Cannot find variable to delete");
        return false;
      }
      QXObjectBase* object = nullptr;
      std::string name;
      if (!PropertyOf(s, selector, id, index, objectEntry, &object, &name)) return false;
      return JS_Delete(object, name.c_str(), false);
    }
    case -11:
      return Variable_Scope_Delete(id, index);
    case -12: {
      const ScopeHit hit = FindInLocalScopes(s, id);
      if (hit.value == nullptr) return false;
      if (hit.node != nullptr) {
        hit.scope->PropertyMap()->RemoveNode(hit.node);
      } else {
        ScriptValue_Free(hit.value);
        hit.value->i64 = 0;
        hit.value->flags = 0;
        hit.value->kind = VALUE_UNSET;
      }
      return true;
    }
    default:
      return false;
  }
}

// Declare: the locals' slot of the id becomes undefined (id 100000, the Arguments object's slot,
// stays as it is).
void DeclareLocal(ExecState* s, int id) {
  if (id == kVariableSlotBase) return;
  ScriptValue* const slot = LocalSlot(s, id);
  if (slot == nullptr) return;
  ScriptValue_Free(slot);
  slot->i64 = 0;
  slot->flags = 0;
  slot->kind = VALUE_UNDEFINED;
}

bool IsBuiltObjectModelSelector(int32_t selector) { return selector >= -14 && selector <= -9; }

// A constant's operand bytes; zero for a form without an operand.
inline void CopyOperand(uint8_t* to, const uint8_t* operand, size_t size) {
  if (operand) {
    std::memcpy(to, operand, size);
  } else {
    std::memset(to, 0, size);
  }
}
inline uint32_t OperandWord(const uint8_t* operand) { return operand ? Load<uint32_t>(operand) : 0; }

uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const uint32_t type = (word >> 16) & 0xF;
  switch (type) {
    case VM_REAL:
    case VM_INT64:
      sp -= 8;
      CopyOperand(sp, operand, 8);
      return sp;
    case VM_FLOAT:
    case VM_INT32:
    case VM_BOOL:
      sp -= 4;
      CopyOperand(sp, operand, 4);
      return sp;
    case VM_STRING:
      sp -= 8;
      Store<SharedString*>(sp, NewString(operand ? VM_StringAt(Load<uint32_t>(operand)) : nullptr));
      return sp;
    case VM_DEBUGSTRING:
      // A debugger watch's own strings, published while it runs.
      sp -= 8;
      Store<SharedString*>(sp, NewString(operand ? VM_DebugStringAt(Load<uint32_t>(operand)) : nullptr));
      return sp;
    case VM_IMMEDIATE:
      sp -= 4;
      Store<int32_t>(sp, static_cast<int16_t>(word & 0xFFFF));
      return sp;
    case VM_VAR:
      break;
    default:
      return sp;
  }
  // pushv: no operand; the variable is addressed by the stack entries alone (id -1).
  const uint32_t op = operand ? Load<uint32_t>(operand) : kNoOperand;
  const int id = VariableId(op);
  int32_t selector, index;
  sp = PopAddress(word, op, sp, &selector, &index);
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
  if (IsObjectModelSelector(selector)) {
    const uint8_t* const objectEntry = sp;
    sp += selector == -9 ? 16 : selector == -10 ? 32 : 0;
    if (!ReadObjectModelVariable(s, selector, id, index, objectEntry, &value)) value.kind = VALUE_UNDEFINED;
    FreeAccessEntries(selector, objectEntry);
    return PushValue(sp, value);
  }
  g_ArrayOutOfRange.failed = 0;
  const bool found = ReadVariable(s, selector, id, index, &value);
  if (!found) {
    ScriptValue_Free(&value);
    value.kind = VALUE_UNDEFINED;
    if (g_ArrayOutOfRange.failed) {
      const ArrayOutOfRange& range = g_ArrayOutOfRange;
      ExecError(s, "Push :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", range.row,
                range.column, range.rowCount, range.rowLength, selector, Code_Variable_Name(s->name, selector, id), id,
                index);
    } else if (selector == -4 || selector >= 0 || selector == -3) {
      ExecError(s, "Unable to find any instance for object index '%d' name '%s'", selector, Object_Name(selector));
    } else {
      ExecError(s, "Push :: Execution Error - Variable Get %d.%s(%d, %d)", selector,
                Code_Variable_Name(s->name, selector, id), id, index);
    }
    return PushValue(sp, value);
  }
  if (value.Kind() == VALUE_UNSET) {
    ExecError(s, "Variable %s.%s(%d, %d) not set before reading it.", Variable_TargetName(selector),
              Code_Variable_Name(s->name, selector, id), id, index);
  }
  return PushValue(sp, value);
}

[[gnu::always_inline]] inline uint8_t* PushSlot(uint8_t* sp, ScriptValue* slot, ExecState* s, int id,
                                                const char* which) {
  if (!slot || slot->Kind() == VALUE_UNSET) {
    ExecError(s, "%s variable %s(%d, %d) not set before reading it.", which, Code_Variable_Name(s->name, -7, id), id,
              kNoIndex);
    ScriptValue undefined;
    undefined.i64 = 0;
    undefined.flags = 0;
    undefined.kind = VALUE_UNDEFINED;
    return PushValue(sp, undefined);
  }
  if (HoldsNoReference(slot->Kind())) {
    ScriptValue v;
    v.i64 = slot->i64;
    v.flags = slot->flags & ~kValueFlagUncountedCopy;
    v.kind = slot->kind;
    return PushValue(sp, v);
  }
  return PushValue(sp, CountedCopy(*slot));
}

uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const int id = static_cast<int>(OperandWord(operand) & 0x0FFFFFFF);
  return PushSlot(sp, LocalSlot(s, id), s, id, "local");
}

uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const int id = static_cast<int>(OperandWord(operand) & 0x0FFFFFFF);
  return PushSlot(sp, GlobalSlot(id), s, id, "global");
}

uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const int index = static_cast<int>(OperandWord(operand) & 0x0FFFFFFF);
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  if (index >= Variable_BuiltIn_Count()) {
    ExecError(s, "DoPushBuiltin :: variable index is out of range %d max is %d", index, Variable_BuiltIn_Count());
    return PushValue(sp, value);
  }
  value.kind = VALUE_REAL;
  Variable_GetValue(nullptr, index, kNoIndex, &value);
  return PushValue(sp, value);
}

uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, ExecState*) {
  sp -= 4;
  Store<int32_t>(sp, static_cast<int16_t>(word & 0xFFFF));
  return sp;
}

bool WriteLocal(ExecState* s, int id, int32_t index, const ScriptValue* value) {
  ScriptValue* slot = LocalSlot(s, id);
  if (!slot) return s->locals == nullptr;
  Variable_WriteIndexed(slot, value, index);
  return true;
}

// The value a pop stores, from an entry of type 2: consumes the entry's reference.
bool PopValue(const uint8_t* at, uint32_t type, bool valueLast, ExecState* s, ScriptValue* out) {
  out->flags = 0;
  switch (type) {
    case VM_REAL:
      out->real = Load<double>(at);
      out->kind = VALUE_REAL;
      return true;
    case VM_INT32:
      out->real = Load<int32_t>(at);
      out->kind = VALUE_REAL;
      return true;
    case VM_INT64:
      if (valueLast) {
        out->i64 = Load<int64_t>(at);
        out->kind = VALUE_INT64;
      } else {
        out->real = static_cast<double>(Load<int64_t>(at));
        out->kind = VALUE_REAL;
      }
      return true;
    case VM_BOOL:
      out->real = Load<int32_t>(at) ? 1.0 : 0.0;
      out->kind = VALUE_BOOL;
      return true;
    case VM_VAR:
      std::memcpy(static_cast<void*>(out), at, 16);
      return true;
    case VM_STRING:
      out->str = Load<SharedString*>(at);
      out->kind = VALUE_STRING;
      return true;
    default:
      ExecError(s, "Pop :: Execution Engine");
      return false;
  }
}

// The object model's add. Form 1: ToPrimitive of both operands, the texts joined when either is
// a string, else the sum of ToNumber of both; form 2: always the sum of ToNumber. An unset
// operand raises ReferenceError, a failed conversion TypeError; the operands are consumed and
// undefined stands in for the result (an exception a handler takes resets the stack anyway).
uint8_t* DoAddObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  const bool full = ((word >> 8) & 0xF) == 1;
  ScriptValue right{}, left{};
  right.kind = left.kind = VALUE_UNDEFINED;
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  // The left entry's flags, but never an ownership mark: the sum owns its own text.
  const uint32_t flags = t2 == VM_VAR ? left.flags & ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer) : 0;
  ScriptValue a{}, b{}, sum{};
  a.kind = b.kind = sum.kind = VALUE_UNDEFINED;
  bool done = false;
  if (left.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(full ? "could not find variable before '+' operator" : "could not find variable before '+'");
  } else if (right.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(full ? "could not find variable after '+' operator" : "could not find variable after '+'");
  } else {
    int code = 0;
    if (full) {
      code = F_JS_ToPrimitive(&a, &left, -1);
      if (code == 1) JS_ThrowTypeError("Could not convert left-hand-side of add operator to a primitive");
      if (code == 0) {
        code = F_JS_ToPrimitive(&b, &right, -1);
        if (code == 1) JS_ThrowTypeError("Could not convert right-hand-side of add operator to a primitive");
      }
    } else {
      ScriptValue_Install(&a, ScriptValue_TakeReference(left));
      ScriptValue_Install(&b, ScriptValue_TakeReference(right));
    }
    if (code == 0 && full && (a.Kind() == VALUE_STRING || b.Kind() == VALUE_STRING)) {
      ScriptValue ta{}, tb{};
      ta.kind = tb.kind = VALUE_UNDEFINED;
      if (JS_ToString(&ta, &a) == 0 && JS_ToString(&tb, &b) == 0 && ta.Kind() == VALUE_STRING &&
          tb.Kind() == VALUE_STRING) {
        const char* const x = ScriptValue_GetStringText(&ta);
        const char* const y = ScriptValue_GetStringText(&tb);
        ScriptValue_SetString(&sum, (std::string(x ? x : "") + (y ? y : "")).c_str());
        done = true;
      }
      ScriptValue_Free(&ta);
      ScriptValue_Free(&tb);
    } else if (code == 0) {
      ScriptValue x{}, y{};
      x.kind = y.kind = VALUE_REAL;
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
  if (!done) {
    ScriptValue_Free(&sum);
    sum.i64 = 0;
    sum.kind = VALUE_UNDEFINED;
  }
  sum.flags = flags;
  return PushValue(sp + n1 + n2, sum);
}

// ---- The object model's other operators ----

struct OperatorTexts {
  const char* unsetLeft;
  const char* unsetRight;
  const char* failLeft;
  const char* failRight;
};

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
  if (std::isinf(y) || x == 0) return x;
  return std::fmod(x, y);
}

ScriptValue UndefinedValue() {
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  return value;
}

// Sub, mul, div and mod on ToNumber; and, or, xor, shl and shr on ToInt32 (shr with bit 15 on
// ToUint32). An unset operand raises ReferenceError, a failed conversion TypeError; the operands
// are consumed and undefined stands in for the result, as in the add forms.
uint8_t* DoBinaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s) {
  const uint32_t op = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  const int n1 = VM_StackEntrySize(t1), n2 = VM_StackEntrySize(t2);
  ScriptValue right = UndefinedValue(), left = UndefinedValue();
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  const uint32_t flags = t2 == VM_VAR ? left.flags & ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer) : 0;
  const OperatorTexts& texts = *BinaryTexts(op);
  const bool logical = op == VMOP_SHR && (word & 0x8000) != 0;
  const bool integer = op == VMOP_AND || op == VMOP_OR || op == VMOP_XOR || op == VMOP_SHL || op == VMOP_SHR;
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
    int code = convert(&x, &left);
    if (code == 1) JS_ThrowTypeError(texts.failLeft);
    if (code == 0) {
      code = convert(&y, &right);
      if (code == 1) JS_ThrowTypeError(texts.failRight);
    }
    if (code == 0) {
      const double a = x.real, b = y.real;
      const int32_t ia = integer && !logical ? static_cast<int32_t>(a) : 0;
      const int32_t ib = integer ? static_cast<int32_t>(static_cast<int64_t>(b)) : 0;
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
          r = static_cast<int32_t>(static_cast<uint32_t>(ia) << shift);
          break;
        default:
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
  uint8_t* const base = sp + n1 + n2;
  ScriptValue right = UndefinedValue(), left = UndefinedValue();
  if (!PopValue(sp, t1, true, s, &right) || !PopValue(sp + n1, t2, true, s, &left)) return sp;
  bool answer = false;
  const bool leftUnset = left.Kind() == VALUE_UNSET, rightUnset = right.Kind() == VALUE_UNSET;
  if (kind <= 10) {
    if (leftUnset || rightUnset) {
      JS_ThrowReferenceError("could not find lhs variable on assignment");
    } else {
      ScriptValue outcome = UndefinedValue();
      const bool swapped = kind == 8 || kind == 9;
      const int code = swapped ? JS_AbstractRelationalComparison(&outcome, &right, &left, false)
                               : JS_AbstractRelationalComparison(&outcome, &left, &right, true);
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
      if (code == 1 || (code == 0 && name.Kind() != VALUE_STRING)) {
        JS_ThrowTypeError("could not convert left-hand side of in operator to a string");
      } else if (code == 0) {
        ScriptValue found;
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
  if (value.Kind() == VALUE_UNSET) {
    JS_ThrowReferenceError(unset);
  } else if (toBool) {
    answer = JS_ToBoolean(&value);
    if (op == VMOP_NOT) answer = !answer;
  } else {
    ScriptValue number{};
    number.kind = VALUE_REAL;
    number.real = std::nan("");
    const int code = op == VMOP_NOT ? JS_ToInt32(&number, &value) : JS_ToNumber(&number, &value);
    if (code == 1) JS_ThrowTypeError(failed);
    if (code == 0) {
      result.kind = VALUE_REAL;
      result.real = number.real;
      if (op == VMOP_NEG && form == 1) result.real = -number.real;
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

uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  if (t1 == VM_IMMEDIATE) {
    // The move form: only the swap of the top entry with the one of its size below is defined.
    const int size = VM_StackEntrySize(t2);
    const int e = static_cast<int8_t>(word & 0xFF) * 4;
    if (size == 0 || e != size) {
      ExecError(s, "Pop :: Execution Error - Instruction malformed");
      return sp;
    }
    uint8_t saved[16];
    std::memcpy(saved, sp, static_cast<size_t>(size));
    std::memmove(sp, sp + size, static_cast<size_t>(size));
    std::memcpy(sp + size, saved, static_cast<size_t>(size));
    return sp + static_cast<int8_t>((word >> 8) & 0xFF) * 4;
  }
  if (t1 != VM_INT32 && t1 != VM_VAR) {
    ExecError(s, "Pop :: Execution Error - Instruction malformed");
    return sp;
  }
  // popv: no operand; the variable is addressed by the stack entries alone (id -1).
  const uint32_t op = operand ? Load<uint32_t>(operand) : kNoOperand;
  const int id = VariableId(op);
  const bool valueLast = t1 == VM_VAR;
  if (valueLast && (t2 == 8 || t2 == 9)) {
    // The object model's delete (which answers a value) and declare.
    int32_t selector, index;
    uint8_t* after = PopAddress(word, op, sp, &selector, &index);
    const uint8_t* const objectEntry = after;
    if (IsObjectModelSelector(selector)) after += selector == -9 ? 16 : selector == -10 ? 32 : 0;
    if (t2 == 9) {
      if (selector == -12) DeclareLocal(s, id);
      return after;
    }
    ScriptValue answer;
    answer.i64 = 0;
    answer.flags = 0;
    answer.kind = VALUE_UNDEFINED;
    if (selector == -9 || selector == -10 || selector == -11 || selector == -12) {
      answer.real = DeleteObjectModelVariable(s, selector, id, index, objectEntry) ? 1.0 : 0.0;
      answer.kind = VALUE_BOOL;
    }
    FreeAccessEntries(selector, objectEntry);
    return PushValue(after, answer);
  }
  ScriptValue value;
  int32_t selector, index;
  uint8_t* after;
  const uint8_t* objectEntry = nullptr;
  if (valueLast) {
    after = PopAddress(word, op, sp, &selector, &index);
    objectEntry = after;
    if (IsObjectModelSelector(selector)) after += selector == -9 ? 16 : selector == -10 ? 32 : 0;
    if (!PopValue(after, t2, true, s, &value)) return sp;
    after += VM_StackEntrySize(t2);
  } else {
    if (!PopValue(sp, t2, false, s, &value)) return sp;
    after = PopAddress(word, op, sp + VM_StackEntrySize(t2), &selector, &index);
    objectEntry = after;
    if (IsObjectModelSelector(selector)) after += selector == -9 ? 16 : selector == -10 ? 32 : 0;
  }
  if (op & 0x10000000u) value.flags &= ~2u;
  bool ok = true;
  switch (selector) {
    case -1:
      ok = Variable_SetValue(s->self, id, index, &value);
      break;
    case -2:
      ok = Variable_SetValue(s->other, id, index, &value);
      break;
    case -5:
      Variable_Global_Set(id, index, &value);
      break;
    case -6:
    case -8:
      if (Variable_IsGlobalVar(id) == 1) {
        Variable_Global_Set(id, index, &value);
      } else {
        ok = Variable_SetValue(s->self, id, index, &value);
      }
      break;
    case -7:
      ok = WriteLocal(s, id, index, &value);
      break;
    default:
      if (IsBuiltObjectModelSelector(selector) && selector != -14) {
        if (g_ObjectModelMode && value.Kind() == VALUE_UNSET) {
          char text[512];
          std::snprintf(text, sizeof text, "Attempting to set variable %s to an invalid value",
                        Code_Variable_Name(s->name, selector, id));
          JS_ThrowReferenceError(text);
        } else {
          WriteObjectModelVariable(s, selector, id, index, objectEntry, &value);
        }
        FreeAccessEntries(selector, objectEntry);
      } else if (selector >= 0) {
        ok = Variable_SetOn(selector, id, index, &value);
      } else {
        ScriptValue_Free(&value);
        ExecError(s, "Pop :: Execution Error - Variable references invalid object (%d).%s", selector,
                  Code_Variable_Name(s->name, selector, id));
        return after;
      }
      break;
  }
  ScriptValue_Free(&value);
  if (!ok)
    ExecError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?",
              Code_Variable_Name(s->name, selector, id));
  return after;
}

uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const uint32_t op = Load<uint32_t>(operand);
  int32_t selector, index;
  uint8_t* after = PopAddress(word, op, sp, &selector, &index);
  ScriptValue* value = ValueAt(after);
  // A whole value over one that holds no reference: nothing to take or let go.
  if (index == kNoIndex && HoldsNoReference(value->Kind())) {
    ScriptValue* const slot = LocalSlot(s, static_cast<int>(op & 0x0FFFFFFF));
    if (slot && (HoldsNoReference(slot->Kind()) || slot->Kind() == VALUE_UNSET)) {
      slot->i64 = value->i64;
      slot->flags = value->flags & ~kValueFlagUncountedCopy;
      slot->kind = value->kind;
      return after + 16;
    }
  }
  if (!WriteLocal(s, static_cast<int>(op & 0x0FFFFFFF), index, value)) {
    ExecError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?",
              Code_Variable_Name(s->name, -7, static_cast<int>(op & 0x0FFFFFFF)));
  }
  ScriptValue_Free(value);
  return after + 16;
}

int DupEntrySize(uint32_t typeByte) {
  switch (typeByte) {
    case 0:
    case 3:
      return 8;
    case 1:
    case 2:
    case 4:
      return 4;
    case 5:
      return 16;
    case 6:
      return 8;
    default:
      return 0;
  }
}

// A copy of an entry that owns its own reference.
void CopyEntry(uint8_t* to, const uint8_t* from, uint32_t typeByte) {
  if (typeByte == 5) {
    const ScriptValue copy = CountedCopy(*reinterpret_cast<const ScriptValue*>(from));
    std::memcpy(to, &copy, 16);
  } else if (typeByte == 6) {
    const SharedString* str = Load<SharedString*>(from);
    Store<SharedString*>(to, NewString(str ? str->text : nullptr));
  } else {
    std::memmove(to, from, static_cast<size_t>(DupEntrySize(typeByte)));
  }
}

uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t typeByte = (word >> 16) & 0xFF;
  const uint32_t immediate = word & 0xFFFF;
  const int size = DupEntrySize(typeByte);
  if (size == 0) return sp;
  if ((immediate & 0xFF00) == 0 || (immediate & 0x8000)) {
    if (immediate & 0x8000) {
      const int depth = static_cast<int>(immediate & 0x7FFF);
      CopyEntry(sp - size, sp + depth * size, typeByte);
      return sp - size;
    }
    const int count = static_cast<int>(immediate & 0x7FFF) + 1;
    uint8_t* to = sp - count * size;
    for (int i = 0; i < count; ++i) CopyEntry(to + i * size, sp + i * size, typeByte);
    return to;
  }
  if (typeByte != 5) {
    VM_RuntimeError("Argument type %d currently unhandled by DoDup swap mode", static_cast<int>(typeByte));
    return sp;
  }
  const int top = static_cast<int>((immediate >> 4) & 15), below = static_cast<int>(immediate & 15);
  std::string saved(reinterpret_cast<const char*>(sp), static_cast<size_t>(top) * 16);
  std::memmove(sp, sp + top * 16, static_cast<size_t>(below) * 16);
  std::memcpy(sp + below * 16, saved.data(), saved.size());
  return sp;
}

uint8_t* RunBrokenInstruction(uint8_t* sp, ExecState* s);

uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  if ((word >> 24) == 0xFF) {
    const int immediate = static_cast<int>(word & 0xFFFF);
    if (immediate == 0) return RunBrokenInstruction(sp, s);
    if (immediate == 0xFFFF) {
      const int32_t index = Load<int32_t>(sp);
      if (index < 0) {
        ExecError(s, "Array index must be +'ve");
      } else if (index >= 32000) {
        ExecError(s, "Array index must be < %d", 32000);
      }
    }
    return sp;
  }
  // A .ds entry is a string like .s: released and taken off (left, it would be released again).
  const uint32_t type = (word >> 16) & 0xF;
  ReleaseEntry(sp, type);
  return sp + (type > VM_DEBUGSTRING ? 0 : VM_StackEntrySize(type));
}

// ---- Branches ----

inline void JumpTo(ExecState* s, int32_t target) {
  s->pc = target;
  s->next = s->indexMap[target / 4];
}

[[gnu::always_inline]] inline uint8_t* Branched(uint8_t* sp, ExecState* s, bool take) {
  if ((++g_vm.branches & 4095) == 0) {
    ProcessMessages();
    if (g_vm.branchLimit != 0 && g_vm.branches >= g_vm.branchLimit) {
      ExecError(s, "Execution ended: too many branches");
      return sp;
    }
  }
  if (take) {
    const int32_t target = s->currentPc + VM_BranchOffset(s->words[s->currentPc / 4]);
    const bool backward = target <= s->currentPc;
    JumpTo(s, target);
    if (backward) sp = Grow(sp, s);
  }
  return sp;
}

uint8_t* DoBranch(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s) { return Branched(sp, s, true); }
uint8_t* DoBranchTrue(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s) {
  const bool value = Load<int32_t>(sp) != 0;
  return Branched(sp + 4, s, value);
}
uint8_t* DoBranchFalse(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s) {
  const bool value = Load<int32_t>(sp) == 0;
  return Branched(sp + 4, s, value);
}

}  // namespace

namespace {

// ---- Stack growth ----

inline intptr_t FromEnd(const ExecState* s, const uint8_t* at) { return (s->stack + s->stackSize) - at; }
inline uint8_t* AtFromEnd(const ExecState* s, intptr_t distance) { return s->stack + s->stackSize - distance; }

// Grows the block when less than the running unit's largest straight-line push plus the margin
// is left below sp; entries keep their distance from the block's end.
inline uint8_t* Grow(uint8_t* sp, ExecState* s) {
  const int32_t need = (s->buffer ? s->buffer->maxPush : 0) + kStackMargin;
  if (sp - s->stack >= need) return sp;
  int32_t size = s->stackSize + kStackBlock;
  while (size - FromEnd(s, sp) < need + kStackBlock) size += kStackBlock;
  auto* block = static_cast<uint8_t*>(MemoryManager::Allocate(size, __FILE__, __LINE__, true));
  std::memcpy(block + size - s->stackSize, s->stack, static_cast<size_t>(s->stackSize));
  const intptr_t spDistance = FromEnd(s, sp), frameDistance = FromEnd(s, s->frame);
  const intptr_t argDistance = g_ScriptArguments ? FromEnd(s, reinterpret_cast<uint8_t*>(g_ScriptArguments)) : -1;
  const bool argsInside = g_ScriptArguments && reinterpret_cast<uint8_t*>(g_ScriptArguments) >= s->stack &&
                          reinterpret_cast<uint8_t*>(g_ScriptArguments) <= s->stack + s->stackSize;
  MEM_FREE(s->stack);
  s->stack = block;
  s->stackSize = size;
  s->frame = AtFromEnd(s, frameDistance);
  if (argsInside) g_ScriptArguments = reinterpret_cast<ScriptValue*>(AtFromEnd(s, argDistance));
  return AtFromEnd(s, spDistance);
}

// ---- Calls ----

void SwitchTo(ExecState* s, VMBuffer* buffer, const char* name, int32_t pc) {
  buffer->Prepare();
  s->buffer = buffer;
  s->words = buffer->words;
  s->size = buffer->size;
  s->name = name ? name : "";
  s->handlers = buffer->handlers;
  s->indexMap = buffer->indexMap;
  s->pc = pc;
  s->next = buffer->indexMap[pc / 4];
}

}  // namespace

uint8_t* VM_ReturnFromCall(ExecState* s) {
  auto* frame = reinterpret_cast<VMCallFrame*>(s->frame);
  FreeHooks(frame->handlers);
  frame->handlers = nullptr;
  --s->callDepth;
  // A script call's frame lies aligned below its arguments, reserved the bytes between.
  uint8_t* const argsAt = s->frame + sizeof(VMCallFrame) + frame->reserved;
  if (!frame->buffer) return argsAt;
  const int calleeArgs = static_cast<int>(frame->calleeArgCount);
  if (!s->localsGiven && s->locals) RecycleLocals(s->locals);
  s->self = frame->self;
  s->other = frame->other;
  s->locals = frame->locals;
  s->localsGiven = frame->localsGiven != 0;
  VMBuffer* const buffer = frame->buffer;
  const char* const name = frame->name;
  const int32_t pc = static_cast<int32_t>(frame->returnPc);
  g_ScriptArgumentCount = static_cast<int>(frame->argCount);
  g_ScriptArguments = frame->argLink < 0 ? nullptr : reinterpret_cast<ScriptValue*>(AtFromEnd(s, frame->argLink));
  s->frame = AtFromEnd(s, frame->frameLink);
  SwitchTo(s, buffer, name, pc);
  for (int i = 0; i < calleeArgs; ++i) {
    ScriptValue* v = ValueAt(argsAt + 16 * i);
    ScriptValue_Free(v);
    v->flags = 0;
  }
  return argsAt + 16 * calleeArgs;
}

namespace {

uint8_t* PushRealZero(uint8_t* sp) { return PushValue(sp, MakeReal(0.0)); }

// A script call past the bound: the message box a stack overflow shows, then every call of the
// execution is returned and the execution ends as if it had run off its end.
uint8_t* CallOverflow(int argc, uint8_t* sp, ExecState* s) {
  MessageBox_Show("Stack overflow...", s->unit && s->unit->m_name ? s->unit->m_name : "", MessageBoxStyle::Plain);
  for (int i = 0; i < argc; ++i) ScriptValue_Free(ValueAt(sp + 16 * i));
  while (s->callDepth > 0) sp = VM_ReturnFromCall(s);
  s->pc = s->size;
  s->next = s->indexMap[s->size / 4];
  s->returned = false;
  return sp;
}

uint8_t* CallScript(int scriptIndex, int argc, uint8_t* sp, ExecState* s) {
  CScript* script = Script_At(scriptIndex);
  if (!script) {
    ExecError(s, "call to non-existent script\n");
    return sp;
  }
  CCode* code = script->m_code;
  if (!code || !code->m_bytecode) {
    for (int i = 0; i < argc; ++i) ScriptValue_Free(ValueAt(sp + 16 * i));
    return PushRealZero(sp + 16 * argc);
  }
  if (g_RunOptions.trace) std::printf("script call = %s\n", script->m_name ? script->m_name : "");
  if (s->callDepth >= kVMCallDepthLimit) return CallOverflow(argc, sp, s);
  sp = Grow(sp, s);
  // The frame, and the callee's stack below it, start on a whole word of the processor whatever
  // the caller's stack holds.
  const intptr_t padding = reinterpret_cast<uintptr_t>(sp - sizeof(VMCallFrame)) & 7;
  uint8_t* const frameAt = sp - sizeof(VMCallFrame) - padding;
  auto* frame = reinterpret_cast<VMCallFrame*>(frameAt);
  std::memset(frame, 0, sizeof *frame);
  frame->reserved = padding;
  frame->returnPc = s->pc;
  frame->argCount = g_ScriptArgumentCount;
  frame->frameLink = FromEnd(s, s->frame);
  frame->self = s->self;
  frame->other = s->other;
  frame->buffer = s->buffer;
  frame->name = s->name;
  frame->localsGiven = s->localsGiven;
  frame->locals = s->locals;
  frame->calleeArgCount = argc;
  frame->argLink = g_ScriptArguments && reinterpret_cast<uint8_t*>(g_ScriptArguments) >= s->stack &&
                           reinterpret_cast<uint8_t*>(g_ScriptArguments) <= s->stack + s->stackSize
                       ? FromEnd(s, reinterpret_cast<uint8_t*>(g_ScriptArguments))
                       : -1;
  g_ScriptArguments = reinterpret_cast<ScriptValue*>(sp);
  g_ScriptArgumentCount = argc;
  s->frame = frameAt;
  SwitchTo(s, code->m_bytecode, code->m_name, code->m_bytecode->entry);
  s->locals =
      QXObjectBase::Acquire(code->m_localCount > 0 ? code->m_localCount : VM_MaxLocalCount(), VALUE_UNSET, true);
  s->localsGiven = false;
  ++s->callDepth;
  // Room for the callee's own largest straight-line push below its frame.
  return Grow(s->frame, s);
}

uint8_t* CallBuiltin(int id, int argc, uint8_t* sp, ExecState* s) {
  if (id < 0 || id >= Code_Function_Count()) {
    ExecError(s, "DoCall :: no built-in function with id %d", id);
    return sp;
  }
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  ScriptValue* pointers[64];
  std::string more;
  ScriptValue** args =
      argc <= 64 ? pointers : reinterpret_cast<ScriptValue**>((more.resize(sizeof(void*) * argc), more.data()));
  for (int i = 0; i < argc; ++i) args[i] = ValueAt(sp + 16 * i);
  ExecState* const current = s;
  VM_CallBuiltin(s->self, s->other, &result, argc, id, args);
  g_vm.current = current;
  for (int i = 0; i < argc; ++i) ScriptValue_Free(ValueAt(sp + 16 * i));
  return PushValue(sp + 16 * argc, result);
}

// callv: the object model's function value on top, its this value below it, then the arguments.
// The this value is an object as it is, else ToObject of it. The result replaces all of them.
uint8_t* CallFunctionValue(int argc, uint8_t* sp, ExecState* s) {
  ScriptValue* const function = ValueAt(sp);
  ScriptValue* const self = ValueAt(sp + 16);
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  const auto finish = [&] {
    for (int i = 0; i < argc + 2; ++i) ScriptValue_Free(ValueAt(sp + 16 * i));
    return PushValue(sp + 16 * (argc + 2), result);
  };
  if (function->Kind() != VALUE_OBJECT || function->obj == nullptr) {
    if (function->Kind() == VALUE_UNSET) {
      JS_ThrowReferenceError("Invalid callv target");
    } else {
      JS_ThrowTypeError("Invalid callv target #2");
    }
    return finish();
  }
  if (!JS_IsCallableObject(function->obj)) {
    JS_ThrowTypeError("Invalid callv target #1");
    return finish();
  }
  ScriptValue thisObject;
  thisObject.i64 = 0;
  thisObject.flags = 0;
  thisObject.kind = VALUE_UNDEFINED;
  if (self->Kind() == VALUE_OBJECT && self->obj != nullptr) {
    thisObject = *self;
  } else if (F_JS_ToObject(&thisObject, self) != 0 || thisObject.Kind() != VALUE_OBJECT) {
    if (!JS_Unwinding) ExecError(s, "could not convert rvalue of kind=%d to object", static_cast<int>(self->Kind()));
    return finish();
  }
  ExecState* const current = s;
  JS_CallObject(thisObject.obj, &result, function->obj, argc, ValueAt(sp + 32));
  g_vm.current = current;
  return finish();
}

uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const uint32_t type = (word >> 16) & 0xF;
  int argc = static_cast<int>(word & 0xFFFF);
  if (type == VM_VAR) return CallFunctionValue(argc, sp, s);
  if (type != VM_INT32 || !operand) {
    ExecError(s, "DoCall :: Execution Engine type error");
    return sp;
  }
  int id = Load<int32_t>(operand);
  if (id >= 0 && id < kCallIdScriptBase) return CallBuiltin(id, argc, sp, s);
  if (id == kCallIdScriptExecute) {
    if (argc < 1) {
      ExecError(s, "DoCall :: script_execute without a script");
      return sp;
    }
    const int script = Arg_GetInt32(ValueAt(sp), 0);
    ScriptValue_Free(ValueAt(sp));
    return CallScript(script, argc - 1, sp + 16, s);
  }
  if (id >= kCallIdScriptBase && id < kCallIdScriptExecute) return CallScript(id - kCallIdScriptBase, argc, sp, s);
  if (id >= kCallIdExtensionBase) {
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    if (!Extension_Call(id - kCallIdExtensionBase, argc, ValueAt(sp), &result)) {
      ExecError(s, "DoCall :: no extension function with id %d", id);
      return sp;
    }
    for (int i = 0; i < argc; ++i) ScriptValue_Free(ValueAt(sp + 16 * i));
    return PushValue(sp + 16 * argc, result);
  }
  ExecError(s, "DoCall :: no function with id %d", id);
  return sp;
}

uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  return CallBuiltin(Load<int32_t>(operand), static_cast<int>(word & 0xFFFF), sp, s);
}
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  return CallScript(Load<int32_t>(operand) - kCallIdScriptBase, static_cast<int>(word & 0xFFFF), sp, s);
}

void EndExecution(ExecState* s) {
  s->pc = s->size;
  s->next = s->indexMap[s->size / 4];
}

uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const uint32_t type = (word >> 16) & 0xF;
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNDEFINED;
  int size = type == VM_IMMEDIATE ? 0 : (type >= 7 ? 0 : VM_StackEntrySize(type));
  // More than the call's stack holds: nothing is returned (the code check lets such a ret
  // through for this).
  if (sp + size > s->frame) size = 0;
  if (type == VM_IMMEDIATE) {
    sp = PushValue(sp, value);
    size = 16;
  }
  if (s->callDepth == 0) {
    EndExecution(s);
    s->returned = size > 0;
    if (size > 0 && size < 16) {
      // Widened in place, so the result copied out is always a whole value.
      PopValue(sp, type, true, s, &value);
      return PushValue(sp + size, value);
    }
    return sp;
  }
  // The returned entry as a whole value: a typed entry is widened, so the caller's slot never
  // holds a partial value.
  if (size == 16) {
    std::memcpy(static_cast<void*>(&value), sp, 16);
  } else if (size > 0) {
    PopValue(sp, type, true, s, &value);
  }
  uint8_t* after = VM_ReturnFromCall(s);
  return PushValue(after, value);
}

uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s) {
  if (s->callDepth == 0) {
    EndExecution(s);
    return sp;
  }
  return PushRealZero(VM_ReturnFromCall(s));
}

// ---- With-blocks ----
// The block's record on the stack: the with-iterator (saved self and other, the instance list
// and its cursor), four pointer-wide words. The stack holds values of 4 and 8 bytes, so the
// record may lie on any 4-byte boundary: it is copied in and out, never used where it lies.

uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  const int32_t popenvAt = s->currentPc + VM_BranchOffset(word);
  WithIterator it;
  std::memset(&it, 0, sizeof it);
  if (word & 0x00800000u) {
    // The object model's with over a value: the body runs once, for the object as self and the
    // code's self as other; no list, so popenv ends the block.
    ScriptValue value;
    std::memcpy(static_cast<void*>(&value), sp, 16);
    sp += 16;
    it.savedSelf = s->self;
    it.savedOther = s->other;
    sp -= sizeof(WithIterator);
    std::memcpy(sp, &it, sizeof it);
    if (value.Kind() != VALUE_OBJECT || value.obj == nullptr) {
      ScriptValue_Free(&value);
      ExecError(s, "FOo");
      return sp;
    }
    s->other = s->self;
    s->self = reinterpret_cast<CInstance*>(value.obj);
    ScriptValue_Free(&value);
    return sp;
  }
  const int32_t target = Load<int32_t>(sp);
  sp += 4;
  if (target == -5) {
    ExecError(s, "Cannot use global in with statement");
    return sp;
  }
  if (target == -7) {
    ExecError(s, "Cannot use local in with statement");
    return sp;
  }
  sp -= sizeof(WithIterator);
  const int count = target < -7 ? 0 : WithIterator_Begin(&it, &s->self, &s->other, target);
  it.savedSelf = it.savedSelf ? it.savedSelf : s->self;
  if (count <= 0) {
    it.savedSelf = s->self;
    it.savedOther = s->other;
    it.list = it.cursor = nullptr;
    std::memcpy(sp, &it, sizeof it);
    JumpTo(s, popenvAt);
    return sp;
  }
  // Two instances run in the order found; three or more the last first, then backwards.
  if (count == 2 && it.list && it.cursor - it.list == 2) {
    CInstance* const second = s->self;
    s->self = it.list[1];
    it.list[1] = second;
  }
  std::memcpy(sp, &it, sizeof it);
  return sp;
}

uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s) {
  WithIterator it;
  std::memcpy(&it, sp, sizeof it);
  if (((word >> 16) & 0xFF) != 0xF0 && it.list && WithIterator_Next(&it, &s->self)) {
    std::memcpy(sp, &it, sizeof it);
    JumpTo(s, s->currentPc + VM_BranchOffset(word));
    return sp;
  }
  if (it.list) {
    WithIterator_End(&it, &s->self, &s->other);
  } else {
    s->self = it.savedSelf;
    s->other = it.savedOther;
  }
  return sp + sizeof(WithIterator);
}

constexpr VMHandler kHandlers[32] = {
    DoPush,        DoPushLocal, DoPushGlobal, DoPushBuiltin, DoPushImmediate, DoPop,    DoDup,     DoConv,
    DoBinary,      DoBinary,    DoBinary,     DoBinary,      DoBinary,        DoBinary, DoBinary,  DoBinary,
    DoBinary,      DoUnary,     DoUnary,      DoBinary,      DoBinary,        DoSet,    DoBranch,  DoBranchTrue,
    DoBranchFalse, DoCall,      DoPushEnv,    DoPopEnv,      DoRet,           DoExit,   DoPopNull, DoPopNull,
};

VMHandler HandlerFor(uint32_t word, const uint32_t* operand) {
  const uint32_t handler = (word >> 24) & 0x1F;
  const uint32_t type1 = (word >> 16) & 0xF, type2 = (word >> 20) & 0xF;
  if (handler == VMOP_POP && type1 == VM_VAR && type2 == VM_VAR && static_cast<int16_t>(word & 0xFFFF) == -7 &&
      (word & 0x40000000u) && operand && (*operand & 0x20000000u) && !(*operand & 0x40000000u)) {
    return DoPopLocalFast;
  }
  if (handler == VMOP_CONV && ((word >> 8) & 0xF) == 0 && ((word >> 16) & 0xFF) == 0x52) return DoConvIntToVarFast;
  if (handler == VMOP_CALL && type1 == VM_INT32 && operand) {
    const int32_t id = static_cast<int32_t>(*operand);
    if (id >= 0 && id < kCallIdScriptBase) return DoCallBuiltinFast;
    if (id >= kCallIdScriptBase && id < kCallIdScriptExecute) return DoCallScriptFast;
  }
  return kHandlers[handler];
}

}  // namespace

int VM_PushBytes(uint32_t word) {
  const uint32_t handler = (word >> 24) & 0x1F;
  switch (handler) {
    case VMOP_PUSH:
    case VMOP_PUSHLOC:
    case VMOP_PUSHGLB:
    case VMOP_PUSHBLTN:
    case VMOP_PUSHI:
      return 16;
    case VMOP_DUP:
      return 16 * (static_cast<int>(word & 0x7F) + 1);
    case VMOP_CALL:
    case VMOP_CONV:
    case VMOP_RET:
    case VMOP_EXIT:
      return 16;
    case VMOP_PUSHENV:
      return static_cast<int>(sizeof(WithIterator));
    default:
      return 0;
  }
}

VMBuffer::VMBuffer(const uint8_t* code, int32_t codeSize, int32_t locals, int32_t args, int32_t entryAt)
    : size(codeSize > 0 ? codeSize & ~3 : 0), localCount(locals), argCount(args), entry(entryAt) {
  source = code;
  if (entry < 0 || entry > size || entry % 4 != 0) entry = 0;
}

VMBuffer::~VMBuffer() {
  MEM_FREE(handlers);
  MEM_FREE(indexMap);
  MEM_FREE(words);
}

void VMBuffer::Prepare() {
  if (handlers) return;
  // The words are taken now, not when the unit is made: rooms and objects make their units
  // before the code's chunk readers have remapped and patched it.
  // Two words past the code: an operand that runs past a unit no check has seen reads zeros.
  words = static_cast<uint32_t*>(MemoryManager::Allocate(size + 8, __FILE__, __LINE__, true));
  if (size > 0 && source) std::memcpy(words, source, static_cast<size_t>(size));
  source = nullptr;
  int count = 0;
  for (int32_t at = 0; at + 4 <= size; at += VM_InstructionLength(words[at / 4])) ++count;
  handlers =
      static_cast<VMHandler*>(MemoryManager::Allocate(sizeof(VMHandler) * (count + 1), __FILE__, __LINE__, true));
  indexMap = static_cast<int32_t*>(MemoryManager::Allocate(sizeof(int32_t) * (size / 4 + 1), __FILE__, __LINE__, true));
  int n = 0;
  for (int32_t at = 0; at + 4 <= size; ++n) {
    const uint32_t word = words[at / 4];
    const int length = VM_InstructionLength(word);
    const bool fits = at + length <= size;
    indexMap[at / 4] = n;
    handlers[n] = HandlerFor(word, length > 4 && fits ? &words[at / 4 + 1] : nullptr);
    at += length;
  }
  maxPush = VM_MaxStraightPush(reinterpret_cast<const uint8_t*>(words), static_cast<uint32_t>(size));
  instructionCount = n;
  indexMap[size / 4] = n;
  handlers[n] = DoPopNull;
}

namespace {

constexpr uint32_t kStopWord = 0xFF0F0000u;

const uint8_t* OperandOf(const ExecState* s, int32_t at, uint32_t word) {
  const int length = VM_InstructionLength(word);
  return length > 4 && at + length <= s->size ? reinterpret_cast<const uint8_t*>(&s->words[at / 4 + 1]) : nullptr;
}

// A break word (a breakpoint's, or the stop word the debugging loop put in place of an
// instruction): the profiler pauses, the breakpoints' words go back, the debugger is waited for,
// then the instruction really at this place runs and the breakpoints are applied again.
uint8_t* RunBrokenInstruction(uint8_t* sp, ExecState* s) {
  Profiler::SetPaused(true);
  const int32_t at = s->currentPc;
  Breakpoint_RestoreAll();
  if (g_DebugAttached) Debug_PauseAndWait(nullptr);
  const uint32_t word = s->words[at / 4];
  s->currentPc = at;
  s->pc = at + VM_InstructionLength(word);
  s->next = s->indexMap[at / 4] + 1;
  // A break word left in memory (one that no slot holds) only pauses.
  if ((word >> 24) != 0xFF || (word & 0xFFFF) != 0)
    sp = HandlerFor(word, reinterpret_cast<const uint32_t*>(OperandOf(s, at, word)))(word, sp, OperandOf(s, at, word),
                                                                                     s);
  Breakpoint_ApplyAll();
  return sp;
}

// The unit whose buffer is running (for its line table), cached across instructions.
const CCode* UnitOfBuffer(const ExecState* s) {
  if (s->unit && s->unit->m_bytecode == s->buffer) return s->unit;
  if (g_vm.unitBuffer == s->buffer && g_vm.unitOfBuffer && g_vm.unitOfBuffer->m_bytecode == s->buffer) {
    return g_vm.unitOfBuffer;
  }
  g_vm.unitBuffer = s->buffer;
  g_vm.unitOfBuffer = nullptr;
  for (const CCode* code = Code_ListHead(); code; code = code->m_next) {
    if (code->m_bytecode == s->buffer) g_vm.unitOfBuffer = code;
  }
  return g_vm.unitOfBuffer;
}

// Before each instruction while a debugger is attached: the periodic service, then the step and
// the pause request, which replace the instruction by the stop word for this execution only.
uint32_t BeforeInstruction(ExecState* s, int32_t at, uint32_t word) {
  Debug_StepState& step = g_DebugStep;
  if (++step.instructionCounter > 20000) {
    step.instructionCounter = 0;
    const int64_t now = Debug_Now();
    if (now - step.lastService > 500000) {
      step.lastService = now;
      TickDebugger();
    }
  }
  if (step.mode >= 0) {
    const CCode* const unit = UnitOfBuffer(s);
    const char* const source = unit && unit->m_debugLines ? unit->m_source : nullptr;
    const int line =
        source ? Code_GetLineNumber(Code_FindDebugPosition(unit->m_debugLines, at + 4), source, nullptr) : -1;
    bool goOn = !source || (source == step.source && line == step.line);
    if (!goOn && step.mode == 1) goOn = s->callDepth > step.depth;
    if (!goOn && step.mode == 2) goOn = !(s->callDepth <= step.depth && s->buffer != step.unit);
    if (goOn && !step.pauseRequested) return word;
    step.mode = -1;
    step.pauseRequested = false;
    return kStopWord;
  }
  if (step.pauseRequested) {
    step.pauseRequested = false;
    return kStopWord;
  }
  return word;
}

// After an instruction that left an exception unwinding: the execution whose hook took it resets
// its stack to the recorded position, pushes a counted copy of the thrown value and goes on at
// the target the walk set; any other execution ends its run (its caller, a native routine, sees
// the flag and passes it outward).
bool ResumeAtHandler(ExecState* s, uint8_t*& sp) {
  if (s != g_vm.handlerContext) {
    s->unwinding = true;
    return false;
  }
  sp = AtFromEnd(s, g_vm.handlerTop);
  ScriptValue thrown;
  thrown.i64 = 0;
  thrown.flags = 0;
  thrown.kind = VALUE_UNDEFINED;
  ScriptValue_Install(&thrown, ScriptValue_TakeReference(JS_ThrownValue));
  sp = PushValue(sp, thrown);
  JS_Unwinding = false;
  return true;
}

// The debugging loop: every word dispatched through its opcode's handler as it is met (a
// breakpoint's word among them), with the debugger's checks before each.
void RunDebugLoop(ExecState* s, uint8_t*& sp) {
  for (;;) {
    while (s->pc < s->size) {
      const int32_t at = s->pc;
      uint32_t word = s->words[at / 4];
      if (g_DebugAttached) word = BeforeInstruction(s, at, word);
      const uint8_t* const operand = OperandOf(s, at, word);
      const VMHandler handler = HandlerFor(word, reinterpret_cast<const uint32_t*>(operand));
      s->next = s->indexMap[at / 4] + 1;
      s->currentPc = at;
      s->pc = at + VM_InstructionLength(word);
      sp = handler(word, sp, operand, s);
      g_vm.current = s;
      if (JS_Unwinding && !ResumeAtHandler(s, sp)) return;
    }
    if (s->callDepth <= 0) return;
    sp = PushRealZero(VM_ReturnFromCall(s));
  }
}

void RunLoop(ExecState* s, uint8_t*& sp) {
  for (;;) {
    while (s->pc < s->size) {
      const int32_t at = s->pc;
      const uint32_t word = s->words[at / 4];
      VMHandler handler = s->handlers[s->next];
      ++s->next;
      s->currentPc = at;
      const int length = VM_InstructionLength(word);
      s->pc = at + length;
      // An operand only for a form that has one: pushv and popv are told apart from push and pop
      // by its absence.
      sp = handler(word, sp, length > 4 ? reinterpret_cast<const uint8_t*>(&s->words[at / 4 + 1]) : nullptr, s);
      g_vm.current = s;
      if (JS_Unwinding && !ResumeAtHandler(s, sp)) return;
    }
    if (s->callDepth <= 0) return;
    sp = PushRealZero(VM_ReturnFromCall(s));
  }
}

}  // namespace

void VM_Exec(CCode* code, CInstance* self, CInstance* other, ScriptValue* result, QXObjectBase* locals, int argc,
             ScriptValue* args, int, QXObjectBase* thisObject) {
  if (!code || !code->m_bytecode) return;
  if (g_RunOptions.trace) std::printf("script = %s\n", code->m_name ? code->m_name : "");
  if (g_VMDisassemble) VM_Disassemble(code->m_name, code->m_bytecode, g_RunnerLog);
  if (g_vm.nesting >= kVMExecNestingLimit) {
    MessageBox_Show("Stack overflow...", code->m_name ? code->m_name : "", MessageBoxStyle::Plain);
    return;
  }
  ExecState state;
  ExecState* const s = &state;
  s->unit = code;
  s->self = self;
  s->other = other;
  s->stackSize = kStackBlock;
  if (argc < 0 || !args) argc = 0;
  while (s->stackSize < 16 * argc + 2 * kStackMargin + static_cast<int32_t>(sizeof(VMCallFrame)))
    s->stackSize += kStackBlock;
  s->stack = static_cast<uint8_t*>(MemoryManager::Allocate(s->stackSize, __FILE__, __LINE__, true));
  uint8_t* const argsAt = s->stack + s->stackSize - 16 - 16 * argc;
  if (argc > 0) std::memcpy(argsAt, args, static_cast<size_t>(16 * argc));
  const int savedCount = g_ScriptArgumentCount;
  ScriptValue* const savedArgs = g_ScriptArguments;
  g_ScriptArgumentCount = argc;
  g_ScriptArguments = reinterpret_cast<ScriptValue*>(argsAt);
  s->frame = argsAt - sizeof(VMCallFrame);
  auto* base = reinterpret_cast<VMCallFrame*>(s->frame);
  std::memset(base, 0, sizeof *base);
  base->frameLink = -1;
  base->argLink = -1;
  s->older = g_vm.current;
  if (g_vm.current) g_vm.current->newer = s;
  g_vm.current = s;
  SwitchTo(s, code->m_bytecode, code->m_name, code->m_bytecode->entry);
  if (locals) {
    s->locals = locals;
    s->localsGiven = true;
  } else {
    const int count = VM_MaxLocalCount() > code->m_localCount ? VM_MaxLocalCount() : code->m_localCount;
    s->locals = QXObjectBase::Acquire(count, VALUE_UNSET, true);
  }
  if (g_ObjectModelMode && s->locals && s->locals->SlotCount() > 0) {
    ScriptValue* slot0 = s->locals->GetSlotDirect(0);
    ScriptValue_Free(slot0);
    slot0->obj = thisObject;
    slot0->flags = 5;
    slot0->kind = VALUE_OBJECT;
  }
  ++g_vm.nesting;
  uint8_t* sp = Grow(s->frame, s);
  // With a debugger attached every word goes through the debugging loop: breakpoint words and
  // pauses need the words as they are now, not as they were pre-decoded.
  if (g_DebugAttached) {
    RunDebugLoop(s, sp);
  } else {
    RunLoop(s, sp);
  }
  --g_vm.nesting;
  // Frames an exception left behind (a hook without targets passes the walk on) are returned.
  while (s->callDepth > 0) sp = VM_ReturnFromCall(s);
  FreeHooks(reinterpret_cast<VMCallFrame*>(s->frame)->handlers);
  if (g_vm.handlerContext == s) g_vm.handlerContext = nullptr;
  uint8_t* const baseAt = s->frame;
  if (result && state.returned && sp + 16 <= baseAt) {
    ScriptValue_Free(result);
    std::memcpy(static_cast<void*>(result), sp, 16);
    sp += 16;
  }
  if (s->older) s->older->newer = nullptr;
  g_vm.current = s->older;
  g_ScriptArgumentCount = savedCount;
  g_ScriptArguments = savedArgs;
  if (!s->localsGiven && s->locals) RecycleLocals(s->locals);
  MEM_FREE(s->stack);
}

namespace {

VMBuffer* MakeBuffer(int codeIndex, const char** name, int32_t* localCount, uint16_t* argCount) {
  VMBuffer* buffer = VM_MakeUnitBuffer(codeIndex, name);
  if (buffer) {
    *localCount = buffer->localCount;
    *argCount = static_cast<uint16_t>(buffer->argCount);
  }
  return buffer;
}
void DestroyBuffer(VMBuffer* buffer) { delete buffer; }
void RunUnit(CCode* code, CInstance* self, CInstance* other, ScriptValue* result) {
  VM_Exec(code, self, other, result, nullptr, g_ScriptArgumentCount, g_ScriptArguments, 0, nullptr);
}
const CodeBytecodeHooks kHooks = {MakeBuffer, DestroyBuffer, RunUnit, VM_UnitDebugInfo};

}  // namespace

void VM_InstallCodeHooks() { Code_SetBytecodeHooks(&kHooks); }
void VM_Init() {
  g_vm.branches = 0;
  Breakpoint_ClearAll();
}
uint64_t VM_BranchCount() { return g_vm.branches; }
void VM_SetBranchBudget(uint64_t branches) { g_vm.branchLimit = branches == 0 ? 0 : g_vm.branches + branches; }
void VM_SetBranchCount(uint64_t count) { g_vm.branches = count; }

void VM_KeepLocals(QXObjectBase* locals) {
  if (locals) ++g_vm.kept[locals].count;
}

void VM_DropLocals(QXObjectBase* locals) {
  const auto it = g_vm.kept.find(locals);
  if (it == g_vm.kept.end() || --it->second.count > 0) return;
  const bool abandoned = it->second.abandoned;
  g_vm.kept.erase(it);
  if (abandoned) QXObjectBase::Recycle(locals);
}

void VM_MarkKeptLocals(uint8_t* marks, int length) {
  for (const auto& [locals, kept] : g_vm.kept) {
    if (!kept.abandoned || kept.count > 0) locals->Mark(marks, length);
  }
}

int VM_KeepCount(QXObjectBase* locals) {
  const auto it = g_vm.kept.find(locals);
  return it == g_vm.kept.end() ? 0 : it->second.count;
}

QXObjectBase* VM_CurrentLocals() { return g_vm.current ? g_vm.current->locals : nullptr; }

namespace {

// A target the unit does not hold at an instruction start is no target: the hook's operands
// are script values, never trusted as code positions.
int32_t CheckedTarget(const ExecState* s, int32_t target) {
  if (target < 0 || target > s->size || (target & 3) != 0) return -1;
  return target == 0 || target == s->size || s->indexMap[target / 4] > 0 ? target : -1;
}

}  // namespace

void VM_PushTryHook(int32_t catchTarget, int32_t finallyTarget) {
  ExecState* const s = g_vm.current;
  if (!s || !s->frame) return;
  auto* frame = reinterpret_cast<VMCallFrame*>(s->frame);
  frame->handlers = new TryHook{static_cast<TryHook*>(frame->handlers), CheckedTarget(s, catchTarget),
                                CheckedTarget(s, finallyTarget)};
}

void VM_PopTryHook() {
  ExecState* const s = g_vm.current;
  if (!s || !s->frame) return;
  auto* frame = reinterpret_cast<VMCallFrame*>(s->frame);
  TryHook* const hook = static_cast<TryHook*>(frame->handlers);
  if (!hook) return;
  frame->handlers = hook->next;
  delete hook;
}

bool VM_UnwindToHandler() {
  for (ExecState* s = g_vm.current; s; s = s->older) {
    uint8_t* top = s->frame;
    while (s->callDepth >= 1 && !reinterpret_cast<VMCallFrame*>(s->frame)->handlers) top = VM_ReturnFromCall(s);
    const TryHook* const hook = static_cast<const TryHook*>(reinterpret_cast<VMCallFrame*>(s->frame)->handlers);
    if (!hook || (hook->catchTarget < 0 && hook->finallyTarget < 0)) continue;
    JumpTo(s, hook->catchTarget >= 0 ? hook->catchTarget : hook->finallyTarget);
    g_vm.handlerContext = s;
    g_vm.handlerTop = FromEnd(s, top);
    return true;
  }
  return false;
}

void VM_ClearHandlerContext() { g_vm.handlerContext = nullptr; }

bool VM_DebugCurrentState(VMDebugState* state) {
  const ExecState* const s = g_vm.current;
  if (!s || !s->words) return false;
  state->words = s->words;
  state->pc = s->currentPc;
  state->self = s->self;
  state->other = s->other;
  state->locals = s->locals;
  state->callDepth = s->callDepth;
  state->argCount = g_ScriptArguments ? g_ScriptArgumentCount : 0;
  state->args = g_ScriptArguments;
  return true;
}

void VM_DebugCallFrames(void (*visit)(const VMDebugFrame& frame, void* context), void* context) {
  ExecState* const s = g_vm.current;
  if (!s) return;
  uint8_t* at = s->frame;
  for (int32_t depth = 0; at && depth < s->callDepth; ++depth) {
    const auto* const frame = reinterpret_cast<const VMCallFrame*>(at);
    if (frame->buffer) {
      VMDebugFrame view;
      view.callerWords = frame->buffer->words;
      view.returnPc = static_cast<int32_t>(frame->returnPc);
      view.self = frame->self;
      view.other = frame->other;
      view.locals = frame->locals;
      if (frame->argLink >= 0) {
        view.argCount = static_cast<int32_t>(frame->argCount);
        view.args = reinterpret_cast<const ScriptValue*>(AtFromEnd(s, frame->argLink));
      }
      visit(view, context);
    }
    if (frame->frameLink < 0) break;
    at = AtFromEnd(s, frame->frameLink);
  }
}

CCode* VM_RunningUnit(int32_t* pc) {
  if (!g_vm.current || !g_vm.current->buffer) return nullptr;
  if (g_vm.current->unit && g_vm.current->unit->m_bytecode == g_vm.current->buffer) {
    if (pc) *pc = g_vm.current->currentPc;
    return g_vm.current->unit;
  }
  // Only an error report asks, so the walk over the code list costs nothing while running.
  for (CCode* code = Code_ListHead(); code; code = code->m_next) {
    if (code->m_bytecode == g_vm.current->buffer) {
      if (pc) *pc = g_vm.current->currentPc;
      return code;
    }
  }
  return nullptr;
}
