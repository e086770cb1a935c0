/*
 * Raises script exceptions and builds the error objects they carry. JS_InitErrors fills the
 * prototype table that JS_MakeError reads; while an entry is null, errors of that kind are made
 * without a prototype. The throwers go through ThrowKind, which has JS_MakeError build the object
 * and JS_Throw store it in the shared thrown value. JS_UnwindToHandler then finds a handler or
 * reports that value as a run-time error. When a handler is found the throw returns like a plain
 * C++ call, so the throwing routine must return by itself, and JS_CallObject tells its caller
 * through JS_Unwinding.
 */
#include "Files/javascript/Exceptions.h"

#include <cstring>
#include <string>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/Properties.h"

// Indexed by JSErrorKind, so the order must follow the enum: JS_TYPE_ERROR is 5, and entry 5 is
// "TypeError".
const char* const kJSErrorKindNames[JS_ERROR_KIND_COUNT] = {"Error",       "EvalError", "RangeError", "ReferenceError",
                                                            "SyntaxError", "TypeError", "URIError"};

namespace {

// A native routine receives no error kind among its parameters, so the kind is fixed at compile
// time and each kind has a routine of its own.
template <JSErrorKind kKind>
void ConstructError(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  JS_MakeError(kKind, result, argc, args);
}

// In enum order too: JS_InitErrors picks the routine by the kind's number.
constexpr BuiltinFunctionBody kConstructors[JS_ERROR_KIND_COUNT] = {
    ConstructError<JS_ERROR>,           ConstructError<JS_EVAL_ERROR>,   ConstructError<JS_RANGE_ERROR>,
    ConstructError<JS_REFERENCE_ERROR>, ConstructError<JS_SYNTAX_ERROR>, ConstructError<JS_TYPE_ERROR>,
    ConstructError<JS_URI_ERROR>};

// JS_MakeError expects an argument list, so the message is wrapped as a list of one string value.
// Both locals are released only after JS_Throw has read the error through its pointer.
void ThrowKind(JSErrorKind kind, const char* message) {
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&text, message);
  ScriptValue error{};
  error.kind = VALUE_UNDEFINED;
  JS_MakeError(kind, error, 1, &text);
  JS_Throw(&error);
  ScriptValue_Free(&text);
  ScriptValue_Free(&error);
}

// Overwrites without releasing what the value held. The callers therefore pass slot 0 of an object
// just made, or a result they have freed right before.
void SetObjectValue(ScriptValue* value, QXObjectBase* object, uint32_t attributes) {
  value->obj = object;
  value->flags = attributes;
  value->kind = VALUE_OBJECT;
}

// Text of a property read through [[Get]] and ToString; "undefined" for an absent one.
std::string PropertyText(QXObjectBase* object, const char* name) {
  ScriptValue property;
  JS_Get(object, &property, name);
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  std::string out = "undefined";
  // A failed conversion, or one that yields no string, also leaves "undefined" in place.
  if (property.Kind() != VALUE_UNSET && JS_ToString(&text, &property) == 0 && text.Kind() == VALUE_STRING) {
    const char* const chars = ScriptValue_GetStringText(&text);
    out = chars ? chars : "";
  }
  ScriptValue_Free(&text);
  return out;
}

// The same test as the one at the top of JS_ErrorToString. Passing it first keeps the report in
// JS_UnwindToHandler from raising "NoMessage", which would replace the very value being reported.
bool IsErrorObject(const ScriptValue& value) {
  if (value.Kind() != VALUE_OBJECT || value.obj == nullptr) return false;
  const ScriptValue* const kind = JS_InternalProperty(value.obj, "[[Class]]");
  const char* const text = kind && kind->Kind() == VALUE_STRING ? ScriptValue_GetStringText(kind) : nullptr;
  return text != nullptr && std::strcmp(text, "Error") == 0;
}

}  // namespace

void JS_Throw(const ScriptValue* value) {
  // The value and the pending flag are set before the walk, because JS_UnwindToHandler reads
  // JS_ThrownValue when no handler is found.
  ScriptValue_FreeToUndefined(&JS_ThrownValue);
  JS_ThrownValue = *value;
  JS_ExceptionPending = true;
  JS_UnwindToHandler();
}

void JS_UnwindToHandler() {
  // From here on JS_CallObject returns 2 instead of 0, which is how native callers learn that they
  // have to stop.
  if (VM_UnwindToHandler()) {
    JS_Unwinding = true;
    return;
  }
  JS_Unwinding = false;
  ScriptValue text{};
  text.kind = VALUE_UNDEFINED;
  const char* shown = "";
  if (JS_ToString(&text, &JS_ThrownValue) == 0 && text.Kind() == VALUE_STRING) {
    shown = ScriptValue_GetStringText(&text);
  } else if (IsErrorObject(JS_ThrownValue)) {
    // An error raised where the error kinds have no prototypes (the interpreter's classic mode)
    // has no "toString" to reach: its own name and message still say what went wrong.
    JS_ErrorToString(text, reinterpret_cast<CInstance*>(JS_ThrownValue.obj), nullptr, 0, nullptr);
    if (text.Kind() == VALUE_STRING) shown = ScriptValue_GetStringText(&text);
  }
  VM_RuntimeError("Unable to find a handler for exception %s", shown ? shown : "");
  // Freed last, since shown may point into this value's text.
  ScriptValue_Free(&text);
}

