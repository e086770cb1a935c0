/*
 * Finds, defines and writes the properties of script objects, which live in an object's property
 * map or in its variable slots. Internal entries such as "[[Prototype]]" and the hooks share that
 * map, so the prototype walk and the choice of hook are lookups too. A read goes link by link
 * along the chain, asks each link's hook, and yields a plain copy that holds no reference unless a
 * counted variant is used. A define goes through the define hook to the attribute checks and then
 * replaces the stored value. Place rows and the hook table are shared state in g_JSModule.
 */
#include "Files/javascript/Properties.h"

#include <cstring>
#include <vector>

#include "Files/Buffer/Crc32.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"

namespace {

// The map's node of the name: the bucket's hash, the key's recorded length, then its bytes. Map
// keys are made from NUL-terminated texts, so their recorded length is their text's.
ScriptValue* Internal(QXObjectBase* object, const JS_Name& name) {
  CVariableList* const map = object->PropertyMap();
  if (map == nullptr) return nullptr;
  CVariableNode* const node = map->FindByNameOfLength(name.text, name.hash, name.length);
  return node != nullptr ? &node->value : nullptr;
}

// The remembered places of JS_InternalPlace (the record's placeRows and unknownPlace).
constexpr int kPlaceRows = kJSPlaceRows;
constexpr int kPlaceCount = kJSPlaceCount;
// Indexed by the JS_Internal value, so the order here must match that enumeration; a swapped pair
// would make one internal property answer for another.
constexpr const JS_Name* kPlaceNames[kPlaceCount] = {&kJSPrototypeName,         &kJSGetOwnPropertyName,
                                                     &kJSDefineOwnPropertyName, &kJSClassName,
                                                     &kJSCallScriptName,        &kJSCallCppName};

// The object's row, taken anew (every place unknown) when it held another object or an older shape.
JS_PlaceRow& RowOf(QXObjectBase* object) {
  // Shifted copies of the address are mixed and masked, which needs kPlaceRows to be a power of
  // two. Address 0x12340 gives 0x1234 ^ 0x12 = 0x1226 before the mask. Two objects may share a
  // row; the later one simply takes it over.
  const auto address = reinterpret_cast<uintptr_t>(object);
  JS_PlaceRow& row = g_JSModule.placeRows[((address >> 4) ^ (address >> 12)) & (kPlaceRows - 1)];
  const uint64_t stamp = CVariableList::ShapeStamp();
  // The places are pointers into an object's map, so a row is usable only for the same object
  // under the same shape stamp.
  if (row.object != object || row.stamp != stamp) {
    row.object = object;
    row.stamp = stamp;
    for (ScriptValue*& place : row.places) place = &g_JSModule.unknownPlace;
  }
  return row;
}

// Null is a remembered answer too, meaning the map has no such name. That is why "not looked up
// yet" is marked by the address of unknownPlace instead of null.
ScriptValue* PlaceIn(JS_PlaceRow& row, JS_Internal which) {
  ScriptValue*& place = row.places[static_cast<int>(which)];
  if (place == &g_JSModule.unknownPlace) place = Internal(row.object, *kPlaceNames[static_cast<int>(which)]);
  return place;
}

ScriptValue* Place(QXObjectBase* object, JS_Internal which) { return PlaceIn(RowOf(object), which); }

// The hook table (the record's hooks): a stored hook is a position here plus one (0 is the null hook).
std::vector<JS_HookRow>& Hooks() { return g_JSModule.hooks; }

// Equal rows share one position, so the table grows with the number of distinct hooks and not with
// the number of objects. The first hook stored gets 1, a different one 2, and the first again 1.
// The push can move the table, so a row pointer from HookAt must not be kept across it.
int64_t HookPosition(const JS_HookRow& row) {
  std::vector<JS_HookRow>& hooks = Hooks();
  for (size_t i = 0; i < hooks.size(); ++i) {
    if (hooks[i].get == row.get && hooks[i].define == row.define && hooks[i].hasInstance == row.hasInstance) {
      return static_cast<int64_t>(i) + 1;
    }
  }
  hooks.push_back(row);
  return static_cast<int64_t>(hooks.size());
}

// Position 1 reads hooks[0]. Zero, a position past the table and a value that is not a VALUE_PTR
// all give null, so callers need only one test.
const JS_HookRow* HookAt(const ScriptValue& stored) {
  if (stored.Kind() != VALUE_PTR) return nullptr;
  const std::vector<JS_HookRow>& hooks = Hooks();
  if (stored.i64 < 1 || stored.i64 > static_cast<int64_t>(hooks.size())) return nullptr;
  return &hooks[static_cast<size_t>(stored.i64 - 1)];
}

// The VALUE_PTR holds a table position, not an address. Flags of 0 leave the entry without any
// attribute.
void StoreHook(QXObjectBase* object, const char* name, int64_t position) {
  ScriptValue* const stored = object->FindOrAddProperty(name);
  ScriptValue_Free(stored);
  stored->i64 = position;
  stored->flags = 0;
  stored->kind = VALUE_PTR;
}

// Overwrites without releasing, so the value passed in must not own a reference.
void SetUnset(ScriptValue* value) {
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNSET;
}

// A property that holds undefined counts as absent here as well, so a define treats it as new and
// JS_PutOwnData leaves it to the general path.
bool IsAbsent(const ScriptValue& value) { return value.Kind() == VALUE_UNSET || value.Kind() == VALUE_UNDEFINED; }

// The first object of the chain whose map names the hook; its stored value, or null.
const ScriptValue* FindHook(QXObjectBase* object, JS_Internal name) {
  // The depth limit ends the walk if the prototypes form a ring. A stored null hook (position 0)
  // still ends the search and so hides a hook further up the chain.
  for (int depth = 0; object != nullptr && depth < 10000; ++depth) {
    if (const ScriptValue* stored = Place(object, name)) return stored;
    object = JS_PrototypeOf(object);
  }
  return nullptr;
}

// The default own lookup with the name's hash known.
void DefaultGetOwn(QXObjectBase* object, ScriptValue* result, const JS_Name& name) {
  // The map is asked before the slots, so a name present in both is answered from the map. The
  // copy keeps the stored flags, which is how callers see the attributes. An accessor is resolved
  // here: the result is what the getter returns, not the pair.
  SetUnset(result);
  if (const ScriptValue* stored = Internal(object, name)) {
    std::memcpy(static_cast<void*>(result), stored, sizeof *result);
  } else if (object->SlotCount() > 0) {  // most objects have no slots to look the name up in
    const int slot = Code_Variable_FindSlot(object, name.text);
    if (slot >= 0 && slot < object->SlotCount()) {
      std::memcpy(static_cast<void*>(result), object->GetSlotDirect(slot), sizeof *result);
    }
  }
  if (JS_IsAccessorPair(result)) {
    // The getter's answer is written over result, so the pair is passed as a separate copy.
    const ScriptValue pair = *result;
    JS_CallGetter(object, result, &pair);
  }
}

// [[GetOwnProperty]] through the hook; the default hook, which nearly every object reaches,
// is called with the hash the caller has.
void GetOwn(QXObjectBase* object, ScriptValue* result, const JS_Name& name) {
  // The hook may come from a prototype but runs on the object itself. Without a hook the result
  // stays unset, whereas JS_DefineOwnProperty falls back to its default.
  SetUnset(result);
  const ScriptValue* const stored = FindHook(object, JS_Internal::GetOwnProperty);
  if (stored == nullptr) return;
  const JS_HookRow* const row = HookAt(*stored);
  if (row == nullptr || row->get == nullptr) return;
  if (row->get == JS_DefaultGetOwnProperty) return DefaultGetOwn(object, result, name);
  row->get(object, result, name.text);
}

// Only unset moves on to the next link; a property found holding undefined ends the search with
// undefined.
void GetOnChain(QXObjectBase* object, ScriptValue* result, const JS_Name& name) {
  SetUnset(result);
  for (int depth = 0; object != nullptr && depth < 10000; ++depth) {
    GetOwn(object, result, name);
    if (result->Kind() != VALUE_UNSET) return;
    object = JS_PrototypeOf(object);
  }
}

// The store of a define: the variable slot of the name, else the property map; the whole old
// property is replaced by a counted copy of the descriptor with its attribute word.
void StoreProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor) {
  // The new reference is taken before the old value is freed, because the old value may hold the
  // last reference to what is being stored. The target is made undefined before the install so
  // that it never shows a released value. The flags come last and carry only the attribute bits.
  ScriptValue* const target = object->FindOrAddProperty(name);
  if (target == descriptor) return;
  const ScriptValue taken = ScriptValue_TakeReference(*descriptor);
  ScriptValue_Free(target);
  target->i64 = 0;
  target->flags = 0;
  target->kind = VALUE_UNDEFINED;
  ScriptValue_Install(target, taken);
  target->flags = descriptor->flags & kAttrAll;
}

