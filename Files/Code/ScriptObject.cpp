#include "Files/Code/ScriptObject.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Files/Code/Variable.h"
#include "Files/Code/VariableList.h"
#include "Files/javascript/ObjectModel.h"
#include "Platform/MemoryManager.h"

uint32_t g_CollectorPass = 0;
constinit ValuePool g_ValuePool;
namespace {
// Holds the table without ever destroying it: objects still registered when the process ends
// (a headless run exits from inside its room's creation code) stay reachable through it to the
// end, instead of the table's storage being freed under them by the exit's static destructors.
union ProcessTable {
  constexpr ProcessTable() : table() {}
  ~ProcessTable() {}
  GCObjectTable table;
};
constinit ProcessTable g_processTable;
}  // namespace
constinit GCObjectTable& g_GCObjectTable = g_processTable.table;

namespace {

// Recycled plain objects, the newest last. Made on first use and never destroyed: objects may
// be recycled during exit.
std::vector<QXObjectBase*>& FreeObjects() {
  static auto* const objects = new std::vector<QXObjectBase*>();
  return *objects;
}
int s_newObjectSlotCount = 0;

constexpr uintptr_t kCellAlignment = 16;
constexpr size_t kLineBytes = 64;
#if defined(ENGINE_ASAN) || defined(__SANITIZE_ADDRESS__)
constexpr bool kUseSanitizerHeap = true;
#else
constexpr bool kUseSanitizerHeap = false;
#endif

// ScriptValue_FreeToUndefined of count values, with the call made only for the kinds that hold
// something; true when one of them released what it held.
bool EmptyValues(ScriptValue* values, int32_t count) {
  bool released = false;
  for (int32_t i = 0; i < count; ++i) {
    ScriptValue& value = values[i];
    if (ScriptValue_IsReleasingKind(value.Kind())) {
      ScriptValue_Free(&value);
      released = true;
    }
    value.i64 = 0;
    value.flags = 0;
    value.kind = VALUE_UNDEFINED;
  }
  return released;
}

bool IsGlobalObject(const QXObjectBase* object) { return object != nullptr && object == Variable_GlobalObject(); }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ValuePool

ValuePool::~ValuePool() {
  // Cells still in use belong to objects that outlive the pool (the process is ending); their
  // chunks stay.
  if (m_inUseCount != 0) return;
  while (m_chunks != nullptr) {
    Chunk* const older = m_chunks->link;
    MEM_FREE(m_chunks);
    m_chunks = older;
  }
  m_free = nullptr;
  m_freeCount = 0;
}

ScriptValue* ValuePool::FirstCell(Chunk* chunk) {
  const uintptr_t afterLink = reinterpret_cast<uintptr_t>(chunk) + sizeof(Chunk);
  return reinterpret_cast<ScriptValue*>((afterLink + kCellAlignment - 1) & ~(kCellAlignment - 1));
}

void ValuePool::AddChunk() {
  Chunk* const chunk = static_cast<Chunk*>(MEM_ALLOC(static_cast<int64_t>(sizeof(Chunk)) + kChunkBytes));
  std::memset(reinterpret_cast<uint8_t*>(chunk) + sizeof(Chunk), 0x78, kChunkBytes);
  chunk->link = m_chunks;
  m_chunks = chunk;
  // Threaded so that the cells are handed out in address order.
  ScriptValue* const cells = FirstCell(chunk);
  for (int32_t i = kCellsPerChunk - 1; i >= 0; --i) {
    cells[i].ptr = m_free;
    m_free = &cells[i];
  }
  m_freeCount += kCellsPerChunk;
}

ScriptValue* ValuePool::Take() {
  if (m_free == nullptr) AddChunk();
  ScriptValue* const cell = m_free;
  m_free = static_cast<ScriptValue*>(cell->ptr);
  --m_freeCount;
  ++m_inUseCount;
  return cell;
}

void ValuePool::Give(ScriptValue* cell) {
  cell->ptr = m_free;
  m_free = cell;
  ++m_freeCount;
  --m_inUseCount;
}

bool ValuePool::Owns(const ScriptValue* cell) const {
  for (Chunk* chunk = m_chunks; chunk != nullptr; chunk = chunk->link) {
    const ScriptValue* const first = FirstCell(chunk);
    if (cell >= first && cell < first + kCellsPerChunk) return true;
  }
  return false;
}

int32_t ValuePool::ChunkCount() const {
  int32_t count = 0;
  for (Chunk* chunk = m_chunks; chunk != nullptr; chunk = chunk->link) ++count;
  return count;
}

// ---------------------------------------------------------------------------------------------
// GCObjectTable

void GCObjectTable::Reserve() {
  if (static_cast<int32_t>(m_slots.size()) < m_capacity) m_slots.resize(m_capacity, nullptr);
}

int32_t GCObjectTable::Add(QXObjectBase* object) {
  if (m_count >= m_capacity) m_capacity = m_capacity * 3 / 2;
  Reserve();
  int32_t index = m_lastIndex;
  for (int32_t scanned = 0; scanned < m_capacity; ++scanned, ++index) {
    if (index >= m_capacity) index = 0;
    if (m_slots[index] == nullptr) {
      m_slots[index] = object;
      ++m_count;
      m_lastIndex = index;
      return index;
    }
  }
  assert(false && "a table below capacity has a free entry");
  return -1;
}

void GCObjectTable_Startup() { g_GCObjectTable.Reserve(); }

// ---------------------------------------------------------------------------------------------
// QXObjectBase

QXObjectBase::QXObjectBase(int slotCount, uint32_t defaultSlotKind)
    : m_slotCount(slotCount), m_slotCapacity(slotCount), m_defaultSlotKind(defaultSlotKind) {
  if (g_ObjectModelMode) m_properties = new CVariableList();
}

QXObjectBase::~QXObjectBase() {
  FreeSlotMap(false);
  FreeSlotArrayValues();
  MEM_FREE(m_slots);
  m_slots = nullptr;
  delete m_properties;
  m_properties = nullptr;
  m_slotCount = 0;
}

void* QXObjectBase::operator new(size_t size) {
  static_assert(sizeof(QXObjectBase) == kLineBytes, "the record is one pool cell and one line");
  // Under AddressSanitizer every record is a heap block of its own, so a stale pointer is caught.
  if (kUseSanitizerHeap) return ::operator new(size);
  return MemoryManager::Allocate(static_cast<int64_t>(size), __FILE__, __LINE__, false);
}

void QXObjectBase::operator delete(void* p) {
  if (kUseSanitizerHeap) {
    ::operator delete(p);
    return;
  }
  MEM_FREE(p);
}

ScriptValue* QXObjectBase::NewSlotArray(int32_t capacity, uint32_t kind) {
  if (capacity <= 0) return nullptr;
  ScriptValue* const slots =
      static_cast<ScriptValue*>(MEM_ALLOC_CLEAR(static_cast<int64_t>(sizeof(ScriptValue)) * capacity));
  for (int32_t i = 0; i < capacity; ++i) slots[i].kind = kind;
  return slots;
}

void QXObjectBase::FreeSlotMap(bool checkOwner) {
  if (m_slotMap == nullptr) return;
  int32_t cursor = 0;
  while (ScriptValue** const entry = m_slotMap->Next(&cursor, nullptr)) {
    ScriptValue* const cell = *entry;
    ScriptValue_FreeToUndefined(cell);
    if (!checkOwner || g_ValuePool.Owns(cell)) g_ValuePool.Give(cell);
  }
  delete m_slotMap;
  m_slotMap = nullptr;
}

void QXObjectBase::FreeSlotArrayValues() {
  if (m_slots == nullptr) return;
  EmptyValues(m_slots, m_slotCapacity);
}

ScriptValue* QXObjectBase::MappedSlot(int index) {
  if (m_slotMap == nullptr) m_slotMap = new SlotMap(kSlotMapInitialSize);
  const int32_t entry = m_slotMap->Find(index);
  if (entry >= 0) return m_slotMap->EntryAt(entry).value;
  ScriptValue* const cell = g_ValuePool.Take();
  cell->i64 = 0;
  cell->flags = 0;
  cell->kind = m_defaultSlotKind;
  m_slotMap->Insert(index, cell);
  return cell;
}

QXObjectBase* QXObjectBase::Acquire(int slotCount, uint32_t defaultSlotKind, bool withArray) {
  std::vector<QXObjectBase*>& freeObjects = FreeObjects();
  QXObjectBase* object = nullptr;
  if (!freeObjects.empty()) {
    object = freeObjects.back();
    freeObjects.pop_back();
    object->Refill(slotCount, defaultSlotKind);
  } else {
    object = new QXObjectBase(slotCount, defaultSlotKind);
  }
  // The array holds the whole capacity, which a recycled object may keep above slotCount.
  if (withArray && object->m_slots == nullptr) {
    object->m_slots = NewSlotArray(object->m_slotCapacity, defaultSlotKind);
  }
  object->Register();
  return object;
}

void QXObjectBase::Refill(int slotCount, uint32_t defaultSlotKind) {
  if (m_slotCapacity < slotCount) {
    // A kept slot array always grows with the capacity, also when this caller asks for no
    // array: GetSlot indexes whatever array the object has.
    if (m_slots != nullptr) {
      const int32_t oldCapacity = m_slotCapacity;
      MemoryManager::Resize(&m_slots, static_cast<int64_t>(sizeof(ScriptValue)) * slotCount, __FILE__, __LINE__);
      for (int32_t i = oldCapacity; i < slotCount; ++i) m_slots[i].kind = VALUE_UNDEFINED;
    }
    m_slotCapacity = slotCount;
  }
  m_slotCount = slotCount;
  m_defaultSlotKind = defaultSlotKind;
  if (defaultSlotKind != VALUE_UNDEFINED && m_slots != nullptr) {
    for (int32_t i = 0; i < slotCount; ++i) m_slots[i].kind = defaultSlotKind;
  }
}

bool QXObjectBase::EmptyForReuse(QXObjectBase* object) {
  if (object->m_kind != OBJECT_PLAIN || object->m_slots == nullptr) return false;
  // As in Recycle: the record comes out again at the same address.
  CVariableList::NoteValueWrite();
  object->Empty();
  return true;
}

void QXObjectBase::Renew(QXObjectBase* object, int slotCount, uint32_t defaultSlotKind) {
  object->Refill(slotCount, defaultSlotKind);
}

bool QXObjectBase::ReserveSlots(int32_t capacity) {
  if (m_slots == nullptr) return false;
  if (capacity <= m_slotCapacity) return true;
  if (static_cast<int64_t>(capacity) * static_cast<int64_t>(sizeof(ScriptValue)) > INT32_MAX) return false;
  MemoryManager::Resize(&m_slots, static_cast<int64_t>(sizeof(ScriptValue)) * capacity, __FILE__, __LINE__);
  for (int32_t i = m_slotCapacity; i < capacity; ++i) {
    m_slots[i].i64 = 0;
    m_slots[i].flags = 0;
    m_slots[i].kind = VALUE_UNSET;
  }
  m_slotCapacity = capacity;
  return true;
}

void QXObjectBase::Recycle(QXObjectBase* object) {
  // A record taken back comes out again at the same address: nothing remembered under the write
  // stamp may take a new object for the old one.
  CVariableList::NoteValueWrite();
  object->Unregister();
  if (object->m_kind != OBJECT_PLAIN) {
    delete object;
    return;
  }
  object->Empty();
  FreeObjects().push_back(object);
}

void QXObjectBase::Empty() {
  FreeSlotArrayValues();
  if (m_slotMap != nullptr) FreeSlotMap(true);
  if (m_propertiesReached && m_properties != nullptr && m_properties->Count() > 0) m_properties->Clear();
  m_propertiesReached = false;
  m_outer = nullptr;
}

void QXObjectBase::RecycleUnmarked(const uint8_t* marks, int length) {
  CVariableList::NoteValueWrite();  // as in Recycle
  std::vector<QXObjectBase*>& freeObjects = FreeObjects();
  // Records are fetched this many entries before the sweep reaches them, their slot arrays
  // (whose addresses the records hold) half as far ahead.
  constexpr int32_t kAhead = 64;
  // Only a call that may run other code (Recycle's deletes, a value's release) can move or
  // grow the table: the bounds are read again after one.
  int32_t end = std::min(length, g_GCObjectTable.EntryCount());
  QXObjectBase* const* entries = g_GCObjectTable.Entries();
  constexpr uint64_t kAllMarked = 0x0101010101010101u;
  for (int32_t i = 0; i < end; ++i) {
    // Reachable objects come in runs: eight marked entries at once are passed over with one read.
    if ((i & 7) == 0 && i + 8 <= end) {
      uint64_t eight;
      std::memcpy(&eight, marks + i, sizeof eight);
      if (eight == kAllMarked) {
        i += 7;
        continue;
      }
    }
    if (i + kAhead < end && marks[i + kAhead] == 0) {
      if (const QXObjectBase* const later = entries[i + kAhead]) __builtin_prefetch(later);
    }
    if (i + kAhead / 2 < end && marks[i + kAhead / 2] == 0) {
      const QXObjectBase* const later = entries[i + kAhead / 2];
      if (later != nullptr && later->m_slots != nullptr) __builtin_prefetch(later->m_slots);
    }
    if (marks[i]) continue;
    QXObjectBase* const object = entries[i];
    // Instances belong to their rooms, which delete them; the sweep leaves them alone.
    if (object == nullptr || object->m_kind == OBJECT_INSTANCE) continue;
    if (object->m_kind != OBJECT_PLAIN || object->m_slotMap != nullptr || object->m_propertiesReached) {
      Recycle(object);
      end = std::min(length, g_GCObjectTable.EntryCount());
      entries = g_GCObjectTable.Entries();
      continue;
    }
    // A plain object whose slots are an array alone, the usual case: Recycle's steps, here.
    g_GCObjectTable.Remove(i);
    object->m_registryIndex = -1;
    if (object->m_slots != nullptr && EmptyValues(object->m_slots, object->m_slotCapacity)) {
      end = std::min(length, g_GCObjectTable.EntryCount());
      entries = g_GCObjectTable.Entries();
    }
    object->m_outer = nullptr;
    freeObjects.push_back(object);
  }
}

void QXObjectBase::DeleteFreeList() {
  std::vector<QXObjectBase*>& freeObjects = FreeObjects();
  while (!freeObjects.empty()) {
    QXObjectBase* const object = freeObjects.back();
    freeObjects.pop_back();
    delete object;
  }
}

int32_t QXObjectBase::FreeListLength() { return static_cast<int32_t>(FreeObjects().size()); }

void QXObjectBase::Register() { m_registryIndex = g_GCObjectTable.Add(this); }

void QXObjectBase::Unregister() {
  if (m_registryIndex < 0) return;
  g_GCObjectTable.Remove(m_registryIndex);
  m_registryIndex = -1;
}

namespace {

// Objects marked but not yet scanned: the first g_markCount entries of g_markStack, which only
// grows. A chain of objects is walked through this stack instead of the native one, so no depth
// of nesting can overflow it.
std::vector<QXObjectBase*> g_markStack;
size_t g_markCount = 0;
bool g_marking = false;

void PushMark(QXObjectBase* object) {
  if (g_markCount == g_markStack.size()) g_markStack.resize(std::max<size_t>(256, g_markStack.size() * 2));
  g_markStack[g_markCount++] = object;
}

bool HoldsObject(const ScriptValue& value) {
  const uint32_t kind = value.Kind();
  return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value.obj != nullptr;
}

}  // namespace

void QXObjectBase::Mark(uint8_t* marks, int length) {
  PushMark(this);
  // Reached from a scan below, or handed over as a root of a batch: the outermost call scans it.
  if (g_marking) return;
  g_marking = true;
  DrainMarkStack(marks, length);
  g_marking = false;
}

void QXObjectBase::BeginMarkBatch() { g_marking = true; }

void QXObjectBase::EndMarkBatch(uint8_t* marks, int length) {
  DrainMarkStack(marks, length);
  g_marking = false;
}

void QXObjectBase::DrainMarkStack(uint8_t* marks, int length) {
  // Objects lie apart in memory and a chain of them is a chain of cache misses. Between the
  // stack and the scan sit two small rings: an object taken from the stack is fetched and waits
  // in the first; then, stamped and marked, its slot array is fetched and it waits in the second.
  // Several chains are so walked at once, their misses overlapping.
  // Four chains at a time: more interleaved walks measured slower, their streams of lines
  // defeating the hardware's own fetching ahead.
  constexpr int kRing = 4;
  constexpr int kMask = kRing - 1;
  QXObjectBase* fetched[kRing];
  QXObjectBase* stamped[kRing];
  int fetchedHead = 0, fetchedCount = 0, stampedHead = 0, stampedCount = 0;
  const uint32_t pass = g_CollectorPass;
  // The stack's top is kept here, and handed back to the globals when a slower scan or a growth
  // of the stack needs them: the mark byte stores could alias them and force them reloaded.
  QXObjectBase** items = g_markStack.data();
  size_t top = g_markCount;
  size_t room = g_markStack.size();
  for (;;) {
    while (fetchedCount < kRing && top > 0) {
      QXObjectBase* const object = items[--top];
      // The record's first line holds all the walk reads of it.
      __builtin_prefetch(object);
      fetched[(fetchedHead + fetchedCount++) & kMask] = object;
    }
    if (fetchedCount > 0 && stampedCount < kRing) {
      QXObjectBase* const object = fetched[fetchedHead];
      fetchedHead = (fetchedHead + 1) & kMask;
      --fetchedCount;
      if (object->m_passStamp >= pass) continue;  // met before in this pass
      object->m_passStamp = pass;
      const int32_t at = object->m_registryIndex;
      if (at >= 0 && at < length) marks[at] = 1;
      if (object->m_slots != nullptr) __builtin_prefetch(object->m_slots);
      stamped[(stampedHead + stampedCount++) & kMask] = object;
      continue;
    }
    // Nothing left to fetch or no room to stamp: the oldest stamped object is scanned, which
    // queues what it holds on the stack. With none stamped, the stack and both rings are empty.
    if (stampedCount == 0) break;
    QXObjectBase* const object = stamped[stampedHead];
    stampedHead = (stampedHead + 1) & kMask;
    --stampedCount;
    if (object->m_slotMap != nullptr || object->m_propertiesReached) {
      g_markCount = top;
      object->MarkChildren(marks, length);
      items = g_markStack.data();
      top = g_markCount;
      room = g_markStack.size();
      continue;
    }
    // Slots in an array alone, the usual case: scanned here.
    const ScriptValue* const slots = object->m_slots;
    const int32_t count = slots != nullptr ? object->m_slotCount : 0;
    for (int32_t i = 0; i < count; ++i) {
      if (!HoldsObject(slots[i])) continue;
      if (top == room) {
        g_markCount = top;
        PushMark(slots[i].obj);
        items = g_markStack.data();
        top = g_markCount;
        room = g_markStack.size();
      } else {
        items[top++] = slots[i].obj;
      }
    }
  }
  g_markCount = top;
}

void QXObjectBase::MarkChildren(uint8_t* marks, int length) {
  // A held object is only queued here: Mark's loop fetches, stamps and scans it.
  const auto reach = [](const ScriptValue* value) {
    if (HoldsObject(*value)) PushMark(value->obj);
  };
  if (m_slotMap != nullptr) {
    int32_t cursor = 0;
    while (ScriptValue** const entry = m_slotMap->Next(&cursor, nullptr)) reach(*entry);
  }
  // Every object of the object model has a property map, most of them empty: no bucket walk
  // then, and no look at the map at all while nothing has asked for it.
  if (m_propertiesReached && m_properties != nullptr && m_properties->Count() > 0) {
    for (int bucket = 0; bucket < CVariableList::kBucketCount; ++bucket) {
      for (CVariableNode* node = m_properties->BucketHead(bucket); node != nullptr; node = node->chain) {
        reach(&node->key);
        reach(&node->value);
      }
    }
  }
  if (m_slots != nullptr) {
    for (int32_t i = 0; i < m_slotCount; ++i) reach(&m_slots[i]);
  }
}

void ScriptValue_Mark(const ScriptValue* value, uint8_t* marks, int length) {
  const uint32_t kind = value->Kind();
  if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj != nullptr) value->obj->Mark(marks, length);
}

