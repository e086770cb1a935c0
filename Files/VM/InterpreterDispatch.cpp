// The run loop: each unit's instructions decoded once into steps, dispatched by a jump from the end
// of each step's code straight to the next one's (a label table under GCC and Clang, a switch
// elsewhere). A step runs an opcode's common case inline: locals, constants and arguments pushed,
// arithmetic and compares of reals, pops into locals, branches. Runs of instructions that loops
// are made of are fused into one step: a local compared with a constant or a local and the branch
// on the result; a local and a constant or a local combined and stored into a local. Whatever a
// step does not cover (other kinds of value, an error, the branch that services the messages,
// everything else) goes to the instruction's own handler with the state as the handler loop
// keeps it, so that every result, error and side effect is the handler's. Values are never
// kept in the steps: kinds are checked where a step reads a value, since locals change kind.

#include <algorithm>
#include <cstring>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/Variable.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/Debugger.h"
#include "Files/Script/Script.h"
#include "Files/VM/InterpreterInternal.h"
#include "Files/VM/VM.h"
#include "Files/VM/VMState.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/Exceptions.h"
#include "Platform/MemoryManager.h"

using namespace vm_detail;

namespace {

// The forms a step runs as; each has its code in RunThreaded under the same name.
#define VM_STEP_FORMS(X)                                                                                       \
  X(General)                  /* the instruction's handler */                                                  \
  X(End)                      /* past the unit's last instruction */                                           \
  X(PushLocal)                /* pushloc.v of a fixed local (a: slot) */                                       \
  X(Push4)                    /* a 4-byte constant: push.i, .f, .b, pushi.e (k.raw4) */                        \
  X(Push8)                    /* an 8-byte constant: push.d, .l (k.raw8) */                                    \
  X(PushArgument)             /* push.v of the built-in argumentN (a: N) */                                    \
  X(PushRealValue)            /* push.d then conv.d.v: the constant as a whole value (k.real) */               \
  X(PopLocal)                 /* pop.v.v into a fixed local without an index (a: slot) */                      \
  X(Discard)                  /* popz of an entry (b: its size) */                                             \
  X(ConvIntToValue)           /* conv.i.v */                                                                   \
  X(ConvRealToValue)          /* conv.d.v */                                                                   \
  X(Arithmetic)               /* add, sub or mul (kind) of a .d, .i or .v (type) on a .v */                    \
  X(Compare)                  /* set of kind 1-6 (kind) of a .d, .i or .v (type) on a .v */                    \
  X(Branch)                   /* b (b: the target's distance in steps) */                                      \
  X(BranchTrue)               /* bt */                                                                         \
  X(BranchFalse)              /* bf */                                                                         \
  X(LocalConstantBranchTrue)  /* pushloc, push constant, set, bt (a: slot, k.real, kind, b: target) */         \
  X(LocalConstantBranchFalse) /* ... bf */                                                                     \
  X(LocalLocalBranchTrue)     /* pushloc, pushloc, set.v.v, bt (a, k.slot: slots, kind, b: target) */          \
  X(LocalLocalBranchFalse)    /* ... bf */                                                                     \
  X(LocalConstantToLocal)     /* pushloc, push constant, add/sub/mul, pop into a local (a, k.real, kind, b) */ \
  X(LocalLocalToLocal)        /* pushloc, pushloc, add/sub/mul .v.v, pop into a local (a, k.slot, kind, b) */

enum StepForm : uint8_t {
#define VM_STEP_ENUM(name) k##name,
  VM_STEP_FORMS(VM_STEP_ENUM)
#undef VM_STEP_ENUM
      kStepFormCount
};

// Instructions a fused form covers.
constexpr int kFusedSpan = 4;

constexpr uint32_t kNoIndexBit = 0x80000000u;      // the operand's variable takes no index
constexpr uint32_t kFixedTargetBit = 0x20000000u;  // the selector is the word's own
constexpr uint32_t kInstanceBit = 0x40000000u;     // the selector is moved past the instances

// ---- Decoding ----

// A pop or push operand naming a variable of a fixed selector without an index.
bool PlainVariable(uint32_t operand) {
  return (operand & kNoIndexBit) && (operand & kFixedTargetBit) && !(operand & kInstanceBit);
}

// The form of one instruction alone; the step's fields that form reads are filled. Branch
// targets are left as byte offsets in b, resolved once every step's offset is known.
StepForm SingleForm(uint32_t word, const uint32_t* operand, VMStep* step) {
  const uint32_t handler = (word >> 24) & 0x1F;
  const uint32_t t1 = (word >> 16) & 0xF, t2 = (word >> 20) & 0xF;
  step->type = static_cast<uint8_t>(t1);
  switch (handler) {
    case VMOP_PUSHLOC:
      if (!operand) return kGeneral;
      step->a = static_cast<int32_t>(*operand & 0x0FFFFFFF) - kVariableSlotBase;
      return kPushLocal;
    case VMOP_PUSHI:
      step->k.raw4 = static_cast<int16_t>(word & 0xFFFF);
      return kPush4;
    case VMOP_PUSH:
      switch (t1) {
        case VM_REAL:
        case VM_INT64:
          step->k.raw8 = 0;
          if (operand) std::memcpy(&step->k.raw8, operand, 8);
          return kPush8;
        case VM_FLOAT:
        case VM_INT32:
        case VM_BOOL:
          step->k.raw4 = operand ? static_cast<int32_t>(*operand) : 0;
          return kPush4;
        case VM_IMMEDIATE:
          step->k.raw4 = static_cast<int16_t>(word & 0xFFFF);
          return kPush4;
        case VM_VAR: {
          // The builtin selector reaches a built-in id's getter whatever the instance.
          if (!operand || !PlainVariable(*operand)) return kGeneral;
          const int32_t selector = static_cast<int16_t>(word & 0xFFFF);
          const int32_t id = static_cast<int32_t>(*operand & 0x0FFFFFFF);
          if (selector != -6 || id >= kBuiltinVariableIdLimit) return kGeneral;
          step->a = Variable_BuiltIn_ArgumentPosition(id);
          return step->a >= 0 ? kPushArgument : kGeneral;
        }
        default:
          return kGeneral;
      }
    case VMOP_POP:
      if (t1 != VM_VAR || t2 != VM_VAR || static_cast<int16_t>(word & 0xFFFF) != -7 || !operand ||
          !PlainVariable(*operand)) {
        return kGeneral;
      }
      step->a = static_cast<int32_t>(*operand & 0x0FFFFFFF) - kVariableSlotBase;
      return kPopLocal;
    case VMOP_POPZ:
      if (t1 == VM_STRING || t1 > VM_VAR) return kGeneral;
      step->b = VM_StackEntrySize(t1);
      return kDiscard;
    case VMOP_CONV:
      if (((word >> 8) & 0xF) != 0) return kGeneral;
      if (((word >> 16) & 0xFF) == 0x52) return kConvIntToValue;
      if (((word >> 16) & 0xFF) == 0x50) return kConvRealToValue;
      return kGeneral;
    case VMOP_ADD:
    case VMOP_SUB:
    case VMOP_MUL:
      if (IsObjectModelForm(handler, word) || t2 != VM_VAR || (t1 != VM_REAL && t1 != VM_INT32 && t1 != VM_VAR)) {
        return kGeneral;
      }
      step->kind = static_cast<uint8_t>(handler);
      return kArithmetic;
    case VMOP_SET: {
      const uint32_t kind = (word >> 8) & 0xF;
      if (kind < 1 || kind > 6 || t2 != VM_VAR || (t1 != VM_REAL && t1 != VM_INT32 && t1 != VM_VAR)) return kGeneral;
      step->kind = static_cast<uint8_t>(kind);
      return kCompare;
    }
    case VMOP_B:
    case VMOP_BT:
    case VMOP_BF:
      step->b = step->at + VM_BranchOffset(word);
      return handler == VMOP_B ? kBranch : handler == VMOP_BT ? kBranchTrue : kBranchFalse;
    default:
      return kGeneral;
  }
}

bool IsBranch(uint8_t form) { return form == kBranch || form == kBranchTrue || form == kBranchFalse; }

// The constant a push step leaves, read as the arithmetic and the compares of reals read a .d or
// .i operand; false for any other step.
bool RealConstant(const VMStep& step, double* value) {
  if (step.single == kPush8 && step.type == VM_REAL) {
    std::memcpy(value, &step.k.raw8, 8);
    return true;
  }
  if (step.single == kPush4 && step.type == VM_INT32) {
    *value = step.k.raw4;
    return true;
  }
  return false;
}

// Fuses the runs the loops are made of, from their first step: a pushed local, then a constant
// or a second local, then a compare of reals with a branch after it, or arithmetic of reals
// with a pop into a local after it. The steps inside a run keep their own forms for a branch
// into the middle of it.
void Fuse(VMStep* steps, int32_t count) {
  for (int32_t i = 0; i + kFusedSpan <= count; ++i) {
    VMStep& first = steps[i];
    const VMStep &second = steps[i + 1], &third = steps[i + 2], &fourth = steps[i + 3];
    if (first.single != kPushLocal) continue;
    double constant = 0;
    const bool withConstant = RealConstant(second, &constant);
    const bool withLocal = second.single == kPushLocal;
    if (!withConstant && !withLocal) continue;
    // The operator's top operand is what the second step pushed.
    if (third.type != (withLocal ? static_cast<uint8_t>(VM_VAR) : second.type)) continue;
    if (third.single == kCompare && (fourth.single == kBranchTrue || fourth.single == kBranchFalse)) {
      const bool onTrue = fourth.single == kBranchTrue;
      first.op = withLocal ? (onTrue ? kLocalLocalBranchTrue : kLocalLocalBranchFalse)
                           : (onTrue ? kLocalConstantBranchTrue : kLocalConstantBranchFalse);
      first.b = fourth.b + 3;
    } else if (third.single == kArithmetic && fourth.single == kPopLocal) {
      first.op = withLocal ? kLocalLocalToLocal : kLocalConstantToLocal;
      first.b = fourth.a;
    } else {
      continue;
    }
    first.kind = third.kind;
    if (withLocal) {
      first.k.slot = second.a;
    } else {
      first.k.real = constant;
    }
  }
  // A real constant made a whole value at once (k.real holds the constant's own bytes).
  for (int32_t i = 0; i + 2 <= count; ++i) {
    if (steps[i].op == kPush8 && steps[i].type == VM_REAL && steps[i + 1].single == kConvRealToValue) {
      steps[i].op = kPushRealValue;
    }
  }
}

}  // namespace

