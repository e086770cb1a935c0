/*
 * Keeps the handle tables that turn script indexes into containers, and the storage routines
 * containers share for growing, moving, copying and freeing cells. An index comes from Allocate,
 * resolves through Get and ends in Release, which passes the container to DsContainer_Destroy. An
 * array remembers the address of its owning cell, so the raw moves here repair that address
 * afterwards. Marked cells lead back to the tables, where DsNested_DestroyChild releases the child
 * they name.
 */
#include "Files/Support/DataStructuresHandles.h"

#include <cmath>
#include <cstring>
#include <memory>

#include "Files/Buffer/ValueCompare.h"
#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"
#include "Platform/MemoryManager.h"

DsHandleTable<CDS_Map> g_DsMapTable;
DsHandleTable<CDS_List> g_DsListTable;
DsHandleTable<CDS_Stack> g_DsStackTable;
DsHandleTable<CDS_Queue> g_DsQueueTable;
DsHandleTable<CDS_Grid> g_DsGridTable;
DsHandleTable<CDS_Priority> g_DsPriorityTable;

double g_DsEpsilon = 1e-8;
bool g_DsRuntimeChecks = true;

namespace {
// Without a slot no container can be made; the process cannot go on meaningfully.
[[noreturn]] void AbortNoSlots() {
  if (g_RunnerLog) g_RunnerLog->Output("DS: [handles] out of memory growing a handle table\n");
  std::abort();
}
}  // namespace

// Takes the first empty slot below count and grows the arrays only when there is none. The slot
// stays null until the caller fills it, so a second call before that would hand out the same
// index.
template <typename T>
int32_t DsHandleTable<T>::Allocate() {
  for (int32_t index = 0; index < count; ++index) {
    if (slots[index]) continue;
    ++generations[index];
    return index;
  }
  if (count >= capacity) {
    // From an empty table this gives 16 slots, then 32, then 48.
    const int32_t grown = count + kDsHandleGrowth;
    T** const resized = static_cast<T**>(
        MemoryManager::Reallocate(slots, static_cast<int64_t>(grown) * sizeof(T*), __FILE__, __LINE__));
    if (!resized) AbortNoSlots();
    slots = resized;
    auto* const counted = static_cast<uint32_t*>(
        MemoryManager::Reallocate(generations, static_cast<int64_t>(grown) * sizeof(uint32_t), __FILE__, __LINE__));
    if (!counted) AbortNoSlots();
    generations = counted;
    capacity = grown;
  }
  // Starting at 1 keeps 0 free to mean an index never handed out.
  generations[count] = 1;
  return count++;
}

// An index already free is ignored, but one handed out again would lose its new container. The
// generation stays as it is: Holds fails on the empty slot, and Allocate raises the number on
// reuse.
template <typename T>
void DsHandleTable<T>::Release(int32_t index) {
  T* const container = Get(index);
  if (!container) return;
  slots[index] = nullptr;
  DsContainer_Destroy(container);
}

// The template bodies live in this source file, so other sources can link only to the kinds
// instantiated here.
template struct DsHandleTable<CDS_Map>;
template struct DsHandleTable<CDS_List>;
template struct DsHandleTable<CDS_Stack>;
template struct DsHandleTable<CDS_Queue>;
template struct DsHandleTable<CDS_Grid>;
template struct DsHandleTable<CDS_Priority>;

bool DS_Exists(int32_t index, int32_t kind) {
  switch (kind) {
    case DS_TYPE_MAP:
      return g_DsMapTable.Get(index) != nullptr;
    case DS_TYPE_LIST:
      return g_DsListTable.Get(index) != nullptr;
    case DS_TYPE_STACK:
      return g_DsStackTable.Get(index) != nullptr;
    case DS_TYPE_QUEUE:
      return g_DsQueueTable.Get(index) != nullptr;
    case DS_TYPE_GRID:
      return g_DsGridTable.Get(index) != nullptr;
    case DS_TYPE_PRIORITY:
      return g_DsPriorityTable.Get(index) != nullptr;
    default:
      return false;
  }
}

void DS_SetPrecision(double x) { g_DsEpsilon = std::fabs(x); }

