#pragma once
// Calls a built-in by name as a script would, for test programs and tools that drive the loaded
// game from outside its code. Header-only so a tool needs no test library. Main thread only.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

// One argument: a real or a string.
struct BuiltinArgument {
  BuiltinArgument(double real) : real(real) {}  // NOLINT: numbers pass as they are written
  BuiltinArgument(const char* text) : text(text), isText(true) {}  // NOLINT
  BuiltinArgument(const std::string& text) : text(text), isText(true) {}  // NOLINT
  double real = 0;
  std::string text;
  bool isText = false;
};

// Calls the built-in of index id on self (as self and other, null for none) and leaves what it
// returns in result, which the caller frees.
inline void Builtin_CallId(int id, const std::vector<BuiltinArgument>& arguments, ScriptValue* result,
                           CInstance* self = nullptr) {
  std::vector<ScriptValue> values(arguments.size());
  std::vector<ScriptValue*> pointers;
  for (size_t i = 0; i < arguments.size(); ++i) {
    values[i].i64 = 0;
    values[i].flags = 0;
    values[i].kind = VALUE_REAL;
    values[i].real = arguments[i].real;
    if (arguments[i].isText) ScriptValue_SetString(&values[i], arguments[i].text.c_str());
    pointers.push_back(&values[i]);
  }
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  VM_CallBuiltin(self, self, result, static_cast<int>(pointers.size()), id, pointers.data());
  for (ScriptValue& value : values) ScriptValue_FreeToUndefined(&value);
}

// The built-in's result as a real (0 for what is not one), called with no self or other. A name
// that is no built-in is a broken set-up: it says so and ends the program.
inline double Builtin_Call(const char* name, const std::vector<BuiltinArgument>& arguments = {}) {
  int id = -1;
  if (!Code_Function_Find(name, &id)) {
    std::fprintf(stderr, "%s is not a built-in\n", name);
    std::abort();
  }
  ScriptValue result;
  Builtin_CallId(id, arguments, &result);
  const double real = result.Kind() == VALUE_REAL ? result.real : 0.0;
  ScriptValue_FreeToUndefined(&result);
  return real;
}

