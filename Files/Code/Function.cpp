/*
 * Keeps the engine's built-in functions in one growing array, turns names into call ids, and runs
 * a record's body for compiled code. A call goes from the index to the record, then to its reals
 * entry if it has one, otherwise through flagged copies of the arguments to the body. While the
 * body runs, g_CurrentBuiltin points at its record, and the argument getters take the name for
 * their error messages from there. Registration has to come before lookups and calls, and since
 * growth can move the array, a record pointer must not be kept across a later registration.
 */
#include "Files/Code/Function.h"

#include <alloca.h>

#include <cmath>
#include <cstring>

#include "Files/Code/Code.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Script/Script.h"
#include "Files/javascript/ObjectModel.h"
#include "Platform/MemoryManager.h"

BuiltinFunction* g_CurrentBuiltin = nullptr;

namespace {

constexpr int kTableGrowth = 500;  // records added each time the table fills

BuiltinFunction* g_table = nullptr;
int g_count = 0;
int g_capacity = 0;

// Extension functions are looked up between scripts and built-ins: a script of the same name
// hides an extension function, and an extension function hides a built-in.
int FindExtensionFunction(const char* name) { return CoreWorld().FindExtensionFunction(name); }

const char* CurrentBuiltinName() { return g_CurrentBuiltin ? g_CurrentBuiltin->name : "<unknown>"; }

// Positions count from 0 in code but from 1 in the message, so a bad args[0] is reported as
// argument 1.
void ReportKind(const ScriptValue& arg, int position, const char* expecting) {
  VM_RuntimeError("%s argument %d incorrect type (%d) expecting a %s", CurrentBuiltinName(), position + 1,
                  static_cast<int>(arg.Kind()), expecting);
}

// Numbers of strings and objects come from the object model's number conversion.
double ConvertToNumber(const ScriptValue& arg) {
  ScriptValue number;
  number.real = 0.0;
  number.flags = 0;
  number.kind = VALUE_REAL;
  JS_ToNumber(&number, &arg);
  // A conversion that ends in another kind counts as 0, so callers can use the result without a
  // check of their own.
  return number.Kind() == VALUE_REAL ? number.real : 0.0;
}

bool IsConvertedKind(uint32_t kind) { return kind == VALUE_STRING || kind == VALUE_OBJECT; }

// Truncation toward zero as the processor does it for out-of-range values: the most negative
// integer. NaN and infinities give 0 in every getter that uses these.
int32_t RealToInt32(double real) {
  if (!std::isfinite(real)) return 0;
  // The lower bound is one below INT32_MIN because the fraction is dropped: -2147483648.5 still
  // truncates to -2147483648 and fits, while -2147483649.0 does not. The test must come before the
  // cast, which is undefined for values out of range.
  if (real <= -2147483649.0 || real >= 2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(real);
}

int64_t RealToInt64(double real) {
  if (!std::isfinite(real)) return 0;
  // Here the lower bound is exact: doubles of this size have no fractions, so the next one below
  // -2^63 is already out of range.
  if (real < -9223372036854775808.0 || real >= 9223372036854775808.0) return INT64_MIN;
  return static_cast<int64_t>(real);
}

}  // namespace

int Code_Function_Add(const char* name, BuiltinFunctionBody function, int argc) {
  // Capacity goes from 0 to 500 at the first registration and to 1,000 at the 501st. The first
  // resize starts from a null table, the state that Code_Function_Finish also restores.
  if (g_count == g_capacity) {
    g_capacity += kTableGrowth;
    MemoryManager::Resize(&g_table, static_cast<int64_t>(g_capacity) * sizeof(BuiltinFunction), __FILE__, __LINE__);
  }
  BuiltinFunction& record = g_table[g_count];
  // Clearing all 64 bytes and copying at most 63 guarantees the terminator, which strncpy leaves
  // out for a long name. A null name stays empty, and Code_Function_Find can't return such a
  // record because it refuses empty names first.
  std::memset(record.name, 0, sizeof record.name);
  if (name) std::strncpy(record.name, name, sizeof record.name - 1);
  record.function = function;
  record.argc = argc;
  record.reals = nullptr;
  return ++g_count;
}

// The order of the searches decides which function hides another of the same name, and the id's
// range tells the caller what was found: script 5 gives 100005, extension function 5 gives 500005,
// and built-in 5 is plain 5.
bool Code_Function_Find(const char* name, int* id) {
  *id = -1;
  if (!name || !*name) return false;
  const int script = Script_IndexOf(name);
  if (script >= 0) {
    *id = kCallIdScriptBase + script;
    return true;
  }
  const int extension = FindExtensionFunction(name);
  if (extension >= 0) {
    *id = kCallIdExtensionBase + extension;
    return true;
  }
  if (!g_CodeCompiledMode && std::strcmp(name, "script_execute") == 0) {
    *id = kCallIdScriptExecute;
    return true;
  }
  for (int i = 0; i < g_count; ++i) {
    if (std::strcmp(g_table[i].name, name) == 0) {
      *id = i;
      return true;
    }
  }
  return false;
}

void Code_Function_GetInfo(int index, const char** name, BuiltinFunctionBody* function, int* argc) {
  if (index < 0 || index >= g_count) return;
  if (name) *name = g_table[index].name;
  if (function) *function = g_table[index].function;
  if (argc) *argc = g_table[index].argc;
}

void Code_Function_Replace(const char* name, BuiltinFunctionBody function) {
  for (int i = 0; i < g_count; ++i) {
    if (std::strcmp(g_table[i].name, name) == 0) {
      g_table[i].function = function;
      g_table[i].reals = nullptr;
      return;
    }
  }
}

void Code_Function_SetRealsEntry(int index, BuiltinRealsEntry entry) {
  if (index >= 0 && index < g_count) g_table[index].reals = entry;
}

void Code_Function_Finish() {
  MEM_FREE(g_table);
  g_table = nullptr;
  g_count = 0;
  g_capacity = 0;
}

int Code_Function_Count() { return g_count; }

namespace {

// Calls from compiled code rarely pass more: their copies stay in the caller's frame.
constexpr int kArgumentsInFrame = 16;

// Plain copies: the caller's values keep their references, and the marked flags tell a writer
// that these copies hold none.
void CopyArguments(ScriptValue* copies, int argc, ScriptValue* const* args) {
  // The byte copy takes no reference, so nothing may release these copies afterwards; the flag is
  // set on the copy only and the caller's value stays as it was.
  for (int i = 0; i < argc; ++i) {
    std::memcpy(static_cast<void*>(&copies[i]), args[i], sizeof(ScriptValue));
    copies[i].flags |= kValueFlagUncountedCopy;
  }
}

ScriptValue* RunBuiltin(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result, int argc,
                        ScriptValue* copies) {
  // The result is mostly a plain value: only a releasing kind needs the call.
  if (ScriptValue_IsReleasingKind(result->Kind())) ScriptValue_Free(result);
  // The body may return without writing a result, so the old value is released and overwritten
  // with undefined beforehand. Otherwise the caller would see a stale value.
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  // Saved on the stack because calls nest: a body may run a script that calls another built-in,
  // and once that returns, errors must name the outer function again.
  BuiltinFunction* const saved = g_CurrentBuiltin;
  g_CurrentBuiltin = record;
  record->function(*result, self, other, argc, copies);
  g_CurrentBuiltin = saved;
  return result;
}

// A longer argument list takes its block from the stack as long as it needs; kept out of line
// so that the usual call keeps a fixed frame.
[[gnu::noinline]] ScriptValue* CallWithManyArguments(BuiltinFunction* record, CInstance* self, CInstance* other,
                                                     ScriptValue* result, int argc, ScriptValue** args) {
  // This block lasts only until this function returns, so the body has to run from here; the
  // copies can't be handed back to the caller.
  ScriptValue* const copies = static_cast<ScriptValue*>(alloca(sizeof(ScriptValue) * argc));
  CopyArguments(copies, argc, args);
  return RunBuiltin(record, self, other, result, argc, copies);
}

}  // namespace

ScriptValue* VM_CallBuiltin(CInstance* self, CInstance* other, ScriptValue* result, int argc, int index,
                            ScriptValue** args) {
  BuiltinFunction* const record = &g_table[index];
  // Tested before any copying, since avoiding the copies is the gain of a reals entry. An entry
  // that declines a call must go to VM_CallBuiltinBody, as coming back here would select the same
  // entry again.
  if (record->reals != nullptr) return record->reals(record, self, other, result, argc, args);
  return VM_CallBuiltinBody(record, self, other, result, argc, args);
}

ScriptValue* VM_CallBuiltinBody(BuiltinFunction* record, CInstance* self, CInstance* other, ScriptValue* result,
                                int argc, ScriptValue** args) {
  if (argc > kArgumentsInFrame) return CallWithManyArguments(record, self, other, result, argc, args);
  // Raw bytes instead of ScriptValue objects, so no constructor or destructor runs for the 16
  // places; only the first argc are filled.
  alignas(ScriptValue) unsigned char frame[sizeof(ScriptValue) * kArgumentsInFrame];
  ScriptValue* const copies = argc > 0 ? reinterpret_cast<ScriptValue*>(frame) : nullptr;
  CopyArguments(copies, argc, args);
  return RunBuiltin(record, self, other, result, argc, copies);
}

// A bool keeps its value in the real field, so it shares the first case. Reals are handled too,
// which keeps a direct call correct.
double Arg_GetRealOfOtherKind(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  switch (arg.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return arg.real;
    case VALUE_INT32:
      return arg.i32;
    case VALUE_INT64:
      return static_cast<double>(arg.i64);
    case VALUE_STRING:
    case VALUE_OBJECT:
      return ConvertToNumber(arg);
    default:
      ReportKind(arg, position, "Number (QXGR)");
      return 0.0;
  }
}

int32_t Arg_GetInt32(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  const uint32_t kind = arg.Kind();
  if (kind == VALUE_REAL || kind == VALUE_BOOL) return RealToInt32(arg.real);
  // Integers wrap where reals saturate: the int64 4294967297 gives 1, but the real 4294967297.0
  // gives INT32_MIN.
  if (kind == VALUE_INT32 || kind == VALUE_INT64) return static_cast<int32_t>(arg.i64 & 0xFFFFFFFF);
  if (IsConvertedKind(kind)) return RealToInt32(ConvertToNumber(arg));
  ReportKind(arg, position, "Number (QXGI32)");
  return 0;
}

uint32_t Arg_GetUInt32(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  const uint32_t kind = arg.Kind();
  // Going through 64 bits keeps the upper half of the unsigned range and wraps negatives:
  // 4294967295.0 stays as it is, and -1.0 becomes 4294967295.
  if (kind == VALUE_REAL || kind == VALUE_BOOL) return static_cast<uint32_t>(RealToInt64(arg.real));
  if (kind == VALUE_INT32 || kind == VALUE_INT64) return static_cast<uint32_t>(arg.i64 & 0xFFFFFFFF);
  if (IsConvertedKind(kind)) return static_cast<uint32_t>(RealToInt64(ConvertToNumber(arg)));
  ReportKind(arg, position, "Number (QXGU32)");
  return 0;
}

int64_t Arg_GetInt64(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  switch (arg.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return RealToInt64(arg.real);
    case VALUE_INT32:
      return arg.i32;
    case VALUE_INT64:
      return arg.i64;
    case VALUE_STRING:
    case VALUE_OBJECT:
      return RealToInt64(ConvertToNumber(arg));
    default:
      VM_RuntimeError("%s argument %d incorrect type expecting a Number", CurrentBuiltinName(), position + 1);
      return 0;
  }
}

// Unlike Arg_GetReal, this converts no strings or objects; they are reported and give 0.
float Arg_GetFloatOfOtherKind(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  switch (arg.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      return std::isfinite(arg.real) ? static_cast<float>(arg.real) : 0.0f;
    case VALUE_INT32:
      return static_cast<float>(arg.i32);
    case VALUE_INT64:
      return static_cast<float>(arg.i64);
    default:
      ReportKind(arg, position, "Number (QXGF)");
      return 0.0f;
  }
}

bool Arg_GetBool(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  switch (arg.Kind()) {
    case VALUE_REAL:
      // Numbers have to exceed one half, so 0.5 is false and 0.6 true, and negative values are
      // false in the numeric kinds. A bool only has to differ from 0.
      return arg.real > 0.5;
    case VALUE_BOOL:
      return arg.real != 0.0;  // NaN counts as true
    case VALUE_INT32:
      return arg.i32 > 0;
    case VALUE_INT64:
      return arg.i64 > 0;
    default:
      ReportKind(arg, position, "Number (QXGB)");
      return false;
  }
}

int32_t Arg_GetNumberOrPointer(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  switch (arg.Kind()) {
    case VALUE_REAL:
      // No zero for NaN and infinities here: they truncate like out-of-range values.
      return std::isfinite(arg.real) ? RealToInt32(arg.real) : INT32_MIN;
    case VALUE_PTR:
    case VALUE_INT32:
    case VALUE_INT64:
      // A pointer is cut to its low 32 bits, so the result can't be turned back into a 64-bit
      // address.
      return static_cast<int32_t>(arg.i64 & 0xFFFFFFFF);
    default:
      ReportKind(arg, position, "Number or Pointer");
      return -1;
  }
}

const char* Arg_GetString(const ScriptValue* args, int position) {
  const ScriptValue& arg = args[position];
  // The text belongs to the argument's string record and is not copied, so the caller must not
  // free it. Null is a possible answer even without an error and has to be checked for.
  if (arg.Kind() == VALUE_STRING) return arg.str ? arg.str->text : nullptr;
  if (arg.Kind() == VALUE_OBJECT) return nullptr;
  ReportKind(arg, position, "String (QXGS)");
  return nullptr;
}
