// Variables: push and pop of locals, globals, built-ins and the object model's scopes, dup and popz.

#include <algorithm>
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

// ---- Variables ----

constexpr int32_t kNoIndex = INT32_MIN;

// The operand of the forms without one (pushv, popv): no index, the word's own selector, id -1.
constexpr uint32_t kNoOperand = 0xAFFFFFFFu;

// True when the code check followed the access at the current instruction to this selector off
// the stack (-9 or -10), so that the object entries it names lie below it.
bool FollowedSelector(const ExecState* s, int32_t selector) {
  const std::vector<VMObjectSelector>& followed = s->buffer->objectSelectors;
  const auto at = std::lower_bound(followed.begin(), followed.end(), s->currentPc,
                                   [](const VMObjectSelector& entry, int32_t pc) { return entry.at < pc; });
  return at != followed.end() && at->at == s->currentPc && at->selector == selector;
}

// Pops the index and the selector an operand asks for. Returns the stack position past them.
// A -9 or -10 off the stack names object entries only where the code check followed it there;
// anywhere else the access ends the run with an error (who: "Push" or "Pop") and *named is false.
uint8_t* PopAddress(uint32_t word, uint32_t operand, uint8_t* sp, ExecState* s, const char* who, int32_t* selector,
                    int32_t* index, bool* named) {
  *index = kNoIndex;
  *named = true;
  if (!(operand & 0x80000000u)) {
    *index = Load<int32_t>(sp);
    sp += 4;
  }
  if (operand & 0x20000000u) {
    *selector = static_cast<int16_t>(word & 0xFFFF);
    if (operand & 0x40000000u) *selector += 100000;
    return sp;
  }
  *selector = Load<int32_t>(sp);
  sp += 4;
  // Wrapping, as the 32-bit word does: a selector off the stack may be any number.
  if (operand & 0x40000000u) *selector = static_cast<int32_t>(static_cast<uint32_t>(*selector) + 100000u);
  if ((*selector == -9 || *selector == -10) && !FollowedSelector(s, *selector)) {
    ExecError(s,
              "%s :: Execution Error - selector %d taken from the stack, whose object entries the code check "
              "could not follow",
              who, *selector);
    *named = false;
  }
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
  const ScriptValue keyValue = LoadValue(objectEntry + 16);
  const ScriptValue* const key = &keyValue;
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
  const ScriptValue entry = LoadValue(objectEntry);
  if (!MemberObject(s, &entry, selector, id, index, object)) return false;
  if (selector == -10) return ElementName(objectEntry, name);
  *name = Code_Variable_Name(s->name, selector, id);
  return true;
}