int DS_Compare(const ScriptValue& a, const ScriptValue& b) { return ScriptValue_Compare(a, b, g_DsEpsilon); }

void DsCell_CopyOut(ScriptValue* out, const ScriptValue& cell, bool clearMarks) {
  *out = cell;
  // Drops the top byte, where both nested marks sit: 0x80000000 becomes 0, a plain real. With the
  // mark left in, a container storing the copy would claim the child too.
  if (clearMarks) out->kind &= 0x00FFFFFFu;
}

namespace {

const char* KindName(DsType kind) { return (kind > 0 && kind < DS_TYPE_COUNT) ? kDsTypeNames[kind] : "?"; }

// An array owned by the cell that used to live at `oldAddress` follows it to `cell`. Addresses
// are compared as numbers: the old place may already be freed.
inline void FollowOwner(ScriptValue* cell, uintptr_t oldAddress) {
  if (cell->Kind() == VALUE_ARRAY && cell->arr && reinterpret_cast<uintptr_t>(cell->arr->owner) == oldAddress) {
    cell->arr->owner = cell;
  }
}

inline uintptr_t AddressOf(const ScriptValue* base, int64_t index) {
  return reinterpret_cast<uintptr_t>(base) + static_cast<uintptr_t>(index) * sizeof(ScriptValue);
}

}  // namespace

void DsCells_Move(ScriptValue* destination, ScriptValue* source, int64_t count) {
  if (count <= 0 || destination == source) return;
  // The ranges may overlap, as when cells shift by one place. Reference counts do not change, so
  // source cells outside the destination still show the moved bytes and must not be released.
  std::memmove(static_cast<void*>(destination), source, static_cast<size_t>(count) * sizeof(ScriptValue));
  for (int64_t i = 0; i < count; ++i) FollowOwner(destination + i, AddressOf(source, i));
}

void DsCells_Swap(ScriptValue* a, ScriptValue* b) {
  if (a == b) return;
  ScriptValue held;
  std::memcpy(static_cast<void*>(&held), a, sizeof held);
  std::memcpy(static_cast<void*>(a), b, sizeof held);
  std::memcpy(static_cast<void*>(b), &held, sizeof held);
  // Both arrays may have had owners at the two addresses: swap-aware fix-up.
  const bool aOwnedAtB = a->Kind() == VALUE_ARRAY && a->arr && a->arr->owner == b;
  // Both tests run before either write. If the two cells share one array owned at b, writing first
  // would make this test match too and send the owner back to b.
  const bool bOwnedAtA = b->Kind() == VALUE_ARRAY && b->arr && b->arr->owner == a;
  if (aOwnedAtB) a->arr->owner = a;
  if (bOwnedAtA) b->arr->owner = b;
}

void DsCells_Rebase(ScriptValue* cells, int64_t count, const ScriptValue* oldBase) {
  // A move keeps every cell valid except an owned array's owner; with no array alive there is
  // none to follow.
  if (!oldBase || cells == oldBase || Array_LiveCount() == 0) return;
  for (int64_t i = 0; i < count; ++i) FollowOwner(cells + i, AddressOf(oldBase, i));
}

// With order {2, 0, 1}, cells A B C become C A B. Reads come from the held copy because earlier
// steps may have overwritten the cell wanted.
void DsCells_Permute(ScriptValue* cells, const int32_t* order, int64_t count) {
  if (count <= 0) return;
  const size_t bytes = static_cast<size_t>(count) * sizeof(ScriptValue);
  const std::unique_ptr<unsigned char[]> held(new unsigned char[bytes]);
  std::memcpy(held.get(), static_cast<const void*>(cells), bytes);
  const auto* const from = reinterpret_cast<const ScriptValue*>(held.get());
  const bool follow = Array_LiveCount() != 0;
  for (int64_t i = 0; i < count; ++i) {
    std::memcpy(static_cast<void*>(cells + i), &from[order[i]], sizeof(ScriptValue));
    if (follow) FollowOwner(cells + i, AddressOf(cells, order[i]));
  }
}

