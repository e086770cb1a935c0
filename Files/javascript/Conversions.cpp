#include "Files/javascript/Conversions.h"

#include <cstdio>

#include "Files/Code/ScriptValue.h"

int JS_ToNumber(ScriptValue* out, const ScriptValue* value) {
  static bool said = false;
  if (!said) {
    said = true;
    std::fprintf(stderr, "OBJECT MODEL: number conversion of strings and objects is not built yet; they read as 0\n");
  }
  out->kind = VALUE_REAL;
  out->flags = 0;
  out->real = 0.0;
  return 1;
}
