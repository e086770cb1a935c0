#pragma once
// The built-in function table: every engine function that scripts can call is registered here
// by name at start-up; its table index is its call id. Compiled code calls built-ins through
// VM_CallBuiltin, and bodies read their arguments with the Arg_* getters, which report a wrong
// argument kind through VM_RuntimeError naming the running built-in. Main thread only.
#include <cmath>
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CInstance;
struct BuiltinFunction;

// Body of a built-in: writes its result into result (which arrives undefined); args points at
// argc consecutive plain copies of the arguments, which the body must not free.
using BuiltinFunctionBody = void (*)(ScriptValue& result, CInstance* self, CInstance* other, int argc,
                                     ScriptValue* args);

// A row's second entry, for the call compiled code makes most: every argument a real. Called by
// VM_CallBuiltin in place of the copies and the body, with the caller's own argument pointers; it
// reads the values in place and writes its result as the body would. When the call is not one
// it takes (too few arguments, an argument of another kind) it hands the call on unchanged to
// VM_CallBuiltinBody, so the body converts and reports exactly as always. Only for bodies that,
// given reals, report nothing and run no script: the current built-in is not set around it.
using BuiltinRealsEntry = ScriptValue* (*)(BuiltinFunction* record, CInstance* self, CInstance* other,
                                           ScriptValue* result, int argc, ScriptValue** args);

// One record of the table. The name is the first field, so a record printed as a text reads as
// its name (the trace chain of the interpreter relies on that).
struct BuiltinFunction {
  char name[64];  // NUL-terminated, at most 63 characters
  BuiltinFunctionBody function;
  int32_t argc;  // arguments taken, -1 for any; not checked by VM_CallBuiltin
  // Null for most rows; cleared when the row's body is replaced.
  BuiltinRealsEntry reals;
};

// Call id ranges (FunctionCallId).
constexpr int kCallIdScriptBase = 100000;
constexpr int kCallIdScriptExecute = 499999;  // bytecode games only
constexpr int kCallIdExtensionBase = 500000;

// Appends a record (a name longer than 63 bytes is cut); the table grows by 500 records when
// full. Returns the new count, so the new record's index is the result - 1.
int Code_Function_Add(const char* name, BuiltinFunctionBody function, int argc);
// Resolves a name to a call id: scripts (last first), then extension functions, then (bytecode
// games only) "script_execute", then built-ins (first registration wins). Returns false and
// id -1 for a null, empty or unknown name.
bool Code_Function_Find(const char* name, int* id);
// Fills the outputs for 0 <= index < count; any other index leaves them untouched. Any output
// may be null.
void Code_Function_GetInfo(int index, const char** name, BuiltinFunctionBody* function, int* argc);
// The first record of that name takes the new body (and loses its reals entry, which computed
// the old body's result); nothing happens when there is none.
void Code_Function_Replace(const char* name, BuiltinFunctionBody function);
// Gives the row at index (0 <= index < count, else nothing) its reals entry.
void Code_Function_SetRealsEntry(int index, BuiltinRealsEntry entry);
// Frees the table (shutdown); count and capacity become 0.
void Code_Function_Finish();
int Code_Function_Count();

// Compiled code's call of built-in `index` (an id the loader resolved; not checked): copies the
// argc values behind args[] by plain 16-byte copies (no reference taken, each copy marked with
// kValueFlagUncountedCopy), frees the result to undefined, runs the body with the current
// built-in set to the record, restores it, and returns result.
// A row with a reals entry hands the call to it first.
ScriptValue* VM_CallBuiltin(CInstance* self, CInstance* other, ScriptValue* result, int argc, int index,
                            ScriptValue** args);
// The same call of a record's body, whatever its entries: the copies, the undefined result, the
// current built-in set around the body.
ScriptValue* VM_CallBuiltinBody(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result,
                                int argc, ScriptValue** args);

// The record of the built-in that is running, null when none.
extern BuiltinFunction* g_CurrentBuiltin;

// Argument getters: convert args[position] without changing it. On a kind they do not accept
// they raise "%s argument %d incorrect type (%d) expecting ..." through VM_RuntimeError (the
// running built-in's name, position + 1, the kind) and return the neutral value shown.
inline double Arg_GetReal(const ScriptValue* args, int position);       // 0 on error
int32_t Arg_GetInt32(const ScriptValue* args, int position);            // 0 on error
uint32_t Arg_GetUInt32(const ScriptValue* args, int position);          // 0 on error
int64_t Arg_GetInt64(const ScriptValue* args, int position);            // 0 on error
inline float Arg_GetFloat(const ScriptValue* args, int position);       // 0 on error
bool Arg_GetBool(const ScriptValue* args, int position);                // false on error
int32_t Arg_GetNumberOrPointer(const ScriptValue* args, int position);  // -1 on error
// The string's text (null for a string without a record, and for an object without a
// message); null after an error.
const char* Arg_GetString(const ScriptValue* args, int position);

// Every kind but a real: the getters above take a real in line (the common argument of a call
// from compiled code) and leave the rest to these.
double Arg_GetRealOfOtherKind(const ScriptValue* args, int position);
float Arg_GetFloatOfOtherKind(const ScriptValue* args, int position);

inline double Arg_GetReal(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  return arg.Kind() == VALUE_REAL ? arg.real : Arg_GetRealOfOtherKind(args, position);
}

inline float Arg_GetFloat(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  if (arg.Kind() != VALUE_REAL) return Arg_GetFloatOfOtherKind(args, position);
  return std::isfinite(arg.real) ? static_cast<float>(arg.real) : 0.0f;
}
