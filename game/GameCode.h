#pragma once
// What the game's compiled code is written with: values that free themselves, the game's own
// variables by slot (on self, on the global object, on other instances), built-in variables and
// built-in calls through the reference records the loader fills, scripts called through the
// function table, the comparisons of reals within the engine's epsilon, and with-loops.
// Main thread only, like all compiled code.
//
// A compiled function names what it uses as tokens the generator reads from the source:
// g_builtin_<name> and g_variable_<name> (the built-ins and built-in variables whose ids it
// needs), kSlot_<name> (an instance variable's slot), kGlobal_<name> (a global's slot) and
// kEntry_<name> (a table entry). They come from the generated "GameReferences.h"; resource indices come from
// "GameAssets.h" (namespace res).
#include <cstdint>
#include <initializer_list>

#include "Files/Buffer/ValueCompare.h"
#include "Files/Code/Array.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"
#include "Files/Object/WithIterator.h"

class CInstance;

namespace gm {

// The script constants the game's code compares with.
constexpr double kNoone = -4.0;
constexpr int32_t kNoIndex = kArrayNoIndex;

// A script value that frees what it holds when it goes. Copies count a reference, as script
// assignment does.
class Value {
 public:
  Value() { Clear(); }
  Value(double real) {  // NOLINT: numbers are values
    Clear();
    m_value.real = real;
    m_value.kind = VALUE_REAL;
  }
  Value(int real) : Value(static_cast<double>(real)) {}      // NOLINT
  Value(int64_t real) : Value(static_cast<double>(real)) {}  // NOLINT
  Value(bool truth) : Value(truth ? 1.0 : 0.0) {}            // NOLINT
  Value(const char* text) {                                  // NOLINT
    Clear();
    ScriptValue_SetString(&m_value, text);
  }
  // A counted copy of a variable's value. A kind that holds no reference (a real, most often)
  // is copied in line, as the counted assignment would copy it.
  Value(const ScriptValue& value) {  // NOLINT
    if (ScriptValue_IsReleasingKind(value.Kind())) {
      Clear();
      m_value = value;
      return;
    }
    m_value.i64 = value.i64;
    m_value.flags = value.flags & ~kValueFlagUncountedCopy;
    m_value.kind = value.kind;
  }
  Value(const Value& other) : Value(other.m_value) {}
  Value& operator=(const Value& other) {
    m_value = other.m_value;
    return *this;
  }
  ~Value() {
    if (ScriptValue_IsReleasingKind(m_value.Kind())) ScriptValue_Free(&m_value);
  }

  // The value read as a real: undefined reads 0, a string is parsed, other kinds are the value
  // model's error.
  double Real() const { return m_value.Kind() == VALUE_REAL ? m_value.real : ScriptValue_GetReal(&m_value); }
  // A condition: true when the value read as a real is greater than 0.5.
  bool True() const { return Real() > 0.5; }
  int32_t Int() const { return Real_TruncateToInt32(Real()); }
  bool IsString() const { return m_value.Kind() == VALUE_STRING; }
  bool IsReal() const { return m_value.Kind() == VALUE_REAL; }
  bool IsUndefined() const { return m_value.Kind() == VALUE_UNDEFINED || m_value.Kind() == VALUE_UNSET; }
  // The text of a string value ("" for any other kind).
  const char* Text() const;
  // Is a number kind (real, bool, int32, int64): what is_real-style tests of the game ask.
  bool IsNumber() const;

  ScriptValue* Raw() { return &m_value; }
  const ScriptValue& Get() const { return m_value; }

