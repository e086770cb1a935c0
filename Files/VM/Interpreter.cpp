// VM_Exec, the run loops and the handlers' dispatch table; the handlers themselves live in the
// Interpreter files beside this one. The stack grows downwards; entries are 4 bytes (.i, .b, .f,
// .e), 8 (.d, .l, and .s as a whole string pointer) or 16 (a whole ScriptValue). A script call
// lays a VMCallFrame below its arguments; frame links are kept as distances from the block's end,
// so growing the block (which keeps every entry's distance from the end) never breaks them.

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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

VMModuleState g_vmModule;

namespace vm_detail {

void RecycleLocals(QXObjectBase* locals) {
  if (!g_vm.kept.empty()) {
    const auto it = g_vm.kept.find(locals);
    if (it != g_vm.kept.end()) {
      it->second.abandoned = true;
      return;
    }
  }
  QXObjectBase::Recycle(locals);
}

// In the classic mode nothing reaches a call's own locals once the call has returned but a
// captured scope, which keeps them (the object model's function values capture scopes, and its
// collector is what could sweep them): locals no scope keeps are emptied and wait for the
// execution's next call, which spares handing the record back and taking it again.
void LeaveCallLocals(ExecState* s) {
  QXObjectBase* const locals = s->locals;
  const bool kept = !g_vm.kept.empty() && g_vm.kept.count(locals) != 0;
  if (!g_ObjectModelMode && !kept && !s->spareLocals && QXObjectBase::EmptyForReuse(locals)) {
    s->spareLocals = locals;
    return;
  }
  RecycleLocals(locals);
}

QXObjectBase* TakeCallLocals(ExecState* s, int slotCount) {
  QXObjectBase* const spare = s->spareLocals;
  if (!spare) return QXObjectBase::Acquire(slotCount, VALUE_UNSET, true);
  s->spareLocals = nullptr;
  QXObjectBase::Renew(spare, slotCount, VALUE_UNSET);
  return spare;
}

}  // namespace vm_detail

namespace {

// ---- Try hooks of the object model's exceptions ----
// A call frame keeps its hooks in a list, newest first; the unwinding walk reads the newest
// hook of the first frame that has one. Targets are byte offsets of the frame's unit, -1 none.

struct TryHook {
  TryHook* next;
  int32_t catchTarget;
  int32_t finallyTarget;
};

}  // namespace

