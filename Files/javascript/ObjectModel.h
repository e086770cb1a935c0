#pragma once
// The script object model's services that the runtime core calls: named-property access of
// script objects along their prototype chains, calls of function values and the ECMAScript
// number conversion. The model itself is not built yet: its mode stays off, each service says
// once on stderr that it is not built and answers as for an object without properties.

struct ScriptValue;
class QXObjectBase;

// Object-model mode: set from the game header's information flag 0x8000. Off in this game.
extern bool g_ObjectModelMode;

// Reads property `name` of the object, else of the objects along its "[[Prototype]]" chain,
// into out; out is left unset (kind 0xFFFFFF) when no object of the chain has it.
// Not built yet: always unset.
void JS_GetProperty(QXObjectBase* object, ScriptValue* out, const char* name);
// True when the value is a function the model can call. Not built yet: false.
bool JS_IsCallable(const ScriptValue* value);
// Calls a function value with `self` as this; 0 on success, another value when it raised an
// exception. Not built yet: out is left as it is and 1 is returned.
int JS_Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
            ScriptValue* arguments);
// ToNumber of a value into out as a real; 0 on success, 1 when the value cannot be converted,
// another value when an exception was raised. Numbers, strings, null and undefined convert
// here; objects need the model (not built yet: out is left as it is, 1).
int JS_ToNumber(ScriptValue* out, const ScriptValue* value);
