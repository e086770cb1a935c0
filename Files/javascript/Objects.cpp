#include "Files/javascript/Objects.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/Support/Utf8Append.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ForIn.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/PlainArray.h"
#include "Files/javascript/Properties.h"

namespace {

constexpr uint32_t kWC = kAttrWritable | kAttrConfigurable;

void SetObjectResult(ScriptValue* result, QXObjectBase* object) {
  ScriptValue_Free(result);
  result->obj = object;
  result->flags = 0;
  result->kind = VALUE_OBJECT;
}

void SetBoolResult(ScriptValue* result, bool value) {
  ScriptValue_Free(result);
  result->real = value ? 1.0 : 0.0;
  result->flags = 0;
  result->kind = VALUE_BOOL;
}

void SetUndefined(ScriptValue* value) {
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

ScriptValue Undefined() {
  ScriptValue value{};
  SetUndefined(&value);
  return value;
}

QXObjectBase* SelfObject(CInstance* self) { return reinterpret_cast<QXObjectBase*>(self); }

// The text of a string property of the object's own map, or null.
const char* InternalText(QXObjectBase* object, const char* name) {
  const ScriptValue* const stored = object ? JS_InternalProperty(object, name) : nullptr;
  return stored && stored->Kind() == VALUE_STRING ? ScriptValue_GetStringText(stored) : nullptr;
}

bool HasClass(QXObjectBase* object, const char* name) { return JS_HasClass(object, name); }

// A plain object behind the given well-known prototype (Object.prototype while that is absent)
// with its class.
QXObjectBase* NewWrapper(QXObjectBase* prototype, const char* className) {
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  if (prototype != nullptr) object->SetPropertyObject("[[Prototype]]", prototype, 0);
  object->SetPropertyString("[[Class]]", className, 0);
  return object;
}

// ToString of a value into text: 0 done, 1 failed, 2 an exception is unwinding.
int TextOf(const ScriptValue* value, std::string* text) {
  ScriptValue converted = Undefined();
  const int code = JS_ToString(&converted, value);
  if (code == 0 && converted.Kind() == VALUE_STRING) {
    const char* const chars = ScriptValue_GetStringText(&converted);
    text->assign(chars ? chars : "");
  }
  ScriptValue_Free(&converted);
  return code;
}

// The UTF-16 units of UTF-8 text: a four-byte sequence is two units, every other lead byte one.
int32_t Utf16Length(const char* text) {
  int32_t units = 0;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
    if ((*p & 0xC0) == 0x80) continue;
    units += *p >= 0xF0 ? 2 : 1;
  }
  return units;
}

// The character that starts at p, read as the units are counted: the lead byte gives the length,
// a sequence cut short ends at the first byte that does not continue it. Its byte count in *taken.
uint32_t CharacterAt(const unsigned char* p, int* taken) {
  const unsigned char lead = *p;
  const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  int count = 1;
  for (; count < length && (p[count] & 0xC0) == 0x80; ++count) code = (code << 6) | (p[count] & 0x3F);
  *taken = count;
  return code;
}

const JS_Utf16Index& Utf16IndexOf(const ScriptValue* stored) {
  JS_Utf16Index& index = g_JSModule.utf16Index;
  if (index.text.Kind() == VALUE_STRING && index.text.str == stored->str) return index;
  ScriptValue_FreeToUndefined(&index.text);
  ScriptValue taken = ScriptValue_TakeReference(*stored);
  taken.flags = 0;
  std::memcpy(static_cast<void*>(&index.text), &taken, sizeof taken);
  // A long text's index is not kept for the short ones after it.
  if (index.starts.capacity() > 4096) std::vector<uint32_t>().swap(index.starts);
  index.starts.clear();
  const char* const text = ScriptValue_GetStringText(stored);
  index.units = text ? Utf16Length(text) : 0;
  const unsigned char* const begin = reinterpret_cast<const unsigned char*>(text ? text : "");
  for (const unsigned char* p = begin; *p;) {
    int length = 1;
    const uint32_t code = CharacterAt(p, &length);
    const auto start = static_cast<uint32_t>(p - begin);
    index.starts.push_back(start);
    if (code >= 0x10000) index.starts.push_back(start);
    p += length;
  }
  return index;
}

// UTF-16 unit `unit` of the indexed text as its own UTF-8 text: a unit of a surrogate pair stands
// for itself, as a lone surrogate does; "" past the units the walk finds.
std::string Utf16UnitText(const JS_Utf16Index& index, int32_t unit) {
  if (unit < 0 || static_cast<size_t>(unit) >= index.starts.size()) return {};
  const uint32_t start = index.starts[static_cast<size_t>(unit)];
  int length = 1;
  uint32_t code =
      CharacterAt(reinterpret_cast<const unsigned char*>(ScriptValue_GetStringText(&index.text)) + start, &length);
  if (code >= 0x10000) {
    const bool low = unit > 0 && index.starts[static_cast<size_t>(unit) - 1] == start;
    code = low ? 0xDC00 + ((code - 0x10000) & 0x3FF) : 0xD800 + ((code - 0x10000) >> 10);
  }
  std::string out;
  UTF8_AppendCodePoint(&out, code);
  return out;
}

QXObjectBase* ElementStore(QXObjectBase* array) {
  if (array == nullptr || (array->SlotArray() != nullptr && array->SlotCapacity() < 2)) return nullptr;
  const ScriptValue* const slot = array->SlotArray() != nullptr ? &array->SlotArray()[1] : array->GetSlotDirect(1);
  return slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}

bool IsArrayClass(const ScriptValue* stored) {
  const char* const text = stored ? ScriptValue_GetStringText(stored) : nullptr;
  return text != nullptr && std::strcmp(text, "Array") == 0;
}

// A key of a property map that an index name could match: a string of decimal digits only.
bool HasDigitName(CVariableList* map) {
  if (map == nullptr) return false;
  for (int bucket = 0; bucket < CVariableList::kBucketCount; ++bucket) {
    for (const CVariableNode* node = map->BucketHead(bucket); node != nullptr; node = node->chain) {
      const char* const text = ScriptValue_GetStringText(&node->key);
      if (text == nullptr || *text == '\0') continue;
      const char* p = text;
      while (*p >= '0' && *p <= '9') ++p;
      if (*p == '\0') return true;
    }
  }
  return false;
}

// The function object of one side of an accessor pair when calling it runs the given native
// routine and nothing else: no built-in variable handle, no script code.
const ScriptValue* NativeSideCall(const ScriptValue* side, BuiltinFunctionBody routine) {
  if (side->Kind() != VALUE_ACCESSOR || side->obj == nullptr) return nullptr;
  QXObjectBase* const function = side->obj;
  if (JS_InternalProperty(function, kJSCallBuiltinName) != nullptr) return nullptr;
  if (JS_InternalProperty(function, kJSCallScriptName) != nullptr) return nullptr;
  const ScriptValue* const native = JS_InternalProperty(function, kJSCallCppName);
  return native != nullptr && JS_NativeRoutine(native) == routine ? native : nullptr;
}

constexpr int kClassPlace = 0;  // the array's "[[Class]]" comes first

bool SameBytes(const ScriptValue* a, const ScriptValue* b) { return std::memcmp(a, b, sizeof *a) == 0; }

QXObjectBase* PrototypeObject(const ScriptValue* stored) {
  return stored != nullptr && stored->Kind() == VALUE_OBJECT ? stored->obj : nullptr;
}

// Sixteen bytes compared as one: a place's check is a load, an exclusive or and an or.
using ValueBytes = uint64_t __attribute__((vector_size(16)));

ValueBytes BytesOf(const ScriptValue* value) {
  ValueBytes bytes;
  std::memcpy(&bytes, value, sizeof bytes);
  return bytes;
}

// An array's element store as the quick paths take it: null when it has no slot array.
QXObjectBase* StoreWithSlots(QXObjectBase* array) {
  QXObjectBase* const store = ElementStore(array);
  return store != nullptr && store->SlotArray() != nullptr ? store : nullptr;
}

// The pair's two sides: the last two places, read from the pair as it stands.
[[gnu::always_inline]] inline bool SidesStillPlain(const JS_PlainArrayShape& shape) {
  const int sides = shape.placeCount - 2;
  const ScriptValue* const slots = shape.pair->SlotArray();
  if (slots == nullptr || shape.pair->SlotCapacity() < 2) return false;
  const ValueBytes differ =
      (BytesOf(&slots[0]) ^ BytesOf(&shape.seen[sides])) | (BytesOf(&slots[1]) ^ BytesOf(&shape.seen[sides + 1]));
  return (differ[0] | differ[1]) == 0;
}

// Every place compared: the map nodes before the sides (the "length" value among them shows it
// is still the same pair), then the sides. Passing, the write stamp is taken as the one they
// match. Out of line: it runs only after some named node somewhere was written.
[[gnu::noinline]] bool PlacesStillPlain(JS_PlainArrayShape& shape) {
  const int sides = shape.placeCount - 2;
  // All places are compared before one decision: the loads go out together, with no branch
  // between them to wait on, two places a step into two sums.
  ValueBytes differ = {0, 0};
  ValueBytes other = {0, 0};
  int i = 0;
  for (; i + 1 < sides; i += 2) {
    differ |= BytesOf(shape.places[i]) ^ BytesOf(&shape.seen[i]);
    other |= BytesOf(shape.places[i + 1]) ^ BytesOf(&shape.seen[i + 1]);
  }
  if (i < sides) differ |= BytesOf(shape.places[i]) ^ BytesOf(&shape.seen[i]);
  differ |= other;
  if ((differ[0] | differ[1]) != 0 || !SidesStillPlain(shape)) return false;
  JS_PlainArrayQuick& quick = g_JSPlainArray;
  quick.writeStamp = CVariableList::WriteStamp();
  quick.store = StoreWithSlots(quick.array);
  quick.push = nullptr;
  return true;
}

// The remembered array, learnt under the current shape, still plain.
[[gnu::always_inline]] inline bool StillPlain(JS_PlainArrayShape& shape) {
  return g_JSPlainArray.writeStamp == CVariableList::WriteStamp() || PlacesStillPlain(shape);
}

// Learns the places for an array met anew (or after a map changed shape) and checks them the
// long way; false when the array is not plain, or its chain is too long to remember. Kept out of
// line: the check of a remembered array is a few loads, and should not pay this one's frame.
[[gnu::noinline]] bool LearnPlainArray(JS_PlainArrayShape* shape, QXObjectBase* array) {
  JS_PlainArrayQuick& quick = g_JSPlainArray;
  quick.array = nullptr;
  quick.store = nullptr;
  quick.push = nullptr;
  quick.writeStamp = CVariableList::WriteStamp();
  shape->stamp = CVariableList::ShapeStamp();
  shape->placeCount = 0;
  const auto remember = [shape](const ScriptValue* place) {
    shape->places[shape->placeCount] = place;
    std::memcpy(static_cast<void*>(&shape->seen[shape->placeCount]), place, sizeof(ScriptValue));
    ++shape->placeCount;
  };
  const ScriptValue* const arrayClass = JS_InternalProperty(array, kJSClassName);
  const ScriptValue* const getHook = JS_InternalProperty(array, kJSGetOwnPropertyName);
  const ScriptValue* const defineHook = JS_InternalProperty(array, kJSDefineOwnPropertyName);
  const ScriptValue* const extensible = JS_InternalProperty(array, kJSExtensibleName);
  const ScriptValue* const length = JS_InternalProperty(array, kJSLengthName);
  if (!IsArrayClass(arrayClass) || JS_GetOwnPropertyHookOf(getHook) != JS_ArrayGetOwnProperty ||
      JS_DefineOwnPropertyHookOf(defineHook) != JS_ArrayDefineOwnProperty || extensible == nullptr ||
      extensible->Kind() == VALUE_UNSET || JS_IsAccessorPair(extensible) || !JS_IsAccessorPair(length)) {
    return false;
  }
  // IsExtensible: only a number or bool equal to 0 says no.
  if ((extensible->Kind() == VALUE_REAL || extensible->Kind() == VALUE_BOOL) && extensible->real == 0.0) return false;
  QXObjectBase* const pair = length->obj;
  if (pair->SlotArray() == nullptr || pair->SlotCapacity() < 2) return false;
  const ScriptValue* const getter = &pair->SlotArray()[0];
  const ScriptValue* const setter = &pair->SlotArray()[1];
  const ScriptValue* const getterCall = NativeSideCall(getter, Array_GetLength);
  const ScriptValue* const setterCall = NativeSideCall(setter, Array_SetLength);
  if (getterCall == nullptr || setterCall == nullptr) return false;
  shape->pair = pair;
  for (const ScriptValue* place : {arrayClass, getHook, defineHook, extensible, length, getterCall, setterCall}) {
    remember(place);
  }
  // The chain from the array on: each object's stored "[[Prototype]]", and no digit names.
  QXObjectBase* link = array;
  for (int depth = 0; link != nullptr; ++depth) {
    if (depth == JS_PlainArrayShape::kMaxChain || HasDigitName(link->PropertyMap())) return false;
    const ScriptValue* const prototype = JS_InternalProperty(link, kJSPrototypeName);
    // A missing "[[Prototype]]" ends the chain for as long as the map keeps its shape.
    if (prototype == nullptr) break;
    remember(prototype);
    link = PrototypeObject(prototype);
  }
  remember(getter);
  remember(setter);
  quick.array = array;
  quick.store = StoreWithSlots(array);
  return true;
}

// A new element store of `length` missing slots; capacity at least one so it can grow. A
// recycled store keeps its whole capacity, which may be large, with its values already released
// to undefined: only the slots the count takes in are cleared here (see JS_RaiseElementCount).
QXObjectBase* NewElementStore(int32_t length) {
  QXObjectBase* const store = QXObjectBase::Acquire(length > 0 ? length : 1, VALUE_UNSET, true);
  store->SetSlotCount(0);
  JS_RaiseElementCount(store, length);
  return store;
}

QXObjectBase* PrototypeSlotObject(QXObjectBase* owner) {
  ScriptValue made{};
  ScriptValue_NewObject(&made);
  made.obj->SetPropertyObject("constructor", owner, kWC);
  if (g_JSObjectPrototype != nullptr) made.obj->SetPropertyObject("[[Prototype]]", g_JSObjectPrototype, 0);
  return made.obj;
}

void SetSlotObject(QXObjectBase* object, int index, QXObjectBase* value, uint32_t attributes) {
  // What an object's slot holds may be remembered (an Array's element store is): the write is noted.
  CVariableList::NoteValueWrite();
  ScriptValue* const slot = object->GetSlot(index);
  ScriptValue_Free(slot);
  slot->obj = value;
  slot->flags = attributes;
  slot->kind = VALUE_OBJECT;
}

// Argument 0's object for the Object functions, else TypeError "NoMessage" and null.
QXObjectBase* ObjectArgument(int argc, ScriptValue* args) {
  if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr) return args[0].obj;
  JS_ThrowTypeError("NoMessage");
  return nullptr;
}