// ---------------------------------------------------------------------------------------------
// Named properties

ScriptValue* QXObjectBase::FindOrAddProperty(const char* name) {
  // The caller writes where this points.
  CVariableList::NoteValueWrite();
  const int index = IsGlobalObject(this) ? Code_Variable_FindGlobal(name) : Code_Variable_FindInstance(name);
  if (index >= 0 && index < m_slotCount) return GetSlotDirect(index);
  // Objects made outside object-model mode have no property map yet.
  if (m_properties == nullptr) m_properties = new CVariableList();
  m_propertiesReached = true;
  CVariableNode* node = m_properties->FindByName(name);
  if (node == nullptr) {
    node = CVariableList::NewNamedNode(name);
    m_properties->InsertNode(node);
  }
  return &node->value;
}

bool QXObjectBase::IsExtensible() {
  ScriptValue extensible;
  extensible.i64 = 0;
  extensible.flags = 0;
  extensible.kind = VALUE_UNSET;
  JS_GetProperty(this, &extensible, "[[Extensible]]");
  bool result = true;
  if (extensible.Kind() == VALUE_REAL || extensible.Kind() == VALUE_BOOL) result = extensible.real != 0.0;
  ScriptValue_Free(&extensible);
  return result;
}

namespace {

// The property's storage with its old contents freed, or null when the object takes no change.
ScriptValue* PrepareProperty(QXObjectBase* object, const char* name) {
  if (!object->IsExtensible()) return nullptr;
  ScriptValue* const value = object->FindOrAddProperty(name);
  ScriptValue_Free(value);
  value->i64 = 0;
  return value;
}

}  // namespace

