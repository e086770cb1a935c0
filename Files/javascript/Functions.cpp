#include "Files/javascript/Functions.h"

#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Debug/Profiler.h"
#include "Files/VM/VM.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/ArrayObject.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/PlainArray.h"
#include "Files/javascript/Properties.h"

namespace {

// The tables are fields of the module's record, not function statics: every call reads one, and a
// global needs no guard and lets the reading function inline.
std::vector<BuiltinFunctionBody>& Routines() { return g_JSModule.routines; }

// The entry's position in its table counting from 1, the entry added at the end when new: what
// an object stores in place of an address.
template <typename T>
int64_t PositionIn(std::vector<T>& table, T entry) {
  for (size_t i = 0; i < table.size(); ++i) {
    if (table[i] == entry) return static_cast<int64_t>(i) + 1;
  }
  table.push_back(entry);
  return static_cast<int64_t>(table.size());
}

int64_t RoutinePosition(BuiltinFunctionBody routine) { return PositionIn(Routines(), routine); }

void StorePosition(QXObjectBase* object, const char* name, int64_t position) {
  ScriptValue* const stored = object->FindOrAddProperty(name);
  ScriptValue_Free(stored);
  stored->i64 = position;
  stored->flags = 0;
  stored->kind = VALUE_PTR;
}

void StoreRoutine(QXObjectBase* object, const char* name, BuiltinFunctionBody routine) {
  StorePosition(object, name, routine ? RoutinePosition(routine) : 0);
}

std::vector<CCode*>& CodeTable() { return g_JSModule.codes; }

int64_t CodePosition(CCode* code) { return PositionIn(CodeTable(), code); }

void SetObjectValue(ScriptValue* value, QXObjectBase* object, uint32_t attributes) {
  ScriptValue_Free(value);
  value->obj = object;
  value->flags = attributes;
  value->kind = VALUE_OBJECT;
}

// The construct routine of script functions: a new plain object whose prototype is the
// function's slot 0, run as this; the object is the result whatever the body returned.
void ConstructScript(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const function = reinterpret_cast<QXObjectBase*>(self);
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  const ScriptValue* const prototype = function ? function->GetSlot(0) : nullptr;
  if (prototype && prototype->Kind() == VALUE_OBJECT && prototype->obj) {
    object->SetPropertyObject("[[Prototype]]", prototype->obj, 0);
  } else {
    object->SetPropertyNull("[[Prototype]]", 0);
  }
  if (function && JS_ScriptCode(JS_InternalProperty(function, "[[Call_Script]]"))) {
    ScriptValue scratch{};
    scratch.kind = VALUE_UNDEFINED;
    JS_CallObject(object, &scratch, function, argc, args);
    ScriptValue_Free(&scratch);
  }
  ScriptValue_Free(&result);
  result.obj = object;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

// The this object of "call" and "apply": an object as it is, a primitive wrapped by ToObject,
// and the global object for undefined, null and every other kind.
QXObjectBase* ThisObject(int argc, ScriptValue* args) {
  if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) return args[0].obj;
  if (argc > 0 && JS_IsPrimitive(&args[0])) {
    ScriptValue wrapped{};
    wrapped.kind = VALUE_UNDEFINED;
    if (F_JS_ToObject(&wrapped, &args[0]) == 0 && wrapped.Kind() == VALUE_OBJECT) return wrapped.obj;
  }
  return Variable_GlobalObject();
}

// A call property that names no entry of its table. Position 0 is the deliberate "none" of a
// script function's "[[Call_Cpp]]"; anything else that does not resolve is a handle gone bad
// (a table emptied by a restart, a value a script stored), never an address to jump to.
bool IsBadHandle(const ScriptValue* stored) {
  return stored != nullptr && (stored->Kind() != VALUE_PTR || stored->i64 != 0);
}

void ThrowBadHandle() { JS_ThrowTypeError("function object holds an invalid routine handle"); }

// The accessor function objects of the built-in variables, two for each (getter, setter), made
// once and shared by the scope object and every instance: an instance needs dozens, and the
// functions hold nothing of the instance.
std::vector<QXObjectBase*>& AccessorFunctions() {
  static std::vector<QXObjectBase*> s_functions;
  return s_functions;
}

}  // namespace

void JS_ForgetScriptCodes() { CodeTable().clear(); }

CCode* JS_ScriptCode(const ScriptValue* stored) {
  if (stored == nullptr || stored->Kind() != VALUE_PTR) return nullptr;
  const std::vector<CCode*>& codes = CodeTable();
  if (stored->i64 < 1 || stored->i64 > static_cast<int64_t>(codes.size())) return nullptr;
  return codes[static_cast<size_t>(stored->i64 - 1)];
}