void CopyArgument0(ScriptValue* result, ScriptValue* args) { *result = args[0]; }

std::vector<std::string> OwnNames(QXObjectBase* object, uint32_t filter) {
  std::vector<std::string> names;
  ForInIterator iterator(object, filter);
  ScriptValue name = Undefined();
  while (iterator.Next(&name)) {
    const char* const text = ScriptValue_GetStringText(&name);
    names.emplace_back(text ? text : "");
  }
  ScriptValue_Free(&name);
  return names;
}

void NamesArray(ScriptValue& result, int argc, ScriptValue* args, uint32_t filter) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  const std::vector<std::string> names = OwnNames(object, filter);
  ScriptValue made = Undefined();
  JS_NewArrayObject(made, nullptr, nullptr, static_cast<int>(names.size()), nullptr);
  QXObjectBase* const store = ElementStore(made.obj);
  for (size_t i = 0; i < names.size(); ++i) {
    ScriptValue name = Undefined();
    ScriptValue_SetString(&name, names[i].c_str());
    JS_ArraySetElement(store, static_cast<int32_t>(i), &name);
    store->GetSlotDirect(static_cast<int32_t>(i))->flags = kAttrAll;
    ScriptValue_Free(&name);
  }
  ScriptValue_Free(&result);
  result = made;
}

