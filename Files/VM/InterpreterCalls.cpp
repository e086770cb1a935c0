// Branches, calls and returns, and with-blocks (the environments push and pop).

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

// ---- Branches ----

// The run was told to end a while ago and this code still runs: it will not end on its own (an
// endless loop), so it ends here, with no error, and the run goes on to its end.
[[gnu::noinline]] void EndForStop(ExecState* s) {
  std::fprintf(stderr, "VM: [%s] ended at offset %d: the run was told to end, and this code still ran %d ms later\n",
               s->name ? s->name : "", s->currentPc, kStopGraceMs);
  s->pc = s->size;
  s->callDepth = 0;
  s->returned = false;
}

[[gnu::always_inline]] inline uint8_t* Branched(uint8_t* sp, ExecState* s, bool take) {
  if (!CountBranchChecked(s)) return sp;
  if (take) {
    const int32_t target = s->currentPc + VM_BranchOffset(s->words[s->currentPc / 4]);
    const bool backward = target <= s->currentPc;
    JumpTo(s, target);
    if (backward) sp = Grow(sp, s);
  }
  return sp;
}

}  // namespace

namespace vm_detail {

bool BranchCheckpoint(ExecState* s) {
  ProcessMessages();
  if (Run_StopOverdue()) {
    EndForStop(s);
    return false;
  }
  if (g_vm.branchLimit != 0 && g_vm.branches >= g_vm.branchLimit) {
    ExecError(s, "Execution ended: too many branches");
    return false;
  }
  return true;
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

// ---- Calls ----

void SwitchTo(ExecState* s, VMBuffer* buffer, const char* name, int32_t pc) {
  if (!buffer->steps) buffer->Prepare();
  s->buffer = buffer;
  s->words = buffer->words;
  s->size = buffer->size;
  s->name = name ? name : "";
  s->handlers = buffer->handlers;
  s->indexMap = buffer->indexMap;
  s->steps = buffer->steps;
  s->pc = pc;
  s->next = buffer->indexMap[pc / 4];
}

}  // namespace vm_detail

uint8_t* VM_ReturnFromCall(ExecState* s) {
  auto* frame = reinterpret_cast<VMCallFrame*>(s->frame);
  if (frame->handlers) {
    FreeHooks(frame->handlers);
    frame->handlers = nullptr;
  }
  --s->callDepth;
  // A script call's arguments lie just above its frame, moved down by reserved bytes from where
  // the caller pushed them (CallScript): the caller's stack goes on past them and those bytes.
  uint8_t* const argsAt = s->frame + sizeof(VMCallFrame);
  if (!frame->buffer) return argsAt + frame->reserved;
  const int calleeArgs = static_cast<int>(frame->calleeArgCount);
  if (!s->localsGiven && s->locals) LeaveCallLocals(s);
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
    if (ScriptValue_IsReleasingKind(v->Kind())) ScriptValue_Free(v);
    v->flags = 0;
  }
  return argsAt + 16 * calleeArgs + frame->reserved;
}

namespace vm_detail {

uint8_t* PushRealZero(uint8_t* sp) { return PushValue(sp, MakeReal(0.0)); }

}  // namespace vm_detail

