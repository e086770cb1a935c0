// What the interpreter's files share: the execution record and the call frame, the entries' loads
// and stores, stack growth, and the instruction handlers the dispatch table names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Buffer/ValueCompare.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Script/Script.h"
#include "Files/VM/VM.h"
#include "Files/VM/VMState.h"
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

// One instruction as the run loop dispatches it, decoded once per unit: the form it runs as (an
// opcode's common case with its operand taken out of the words, a run of instructions fused
// into one, or the handler's general path), and the form of the instruction alone, which a fused
// form falls back to when its values are not the common ones.
struct VMStep {
  uint8_t op;
  uint8_t single;
  uint8_t kind;  // the arithmetic's handler, a compare's kind
  uint8_t type;  // the data type of the pushed constant or of an operator's top operand
  int32_t at;    // the instruction's byte offset
  int32_t a;     // a local's slot, an argument's position
  int32_t b;     // a branch target's instruction number, a second local's slot
  union {
    double real;  // a constant read as a real, for the fused forms
    int64_t raw8;
    int32_t raw4;
    int32_t slot;  // the right operand's local slot, for the fused forms over two locals
  } k;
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
  const VMStep* steps = nullptr;
  // A returned call's locals, emptied, which the execution's next call takes (TakeCallLocals).
  QXObjectBase* spareLocals = nullptr;
  bool unwinding = false;  // an exception handled in an outer execution ends this one's run
  // Set by ret at depth 0, which leaves a whole value on top: only then is there a result to
  // copy (the stack may hold smaller entries after running off the end or after an error).
  bool returned = false;
};

