#include "Files/javascript/ArrayObject.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/javascript/Comparisons.h"
#include "Files/javascript/Conversions.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Functions.h"
#include "Files/javascript/ObjectModel.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/PlainArray.h"
#include "Files/javascript/Properties.h"

namespace {

constexpr uint32_t kWC = kAttrWritable | kAttrConfigurable;
// The largest store whose bytes fit the 32-bit size the element store's growth allows.
constexpr int64_t kMaxStoreBytes = UINT32_MAX;

QXObjectBase* SelfObject(CInstance* self) { return reinterpret_cast<QXObjectBase*>(self); }

void SetKind(ScriptValue* value, uint32_t kind) {
  value->i64 = 0;
  value->flags = 0;
  value->kind = kind;
}

ScriptValue Undefined() {
  ScriptValue value;
  SetKind(&value, VALUE_UNDEFINED);
  return value;
}

ScriptValue ObjectValue(QXObjectBase* object) {
  ScriptValue value;
  SetKind(&value, VALUE_OBJECT);
  value.obj = object;
  return value;
}

// Stores the 16 bytes as they are: no reference is taken and nothing the target held is released.
void Raw(ScriptValue* target, const ScriptValue& value) {
  std::memcpy(static_cast<void*>(target), &value, sizeof *target);
}

// A counted copy with the attribute bits cleared: what a routine hands on as a value of its own.
ScriptValue CountedCopy(const ScriptValue& source) {
  ScriptValue taken = ScriptValue_TakeReference(source);
  taken.flags = 0;
  return taken;
}

void SetObjectResult(ScriptValue& result, QXObjectBase* object) {
  ScriptValue_Free(&result);
  Raw(&result, ObjectValue(object));
}

void SetUndefinedResult(ScriptValue& result) {
  ScriptValue_Free(&result);
  Raw(&result, Undefined());
}

void SetRealResult(ScriptValue& result, double number) {
  if (ScriptValue_IsReleasingKind(result.Kind())) ScriptValue_Free(&result);
  SetKind(&result, VALUE_REAL);
  result.real = number;
}

void SetBoolResult(ScriptValue& result, bool value) {
  ScriptValue_Free(&result);
  SetKind(&result, VALUE_BOOL);
  result.real = value ? 1.0 : 0.0;
}

void SetTextResult(ScriptValue& result, const std::string& text) {
  ScriptValue_Free(&result);
  SetKind(&result, VALUE_UNDEFINED);
  ScriptValue_SetString(&result, text.c_str());
}

// Moves an owned value into the result (what the result held released first).
void MoveToResult(ScriptValue& result, const ScriptValue& owned) {
  ScriptValue_Free(&result);
  Raw(&result, owned);
}

bool HasArrayClass(QXObjectBase* object) {
  const ScriptValue* const stored = object ? JS_InternalProperty(object, "[[Class]]") : nullptr;
  const char* const text = stored && stored->Kind() == VALUE_STRING ? ScriptValue_GetStringText(stored) : nullptr;
  return text != nullptr && std::strcmp(text, "Array") == 0;
}

// The element store of an Array object (variable slot 1), or null.
QXObjectBase* StoreOf(QXObjectBase* array) {
  if (!HasArrayClass(array)) return nullptr;
  if (array->SlotArray() != nullptr && array->SlotCapacity() < 2) return nullptr;
  const ScriptValue* const slot = array->GetSlotDirect(1);
  return slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}

// Slot i of the store as it stands now, unset past its count: callbacks may have shrunk it.
ScriptValue ElementAt(QXObjectBase* store, int32_t i) {
  ScriptValue value;
  SetKind(&value, VALUE_UNSET);
  if (store != nullptr && i < store->SlotCount() && i < store->SlotCapacity()) {
    std::memcpy(static_cast<void*>(&value), store->GetSlotDirect(i), sizeof value);
  }
  return value;
}

// A new empty Array; its object, owned by the collector.
QXObjectBase* NewArray() {
  ScriptValue made = Undefined();
  JS_NewArrayObject(made, nullptr, nullptr, 0, nullptr);
  return made.obj;
}

// [[Get]] as a counted copy that the caller frees; unset when no object of the chain has it.
ScriptValue GetValue(QXObjectBase* object, const char* name) {
  ScriptValue found;
  SetKind(&found, VALUE_UNSET);
  JS_GetPropertyOnChain(object, &found, name);
  if (!JS_IsAccessorPair(&found)) return CountedCopy(found);
  const ScriptValue pair = found;
  ScriptValue read = Undefined();
  JS_CallGetter(object, &read, &pair);
  return read;
}

// [[GetProperty]] found something.
bool Exists(QXObjectBase* object, const char* name) {
  ScriptValue found;
  SetKind(&found, VALUE_UNSET);
  JS_GetPropertyOnChain(object, &found, name);
  return found.Kind() != VALUE_UNSET;
}

void Put(QXObjectBase* object, const char* name, const ScriptValue& value) { JS_Put(object, &value, name, false); }

void PutLength(QXObjectBase* object, int64_t length) {
  ScriptValue value;
  SetKind(&value, VALUE_REAL);
  value.real = static_cast<double>(length);
  Put(object, "length", value);
}

void Delete(QXObjectBase* object, const char* name) { JS_Delete(object, name, true); }

// The decimal name of an index.
struct IndexName {
  explicit IndexName(int64_t index) { std::snprintf(text, sizeof text, "%" PRId64, index); }
  char text[32];
};

// The receiver's "length" as ToUint32 reads it; 0 for none.
int64_t LengthOf(QXObjectBase* object) {
  if (object == nullptr) return 0;
  ScriptValue length = GetValue(object, "length");
  uint32_t count = 0;
  switch (length.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_STRING:
    case VALUE_OBJECT:
      count = Arg_GetUInt32(&length, 0);
      break;
    default:
      break;
  }
  ScriptValue_Free(&length);
  return count;
}

// An integer argument: reals truncate, NaN and the infinities give 0, text converts first; an
// absent, undefined or null one is 0.
int32_t IntegerArgument(int argc, ScriptValue* args, int position) {
  if (position >= argc) return 0;
  const uint32_t kind = args[position].Kind();
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) return 0;
  return Arg_GetInt32(args, position);
}