namespace {

static_assert(sizeof(VMCallFrame) == 17 * sizeof(intptr_t), "CallScript writes each of the frame's fields");

// A script call past the bound: the message box a stack overflow shows, then every call of the
// execution is returned and the execution ends as if it had run off its end.
uint8_t* CallOverflow(int argc, uint8_t* sp, ExecState* s) {
  MessageBox_Show("Stack overflow...", s->unit && s->unit->m_name ? s->unit->m_name : "", MessageBoxStyle::Plain);
  for (int i = 0; i < argc; ++i) ReleaseValueAt(sp + 16 * i);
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
    for (int i = 0; i < argc; ++i) ReleaseValueAt(sp + 16 * i);
    return PushRealZero(sp + 16 * argc);
  }
  if (g_RunOptions.trace) std::printf("script call = %s\n", script->m_name ? script->m_name : "");
  if (s->callDepth >= kVMCallDepthLimit) return CallOverflow(argc, sp, s);
  // Prepared here, before anything of the call is laid: its room below the frame is the callee's
  // checked depth, and a callee the check refused is not entered.
  if (!code->m_bytecode->steps) code->m_bytecode->Prepare();
  if (!code->m_bytecode->refusal.empty()) {
    ExecError(s, "code unit %s refused: %s", code->m_name ? code->m_name : "", code->m_bytecode->refusal.c_str());
    for (int i = 0; i < argc; ++i) ReleaseValueAt(sp + 16 * i);
    return PushRealZero(sp + 16 * argc);
  }
  sp = Grow(sp, s);
  // The arguments, the frame below them and the callee's stack start on a whole word of the
  // processor whatever the caller's stack holds: the arguments move down by the bytes they lie
  // off one, which the frame keeps for the return.
  static_assert(sizeof(VMCallFrame) % 8 == 0, "a frame keeps the word its arguments start on");
  const intptr_t padding = reinterpret_cast<uintptr_t>(sp) & 7;
  uint8_t* const argsAt = reinterpret_cast<uint8_t*>(AlignArguments(sp, argc));
  uint8_t* const frameAt = argsAt - sizeof(VMCallFrame);
  // Every field written once (a call is frequent enough that clearing the frame first shows).
  auto* frame = reinterpret_cast<VMCallFrame*>(frameAt);
  frame->returnPc = s->pc;
  frame->reserved = padding;
  frame->argCount = g_ScriptArgumentCount;
  frame->frameLink = FromEnd(s, s->frame);
  frame->self = s->self;
  frame->other = s->other;
  frame->thisObject = nullptr;
  frame->buffer = s->buffer;
  frame->lineTable = nullptr;
  frame->source = nullptr;
  frame->name = s->name;
  frame->reserved2 = 0;
  frame->handlers = nullptr;
  frame->localsGiven = s->localsGiven;
  frame->locals = s->locals;
  frame->calleeArgCount = argc;
  frame->argLink = g_ScriptArguments && reinterpret_cast<uint8_t*>(g_ScriptArguments) >= s->stack &&
                           reinterpret_cast<uint8_t*>(g_ScriptArguments) <= s->stack + s->stackSize
                       ? FromEnd(s, reinterpret_cast<uint8_t*>(g_ScriptArguments))
                       : -1;
  g_ScriptArguments = reinterpret_cast<ScriptValue*>(argsAt);
  g_ScriptArgumentCount = argc;
  s->frame = frameAt;
  SwitchTo(s, code->m_bytecode, code->m_name, code->m_bytecode->entry);
  s->locals = TakeCallLocals(s, code->m_localCount > 0 ? code->m_localCount : VM_MaxLocalCount());
  s->localsGiven = false;
  ++s->callDepth;
  // Room for the callee's own deepest stack below its frame.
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
  ScriptValue* const values = AlignArguments(sp, argc);
  for (int i = 0; i < argc; ++i) args[i] = &values[i];
  ExecState* const current = s;
  VM_CallBuiltin(s->self, s->other, &result, argc, id, args);
  g_vm.current = current;
  for (int i = 0; i < argc; ++i) ScriptValue_Free(&values[i]);
  return PushValue(sp + 16 * argc, result);
}

// callv: the object model's function value on top, its this value below it, then the arguments.
// The this value is an object as it is, else ToObject of it. The result replaces all of them.
uint8_t* CallFunctionValue(int argc, uint8_t* sp, ExecState* s) {
  ScriptValue* const values = AlignArguments(sp, argc + 2);
  ScriptValue* const function = &values[0];
  ScriptValue* const self = &values[1];
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  const auto finish = [&] {
    for (int i = 0; i < argc + 2; ++i) ScriptValue_Free(&values[i]);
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
  JS_CallObject(thisObject.obj, &result, function->obj, argc, &values[2]);
  g_vm.current = current;
  return finish();
}

}  // namespace

namespace vm_detail {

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
    ScriptValue first = LoadValue(sp);
    const int script = Arg_GetInt32(&first, 0);
    ScriptValue_Free(&first);
    return CallScript(script, argc - 1, sp + 16, s);
  }
  if (id >= kCallIdScriptBase && id < kCallIdScriptExecute) return CallScript(id - kCallIdScriptBase, argc, sp, s);
  if (id >= kCallIdExtensionBase) {
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_REAL;
    ScriptValue* const values = AlignArguments(sp, argc);
    if (!Extension_Call(id - kCallIdExtensionBase, argc, values, &result)) {
      ExecError(s, "DoCall :: no extension function with id %d", id);
      return sp;
    }
    for (int i = 0; i < argc; ++i) ScriptValue_Free(&values[i]);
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

}  // namespace vm_detail

namespace {

void EndExecution(ExecState* s) {
  s->pc = s->size;
  s->next = s->indexMap[s->size / 4];
}

}  // namespace

namespace vm_detail {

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

}  // namespace vm_detail