namespace vm_detail {

void FreeHooks(void* head) {
  for (TryHook* hook = static_cast<TryHook*>(head); hook;) {
    TryHook* const next = hook->next;
    delete hook;
    hook = next;
  }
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

}  // namespace vm_detail

namespace {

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

VMBuffer::VMBuffer(const uint8_t* code, int32_t codeSize, int32_t locals, int32_t args, int32_t entryAt)
    : size(codeSize > 0 ? codeSize & ~3 : 0), localCount(locals), argCount(args), entry(entryAt) {
  source = code;
  if (entry < 0 || entry > size || entry % 4 != 0) entry = 0;
}

VMBuffer::~VMBuffer() {
  MEM_FREE(handlers);
  MEM_FREE(indexMap);
  MEM_FREE(steps);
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
  // The words as they will run: a unit the check refuses keeps its reason and is never run.
  char problem[160];
  VMStackFacts facts;
  if (VM_CheckUnit(reinterpret_cast<const uint8_t*>(words), static_cast<uint32_t>(size), problem, sizeof problem,
                   static_cast<uint32_t>(entry), -1, &facts)) {
    maxDepth = facts.maxDepth;
    objectSelectors = std::move(facts.objectSelectors);
  } else {
    refusal = problem;
  }
  instructionCount = n;
  indexMap[size / 4] = n;
  handlers[n] = DoPopNull;
  steps = DecodeSteps(*this);
}

namespace {

constexpr uint32_t kStopWord = 0xFF0F0000u;

const uint8_t* OperandOf(const ExecState* s, int32_t at, uint32_t word) {
  const int length = VM_InstructionLength(word);
  return length > 4 && at + length <= s->size ? reinterpret_cast<const uint8_t*>(&s->words[at / 4 + 1]) : nullptr;
}

}  // namespace

namespace vm_detail {

// A break word (a breakpoint's, or the stop word the debugging loop put in place of an
// instruction): the profiler pauses, the breakpoints' words go back, the debugger is waited for,
// then the instruction really at this place runs and the breakpoints are applied again. The
// words stay out while the debugger is waited for: what it runs meanwhile (a watch with a break
// word of its own) must not put one back under the instruction about to run.
uint8_t* RunBrokenInstruction(uint8_t* sp, ExecState* s) {
  Profiler::SetPaused(true);
  const int32_t at = s->currentPc;
  Breakpoint_RestoreAll();
  if (g_DebugAttached) {
    Breakpoint_Hold();
    Debug_PauseAndWait(nullptr);
    Breakpoint_Release();
  }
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

}  // namespace vm_detail

namespace {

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
  if (++step.instructionCounter > kDebugServiceInstructions) {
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

}  // namespace

namespace vm_detail {

// The execution whose hook took the thrown value resets its stack to the recorded position, pushes
// a counted copy of the thrown value and goes on at the target the walk set; any other execution
// ends its run (its caller, a native routine, sees the flag and passes it outward).
bool ResumeAtHandler(ExecState* s, uint8_t*& sp) {
  if (s != g_vm.handlerContext) {
    s->unwinding = true;
    return false;
  }
  // The run resumes where the stack may already be deep: the unit's room is kept below it.
  sp = Grow(AtFromEnd(s, g_vm.handlerTop), s);
  ScriptValue thrown;
  thrown.i64 = 0;
  thrown.flags = 0;
  thrown.kind = VALUE_UNDEFINED;
  ScriptValue_Install(&thrown, ScriptValue_TakeReference(JS_ThrownValue));
  sp = PushValue(sp, thrown);
  JS_Unwinding = false;
  return true;
}

}  // namespace vm_detail

// One instruction at pc as the debugging loop runs it: the debugger's checks, then the handler
// of the word in place now (a breakpoint's word among them). False when an exception ends the
// run.
bool vm_detail::RunDebugInstruction(ExecState* s, uint8_t*& sp) {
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
  return !JS_Unwinding || ResumeAtHandler(s, sp);
}

// The debugging loop over the words: every word dispatched through its opcode's handler as it
// is met, with the debugger's checks before each.
void vm_detail::RunDebugLoop(ExecState* s, uint8_t*& sp) {
  for (;;) {
    while (s->pc < s->size) {
      if (!RunDebugInstruction(s, sp)) return;
    }
    if (s->callDepth <= 0) return;
    sp = PushRealZero(VM_ReturnFromCall(s));
  }
}

void vm_detail::RunHandlerLoop(ExecState* s, uint8_t*& sp) {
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
  if (!s->buffer->refusal.empty()) ExecError(s, "code unit %s refused: %s", s->name, s->buffer->refusal.c_str());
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
  // With a debugger attached the steps run under its checks, and any word a breakpoint replaced
  // goes through the debugging loop's own path.
  if (g_DebugAttached) {
    if (g_vm.decodedRun) {
      RunThreadedDebug(s, sp);
    } else {
      RunDebugLoop(s, sp);
    }
  } else if (g_vm.decodedRun) {
    RunThreaded(s, sp);
  } else {
    RunHandlerLoop(s, sp);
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
  if (s->spareLocals) QXObjectBase::Recycle(s->spareLocals);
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
void VM_SetDecodedRun(bool on) { g_vm.decodedRun = on; }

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
  for (const ExecState* s = g_vm.current; s; s = s->older) {
    if (s->spareLocals) s->spareLocals->Mark(marks, length);
  }
}

int VM_KeepCount(QXObjectBase* locals) {
  const auto it = g_vm.kept.find(locals);
  return it == g_vm.kept.end() ? 0 : it->second.count;
}

QXObjectBase* VM_CurrentLocals() { return g_vm.current ? g_vm.current->locals : nullptr; }

namespace {

// A hook's target is a script value, never trusted as a code position: the run resumes there
// with the thrown value on the stack, on paths the load's check never followed from the unit's
// entry. So each target (-1 is none) is checked once per unit as a start of its own, an
// instruction start from which the stack holds up with that value on it, the unit's own paths
// joined. A refused target ends the run with the check's reason.
bool CheckResumeTarget(ExecState* s, int32_t target, const char* which) {
  VMBuffer* const buffer = s->buffer;
  if (target == -1 ||
      std::find(buffer->resumeTargets.begin(), buffer->resumeTargets.end(), target) != buffer->resumeTargets.end()) {
    return true;
  }
  // The words as the unit holds them, without the debugger's break words.
  std::vector<uint32_t> words(s->words, s->words + s->size / 4);
  for (size_t i = 0; i < words.size(); ++i) {
    if ((words[i] >> 24) != 0xFF) continue;
    if (const uint32_t saved = Breakpoint_SavedWord(&s->words[i])) words[i] = saved;
  }
  char problem[160];
  VMStackFacts facts;
  if (!VM_CheckUnit(reinterpret_cast<const uint8_t*>(words.data()), static_cast<uint32_t>(s->size), problem,
                    sizeof problem, static_cast<uint32_t>(buffer->entry), target, &facts)) {
    ExecError(s, "@@try_hook@@ :: %s target refused: %s", which, problem);
    return false;
  }
  // The paths from the target join the entry's: the run keeps room for the deeper of the two
  // (ResumeAtHandler), and takes object entries only for a selector both followed.
  buffer->maxDepth = std::max(buffer->maxDepth, facts.maxDepth);
  std::vector<VMObjectSelector> kept;
  for (const VMObjectSelector& followed : buffer->objectSelectors) {
    const auto same = [&](const VMObjectSelector& other) {
      return other.at == followed.at && other.selector == followed.selector;
    };
    if (std::any_of(facts.objectSelectors.begin(), facts.objectSelectors.end(), same)) kept.push_back(followed);
  }
  buffer->objectSelectors = std::move(kept);
  buffer->resumeTargets.push_back(target);
  return true;
}

}  // namespace

void VM_PushTryHook(int32_t catchTarget, int32_t finallyTarget) {
  ExecState* const s = g_vm.current;
  if (!s || !s->frame) return;
  if (!CheckResumeTarget(s, catchTarget, "catch") || !CheckResumeTarget(s, finallyTarget, "finally")) return;
  auto* frame = reinterpret_cast<VMCallFrame*>(s->frame);
  frame->handlers = new TryHook{static_cast<TryHook*>(frame->handlers), catchTarget, finallyTarget};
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
  for (ExecState* s = g_vm.current; s && s != g_vm.walkFloor; s = s->older) {
    uint8_t* top = s->frame;
    while (s->callDepth >= 1 && !reinterpret_cast<VMCallFrame*>(s->frame)->handlers) top = VM_ReturnFromCall(s);
    const TryHook* const hook = static_cast<const TryHook*>(reinterpret_cast<VMCallFrame*>(s->frame)->handlers);
    if (!hook || (hook->catchTarget < 0 && hook->finallyTarget < 0)) continue;
    JumpTo(s, hook->catchTarget >= 0 ? hook->catchTarget : hook->finallyTarget);
    g_vm.handlerContext = s;
    g_vm.handlerTop = FromEnd(s, top);
    // Past the bound the execution ends here: the run loop then finds its pc at the end.
    CountBranchChecked(s);
    return true;
  }
  return false;
}

void VM_ClearHandlerContext() { g_vm.handlerContext = nullptr; }

void VM_ExecSealed(CCode* code, CInstance* self, CInstance* other, ScriptValue* result, QXObjectBase* locals,
                   uint64_t branches) {
  // What the executions it runs inside keep in the interpreter's registers and the exception
  // state: each comes back as it was.
  const uint64_t limit = g_vm.branchLimit, before = g_vm.branches;
  ExecState* const floor = g_vm.walkFloor;
  ExecState* const context = g_vm.handlerContext;
  const intptr_t top = g_vm.handlerTop;
  const bool unwinding = JS_Unwinding, pending = JS_ExceptionPending;
  const ScriptValue thrown = ScriptValue_TakeReference(JS_ThrownValue);
  g_vm.walkFloor = g_vm.current;
  g_vm.handlerContext = nullptr;
  JS_Unwinding = false;
  JS_ExceptionPending = false;
  // Its own bound, and never more than the bound in force leaves.
  uint64_t allowed = branches > 0 ? branches : 1;
  if (limit != 0) allowed = std::min(allowed, limit > before ? limit - before : 1);
  g_vm.branchLimit = before + allowed;
  // Given locals are the running code's: in the object model their slot 0, its this, is set by
  // the run and put back after it.
  ScriptValue thisValue{};
  const bool keepThis = g_ObjectModelMode && locals && locals->SlotCount() > 0;
  QXObjectBase* thisObject = nullptr;
  if (keepThis) {
    thisValue = *locals->GetSlotDirect(0);
    if (thisValue.Kind() == VALUE_OBJECT) thisObject = thisValue.obj;
  }
  VM_Exec(code, self, other, result, locals, 0, nullptr, 0, thisObject);
  if (keepThis && locals->SlotCount() > 0) {
    ScriptValue* const slot0 = locals->GetSlotDirect(0);
    ScriptValue_Free(slot0);
    std::memcpy(static_cast<void*>(slot0), &thisValue, sizeof thisValue);
  }
  // The branches the sealed run took are not the bound's of the code it ran inside.
  g_vm.branchLimit = limit == 0 ? 0 : limit + (g_vm.branches - before);
  g_vm.walkFloor = floor;
  g_vm.handlerContext = context;
  g_vm.handlerTop = top;
  JS_Unwinding = unwinding;
  JS_ExceptionPending = pending;
  ScriptValue_Install(&JS_ThrownValue, thrown);
}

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
