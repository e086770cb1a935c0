/*
 * Runs for-in loops over the property names of an object and its prototypes. F_JS_ForInIterator
 * puts an iterator into a shared table and hands the script a number for it,
 * F_JS_ForInIteratorGetNext turns that number back into the iterator and asks for a name, and
 * F_JS_ForInIteratorDelete empties the entry. Inside, NextRaw steps through one object's storage,
 * Next drops the names that must not be seen, and a nested iterator takes over for the prototype.
 * A loop has to stop at the first undefined name and then delete its iterator.
 */
#include "Files/javascript/ForIn.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/Objects.h"
#include "Files/javascript/Properties.h"

namespace {

constexpr int kInstanceAccess = -1;
constexpr const char* kStackMessage =
    "For-in loop stack inbalance - expecting the iterator to be on top of the stack at this point";

// The live iterators; a for-in value holds its position + 1.
std::vector<std::unique_ptr<ForInIterator>>& Iterators() {
  // The entries are owning pointers, so an iterator stays at its address when the table grows, and
  // a pointer from IteratorOf holds until the entry is reset.
  static std::vector<std::unique_ptr<ForInIterator>> s_iterators;
  return s_iterators;
}

// Null for a value of another kind, a number outside 1 to the table's size, or an entry already
// deleted. The number 3 reads entry 2.
ForInIterator* IteratorOf(const ScriptValue* value) {
  if (value->Kind() != VALUE_ITERATOR) return nullptr;
  std::vector<std::unique_ptr<ForInIterator>>& iterators = Iterators();
  if (value->i64 < 1 || value->i64 > static_cast<int64_t>(iterators.size())) return nullptr;
  return iterators[static_cast<size_t>(value->i64 - 1)].get();
}

void SetUndefined(ScriptValue* value) {
  ScriptValue_Free(value);
  value->i64 = 0;
  value->flags = 0;
  value->kind = VALUE_UNDEFINED;
}

}  // namespace

ForInIterator::ForInIterator(QXObjectBase* object, uint32_t filter) : m_object(object), m_filter(filter) {
  // State 2 starts right at the property map, passing over the variable slots and the element
  // store.
  if (object->SlotCount() == 0 || object->GetSlotMap() == nullptr) m_state = 2;
  CVariableList* const map = object->PropertyMap();
  m_node = nullptr;
  // Places the cursor on the first node of the first bucket in use. With no map or an empty one
  // m_node stays null, which NextRaw takes as the end.
  for (m_bucket = 0; map != nullptr && m_bucket < CVariableList::kBucketCount; ++m_bucket) {
    if ((m_node = map->BucketHead(m_bucket)) != nullptr) break;
  }
}

ForInIterator::~ForInIterator() = default;

// Follows the bucket's chain, then looks for the next bucket in use; m_node is null once the
// buckets run out.
void ForInIterator::AdvanceCursor() {
  if (m_node == nullptr) return;
  m_node = m_node->chain;
  CVariableList* const map = m_object->PropertyMap();
  while (m_node == nullptr && ++m_bucket < CVariableList::kBucketCount) m_node = map->BucketHead(m_bucket);
}

// States: 0 variable slots, 1 elements, 2 property map, 3 finished. True only means that a step
// was made; a value left unset tells Next to pass over it. The value is a bare copy for looking at
// kind and flags, so it must not be freed.
bool ForInIterator::NextRaw(ScriptValue* name, ScriptValue* value) {
  if (m_state == 0) {
    if (m_index < m_object->SlotCount()) {
      ScriptValue_SetString(name, Code_Variable_Name(nullptr, kInstanceAccess, m_index + 100000));
      *value = *m_object->GetSlot(m_index);  // a view: no reference taken
      value->flags &= ~kValueFlagUncountedCopy;
      ++m_index;
      return true;
    }
    // With 5 slots, indexes 2, 3 and 4 are visited, and index 5 leads here and on into the
    // elements within the same call. Fewer than 2 slots means there is no slot 1 to hold a store.
    m_state = m_object->SlotCount() < 2 ? 2 : 1;
    m_index = 0;
  }
  if (m_state == 1) {
    const ScriptValue* const store = m_object->SlotCount() >= 2 ? m_object->GetSlot(1) : nullptr;
    // Without elements this step yields nothing: value keeps the unset kind Next gave it, so Next
    // drops the empty name and asks again.
    if (store == nullptr || store->Kind() != VALUE_OBJECT || store->obj == nullptr || store->obj->SlotCount() == 0) {
      ScriptValue_SetString(name, "");
      m_state = 2;
      return true;
    }
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", m_index);
    ScriptValue_SetString(name, digits);
    std::memcpy(static_cast<void*>(value), store->obj->GetSlot(m_index), sizeof *value);
    // A store of 3 elements gives "0", "1" and "2", and the third already switches to the property
    // map.
    if (++m_index >= store->obj->SlotCount()) m_state = 2;
    return true;
  }
  if (m_state == 2) {
    if (m_node == nullptr) {
      m_state = 3;
      return false;
    }
    const char* const key = m_node->key.Kind() == VALUE_STRING ? ScriptValue_GetStringText(&m_node->key) : nullptr;
    ScriptValue_SetString(name, key ? key : "");
    std::memcpy(static_cast<void*>(value), &m_node->value, sizeof *value);
    // The cursor moves on before the return, so m_node already stands on the node for the next
    // call.
    AdvanceCursor();
    if (m_node == nullptr) m_state = 3;
    return true;
  }
  return false;
}