void QXObjectBase::SetPropertyObject(const char* name, QXObjectBase* object, uint32_t attributes) {
  ScriptValue* const value = PrepareProperty(this, name);
  if (value == nullptr) return;
  value->obj = object;
  value->kind = VALUE_OBJECT;
  value->flags = attributes;
}

void QXObjectBase::SetPropertyBool(const char* name, bool flag, uint32_t attributes) {
  SetPropertyReal(name, flag ? 1.0 : 0.0, attributes);
}

void QXObjectBase::SetPropertyInt(const char* name, int32_t number, uint32_t attributes) {
  SetPropertyReal(name, static_cast<double>(number), attributes);
}

void QXObjectBase::SetPropertyReal(const char* name, double number, uint32_t attributes) {
  ScriptValue* const value = PrepareProperty(this, name);
  if (value == nullptr) return;
  value->real = number;
  value->kind = VALUE_REAL;
  value->flags = attributes;
}

void QXObjectBase::SetPropertyString(const char* name, const char* text, uint32_t attributes) {
  ScriptValue* const value = PrepareProperty(this, name);
  if (value == nullptr) return;
  ScriptValue_InitString(value, text);
  value->flags = attributes;
}

void QXObjectBase::SetPropertyPointer(const char* name, void* pointer, uint32_t attributes) {
  ScriptValue* const value = PrepareProperty(this, name);
  if (value == nullptr) return;
  value->ptr = pointer;
  value->kind = VALUE_PTR;
  value->flags = attributes;
}

