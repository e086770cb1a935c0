#include "Files/javascript/ObjectModel.h"

#include <cstdio>

#include "Files/Code/ScriptValue.h"

bool g_ObjectModelMode = false;

namespace {

void SayNotBuilt() {
  static bool s_said = false;
  if (s_said) return;
  s_said = true;
  std::fprintf(stderr, "JS: the script object model is not built yet; objects have no named properties\n");
}

}  // namespace

void JS_GetProperty(QXObjectBase* object, ScriptValue* out, const char* name) {
  SayNotBuilt();
  out->i64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNSET;
}

bool JS_IsCallable(const ScriptValue* value) {
  SayNotBuilt();
  return false;
}

int JS_Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
            ScriptValue* arguments) {
  SayNotBuilt();
  return 1;
}

int JS_ToNumber(ScriptValue* out, const ScriptValue* value) {
  SayNotBuilt();
  return 1;
}
