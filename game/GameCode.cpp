// The helpers of the game's compiled code.
#include "game/GameCode.h"

#include <vector>

#include "Files/Code/ScriptObject.h"
#include "GameReferences.h"

namespace gm {
namespace {

using CompiledScript = ScriptValue* (*)(CInstance*, CInstance*, ScriptValue*, int, ScriptValue**);
using CompiledCode = void (*)(CInstance*, CInstance*);

// Small argument lists stay on the stack.
constexpr size_t kInlineArguments = 16;

// Turns the list into the argc and pointer array that compiled functions take. 16 arguments still
// fit the stack array; 17 move to the vector. The pointers name the list's own values, not copies,
// and both they and the array end with the call, so fn must not keep them.
template <typename Fn>
void WithArgumentPointers(std::initializer_list<Value> args, Fn fn) {
  ScriptValue* inlinePointers[kInlineArguments];
  std::vector<ScriptValue*> heapPointers;
  ScriptValue** pointers = inlinePointers;
  if (args.size() > kInlineArguments) {
    heapPointers.resize(args.size());
    pointers = heapPointers.data();
  }
  size_t i = 0;
  for (const Value& arg : args) pointers[i++] = const_cast<ScriptValue*>(&arg.Get());
  fn(static_cast<int>(args.size()), pointers);
}

// The attached record's table (the same entries as g_gameFunctions unless a test gave some
// others); g_gameFunctions before the game is attached.
const CompiledFunctionEntry& Entry(int entry) {
  // Looked up on every call, so attaching a game takes effect at the next one. The index is not
  // range-checked: it has to be a valid table entry.
  const CompiledFunctionEntry* const table = CompiledGameLink_Functions();
  return table ? table[entry] : g_gameFunctions[entry];
}

}  // namespace

// Never null: a string value that has no text also gives "".
const char* Value::Text() const {
  if (m_value.Kind() != VALUE_STRING) return "";
  const char* const text = ScriptValue_GetStringText(&m_value);
  return text ? text : "";
}

// A Value built from a C++ bool or integer is stored as a real, so it counts as a number here too.
bool Value::IsNumber() const {
  const uint32_t kind = m_value.Kind();
  return kind == VALUE_REAL || kind == VALUE_BOOL || kind == VALUE_INT32 || kind == VALUE_INT64;
}

double Real(const ScriptValue& value) { return value.Kind() == VALUE_REAL ? value.real : ScriptValue_GetReal(&value); }

ScriptValue& Global(int slot) { return *Variable_GlobalObject()->GetSlot(slot); }

void Put(ScriptValue& variable, double real) { ScriptValue_SetReal(&variable, real); }

// The old value goes before the new text is read, so text must not point into this variable's own
// string.
void Put(ScriptValue& variable, const char* text) {
  ScriptValue_FreeToUndefined(&variable);
  ScriptValue_SetString(&variable, text);
}

void Put(ScriptValue& variable, const Value& value) { variable = value.Get(); }

// The index is already flattened: row 2, column 3 arrives as 2 * 32000 + 3 = 64003.
Value At(ScriptValue& variable, int32_t index) {
  Value out;
  Variable_ReadIndexed(out.Raw(), &variable, index);
  return out;
}

void PutAt(ScriptValue& variable, int32_t index, const Value& value) {
  Variable_WriteIndexed(&variable, &value.Get(), index);
}

// Ids travel as reals in script code and are cut to an integer here, so kNoone arrives as -4.
Value Of(double target, int slot, int32_t index) {
  Value out;
  Variable_GetSlotOn(Real_TruncateToInt32(target), slot, index, out.Raw());
  return out;
}

void SetSlotOf(double target, int slot, const Value& value, int32_t index) {
  Variable_SetSlotOn(Real_TruncateToInt32(target), slot, index, &value.Get());
}

// The id is taken from the record at each call, so the loader must have filled the record before
// this runs.
Value Get(CInstance* self, const CompiledGameReference& variable, int32_t index) {
  Value out;
  Variable_GetValue(self, variable.id, index, out.Raw());
  return out;
}

void Set(CInstance* self, const CompiledGameReference& variable, const Value& value, int32_t index) {
  Variable_SetValue(self, variable.id, index, &value.Get());
}

Value GetOn(double target, const CompiledGameReference& variable, int32_t index) {
  Value out;
  Variable_GetOn(Real_TruncateToInt32(target), variable.id, index, out.Raw());
  return out;
}

void SetOn(double target, const CompiledGameReference& variable, const Value& value, int32_t index) {
  Variable_SetOn(Real_TruncateToInt32(target), variable.id, index, &value.Get());
}

// The result starts undefined, and stays so if the built-in stores nothing.
Value Call(const CompiledGameReference& builtin, CInstance* self, CInstance* other, std::initializer_list<Value> args) {
  Value result;
  WithArgumentPointers(args, [&](int argc, ScriptValue** pointers) {
    VM_CallBuiltin(self, other, result.Raw(), argc, builtin.id, pointers);
  });
  return result;
}

// The pointer the script returns is ignored; its value counts only if it was written through the
// result slot, as Return does.
Value Script(int entry, CInstance* self, CInstance* other, std::initializer_list<Value> args) {
  Value result;
  const auto script = reinterpret_cast<CompiledScript>(Entry(entry).function);
  WithArgumentPointers(args,
                       [&](int argc, ScriptValue** pointers) { script(self, other, result.Raw(), argc, pointers); });
  return result;
}

// The table entry carries no signature, so the cast trusts the caller: entry must name code that
// takes only self and other, not a script.
void Code(int entry, CInstance* self, CInstance* other) {
  reinterpret_cast<CompiledCode>(Entry(entry).function)(self, other);
}

// Gives a counted copy, so assigning to it leaves the caller's argument unchanged. With argc 2,
// index 2 gives undefined, as does a null pointer in the list.
Value Arg(int argc, ScriptValue** args, int i) {
  if (i < 0 || i >= argc || !args[i]) return Value();
  return Value(*args[i]);
}

ScriptValue* Return(ScriptValue* result, const Value& value) {
  *result = value.Get();
  return result;
}

// A null instance gives -4, which With and Of accept as a target that names nothing.
double IdOf(CInstance* instance) { return instance ? GetReal(instance, g_variable_id) : kNoone; }

}  // namespace gm