// The define codes are 1 for done, 0 for refused, and 2 for refused with the throw flag set.
// Nothing is thrown here; acting on the 2 is left to the caller.
int Reject(bool throwFlag) { return throwFlag ? 2 : 0; }

// An accessor pair: object kind 2 with its two sides in a slot array, both unset. The collector
// deletes pairs rather than recycling them.
class AccessorPair final : public QXObjectBase {
 public:
  // Slot 0 is the getter and slot 1 the setter. An unset slot means the side was not given, while
  // a VALUE_ACCESSOR slot with a null object means it was given as undefined.
  AccessorPair() : QXObjectBase(2, VALUE_UNSET) {
    m_slots = NewSlotArray(2, VALUE_UNSET);
    SetKind(OBJECT_ACCESSOR);
    Register();
  }
};

}  // namespace

QXObjectBase* JS_NewAccessorPair() { return new AccessorPair(); }

// Each hook kind is stored under its own name with its own row, whose other two fields are null.
// Reading a row through the accessor of another kind therefore gives null.
void JS_SetGetOwnPropertyHook(QXObjectBase* object, GetOwnPropertyHook hook) {
  StoreHook(object, "[[GetOwnProperty]]", hook ? HookPosition({hook, nullptr, nullptr}) : 0);
}

void JS_SetDefineOwnPropertyHook(QXObjectBase* object, DefineOwnPropertyHook hook) {
  StoreHook(object, "[[DefineOwnProperty]]", hook ? HookPosition({nullptr, hook, nullptr}) : 0);
}