// A start or end argument: a negative one counts back from the length (at least 0), a positive
// one stops at the length.
int64_t RelativeIndex(int32_t value, int64_t length) {
  return value < 0 ? std::max<int64_t>(length + value, 0) : std::min<int64_t>(value, length);
}

// ToString of a value into text: 0 done, 1 failed, 2 an exception is unwinding.
int TextOf(const ScriptValue* value, std::string* text) {
  ScriptValue converted = Undefined();
  const int code = JS_ToString(&converted, value);
  if (code == 0 && converted.Kind() == VALUE_STRING) {
    const char* const chars = ScriptValue_GetStringText(&converted);
    text->append(chars ? chars : "");
  }
  ScriptValue_Free(&converted);
  return code;
}

// The receivers whose text is being built: an array that holds itself gives the empty text when
// it is met again, instead of recursing until the stack runs out.
std::vector<QXObjectBase*>& ReceiversInText() {
  static std::vector<QXObjectBase*> s_receivers;
  return s_receivers;
}

class TextGuard {
 public:
  explicit TextGuard(QXObjectBase* receiver) {
    std::vector<QXObjectBase*>& receivers = ReceiversInText();
    m_reentered = receiver != nullptr && std::find(receivers.begin(), receivers.end(), receiver) != receivers.end();
    if (!m_reentered) receivers.push_back(receiver);
  }
  ~TextGuard() {
    if (!m_reentered) ReceiversInText().pop_back();
  }
  TextGuard(const TextGuard&) = delete;
  TextGuard& operator=(const TextGuard&) = delete;
  bool Reentered() const { return m_reentered; }

 private:
  bool m_reentered = false;
};

// The receiver of the methods on the element store, or null with the TypeError thrown.
QXObjectBase* ArrayReceiver(CInstance* self, const char* method) {
  QXObjectBase* const array = SelfObject(self);
  if (StoreOf(array) != nullptr) return array;
  char message[128];
  std::snprintf(message, sizeof message, "Array.prototype.%s called on an object that is not an Array", method);
  JS_ThrowTypeError(message);
  return nullptr;
}

// Argument 0 as a callable function object, or null with the method's TypeError thrown.
QXObjectBase* Callback(int argc, ScriptValue* args, const char* method) {
  if (argc > 0 && args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr && JS_IsCallableObject(args[0].obj)) {
    return args[0].obj;
  }
  char message[128];
  std::snprintf(message, sizeof message, "Could not call comparison function from Array.prototype.%s", method);
  JS_ThrowTypeError(message);
  return nullptr;
}

// Calls the function with this (null: none) and counted copies of the arguments, which are let
// go after the call; out receives the result (the caller frees it). True when no exception is
// unwinding.
bool CallWith(QXObjectBase* thisObject, QXObjectBase* function, ScriptValue* out,
              std::initializer_list<ScriptValue> in) {
  ScriptValue arguments[4];
  int count = 0;
  for (const ScriptValue& value : in) Raw(&arguments[count++], CountedCopy(value));
  Raw(out, Undefined());
  const int code = JS_CallObject(thisObject, out, function, count, arguments);
  for (int i = 0; i < count; ++i) ScriptValue_Free(&arguments[i]);
  return code != 2;
}

ScriptValue IndexValue(int32_t index) {
  ScriptValue value;
  SetKind(&value, VALUE_REAL);
  value.real = index;
  return value;
}

// The text of join and toLocaleString: each element's text after a separator, none after a
// missing element. `append` adds one element's text and answers false when the routine ends.
template <typename AppendElement>
bool BuildText(QXObjectBase* object, const std::string& separator, std::string* text, AppendElement append) {
  const int64_t length = LengthOf(object);
  bool previousMissing = false;
  for (int64_t i = 0; i < length; ++i) {
    if (i > 0 && !previousMissing) text->append(separator);
    ScriptValue element = GetValue(object, IndexName(i).text);
    previousMissing = element.Kind() == VALUE_UNSET;
    const bool goOn = append(element);
    ScriptValue_Free(&element);
    if (!goOn) return false;
  }
  return true;
}

