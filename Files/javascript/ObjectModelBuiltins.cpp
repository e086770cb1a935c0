// The compiler-facing built-ins of the script object model, in their fixed order. Rows whose
// machinery is not built yet (construct and instanceof) answer undefined.
#include "Files/javascript/ObjectModelBuiltins.h"

#include "Files/Code/Array.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Script/Script.h"
#include "Files/VM/VM.h"
#include "Files/javascript/ArrayObject.h"
#include "Files/javascript/Comparisons.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ForIn.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/Properties.h"

namespace {

constexpr NotBuiltArea kArea{"OBJECT MODEL", "the object model's compiler-facing library",
                             "its built-ins answer undefined"};
constexpr BuiltinFunctionBody kUndefined = F_NotBuilt<kArea, Absent::Undefined>;

void SetObjectResult(ScriptValue& result, void* object) {
  ScriptValue_Free(&result);
  result.obj = static_cast<QXObjectBase*>(object);
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

void SetUndefinedResult(ScriptValue& result) {
  ScriptValue_Free(&result);
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
}

// "$ERROR", "ERROR", "testFailed": the argument's text as the message, not as a format.
void F_JS_TestFailed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const char* const text = argc > 0 ? Arg_GetString(args, 0) : "";
  VM_RuntimeError("%s", text ? text : "");
}

void F_JS_TypeOf(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue undefined{};
  undefined.kind = VALUE_UNDEFINED;
  const char* const text = JS_TypeOfText(argc > 0 ? &args[0] : &undefined);
  ScriptValue_Free(&result);
  result.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&result, text);
}

// The argument is a shallow copy of the caller's variable: it owns no reference, so nothing is
// released here. The old contents go when the variable is next written or freed.
void F_JS_Delete(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { SetUndefinedResult(result); }

void F_JS_Throw(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue undefined{};
  undefined.kind = VALUE_UNDEFINED;
  JS_Throw(argc > 0 ? &args[0] : &undefined);
}

void F_JS_FinishCatch(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  JS_ExceptionPending = false;
  VM_ClearHandlerContext();
}

void F_JS_TryHook(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  VM_PushTryHook(argc > 0 ? Arg_GetInt32(args, 0) : -1, argc > 1 ? Arg_GetInt32(args, 1) : -1);
}

void F_JS_TryUnhook(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { VM_PopTryHook(); }

void F_JS_FinishFinally(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  if (!JS_ExceptionPending) return;
  JS_UnwindToHandler();
  // The 16 bytes of the thrown value: the state keeps its reference.
  result = JS_ThrownValue;
}

// A function value for script (call id - 100000): its scope is the running execution's locals,
// kept alive past that execution. An id naming no script leaves the result as it was.
void F_JS_ScriptRef(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return;
  CScript* const script = Script_At(Arg_GetInt32(args, 0) - 100000);
  if (script == nullptr) return;
  QXObjectBase* const scope = VM_CurrentLocals();
  VM_KeepLocals(scope);
  SetObjectResult(result, JS_NewScriptFunction(script->m_code, scope));
}

void F_JS_This(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) { SetObjectResult(result, self); }
void F_JS_Other(ScriptValue& result, CInstance*, CInstance* other, int, ScriptValue*) {
  SetObjectResult(result, other);
}
void F_JS_GlobalScope(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetObjectResult(result, Variable_GlobalObject());
}

void F_JS_NewOZLArray(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue_Free(&result);
  result.flags = 0;
  result.kind = VALUE_ARRAY;
  result.arr = Array_Create(&result);
  for (int i = 0; i < argc; ++i) Array_SetElement(&result, &args[i], i);
}

// Pairs of name and value; a name met again gets a newer entry, which lookups find first.
void F_JS_NewObject(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  for (int k = 0; 2 * k < argc; ++k) {
    const char* const name = Arg_GetString(args, 2 * k);
    if (name == nullptr) continue;
    ScriptValue undefined{};
    undefined.kind = VALUE_UNDEFINED;
    const ScriptValue& value = 2 * k + 1 < argc ? args[2 * k + 1] : undefined;
    const int slot = Code_Variable_FindSlot(object, name);
    ScriptValue* target;
    if (slot >= 0 && slot < object->SlotCount()) {
      target = object->GetSlotDirect(slot);
    } else {
      CVariableNode* const node = CVariableList::NewNamedNode(name);
      object->PropertyMap()->InsertNode(node);
      target = &node->value;
    }
    *target = value;
    target->flags = kAttrAll;
  }
  SetObjectResult(result, object);
}

void F_JS_NewProperty(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const pair = JS_NewAccessorPair();
  for (int side = 0; side < 2; ++side) {
    const int from = side == 0 ? 1 : 0;  // getter second, setter first
    ScriptValue* const slot = pair->GetSlotDirect(side);
    slot->obj = from < argc && args[from].Kind() == VALUE_OBJECT ? args[from].obj : nullptr;
    slot->flags = 0;
    slot->kind = VALUE_ACCESSOR;
  }
  SetObjectResult(result, pair);
}

constexpr BuiltinRow kRows[] = {
    {"$ERROR", F_JS_TestFailed, 1},
    {"ERROR", F_JS_TestFailed, 1},
    {"testFailed", F_JS_TestFailed, 1},
    {"@@typeof@@", F_JS_TypeOf, 1},
    {"@@new@@", kUndefined, 1},
    {"@@delete@@", F_JS_Delete, 1},
    {"@@try_hook@@", F_JS_TryHook, 2},
    {"@@try_unhook@@", F_JS_TryUnhook, 0},
    {"@@throw@@", F_JS_Throw, 1},
    {"@@finish_catch@@", F_JS_FinishCatch, 0},
    {"@@finish_finally@@", F_JS_FinishFinally, 0},
    {"@@script_ref@@", F_JS_ScriptRef, 0},
    {"@@instanceof@@", kUndefined, 2},
    {"@@This@@", F_JS_This, 0},
    {"@@Other@@", F_JS_Other, 0},
    {"@@GlobalScope@@", F_JS_GlobalScope, 0},
    {"@@NewOZLArray@@", F_JS_NewOZLArray, 0},
    {"@@NewArray@@", F_JS_NewArray, 0},
    {"@@NewObject@@", F_JS_NewObject, 0},
    {"@@NewProperty@@", F_JS_NewProperty, 0},
    {"@@ForInIterator@@", F_JS_ForInIterator, 0},
    {"@@ForInIteratorGetNext@@", F_JS_ForInIteratorGetNext, 0},
    {"@@ForInIteratorDelete@@", F_JS_ForInIteratorDelete, 0},
};
static_assert(std::size(kRows) == 23, "the object model registers 23 built-ins");

}  // namespace

void JS_RegisterBuiltins() { Function_AddRows(kRows); }