void JS_MakeError(JSErrorKind kind, ScriptValue& result, int argc, ScriptValue* args) {
  const char* message = "";
  // Only a string counts as a message: a first argument such as the number 5 is not converted and
  // leaves "".
  if (argc > 0 && args[0].Kind() == VALUE_STRING) message = Arg_GetString(args, 0);
  QXObjectBase* const error = JS_NewPlainObjectRaw();
  if (g_JSErrorPrototypes[kind] != nullptr) {
    error->SetPropertyObject("[[Prototype]]", g_JSErrorPrototypes[kind], 0);
  }
  error->SetPropertyString("[[Class]]", "Error", 0);
  error->SetPropertyReal("[[Extensible]]", 1.0, 0);
  error->SetPropertyString("message", message ? message : "", 0);
  error->SetPropertyString("name", kJSErrorKindNames[kind], 0);
  // The error and this object refer to each other: slot 0 of the error leads here, and
  // "constructor" leads back.
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  made.obj->SetPropertyObject("constructor", error, kAttrConfigurable | kAttrWritable);
  if (g_JSObjectPrototype != nullptr) made.obj->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
  SetObjectValue(error->GetSlot(0), made.obj, kAttrConfigurable | kAttrWritable);
  // The old result goes only after the message has been stored in the new object.
  ScriptValue_Free(&result);
  SetObjectValue(&result, error, 0);
}

void JS_ThrowTypeError(const char* message) { ThrowKind(JS_TYPE_ERROR, message); }
void JS_ThrowSyntaxError(const char* message) { ThrowKind(JS_SYNTAX_ERROR, message); }
void JS_ThrowRangeError(const char* message) { ThrowKind(JS_RANGE_ERROR, message); }
void JS_ThrowReferenceError(const char* message) { ThrowKind(JS_REFERENCE_ERROR, message); }

void JS_InitErrors() {
  // JS_ERROR is 0 and so comes first: the six later kinds read its prototype from the table as
  // their parent.
  for (int kind = 0; kind < JS_ERROR_KIND_COUNT; ++kind) {
    QXObjectBase* const prototype = JS_NewPlainObjectRaw();
    QXObjectBase* const parent = kind == JS_ERROR ? g_JSObjectPrototype : g_JSErrorPrototypes[JS_ERROR];
    if (parent != nullptr) {
      prototype->SetPropertyObject("[[Prototype]]", parent, 0);
    } else {
      prototype->SetPropertyNull("[[Prototype]]", 0);
    }
    prototype->SetPropertyString("[[Class]]", "Error", 0);
    prototype->SetPropertyString("name", kJSErrorKindNames[kind], 0);
    prototype->SetPropertyString("message", "", 0);
    prototype->SetPropertyObject("toString", JS_NewNativeFunction(JS_ErrorToString, 0, false), 0);
    // The false leaves out the default construct routine, JS_NewPlainObject; the next line stores
    // the kind's own instead. A plain call and a construction thus run the same code.
    QXObjectBase* const constructor = JS_NewNativeFunction(kConstructors[kind], 0, false);
    JS_SetConstructRoutine(constructor, kConstructors[kind]);
    SetObjectValue(constructor->GetSlot(0), prototype, kAttrConfigurable | kAttrWritable);
    prototype->SetPropertyObject("constructor", constructor, 0);
    g_JSErrorPrototypes[kind] = prototype;
    g_JSErrorConstructors[kind] = constructor;
  }
}

void JS_ErrorToString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = reinterpret_cast<QXObjectBase*>(self);
  const ScriptValue* const kind = object ? JS_InternalProperty(object, "[[Class]]") : nullptr;
  const char* const kindText = kind && kind->Kind() == VALUE_STRING ? ScriptValue_GetStringText(kind) : nullptr;
  // A null receiver, or one without a string "[[Class]]", ends here as well, with result left
  // untouched.
  if (kindText == nullptr || std::string(kindText) != "Error") {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const std::string name = PropertyText(object, "name");
  const std::string message = PropertyText(object, "message");
  // "RangeError" and "bad" give "RangeError: bad"; with an empty message only "RangeError"
  // remains, and two empty texts give "".
  const std::string text = name.empty() ? message : message.empty() ? name : name + ": " + message;
  ScriptValue_Free(&result);
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
  ScriptValue_SetString(&result, text.c_str());
}