struct SortContext {
  const ScriptValue* function;
};

int CompareWithFunction(void* context, const ScriptValue* a, const ScriptValue* b) {
  return JS_CallCompareFunction(static_cast<SortContext*>(context)->function, a, b);
}

int CompareByDefault(void*, const ScriptValue* a, const ScriptValue* b) { return JS_DefaultSortCompare(a, b); }

// The place of values that sort after every other: 2 a missing element, 1 undefined (only
// without a comparison function), 0 every other value.
int TrailingRank(const ScriptValue* value, bool undefinedTrails) {
  if (value->Kind() == VALUE_UNSET) return 2;
  return undefinedTrails && value->Kind() == VALUE_UNDEFINED ? 1 : 0;
}

// The order of two values when either trails, else 0 with `decided` false.
int TrailingOrder(const ScriptValue* x, const ScriptValue* y, bool undefinedTrails, bool* decided) {
  const int rankX = TrailingRank(x, undefinedTrails);
  const int rankY = TrailingRank(y, undefinedTrails);
  *decided = rankX != 0 || rankY != 0;
  if (!*decided) return 0;
  return rankX >= rankY ? 1 : -1;
}

// How a walk of the element store ended.
enum class WalkEnd { Completed, Stopped, Thrown };

// The callback, receiver and this of an iteration method, checked in that order (the failing
// check throws); false when one failed.
struct Walker {
  QXObjectBase* function = nullptr;
  QXObjectBase* array = nullptr;
  QXObjectBase* thisObject = nullptr;
  bool Start(const char* method, CInstance* self, int argc, ScriptValue* args) {
    function = Callback(argc, args, method);
    if (function == nullptr) return false;
    array = ArrayReceiver(self, method);
    if (array == nullptr) return false;
    if (argc > 1 && args[1].Kind() == VALUE_OBJECT) thisObject = args[1].obj;
    return true;
  }
};

// The walk of every, some, forEach, map and filter over the slots present at entry, each read
// again when it is reached. `visit` gets the index, the element and the call's result (null for
// a missing element, which is visited only when `visitMissing`); it answers false to stop.
template <typename Visit>
WalkEnd Walk(const Walker& walker, bool visitMissing, Visit visit) {
  const int32_t count = StoreOf(walker.array)->SlotCount();
  for (int32_t i = 0; i < count; ++i) {
    const ScriptValue element = ElementAt(StoreOf(walker.array), i);
    if (element.Kind() == VALUE_UNSET) {
      if (visitMissing && !visit(i, element, nullptr)) return WalkEnd::Stopped;
      continue;
    }
    ScriptValue kept = CountedCopy(element);
    ScriptValue answer;
    const bool done =
        CallWith(walker.thisObject, walker.function, &answer, {kept, IndexValue(i), ObjectValue(walker.array)});
    const bool goOn = done && visit(i, kept, &answer);
    ScriptValue_Free(&answer);
    ScriptValue_Free(&kept);
    if (!done) return WalkEnd::Thrown;
    if (!goOn) return WalkEnd::Stopped;
  }
  return WalkEnd::Completed;
}

// reduce (step 1) and reduceRight (step -1).
void Reduce(ScriptValue& result, CInstance* self, int argc, ScriptValue* args, const char* method, int step) {
  QXObjectBase* const function = Callback(argc, args, method);
  if (function == nullptr) return;
  QXObjectBase* const array = ArrayReceiver(self, method);
  if (array == nullptr) return;
  const int32_t count = StoreOf(array)->SlotCount();
  int32_t k = step > 0 ? 0 : count - 1;
  ScriptValue accumulator;
  if (argc >= 2) {
    Raw(&accumulator, CountedCopy(args[1]));
  } else {
    if (count == 0) {
      JS_ThrowTypeError("Reduce of empty array with no initial value");
      return;
    }
    Raw(&accumulator, CountedCopy(ElementAt(StoreOf(array), k)));
    k += step;
  }
  for (; k >= 0 && k < count; k += step) {
    const ScriptValue element = ElementAt(StoreOf(array), k);
    if (element.Kind() == VALUE_UNSET) continue;
    ScriptValue answer;
    const bool done = CallWith(nullptr, function, &answer, {accumulator, element, IndexValue(k), ObjectValue(array)});
    ScriptValue_Free(&accumulator);
    Raw(&accumulator, answer);
    if (!done) {
      ScriptValue_Free(&accumulator);
      return;
    }
  }
  MoveToResult(result, accumulator);
}

// Moves property `from` to `to` for shift and splice: Put when the source exists, else Delete.
void MoveIndex(QXObjectBase* object, int64_t from, int64_t to) {
  const IndexName source(from);
  const IndexName target(to);
  if (Exists(object, source.text)) {
    ScriptValue value = GetValue(object, source.text);
    Put(object, target.text, value);
    ScriptValue_Free(&value);
  } else {
    Delete(object, target.text);
  }
}