void JS_SetHasInstanceHook(QXObjectBase* object, HasInstanceHook hook) {
  StoreHook(object, "[[HasInstance]]", hook ? HookPosition({nullptr, nullptr, hook}) : 0);
}

GetOwnPropertyHook JS_GetOwnPropertyHookOf(const ScriptValue* stored) {
  const JS_HookRow* const row = stored ? HookAt(*stored) : nullptr;
  return row ? row->get : nullptr;
}

DefineOwnPropertyHook JS_DefineOwnPropertyHookOf(const ScriptValue* stored) {
  const JS_HookRow* const row = stored ? HookAt(*stored) : nullptr;
  return row ? row->define : nullptr;
}

HasInstanceHook JS_HasInstanceHookOf(const ScriptValue* stored) {
  const JS_HookRow* const row = stored ? HookAt(*stored) : nullptr;
  return row ? row->hasInstance : nullptr;
}

// Answers 1 when the function's slot 0 object is on the value's prototype chain, 0 when it is not
// or the value is no object, and 2 when slot 0 holds no object to compare with. The walk starts at
// the value's prototype, so an object is not an instance through being that prototype itself.
int JS_HasInstance(QXObjectBase* function, const ScriptValue* value) {
  if (value->Kind() != VALUE_OBJECT || value->obj == nullptr) return 0;
  // An element store of no slots has no slot 0 to read.
  const bool hasSlotZero = function->SlotArray() == nullptr || function->SlotCapacity() > 0;
  const ScriptValue* const prototype = hasSlotZero ? function->GetSlotDirect(0) : nullptr;
  if (prototype == nullptr || prototype->Kind() != VALUE_OBJECT || prototype->obj == nullptr) return 2;
  QXObjectBase* link = JS_PrototypeOf(value->obj);
  for (int depth = 0; link != nullptr && depth < 10000; ++depth) {
    if (link == prototype->obj) return 1;
    link = JS_PrototypeOf(link);
  }
  return 0;
}

namespace {

// The table of CRC32_String's polynomial, so that a name is hashed and measured in one pass.
struct CrcTable {
  uint32_t entries[256];
  constexpr CrcTable() : entries{} {
    for (uint32_t byte = 0; byte < 256; ++byte) {
      uint32_t crc = byte;
      // The subtraction makes a mask of all ones when the low bit is set and zero otherwise, so
      // the polynomial is applied without a branch. For byte 0x80 seven steps only shift it down
      // to 1, and the eighth gives 0 ^ 0xEDB88320, the table's entry 128.
      for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
      entries[byte] = crc;
    }
  }
};
constexpr CrcTable kCrcTable;

}  // namespace