void QXObjectBase::SetPropertyNull(const char* name, uint32_t attributes) {
  ScriptValue* const value = PrepareProperty(this, name);
  if (value == nullptr) return;
  value->kind = VALUE_NULL;
  value->flags = attributes;
}

void QXObjectBase::SetProperty(const char* name, const ScriptValue* source, uint32_t attributes) {
  if (!IsExtensible()) return;
  ScriptValue* const target = FindOrAddProperty(name);
  // The references are taken before anything is released: the source may live inside what
  // the target holds.
  const ScriptValue taken = ScriptValue_TakeReference(*source);
  const uint32_t kind = target->Kind();
  if (kind != VALUE_STRING && kind != VALUE_ARRAY) {
    // Any other kind is overwritten without being released.
    target->i64 = 0;
    target->flags = 0;
    target->kind = VALUE_UNDEFINED;
  }
  ScriptValue_Install(target, taken);
  target->flags = attributes;
}

// ---------------------------------------------------------------------------------------------
// Object values

QXObjectBase* ScriptObject_NewForValue() { return QXObjectBase::Acquire(s_newObjectSlotCount, VALUE_UNSET, false); }

void ScriptObject_SetNewObjectSlotCount(int slotCount) { s_newObjectSlotCount = slotCount; }

bool ScriptObject_CallToString(QXObjectBase* object, ScriptValue* out) {
  ScriptValue function;
  function.i64 = 0;
  function.flags = 0;
  function.kind = VALUE_UNSET;
  JS_GetProperty(object, &function, "toString");
  bool called = false;
  if (function.Kind() != VALUE_UNSET && JS_IsCallable(&function)) {
    called = JS_Call(object, out, &function, 0, nullptr) == 0;
  }
  ScriptValue_Free(&function);
  return called;
}
