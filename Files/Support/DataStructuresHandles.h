#pragma once
// The script containers' shared ground: the six container kinds and their handle tables, the
// nested-container marks by which a list or map owns other lists and maps, the containers'
// comparison epsilon, and the cell rules every container uses (store, raw moves, nested
// destruction). Scripts hold handles, never containers; a handle means something only with its
// kind. Main thread only: nothing here is locked.
#include <cstdint>

#include "Files/Code/ScriptValue.h"

class CDS_List;
class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Container kinds, as "ds_exists" and the ds_type_* constants number them.
enum DsType : int32_t {
  DS_TYPE_MAP = 1,
  DS_TYPE_LIST = 2,
  DS_TYPE_STACK = 3,
  DS_TYPE_QUEUE = 4,
  DS_TYPE_GRID = 5,
  DS_TYPE_PRIORITY = 6,
  DS_TYPE_COUNT = 7,  // one past the last kind; kind 0 is not used
};
inline constexpr const char* kDsTypeNames[DS_TYPE_COUNT] = {"", "map", "list", "stack", "queue", "grid", "priority"};
static_assert(sizeof(kDsTypeNames) / sizeof(kDsTypeNames[0]) == DS_TYPE_COUNT, "one name per kind");

// Marks in the top bits of a real's kind word: the real is the handle of a child this container
// owns. They count only while the low 16 bits are 0 (the cell is a real); the map mark wins.
enum DsNestedFlag : uint32_t {
  DS_NESTED_LIST = 0x40000000u,
  DS_NESTED_MAP = 0x80000000u,
};
constexpr uint32_t kDsNestedMask = DS_NESTED_LIST | DS_NESTED_MAP;

// The slot array grows by this many slots and never shrinks.
constexpr int32_t kDsHandleGrowth = 16;

// Largest cell count of one container's storage: the memory manager's blocks are limited to 32
// bits of size, so storage past this is refused rather than allocated short.
constexpr int64_t kDsMaxCells = (INT32_MAX - 4096) / static_cast<int64_t>(sizeof(ScriptValue));

// One kind's table: slots below count have been handed out (null when free again); slots at or
// past count never have. A new container takes the lowest free index.
template <typename T>
struct DsHandleTable {
  int32_t capacity = 0;
  T** slots = nullptr;
  int32_t count = 0;
  // Per slot, how many times it has been handed out. A freed index is handed out again at once
  // and the allocator may give the new container the old one's address, so only (index,
  // generation) tells a holder whether the slot still holds the container it knew.
  uint32_t* generations = nullptr;

  // The lowest free index; the caller stores its container there. Never fails short of memory.
  int32_t Allocate();
  // The container, or null for an index below 0, at or past count, or naming a free slot.
  T* Get(int32_t index) const {
    if (index < 0 || index >= count) return nullptr;
    return slots[index];
  }
  // The slot's current generation (changes each time Allocate hands the slot out); 0 for an
  // index that was never handed out.
  uint32_t Generation(int32_t index) const {
    if (index < 0 || index >= count) return 0;
    return generations[index];
  }
  // True when the slot holds a container and has not been handed out since `generation` was read.
  bool Holds(int32_t index, uint32_t generation) const {
    return Get(index) != nullptr && generations[index] == generation;
  }
  // Destroys the container in the slot (if any) and frees the slot. The slot is emptied before
  // the container is destroyed, so a mark that leads back to it finds nothing.
  void Release(int32_t index);
};

extern DsHandleTable<CDS_Map> g_DsMapTable;
extern DsHandleTable<CDS_List> g_DsListTable;
extern DsHandleTable<CDS_Stack> g_DsStackTable;
extern DsHandleTable<CDS_Queue> g_DsQueueTable;
extern DsHandleTable<CDS_Grid> g_DsGridTable;
extern DsHandleTable<CDS_Priority> g_DsPriorityTable;

// Destroys a container object of each kind (emptying it, nested children included where the
// kind has them) and frees it. Null is ignored.
void DsContainer_Destroy(CDS_Map* map);
void DsContainer_Destroy(CDS_List* list);
void DsContainer_Destroy(CDS_Stack* stack);
void DsContainer_Destroy(CDS_Queue* queue);
void DsContainer_Destroy(CDS_Grid* grid);
void DsContainer_Destroy(CDS_Priority* priority);

// True when the index names a live container of the kind; false for any other kind number.
bool DS_Exists(int32_t index, int32_t kind);

