#pragma once
// ToObject and the wrapper objects (Number, String, Boolean), the Array object maker with its
// element store and "length" accessor, and the routines of Object, Object.prototype and
// Function.prototype "toString". The wrapper prototypes come with the standard library; until
// they exist a wrapper stands behind Object.prototype.
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/javascript/JSModuleState.h"

struct ScriptValue;
class QXObjectBase;

// Well-known prototypes of the wrappers and arrays, null until made.
inline constexpr QXObjectBase*& g_JSNumberPrototype = g_JSModule.numberPrototype;
inline constexpr QXObjectBase*& g_JSStringPrototype = g_JSModule.stringPrototype;
inline constexpr QXObjectBase*& g_JSBooleanPrototype = g_JSModule.booleanPrototype;
inline constexpr QXObjectBase*& g_JSArrayPrototype = g_JSModule.arrayPrototype;

// A numeric name: one or more decimal digits, read exactly. True with its index when the value
// is at most 2^31 - 1; a longer or larger run of digits indexes no element.
bool JS_NameIndex(const char* name, int32_t* index);

// Undefined, null, bool, string and the number kinds.
bool JS_IsPrimitive(const ScriptValue* value);
// Numbers, strings and bools to their wrapper, an object as it is: 0. Undefined and null: 1;
// other kinds: a run-time error and 1.
int F_JS_ToObject(ScriptValue* result, const ScriptValue* value);
// As F_JS_ToObject, but an int64 and the other unhandled kinds are a run-time error that leaves
// the result untouched and answers 0.
int JS_ToObjectArg(ScriptValue* result, const ScriptValue* value);
// An object is copied as it stands (0); every other kind answers 1.
int JS_ToObjectNoWrap(ScriptValue* result, const ScriptValue* value);

// The wrapper makers: argument 0 the primitive.
void JS_NewNumberObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_NewStringObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_NewBooleanObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
// A String object's own lookup: its map and slots, then an index below the UTF-16 length reads
// the one-character string (enumerable only), an index past it undefined.
void JS_StringGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name);
// The same lookup that always reads the map first: a String object's hook once a define has
// touched one of its index names (JS_StringGetOwnProperty answers an index below the length
// from the text alone).
void JS_StringGetOwnPropertyFromMap(QXObjectBase* object, ScriptValue* result, const char* name);
// A String object's define: the default one, after switching the object to the lookup above when
// the name starts with a digit.
int JS_StringDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
// Lets go of the text the String hook last indexed (the game's data going).
void JS_ForgetStringIndex();

// A new Array object of `length` missing elements; the arguments are not read.
void JS_NewArrayObject(ScriptValue& result, CInstance* self, CInstance* other, int length, ScriptValue* args);
void JS_ArrayGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name);
// The element store of an Array (own "[[Class]]" "Array", variable slot 1 an object), or null.
QXObjectBase* JS_ArrayStore(QXObjectBase* array);
// The element store of an Array whose writes past its end go straight into the store, as the
// general [[Put]] would put them: its own class, the Array hooks, extensible, "length" still the
// maker's native accessor of the store, and no map on its chain holding a name of digits (so no
// setter or read-only property can stand in an index's way). Null when any of that fails.
QXObjectBase* JS_PlainArrayStore(QXObjectBase* array);
int JS_ArrayDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
void JS_ArrayPutByName(QXObjectBase* array, const ScriptValue* value, const char* name);
// The index store: true when the element store took the value; any other key goes into the
// property map keyed by the key value.
bool JS_ArrayPutIndex(const ScriptValue* array, const ScriptValue* key, const ScriptValue* value);
// Writes element `index` (attributes W C), growing the store by half; false (RangeError "Unable
// to resize array" thrown) when it cannot grow.
bool JS_ArraySetElement(QXObjectBase* store, int32_t index, const ScriptValue* value);
// Raises a store's count to `count` (within its capacity), the slots it takes in missing. Slots
// past the count hold no reference but need not be unset (a recycled store's are undefined), so
// every step that raises the count writes each slot it takes in: this, an element write's gap,
// a longer "length", an append at the count.
void JS_RaiseElementCount(QXObjectBase* store, int32_t count);
// Element read of an Array by a key (missing and out-of-range elements read undefined), or the
// property-map node keyed by the key value for other objects; false when none answered.
bool JS_GetArrayElement(const ScriptValue* object, const ScriptValue* key, ScriptValue* result);
void Array_GetLength(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void Array_SetLength(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// The Arguments object's own lookup: a numeric name below the element count reads that argument
// element (a view); every other name goes to the default hook.
void JS_ArgumentsGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name);
// The element write of Arguments objects: a numeric name below the count replaces the element
// (value, kind and attributes), any other name is defined as an ordinary property.
void JS_ArgumentsPut(QXObjectBase* object, const ScriptValue* value, const char* name);
// [[Put]]: refused by [[CanPut]] (TypeError "NoMessage" with the throw flag), an inherited
// accessor's setter, else a data property: new ones with attributes 7, existing ones keeping
// their attributes, written by class (Array elements, Arguments elements, a define).
void JS_Put(QXObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);
// [[Delete]]: Array and Arguments elements become undefined; a configurable property or slot is
// removed; a non-configurable one stays (false; TypeError with the throw flag).
bool JS_Delete(QXObjectBase* object, const char* name, bool throwFlag);

// Object called and constructed, the thirteen Object functions and the Object.prototype and
// Function.prototype bodies.
void JS_ObjectCall(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectConstruct(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectGetPrototypeOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectGetOwnPropertyDescriptor(ScriptValue& result, CInstance* self, CInstance* other, int argc,
                                       ScriptValue* args);
void JS_ObjectGetOwnPropertyNames(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectCreate(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectDefineProperty(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectDefineProperties(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectSeal(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectFreeze(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectPreventExtensions(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectIsSealed(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectIsFrozen(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectIsExtensible(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectKeys(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectToString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectToLocaleString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectHasOwnProperty(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectPropertyIsEnumerable(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectValueOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_ObjectIsPrototypeOf(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
void JS_FunctionToString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);

// FromPropertyDescriptor of a stored property: undefined for undefined and unset, else a new
// plain object with "get"/"set" or "value"/"writable", then "enumerable" and "configurable".
void JS_FromPropertyDescriptor(ScriptValue* result, const ScriptValue* stored);
