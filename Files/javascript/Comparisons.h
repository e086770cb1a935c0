#pragma once
// The object model's comparisons: typeof, strict equality, the loose equality and the relational
// comparison that the interpreter's operators hand over. Integer kinds are numbers throughout:
// int32 and int64 pairs compare by value in === and take part as numbers in == and <.
struct ScriptValue;

// The typeof text: "number", "string", "undefined", "object", "function", "boolean", and
// "[[unknown]]" for arrays, pointers, vectors, matrices and function references.
const char* JS_TypeOfText(const ScriptValue* value);
// Values of different kinds are never strictly equal; NaN is not equal to itself.
bool JS_StrictEquals(const ScriptValue* left, const ScriptValue* right);
// x == y: the result's payload becomes 1.0 or 0.0 (the caller sets the kind). 0 done, 1 a
// conversion failed and a TypeError was thrown, 2 an exception is unwinding.
int JS_AbstractEqualityComparison(ScriptValue* result, const ScriptValue* x, const ScriptValue* y);
// x < y: a real 1.0 or 0.0, or undefined when either side is NaN. leftFirst: x converts first.
int JS_AbstractRelationalComparison(ScriptValue* result, const ScriptValue* x, const ScriptValue* y, bool leftFirst);
