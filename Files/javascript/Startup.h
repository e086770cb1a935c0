#pragma once
// The object model's start-up: Function and its prototype, the global object with its global
// functions and the built-in scope object "oz", Object and its prototype, Array, the seven error
// kinds and the other standard objects (Files/javascript/StandardObjects.h).
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/javascript/JSModuleState.h"

class QXObjectBase;

// The built-in scope object, null before start-up.
inline constexpr QXObjectBase*& g_JSBuiltinScope = g_JSModule.builtinScope;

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
// True when the built-in variable of that name belongs to the global scope (the scope object
// holds an accessor pair for it); every other built-in variable belongs to each instance.
bool JS_IsGlobalBuiltinName(const char* name);
// Gives an instance an accessor property (attributes E) for every instance built-in variable:
// its getter and setter act on the instance. Called by the instance constructor with the
// object model on.
void JS_AddInstanceBuiltins(QXObjectBase* instance);
// The "resource" property of the global object (attributes E): a plain object mapping each
// existing resource's name to its index (attributes E), kind by kind: objects, sprites, legacy
// sounds, audio assets, backgrounds, paths, fonts, timelines, scripts, rooms, shaders; a name
// two kinds share keeps the later kind's index. Called once by the loader after the last chunk.
void JS_InitResourceObject();
void JS_InitFunction();
void JS_InitGlobalObject();
void JS_InitObject();
// Every standard function the model names but does not provide: throws ReferenceError
// "unimplemented function".
void JS_Unimplemented(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