QXObjectBase* JS_NewScriptFunction(CCode* code, QXObjectBase* scope) {
  QXObjectBase* const function = JS_NewPlainObjectRaw();
  if (g_JSFunctionPrototype != nullptr) {
    function->SetPropertyObject("[[Prototype]]", g_JSFunctionPrototype, 0);
  } else {
    function->SetPropertyNull("[[Prototype]]", 0);
  }
  function->SetPropertyString("[[Class]]", "Function", 0);
  function->SetPropertyReal("[[Extensible]]", 1.0, 0);
  StoreRoutine(function, "[[Call_Cpp]]", nullptr);
  JS_SetHasInstanceHook(function, JS_HasInstance);
  function->SetPropertyObject("[[Scope]]", scope, 0);
  StorePosition(function, "[[Code]]", code ? CodePosition(code) : 0);
  StorePosition(function, "[[Call_Script]]", code ? CodePosition(code) : 0);
  function->SetPropertyReal("length", code ? code->m_argCount : 0, 0);
  StoreRoutine(function, "[[Construct]]", ConstructScript);
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  made.obj->SetPropertyObject("constructor", function, kAttrConfigurable | kAttrWritable);
  if (g_JSObjectPrototype != nullptr) made.obj->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
  SetObjectValue(function->GetSlot(0), made.obj, kAttrConfigurable | kAttrWritable);
  return function;
}

void JS_CreateArgumentsObject(ScriptValue& result, QXObjectBase* function, int argumentCount, ScriptValue* arguments) {
  if (argumentCount < 0 || arguments == nullptr) argumentCount = 0;
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyString("[[Class]]", "Arguments", 0);
  JS_SetGetOwnPropertyHook(object, JS_ArgumentsGetOwnProperty);
  object->SetPropertyReal("length", argumentCount, kAttrConfigurable | kAttrWritable);
  int slots = argumentCount;
  if (function != nullptr) {
    ScriptValue length;
    JS_GetCounted(function, &length, "length");
    if (length.Kind() == VALUE_REAL && length.real > slots && length.real < 65536)
      slots = static_cast<int>(length.real);
    ScriptValue_Free(&length);
  }
  QXObjectBase* const store = QXObjectBase::Acquire(slots, VALUE_UNDEFINED, true);
  for (int i = argumentCount - 1; i >= 0; --i) {
    ScriptValue* const element = store->GetSlotDirect(i);
    ScriptValue_Install(element, ScriptValue_TakeReference(arguments[i]));
    element->flags = kAttrAll;
  }
  SetObjectValue(object->GetSlot(1), store, 0);
  if (function != nullptr) object->SetPropertyObject("callee", function, kAttrConfigurable | kAttrWritable);
  ScriptValue_Free(&result);
  result.obj = object;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

void JS_SetConstructRoutine(QXObjectBase* function, BuiltinFunctionBody routine) {
  StoreRoutine(function, "[[Construct]]", routine);
}

BuiltinFunctionBody JS_NativeRoutine(const ScriptValue* stored) {
  if (stored == nullptr || stored->Kind() != VALUE_PTR) return nullptr;
  const std::vector<BuiltinFunctionBody>& routines = Routines();
  if (stored->i64 < 1 || stored->i64 > static_cast<int64_t>(routines.size())) return nullptr;
  return routines[static_cast<size_t>(stored->i64 - 1)];
}

namespace {

// A function object with its prototype, class and extensibility, and nothing to call yet.
QXObjectBase* NewFunctionShell() {
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const function = made.obj;
  if (g_JSFunctionPrototype != nullptr) {
    function->SetPropertyObject("[[Prototype]]", g_JSFunctionPrototype, 0);
  } else {
    function->SetPropertyNull("[[Prototype]]", 0);
  }
  function->SetPropertyString("[[Class]]", "Function", 0);
  function->SetPropertyReal("[[Extensible]]", 1.0, 0);
  return function;
}

}  // namespace

QXObjectBase* JS_NewNativeFunction(BuiltinFunctionBody routine, int argumentCount, bool constructs) {
  QXObjectBase* const function = NewFunctionShell();
  StoreRoutine(function, "[[Call_Cpp]]", routine);
  JS_SetHasInstanceHook(function, JS_HasInstance);
  if (constructs) StoreRoutine(function, "[[Construct]]", JS_NewPlainObject);
  function->SetPropertyReal("length", argumentCount, 0);
  return function;
}

namespace {

bool SameBytes(const ScriptValue* a, const ScriptValue* b) { return std::memcmp(a, b, sizeof *a) == 0; }

// Every call the remembered one does not take. Out of line, so that the remembered call pays for
// no frame of its own.
[[gnu::noinline]] int CallAnew(QXObjectBase* self, ScriptValue* result, QXObjectBase* function, int argumentCount,
                               ScriptValue* arguments) {
  JS_NativeCall& last = g_JSModule.lastNativeCall;
  const ScriptValue* script = nullptr;
  const ScriptValue* native = nullptr;
  JS_CallPlaces(function, &script, &native);
  if (CCode* const code = JS_ScriptCode(script)) {
    if (code->m_bytecode == nullptr) {
      ScriptValue_Free(result);
      result->flags = 0;
      result->kind = VALUE_REAL;
      result->real = 0;
      return 0;
    }
    const int slots = VM_MaxLocalCount() > code->m_localCount ? VM_MaxLocalCount() : code->m_localCount;
    QXObjectBase* const locals = QXObjectBase::Acquire(slots, VALUE_UNSET, true);
    const ScriptValue* const scope = JS_InternalProperty(function, "[[Scope]]");
    if (scope && scope->Kind() == VALUE_OBJECT) locals->SetOuterScope(scope->obj);
    ScriptValue argumentsObject{};
    argumentsObject.kind = VALUE_UNDEFINED;
    JS_CreateArgumentsObject(argumentsObject, function, argumentCount, arguments);
    CInstance* const instance = reinterpret_cast<CInstance*>(self);
    // Accessor calls come this way too, so a getter's time shows under its own code unit.
    const bool profiling = Profiler::IsRunning();
    if (profiling) Profiler::Push(Profiler::kCodeUnit, code->m_codeIndex);
    VM_Exec(code, instance, instance, result, locals, argumentCount, arguments, 0, argumentsObject.obj);
    if (profiling) Profiler::Pop();
    return JS_Unwinding ? 2 : 0;
  }
  if (BuiltinFunctionBody routine = JS_NativeRoutine(native)) {
    if (script == nullptr) {
      last.function = function;
      last.stamp = CVariableList::ShapeStamp();
      last.writeStamp = CVariableList::WriteStamp();
      last.place = native;
      std::memcpy(static_cast<void*>(&last.seen), native, sizeof last.seen);
      last.routine = routine;
    }
    routine(*result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), argumentCount, arguments);
  } else if (IsBadHandle(script) || IsBadHandle(native)) {
    ThrowBadHandle();
  }
  return JS_Unwinding ? 2 : 0;
}

}  // namespace

