#include "Files/Function/Function_Json.h"

#include "Files/Code/ScriptValue.h"
#include "Files/Support/NotBuilt.h"

namespace {
void SayNotBuilt() { NotBuilt_Say("JSON", "JSON conversion", "json_encode gives \"\" and json_decode -1"); }
}  // namespace

void F_JsonEncode(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayNotBuilt();
  ScriptValue_SetString(&result, "");
}

void F_JsonDecode(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SayNotBuilt();
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = -1.0;
}