// Redefines every own property with the attribute bits cleared; then closes the object.
void Restrict(ScriptValue& result, int argc, ScriptValue* args, uint32_t cleared) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  for (const std::string& name : OwnNames(object, 0)) {
    ScriptValue own;
    JS_GetOwnProperty(object, &own, name.c_str());
    if (own.Kind() == VALUE_UNSET) continue;
    own.flags &= ~cleared;
    if (JS_DefaultDefineOwnProperty(object, name.c_str(), &own, true) == 2) {
      JS_ThrowTypeError("NoMessage");
      return;
    }
  }
  if (JS_InternalProperty(object, "[[Extensible]]") != nullptr) object->SetPropertyReal("[[Extensible]]", 0.0, 0);
  CopyArgument0(&result, args);
}

// isSealed (writableCounts false) and isFrozen (true).
void TestClosed(ScriptValue& result, int argc, ScriptValue* args, bool writableCounts) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  for (const std::string& name : OwnNames(object, kAttrEnumerable)) {
    ScriptValue own;
    JS_GetOwnProperty(object, &own, name.c_str());
    if (own.Kind() == VALUE_UNSET) continue;
    if ((own.flags & kAttrConfigurable) != 0) return SetBoolResult(&result, false);
    if (writableCounts && own.Kind() != VALUE_UNDEFINED && !JS_IsAccessorPair(&own) &&
        (own.flags & kAttrWritable) != 0) {
      return SetBoolResult(&result, false);
    }
  }
  SetBoolResult(&result, !object->IsExtensible());
}

// Defines the enumerable properties of the properties object on the target: every descriptor is
// converted before the first is defined.
bool DefineProperties(QXObjectBase* target, const ScriptValue* properties) {
  ScriptValue source = Undefined();
  if (JS_ToObjectNoWrap(&source, properties) != 0) {
    JS_ThrowTypeError("NoMessage");
    return false;
  }
  std::vector<std::pair<std::string, ScriptValue>> list;
  const auto release = [&list] {
    for (auto& node : list) ScriptValue_FreeToUndefined(&node.second);
  };
  for (const std::string& name : OwnNames(source.obj, kAttrEnumerable)) {
    ScriptValue value;
    JS_Get(source.obj, &value, name.c_str());
    if (JS_Unwinding) {
      release();
      return false;
    }
    if (value.Kind() == VALUE_UNSET) continue;
    ScriptValue descriptor = Undefined();
    if (JS_ToPropertyDescriptor(&descriptor, &value) != 0) {
      release();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
    list.emplace_back(name, descriptor);
  }
  for (auto& [name, descriptor] : list) {
    if (JS_DefineOwnProperty(target, name.c_str(), &descriptor, true) == 2) {
      release();
      JS_ThrowTypeError("NoMessage");
      return false;
    }
  }
  release();
  return true;
}

void ReportToObjectKind(uint32_t kind) { VM_RuntimeError("unhandled type (%d) for F_JS_ToObject", kind); }

}  // namespace

