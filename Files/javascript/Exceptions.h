#pragma once
// Script exceptions of the object model: the thrown-value state, the throw and its walk to a
// handler, the error objects of the seven kinds with their prototypes and Error's "toString",
// and the four throwers that native routines use.
#include "Files/Code/Function.h"
#include "Files/javascript/JSModuleState.h"

struct ScriptValue;
class QXObjectBase;

inline constexpr ScriptValue& JS_ThrownValue = g_JSModule.thrownValue;
inline constexpr bool& JS_ExceptionPending = g_JSModule.exceptionPending;
inline constexpr bool& JS_Unwinding = g_JSModule.unwinding;

enum JSErrorKind {
  JS_ERROR,
  JS_EVAL_ERROR,
  JS_RANGE_ERROR,
  JS_REFERENCE_ERROR,
  JS_SYNTAX_ERROR,
  JS_TYPE_ERROR,
  JS_URI_ERROR,
  JS_ERROR_KIND_COUNT
};
static_assert(JS_ERROR_KIND_COUNT == kJSErrorKinds);
extern const char* const kJSErrorKindNames[JS_ERROR_KIND_COUNT];
// The kind prototypes, null until JS_InitErrors.
inline constexpr auto& g_JSErrorPrototypes = g_JSModule.errorPrototypes;
// The kind constructors (native functions whose construct routine is the same), null until
// JS_InitErrors.
inline constexpr auto& g_JSErrorConstructors = g_JSModule.errorConstructors;

// Throws the value: it replaces the thrown value (what that held released), the exception is
// pending and the walk to a handler runs. With no handler the run-time error "Unable to find a
// handler for exception %s" names ToString of the value.
void JS_Throw(const ScriptValue* value);
void JS_UnwindToHandler();
// An error object of the kind: a plain object with the kind's prototype, "[[Class]]" "Error",
// "message" (argument 0's text, "" without one) and "name", all attributes 0, and slot 0 a
// prototype object whose "constructor" is the error.
void JS_MakeError(JSErrorKind kind, ScriptValue& result, int argc, ScriptValue* args);
void JS_ThrowTypeError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
// Makes the seven kinds: prototypes (Error's behind Object.prototype, the others behind
// Error's) with "name", "message" "" and their own "toString", and their constructors.
void JS_InitErrors();
// Error.prototype "toString": name, ": " and message, either alone when the other is empty; a
// receiver whose class is not "Error" throws TypeError "NoMessage".
void JS_ErrorToString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