namespace vm_detail {

VMStep* DecodeSteps(const VMBuffer& buffer) {
  const int32_t count = buffer.instructionCount;
  auto* const steps =
      static_cast<VMStep*>(MemoryManager::Allocate(sizeof(VMStep) * (count + 1), __FILE__, __LINE__, true));
  std::memset(steps, 0, sizeof(VMStep) * (count + 1));
  int32_t n = 0;
  for (int32_t at = 0; at + 4 <= buffer.size; ++n) {
    const uint32_t word = buffer.words[at / 4];
    const int length = VM_InstructionLength(word);
    VMStep& step = steps[n];
    step.at = at;
    // An instruction running past the unit's end is its handler's (its operand reads zeros).
    const uint32_t* const operand = length > 4 ? &buffer.words[at / 4 + 1] : nullptr;
    step.single = at + length <= buffer.size ? SingleForm(word, operand, &step) : kGeneral;
    step.op = step.single;
    at += length;
  }
  steps[count].at = buffer.size;
  steps[count].op = steps[count].single = kEnd;
  // A branch runs as a step when its target is an instruction's start or the unit's end: the
  // target becomes its distance in steps.
  for (int32_t i = 0; i < count; ++i) {
    VMStep& step = steps[i];
    if (!IsBranch(step.single)) continue;
    const int32_t target = step.b;
    int32_t index = -1;
    if (target == buffer.size) {
      index = count;
    } else if (target >= 0 && target < buffer.size && target % 4 == 0) {
      const int32_t mapped = buffer.indexMap[target / 4];
      if (mapped >= 0 && mapped < count && steps[mapped].at == target) index = mapped;
    }
    if (index < 0) {
      step.op = step.single = kGeneral;
    } else {
      step.b = index - i;
    }
  }
  Fuse(steps, count);
  return steps;
}

}  // namespace vm_detail

