#pragma once
// Script objects: every object that script code holds variables in (instances, the global
// object, interpreter frames, object-model objects) is a QXObjectBase whose numbered slots
// compiled code reaches through the one virtual accessor GetSlot. Slots live in an array made
// with the object or in a slot map of cells from the global ValuePool. Live objects are
// registered in GCObjectTable; plain objects are recycled through a free list. Main thread
// only; nothing here is locked.
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Platform/Hash.h"

class CVariableList;

// The abstract root of script objects: a destructor and the slot accessor, in this order.
class CInstanceBase {
 public:
  virtual ~CInstanceBase() = default;
  // The address of the value of variable slot `index`.
  virtual ScriptValue* GetSlot(int index) = 0;
};

enum ScriptObjectKind : int32_t {
  OBJECT_PLAIN = 0,
  OBJECT_INSTANCE = 1,  // a CInstance
  OBJECT_ACCESSOR = 2,  // an accessor pair: slot 0 the getter, slot 1 the setter
  OBJECT_KIND_COUNT
};
inline constexpr const char* kScriptObjectKindNames[] = {"object", "instance", "accessor"};
static_assert(sizeof(kScriptObjectKindNames) / sizeof(kScriptObjectKindNames[0]) == OBJECT_KIND_COUNT);

// The slot map: slot index to a value cell of the ValuePool.
using SlotMap = CHashMap<int32_t, ScriptValue*>;

class QXObjectBase : public CInstanceBase {
 public:
  // A slot map starts with this many entries (threshold 6).
  static constexpr int32_t kSlotMapInitialSize = 8;

  // slotCount slots (capacity the same), no slot array, no slot map, kind plain, not
  // registered. In object-model mode the object gets an empty property map.
  QXObjectBase(int slotCount, uint32_t defaultSlotKind);
  // Frees every slot-map value (cells back to the pool) and the map, every slot-array value and
  // the array, and the property map. Deregistration is the caller's or subclass's duty.
  ~QXObjectBase() override;
  QXObjectBase(const QXObjectBase&) = delete;
  // Records come from the engine allocator's 64-byte pool: packed together and line-aligned,
  // not scattered among their property maps on the system heap, which the collector's walks
  // over many objects feel as a cache and TLB miss each.
  static void* operator new(size_t size);
  static void operator delete(void* p);
  QXObjectBase& operator=(const QXObjectBase&) = delete;

  // The value of slot `index`: with a slot array, element index (0 <= index < capacity is the
  // caller's promise); otherwise the slot map's cell, made unset (default slot kind) on first
  // use. The address stays the same until the object is recycled or destroyed. No script object
  // overrides it, so a call through a script object's own type is a direct one.
  ScriptValue* GetSlot(int index) final { return GetSlotDirect(index); }
  // The same, without the virtual call. Compiled code reads a slot this way at nearly every
  // step of its work: the array's element or the map's cell is found in line, and only a cell
  // made on first use (and the map made with the first) out of line.
  ScriptValue* GetSlotDirect(int index) {
    if (m_slots != nullptr) {
      assert(index >= 0 && index < m_slotCapacity);
      return &m_slots[index];
    }
    if (m_slotMap != nullptr) {
      const int32_t entry = m_slotMap->Find(index);
      if (entry >= 0) return m_slotMap->EntryAt(entry).value;
    }
    return MappedSlot(index);
  }

  // A plain object with slotCount slots of kind defaultSlotKind: a recycled one when the free
  // list has one, else a new one; with withArray its slots are an array. Registered.
  static QXObjectBase* Acquire(int slotCount, uint32_t defaultSlotKind, bool withArray);
  // The collector's disposal of an unreachable object: deregisters it; an instance or accessor
  // pair is deleted, a plain object is emptied and goes on the free list with its slot array.
  static void Recycle(QXObjectBase* object);
  // Recycle and Acquire of the same plain object for an owner that would hand it back and take
  // another at once, in two halves that leave it registered and off the free list: EmptyForReuse
  // empties it as Recycle does (false, nothing done, for an object that is not plain or has no
  // slot array); Renew then makes it again as Acquire makes a recycled one. While emptied it
  // holds nothing and must be kept from the collector (a root) or renewed before one runs.
  static bool EmptyForReuse(QXObjectBase* object);
  static void Renew(QXObjectBase* object, int slotCount, uint32_t defaultSlotKind);
  // The collector's sweep: Recycle of every registered object, instances excepted, whose byte
  // of marks (length bytes, by registry index) is 0.
  static void RecycleUnmarked(const uint8_t* marks, int length);
  // Deletes every object on the free list (end of a run).
  static void DeleteFreeList();
  static int32_t FreeListLength();