// The register is returned without a final inversion, so empty text gives 0xFFFFFFFF and length 0.
// The result must match the hash the map's nodes are found by. It keeps the text pointer, so the
// text has to outlive the JS_Name, and null is not accepted.
JS_Name JS_HashName(const char* text) {
  uint32_t crc = 0xFFFFFFFFu;
  uint32_t length = 0;
  for (; text[length] != '\0'; ++length) {
    crc = kCrcTable.entries[(crc ^ static_cast<unsigned char>(text[length])) & 0xFFu] ^ (crc >> 8);
  }
  return {text, crc, length};
}

const ScriptValue* JS_InternalProperty(QXObjectBase* object, const char* name) {
  return name != nullptr ? Internal(object, JS_HashName(name)) : nullptr;
}

const ScriptValue* JS_InternalProperty(QXObjectBase* object, const JS_Name& name) { return Internal(object, name); }

const ScriptValue* JS_InternalPlace(QXObjectBase* object, JS_Internal which) { return Place(object, which); }

// Both places come from one row, so the object and stamp check is made once for the pair.
void JS_CallPlaces(QXObjectBase* object, const ScriptValue** script, const ScriptValue** native) {
  JS_PlaceRow& row = RowOf(object);
  *script = PlaceIn(row, JS_Internal::CallScript);
  *native = PlaceIn(row, JS_Internal::CallCpp);
}

// Looks only in the object's own map; a class name on a prototype does not count. A null object or
// a class that is not text answers false.
bool JS_HasClass(QXObjectBase* object, const char* className) {
  const ScriptValue* const stored = object ? Place(object, JS_Internal::Class) : nullptr;
  const char* const text = stored ? ScriptValue_GetStringText(stored) : nullptr;
  return text != nullptr && std::strcmp(text, className) == 0;
}

// Null ends the chain for a missing entry and for one stored as the null kind. The object itself
// must not be null; the walks here test their link before asking.
QXObjectBase* JS_PrototypeOf(QXObjectBase* object) {
  const ScriptValue* const prototype = Place(object, JS_Internal::Prototype);
  if (prototype == nullptr || prototype->Kind() != VALUE_OBJECT) return nullptr;
  return prototype->obj;
}

bool JS_IsAccessorPair(const ScriptValue* value) {
  return value->Kind() == VALUE_OBJECT && value->obj != nullptr && value->obj->Kind() == OBJECT_ACCESSOR;
}

bool JS_IsDataDescriptor(const ScriptValue* value) {
  return value->Kind() != VALUE_UNDEFINED && value->Kind() != VALUE_UNSET && !JS_IsAccessorPair(value);
}

bool JS_SameValue(const ScriptValue* a, const ScriptValue* b) {
  const uint32_t kind = a->Kind();
  // Kinds must match exactly, so an int32 1 and a real 1.0 are different values here.
  if (kind != b->Kind() || kind > VALUE_NULL) return false;
  switch (kind) {
    case VALUE_REAL:
      return a->real == b->real;
    case VALUE_INT32:
      return a->i32 == b->i32;
    case VALUE_INT64:
      return a->i64 == b->i64;
    case VALUE_STRING: {
      const char* const x = ScriptValue_GetStringText(a);
      const char* const y = ScriptValue_GetStringText(b);
      return x != nullptr && y != nullptr ? std::strcmp(x, y) == 0 : x == y;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return true;
    case VALUE_OBJECT:
      return a->obj == b->obj;
    default:
      return false;  // bools too: such a property can never be redefined
  }
}

bool JS_IsCallableObject(QXObjectBase* object) {
  return object != nullptr &&
         (Place(object, JS_Internal::CallScript) != nullptr || Place(object, JS_Internal::CallCpp) != nullptr);
}

void JS_GetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name) {
  GetOwn(object, result, JS_HashName(name));
}

void JS_GetPropertyOnChain(QXObjectBase* object, ScriptValue* result, const char* name) {
  GetOnChain(object, result, JS_HashName(name));
}

