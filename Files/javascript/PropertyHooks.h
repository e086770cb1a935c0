#pragma once
// The kinds of the object model's replaceable hooks and of the internal properties it remembers
// places of (Files/javascript/Properties.h says what they do).
#include <cstdint>

struct ScriptValue;
class QXObjectBase;

using GetOwnPropertyHook = void (*)(QXObjectBase* object, ScriptValue* result, const char* name);
// 1 done, 0 rejected, 2 rejected and the caller throws a TypeError.
using DefineOwnPropertyHook = int (*)(QXObjectBase* object, const char* name, const ScriptValue* descriptor,
                                      bool throwFlag);
// 0 false, 1 true, 2 the function's prototype is no object (the caller throws).
using HasInstanceHook = int (*)(QXObjectBase* function, const ScriptValue* value);

enum class JS_Internal { Prototype, GetOwnProperty, DefineOwnProperty, Class, CallScript, CallCpp, Count };