int JS_CallObject(QXObjectBase* self, ScriptValue* result, QXObjectBase* function, int argumentCount,
                  ScriptValue* arguments) {
  if (function == nullptr) return 0;
  // The commonest call of all, push of one value onto the plain array met last by the push
  // function met last, is push's own common case (JS_ArrayPush) taken here, without the call
  // into push and before any other check.
  if (function == g_JSPlainArray.push && argumentCount == 1 && !JS_Unwinding &&
      JS_PlainArrayAppend(self, arguments, result)) {
    return 0;
  }
  const JS_NativeCall& last = g_JSModule.lastNativeCall;
  if (last.function == function && (last.writeStamp == CVariableList::WriteStamp() ||
                                    (last.stamp == CVariableList::ShapeStamp() && SameBytes(last.place, &last.seen)))) {
    // Met here, a push onto the plain array makes this function the push function met last.
    if (last.routine == JS_ArrayPush && argumentCount == 1 && !JS_Unwinding &&
        JS_PlainArrayAppend(self, arguments, result)) {
      g_JSPlainArray.push = function;
      return 0;
    }
    last.routine(*result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), argumentCount,
                 arguments);
    return JS_Unwinding ? 2 : 0;
  }
  return CallAnew(self, result, function, argumentCount, arguments);
}

QXObjectBase* JS_NewAccessorFunction(int variableIndex, int side) {
  if (variableIndex < 0 || variableIndex >= Variable_BuiltIn_Count() || side < 0 || side > 1) return nullptr;
  const BuiltinVariable* const variable = Variable_BuiltIn_At(variableIndex);
  if (variable == nullptr || (side == 1 && variable->setter == nullptr)) return nullptr;
  std::vector<QXObjectBase*>& functions = AccessorFunctions();
  const size_t position = static_cast<size_t>(variableIndex) * 2 + static_cast<size_t>(side);
  if (functions.size() <= position) functions.resize(static_cast<size_t>(Variable_BuiltIn_Count()) * 2, nullptr);
  if (functions[position] != nullptr) return functions[position];
  QXObjectBase* const function = NewFunctionShell();
  StorePosition(function, "[[Call_Cpp_Builtin]]", static_cast<int64_t>(position) + 1);
  JS_SetHasInstanceHook(function, JS_HasInstance);
  StoreRoutine(function, "[[Construct]]", JS_NewPlainObject);
  function->SetPropertyReal("length", side, 0);
  functions[position] = function;
  return function;
}

