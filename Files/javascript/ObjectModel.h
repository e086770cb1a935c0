#pragma once
// The script object model's services that the runtime core calls: named-property access of
// script objects along their prototype chains, calls of function values, ToPrimitive and the
// ECMAScript number conversion with its text grammar. The model (engine band) installs the
// object paths; the text grammar and the primitive kinds are answered here in every mode.

#include <cstddef>
#include <cstdint>

struct ScriptValue;
class QXObjectBase;

class IObjectModel;

// The runtime core's part of the object model, one record: the mode and the model's answers once
// installed.
struct ObjectModelState {
  bool mode = false;  // set from the game header's information flag 0x8000; off in this game
  IObjectModel* model = nullptr;
};
extern ObjectModelState g_objectModel;
inline constexpr bool& g_ObjectModelMode = g_objectModel.mode;

// The model's answers, installed by the model when it is built into the program
// (JS_InstallObjectModel, from Runner_InstallSeams). Without them every object acts as one
// without properties: reads give unset, nothing is callable, objects have no primitive value.
class IObjectModel {
 public:
  virtual ~IObjectModel() = default;
  virtual void GetProperty(QXObjectBase* object, ScriptValue* out, const char* name) = 0;
  virtual bool IsCallable(const ScriptValue* value) = 0;
  virtual int Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
                   ScriptValue* arguments) = 0;
  // [[DefaultValue]] of an object: "valueOf" and "toString" in the hint's order (a hint is a
  // value kind: 0, 7 and 10 Number, 1 String, other none); 0, 1 or 2 as below.
  virtual int DefaultValue(QXObjectBase* object, ScriptValue* result, int hint) = 0;
  // Side 0 (the getter, value receives its result) or 1 (the setter, value is the new value) of
  // an accessor pair, with self as this.
  virtual void CallAccessor(QXObjectBase* self, ScriptValue* value, const ScriptValue* pair, int side) = 0;
};
void ObjectModel_Install(IObjectModel* model);

// Reads property `name` of the object, else of the objects along its "[[Prototype]]" chain,
// into out; out is left unset (kind 0xFFFFFF) when no object of the chain has it.
void JS_GetProperty(QXObjectBase* object, ScriptValue* out, const char* name);
// True when the value is a function the model can call.
bool JS_IsCallable(const ScriptValue* value);
// Calls a function value with `self` as this; 0 on success, 1 when it could not be called, 2
// when an exception is unwinding.
int JS_Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
            ScriptValue* arguments);
// Calls the getter (side 0: value receives the result, undefined when the pair has none) or the
// setter (side 1: value is the new value) of an accessor pair, with self as this. Without the
// model a getter gives undefined and a setter does nothing.
void JS_CallAccessor(QXObjectBase* self, ScriptValue* value, const ScriptValue* pair, int side);
// ToPrimitive: the primitive kinds are copied into result (what it held released first); an
// object gives its [[DefaultValue]]; other kinds are the run-time error "unhandled type for
// F_JS_ToPrimitive" and 1. Returns 0 done, 1 failed, 2 an exception is unwinding.
int F_JS_ToPrimitive(ScriptValue* result, const ScriptValue* value, int hint);
// ToNumber of a value into out as a real; 0 on success, 1 when an object has no primitive
// value, 2 when an exception is unwinding. Numbers, strings (by JS_TextToNumber), null and
// undefined convert at once, objects through their primitive value; other kinds (arrays,
// pointers, vectors, unset) return 0 and leave out as the caller set it.
int JS_ToNumber(ScriptValue* out, const ScriptValue* value);

// The text grammar of ToNumber, in every mode: white space around the number is skipped; the
// empty text is 0; "0x" and hexadecimal digits wrap into a 32-bit integer (0xFFFFFFFF is -1);
// "Infinity" with an optional sign; else a decimal number. Anything left over gives NaN.
double JS_TextToNumber(const char* text);
// The decimal form that strtod is given: sign, digits, an optional fraction and an optional
// exponent with at least one digit. glibc's strtod would also read "inf", "nan" and hexadecimal
// floats, so only this prefix is handed to it. Returns the length accepted, 0 for none.
size_t JS_DecimalPrefix(const char* text);
// The model's white space: the ASCII spaces, U+00A0 and U+2028, and above U+00A0 the code points
// of the categories Mc, Zs, Zl, Zp, Cc, Cf, Cs and Co.
bool JS_IsWhiteSpace(uint32_t codePoint);
// The value 0..radix-1 of one byte as a digit of the radix (either case), else -1.
int JS_DigitValue(int character, int radix);
bool JS_IsDigitInRadix(int character, int radix);