// Frees the object entry (and the key entry of an element) that a -9 or -10 access consumed.
void FreeAccessEntries(int32_t selector, const uint8_t* objectEntry) {
  if (selector != -9 && selector != -10) return;
  ReleaseValueAt(objectEntry);
  if (selector == -10) ReleaseValueAt(objectEntry + 16);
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
      // The entry owns what it holds and is freed when popped: a data property comes as a
      // counted copy, never as a view of the object's own value. A member is looked up in the
      // objects themselves, so an instance's built-in variables are found though it has no
      // lookup hooks; an element goes through [[Get]].
      if (selector == -9) {
        JS_GetMemberCounted(object, out, name.c_str());
      } else {
        JS_GetCounted(object, out, name.c_str());
      }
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
      if (LoadValue(objectEntry).Kind() == VALUE_UNSET) {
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

}  // namespace

namespace vm_detail {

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
  bool named;
  sp = PopAddress(word, op, sp, s, "Push", &selector, &index, &named);
  ScriptValue value;
  value.i64 = 0;
  value.flags = 0;
  value.kind = VALUE_UNSET;
  if (!named) {
    value.kind = VALUE_UNDEFINED;
    return PushValue(sp, value);
  }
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

}  // namespace vm_detail

namespace {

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

}  // namespace

namespace vm_detail {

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

}  // namespace vm_detail

namespace {

bool WriteLocal(ExecState* s, int id, int32_t index, const ScriptValue* value) {
  ScriptValue* slot = LocalSlot(s, id);
  if (!slot) return s->locals == nullptr;
  Variable_WriteIndexed(slot, value, index);
  return true;
}

// A store whose array index the variable layer refused (its flag holds the failing index pair
// and the array's bounds): the cell is not written.
void ReportStoreOutOfRange(ExecState* s, int32_t selector, int id, int32_t index) {
  const ArrayOutOfRange& range = g_ArrayOutOfRange;
  ExecError(s, "Pop :: Execution Error - Variable Index [%d,%d] out of range [%d,%d] - %d.%s(%d,%d)", range.row,
            range.column, range.rowCount, range.rowLength, selector, Code_Variable_Name(s->name, selector, id), id,
            index);
}

}  // namespace

namespace vm_detail {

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
    bool named;
    uint8_t* after = PopAddress(word, op, sp, s, "Pop", &selector, &index, &named);
    if (!named) selector = 0;  // ended: nothing is deleted, undefined answers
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
  bool named;
  uint8_t* after;
  const uint8_t* objectEntry = nullptr;
  if (valueLast) {
    after = PopAddress(word, op, sp, s, "Pop", &selector, &index, &named);
    objectEntry = after;
    if (named && IsObjectModelSelector(selector)) after += selector == -9 ? 16 : selector == -10 ? 32 : 0;
    if (!PopValue(after, t2, true, s, &value)) return sp;
    after += VM_StackEntrySize(t2);
  } else {
    if (!PopValue(sp, t2, false, s, &value)) return sp;
    after = PopAddress(word, op, sp + VM_StackEntrySize(t2), s, "Pop", &selector, &index, &named);
    objectEntry = after;
    if (named && IsObjectModelSelector(selector)) after += selector == -9 ? 16 : selector == -10 ? 32 : 0;
  }
  if (!named) {
    ScriptValue_Free(&value);
    return after;
  }
  if (op & 0x10000000u) value.flags &= ~2u;
  bool ok = true;
  g_ArrayOutOfRange.failed = 0;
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
  // A member or element store may run a setter written in script, whose own accesses leave the
  // flag: it speaks only for the variable layer's stores.
  if (g_ArrayOutOfRange.failed && selector != -9 && selector != -10) {
    ReportStoreOutOfRange(s, selector, id, index);
  } else if (!ok) {
    ExecError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?",
              Code_Variable_Name(s->name, selector, id));
  }
  return after;
}

uint8_t* DoPopLocalFast(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* s) {
  const uint32_t op = Load<uint32_t>(operand);
  int32_t selector, index;
  bool named;
  uint8_t* after = PopAddress(word, op, sp, s, "Pop", &selector, &index, &named);
  // A whole value over one that holds no reference: nothing to take or let go.
  if (index == kNoIndex && HoldsNoReference(KindAt(after))) {
    ScriptValue* const slot = LocalSlot(s, static_cast<int>(op & 0x0FFFFFFF));
    if (slot && (HoldsNoReference(slot->Kind()) || slot->Kind() == VALUE_UNSET)) {
      std::memcpy(static_cast<void*>(slot), after, 16);
      slot->flags &= ~kValueFlagUncountedCopy;
      return after + 16;
    }
  }
  ScriptValue value = LoadValue(after);
  g_ArrayOutOfRange.failed = 0;
  const bool ok = WriteLocal(s, static_cast<int>(op & 0x0FFFFFFF), index, &value);
  ScriptValue_Free(&value);
  if (g_ArrayOutOfRange.failed) {
    ReportStoreOutOfRange(s, -7, static_cast<int>(op & 0x0FFFFFFF), index);
  } else if (!ok) {
    ExecError(s, "Pop :: Execution Error - Variable set failed %s - read only variable?",
              Code_Variable_Name(s->name, -7, static_cast<int>(op & 0x0FFFFFFF)));
  }
  return after + 16;
}

}  // namespace vm_detail

namespace {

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
    const ScriptValue copy = CountedCopy(LoadValue(from));
    std::memcpy(to, &copy, 16);
  } else if (typeByte == 6) {
    const SharedString* str = Load<SharedString*>(from);
    Store<SharedString*>(to, NewString(str ? str->text : nullptr));
  } else {
    std::memmove(to, from, static_cast<size_t>(DupEntrySize(typeByte)));
  }
}

}  // namespace

namespace vm_detail {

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
  if (type == VM_VAR && KindAt(sp) == VALUE_UNSET) {
    // A value that names nothing (a name read as a statement of its own): the entry holds
    // nothing to release, and is taken off before the raise.
    JS_ThrowReferenceError("DoPopNull : Could not find variable");
    return sp + 16;
  }
  ReleaseEntry(sp, type);
  return sp + (type > VM_DEBUGSTRING ? 0 : VM_StackEntrySize(type));
}

}  // namespace vm_detail