namespace {

// The locals' slot array as the steps read it: slots below count lie in the array.
struct LocalSlots {
  ScriptValue* values;
  uint32_t count;
};

LocalSlots SlotsOf(const ExecState* s) {
  const QXObjectBase* const locals = s->locals;
  ScriptValue* const values = locals ? locals->SlotArray() : nullptr;
  if (!values) return {nullptr, 0};
  return {values, static_cast<uint32_t>(std::max(0, std::min(locals->SlotCount(), locals->SlotCapacity())))};
}

// The lowest stack position a backward branch leaves without growing the stack.
const uint8_t* StackFloor(const ExecState* s) {
  return s->stack + (s->buffer ? s->buffer->maxDepth : 0) + kStackMargin;
}

// The copy a push of a value that holds no reference makes.
inline ScriptValue PlainCopy(const ScriptValue& v) {
  ScriptValue copy;
  copy.i64 = v.i64;
  copy.flags = v.flags & ~kValueFlagUncountedCopy;
  copy.kind = v.kind;
  return copy;
}

// A local a pop may overwrite by a plain copy: it holds nothing to let go.
inline bool PlainTarget(const ScriptValue& v) { return HoldsNoReference(v.Kind()) || v.Kind() == VALUE_UNSET; }

// Stores a value that holds no reference over such a local, as the pop into a local does.
inline void StorePlain(ScriptValue& target, const ScriptValue& v) {
  target.i64 = v.i64;
  target.flags = v.flags & ~kValueFlagUncountedCopy;
  target.kind = v.kind;
}

// Counts a branch as the handlers do; false when this is the branch that services the messages
// and checks the branch bound, which the handler takes.
[[gnu::always_inline]] inline bool CountBranch() {
  const uint64_t count = g_vm.branches + 1;
  if ((count & 4095) == 0) return false;
  g_vm.branches = count;
  return true;
}

}  // namespace

