#pragma once
// What the standard objects' routines share: writing a routine's result, converting the receiver
// and the arguments, and making the functions, constructors and prototypes of a standard object.
// Conversions answer 0 done, 1 failed (the routine throws), 2 an exception is unwinding.
#include <cstdint>
#include <string>

#include "Files/Code/Function.h"

struct ScriptValue;
class QXObjectBase;

namespace JSLib {

constexpr uint32_t kWC = 6;  // writable and configurable

inline QXObjectBase* ThisObject(CInstance* self) { return reinterpret_cast<QXObjectBase*>(self); }

// The result written anew: what it held is released first.
void SetUndefined(ScriptValue& result);
void SetReal(ScriptValue& result, double number);
void SetBool(ScriptValue& result, bool value);
void SetText(ScriptValue& result, const char* text);
void SetObject(ScriptValue& result, QXObjectBase* object);

// ToString and ToNumber of a value.
int Text(const ScriptValue* value, std::string* text);
int Number(const ScriptValue* value, double* number);
// ToString of the receiver (undefined without one).
int ReceiverText(CInstance* self, std::string* text);
// Argument i, or undefined past the count.
const ScriptValue* Argument(int argc, ScriptValue* args, int i);

// The text of the object's own string property (internal properties included), or null.
const char* OwnText(QXObjectBase* object, const char* name);
bool HasClass(QXObjectBase* object, const char* className);
// The object's own "[[PrimitiveValue]]", or null.
const ScriptValue* PrimitiveValue(QXObjectBase* object);

// A native function of the routine set on the holder.
QXObjectBase* SetFunction(QXObjectBase* holder, const char* name, BuiltinFunctionBody routine, int length,
                          uint32_t attributes);
// A plain object (behind Object.prototype) with the class.
QXObjectBase* NewPrototype(const char* className);
// The constructor's slot 0, where script code finds its prototype.
void SetPrototypeSlot(QXObjectBase* constructor, QXObjectBase* prototype, uint32_t attributes);
// Links prototype and constructor both ways and sets the constructor on the global object under
// its name (attributes none).
void Publish(const char* name, QXObjectBase* constructor, QXObjectBase* prototype, uint32_t slotAttributes);

}  // namespace JSLib