bool DsCells_Grow(ScriptValue** storage, int64_t cells) {
  if (cells < 0 || cells > kDsMaxCells) return false;
  if (cells == 0) return true;
  ScriptValue* const old = *storage;
  const int64_t bytes = cells * static_cast<int64_t>(sizeof(ScriptValue));
  auto* const grown = static_cast<ScriptValue*>(MemoryManager::Reallocate(old, bytes, __FILE__, __LINE__));
  if (!grown) return false;
  // The block moved: every cell of the old block came along (the rest are zero), owned arrays
  // follow.
  if (old && grown != old) DsCells_Rebase(grown, cells, old);
  *storage = grown;
  return true;
}

bool DsCells_Append(DsType kind, ScriptValue** storage, int32_t* capacity, int32_t* used, const ScriptValue& value,
                    int32_t growth) {
  if (*used >= *capacity) {
    // Only growing can move the block, so an aliased value matters only here. The held copy lies
    // outside the storage, so the inner call passes this test and grows.
    if (&value >= *storage && &value < *storage + *capacity) {
      ScriptValue held;
      DsCell_Zero(&held);
      held = value;
      const bool stored = DsCells_Append(kind, storage, capacity, used, held, growth);
      ScriptValue_FreeToUndefined(&held);
      return stored;
    }
    // The 64-bit sum cannot overflow, and DsCells_Grow refuses anything past kDsMaxCells, so the
    // cast back to 32 bits loses nothing. With 32 cells used and a growth of 32, it asks for 64.
    const int64_t grown = static_cast<int64_t>(*used) + growth;
    if (!DsCells_Grow(storage, grown)) {
      DS_LogNoRoom(kind, grown);
      return false;
    }
    *capacity = static_cast<int32_t>(grown);
  }
  DsCell_Store(&(*storage)[*used], value);
  ++*used;
  return true;
}

bool DsCells_CopyAll(DsType kind, ScriptValue** storage, int32_t* capacity, const ScriptValue* source,
                     int32_t sourceCapacity) {
  // Growing comes before any cell is changed, so a refusal leaves the old contents whole.
  if (!DsCells_Grow(storage, sourceCapacity)) {
    DS_LogNoRoom(kind, sourceCapacity);
    return false;
  }
  for (int32_t i = sourceCapacity; i < *capacity; ++i) {
    ScriptValue_FreeToUndefined(&(*storage)[i]);
    DsCell_Zero(&(*storage)[i]);
  }
  for (int32_t i = 0; i < sourceCapacity; ++i) DsCell_Store(&(*storage)[i], source[i]);
  *capacity = sourceCapacity;
  return true;
}

// Cells are released before their block goes, or their references would be lost. Nested marks are
// not followed here.
void DsCells_FreeAll(ScriptValue** storage, int32_t* capacity) {
  for (int32_t i = 0; i < *capacity; ++i) ScriptValue_FreeToUndefined(&(*storage)[i]);
  MEM_FREE(*storage);
  *storage = nullptr;
  *capacity = 0;
}

void DS_LogNoRoom(DsType kind, int64_t cells) {
  if (g_RunnerLog)
    g_RunnerLog->Output("DS: [%s] cannot grow to %lld cells\n", KindName(kind), static_cast<long long>(cells));
}

void DsNested_DestroyChild(const ScriptValue& cell) {
  const uint32_t kind = cell.kind;
  if ((kind & 0xFFFFu) != 0 || (kind & kDsNestedMask) == 0) return;
  const double handle = std::trunc(cell.real);
  // Written as a negated range test so that NaN is refused too; converting such a value to int32_t
  // would be undefined. A real of 3.7 has become 3 by now.
  if (!(handle >= 0.0 && handle < 2147483648.0)) return;
  const auto index = static_cast<int32_t>(handle);
  if (kind & DS_NESTED_MAP) {
    CDS_Map* const child = g_DsMapTable.Get(index);
    // A child still in its slot while being emptied can be reached again through a ring of marks;
    // stopping here prevents destroying it midway.
    if (!child || child->IsEmptying()) return;
    g_DsMapTable.Release(index);
    return;
  }
  CDS_List* const child = g_DsListTable.Get(index);
  if (!child || child->IsEmptying()) return;
  g_DsListTable.Release(index);
}

void DS_LogRefusedText(DsType kind, const char* why) {
  if (g_RunnerLog) g_RunnerLog->Output("DS: [%s] text refused: %s\n", KindName(kind), why);
}