namespace {

// JS_NameIndex, inlined into the element read so that it takes no frame.
[[gnu::always_inline]] inline bool NameIndex(const char* name, int32_t* index) {
  if (name == nullptr) return false;
  // A byte below '0' wraps round to a large digit: one comparison tells digits from the rest,
  // the terminator of the empty name among them.
  const auto* p = reinterpret_cast<const unsigned char*>(name);
  uint32_t value = static_cast<uint32_t>(*p) - '0';
  if (value > 9) return false;
  // Nine digits never pass 2^31 - 1: up to there the digits are read with no bound check, the
  // steps laid out one after another, so each length ends at a branch of its own.
  constexpr int kUncheckedDigits = 9;
  int length = 1;
#pragma GCC unroll 8
  for (; length < kUncheckedDigits; ++length) {
    const uint32_t digit = static_cast<uint32_t>(p[length]) - '0';
    if (digit > 9) break;
    value = value * 10 + digit;
  }
  p += length;
  int64_t wide = value;
  if (length == kUncheckedDigits) {
    uint32_t digit = 0;
    while ((digit = static_cast<uint32_t>(*p) - '0') <= 9) {
      wide = wide * 10 + digit;
      if (wide > INT32_MAX) return false;
      ++p;
    }
  }
  if (*p != '\0') return false;
  *index = static_cast<int32_t>(wide);
  return true;
}

}  // namespace

bool JS_NameIndex(const char* name, int32_t* index) { return NameIndex(name, index); }

bool JS_IsPrimitive(const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_UNDEFINED:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_NULL:
    case VALUE_BOOL:
      return true;
    default:
      return false;
  }
}

int F_JS_ToObject(ScriptValue* result, const ScriptValue* value) {
  ScriptValue argument = *value;
  switch (value->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      JS_NewNumberObject(*result, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_STRING:
      JS_NewStringObject(*result, nullptr, nullptr, 1, &argument);
      return JS_Unwinding || result->Kind() != VALUE_OBJECT ? 1 : 0;
    case VALUE_BOOL:
      JS_NewBooleanObject(*result, nullptr, nullptr, 1, &argument);
      return 0;
    case VALUE_OBJECT:
      *result = *value;
      return 0;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      ReportToObjectKind(value->Kind());
      return 1;
  }
}

int JS_ToObjectArg(ScriptValue* result, const ScriptValue* value) {
  switch (value->kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_STRING:
    case VALUE_OBJECT:
    case VALUE_BOOL:
      return F_JS_ToObject(result, value);
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      VM_RuntimeError("Calling ToObject on an unhandled type %d", value->kind);
      return 0;
  }
}

int JS_ToObjectNoWrap(ScriptValue* result, const ScriptValue* value) {
  switch (value->Kind()) {
    case VALUE_OBJECT:
      std::memcpy(static_cast<void*>(result), value, sizeof *result);
      return 0;
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
      if (g_RunnerLog)
        g_RunnerLog->Output("should be converting this to a Boolean or Number but they don't exist yet\n");
      return 1;
    case VALUE_STRING:
      if (g_RunnerLog) g_RunnerLog->Output("should be converting this to a String but they don't exist yet\n");
      return 1;
    case VALUE_UNDEFINED:
    case VALUE_NULL:
      return 1;
    default:
      VM_RuntimeError("unhandled type for F_JS_ToObject");
      return 1;
  }
}

void JS_NewNumberObject(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  double number = 0;
  if (argc > 0) {
    ScriptValue converted{};
    converted.kind = VALUE_REAL;
    if (JS_ToNumber(&converted, &args[0]) == 0 && converted.Kind() == VALUE_REAL) number = converted.real;
  }
  QXObjectBase* const object = NewWrapper(g_JSNumberPrototype, "Number");
  object->SetPropertyReal("[[PrimitiveValue]]", number, 0);
  SetObjectResult(&result, object);
}

void JS_NewBooleanObject(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = NewWrapper(g_JSBooleanPrototype, "Boolean");
  object->SetPropertyReal("[[PrimitiveValue]]", argc > 0 && JS_ToBoolean(&args[0]) ? 1.0 : 0.0, 0);
  SetSlotObject(object, 0, PrototypeSlotObject(object), kWC);
  SetObjectResult(&result, object);
}

void JS_NewStringObject(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  std::string text;
  if (argc > 0) {
    const int code = TextOf(&args[0], &text);
    if (code == 2) return;
    if (code == 1) {
      JS_ThrowTypeError("Could not convert argument to a string in new String");
      return;
    }
  }
  QXObjectBase* const object = NewWrapper(g_JSStringPrototype, "String");
  JS_SetGetOwnPropertyHook(object, JS_StringGetOwnProperty);
  JS_SetDefineOwnPropertyHook(object, JS_StringDefineOwnProperty);
  const int32_t units = Utf16Length(text.c_str());
  // The index names are new to the map (no other name is a run of digits): they go in without a
  // search. The map's buckets find their newest node first, so the internal names that every
  // lookup asks for go in again after them, in front of them.
  CVariableList* const map = object->PropertyMap();
  char name[16];
  for (int32_t i = 0; map != nullptr && i < units; ++i) {
    std::snprintf(name, sizeof name, "%d", i);
    CVariableNode* const node = CVariableList::NewNamedNode(name);
    SetUndefined(&node->value);
    node->value.flags = kAttrAll;
    map->InsertNode(node);
  }
  for (const char* internal :
       {"[[Prototype]]", "[[Class]]", "[[Extensible]]", "[[GetOwnProperty]]", "[[DefineOwnProperty]]"}) {
    CVariableNode* const old = map != nullptr && units > 0 ? map->FindByName(internal) : nullptr;
    if (old == nullptr) continue;
    CVariableNode* const moved = CVariableList::NewNamedNode(internal);
    std::memcpy(static_cast<void*>(&moved->value), &old->value, sizeof old->value);  // the value moves over
    SetUndefined(&old->value);
    map->RemoveNode(old);
    map->InsertNode(moved);
  }
  object->SetPropertyString("[[PrimitiveValue]]", text.c_str(), 0);
  object->SetPropertyReal("length", units, 0);
  SetObjectResult(&result, object);
}

int JS_StringDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag) {
  // A define may store an index property the text no longer answers for: from now on the
  // object's lookups read its map first for every name.
  if (name != nullptr && name[0] >= '0' && name[0] <= '9') {
    JS_SetGetOwnPropertyHook(object, JS_StringGetOwnPropertyFromMap);
  }
  return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

void JS_StringGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name) {
  // Until a define touches an index name, the map holds only undefined placeholders for the
  // indices below the length, which answer with the text's unit: the map's look-up is skipped.
  int32_t index = 0;
  if (name[0] >= '0' && name[0] <= '9' && (name[0] != '0' || name[1] == '\0') && JS_NameIndex(name, &index)) {
    const ScriptValue* const primitive = JS_InternalProperty(object, "[[PrimitiveValue]]");
    if (primitive != nullptr && primitive->Kind() == VALUE_STRING && ScriptValue_GetStringText(primitive) != nullptr) {
      const JS_Utf16Index& units = Utf16IndexOf(primitive);
      if (index < units.units) {
        ScriptValue_FreeToUndefined(&g_JSModule.stringUnit);
        ScriptValue_SetString(&g_JSModule.stringUnit, Utf16UnitText(units, index).c_str());
        std::memcpy(static_cast<void*>(result), &g_JSModule.stringUnit, sizeof *result);
        result->flags = kAttrEnumerable;
        return;
      }
    }
  }
  JS_StringGetOwnPropertyFromMap(object, result, name);
}