// Defines index n of an Array made here with a copy of the receiver's property `from`.
void CopyIndexInto(QXObjectBase* target, int64_t n, QXObjectBase* object, int64_t from) {
  ScriptValue value = GetValue(object, IndexName(from).text);
  value.flags = kAttrAll;
  JS_DefineOwnProperty(target, IndexName(n).text, &value, false);
  ScriptValue_Free(&value);
}

void SetFunction(QXObjectBase* object, const char* name, BuiltinFunctionBody routine, int length, uint32_t attributes) {
  object->SetPropertyObject(name, JS_NewNativeFunction(routine, length, false), attributes);
}

}  // namespace

void JS_ArrayConstructor(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc == 1) {
    const uint32_t kind = args[0].Kind();
    if (kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64) {
      const double wanted = kind == VALUE_REAL    ? args[0].real
                            : kind == VALUE_INT32 ? static_cast<double>(args[0].i32)
                                                  : static_cast<double>(args[0].i64);
      if (!(wanted >= 0 && wanted <= 4294967295.0) || wanted != std::floor(wanted)) {
        JS_ThrowRangeError("NoMessage");
        return;
      }
      // The store is allocated whole: the growth rule's bound applies, and a store that cannot be
      // had leaves nothing made.
      const int64_t length = static_cast<int64_t>(wanted);
      QXObjectBase* const array = NewArray();
      QXObjectBase* const store = StoreOf(array);
      if (length * static_cast<int64_t>(sizeof(ScriptValue)) > kMaxStoreBytes ||
          !store->ReserveSlots(static_cast<int32_t>(length))) {
        JS_ThrowRangeError("Unable to resize array");
        return;
      }
      JS_RaiseElementCount(store, static_cast<int32_t>(length));
      SetObjectResult(result, array);
      return;
    }
  }
  ScriptValue made = Undefined();
  JS_NewArrayObject(made, nullptr, nullptr, argc, nullptr);
  QXObjectBase* const array = made.obj;
  QXObjectBase* const store = StoreOf(array);
  // Every element gets W C: the argument's own flags word would leave an element that no later
  // write can change.
  for (int i = 0; i < argc; ++i) JS_ArraySetElement(store, i, &args[i]);
  SetObjectResult(result, array);
}

void F_JS_NewArray(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ScriptValue made = Undefined();
  JS_NewArrayObject(made, nullptr, nullptr, argc, nullptr);
  QXObjectBase* const store = StoreOf(made.obj);
  for (int i = 0; i < argc; ++i) {
    if (JS_ArraySetElement(store, i, &args[i])) store->GetSlotDirect(i)->flags = kAttrAll;
  }
  SetObjectResult(result, made.obj);
}

void JS_ArrayIsArray(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetBoolResult(result, argc > 0 && args[0].Kind() == VALUE_OBJECT && HasArrayClass(args[0].obj));
}

void JS_ArrayToString(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  QXObjectBase* const object = SelfObject(self);
  ScriptValue join = object ? GetValue(object, "join") : Undefined();
  if (join.Kind() == VALUE_OBJECT && join.obj != nullptr && JS_IsCallableObject(join.obj)) {
    JS_CallObject(object, &result, join.obj, 0, nullptr);
  } else {
    JS_ObjectToString(result, self, other, argc, args);
  }
  ScriptValue_Free(&join);
}

void JS_ArrayJoin(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  std::string separator = ",";
  if (argc > 0) {
    separator.clear();
    const int code = TextOf(&args[0], &separator);
    if (code == 2) return;
    if (code == 1) {
      JS_ThrowTypeError("Array.join : toString on seperator caused exception");
      return;
    }
  }
  QXObjectBase* const object = SelfObject(self);
  const TextGuard guard(object);
  std::string text;
  if (object != nullptr && !guard.Reentered()) {
    const bool built = BuildText(object, separator, &text, [&text](const ScriptValue& element) {
      const uint32_t kind = element.Kind();
      if (kind == VALUE_UNDEFINED || kind == VALUE_NULL || kind == VALUE_UNSET) return true;
      const int code = TextOf(&element, &text);
      if (code == 1) JS_ThrowTypeError("Array.join : toString on element caused exception");
      return code == 0;
    });
    if (!built) return;
  }
  SetTextResult(result, text);
}

void JS_ArrayToLocaleString(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = SelfObject(self);
  const TextGuard guard(object);
  std::string text;
  if (object != nullptr && !guard.Reentered()) {
    const bool built = BuildText(object, ",", &text, [&text](const ScriptValue& element) {
      ScriptValue wrapped = Undefined();
      if (F_JS_ToObject(&wrapped, &element) != 0 || wrapped.Kind() != VALUE_OBJECT) {
        ScriptValue_Free(&wrapped);
        if (!JS_Unwinding) JS_ThrowTypeError("Array.toLocaleString : toString on element caused exception");
        return false;
      }
      ScriptValue method = GetValue(wrapped.obj, "toLocaleString");
      bool goOn = true;
      if (method.Kind() == VALUE_OBJECT && method.obj != nullptr && JS_IsCallableObject(method.obj)) {
        ScriptValue answer = Undefined();
        goOn = JS_CallObject(wrapped.obj, &answer, method.obj, 0, nullptr) != 2;
        if (goOn && answer.Kind() != VALUE_UNDEFINED && answer.Kind() != VALUE_UNSET)
          goOn = TextOf(&answer, &text) != 2;
        ScriptValue_Free(&answer);
      }
      ScriptValue_Free(&method);
      ScriptValue_Free(&wrapped);
      return goOn;
    });
    if (!built) return;
  }
  SetTextResult(result, text);
}