#if defined(__GNUC__)
#define VM_THREADED_DISPATCH 1
#else
#define VM_THREADED_DISPATCH 0
#endif

namespace {

// A word a breakpoint (or a pause) put in place of an instruction's.
[[gnu::always_inline]] inline bool IsBreakWord(uint32_t word) { return (word >> 24) == 0xFF; }

// Under the debugger, the form a step with a fused form runs as: the fused one when the
// instructions it covers fit before the next service and none of them was replaced by a break
// word (nothing the debugger does can happen between them), else its first instruction alone.
// The counter takes the instructions the form covers; last becomes the last one's offset.
[[gnu::always_inline]] inline uint8_t DebugFusedForm(const VMStep* ip, const uint32_t* words, int32_t& counter,
                                                     int32_t limit, int32_t& last) {
  const int span = ip->op == kPushRealValue ? 2 : kFusedSpan;
  bool whole = counter + span <= limit;
  for (int i = 1; whole && i < span; ++i) whole = !IsBreakWord(words[ip[i].at / 4]);
  if (!whole) {
    ++counter;
    last = ip->at;
    return ip->single;
  }
  counter += span;
  last = ip[span - 1].at;
  return ip->op;
}

// The run loop, and with kDebug the same under the debugger's checks: a counter of the
// instructions run towards the next service (limit 0 while a step or a pause is asked for, or
// the debugger went away, so that every instruction takes the debugging loop's path), and the
// word in place of each instruction. The counter lives in the debugger's state whenever
// anything else may run.
template <bool kDebug>
void RunSteps(ExecState* s, uint8_t*& stackTop) {
  uint8_t* sp = stackTop;
  const VMStep* ip = nullptr;
  LocalSlots locals{nullptr, 0};
  const uint8_t* floor = nullptr;
  // Under the debugger: the offset of the last instruction a step ran, the current one as the
  // debugging loop leaves it for the debugger to see.
  [[maybe_unused]] int32_t counter = 0, limit = 0, last = 0;
  [[maybe_unused]] const uint32_t* words = nullptr;
#if VM_THREADED_DISPATCH
  static const void* const kForms[] = {
#define VM_STEP_LABEL(name) &&form_##name,
      VM_STEP_FORMS(VM_STEP_LABEL)
#undef VM_STEP_LABEL
  };
  static_assert(sizeof kForms / sizeof kForms[0] == kStepFormCount, "a label for every form");
#define VM_DISPATCH(form) goto* kForms[form]
#else
  uint8_t form = kGeneral;
#define VM_DISPATCH(next) \
  do {                    \
    form = (next);        \
    goto dispatch;        \
  } while (0)
#endif
#define VM_NEXT(span)       \
  do {                      \
    ip += (span);           \
    if constexpr (kDebug) { \
      VM_DEBUG_STEP();      \
    } else {                \
      VM_DISPATCH(ip->op);  \
    }                       \
  } while (0)
  // Under the debugger: the checks before the step's first instruction, then its form.
#define VM_DEBUG_STEP()                                                                     \
  do {                                                                                      \
    if (ip->op == kEnd) VM_DISPATCH(kEnd);                                                  \
    if (counter >= limit || IsBreakWord(words[ip->at / 4])) goto debug_instruction;         \
    if (ip->op != ip->single) VM_DISPATCH(DebugFusedForm(ip, words, counter, limit, last)); \
    ++counter;                                                                              \
    last = ip->at;                                                                          \
    VM_DISPATCH(ip->op);                                                                    \
  } while (0)
  // A fused step whose values are not the common ones runs as its first instruction alone (its
  // other instructions are counted when they run).
#define VM_ALONE()               \
  do {                           \
    if constexpr (kDebug) {      \
      counter -= kFusedSpan - 1; \
      last = ip->at;             \
    }                            \
    VM_DISPATCH(ip->single);     \
  } while (0)
  // A taken branch of the step's instruction branchAt: backward (to that instruction or before
  // it), the stack grows first when the unit's largest push may not fit.
#define VM_JUMP(distance, branchAt)         \
  do {                                      \
    const int32_t jump = (distance);        \
    if (jump <= (branchAt) && sp < floor) { \
      sp = Grow(sp, s);                     \
      floor = StackFloor(s);                \
    }                                       \
    VM_NEXT(jump);                          \
  } while (0)

  goto resume;

#if !VM_THREADED_DISPATCH
dispatch:
  switch (form) {
#define VM_STEP_CASE(name) \
  case k##name:            \
    goto form_##name;
    VM_STEP_FORMS(VM_STEP_CASE)
#undef VM_STEP_CASE
    default:
      goto form_General;
  }
#endif

form_General : {
  // The handler loop's state for this instruction, and its handler.
  const int32_t index = static_cast<int32_t>(ip - s->steps);
  const int32_t at = ip->at;
  const uint32_t word = s->words[at / 4];
  const int length = VM_InstructionLength(word);
  s->currentPc = at;
  s->pc = at + length;
  s->next = index + 1;
  if constexpr (kDebug) g_DebugStep.instructionCounter = counter;
  sp = s->handlers[index](word, sp, length > 4 ? reinterpret_cast<const uint8_t*>(&s->words[at / 4 + 1]) : nullptr, s);
  g_vm.current = s;
  if (JS_Unwinding && !ResumeAtHandler(s, sp)) {
    stackTop = sp;
    return;
  }
}
resume:
  // Where the handler left pc: past the end the call returns (the execution ends at its base).
  while (s->pc >= s->size) {
    if (s->callDepth <= 0) {
      stackTop = sp;
      return;
    }
    sp = PushRealZero(VM_ReturnFromCall(s));
  }
  ip = s->steps + s->next;
  if (ip->at != s->pc) {
    // A pc and a next that name different instructions: the handler loop follows both.
    stackTop = sp;
    if constexpr (kDebug) {
      RunDebugLoop(s, stackTop);
    } else {
      RunHandlerLoop(s, stackTop);
    }
    return;
  }
  locals = SlotsOf(s);
  floor = StackFloor(s);
  if constexpr (kDebug) {
    // Only what runs outside the steps changes the debugger's state or the words.
    const Debug_StepState& step = g_DebugStep;
    counter = step.instructionCounter;
    last = s->currentPc;
    limit = g_DebugAttached && step.mode < 0 && !step.pauseRequested ? kDebugServiceInstructions : 0;
    words = s->words;
    VM_DEBUG_STEP();
  } else {
    VM_DISPATCH(ip->op);
  }

  // Under the debugger, the service, a step or pause, or a breakpoint's word: this instruction as
  // the debugging loop runs it, with the state the debugging loop leaves between instructions.
  [[maybe_unused]] debug_instruction : {
    g_DebugStep.instructionCounter = counter;
    s->currentPc = last;
    s->pc = ip->at;
    s->next = static_cast<int32_t>(ip - s->steps);
    stackTop = sp;
    if (!RunDebugInstruction(s, stackTop)) return;
    sp = stackTop;
    goto resume;
  }

form_End:
  if constexpr (kDebug) s->currentPc = last;
  s->pc = s->size;
  goto resume;

form_PushLocal : {
  const uint32_t slot = static_cast<uint32_t>(ip->a);
  if (slot >= locals.count || !HoldsNoReference(locals.values[slot].Kind())) goto form_General;
  sp = PushValue(sp, PlainCopy(locals.values[slot]));
  VM_NEXT(1);
}

form_Push4:
  sp -= 4;
  Store<int32_t>(sp, ip->k.raw4);
  VM_NEXT(1);

form_Push8:
  sp -= 8;
  Store<int64_t>(sp, ip->k.raw8);
  VM_NEXT(1);

form_PushArgument : {
  // What the argument's getter gives: undefined for one the call did not pass, else a copy.
  g_ArrayOutOfRange.failed = 0;
  const int32_t position = ip->a;
  if (g_ScriptArgumentCount <= position || !g_ScriptArguments) {
    ScriptValue undefined;
    undefined.i64 = 0;
    undefined.flags = 0;
    undefined.kind = VALUE_UNDEFINED;
    sp = PushValue(sp, undefined);
    VM_NEXT(1);
  }
  // The arguments lie on the stack, where a whole value may start on any 4-byte boundary.
  const ScriptValue argument = LoadValue(reinterpret_cast<const uint8_t*>(g_ScriptArguments + position));
  if (!HoldsNoReference(argument.Kind())) goto form_General;
  sp = PushValue(sp, PlainCopy(argument));
  VM_NEXT(1);
}

form_PushRealValue:
  sp = PushValue(sp, MakeReal(ip->k.real));
  VM_NEXT(2);

form_PopLocal : {
  const uint32_t slot = static_cast<uint32_t>(ip->a);
  if (slot >= locals.count) goto form_General;
  const ScriptValue value = LoadValue(sp);
  ScriptValue& target = locals.values[slot];
  if (!HoldsNoReference(value.Kind()) || !PlainTarget(target)) goto form_General;
  StorePlain(target, value);
  sp += 16;
  VM_NEXT(1);
}

form_Discard:
  if (ip->type == VM_VAR && (ScriptValue_IsReleasingKind(KindAt(sp)) || KindAt(sp) == VALUE_UNSET)) {
    goto form_General;
  }
  sp += ip->b;
  VM_NEXT(1);

form_ConvIntToValue:
  sp = PushValue(sp + 4, MakeReal(Load<int32_t>(sp)));
  VM_NEXT(1);

form_ConvRealToValue:
  sp = PushValue(sp + 8, MakeReal(Load<double>(sp)));
  VM_NEXT(1);

form_Arithmetic : {
  double left, right;
  uint32_t flags;
  if (!ReadRealPair(ip->type, VM_VAR, sp, &left, &right, &flags)) goto form_General;
  ScriptValue v = MakeReal(RealArithmetic(ip->kind, left, right));
  v.flags = flags;
  sp = PushValue(sp + VM_StackEntrySize(ip->type) + 16, v);
  VM_NEXT(1);
}

form_Compare : {
  double left, right;
  uint32_t flags;
  if (!ReadRealPair(ip->type, VM_VAR, sp, &left, &right, &flags)) goto form_General;
  sp += VM_StackEntrySize(ip->type) + 16 - 4;
  Store<int32_t>(sp, CompareDifference(ip->kind, left - right) ? 1 : 0);
  VM_NEXT(1);
}

form_Branch:
  if (!CountBranch()) goto form_General;
  VM_JUMP(ip->b, 0);

form_BranchTrue:
form_BranchFalse : {
  if (!CountBranch()) goto form_General;
  const bool value = Load<int32_t>(sp) != 0;
  sp += 4;
  if (value == (ip->op == kBranchTrue)) VM_JUMP(ip->b, 0);
  VM_NEXT(1);
}

form_LocalConstantBranchTrue:
form_LocalConstantBranchFalse : {
  const uint32_t slot = static_cast<uint32_t>(ip->a);
  if (slot >= locals.count || !HoldsReal(&locals.values[slot]) || !CountBranch()) VM_ALONE();
  const bool value = CompareDifference(ip->kind, locals.values[slot].real - ip->k.real);
  if (value == (ip->op == kLocalConstantBranchTrue)) VM_JUMP(ip->b, kFusedSpan - 1);
  VM_NEXT(kFusedSpan);
}

form_LocalLocalBranchTrue:
form_LocalLocalBranchFalse : {
  const uint32_t left = static_cast<uint32_t>(ip->a), right = static_cast<uint32_t>(ip->k.slot);
  if (left >= locals.count || right >= locals.count || !HoldsReal(&locals.values[left]) ||
      !HoldsReal(&locals.values[right]) || !CountBranch()) {
    VM_ALONE();
  }
  const bool value = CompareDifference(ip->kind, locals.values[left].real - locals.values[right].real);
  if (value == (ip->op == kLocalLocalBranchTrue)) VM_JUMP(ip->b, kFusedSpan - 1);
  VM_NEXT(kFusedSpan);
}

form_LocalConstantToLocal : {
  const uint32_t slot = static_cast<uint32_t>(ip->a), target = static_cast<uint32_t>(ip->b);
  if (slot >= locals.count || target >= locals.count || !HoldsReal(&locals.values[slot]) ||
      !PlainTarget(locals.values[target])) {
    VM_ALONE();
  }
  const ScriptValue& left = locals.values[slot];
  ScriptValue v = MakeReal(RealArithmetic(ip->kind, left.real, ip->k.real));
  v.flags = left.flags;
  StorePlain(locals.values[target], v);
  VM_NEXT(kFusedSpan);
}

form_LocalLocalToLocal : {
  const uint32_t slot = static_cast<uint32_t>(ip->a), other = static_cast<uint32_t>(ip->k.slot);
  const uint32_t target = static_cast<uint32_t>(ip->b);
  if (slot >= locals.count || other >= locals.count || target >= locals.count || !HoldsReal(&locals.values[slot]) ||
      !HoldsReal(&locals.values[other]) || !PlainTarget(locals.values[target])) {
    VM_ALONE();
  }
  const ScriptValue& left = locals.values[slot];
  ScriptValue v = MakeReal(RealArithmetic(ip->kind, left.real, locals.values[other].real));
  v.flags = left.flags;
  StorePlain(locals.values[target], v);
  VM_NEXT(kFusedSpan);
}

#undef VM_JUMP
#undef VM_ALONE
#undef VM_DEBUG_STEP
#undef VM_NEXT
#undef VM_DISPATCH
}

}  // namespace

void vm_detail::RunThreaded(ExecState* s, uint8_t*& stackTop) { RunSteps<false>(s, stackTop); }

void vm_detail::RunThreadedDebug(ExecState* s, uint8_t*& stackTop) { RunSteps<true>(s, stackTop); }

#undef VM_THREADED_DISPATCH
#undef VM_STEP_FORMS