void JS_StringGetOwnPropertyFromMap(QXObjectBase* object, ScriptValue* result, const char* name) {
  result->i64 = 0;
  result->flags = 0;
  result->kind = VALUE_UNSET;
  if (const ScriptValue* stored = JS_InternalProperty(object, name)) {
    std::memcpy(static_cast<void*>(result), stored, sizeof *result);
    if (result->Kind() != VALUE_UNDEFINED) return;
  } else {
    const int slot = Code_Variable_FindSlot(object, name);
    if (slot >= 0 && slot < object->SlotCount()) {
      std::memcpy(static_cast<void*>(result), object->GetSlotDirect(slot), sizeof *result);
      if (result->Kind() != VALUE_UNDEFINED && result->Kind() != VALUE_UNSET) return;
    }
  }
  result->kind = VALUE_UNSET;
  // An index is a run of digits without a leading zero ("0" itself excepted).
  bool digits = name[0] != '\0' && (name[0] != '0' || name[1] == '\0');
  for (const char* p = name; digits && *p; ++p) digits = *p >= '0' && *p <= '9';
  if (!digits) return;
  const ScriptValue* const primitive = JS_InternalProperty(object, "[[PrimitiveValue]]");
  int32_t index = 0;
  if (primitive == nullptr || primitive->Kind() != VALUE_STRING || ScriptValue_GetStringText(primitive) == nullptr ||
      !JS_NameIndex(name, &index)) {
    SetUndefined(result);
    return;
  }
  const JS_Utf16Index& units = Utf16IndexOf(primitive);
  if (index >= units.units) {
    SetUndefined(result);
    return;
  }
  ScriptValue_FreeToUndefined(&g_JSModule.stringUnit);
  ScriptValue_SetString(&g_JSModule.stringUnit, Utf16UnitText(units, index).c_str());
  std::memcpy(static_cast<void*>(result), &g_JSModule.stringUnit, sizeof *result);
  result->flags = kAttrEnumerable;
}

void JS_ForgetStringIndex() {
  ScriptValue_FreeToUndefined(&g_JSModule.utf16Index.text);
  std::vector<uint32_t>().swap(g_JSModule.utf16Index.starts);
  g_JSModule.utf16Index.units = 0;
}

void JS_NewArrayObject(ScriptValue& result, CInstance*, CInstance*, int length, ScriptValue*) {
  QXObjectBase* const array = JS_NewPlainObjectRaw();
  if (g_JSArrayPrototype != nullptr) array->SetPropertyObject("[[Prototype]]", g_JSArrayPrototype, 0);
  array->SetPropertyString("[[Class]]", "Array", 0);
  array->SetPropertyReal("[[Extensible]]", 1.0, 0);
  JS_SetGetOwnPropertyHook(array, JS_ArrayGetOwnProperty);
  JS_SetDefineOwnPropertyHook(array, JS_ArrayDefineOwnProperty);
  QXObjectBase* const pair = JS_NewAccessorPair();
  const BuiltinFunctionBody sides[2] = {Array_GetLength, Array_SetLength};
  for (int side = 0; side < 2; ++side) {
    ScriptValue* const slot = pair->GetSlotDirect(side);
    slot->obj = JS_NewNativeFunction(sides[side], 0, false);
    slot->flags = 0;
    slot->kind = VALUE_ACCESSOR;
  }
  array->SetPropertyObject("length", pair, kWC);
  SetSlotObject(array, 0, PrototypeSlotObject(array), 0);
  SetSlotObject(array, 1, NewElementStore(length), 0);
  SetObjectResult(&result, array);
}

// ElementStore of the remembered plain array: the store kept with it while the write stamp stands.
QXObjectBase* RememberedStore() {
  const JS_PlainArrayQuick& quick = g_JSPlainArray;
  if (quick.store != nullptr && quick.writeStamp == CVariableList::WriteStamp()) return quick.store;
  return ElementStore(quick.array);
}

QXObjectBase* JS_PlainArrayStore(QXObjectBase* array) {
  if (array == nullptr) return nullptr;
  JS_PlainArrayShape& shape = g_JSModule.plainArray;
  const JS_PlainArrayQuick& quick = g_JSPlainArray;
  if (quick.array != array ||
      (quick.writeStamp != CVariableList::WriteStamp() && shape.stamp != CVariableList::ShapeStamp())) {
    if (!LearnPlainArray(&shape, array)) return nullptr;
  } else if (!StillPlain(shape)) {
    return nullptr;
  }
  return RememberedStore();
}

namespace {

// The store of an array other than the remembered one, found by its class.
[[gnu::noinline]] QXObjectBase* StoreByClass(QXObjectBase* array) {
  return HasClass(array, "Array") ? ElementStore(array) : nullptr;
}

// JS_ArrayStore, inlined into the element read.
[[gnu::always_inline]] inline QXObjectBase* ArrayStoreOf(QXObjectBase* array) {
  const JS_PlainArrayShape& shape = g_JSModule.plainArray;
  const JS_PlainArrayQuick& quick = g_JSPlainArray;
  // Under an unchanged write stamp the shape and every map node are unchanged too.
  if (quick.array == array && (quick.writeStamp == CVariableList::WriteStamp() ||
                               (shape.stamp == CVariableList::ShapeStamp() &&
                                SameBytes(shape.places[kClassPlace], &shape.seen[kClassPlace])))) {
    return RememberedStore();
  }
  return StoreByClass(array);
}

// An object and one of its indices as the element calls take them.
struct ElementOf {
  ScriptValue array{};
  ScriptValue key{};
  ElementOf(QXObjectBase* object, int32_t index) {
    array.obj = object;
    array.kind = VALUE_OBJECT;
    key.real = index;
    key.kind = VALUE_REAL;
  }
};

// The element read of an object with the Array hook that is no Array: its map keyed by the index.
[[gnu::noinline]] void ReadByKey(QXObjectBase* object, ScriptValue* result, int32_t index) {
  ElementOf element(object, index);
  result->kind = VALUE_UNSET;
  JS_GetArrayElement(&element.array, &element.key, result);
}

}  // namespace