void JS_ArrayConcat(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const made = NewArray();
  SetObjectResult(result, made);
  QXObjectBase* const store = StoreOf(made);
  int32_t n = 0;
  for (int item = -1; item < argc; ++item) {
    const ScriptValue value = item < 0 ? ObjectValue(SelfObject(self)) : args[item];
    if (value.Kind() == VALUE_OBJECT && value.obj == nullptr) continue;
    if (QXObjectBase* const source = value.Kind() == VALUE_OBJECT ? StoreOf(value.obj) : nullptr) {
      // Missing elements are skipped and the rest close up. Slots past the count are never
      // elements (a recycled store's hold undefined there), so the walk stops at the count.
      for (int32_t i = 0; i < source->SlotCount(); ++i) {
        const ScriptValue* const element = source->GetSlotDirect(i);
        if (element->Kind() == VALUE_UNSET) continue;
        if (!JS_ArraySetElement(store, n, element)) return;
        ++n;
      }
      continue;
    }
    std::string text;
    const int code = TextOf(&value, &text);
    if (code == 1) JS_ThrowTypeError("Array.concat : toString on element caused exception");
    if (code != 0) return;
    ScriptValue converted = Undefined();
    ScriptValue_SetString(&converted, text.c_str());
    const bool stored = JS_ArraySetElement(store, n, &converted);
    ScriptValue_Free(&converted);
    if (!stored) return;
    ++n;
  }
}

void JS_ArrayPop(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  SetUndefinedResult(result);
  QXObjectBase* const object = SelfObject(self);
  const int64_t length = LengthOf(object);
  if (length == 0) return;
  const IndexName last(length - 1);
  ScriptValue value = GetValue(object, last.text);
  if (value.Kind() != VALUE_UNSET) MoveToResult(result, value);
  Delete(object, last.text);
  PutLength(object, length - 1);
}

namespace {

// Every push the one-value append below does not take: several values, a full store, a value
// that holds a reference, an array met anew or one that is not plain.
[[gnu::noinline]] void PushEach(ScriptValue& result, QXObjectBase* object, int argc, ScriptValue* args) {
  int64_t length = 0;
  int i = 0;
  // A plain Array takes its values straight into the element store, where [[Put]] would put
  // them (W C, whatever the value's own bits); its "length" is then the store's count already,
  // and writing it would change nothing. A write that fails hands the rest to the general path.
  bool lengthWritten = false;
  QXObjectBase* const store = JS_Unwinding ? nullptr : JS_PlainArrayStore(object);
  if (store != nullptr) {
    length = store->SlotCount();
    lengthWritten = true;
    for (; i < argc; ++i, ++length) {
      ScriptValue* const slots = store->SlotArray();
      if (length > INT32_MAX || slots == nullptr) {
        lengthWritten = false;
        break;
      }
      // The common append: room in the store and a value that holds no reference. It is the
      // write JS_ArraySetElement makes, without its growth and gap steps (see JS_PlainArrayAppend).
      if (length < store->SlotCapacity() && !ScriptValue_IsReleasingKind(args[i].Kind())) {
        ScriptValue& slot = slots[length];
        slot.i64 = args[i].i64;
        slot.kind = args[i].kind;
        slot.flags = kWC;
        store->SetSlotCount(static_cast<int32_t>(length) + 1);
        continue;
      }
      ScriptValue descriptor = args[i];
      descriptor.flags = kAttrAll;
      if (!JS_ArraySetElement(store, static_cast<int32_t>(length), &descriptor)) {
        lengthWritten = false;
        ++i;
        ++length;
        break;
      }
    }
  } else {
    length = LengthOf(object);
  }
  for (; i < argc; ++i, ++length) Put(object, IndexName(length).text, args[i]);
  SetRealResult(result, static_cast<double>(length));
  if (!lengthWritten) PutLength(object, length);
}

}  // namespace

void JS_ArrayPush(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const object = SelfObject(self);
  if (object == nullptr) return;
  if (argc == 1 && !JS_Unwinding && JS_PlainArrayAppend(object, &args[0], &result)) return;
  PushEach(result, object, argc, args);
}