 private:
  void Clear() {
    m_value.i64 = 0;
    m_value.flags = 0;
    m_value.kind = VALUE_UNDEFINED;
  }
  ScriptValue m_value;
};

// ---- Reals within the epsilon -------------------------------------------------------------------

inline double Epsilon() { return g_MathEpsilon; }
inline bool Eq(double a, double b) { return a - b <= Epsilon() && b - a <= Epsilon(); }
inline bool Ne(double a, double b) { return !Eq(a, b); }
inline bool Ge(double a, double b) { return a - b >= -Epsilon(); }
inline bool Gt(double a, double b) { return a - b > Epsilon(); }
inline bool Le(double a, double b) { return Ge(b, a); }
inline bool Lt(double a, double b) { return Gt(b, a); }
// A value used as a condition.
inline bool Truth(double real) { return real > 0.5; }
double Real(const ScriptValue& value);

// ---- The game's own variables ------------------------------------------------------------------

// Slot n of an instance or of the global object, changed in place.
inline ScriptValue& Self(CInstance* self, int slot) { return *Variable_InstanceSlot(self, slot); }
ScriptValue& Global(int slot);
inline double GlobalReal(int slot) { return Real(Global(slot)); }

// Assignment to a variable (a slot, a cell): the old value is released.
void Put(ScriptValue& variable, double real);
void Put(ScriptValue& variable, const char* text);
void Put(ScriptValue& variable, const Value& value);
// Cell i of an array variable (i * 32000 + j for two dimensions). Reading a cell that is not
// there gives 0; writing makes the variable an array long enough.
Value At(ScriptValue& variable, int32_t index);
inline double AtReal(ScriptValue& variable, int32_t index) { return At(variable, index).Real(); }
void PutAt(ScriptValue& variable, int32_t index, const Value& value);
constexpr int32_t Cell(int32_t i, int32_t j) { return i * 32000 + j; }

// Variable slot of another instance: target is an instance id or an object index (its first
// instance). Reading noone or a missing instance gives undefined, without an error; writing one
// writes nothing.
Value Of(double target, int slot, int32_t index = kNoIndex);
void SetSlotOf(double target, int slot, const Value& value, int32_t index = kNoIndex);
inline double SlotOf(double target, int slot, int32_t index = kNoIndex) { return Of(target, slot, index).Real(); }

// The words the game's code reads and writes its variables with: a slot of self (Slot, SetSlot),
// a cell of an array slot of self (SlotAt, SetSlotAt) and a slot of another instance (SlotOf,
// SetSlotOf, above). Reads give reals; Self and Of give the value itself where its kind matters.
inline double Slot(CInstance* self, int slot) { return Real(Self(self, slot)); }
inline void SetSlot(CInstance* self, int slot, double real) { Put(Self(self, slot), real); }
inline void SetSlot(CInstance* self, int slot, int real) { Put(Self(self, slot), static_cast<double>(real)); }
inline void SetSlot(CInstance* self, int slot, const char* text) { Put(Self(self, slot), text); }
inline void SetSlot(CInstance* self, int slot, const Value& value) { Put(Self(self, slot), value); }
// A slot that no code has set yet (unset or undefined) read as 0, where the engine's read would
// raise an error: what the menus read their own variables with.
inline double SlotOrZero(CInstance* self, int slot) {
  const ScriptValue& value = Self(self, slot);
  const uint32_t kind = value.Kind();
  return kind == VALUE_UNDEFINED || kind == VALUE_UNSET ? 0.0 : Real(value);
}
inline double SlotAt(CInstance* self, int slot, int32_t index) { return AtReal(Self(self, slot), index); }
inline void SetSlotAt(CInstance* self, int slot, int32_t index, const Value& value) {
  PutAt(Self(self, slot), index, value);
}

// ---- Built-in variables ------------------------------------------------------------------------

// A built-in variable of self (x, room, view_xview[0] ...) through its reference record.
Value Get(CInstance* self, const CompiledGameReference& variable, int32_t index = kNoIndex);
inline double GetReal(CInstance* self, const CompiledGameReference& variable, int32_t index = kNoIndex) {
  return Get(self, variable, index).Real();
}
void Set(CInstance* self, const CompiledGameReference& variable, const Value& value, int32_t index = kNoIndex);
// The same on the instance (or the first instance of the object) that target names; reading
// none gives undefined, writing none raises the engine's "Unable to find any instance" error.
Value GetOn(double target, const CompiledGameReference& variable, int32_t index = kNoIndex);
void SetOn(double target, const CompiledGameReference& variable, const Value& value, int32_t index = kNoIndex);

// ---- Calls -------------------------------------------------------------------------------------

// A built-in through its reference record.
Value Call(const CompiledGameReference& builtin, CInstance* self, CInstance* other,
           std::initializer_list<Value> args = {});
inline double CallReal(const CompiledGameReference& builtin, CInstance* self, CInstance* other,
                       std::initializer_list<Value> args = {}) {
  return Call(builtin, self, other, args).Real();
}
// A script through its table entry (it runs whether the game has built it yet or not).
Value Script(int entry, CInstance* self, CInstance* other, std::initializer_list<Value> args = {});
// An event, timeline moment or creation code through its table entry.
void Code(int entry, CInstance* self, CInstance* other);

// The arguments of a script: argument i, undefined when the caller gave fewer.
Value Arg(int argc, ScriptValue** args, int i);
inline double ArgReal(int argc, ScriptValue** args, int i) { return Arg(argc, args, i).Real(); }
// Stores a script's result and returns it (the script's return value).
ScriptValue* Return(ScriptValue* result, const Value& value);

// ---- With-statements ---------------------------------------------------------------------------

// Runs body once for each instance the target names (an instance id; an object index with its
// descendants; -3 all; noone none) with that instance as self and the caller's self as other,
// then restores self and other. body is called as body(CInstance* self, CInstance* other).
template <typename Body>
void With(double target, CInstance*& self, CInstance*& other, Body body) {
  WithIterator it;
  const int count = WithIterator_Begin(&it, &self, &other, Real_TruncateToInt32(target));
  if (count > 0) {
    do {
      body(self, other);
    } while (WithIterator_Next(&it, &self));
  }
  WithIterator_End(&it, &self, &other);
}

// The id of an instance (its built-in id), and the instance an id names (null for none).
double IdOf(CInstance* instance);

}  // namespace gm