namespace vm_detail {

constexpr int32_t kStackBlock = 16384;
constexpr int32_t kStackMargin = kVMStackMargin;

inline constexpr VMInterpreterState& g_vm = g_vmModule.interpreter;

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
// A whole value where the stack holds it. Entries of 4 bytes leave values on any 4-byte
// boundary, where a ScriptValue may not be used in place: it is copied out (two loads), worked on
// as the copy and, when changed, copied back. ValueAt is only for the argument areas of calls,
// which lie on a whole word of the processor (AlignArguments).
inline ScriptValue LoadValue(const uint8_t* at) {
  ScriptValue v;
  std::memcpy(static_cast<void*>(&v), at, 16);
  return v;
}
inline void StoreValue(uint8_t* at, const ScriptValue& v) { std::memcpy(at, static_cast<const void*>(&v), 16); }
// The kind of the value at a place, read alone where a path needs no more of it.
inline uint32_t KindAt(const uint8_t* at) { return Load<uint32_t>(at + offsetof(ScriptValue, kind)) & kValueKindMask; }
// Releases what the value at the place holds (the entry is being dropped: nothing is written).
inline void ReleaseValueAt(const uint8_t* at) {
  ScriptValue v = LoadValue(at);
  ScriptValue_Free(&v);
}
inline ScriptValue* ValueAt(uint8_t* at) { return reinterpret_cast<ScriptValue*>(at); }
// A call's count values at sp as an array the callee may use in place: moved down by the 4 bytes
// they may lie off a whole word (the stack below sp is free, and the call's result goes where the
// values lay). Returns where they now lie.
inline ScriptValue* AlignArguments(uint8_t* sp, int count) {
  uint8_t* const at = sp - (reinterpret_cast<uintptr_t>(sp) & 7);
  if (at != sp) std::memmove(at, sp, static_cast<size_t>(16) * static_cast<size_t>(count));
  return reinterpret_cast<ScriptValue*>(at);
}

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

// Kinds whose values hold no reference: copying one copies the 16 bytes, and freeing one frees
// nothing.
inline bool HoldsNoReference(uint32_t kind) {
  return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL ||
         kind == VALUE_UNDEFINED;
}

// Kinds read as a real by the arithmetic and the compares of reals.
inline bool HoldsReal(const ScriptValue* v) { return v->Kind() == VALUE_REAL || v->Kind() == VALUE_BOOL; }
inline bool HoldsReal(uint32_t kind) { return kind == VALUE_REAL || kind == VALUE_BOOL; }

// The operands of most arithmetic and compares in a loop: a real, int32 or variable entry on top
// of a variable, the variables holding reals (or bools, read as reals). Read as a on the left and
// b on the right, with the left variable's flags; false for every other form, which takes the
// general path. Neither entry holds a reference, so neither needs letting go.
inline bool ReadRealPair(uint32_t t1, uint32_t t2, const uint8_t* sp, double* a, double* b, uint32_t* flags) {
  if (t2 != VM_VAR || (t1 != VM_REAL && t1 != VM_INT32 && t1 != VM_VAR)) return false;
  const uint8_t* const left = sp + VM_StackEntrySize(t1);
  if (!HoldsReal(KindAt(left))) return false;
  if (t1 == VM_VAR) {
    if (!HoldsReal(KindAt(sp))) return false;
    *b = Load<double>(sp);
  } else {
    *b = t1 == VM_REAL ? Load<double>(sp) : static_cast<double>(Load<int32_t>(sp));
  }
  *a = Load<double>(left);
  *flags = Load<uint32_t>(left + offsetof(ScriptValue, flags));
  return true;
}

// The object model's forms: add with 1 or 2 in bits 8-11, the other operators but rem with any.
inline bool IsObjectModelForm(uint32_t op, uint32_t word) {
  const uint32_t form = (word >> 8) & 0xF;
  if (op == VMOP_ADD) return form == 1 || form == 2;
  return op != VMOP_REM && form != 0;
}

// Addition, subtraction or multiplication (the handler's number) of two reals.
[[gnu::always_inline]] inline double RealArithmetic(uint32_t op, double x, double y) {
  return op == VMOP_ADD ? x + y : op == VMOP_SUB ? x - y : x * y;
}

// A numeric compare of kind 1-6 (lt, le, eq, ne, ge, gt) by the difference of its operands,
// within the epsilon that math_set_epsilon sets (read at each compare: a script may change it
// between two).
[[gnu::always_inline]] inline bool CompareDifference(uint32_t kind, double d) {
  const double e = g_MathEpsilon;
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

// Counts one branch of the execution: every b, bt and bf run, and every jump to a catch or
// finally target (an exception caught inside a loop is a loop too). Every 4096th branch takes
// the checkpoint: the window messages, then the branch bound, past which the execution ends with
// its error. False when the execution has been ended.
bool BranchCheckpoint(ExecState* s);
[[gnu::always_inline]] inline bool CountBranchChecked(ExecState* s) {
  return (++g_vm.branches & 4095) != 0 || BranchCheckpoint(s);
}

inline void JumpTo(ExecState* s, int32_t target) {
  s->pc = target;
  s->next = s->indexMap[target / 4];
}

// ---- Stack growth ----

inline intptr_t FromEnd(const ExecState* s, const uint8_t* at) { return (s->stack + s->stackSize) - at; }
inline uint8_t* AtFromEnd(const ExecState* s, intptr_t distance) { return s->stack + s->stackSize - distance; }

// Grows the block when less than the running unit's checked depth plus the margin is left below
// sp; entries keep their distance from the block's end.
inline uint8_t* Grow(uint8_t* sp, ExecState* s) {
  const int32_t need = (s->buffer ? s->buffer->maxDepth : 0) + kStackMargin;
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

// ---- Shared helpers and the instruction handlers ----

// ---- The run loops ----

// Decodes a prepared buffer's instructions for the run loop (a new block, the buffer's).
VMStep* DecodeSteps(const VMBuffer& buffer);
// The run loop: the decoded instructions from the state's pc to the end of the execution.
void RunThreaded(ExecState* s, uint8_t*& sp);
// The loop over the words and their handlers, which follows pc and next as the handlers leave
// them: what the run loop continues in when they do not name one decoded instruction.
void RunHandlerLoop(ExecState* s, uint8_t*& sp);
// The run loop with a debugger attached: before each instruction the checks of the debugging
// loop, made per step from a counter and the word in place; anything for the debugger to do
// (the service, a step, a pause, a breakpoint's word) runs that instruction as the debugging
// loop does.
void RunThreadedDebug(ExecState* s, uint8_t*& sp);
// The debugging loop over the words, and one instruction of it (false when an exception ends
// the run).
void RunDebugLoop(ExecState* s, uint8_t*& sp);
bool RunDebugInstruction(ExecState* s, uint8_t*& sp);
// Instructions the debugging loop runs between two looks at the clock for servicing the
// debugger.
constexpr int32_t kDebugServiceInstructions = 20000;
// After an instruction that left an exception unwinding: true when this execution resumes at
// its handler (sp then holds the thrown value), false when its run ends.
bool ResumeAtHandler(ExecState* s, uint8_t*& sp);

void RecycleLocals(QXObjectBase* locals);
// The locals of a call that returns (the state's), and of one that starts.
void LeaveCallLocals(ExecState* s);
QXObjectBase* TakeCallLocals(ExecState* s, int slotCount);
void FreeHooks(void* head);
ScriptValue CountedCopy(const ScriptValue& source);
[[gnu::format(printf, 2, 3)]] void ExecError(ExecState* s, const char* format, ...);
void ReleaseEntry(uint8_t* at, uint32_t type);
SharedString* NewString(const char* text);
uint8_t* DoAddObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoBinaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoSetObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoUnaryObjectModel(uint32_t word, uint8_t* sp, ExecState* s);
uint8_t* DoBinary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoSet(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoUnary(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoConv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoConvIntToVarFast(uint32_t, uint8_t* sp, const uint8_t*, ExecState*);
uint8_t* DoPush(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoPushLocal(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoPushGlobal(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoPushBuiltin(uint32_t, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoPushImmediate(uint32_t word, uint8_t* sp, const uint8_t*, ExecState*);
bool PopValue(const uint8_t* at, uint32_t type, bool valueLast, ExecState* s, ScriptValue* out);
uint8_t* DoPop(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoDup(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* RunBrokenInstruction(uint8_t* sp, ExecState* s);
uint8_t* DoPopNull(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoBranch(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoBranchTrue(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoBranchFalse(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s);
void SwitchTo(ExecState* s, VMBuffer* buffer, const char* name, int32_t pc);
uint8_t* PushRealZero(uint8_t* sp);
uint8_t* DoCall(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoCallBuiltinFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoCallScriptFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s);
uint8_t* DoRet(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoExit(uint32_t, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoPushEnv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);
uint8_t* DoPopEnv(uint32_t word, uint8_t* sp, const uint8_t*, ExecState* s);

}  // namespace vm_detail