void JS_ArrayReverse(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  QXObjectBase* const object = SelfObject(self);
  if (object == nullptr) return;
  const int64_t length = LengthOf(object);
  for (int64_t lower = 0; lower < length / 2; ++lower) {
    const IndexName lowerName(lower);
    const IndexName upperName(length - 1 - lower);
    ScriptValue lowerValue = GetValue(object, lowerName.text);
    ScriptValue upperValue = GetValue(object, upperName.text);
    const bool lowerExists = Exists(object, lowerName.text);
    const bool upperExists = Exists(object, upperName.text);
    if (lowerExists && upperExists) {
      Put(object, upperName.text, lowerValue);
      Put(object, lowerName.text, upperValue);
    } else if (lowerExists) {
      Put(object, upperName.text, lowerValue);
      Delete(object, lowerName.text);
    } else if (upperExists) {
      Put(object, lowerName.text, upperValue);
      Delete(object, upperName.text);
    }
    ScriptValue_Free(&lowerValue);
    ScriptValue_Free(&upperValue);
  }
  SetObjectResult(result, object);
}

void JS_ArrayShift(ScriptValue& result, CInstance* self, CInstance*, int, ScriptValue*) {
  SetUndefinedResult(result);
  QXObjectBase* const object = SelfObject(self);
  if (object == nullptr) return;
  const int64_t length = LengthOf(object);
  if (length == 0) {
    PutLength(object, 0);
    return;
  }
  ScriptValue first = GetValue(object, "0");
  if (first.Kind() != VALUE_UNSET) MoveToResult(result, first);
  for (int64_t k = 1; k < length; ++k) MoveIndex(object, k, k - 1);
  Delete(object, IndexName(length - 1).text);
  PutLength(object, length - 1);
}

void JS_ArraySlice(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const made = NewArray();
  SetObjectResult(result, made);
  QXObjectBase* const object = SelfObject(self);
  if (object == nullptr) return;
  const int64_t length = LengthOf(object);
  const int64_t start = RelativeIndex(IntegerArgument(argc, args, 0), length);
  const int64_t end = argc < 2 ? length : RelativeIndex(IntegerArgument(argc, args, 1), length);
  for (int64_t k = start, n = 0; k < end; ++k, ++n) {
    if (Exists(object, IndexName(k).text)) CopyIndexInto(made, n, object, k);
  }
}

void JS_ArraySplice(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const removed = NewArray();
  SetObjectResult(result, removed);
  QXObjectBase* const object = SelfObject(self);
  if (object == nullptr) return;
  const int64_t length = LengthOf(object);
  const int64_t start = RelativeIndex(IntegerArgument(argc, args, 0), length);
  const int64_t deleteCount = std::clamp<int64_t>(IntegerArgument(argc, args, 1), 0, length - start);
  const int64_t itemCount = std::max(argc - 2, 0);
  for (int64_t k = 0; k < deleteCount; ++k) {
    if (Exists(object, IndexName(start + k).text)) CopyIndexInto(removed, k, object, start + k);
  }
  if (itemCount < deleteCount) {
    for (int64_t k = start; k < length - deleteCount; ++k) MoveIndex(object, k + deleteCount, k + itemCount);
    for (int64_t k = length; k > length - deleteCount + itemCount; --k) Delete(object, IndexName(k - 1).text);
  } else if (itemCount > deleteCount) {
    for (int64_t k = length - deleteCount; k > start; --k) MoveIndex(object, k + deleteCount - 1, k + itemCount - 1);
  }
  for (int64_t i = 0; i < itemCount; ++i) Put(object, IndexName(start + i).text, args[2 + i]);
  PutLength(object, length - deleteCount + itemCount);
}

void JS_ArrayUnshift(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const array = ArrayReceiver(self, "unshift");
  if (array == nullptr) return;
  QXObjectBase* const store = StoreOf(array);
  const int32_t length = store->SlotCount();
  const int64_t grown = static_cast<int64_t>(length) + argc;
  if (argc > 0) {
    if (grown * static_cast<int64_t>(sizeof(ScriptValue)) > kMaxStoreBytes ||
        !store->ReserveSlots(static_cast<int32_t>(grown))) {
      JS_ThrowRangeError("Unable to resize array");
      return;
    }
    // The old elements move up whole; the slots they leave take the arguments without a release.
    ScriptValue* const slots = store->SlotArray();
    std::memmove(static_cast<void*>(slots + argc), slots, sizeof(ScriptValue) * static_cast<size_t>(length));
    for (int i = 0; i < argc; ++i) {
      Raw(&slots[i], Undefined());
      ScriptValue_Install(&slots[i], ScriptValue_TakeReference(args[i]));
      // W C as every element write gives: the argument's own flags word would leave an element
      // that no later write can change.
      slots[i].flags = kWC;
    }
    store->SetSlotCount(static_cast<int32_t>(grown));
  }
  SetRealResult(result, static_cast<double>(grown));
}

void JS_ArrayIndexOf(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const array = ArrayReceiver(self, "indexOf");
  if (array == nullptr) return;
  SetRealResult(result, -1);
  QXObjectBase* const store = StoreOf(array);
  const ScriptValue search = argc > 0 ? args[0] : Undefined();
  const uint32_t length = static_cast<uint32_t>(store->SlotCount());
  for (uint32_t i = static_cast<uint32_t>(IntegerArgument(argc, args, 1)); i < length; ++i) {
    if (JS_StrictEquals(store->GetSlotDirect(static_cast<int32_t>(i)), &search)) {
      SetRealResult(result, i);
      return;
    }
  }
}