// The object's own property decides first, then an inherited data property, then whether the
// object can be extended. A read-only property on a prototype therefore refuses the put even when
// the object itself is extensible.
bool JS_CanPut(QXObjectBase* object, const char* name) {
  const JS_Name hashed = JS_HashName(name);
  ScriptValue own;
  GetOwn(object, &own, hashed);
  if (IsAbsent(own)) {
    if (JS_PrototypeOf(object) != nullptr) {
      ScriptValue inherited;
      GetOnChain(object, &inherited, hashed);
      if (!IsAbsent(inherited) && !JS_IsAccessorPair(&inherited)) return (inherited.flags & kAttrWritable) != 0;
    }
    return object->IsExtensible();
  }
  if (JS_IsAccessorPair(&own)) return !IsAbsent(*own.obj->GetSlotDirect(1));
  return (own.flags & kAttrWritable) != 0;
}

// Answers 0 with the descriptor in out, or 1 when the value is no object, when data and accessor
// fields are mixed, or when a side is neither undefined nor callable. For {value: 5, enumerable:
// true} out becomes 5 with only the enumerable bit, since fields not given leave their bits clear.
int JS_ToPropertyDescriptor(ScriptValue* out, const ScriptValue* value) {
  if (value->Kind() != VALUE_OBJECT || value->obj == nullptr) return 1;
  QXObjectBase* const source = value->obj;
  out->i64 = 0;
  out->flags = 0;
  out->kind = VALUE_UNDEFINED;
  bool data = false;
  uint32_t attributes = 0;
  ScriptValue field;
  JS_GetPropertyOnChain(source, &field, "value");
  if (field.Kind() != VALUE_UNSET) {
    *out = field;
    // These flags are the attributes of the "value" field on the source object, not the ones being
    // described, so they are dropped.
    out->flags = 0;
    data = true;
  }
  const struct {
    const char* name;
    uint32_t bit;
  } flags[] = {{"enumerable", kAttrEnumerable}, {"configurable", kAttrConfigurable}, {"writable", kAttrWritable}};
  for (const auto& flag : flags) {
    JS_GetPropertyOnChain(source, &field, flag.name);
    if (field.Kind() == VALUE_UNSET) continue;
    if (JS_ToBoolean(&field)) attributes |= flag.bit;
    // The presence of "writable", even as false, makes this a data descriptor and rules out "get"
    // and "set".
    if (flag.bit == kAttrWritable) data = true;
  }
  QXObjectBase* pair = nullptr;
  const char* const sides[] = {"get", "set"};
  for (int side = 0; side < 2; ++side) {
    JS_GetPropertyOnChain(source, &field, sides[side]);
    if (field.Kind() == VALUE_UNSET) continue;
    // By the second side, out may already hold the pair made for the first, so it is freed before
    // failing.
    if (data || (field.Kind() != VALUE_UNDEFINED && !JS_IsCallable(&field))) {
      ScriptValue_FreeToUndefined(out);
      return 1;
    }
    // The pair is made only when a side is present, and the side not given stays unset. {get: f}
    // leaves slot 1 unset, which JS_CanPut takes as having no setter.
    if (pair == nullptr) {
      pair = JS_NewAccessorPair();
      ScriptValue_Free(out);
      out->obj = pair;
      out->kind = VALUE_OBJECT;
    }
    // A getter given as undefined is kept as a function reference without a function.
    ScriptValue* const slot = pair->GetSlotDirect(side);
    slot->obj = field.Kind() == VALUE_OBJECT ? field.obj : nullptr;
    slot->flags = 0;
    slot->kind = VALUE_ACCESSOR;
  }
  out->flags = attributes;
  return 0;
}