QXObjectBase* JS_NewBuiltinVariablePair(int variableIndex) {
  QXObjectBase* const getter = JS_NewAccessorFunction(variableIndex, 0);
  if (getter == nullptr) return nullptr;
  QXObjectBase* const pair = JS_NewAccessorPair();
  QXObjectBase* const setter = JS_NewAccessorFunction(variableIndex, 1);
  for (int side = 0; side < 2; ++side) {
    QXObjectBase* const function = side == 0 ? getter : setter;
    if (function == nullptr) continue;
    ScriptValue* const slot = pair->GetSlotDirect(side);
    slot->obj = function;
    slot->flags = 0;
    slot->kind = VALUE_ACCESSOR;
  }
  return pair;
}

bool JS_CallBuiltinAccessor(QXObjectBase* function, QXObjectBase* self, ScriptValue* value, int side) {
  const ScriptValue* const stored = function ? JS_InternalProperty(function, kJSCallBuiltinName) : nullptr;
  if (stored == nullptr) return false;
  const int64_t handle = stored->Kind() == VALUE_PTR ? stored->i64 : 0;
  const int64_t count = Variable_BuiltIn_Count();
  if (handle < 1 || handle > count * 2) {
    ThrowBadHandle();
    return true;
  }
  const BuiltinVariable* const variable = Variable_BuiltIn_At(static_cast<int>((handle - 1) / 2));
  // Instance variables act on the instance that is this; any other object is no instance.
  CInstance* const instance =
      self != nullptr && self->Kind() == OBJECT_INSTANCE ? static_cast<CInstance*>(self) : nullptr;
  if ((handle - 1) % 2 != side || variable == nullptr) return true;
  if (side == 0) {
    value->i64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNDEFINED;
    if (variable->getter != nullptr) variable->getter(instance, 0, value);
  } else if (variable->setter != nullptr) {
    variable->setter(instance, 0, value);
  }
  return true;
}

void JS_MarkAccessorFunctions(uint8_t* marks, int length) {
  for (QXObjectBase* function : AccessorFunctions()) {
    if (function != nullptr) function->Mark(marks, length);
  }
}

void JS_ForgetAccessorFunctions() { AccessorFunctions().clear(); }

void JS_FunctionCall(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const function = reinterpret_cast<QXObjectBase*>(self);
  if (function == nullptr || !JS_IsCallableObject(function)) {
    JS_ThrowTypeError("Using Function.prototype.call on a non-callable object");
    return;
  }
  QXObjectBase* const thisObject = ThisObject(argc, args);
  JS_CallObject(thisObject, &result, function, argc > 0 ? argc - 1 : 0, argc > 1 ? args + 1 : nullptr);
}

void JS_FunctionApply(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const function = reinterpret_cast<QXObjectBase*>(self);
  if (function == nullptr || !JS_IsCallableObject(function)) {
    JS_ThrowTypeError("Using Function.prototype.apply on a non-callable object");
    return;
  }
  QXObjectBase* const thisObject = ThisObject(argc, args);
  const uint32_t kind = argc > 1 ? args[1].Kind() : VALUE_UNDEFINED;
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) {
    JS_CallObject(thisObject, &result, function, 0, nullptr);
    return;
  }
  if (kind != VALUE_OBJECT || args[1].obj == nullptr) {
    JS_ThrowTypeError("Second argument to Function.prototype.apply is not an object");
    return;
  }
  // Reads are counted copies (a data property's view would be released by the frees below).
  ScriptValue length;
  JS_GetCounted(args[1].obj, &length, "length");
  double count = length.Kind() == VALUE_REAL ? length.real : 0;
  ScriptValue_Free(&length);
  // A whole count, at least 0; an absurd one is refused rather than allocated.
  if (!(count >= 1)) count = 0;
  if (count > 65536) {
    JS_ThrowRangeError("Function.prototype.apply: too many arguments");
    return;
  }
  std::vector<ScriptValue> values(static_cast<size_t>(count));
  for (size_t i = 0; i < values.size(); ++i) {
    JS_GetCounted(args[1].obj, &values[i], std::to_string(i).c_str());
    if (values[i].Kind() == VALUE_UNSET) values[i].kind = VALUE_UNDEFINED;
  }
  JS_CallObject(thisObject, &result, function, static_cast<int>(values.size()),
                values.empty() ? nullptr : values.data());
  for (ScriptValue& value : values) ScriptValue_Free(&value);
}