  // The collector's visit: once per pass (g_CollectorPass), sets marks[registry index] when it
  // lies below length, then visits every object held by the slot map, the property map (keys,
  // then values) and the slot array, and what those hold, through a stack of its own (any depth
  // of nesting; a visit reached during another one is scanned by the outermost).
  void Mark(uint8_t* marks, int length);
  // Between these two, Mark only queues the object: the collector hands over all its roots
  // first, and EndMarkBatch's walk then follows their chains side by side, not one at a time.
  static void BeginMarkBatch();
  static void EndMarkBatch(uint8_t* marks, int length);

  // Storage for a named property: the numbered slot when the name is a global variable (for the
  // global object) or an instance variable (for others) below the slot count, else the property
  // map's node of that name, made (real 0) when absent.
  ScriptValue* FindOrAddProperty(const char* name);
  // False only when the "[[Extensible]]" property reads as a number equal to 0.
  bool IsExtensible();

  // Property setters: nothing when the object is not extensible; otherwise the property's old
  // contents are freed, the new value stored and its flags word set to `attributes`.
  void SetPropertyObject(const char* name, QXObjectBase* object, uint32_t attributes);
  void SetPropertyBool(const char* name, bool value, uint32_t attributes);
  void SetPropertyInt(const char* name, int32_t value, uint32_t attributes);
  void SetPropertyReal(const char* name, double value, uint32_t attributes);
  void SetPropertyString(const char* name, const char* text, uint32_t attributes);
  void SetPropertyPointer(const char* name, void* pointer, uint32_t attributes);
  void SetPropertyNull(const char* name, uint32_t attributes);
  // A counted copy of value; only a string or array held before is released, any other kind
  // is overwritten.
  void SetProperty(const char* name, const ScriptValue* value, uint32_t attributes);

  // Element stores of the object model: grows the slot array to `capacity` values (the new
  // ones unset); false when the object has no slot array or the size does not fit 32 bits.
  bool ReserveSlots(int32_t capacity);
  void SetSlotCount(int32_t count) { m_slotCount = count; }

  // Registers the object in GCObjectTable (instances do this from their constructor).
  void Register();
  // Removes the object from GCObjectTable when it is registered.
  void Unregister();

  ScriptValue* SlotArray() const { return m_slots; }
  int32_t SlotCount() const { return m_slotCount; }
  int32_t SlotCapacity() const { return m_slotCapacity; }
  // Whoever asks for the map may fill it: the collector then reads it (see m_propertiesReached).
  CVariableList* PropertyMap() const {
    m_propertiesReached = true;
    return m_properties;
  }
  uint32_t PassStamp() const { return m_passStamp; }
  int32_t RegistryIndex() const { return m_registryIndex; }
  ScriptObjectKind Kind() const { return static_cast<ScriptObjectKind>(m_kind); }
  uint32_t DefaultSlotKind() const { return m_defaultSlotKind; }
  SlotMap* GetSlotMap() const { return m_slotMap; }
  QXObjectBase* OuterScope() const { return m_outer; }
  void SetOuterScope(QXObjectBase* outer) { m_outer = outer; }

 protected:
  void SetKind(ScriptObjectKind kind) { m_kind = static_cast<uint8_t>(kind); }
  // Allocates a slot array of `capacity` values, each of kind `kind` with payload 0.
  static ScriptValue* NewSlotArray(int32_t capacity, uint32_t kind);

  // The record is one cache line, and holds everything the collector reads of an object whose
  // property map is surely empty, marking it or recycling it. Records lie side by side in the
  // allocator's 64-byte pool, so a walk over many of them reads whole lines of records; the
  // free list is a table of its own rather than a link in each record.
  ScriptValue* m_slots = nullptr;         // capacity values, or null when slots are mapped
  SlotMap* m_slotMap = nullptr;           // made on first use when there is no slot array
  QXObjectBase* m_outer = nullptr;        // next object of the scope chain
  CVariableList* m_properties = nullptr;  // name-keyed properties (object-model mode)
  int32_t m_slotCount = 0;
  int32_t m_slotCapacity = 0;                // values the slot array holds; only grows
  uint32_t m_passStamp = 0;                  // last collector pass that marked the object
  int32_t m_registryIndex = -1;              // index in GCObjectTable, -1 while not registered
  uint32_t m_defaultSlotKind = VALUE_UNSET;  // kind word of slots made later
  uint8_t m_kind = OBJECT_PLAIN;
  // False while the property map is surely empty: nothing has asked for it since it was made or
  // emptied. The map is a block of its own, so this spares the collector a cache miss an object.
  mutable bool m_propertiesReached = false;