QXObjectBase* JS_ArrayStore(QXObjectBase* array) { return array == nullptr ? nullptr : ArrayStoreOf(array); }

bool JS_GetArrayElement(const ScriptValue* object, const ScriptValue* key, ScriptValue* result) {
  if (object->Kind() != VALUE_OBJECT || object->obj == nullptr) return false;
  if (HasClass(object->obj, "Array")) {
    QXObjectBase* const store = ElementStore(object->obj);
    ScriptValue keyCopy = *key;
    const int32_t index = Arg_GetInt32(&keyCopy, 0);
    if (store == nullptr || index < 0 || index >= store->SlotCount()) {
      SetUndefined(result);
    } else {
      std::memcpy(static_cast<void*>(result), store->GetSlotDirect(index), sizeof *result);
    }
    return true;
  }
  CVariableList* const map = object->obj->PropertyMap();
  const CVariableNode* const node = map ? map->FindByValue(key) : nullptr;
  if (node == nullptr) return false;
  std::memcpy(static_cast<void*>(result), &node->value, sizeof *result);
  return true;
}

namespace {

// The element read of an index: an Array reads its element store straight away; any other object
// with the Array hook goes by its property map keyed by the index value.
[[gnu::noinline]] void ReadElement(QXObjectBase* object, ScriptValue* result, int32_t index) {
  if (QXObjectBase* const store = object != nullptr ? ArrayStoreOf(object) : nullptr) {
    if (index < store->SlotCount()) {
      const ScriptValue* const slot =
          store->SlotArray() != nullptr ? &store->SlotArray()[index] : store->GetSlotDirect(index);
      std::memcpy(static_cast<void*>(result), slot, sizeof *result);
    } else {
      SetUndefined(result);
    }
    return;
  }
  ReadByKey(object, result, index);
}

}  // namespace

void JS_ArrayGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name) {
  int32_t index = 0;
  if (!NameIndex(name, &index)) return JS_DefaultGetOwnProperty(object, result, name);
  // The common read, with no call and so no frame: an element below the count of the plain
  // array remembered last, nothing written since, from the store remembered with it.
  const JS_PlainArrayQuick& quick = g_JSPlainArray;
  const QXObjectBase* const store = quick.store;
  if (object != nullptr && quick.array == object && quick.writeStamp == CVariableList::WriteStamp() &&
      store != nullptr && index < store->SlotCount()) {
    std::memcpy(static_cast<void*>(result), &store->SlotArray()[index], sizeof *result);
    return;
  }
  ReadElement(object, result, index);
}

int JS_ArrayDefineOwnProperty(QXObjectBase* object, const char* name, const ScriptValue* descriptor, bool throwFlag) {
  int32_t index = 0;
  if (!JS_NameIndex(name, &index)) return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
  ElementOf element(object, index);
  JS_ArrayPutIndex(&element.array, &element.key, descriptor);
  return 1;
}

void JS_ArrayPutByName(QXObjectBase* array, const ScriptValue* value, const char* name) {
  int32_t index = 0;
  if (!JS_NameIndex(name, &index)) {
    JS_DefineOwnProperty(array, name, value, false);
    return;
  }
  ScriptValue arrayValue{};
  arrayValue.obj = array;
  arrayValue.kind = VALUE_OBJECT;
  ScriptValue key{};
  key.real = index;
  key.kind = VALUE_REAL;
  JS_ArrayPutIndex(&arrayValue, &key, value);
}

bool JS_ArrayPutIndex(const ScriptValue* array, const ScriptValue* key, const ScriptValue* value) {
  if (array->Kind() != VALUE_OBJECT || array->obj == nullptr) return false;
  QXObjectBase* target = array->obj;
  if (HasClass(target, "Array")) target = ElementStore(target);
  if (target == nullptr) return false;
  if (key->Kind() == VALUE_REAL && key->real >= 0 && key->real <= INT32_MAX &&
      key->real == static_cast<double>(static_cast<int32_t>(key->real)) && target->SlotArray() != nullptr) {
    if (JS_ArraySetElement(target, static_cast<int32_t>(key->real), value)) return true;
    if (JS_Unwinding) return false;
  }
  CVariableList* const map = target->PropertyMap();
  if (map == nullptr) return false;
  map->InsertNode(CVariableList::NewValueNode(key, value));
  return false;
}

bool JS_ArraySetElement(QXObjectBase* store, int32_t index, const ScriptValue* value) {
  if (store == nullptr || index < 0) return false;
  const int64_t capacity = store->SlotCapacity();
  if (index >= capacity) {
    int64_t grown = capacity + capacity / 2;
    if (grown <= index) grown = static_cast<int64_t>(index) + 1;
    if (grown * static_cast<int64_t>(sizeof(ScriptValue)) > UINT32_MAX ||
        !store->ReserveSlots(static_cast<int32_t>(grown))) {
      JS_ThrowRangeError("Unable to resize array");
      return false;
    }
  }
  if (index >= store->SlotCount()) {
    // The gap reads undefined; its slots held nothing (see JS_RaiseElementCount).
    for (int32_t i = store->SlotCount(); i < index; ++i) SetUndefined(store->GetSlotDirect(i));
    store->SetSlotCount(index + 1);
  }
  ScriptValue* const slot = store->SlotArray() != nullptr ? &store->SlotArray()[index] : store->GetSlotDirect(index);
  if (!ScriptValue_IsReleasingKind(slot->Kind()) && !ScriptValue_IsReleasingKind(value->Kind())) {
    // Neither side holds a reference (a number, a bool, undefined, an object...): the general
    // install below would come to this copy.
    slot->i64 = value->i64;
    slot->kind = value->kind;
  } else {
    ScriptValue_Install(slot, ScriptValue_TakeReference(*value));
  }
  slot->flags = kWC;
  return true;
}

void JS_RaiseElementCount(QXObjectBase* store, int32_t count) {
  ScriptValue* const slots = store->SlotArray();
  for (int32_t i = store->SlotCount(); i < count; ++i) {
    ScriptValue* const slot = slots != nullptr ? &slots[i] : store->GetSlotDirect(i);
    slot->i64 = 0;
    slot->flags = 0;
    slot->kind = VALUE_UNSET;
  }
  if (count > store->SlotCount()) store->SetSlotCount(count);
}

void Array_GetLength(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const array = SelfObject(self);
  QXObjectBase* const store = HasClass(array, "Array") ? ElementStore(array) : nullptr;
  ScriptValue_Free(&result);
  result.flags = 0;
  result.kind = VALUE_REAL;
  result.real = store ? store->SlotCount() : 0;
}

