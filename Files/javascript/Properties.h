#pragma once
// The object model's view of a script object: named properties with attributes in the value's
// flags word (1 enumerable, 2 configurable, 4 writable), internal properties in double brackets,
// accessor pairs, the "[[Prototype]]" chain, the replaceable own-property and define hooks, and
// plain objects with [[Get]] and [[Put]]. Lookup results are views of the stored 16 bytes: no
// reference is taken and the caller does not free them (a getter's result excepted).
#include <cstdint>

#include "Files/javascript/JSModuleState.h"

struct ScriptValue;
class QXObjectBase;
class CInstance;

constexpr uint32_t kAttrEnumerable = 1;
constexpr uint32_t kAttrConfigurable = 2;
constexpr uint32_t kAttrWritable = 4;
constexpr uint32_t kAttrAll = 7;

// Hooks are stored as pointer values whose payload is a position in the model's hook table,
// never an address: a position the table does not hold acts as a null hook.
void JS_SetGetOwnPropertyHook(QXObjectBase* object, GetOwnPropertyHook hook);
void JS_SetDefineOwnPropertyHook(QXObjectBase* object, DefineOwnPropertyHook hook);
void JS_SetHasInstanceHook(QXObjectBase* object, HasInstanceHook hook);
// The instanceof hook a stored "[[HasInstance]]" names; null for the null hook and for a
// position the table does not hold.
HasInstanceHook JS_HasInstanceHookOf(const ScriptValue* stored);
// The own-property and define hooks a stored hook value names; null for the null hook and for a
// position the table does not hold.
GetOwnPropertyHook JS_GetOwnPropertyHookOf(const ScriptValue* stored);
DefineOwnPropertyHook JS_DefineOwnPropertyHookOf(const ScriptValue* stored);
// The default instanceof test of function objects: a value that is no object gives 0; the
// function's slot 0 (its prototype) not an object gives 2; else 1 when that prototype is on the
// value's "[[Prototype]]" chain (from its own "[[Prototype]]" on), 0 when the chain ends first.
int JS_HasInstance(QXObjectBase* function, const ScriptValue* value);

// A property name with the map's hash of it (CRC-32 as CRC32_String gives it) and its byte
// length worked out once: the model's own names are worked out when compiled, and a name read
// along a prototype chain is hashed once for the whole chain.
struct JS_Name {
  const char* text;
  uint32_t hash;
  uint32_t length;
};
constexpr JS_Name JS_ConstName(const char* text) {
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    crc ^= static_cast<unsigned char>(text[length]);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return {text, crc, length};
}
JS_Name JS_HashName(const char* text);
inline constexpr JS_Name kJSPrototypeName = JS_ConstName("[[Prototype]]");
inline constexpr JS_Name kJSClassName = JS_ConstName("[[Class]]");
inline constexpr JS_Name kJSExtensibleName = JS_ConstName("[[Extensible]]");
inline constexpr JS_Name kJSGetOwnPropertyName = JS_ConstName("[[GetOwnProperty]]");
inline constexpr JS_Name kJSDefineOwnPropertyName = JS_ConstName("[[DefineOwnProperty]]");
inline constexpr JS_Name kJSCallScriptName = JS_ConstName("[[Call_Script]]");
inline constexpr JS_Name kJSCallCppName = JS_ConstName("[[Call_Cpp]]");
inline constexpr JS_Name kJSCallBuiltinName = JS_ConstName("[[Call_Cpp_Builtin]]");
inline constexpr JS_Name kJSLengthName = JS_ConstName("length");

// The stored internal property of the object's own map (no hook, no chain), or null.
const ScriptValue* JS_InternalProperty(QXObjectBase* object, const char* name);
const ScriptValue* JS_InternalProperty(QXObjectBase* object, const JS_Name& name);
// The internal properties nearly every look-up asks for, where the object's own map stores them:
// null when it has none. The places are remembered by object while no property map changes
// shape (CVariableList::ShapeStamp), so a loop of look-ups finds each once.
const ScriptValue* JS_InternalPlace(QXObjectBase* object, JS_Internal which);
// Both call places of a function object ("[[Call_Script]]", "[[Call_Cpp]]") in one look-up.
void JS_CallPlaces(QXObjectBase* object, const ScriptValue** script, const ScriptValue** native);
// True when the object's "[[Class]]" is the string of the given text.
bool JS_HasClass(QXObjectBase* object, const char* className);
// The object of "[[Prototype]]", or null when it is missing, null or not an object.
QXObjectBase* JS_PrototypeOf(QXObjectBase* object);