// A missing hook and a stored null hook both lead to the default define.
int JS_DefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag) {
  const ScriptValue* const stored = FindHook(object, JS_Internal::DefineOwnProperty);
  const JS_HookRow* const row = stored ? HookAt(*stored) : nullptr;
  if (row != nullptr && row->define != nullptr) return row->define(object, name, descriptor, throwFlag);
  return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

int JS_DefaultDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag) {
  ScriptValue current;
  JS_GetOwnProperty(object, &current, name);
  ScriptValue extensible;
  GetOnChain(object, &extensible, kJSExtensibleName);
  // The flag is looked up along the chain, so an object without its own takes its prototype's. The
  // value must be a real or a bool, and the 1.0 written by JS_NewPlainObjectRaw passes the test.
  const bool canExtend = (extensible.Kind() == VALUE_REAL || extensible.Kind() == VALUE_BOOL) && extensible.real > 0.5;
  if (IsAbsent(current)) {
    if (!canExtend) return Reject(throwFlag);
    StoreProperty(object, name, descriptor);
    return 1;
  }
  if (descriptor->Kind() == VALUE_UNSET) return 1;
  const uint32_t have = current.flags & kAttrAll;
  const uint32_t want = descriptor->flags & kAttrAll;
  // Defining what is already there succeeds even on a property that could not be changed.
  if (JS_SameValue(&current, descriptor) && have == want) return 1;
  const bool configurable = (have & kAttrConfigurable) != 0;
  // A non-configurable property can neither become configurable nor gain the enumerable bit: with
  // only writable set, a request for writable and enumerable is refused.
  if (!configurable) {
    if ((want & kAttrConfigurable) != 0) return Reject(throwFlag);
    if ((want & kAttrEnumerable) != 0 && (have & kAttrEnumerable) == 0) return Reject(throwFlag);
  }
  const bool currentData = JS_IsDataDescriptor(&current);
  if (currentData != JS_IsDataDescriptor(descriptor)) {
    VM_RuntimeError("one of these is an accessor i guess??");
    if (!configurable) return Reject(throwFlag);
  } else if (!currentData) {
    VM_RuntimeError("these are both accessors i guess??");
  } else if (!configurable) {
    // Once read-only and non-configurable, a property keeps its value and cannot become writable
    // again. While still writable it may take a new value or lose the writable bit.
    if ((have & kAttrWritable) == 0) {
      if ((want & kAttrWritable) != 0 || !JS_SameValue(&current, descriptor)) return Reject(throwFlag);
    }
  }
  // The descriptor replaces the property whole; attributes are not merged. A writable,
  // configurable property redefined with a value alone ends with no attributes.
  StoreProperty(object, name, descriptor);
  return 1;
}

void JS_DefaultGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name) {
  DefaultGetOwn(object, result, JS_HashName(name));
}

QXObjectBase* JS_NewPlainObjectRaw() {
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  QXObjectBase* const object = made.obj;
  // A recycled object comes with the slot array it had, counted for the game's instance
  // variables alone. The makers of functions, errors, wrappers, Arrays and Arguments objects keep
  // objects in slots 0 and 1, which must lie inside the array and inside the count the collector
  // reads; a fresh object's slots are mapped and have neither limit.
  if (object->SlotArray() != nullptr && object->SlotCount() < 2) {
    // Room is reserved before the slots are written, and the count is raised only after they are,
    // so the count never covers a slot with old contents. From a count of 1 just slot 1 is unset.
    object->ReserveSlots(2);
    for (int32_t i = object->SlotCount(); i < 2; ++i) SetUnset(object->GetSlotDirect(i));
    object->SetSlotCount(2);
  }
  // While Object.prototype has not been made yet, which includes the making of that object itself,
  // the new object gets a null prototype.
  if (g_JSObjectPrototype != nullptr) {
    object->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
  } else {
    object->SetPropertyNull("[[Prototype]]", 0);
  }
  object->SetPropertyString("[[Class]]", "Object", 0);
  object->SetPropertyReal("[[Extensible]]", 1.0, 0);
  // With both hooks in its own map the object ends FindHook's search at once. Makers of special
  // objects can replace them afterwards.
  JS_SetGetOwnPropertyHook(object, JS_DefaultGetOwnProperty);
  JS_SetDefineOwnPropertyHook(object, JS_DefaultDefineOwnProperty);
  return object;
}

void JS_NewPlainObject(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  ScriptValue_Free(&result);
  result.obj = object;
  result.flags = 0;
  result.kind = VALUE_OBJECT;
}

void JS_CallGetter(QXObjectBase* object, ScriptValue* result, const ScriptValue* pair) {
  // The getter is read out before result is reset, so the reset cannot disturb it. A missing
  // getter leaves undefined.
  const ScriptValue getter = *pair->obj->GetSlotDirect(0);
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNDEFINED;
  if (getter.Kind() != VALUE_ACCESSOR || getter.obj == nullptr) return;
  // Built-in accessors are tried first, with 0 for a read and 1 for a write. Only when that
  // declines is the function called as an ordinary one, where the answer 1 turns the result into
  // undefined.
  if (JS_CallBuiltinAccessor(getter.obj, object, result, 0)) return;
  ScriptValue function{};
  function.obj = getter.obj;
  function.kind = VALUE_OBJECT;
  if (JS_Call(object, result, &function, 0, nullptr) == 1) ScriptValue_FreeToUndefined(result);
}