// The containers' epsilon (1e-8 at start); every container comparison passes it.
extern double g_DsEpsilon;
// Sets the epsilon to |x|.
void DS_SetPrecision(double x);
// ScriptValue_Compare with the containers' epsilon: -1, 0 or 1.
int DS_Compare(const ScriptValue& a, const ScriptValue& b);

// The run-time checks flag as the grids see it (on at start); the release-mode switch sets it.
extern bool g_DsRuntimeChecks;

// A cell that holds nothing: the real 0 with no flags (what fresh storage reads as).
inline void DsCell_Zero(ScriptValue* cell) {
  cell->i64 = 0;
  cell->flags = 0;
  cell->kind = VALUE_REAL;
}
// The value becomes the real x: old contents released, flags cleared.
inline void DsValue_SetReal(ScriptValue* value, double x) {
  ScriptValue_FreeToUndefined(value);
  value->kind = VALUE_REAL;
  value->real = x;
}
// The cell store rule: old contents released, kind word (marks included) and flags copied,
// strings and arrays shared. Storing a cell into itself changes nothing. When neither side
// holds a reference (numbers, undefined...) the counted assignment reduces to a plain copy
// without the argument-copy flag, which is done here without a call.
inline void DsCell_Store(ScriptValue* cell, const ScriptValue& value) {
  if (!ScriptValue_IsReleasingKind(cell->Kind()) && !ScriptValue_IsReleasingKind(value.Kind())) {
    cell->i64 = value.i64;
    cell->kind = value.kind;
    cell->flags = value.flags & ~kValueFlagUncountedCopy;
    return;
  }
  *cell = value;
}
// Copies a value for a read built-in (store rule); list and map reads then drop the marks.
void DsCell_CopyOut(ScriptValue* out, const ScriptValue& cell, bool clearMarks);

// Raw moves of cells (references move with the bytes). An array whose owner is the moved cell
// follows it to its new address, so its copy-on-write owner stays right.
void DsCells_Move(ScriptValue* destination, ScriptValue* source, int64_t count);
void DsCells_Swap(ScriptValue* a, ScriptValue* b);
// After storage moved from oldBase to cells (count cells), arrays owned at the old addresses
// follow to the new ones. Nothing happens when the block did not move.
void DsCells_Rebase(ScriptValue* cells, int64_t count, const ScriptValue* oldBase);
// Reorders count cells in place: cell i becomes the old cell order[i] (order is a permutation
// of 0..count - 1). Arrays owned by the moved cells follow them.
void DsCells_Permute(ScriptValue* cells, const int32_t* order, int64_t count);
// Grows (never shrinks) a container's storage to `cells` cells through the memory manager; new
// cells read as the real 0. False, with the storage unchanged, when the count is negative,
// beyond kDsMaxCells, or the memory manager has no block.
bool DsCells_Grow(ScriptValue** storage, int64_t cells);

// Storage of one run of cells with its capacity, as the stack, queue and priority keep theirs.
// On failure each of these logs "DS: [kind] cannot grow to N cells" (DS_LogNoRoom) and leaves
// the storage as it was.
//
// Stores the value in cell *used and counts it, first growing the storage to *used + growth
// cells when it is full. A value that lives in the storage is copied aside before the storage
// can move. False when the storage cannot grow.
bool DsCells_Append(DsType kind, ScriptValue** storage, int32_t* capacity, int32_t* used, const ScriptValue& value,
                    int32_t growth);
// Makes the storage a copy of the source's sourceCapacity cells (store rule); cells past them
// are released and read as the real 0, and *capacity becomes sourceCapacity. False when the
// storage cannot grow.
bool DsCells_CopyAll(DsType kind, ScriptValue** storage, int32_t* capacity, const ScriptValue* source,
                     int32_t sourceCapacity);
// Releases every cell and frees the storage; capacity 0.
void DsCells_FreeAll(ScriptValue** storage, int32_t* capacity);
// Logs that a kind's storage cannot grow to that many cells.
void DS_LogNoRoom(DsType kind, int64_t cells);

// When the cell is a real carrying a mark and the marked handle names a live container of that
// kind that is not itself being emptied, that container is taken out of its slot and destroyed.
void DsNested_DestroyChild(const ScriptValue& cell);

// Logs a refused container text on the runner log: "DS: [kind] text refused: why".
void DS_LogRefusedText(DsType kind, const char* why);