 private:
  // Marks and scans every queued object and what it holds, until none is left.
  static void DrainMarkStack(uint8_t* marks, int length);
  // Visits the objects the slots and properties hold (Mark's scan of one object).
  void MarkChildren(uint8_t* marks, int length);
  // Frees the slot-map values and the map; cells go back to the pool (only cells of the pool's
  // own chunks when `checkOwner`).
  void FreeSlotMap(bool checkOwner);
  void FreeSlotArrayValues();
  // Recycle's emptying of a plain object: values released, no slot map, properties and outer
  // scope gone.
  void Empty();
  // Acquire's making again of a recycled object: slotCount slots of defaultSlotKind.
  void Refill(int slotCount, uint32_t defaultSlotKind);
  // The slot map's cell of `index`, the map made and the cell taken from the pool when absent.
  ScriptValue* MappedSlot(int index);
};

// The object of a new object value (ScriptValue_NewObject): a registered plain object with the
// game's instance-variable slot count, its slots unset and mapped.
QXObjectBase* ScriptObject_NewForValue();
// The slot count of the objects that ScriptObject_NewForValue makes; set by the loader from the
// game's instance-variable count (0 until then).
void ScriptObject_SetNewObjectSlotCount(int slotCount);
// Calls the object's "toString" property when it is callable; true when it was called, with its
// result in out (which the caller frees).
bool ScriptObject_CallToString(QXObjectBase* object, ScriptValue* out);

// Marks the object a value holds (kind 6 object or 11 accessor, non-null).
void ScriptValue_Mark(const ScriptValue* value, uint8_t* marks, int length);

// The number of the collector's current pass; the collector raises it before marking.
extern uint32_t g_CollectorPass;

// The cells of slot maps: a LIFO free list over chunks of 65535 16-byte cells that is grown one
// chunk at a time and never shrinks.
class ValuePool {
 public:
  static constexpr int32_t kCellsPerChunk = 65535;
  // Bytes of a chunk after its link: 65536 cells' worth, so that 65535 cells fit after the
  // first 16-byte boundary.
  static constexpr int64_t kChunkBytes = 0x100010;

  constexpr ValuePool() = default;
  ~ValuePool();
  ValuePool(const ValuePool&) = delete;
  ValuePool& operator=(const ValuePool&) = delete;

  // A cell (its contents are for the caller to set); grows the pool by a chunk when empty.
  ScriptValue* Take();
  // Puts a cell back on the free list.
  void Give(ScriptValue* cell);
  // True when the cell lies in one of this pool's chunks (walks the chunk list).
  bool Owns(const ScriptValue* cell) const;

  int32_t FreeCount() const { return m_freeCount; }
  int32_t InUseCount() const { return m_inUseCount; }
  int32_t ChunkCount() const;

 private:
  struct Chunk {
    Chunk* link;  // the chunk made before this one
  };
  static ScriptValue* FirstCell(Chunk* chunk);
  void AddChunk();

  Chunk* m_chunks = nullptr;
  ScriptValue* m_free = nullptr;  // a free cell keeps the next free cell in its payload
  int32_t m_freeCount = 0;
  int32_t m_inUseCount = 0;
};
extern ValuePool g_ValuePool;

// The table of live script objects. An object keeps its entry for life, so its registry index
// names it; freed entries are reused first.
class GCObjectTable {
 public:
  static constexpr int32_t kInitialCapacity = 128;

  constexpr GCObjectTable() = default;

  // Stores the object in the first free entry at or after the last index (wrapping), growing
  // the table by half when full; returns the entry index.
  int32_t Add(QXObjectBase* object);
  // Empties the entry; it becomes the last index so that it is reused first.
  void Remove(int32_t index) {
    assert(index >= 0 && index < static_cast<int32_t>(m_slots.size()) && m_slots[index] != nullptr);
    m_slots[index] = nullptr;
    --m_count;
    m_lastIndex = index;
  }
  // Makes the entries of the current capacity (all empty when nothing is registered yet).
  void Reserve();

  QXObjectBase* At(int32_t index) const {
    return index >= 0 && index < static_cast<int32_t>(m_slots.size()) ? m_slots[index] : nullptr;
  }
  // The entries themselves, EntryCount() of them (the capacity once the first Add or Reserve
  // has run, none before); Add may move them, Remove does not.
  QXObjectBase* const* Entries() const { return m_slots.data(); }
  int32_t EntryCount() const { return static_cast<int32_t>(m_slots.size()); }
  int32_t Capacity() const { return m_capacity; }
  int32_t Count() const { return m_count; }
  int32_t LastIndex() const { return m_lastIndex; }

 private:
  std::vector<QXObjectBase*> m_slots;  // sized to capacity on first use
  int32_t m_capacity = kInitialCapacity;
  int32_t m_count = 0;
  int32_t m_lastIndex = 0;
};
extern GCObjectTable& g_GCObjectTable;

// The start-up step of the object table: its first 128 entries.
void GCObjectTable_Startup();
