/*
 * Writes the results of native routines, converts their receiver and arguments, and wires
 * functions, prototypes and constructors together. The setters free what the result holds before
 * they overwrite it, so a result must arrive as a valid value. The conversions work in a local
 * value and hand the engine's code back without throwing; the calling routine turns code 1 into
 * its own exception. Set-up runs from NewPrototype through SetFunction to Publish, which needs
 * both the constructor and the prototype finished enough to be linked.
 */
#include "Files/javascript/LibrarySupport.h"

#include <cstring>
#include <limits>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Properties.h"

namespace JSLib {

void SetUndefined(ScriptValue& result) {
  ScriptValue_Free(&result);
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNDEFINED;
}

void SetReal(ScriptValue& result, double number) {
  ScriptValue_Free(&result);
  result.real = number;
  result.flags = 0;
  result.kind = VALUE_REAL;
}

// A boolean is kept as the real 1.0 or 0.0, so code that reads the real member of a VALUE_BOOL
// gets a usable number.
void SetBool(ScriptValue& result, bool value) {
  ScriptValue_Free(&result);
  result.real = value ? 1.0 : 0.0;
  result.flags = 0;
  result.kind = VALUE_BOOL;
}

// The old value is freed before the text is read, so the text must not point into the string that
// the result holds.
void SetText(ScriptValue& result, const char* text) {
  SetUndefined(result);
  ScriptValue_SetString(&result, text);
}

void SetObject(ScriptValue& result, QXObjectBase* object) {
  ScriptValue_Free(&result);
  result.obj = object;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

// The text is assigned only on code 0; on 1 or 2 the caller's string keeps what it had.
int Text(const ScriptValue* value, std::string* text) {
  ScriptValue converted{};
  converted.kind = VALUE_UNDEFINED;
  const int code = JS_ToString(&converted, value);
  if (code == 0) {
    const char* const chars = converted.Kind() == VALUE_STRING ? ScriptValue_GetStringText(&converted) : nullptr;
    text->assign(chars ? chars : "");
  }
  ScriptValue_Free(&converted);
  return code;
}

int Number(const ScriptValue* value, double* number) {
  ScriptValue converted{};
  // Starting from NaN means a conversion that writes nothing still answers NaN. Unlike Text, the
  // number is written whatever the code.
  converted.real = std::numeric_limits<double>::quiet_NaN();
  converted.kind = VALUE_REAL;
  const int code = JS_ToNumber(&converted, value);
  *number = converted.Kind() == VALUE_REAL ? converted.real : std::numeric_limits<double>::quiet_NaN();
  return code;
}

int ReceiverText(CInstance* self, std::string* text) {
  ScriptValue receiver{};
  receiver.kind = VALUE_UNDEFINED;
  if (self != nullptr) {
    receiver.obj = ThisObject(self);
    receiver.kind = VALUE_OBJECT;
  }
  return Text(&receiver, text);
}

const ScriptValue* Argument(int argc, ScriptValue* args, int i) {
  // One shared value stands for every missing argument, so the pointer outlives the call and must
  // not be written through.
  static ScriptValue s_undefined = [] {
    ScriptValue value{};
    value.kind = VALUE_UNDEFINED;
    return value;
  }();
  return i < argc ? &args[i] : &s_undefined;
}

// The pointer belongs to the stored property and lasts no longer than that string does.
const char* OwnText(QXObjectBase* object, const char* name) {
  const ScriptValue* const stored = object ? JS_InternalProperty(object, name) : nullptr;
  return stored && stored->Kind() == VALUE_STRING ? ScriptValue_GetStringText(stored) : nullptr;
}

// A null object has no class, so a routine can test its receiver without a null check first.
bool HasClass(QXObjectBase* object, const char* className) {
  const char* const text = OwnText(object, "[[Class]]");
  return text != nullptr && std::strcmp(text, className) == 0;
}

const ScriptValue* PrimitiveValue(QXObjectBase* object) {
  return object ? JS_InternalProperty(object, "[[PrimitiveValue]]") : nullptr;
}

QXObjectBase* SetFunction(QXObjectBase* holder, const char* name, BuiltinFunctionBody routine, int length,
                          uint32_t attributes) {
  QXObjectBase* const function = JS_NewNativeFunction(routine, length, false);
  holder->SetPropertyObject(name, function, attributes);
  return function;
}

QXObjectBase* NewPrototype(const char* className) {
  QXObjectBase* const prototype = JS_NewPlainObjectRaw();
  prototype->SetPropertyString("[[Class]]", className, 0);
  return prototype;
}

void SetPrototypeSlot(QXObjectBase* constructor, QXObjectBase* prototype, uint32_t attributes) {
  ScriptValue* const slot = constructor->GetSlot(0);
  ScriptValue_Free(slot);
  slot->obj = prototype;
  slot->flags = attributes;
  slot->kind = VALUE_OBJECT;
}

void Publish(const char* name, QXObjectBase* constructor, QXObjectBase* prototype, uint32_t slotAttributes) {
  // The slot attributes govern slot 0 alone; "constructor" and the global name are set with none.
  prototype->SetPropertyObject("constructor", constructor, 0);
  SetPrototypeSlot(constructor, prototype, slotAttributes);
  if (QXObjectBase* const global = Variable_GlobalObject()) global->SetPropertyObject(name, constructor, 0);
}

}  // namespace JSLib
