#pragma once
// The object model's conversions of values to text and to integers. Each writes a value and
// returns 0 done, 1 failed (the caller reports or throws), 2 an exception is unwinding; the
// number results are reals. ToNumber itself is JS_ToNumber (Files/javascript/ObjectModel.h).

struct ScriptValue;
class QXObjectBase;

// Numbers in the shortest round-trip text ("NaN", "Infinity", "0" for both zeros), strings
// shared, "undefined", "null", "true"/"false"; other kinds "[[unknown]]". What result held is
// released first.
int JS_ToString(ScriptValue* result, const ScriptValue* value);
// ToNumber, then NaN, the infinities and the zeros give +0, else the low 32 bits of the number
// truncated toward zero, read unsigned (ToUint32) or signed (ToInt32).
int JS_ToUint32(ScriptValue* result, const ScriptValue* value);
int JS_ToInt32(ScriptValue* result, const ScriptValue* value);
// ToNumber truncated toward zero: NaN gives +0, the infinities and the zeros stay. A conversion
// that fails gives NaN's 0; one that throws leaves the exception pending.
double JS_ToInteger(const ScriptValue* value);

// ToBoolean: numbers false for the zeros and NaN, strings for the empty text, undefined and null
// false, objects true; arrays, pointers, vectors and unset values are a run-time error and false.
bool JS_ToBoolean(const ScriptValue* value);
// [[DefaultValue]]: "valueOf" and "toString" in the hint's order (String first for hint 1, and
// with no hint for a "Date"); the first that is callable and gives a primitive is the result.
// 1 when neither does, 2 when a call threw.
int JS_Object_DefaultValue(QXObjectBase* object, ScriptValue* result, int hint);