// Shrinking releases the elements past the new length; the store keeps its capacity.
void Array_SetLength(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const array = SelfObject(self);
  QXObjectBase* const store = HasClass(array, "Array") ? ElementStore(array) : nullptr;
  if (store == nullptr || argc < 1) return;
  const uint32_t wanted = Arg_GetUInt32(args, 0);
  if (wanted > INT32_MAX) {
    JS_ThrowRangeError("Unable to resize array");
    return;
  }
  const int32_t length = static_cast<int32_t>(wanted);
  const int32_t old = store->SlotCount();
  if (length < old) {
    for (int32_t i = length; i < old; ++i) {
      ScriptValue* const slot = store->GetSlotDirect(i);
      ScriptValue_Free(slot);
      slot->i64 = 0;
      slot->flags = 0;
      slot->kind = VALUE_UNSET;
    }
    store->SetSlotCount(length);
  } else if (length > old) {
    if (static_cast<int64_t>(length) * static_cast<int64_t>(sizeof(ScriptValue)) > UINT32_MAX ||
        !store->ReserveSlots(length)) {
      JS_ThrowRangeError("Unable to resize array");
      return;
    }
    for (int32_t i = old; i < length; ++i) SetUndefined(store->GetSlotDirect(i));
    store->SetSlotCount(length);
  }
}

void JS_ArgumentsGetOwnProperty(QXObjectBase* object, ScriptValue* result, const char* name) {
  int32_t index = 0;
  QXObjectBase* const store = ElementStore(object);
  if (store != nullptr && JS_NameIndex(name, &index) && index < store->SlotCount()) {
    std::memcpy(static_cast<void*>(result), store->GetSlotDirect(index), sizeof *result);
    return;
  }
  JS_DefaultGetOwnProperty(object, result, name);
}

void JS_ArgumentsPut(QXObjectBase* object, const ScriptValue* value, const char* name) {
  int32_t index = 0;
  QXObjectBase* const store = ElementStore(object);
  if (store != nullptr && JS_NameIndex(name, &index) && index < store->SlotCount()) {
    ScriptValue* const element = store->GetSlotDirect(index);
    ScriptValue_Install(element, ScriptValue_TakeReference(*value));
    element->flags = value->flags;
    return;
  }
  JS_DefineOwnProperty(object, name, value, false);
}

void JS_Put(QXObjectBase* object, const ScriptValue* value, const char* name, bool throwFlag) {
  if (JS_PutOwnData(object, value, name)) return;
  if (JS_PutThroughStoredAccessor(object, value, name, throwFlag)) return;
  if (!JS_CanPut(object, name)) {
    if (throwFlag) JS_ThrowTypeError("NoMessage");
    return;
  }
  ScriptValue own;
  own.kind = VALUE_UNSET;
  JS_GetOwnProperty(object, &own, name);
  ScriptValue descriptor = *value;
  if (own.Kind() == VALUE_UNSET || own.Kind() == VALUE_UNDEFINED || JS_IsAccessorPair(&own)) {
    ScriptValue inherited;
    inherited.kind = VALUE_UNSET;
    JS_GetPropertyOnChain(object, &inherited, name);
    if (JS_IsAccessorPair(&inherited)) {
      JS_CallSetter(object, value, &inherited);
      return;
    }
    descriptor.flags = kAttrAll;
    JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
    return;
  }
  descriptor.flags = own.flags & kAttrAll;
  if (HasClass(object, "Array")) {
    JS_ArrayPutByName(object, &descriptor, name);
  } else if (HasClass(object, "Arguments")) {
    JS_ArgumentsPut(object, &descriptor, name);
  } else {
    JS_DefineOwnProperty(object, name, &descriptor, throwFlag);
  }
}

bool JS_Delete(QXObjectBase* object, const char* name, bool throwFlag) {
  int32_t index = 0;
  const bool elements = HasClass(object, "Array") || HasClass(object, "Arguments");
  if (elements && JS_NameIndex(name, &index)) {
    QXObjectBase* const store = ElementStore(object);
    if (store == nullptr || index >= store->SlotCount()) return false;
    ScriptValue* const element = store->GetSlotDirect(index);
    ScriptValue_Free(element);
    SetUndefined(element);
    return true;
  }
  CVariableList* const map = object->PropertyMap();
  CVariableNode* const node = map ? map->FindByName(name) : nullptr;
  ScriptValue* value = node ? &node->value : nullptr;
  if (value == nullptr) {
    const int slot = Code_Variable_FindSlot(object, name);
    if (slot >= 0 && slot < object->SlotCount()) value = object->GetSlotDirect(slot);
  }
  if (value == nullptr || value->Kind() == VALUE_UNSET) {
    // A run of digits too large for an index names no element, as an index past the count does.
    const bool digits = name != nullptr && *name != '\0' && std::strspn(name, "0123456789") == std::strlen(name);
    return !(elements && digits);
  }
  if ((value->flags & kAttrConfigurable) == 0) {
    if (throwFlag) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
    return false;
  }
  if (node != nullptr) {
    map->RemoveNode(node);
  } else {
    ScriptValue_Free(value);
    value->i64 = 0;
    value->flags = 0;
    value->kind = VALUE_UNSET;
  }
  return true;
}

void JS_FromPropertyDescriptor(ScriptValue* result, const ScriptValue* stored) {
  if (stored->kind == VALUE_UNDEFINED || stored->Kind() == VALUE_UNSET) {
    ScriptValue_Free(result);
    SetUndefined(result);
    return;
  }
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  const auto define = [object](const char* name, ScriptValue value) {
    value.flags = kAttrAll;
    JS_DefineOwnProperty(object, name, &value, false);
  };
  const auto boolean = [](bool value) {
    ScriptValue made{};
    made.real = value ? 1.0 : 0.0;
    made.kind = VALUE_BOOL;
    return made;
  };
  if (JS_IsAccessorPair(stored)) {
    const char* const sides[2] = {"get", "set"};
    for (int side = 0; side < 2; ++side) {
      const ScriptValue* const slot = stored->obj->GetSlotDirect(side);
      ScriptValue function = Undefined();
      if (slot->Kind() == VALUE_ACCESSOR && slot->obj != nullptr) {
        function.obj = slot->obj;
        function.kind = VALUE_OBJECT;
      }
      define(sides[side], function);
    }
  } else {
    define("value", *stored);
    define("writable", boolean((stored->flags & kAttrWritable) != 0));
  }
  define("enumerable", boolean((stored->flags & kAttrEnumerable) != 0));
  define("configurable", boolean((stored->flags & kAttrConfigurable) != 0));
  SetObjectResult(result, object);
}

