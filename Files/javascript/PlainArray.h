#pragma once
// Push's common case, inlined into push: what JS_PlainArrayStore learnt last, read without a
// call while nothing has been written since.
#include <cstdint>

#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/VariableList.h"
#include "Files/javascript/JSModuleState.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"

// What JS_PlainArrayStore learnt last (JS_PlainArrayQuick says what it holds).
inline constexpr JS_PlainArrayQuick& g_JSPlainArray = g_JSModule.plainArrayQuick;

// Push's common case: when the array is the plain one JS_PlainArrayStore last found plain with
// nothing written since, its store has room, the value holds no reference and newLength holds
// none either, the value goes into the slot at the count (attributes W C, as [[Put]] would put
// it) and the count, which "length" reads, grows by one; newLength becomes that count as a real.
// False, with nothing done, in every other case: the general push then asks JS_PlainArrayStore.
// A few loads and no call, so push takes no frame. The slot is written without a release: a slot
// at or past the count never holds a reference (every step that lowers the count releases what
// it leaves; new, grown and recycled slots are unset or undefined).
[[gnu::always_inline]] inline bool JS_PlainArrayAppend(QXObjectBase* array, const ScriptValue* value,
                                                       ScriptValue* newLength) {
  const JS_PlainArrayQuick& quick = g_JSPlainArray;
  QXObjectBase* const store = quick.store;
  if (array == nullptr || quick.array != array || quick.writeStamp != CVariableList::WriteStamp() || store == nullptr ||
      ScriptValue_IsReleasingKind(value->Kind()) || ScriptValue_IsReleasingKind(newLength->Kind())) {
    return false;
  }
  const int32_t length = store->SlotCount();
  if (length >= store->SlotCapacity()) return false;
  ScriptValue& slot = store->SlotArray()[length];
  slot.i64 = value->i64;
  slot.kind = value->kind;
  slot.flags = kAttrWritable | kAttrConfigurable;
  store->SetSlotCount(length + 1);
  newLength->real = length + 1;
  newLength->flags = 0;
  newLength->kind = VALUE_REAL;
  return true;
}
