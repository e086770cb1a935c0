#pragma once
// The object model's start-up: Function and its prototype, the global object with its global
// functions and the built-in scope object "oz", Object and its prototype, and the seven error
// kinds. The standard library's objects (Array, String, Math, Boolean, Number, Date, RegExp,
// JSON) are not built yet; the start-up says so once.
#include <cstdint>

#include "Files/Code/Function.h"

class QXObjectBase;

// The built-in scope object, null before start-up.
extern QXObjectBase* g_JSBuiltinScope;

// Runs the steps in their order on the global object (Variable_GlobalObject). Called once by the
// loader while it reads the header of a game with the object model on.
void JS_Startup();
// Undoes the start-up when the game's data goes: the well-known objects and the thrown value are
// let go and a collection frees whatever nothing else holds, so a game loaded again starts anew
// and nothing the model made outlives the game. Called with the object model still on.
void JS_Shutdown();
// The collector's roots of the model: its well-known objects and the thrown value, which no
// variable need hold while they are in use.
void JS_MarkRoots(uint8_t* marks, int length);
void JS_InitFunction();
void JS_InitGlobalObject();
void JS_InitObject();
// Every standard function the model names but does not provide: throws ReferenceError
// "unimplemented function".
void JS_Unimplemented(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