void JS_ArrayLastIndexOf(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  QXObjectBase* const array = ArrayReceiver(self, "lastIndexOf");
  if (array == nullptr) return;
  SetRealResult(result, -1);
  QXObjectBase* const store = StoreOf(array);
  const ScriptValue search = argc > 0 ? args[0] : Undefined();
  const int32_t length = store->SlotCount();
  int32_t start = argc > 1 ? IntegerArgument(argc, args, 1) : length - 1;
  if (start >= length) start = length - 1;
  for (int32_t i = start; i >= 0; --i) {
    if (JS_StrictEquals(store->GetSlotDirect(i), &search)) {
      SetRealResult(result, i);
      return;
    }
  }
}

void JS_ArraySort(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (argc > 0 && !(args[0].Kind() == VALUE_OBJECT && args[0].obj != nullptr && JS_IsCallableObject(args[0].obj))) {
    JS_ThrowTypeError("Could not call comparison function from Array.prototype.sort");
    return;
  }
  QXObjectBase* const array = ArrayReceiver(self, "sort");
  if (array == nullptr) return;
  // The sort works on counted copies, written back at the end: a comparison function that
  // grows, shrinks or rewrites the array cannot leave the sort holding slots that moved.
  std::vector<ScriptValue> values;
  {
    QXObjectBase* const store = StoreOf(array);
    values.reserve(static_cast<size_t>(store->SlotCount()));
    for (int32_t i = 0; i < store->SlotCount(); ++i)
      values.push_back(ScriptValue_TakeReference(*store->GetSlotDirect(i)));
  }
  SortContext context{argc > 0 ? &args[0] : nullptr};
  const int code = JS_QuickSortValues(values.data(), 0, static_cast<int32_t>(values.size()) - 1, &context,
                                      argc > 0 ? CompareWithFunction : CompareByDefault);
  QXObjectBase* const store = StoreOf(array);
  const int32_t kept = store ? std::min(store->SlotCount(), static_cast<int32_t>(values.size())) : 0;
  for (int32_t i = 0; i < static_cast<int32_t>(values.size()); ++i) {
    if (i < kept) {
      ScriptValue_Install(store->GetSlotDirect(i), values[static_cast<size_t>(i)]);
    } else {
      ScriptValue_Free(&values[static_cast<size_t>(i)]);
    }
  }
  if (code == kJSSortUnwinding) return;
  if (code == kJSSortNotConverted) {
    JS_ThrowTypeError("Could not convert array entry to string in call to Array.prototype.sort.");
    return;
  }
  SetObjectResult(result, array);
}

void JS_ArrayEvery(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  SetBoolResult(result, false);
  Walker walker;
  if (!walker.Start("every", self, argc, args)) return;
  const WalkEnd end =
      Walk(walker, false, [](int32_t, const ScriptValue&, const ScriptValue* answer) { return JS_ToBoolean(answer); });
  if (end == WalkEnd::Completed) SetBoolResult(result, true);
}

void JS_ArraySome(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  SetBoolResult(result, false);
  Walker walker;
  if (!walker.Start("some", self, argc, args)) return;
  const WalkEnd end =
      Walk(walker, false, [](int32_t, const ScriptValue&, const ScriptValue* answer) { return !JS_ToBoolean(answer); });
  if (end == WalkEnd::Stopped) SetBoolResult(result, true);
}

void JS_ArrayForEach(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  SetUndefinedResult(result);
  Walker walker;
  if (!walker.Start("forEach", self, argc, args)) return;
  Walk(walker, false, [](int32_t, const ScriptValue&, const ScriptValue*) { return true; });
}

void JS_ArrayMap(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Walker walker;
  if (!walker.Start("map", self, argc, args)) return;
  QXObjectBase* const made = NewArray();
  SetObjectResult(result, made);
  Walk(walker, true, [made](int32_t i, const ScriptValue& element, const ScriptValue* answer) {
    // A missing element copies its missing value: the hole stays a hole at the same index.
    JS_ArrayPutByName(made, answer ? answer : &element, IndexName(i).text);
    return true;
  });
}

void JS_ArrayFilter(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Walker walker;
  if (!walker.Start("filter", self, argc, args)) return;
  QXObjectBase* const made = NewArray();
  SetObjectResult(result, made);
  Walk(walker, false, [made](int32_t, const ScriptValue& element, const ScriptValue* answer) {
    if (JS_ToBoolean(answer)) {
      QXObjectBase* const store = StoreOf(made);
      JS_ArraySetElement(store, store->SlotCount(), &element);
    }
    return true;
  });
}

void JS_ArrayReduce(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Reduce(result, self, argc, args, "reduce", 1);
}

void JS_ArrayReduceRight(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  Reduce(result, self, argc, args, "reduceRight", -1);
}

