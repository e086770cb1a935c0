#include "Files/Function/Function_Secure_Map.h"

#include <cstdio>

#include "Files/Code/ScriptValue.h"

// JSON conversion and the machine-bound secure format are not built yet: every body says so
// once and answers as a failed load or save does.
namespace {

void SayNotBuilt() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "DS: secure map files (ds_map_secure_*) are not built yet\n");
}

void SetFailedHandle(ScriptValue& result) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = -1.0;
}

}  // namespace

void F_DsMapSecureSave(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  SayNotBuilt();
}

void F_DsMapSecureLoad(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  SayNotBuilt();
  SetFailedHandle(result);
}

void F_DsMapSecureLoadBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  SayNotBuilt();
  SetFailedHandle(result);
}

void F_DsMapSecureSaveBuffer(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  SayNotBuilt();
}
