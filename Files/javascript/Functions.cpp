#include "Files/javascript/Functions.h"

#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Properties.h"

QXObjectBase* g_JSFunctionPrototype = nullptr;

namespace {

std::vector<BuiltinFunctionBody>& Routines() {
  static std::vector<BuiltinFunctionBody> s_routines;
  return s_routines;
}

int64_t RoutinePosition(BuiltinFunctionBody routine) {
  std::vector<BuiltinFunctionBody>& routines = Routines();
  for (size_t i = 0; i < routines.size(); ++i) {
    if (routines[i] == routine) return static_cast<int64_t>(i) + 1;
  }
  routines.push_back(routine);
  return static_cast<int64_t>(routines.size());
}

void StoreRoutine(QXObjectBase* object, const char* name, BuiltinFunctionBody routine) {
  ScriptValue* const stored = object->FindOrAddProperty(name);
  ScriptValue_Free(stored);
  stored->i64 = routine ? RoutinePosition(routine) : 0;
  stored->flags = 0;
  stored->kind = VALUE_PTR;
}

}  // namespace

void JS_SetConstructRoutine(QXObjectBase* function, BuiltinFunctionBody routine) {
  StoreRoutine(function, "[[Construct]]", routine);
}

BuiltinFunctionBody JS_NativeRoutine(const ScriptValue* stored) {
  if (stored == nullptr || stored->Kind() != VALUE_PTR) return nullptr;
  const std::vector<BuiltinFunctionBody>& routines = Routines();
  if (stored->i64 < 1 || stored->i64 > static_cast<int64_t>(routines.size())) return nullptr;
  return routines[static_cast<size_t>(stored->i64 - 1)];
}

QXObjectBase* JS_NewNativeFunction(BuiltinFunctionBody routine, int argumentCount, bool constructs) {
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
  StoreRoutine(function, "[[Call_Cpp]]", routine);
  if (constructs) StoreRoutine(function, "[[Construct]]", JS_NewPlainObject);
  function->SetPropertyReal("length", argumentCount, 0);
  return function;
}

int JS_CallObject(QXObjectBase* self, ScriptValue* result, QXObjectBase* function, int argumentCount,
                  ScriptValue* arguments) {
  if (function == nullptr) return 0;
  if (BuiltinFunctionBody routine = JS_NativeRoutine(JS_InternalProperty(function, "[[Call_Cpp]]"))) {
    routine(*result, reinterpret_cast<CInstance*>(self), reinterpret_cast<CInstance*>(self), argumentCount, arguments);
  }
  return JS_Unwinding ? 2 : 0;
}