bool ForInIterator::Next(ScriptValue* name) {
  while (m_state != 3) {
    ScriptValue value{};
    value.kind = VALUE_UNSET;
    SetUndefined(name);
    if (!NextRaw(name, &value)) break;
    const char* const text = name->Kind() == VALUE_STRING ? ScriptValue_GetStringText(name) : "";
    const bool internal = text && std::strlen(text) > 2 && text[0] == '[' && text[1] == '[';
    // A filter of 0 lets every attribute through. With kAttrEnumerable, a property stored with
    // attributes 0, such as an error's "message", is not visited.
    if ((internal && !includeInternal) || (m_filter != 0 && (value.flags & m_filter) == 0) ||
        value.Kind() == VALUE_UNSET) {
      continue;
    }
    // m_start is null in the iterator of the starting object itself, whose own names nothing can
    // shadow.
    if (m_start == nullptr) return true;
    ScriptValue fromStart, fromHere;
    JS_GetProperty(m_start, &fromStart, text);
    JS_GetProperty(m_object, &fromHere, text);
    // A prototype's name counts as visible when both lookups agree in kind, payload and flags. If
    // the starting object has a = 1 and the prototype a = 2, the payloads differ and the
    // prototype's name is passed over.
    if (fromStart.Kind() == fromHere.Kind() && fromStart.i64 == fromHere.i64 && fromStart.flags == fromHere.flags) {
      return true;
    }
  }
  SetUndefined(name);
  if (!includePrototype) return false;
  // Made once the object's own names are used up, and kept for the calls that follow, which skip
  // the loop above because the state stays 3.
  if (!m_prototype) {
    QXObjectBase* const prototype = JS_PrototypeOf(m_object);
    if (prototype == nullptr) return false;
    m_prototype = std::make_unique<ForInIterator>(prototype, m_filter);
    m_prototype->includePrototype = true;
    // The whole chain compares with the first object, so a prototype's prototype receives the same
    // m_start.
    m_prototype->m_start = m_start ? m_start : m_object;
  }
  if (m_prototype->Next(name)) return true;
  m_prototype.reset();
  return false;
}

void F_JS_ForInIterator(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  const uint32_t kind = argc > 0 ? args[0].Kind() : VALUE_UNDEFINED;
  // No iterator is made here, and the delete routine accepts this undefined in silence. The
  // get-next routine does not, so a loop must test for it first.
  if (kind == VALUE_UNDEFINED || kind == VALUE_NULL) return SetUndefined(&result);
  // A primitive is iterated as its wrapper, which only the iterator holds: the collector runs
  // between script runs, never inside the loop.
  ScriptValue object{};
  object.kind = VALUE_UNDEFINED;
  if (F_JS_ToObject(&object, &args[0]) != 0 || object.Kind() != VALUE_OBJECT || object.obj == nullptr) {
    JS_ThrowTypeError("Cannot convert argument of for-in loop to an object");
    return;
  }
  auto iterator = std::make_unique<ForInIterator>(object.obj, kAttrEnumerable);
  iterator->includePrototype = true;
  std::vector<std::unique_ptr<ForInIterator>>& iterators = Iterators();
  // Takes the first emptied entry, or adds one at the end. With entries 0 and 2 in use, the new
  // iterator goes into entry 1 and the script value holds 2.
  size_t position = 0;
  while (position < iterators.size() && iterators[position]) ++position;
  if (position == iterators.size()) iterators.emplace_back();
  iterators[position] = std::move(iterator);
  ScriptValue_Free(&result);
  result.i64 = static_cast<int64_t>(position) + 1;
  result.flags = 0;
  result.kind = VALUE_ITERATOR;
}

void F_JS_ForInIteratorGetNext(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  ForInIterator* const iterator = argc > 0 ? IteratorOf(&args[0]) : nullptr;
  if (iterator == nullptr) {
    VM_RuntimeError("%s", kStackMessage);
    return SetUndefined(&result);
  }
  // Names are strings, so undefined can only mean that the enumeration is over.
  if (!iterator->Next(&result)) SetUndefined(&result);
}

void F_JS_ForInIteratorDelete(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc > 0 && args[0].Kind() == VALUE_UNDEFINED) return;
  ForInIterator* const iterator = argc > 0 ? IteratorOf(&args[0]) : nullptr;
  if (iterator == nullptr) {
    VM_RuntimeError("%s", kStackMessage);
    return;
  }
  // The entry is emptied, not erased: erasing would shift the later ones, and the numbers held by
  // other running loops would point at the wrong iterators.
  Iterators()[static_cast<size_t>(args[0].i64 - 1)].reset();
}