void JS_CallSetter(QXObjectBase* object, const ScriptValue* value, const ScriptValue* pair) {
  const ScriptValue setter = *pair->obj->GetSlotDirect(1);
  if (setter.Kind() != VALUE_ACCESSOR || setter.obj == nullptr) return;
  // The callee receives a pointer it may write through, so it gets a copy and the caller's value
  // stays as it was.
  ScriptValue argument = *value;
  if (JS_CallBuiltinAccessor(setter.obj, object, &argument, 1)) return;
  ScriptValue function{};
  function.obj = setter.obj;
  function.kind = VALUE_OBJECT;
  ScriptValue ignored{};
  ignored.kind = VALUE_UNDEFINED;
  JS_Call(object, &ignored, &function, 1, &argument);
  // A setter's return value has no use, but it may hold a reference and must be released.
  ScriptValue_Free(&ignored);
}

// A shortcut for overwriting an existing writable data property. False means nothing was changed,
// and the caller has to take the general way. It applies only when both hooks act as the defaults,
// since a special hook may keep the property elsewhere.
bool JS_PutOwnData(QXObjectBase* object, const ScriptValue* value, const char* name) {
  const ScriptValue* const getHook = FindHook(object, JS_Internal::GetOwnProperty);
  const JS_HookRow* const getRow = getHook ? HookAt(*getHook) : nullptr;
  if (getRow == nullptr || getRow->get != JS_DefaultGetOwnProperty) return false;
  const ScriptValue* const defineHook = FindHook(object, JS_Internal::DefineOwnProperty);
  const JS_HookRow* const defineRow = defineHook ? HookAt(*defineHook) : nullptr;
  if (defineRow != nullptr && defineRow->define != nullptr && defineRow->define != JS_DefaultDefineOwnProperty) {
    return false;
  }
  // Array and Arguments objects write their elements their own way.
  if (const ScriptValue* const objectClass = Place(object, JS_Internal::Class)) {
    const char* const text = ScriptValue_GetStringText(objectClass);
    if (text != nullptr && (std::strcmp(text, "Array") == 0 || std::strcmp(text, "Arguments") == 0)) return false;
  }
  // Where the default own lookup finds the property: the map, else the name's slot.
  ScriptValue* target = Internal(object, JS_HashName(name));
  if (target == nullptr) {
    const int slot = object->SlotCount() > 0 ? Code_Variable_FindSlot(object, name) : -1;
    if (slot < 0 || slot >= object->SlotCount()) return false;
    target = object->GetSlotDirect(slot);
  }
  // Accessors, read-only properties and absent values need the full put rules, so they are left to
  // the caller.
  if (IsAbsent(*target) || JS_IsAccessorPair(target) || (target->flags & kAttrWritable) == 0) return false;
  if (target == value) return true;
  // The attributes are saved before the target is cleared and put back after the install, so the
  // property keeps its own and ignores the flags of the value.
  const uint32_t attributes = target->flags & kAttrAll;
  const ScriptValue taken = ScriptValue_TakeReference(*value);
  // The value is written in place without going through FindOrAddProperty, so the write is
  // reported here.
  CVariableList::NoteValueWrite();
  ScriptValue_Free(target);
  target->i64 = 0;
  target->flags = 0;
  target->kind = VALUE_UNDEFINED;
  ScriptValue_Install(target, taken);
  target->flags = attributes;
  return true;
}

// Reads the stored values directly instead of through GetOwn, because the default lookup would run
// the getter and hide the pair. True means the put is settled, also when it was refused for want
// of a setter; false means no accessor stands in the way.
bool JS_PutThroughStoredAccessor(QXObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag) {
  const JS_Name hashed = JS_HashName(name);
  QXObjectBase* link = object;
  for (int depth = 0; link != nullptr && depth < 10000; ++depth, link = JS_PrototypeOf(link)) {
    const ScriptValue* stored = Internal(link, hashed);
    if (stored == nullptr && link->SlotCount() > 0) {
      const int slot = Code_Variable_FindSlot(link, name);
      if (slot >= 0 && slot < link->SlotCount()) stored = link->GetSlotDirect(slot);
    }
    if (stored == nullptr || stored->Kind() == VALUE_UNSET) continue;
    // The nearest stored property decides: a data property hides an accessor further up.
    if (!JS_IsAccessorPair(stored)) return false;
    const ScriptValue pair = *stored;
    if (IsAbsent(*pair.obj->GetSlotDirect(1))) {
      if (throwFlag) JS_ThrowTypeError("NoMessage");
      return true;
    }
    // The setter runs on the object the put began with, not on the link that holds the pair.
    JS_CallSetter(object, value, &pair);
    return true;
  }
  return false;
}