void JS_ObjectCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc > 0 && args[0].Kind() != VALUE_UNDEFINED && args[0].Kind() != VALUE_NULL) {
    if (JS_ToObjectArg(&result, &args[0]) == 1) JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
}

void JS_ObjectConstruct(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const uint32_t kind = argc > 0 ? args[0].Kind() : VALUE_UNDEFINED;
  switch (kind) {
    case VALUE_REAL:
    case VALUE_STRING:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
      if (F_JS_ToObject(&result, &args[0]) != 0 && !JS_Unwinding) {
        JS_ThrowTypeError("Could not convert argument to new Object");
      }
      return;
    case VALUE_OBJECT:
      if (args[0].obj != nullptr) {
        result = args[0];
        return;
      }
      break;
    default:
      break;
  }
  JS_NewPlainObject(result, nullptr, nullptr, 0, nullptr);
}

void JS_ObjectGetPrototypeOf(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  const ScriptValue* const prototype = JS_InternalProperty(object, "[[Prototype]]");
  if (prototype == nullptr) {
    ScriptValue_Free(&result);
    SetUndefined(&result);
    return;
  }
  result = *prototype;
  result.flags = 0;
}

void JS_ObjectGetOwnPropertyDescriptor(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  ScriptValue undefined = Undefined();
  std::string name;
  const int code = TextOf(argc > 1 ? &args[1] : &undefined, &name);
  if (code == 2) return;
  if (code == 1) {
    JS_ThrowTypeError("Could not convert property name to a string");
    return;
  }
  ScriptValue own;
  JS_GetOwnProperty(object, &own, name.c_str());
  JS_FromPropertyDescriptor(&result, &own);
}

void JS_ObjectGetOwnPropertyNames(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  NamesArray(result, argc, args, 0);
}

void JS_ObjectKeys(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  NamesArray(result, argc, args, kAttrEnumerable);
}

void JS_ObjectCreate(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const bool isNull = argc > 0 && args[0].Kind() == VALUE_NULL;
  if (!isNull && (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  QXObjectBase* const object = JS_NewPlainObjectRaw();
  object->SetPropertyObject("[[Prototype]]", isNull ? nullptr : args[0].obj, 0);
  SetObjectResult(&result, object);
  if (argc > 1) DefineProperties(object, &args[1]);
}

void JS_ObjectDefineProperty(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  ScriptValue undefined = Undefined();
  std::string name;
  const int code = TextOf(argc > 1 ? &args[1] : &undefined, &name);
  if (code == 2) return;
  ScriptValue descriptor = Undefined();
  if (code == 1 || JS_ToPropertyDescriptor(&descriptor, argc > 2 ? &args[2] : &undefined) != 0) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  const int answer = JS_DefineOwnProperty(object, name.c_str(), &descriptor, true);
  ScriptValue_Free(&descriptor);
  if (answer == 2) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  CopyArgument0(&result, args);
}

void JS_ObjectDefineProperties(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  ScriptValue undefined = Undefined();
  if (DefineProperties(object, argc > 1 ? &args[1] : &undefined)) CopyArgument0(&result, args);
}

void JS_ObjectSeal(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Restrict(result, argc, args, kAttrConfigurable);
}

void JS_ObjectFreeze(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  Restrict(result, argc, args, kAttrConfigurable | kAttrWritable);
}

void JS_ObjectPreventExtensions(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  if (JS_InternalProperty(object, "[[Extensible]]") != nullptr) object->SetPropertyReal("[[Extensible]]", 0.0, 0);
  CopyArgument0(&result, args);
}

void JS_ObjectIsSealed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TestClosed(result, argc, args, false);
}

void JS_ObjectIsFrozen(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  TestClosed(result, argc, args, true);
}

void JS_ObjectIsExtensible(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = ObjectArgument(argc, args);
  if (object == nullptr) return;
  const ScriptValue* const extensible = JS_InternalProperty(object, "[[Extensible]]");
  if (extensible == nullptr) {
    VM_RuntimeError("Object is missing [[Extensible]] this should not happen");
    return;
  }
  SetBoolResult(&result, ScriptValue_GetReal(extensible) != 0);
}

void JS_ObjectToString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  const char* const className = InternalText(SelfObject(self), "[[Class]]");
  char text[256];
  std::snprintf(text, sizeof text, "%s%s%s", "[object ", className ? className : "", "]");
  ScriptValue_Free(&result);
  SetUndefined(&result);
  ScriptValue_SetString(&result, text);
}

void JS_ObjectToLocaleString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = SelfObject(self);
  ScriptValue function;
  function.kind = VALUE_UNSET;
  if (object != nullptr) JS_GetProperty(object, &function, "toString");
  if (!JS_IsCallable(&function)) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  JS_Call(object, &result, &function, 0, nullptr);
}

void JS_ObjectHasOwnProperty(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  ScriptValue undefined = Undefined();
  std::string name;
  if (TextOf(argc > 0 ? &args[0] : &undefined, &name) == 2) return;
  ScriptValue own;
  own.kind = VALUE_UNSET;
  if (QXObjectBase* const object = SelfObject(self)) JS_GetOwnProperty(object, &own, name.c_str());
  SetBoolResult(&result, own.Kind() != VALUE_UNSET);
}

void JS_ObjectPropertyIsEnumerable(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  ScriptValue undefined = Undefined();
  std::string name;
  if (TextOf(argc > 0 ? &args[0] : &undefined, &name) == 2) return;
  ScriptValue own;
  own.kind = VALUE_UNSET;
  if (QXObjectBase* const object = SelfObject(self)) JS_GetOwnProperty(object, &own, name.c_str());
  SetBoolResult(&result,
                own.Kind() != VALUE_UNSET && own.Kind() != VALUE_UNDEFINED && (own.flags & kAttrEnumerable) != 0);
}

void JS_ObjectValueOf(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  SetObjectResult(&result, SelfObject(self));
}

void JS_ObjectIsPrototypeOf(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1 || args[0].Kind() != VALUE_OBJECT || args[0].obj == nullptr) return SetBoolResult(&result, false);
  QXObjectBase* const target = SelfObject(self);
  QXObjectBase* link = JS_PrototypeOf(args[0].obj);
  for (int depth = 0; link != nullptr && depth < 10000; ++depth) {
    if (link == target) return SetBoolResult(&result, true);
    link = JS_PrototypeOf(link);
  }
  SetBoolResult(&result, false);
}

void JS_FunctionToString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  if (!HasClass(SelfObject(self), "Function")) {
    JS_ThrowTypeError("NoMessage");
    return;
  }
  ScriptValue_Free(&result);
  SetUndefined(&result);
  ScriptValue_SetString(&result, "function () {}");
}
