#pragma once
// Function objects of the object model and calls into them: native function objects around a
// built-in routine, and the call of a function object with this and arguments.
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/javascript/JSModuleState.h"

struct ScriptValue;
class QXObjectBase;
class CCode;

// The well-known Function.prototype, null before start-up.
inline constexpr QXObjectBase*& g_JSFunctionPrototype = g_JSModule.functionPrototype;

// A new function object around a native routine: "[[Prototype]]" Function.prototype, "[[Class]]"
// "Function", "[[Extensible]]" 1, "[[Call_Cpp]]", "[[HasInstance]]" the default instanceof test,
// "[[Construct]]" (a new plain object) only with constructs, and "length" the declared argument
// count. The routine is held as a position in the model's routine table, never as an address.
QXObjectBase* JS_NewNativeFunction(BuiltinFunctionBody routine, int argumentCount, bool constructs);
// Sets "[[Construct]]" to the routine (null: none).
void JS_SetConstructRoutine(QXObjectBase* function, BuiltinFunctionBody routine);
// The native routine a call property names, or null when it names none.
BuiltinFunctionBody JS_NativeRoutine(const ScriptValue* stored);
// A new script function object around a code unit: a plain object with "[[Prototype]]"
// Function.prototype, "[[Class]]" "Function", "[[Call_Cpp]]" none, "[[HasInstance]]" the default
// instanceof test, "[[Scope]]" the scope (an object value holding none for null), "[[Code]]" and
// "[[Call_Script]]" the unit (held as a position in the model's code table, never as an address),
// "length" the unit's declared argument count, "[[Construct]]", and slot 0 its prototype object
// (attributes 6) whose "constructor" is the function.
QXObjectBase* JS_NewScriptFunction(CCode* code, QXObjectBase* scope);
// The code unit a "[[Call_Script]]" property names, or null.
CCode* JS_ScriptCode(const ScriptValue* stored);
// Empties the code table: the units it names go with the game's data, and a position kept past
// them must name nothing rather than a freed unit.
void JS_ForgetScriptCodes();
// The Arguments object of a call: "[[Class]]" "Arguments", "length" the count (attributes 6),
// slot 1 an element store of max(the function's "length", count) slots (undefined past the
// arguments, copies of them with attributes 7 below), "callee" the function (attributes 6).
void JS_CreateArgumentsObject(ScriptValue& result, QXObjectBase* function, int argumentCount, ScriptValue* arguments);
// Calls the function object with this. A script function runs its unit with new locals chained
// to its "[[Scope]]" and an Arguments object as local 0 (a unit without bytecode gives the real
// 0), under a profiler mark of the unit while the profiler runs; a native one is called as
// (result, this, this, count, arguments). Returns 0, or 2 when an exception is unwinding after
// the call. A function object with no call property calls nothing and leaves the result as it
// was.
int JS_CallObject(QXObjectBase* self, ScriptValue* result, QXObjectBase* function, int argumentCount,
                  ScriptValue* arguments);
// Function.prototype "call": self the function; argument 0 gives the this object (an object as
// it is, a primitive wrapped by ToObject, undefined and null the global object), the rest are
// the arguments. A receiver that is not
// callable throws TypeError "Using Function.prototype.call on a non-callable object".
void JS_FunctionCall(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// Function.prototype "apply": argument 1 undefined or null calls with no arguments; an object
// gives its "length" elements ("0", "1", ... through [[Get]]); anything else throws TypeError
// "Second argument to Function.prototype.apply is not an object".
void JS_FunctionApply(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// The accessor function object of side 0 (getter) or 1 (setter) of built-in variable
// variableIndex: "[[Prototype]]" Function.prototype, "[[Class]]" "Function", "[[Extensible]]" 1,
// "[[Call_Cpp_Builtin]]" a checked handle into the built-in variable table, "[[HasInstance]]" the
// default instanceof test, "[[Construct]]" a new plain object, "length" the side. One object for
// each, shared; null outside the table and for the setter of a read-only variable. Such a
// function is reached only through accessor pairs.
QXObjectBase* JS_NewAccessorFunction(int variableIndex, int side);
// A new accessor pair whose sides hold the variable's getter and setter functions (no setter
// for a read-only one); null outside the table.
QXObjectBase* JS_NewBuiltinVariablePair(int variableIndex);
// Calls the built-in variable behind an accessor function: side 0 reads into value (undefined
// first), side 1 writes value; this is the instance when self is one, else no instance. False
// when the function is no built-in accessor; a handle naming no variable throws TypeError.
bool JS_CallBuiltinAccessor(QXObjectBase* function, QXObjectBase* self, ScriptValue* value, int side);
// The shared accessor functions as collector roots, and their forgetting when the game goes.
void JS_MarkAccessorFunctions(uint8_t* marks, int length);
void JS_ForgetAccessorFunctions();