void JS_GetCounted(QXObjectBase* object, ScriptValue* result, const char* name) {
  JS_GetPropertyOnChain(object, result, name);
  if (JS_IsAccessorPair(result)) {
    const ScriptValue pair = *result;
    JS_CallGetter(object, result, &pair);
    return;
  }
  // The lookup gave a borrowed copy, so a reference is taken and the two ownership flags are
  // cleared, leaving a value the caller must release. A getter's result returns earlier and is not
  // counted a second time.
  ScriptValue taken = ScriptValue_TakeReference(*result);
  taken.flags &= ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer);
  std::memcpy(static_cast<void*>(result), &taken, sizeof *result);
}

// Walks maps and slots without asking any hook, so names that only a special hook answers, such as
// a String object's index, are not found. Because the pair is seen unresolved, the getter runs on
// the starting object even when a prototype holds it.
void JS_GetMemberCounted(QXObjectBase* object, ScriptValue* result, const char* name) {
  const JS_Name hashed = JS_HashName(name);
  SetUnset(result);
  QXObjectBase* link = object;
  for (int depth = 0; link != nullptr && result->Kind() == VALUE_UNSET && depth < 10000; ++depth) {
    if (const ScriptValue* stored = Internal(link, hashed)) {
      std::memcpy(static_cast<void*>(result), stored, sizeof *result);
    } else if (link->SlotCount() > 0) {
      const int slot = Code_Variable_FindSlot(link, name);
      if (slot >= 0 && slot < link->SlotCount())
        std::memcpy(static_cast<void*>(result), link->GetSlotDirect(slot), sizeof *result);
    }
    link = JS_PrototypeOf(link);
  }
  if (JS_IsAccessorPair(result)) {
    const ScriptValue pair = *result;
    JS_CallGetter(object, result, &pair);
    return;
  }
  ScriptValue taken = ScriptValue_TakeReference(*result);
  taken.flags &= ~(kValueFlagUncountedCopy | kValueFlagOwnsPointer);
  std::memcpy(static_cast<void*>(result), &taken, sizeof *result);
}

void JS_Get(QXObjectBase* object, ScriptValue* result, const char* name) {
  JS_GetPropertyOnChain(object, result, name);
  if (!JS_IsAccessorPair(result)) return;
  const ScriptValue pair = *result;
  JS_CallGetter(object, result, &pair);
}

namespace {

class ObjectModelServices final : public IObjectModel {
 public:
  void GetProperty(QXObjectBase* object, ScriptValue* out, const char* name) override {
    JS_GetPropertyOnChain(object, out, name);
  }
  bool IsCallable(const ScriptValue* value) override {
    return value->Kind() == VALUE_OBJECT && JS_IsCallableObject(value->obj);
  }
  int Call(QXObjectBase* self, ScriptValue* out, const ScriptValue* function, int argumentCount,
           ScriptValue* arguments) override {
    if (function->Kind() != VALUE_OBJECT) return 1;
    return JS_CallObject(self, out, function->obj, argumentCount, arguments);
  }
  int DefaultValue(QXObjectBase* object, ScriptValue* result, int hint) override {
    return JS_Object_DefaultValue(object, result, hint);
  }
  // For side 0 value receives the getter's result; for any other side it is the input handed to
  // the setter.
  void CallAccessor(QXObjectBase* self, ScriptValue* value, const ScriptValue* pair, int side) override {
    if (side == 0) {
      JS_CallGetter(self, value, pair);
    } else {
      JS_CallSetter(self, value, pair);
    }
  }
};

}  // namespace

void JS_InstallObjectModel() {
  // The static object is made on the first call and lives to the end of the program, so the
  // installed pointer stays valid and a repeated call installs the same one.
  static ObjectModelServices s_services;
  ObjectModel_Install(&s_services);
}
