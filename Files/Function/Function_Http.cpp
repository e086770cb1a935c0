#include "Files/Function/Function_Http.h"

#include "Files/Code/ScriptValue.h"
#include "Files/Support/NotBuilt.h"

namespace {
void NoRequest(ScriptValue& result) {
  NotBuilt_Say("HTTP", "the HTTP request built-ins", "no request is sent and each gives -1");
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = -1.0;
}
}  // namespace

void F_HttpPostString(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { NoRequest(result); }
void F_HttpGet(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { NoRequest(result); }
void F_HttpGetFile(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { NoRequest(result); }
void F_HttpRequest(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) { NoRequest(result); }
