#pragma once
// Function objects of the object model and calls into them: native function objects around a
// built-in routine, and the call of a function object with this and arguments.
#include "Files/Code/Function.h"

struct ScriptValue;
class QXObjectBase;

// The well-known Function.prototype, null before start-up.
extern QXObjectBase* g_JSFunctionPrototype;

// A new function object around a native routine: "[[Prototype]]" Function.prototype, "[[Class]]"
// "Function", "[[Extensible]]" 1, "[[Call_Cpp]]", "[[Construct]]" (a new plain object) only with
// constructs, and "length" the declared argument count. The routine is held as a position in
// the model's routine table, never as an address.
QXObjectBase* JS_NewNativeFunction(BuiltinFunctionBody routine, int argumentCount, bool constructs);
// Sets "[[Construct]]" to the routine (null: none).
void JS_SetConstructRoutine(QXObjectBase* function, BuiltinFunctionBody routine);
// The native routine a call property names, or null when it names none.
BuiltinFunctionBody JS_NativeRoutine(const ScriptValue* stored);
// Calls the function object with this: its native routine as (result, this, this, count,
// arguments). Returns 0, or 2 when an exception is unwinding after the call. A function object
// with no call property calls nothing and leaves the result as it was.
int JS_CallObject(QXObjectBase* self, ScriptValue* result, QXObjectBase* function, int argumentCount,
                  ScriptValue* arguments);