int JS_QuickSortValues(ScriptValue* values, int32_t first, int32_t last, void* context, JSSortCompare compare) {
  // The ranges still to sort, the next on top: a partition pushes its right part under its left
  // one, so the comparisons run in the order of the recursive form (left part first).
  std::vector<std::pair<int32_t, int32_t>> pending;
  pending.emplace_back(first, last);
  while (!pending.empty()) {
    const auto [low, high] = pending.back();
    pending.pop_back();
    if (low >= high) continue;
    std::swap(values[low], values[low + (high - low) / 2]);
    int32_t j = low;
    for (int32_t i = low + 1; i <= high; ++i) {
      const int r = compare(context, &values[i], &values[low]);
      if (r == kJSSortUnwinding || r == kJSSortNotConverted) return r;
      if (r < 0) std::swap(values[++j], values[i]);
    }
    std::swap(values[low], values[j]);
    pending.emplace_back(j + 1, high);
    pending.emplace_back(low, j - 1);
  }
  return 0;
}

int JS_SortAbortCode(int status) {
  if (status == 1) return kJSSortNotConverted;
  if (status == 2) return kJSSortUnwinding;
  return 0;
}

int JS_CallCompareFunction(const ScriptValue* function, const ScriptValue* x, const ScriptValue* y) {
  if (function->Kind() != VALUE_OBJECT || function->obj == nullptr) return kJSSortNotConverted;
  // Missing elements are not handed to script: they sort after every other value.
  bool decided = false;
  const int trailing = TrailingOrder(x, y, false, &decided);
  if (decided) return trailing;
  ScriptValue answer;
  if (!CallWith(nullptr, function->obj, &answer, {*x, *y})) {
    ScriptValue_Free(&answer);
    return kJSSortUnwinding;
  }
  double number = 0;
  switch (answer.Kind()) {
    case VALUE_REAL:
    case VALUE_BOOL:
      number = answer.real;
      break;
    case VALUE_INT32:
      number = answer.i32;
      break;
    case VALUE_INT64:
      number = static_cast<double>(answer.i64);
      break;
    default: {
      ScriptValue converted;
      SetKind(&converted, VALUE_REAL);
      if (JS_ToNumber(&converted, &answer) == 2) {
        ScriptValue_Free(&answer);
        return kJSSortUnwinding;
      }
      if (converted.Kind() == VALUE_REAL) number = converted.real;
      break;
    }
  }
  ScriptValue_Free(&answer);
  // The sign of the result truncated toward zero; NaN counts as equal.
  const double truncated = std::trunc(number);
  return truncated < 0 ? -1 : truncated > 0 ? 1 : 0;
}

int JS_DefaultSortCompare(const ScriptValue* x, const ScriptValue* y) {
  bool decided = false;
  const int trailing = TrailingOrder(x, y, true, &decided);
  if (decided) return trailing;
  std::string a;
  std::string b;
  int code = JS_SortAbortCode(TextOf(x, &a));
  if (code != 0) return code;
  code = JS_SortAbortCode(TextOf(y, &b));
  if (code != 0) return code;
  const int order = std::strcmp(a.c_str(), b.c_str());
  return order < 0 ? -1 : order > 0 ? 1 : 0;
}

void JS_InitArray() {
  ScriptValue made = Undefined();
  JS_NewPlainObject(made, nullptr, nullptr, 0, nullptr);
  QXObjectBase* const prototype = made.obj;
  prototype->SetPropertyString("[[Class]]", "[[Array]]", 0);
  g_JSArrayPrototype = prototype;
  const struct {
    const char* name;
    BuiltinFunctionBody routine;
    int length;
  } methods[] = {{"toString", JS_ArrayToString, 0},
                 {"toLocaleString", JS_ArrayToLocaleString, 0},
                 {"concat", JS_ArrayConcat, 1},
                 {"join", JS_ArrayJoin, 0},
                 {"pop", JS_ArrayPop, 0},
                 {"push", JS_ArrayPush, 1},
                 {"reverse", JS_ArrayReverse, 0},
                 {"shift", JS_ArrayShift, 0},
                 {"slice", JS_ArraySlice, 2},
                 {"sort", JS_ArraySort, 1},
                 {"splice", JS_ArraySplice, 2},
                 {"unshift", JS_ArrayUnshift, 1},
                 {"indexOf", JS_ArrayIndexOf, 1},
                 {"lastIndexOf", JS_ArrayLastIndexOf, 1},
                 {"every", JS_ArrayEvery, 1},
                 {"some", JS_ArraySome, 1},
                 {"forEach", JS_ArrayForEach, 1},
                 {"map", JS_ArrayMap, 1},
                 {"filter", JS_ArrayFilter, 1},
                 {"reduce", JS_ArrayReduce, 1},
                 {"reduceRight", JS_ArrayReduceRight, 1}};
  for (const auto& m : methods) SetFunction(prototype, m.name, m.routine, m.length, kWC);
  QXObjectBase* const array = JS_NewNativeFunction(JS_ArrayConstructor, 0, false);
  SetFunction(array, "isArray", JS_ArrayIsArray, 0, 0);
  JS_SetConstructRoutine(array, JS_ArrayConstructor);
  prototype->SetPropertyObject("constructor", array, 0);
  ScriptValue* const slot = array->GetSlot(0);
  ScriptValue_Free(slot);
  Raw(slot, ObjectValue(prototype));
  if (QXObjectBase* const global = Variable_GlobalObject()) global->SetPropertyObject("Array", array, 0);
}