// A new accessor pair (object kind 2): getter slot 0 and setter slot 1, both unset; registered.
QXObjectBase* JS_NewAccessorPair();
bool JS_IsAccessorPair(const ScriptValue* value);
bool JS_IsDataDescriptor(const ScriptValue* value);
bool JS_SameValue(const ScriptValue* a, const ScriptValue* b);
// True when the object holds "[[Call_Script]]" or "[[Call_Cpp]]".
bool JS_IsCallableObject(QXObjectBase* object);

// [[GetOwnProperty]] through the hook found first on the object's chain, called with the object
// itself; unset when there is no hook or no such property.
void JS_GetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name);
// [[GetProperty]]: the own lookup of the object, then of each prototype; unset at the end.
void JS_GetPropertyOnChain(QXObjectBase* object, ScriptValue* result, const char* name);
bool JS_CanPut(QXObjectBase* object, const char* name);
// A descriptor object into the one-value descriptor form: 0, or 1 when the value is not an
// object or names "get"/"set" beside "value"/"writable" or a getter or setter that is neither
// callable nor undefined.
int JS_ToPropertyDescriptor(ScriptValue* out, const ScriptValue* value);
int JS_DefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
int JS_DefaultDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag);
// The property map first, then the object's variable slot of the name; an accessor pair found
// there is read through its getter.
void JS_DefaultGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name);

// The getter of an accessor pair called with the object as this; undefined without a getter.
// The result is the caller's to free.
void JS_CallGetter(QXObjectBase* object, ScriptValue* result, const ScriptValue* pair);
void JS_CallSetter(QXObjectBase* object, const ScriptValue* value, const ScriptValue* pair);
// [[Get]]: the chain's property, an accessor read through its getter (undefined without one).
void JS_Get(QXObjectBase* object, ScriptValue* result, const char* name);
// The same, as a value the caller owns and frees: a data property comes as a counted copy.
void JS_GetCounted(QXObjectBase* object, ScriptValue* result, const char* name);
// The interpreter's member read (obj.name): each object of the chain, the object first, by its
// property map and then by its variable slot, without the lookup hooks, so that objects with
// none of their own (instances, whose built-in variables are accessor pairs in their map) are
// read too. A stored accessor pair is read through its getter with the object as this. The
// result is the caller's to free; unset when no object of the chain has the name.
void JS_GetMemberCounted(QXObjectBase* object, ScriptValue* result, const char* name);
// [[Put]] of a property that is stored as an accessor pair on the object or its chain (the
// first link that stores the name decides): its setter is called with the object as this, and
// one without a setter refuses the write (TypeError "NoMessage" under the throw flag). The
// lookup hooks would read such a property through its getter, so [[Put]] asks here first.
// False, with nothing done, when the first stored property of the name is data or none is.
bool JS_PutThroughStoredAccessor(QXObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag);
// [[Put]]'s common case in one pass: an existing own writable data property (neither undefined
// nor an accessor) of an object with the default own-property and define hooks, not an Array or
// Arguments object, takes the value where the own lookup finds it, keeping its attributes, as
// the general path would. False, with nothing written, for anything else.
bool JS_PutOwnData(QXObjectBase* object, const ScriptValue* value, const char* name);

// The well-known Object.prototype that new plain objects get, null before start-up.
inline constexpr QXObjectBase*& g_JSObjectPrototype = g_JSModule.objectPrototype;
// A new plain object: "[[Prototype]]" Object.prototype (null before start-up), "[[Class]]"
// "Object", "[[Extensible]]" 1 and the default own-property and define hooks, attributes 0. Built-in signature: the
// arguments are ignored, so it also serves as the default construct of native functions.
void JS_NewPlainObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args);
QXObjectBase* JS_NewPlainObjectRaw();

// Installs the model's answers under the core's object-model services (Runner_InstallSeams).
void JS_InstallObjectModel();
