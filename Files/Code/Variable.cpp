/*
 * Turns script variable names into ids and back, and carries reads and writes of global, scoped
 * and other instances' variables to the value that holds them. An id of 100,000 or more is a
 * position plus kVariableSlotBase, and that position indexes both the name tables and an object's
 * slots. Names come from a list that grows at run time or from tables sized and filled from game
 * data; once the latter are sized, name lookups for messages use them instead. Global and scope
 * accesses start at g_global, which has to be set first, while dotted accesses resolve a target
 * number to instances and then go by id or by slot.
 */
#include "Files/Code/Variable.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/InstanceWorld.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptObject.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/VariableList.h"
#include "Files/Run/SaveStream.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Files/javascript/ObjectModel.h"
#include "Platform/MemoryManager.h"

namespace {

constexpr const char* kUnknownVariable = "<unknown variable>";
constexpr int kGlobalVarMarkCount = 10000;  // ids 100,000 .. 109,999 can be marked
constexpr int kKindGlobal = -5;
constexpr int kKindInstance = -1;
constexpr int kKindBuiltin = -6;
// Flags word for a variable written while unset. It contains kAttrEnumerableBit (7 & 1 = 1), so a
// variable created by a scope write can later be deleted.
constexpr uint32_t kNewGlobalFlags = 7;

// A table of owned name copies (null for an unused position).
struct NameTable {
  // Positions from count up to capacity hold no owned names. Resize keeps them null, so a table
  // that shrinks and grows again shows empty positions and no stale pointers.
  char** names = nullptr;
  int count = 0;
  int capacity = 0;

  // Shrinking frees the dropped names but keeps the array. With count and capacity 8, Resize(3)
  // frees positions 3 to 7 and nulls them; a later Resize(6) then allocates nothing and finds 3 to
  // 5 already null. A negative count is taken as 0.
  void Resize(int newCount, const char* file, int line) {
    if (newCount < 0) newCount = 0;
    for (int i = newCount; i < count; ++i) {
      MEM_FREE(names[i]);
      names[i] = nullptr;
    }
    if (newCount > capacity) {
      MemoryManager::Resize(&names, static_cast<int64_t>(newCount) * sizeof(char*), file, line);
      // Starts at the old capacity, not the old count, because the positions between the two are
      // already null.
      for (int i = capacity; i < newCount; ++i) names[i] = nullptr;
      capacity = newCount;
    }
    count = newCount;
  }
  // Linear search, so the lowest position wins when a name occurs twice. Null positions are
  // skipped, and a null name is never found.
  int Find(const char* name) const {
    if (!name) return -1;
    for (int i = 0; i < count; ++i) {
      if (names[i] && std::strcmp(names[i], name) == 0) return i;
    }
    return -1;
  }
  void Free() {
    for (int i = 0; i < count; ++i) MEM_FREE(names[i]);
    MEM_FREE(names);
    names = nullptr;
    count = 0;
    capacity = 0;
  }
};

// One script's local names by position. The table owns scriptName, the array and the texts, and
// either scriptName or single names may be null. count covers only entries that have been set,
// which FreeLocalTables relies on.
struct LocalNameTable {
  char* scriptName;
  int count;
  char** names;
};

// Filled by Code_Variable_FindOrAdd and only appended to until Code_Variable_Clear, so an id
// handed out stays valid for the whole run.
NameTable g_runtimeNames;  // position n: the name of slot n
NameTable g_globalNames;   // game data
NameTable g_instanceNames;
// Set by Code_Variable_SetTableSizes, even for sizes of 0. From then on Code_Variable_GetName
// ignores the run-time list.
bool g_haveGameDataTables = false;
LocalNameTable* g_localTables = nullptr;
int g_localTableCount = 0;

// Borrowed: nothing here frees it, so whoever set it has to replace or clear it before the object
// goes away.
QXObjectBase* g_global = nullptr;
int g_globalSlotCount = 0;

// One byte per id counted from 100,000. g_globalVarMarkCount is the array's length and is 0
// whenever the pointer is null.
uint8_t* g_globalVarMarks = nullptr;
int g_globalVarMarkCount = 0;

// Also called on a half-built set by Code_Variable_LoadLocalNames, so both counts must cover only
// initialised entries. The arrays go back through Code_Free because they came from Code_Alloc; the
// texts came from VM_StrDup.
void FreeLocalTables() {
  for (int i = 0; i < g_localTableCount; ++i) {
    MEM_FREE(g_localTables[i].scriptName);
    for (int j = 0; j < g_localTables[i].count; ++j) MEM_FREE(g_localTables[i].names[j]);
    Code_Free(g_localTables[i].names);
  }
  Code_Free(g_localTables);
  g_localTables = nullptr;
  g_localTableCount = 0;
}

// The cursor moves only on success. The block may hold the number at any alignment, hence memcpy,
// and comparing the bytes left avoids computing a cursor past the end.
bool ReadU32(const uint8_t* block, int64_t size, int64_t* cursor, uint32_t* value) {
  if (*cursor < 0 || size - *cursor < 4) return false;
  std::memcpy(value, block + *cursor, sizeof *value);
  *cursor += 4;
  return true;
}

// A copy of the text at offset of the data; null for offset 0. False when it does not end
// inside the data.
bool CopyTextAt(const uint8_t* data, int64_t dataSize, uint32_t offset, char** copy) {
  *copy = nullptr;
  if (offset == 0) return true;
  // The terminator has to be found before VM_StrDup reads on to it. With 100 bytes of data and
  // offset 96, only the last 4 bytes are searched; an offset of 100 or more fails before memchr is
  // given a length.
  if (offset >= dataSize || !std::memchr(data + offset, 0, static_cast<size_t>(dataSize - offset))) return false;
  *copy = VM_StrDup(reinterpret_cast<const char*>(data + offset));
  return true;
}

// The value of slot n of an object, or null when the object has no such slot.
ScriptValue* SlotOf(QXObjectBase* object, int slot) {
  // A negative slot comes from an id below 100,000, since callers pass id - kVariableSlotBase.
  if (!object || slot < 0) return nullptr;
  // The capacity limits only an object that has a slot array; for the others GetSlot decides.
  if (object->SlotArray() && slot >= object->SlotCapacity()) return nullptr;
  return object->GetSlot(slot);
}

// Such an object has no numbered storage at all, so Variable_Global_Get must ask the property map
// by id instead of looking for a slot.
bool HasPropertiesOnly(const QXObjectBase* object) {
  return object->PropertyMap() && !object->SlotArray() && !object->GetSlotMap() && object->SlotCount() == 0;
}

bool IsAccessorPairValue(const ScriptValue* value) {
  // The kind is tested first because obj is meaningful only for an object value.
  return value->Kind() == VALUE_OBJECT && value->obj && value->obj->Kind() == OBJECT_ACCESSOR;
}

// A name that no variable holds may be a built-in function, constant or global built-in
// variable: the model's start-up entered each into the scope object behind the global object,
// so the name reads what that object holds there (a function object whose routine is a checked
// handle). Before start-up there is no such object and the name reads as nothing.
bool ReadBuiltinScopeName(const char* name, ScriptValue* out) {
  if (!g_global || !name) return false;
  int depth = 0;
  // Starts one scope outward, as the caller has already searched the global object itself. The
  // depth limit ends the walk even if the chain loops back on itself.
  for (QXObjectBase* scope = g_global->OuterScope(); scope != nullptr && depth < 10000;
       scope = scope->OuterScope(), ++depth) {
    CVariableList* const map = scope->PropertyMap();
    const CVariableNode* const node = map ? map->FindByName(name) : nullptr;
    if (node == nullptr) continue;
    if (IsAccessorPairValue(&node->value)) {
      // The getter runs with the global object as its subject, not the scope in which the pair was
      // found.
      JS_CallAccessor(g_global, out, &node->value, 0);
    } else {
      *out = node->value;
    }
    return true;
  }
  return false;
}

// Instances an object index or -3 stand for.
std::vector<CInstance*> CollectRoom() {
  // The first call, with no buffer, asks only for the count; the second fills a list of that size.
  // The result is a separate list, so callers don't walk the world's own lists while they write to
  // instances.
  std::vector<CInstance*> list(static_cast<size_t>(std::max(CoreWorld().RoomInstances(nullptr, 0), 0)));
  list.resize(static_cast<size_t>(std::max(CoreWorld().RoomInstances(list.data(), static_cast<int>(list.size())), 0)));
  return list;
}

std::vector<CInstance*> CollectObject(int32_t objectIndex, uint32_t sources) {
  std::vector<CInstance*> list(
      static_cast<size_t>(std::max(CoreWorld().ObjectInstances(objectIndex, sources, nullptr, 0), 0)));
  const int written = CoreWorld().ObjectInstances(objectIndex, sources, list.data(), static_cast<int>(list.size()));
  // The second answer is held between 0 and the list's size, so an answer larger than the buffer
  // cannot add null entries to the list.
  list.resize(static_cast<size_t>(std::min(std::max(written, 0), static_cast<int>(list.size()))));
  return list;
}

CInstance* FirstOfRoom() {
  CInstance* first = nullptr;
  return CoreWorld().RoomInstances(&first, 1) > 0 ? first : nullptr;
}

CInstance* FirstOfObject(int32_t objectIndex, uint32_t sources) {
  CInstance* first = nullptr;
  return CoreWorld().ObjectInstances(objectIndex, sources, &first, 1) > 0 ? first : nullptr;
}

// Instances marked for destruction count as absent for dotted reads and writes.
// Variable_TargetName looks the id up directly and still accepts them.
CInstance* LiveInstance(int32_t instanceId) {
  CInstance* const instance = Instance_FindById(instanceId);
  return instance && !instance->m_markedForDestruction ? instance : nullptr;
}

bool ReadSlot(CInstance* instance, int slot, int32_t arrayIndex, ScriptValue* out) {
  ScriptValue* const value = SlotOf(instance, slot);
  return value && Variable_ReadIndexed(out, value, arrayIndex);
}

// A write to a slot the instance does not have is dropped silently.
void WriteSlot(CInstance* instance, int slot, int32_t arrayIndex, const ScriptValue* value) {
  ScriptValue* const target = SlotOf(instance, slot);
  if (target) Variable_WriteIndexed(target, value, arrayIndex);
}

// Reads by id search the family sets, reads by slot only the own sets. Writes by id use the same
// family sets as reads, while Variable_SetSlotOn passes kFromChangedOwn alone.
constexpr uint32_t kReadFamily = kFromChangedFamily | kFromActivatedFamily;
constexpr uint32_t kReadOwn = kFromChangedOwn | kFromActivatedOwn;

}  // namespace

// ---- Names and ids ---------------------------------------------------------------------------

int Code_Variable_Find(const char* name) {
  // A built-in wins over a run-time name, so a built-in's name gets no entry in the run-time list
  // through this call.
  const int builtin = Variable_BuiltIn_Find(name);
  return builtin >= 0 ? builtin : Code_Variable_FindOrAdd(name);
}

// The first name added gets 100,000, the third 100,002. The array starts at 64 places and doubles
// when full, so the 65th name makes it 128.
int Code_Variable_FindOrAdd(const char* name) {
  const int found = g_runtimeNames.Find(name);
  if (found >= 0) return kVariableSlotBase + found;
  const int position = g_runtimeNames.count;
  if (position == g_runtimeNames.capacity) {
    const int capacity = g_runtimeNames.capacity ? g_runtimeNames.capacity * 2 : 64;
    MemoryManager::Resize(&g_runtimeNames.names, static_cast<int64_t>(capacity) * sizeof(char*), "Code_Variable", 83);
    g_runtimeNames.capacity = capacity;
  }
  g_runtimeNames.names[position] = VM_StrDup(name ? name : "");
  g_runtimeNames.count = position + 1;
  return kVariableSlotBase + position;
}

int Code_Variable_FindName(const char* name) {
  const int found = g_runtimeNames.Find(name);
  return found >= 0 ? kVariableSlotBase + found : -1;
}

int Code_Variable_NameCount() { return g_runtimeNames.count; }

// Has to run before Code_Variable_Define, which records a name only at a position inside the sizes
// set here.
void Code_Variable_SetTableSizes(int globalCount, int instanceCount) {
  g_globalNames.Resize(globalCount, "Code_Variable", 166);
  g_instanceNames.Resize(instanceCount, "Code_Variable", 168);
  g_haveGameDataTables = true;
}

int Code_Variable_Define(const char* name, int kind, int position) {
  if (kind == kKindBuiltin) return Variable_BuiltIn_Find(name);
  NameTable* const table = kind == kKindGlobal ? &g_globalNames : kind == kKindInstance ? &g_instanceNames : nullptr;
  if (table && position >= 0 && position < table->count) {
    // Defining a position again replaces its name, so the old copy is freed first.
    MEM_FREE(table->names[position]);
    table->names[position] = VM_StrDup(name);
  }
  return position + kVariableSlotBase;
}

// Both searches return the bare position, which is also the slot number; an id needs
// kVariableSlotBase added.
int Code_Variable_FindInstance(const char* name) { return g_instanceNames.Find(name); }
int Code_Variable_FindGlobal(const char* name) { return g_globalNames.Find(name); }

int Code_Variable_FindSlot(QXObjectBase* object, const char* name) {
  if (object == g_global && !g_ObjectModelMode) return Code_Variable_FindGlobal(name);
  return Code_Variable_FindInstance(name);
}

// Earlier tables are dropped first, so a failed load leaves none at all. A block with one script
// of two locals takes 20 bytes: the cursor goes from 0 to 4 past the script count, to 12 past the
// script's two header words and to 20 past the name offsets.
bool Code_Variable_LoadLocalNames(const uint8_t* block, int64_t blockSize, const uint8_t* data, int64_t dataSize) {
  FreeLocalTables();
  int64_t cursor = 0;
  uint32_t scripts = 0;
  // Each script needs at least 8 header bytes, which bounds the count before anything is
  // allocated. A 28-byte block has 24 bytes left after the count, so it can announce 3 scripts at
  // most.
  if (!ReadU32(block, blockSize, &cursor, &scripts) || scripts > (blockSize - cursor) / 8) return false;
  g_localTables = static_cast<LocalNameTable*>(Code_Alloc(static_cast<int64_t>(scripts) * sizeof(LocalNameTable)));
  if (scripts && !g_localTables) return false;
  for (uint32_t i = 0; i < scripts; ++i) {
    uint32_t locals = 0;
    uint32_t nameOffset = 0;
    bool ok = ReadU32(block, blockSize, &cursor, &locals) && ReadU32(block, blockSize, &cursor, &nameOffset) &&
              locals <= (blockSize - cursor) / 4;
    LocalNameTable& table = g_localTables[i];
    // Emptied before any failure can lead to FreeLocalTables, which would otherwise free whatever
    // the new memory happened to contain.
    table = {nullptr, 0, nullptr};
    ok = ok && CopyTextAt(data, dataSize, nameOffset, &table.scriptName);
    if (ok && locals) {
      table.names = static_cast<char**>(Code_Alloc(static_cast<int64_t>(locals) * sizeof(char*)));
      ok = table.names != nullptr;
    }
    // Counts the entry being built, so that a failure further down frees its script name and names
    // too.
    g_localTableCount = static_cast<int>(i) + 1;
    for (uint32_t j = 0; ok && j < locals; ++j) {
      uint32_t offset = 0;
      // The result needs no test: the check of locals against the bytes left has already shown
      // that every offset fits.
      ReadU32(block, blockSize, &cursor, &offset);
      table.names[j] = nullptr;
      ok = CopyTextAt(data, dataSize, offset, &table.names[j]);
      // Raised only after names[j] is set, so the cleanup never meets an uninitialised pointer.
      table.count = static_cast<int>(j) + 1;
    }
    if (!ok) {
      FreeLocalTables();
      return false;
    }
  }
  g_localTableCount = static_cast<int>(scripts);
  return true;
}

// These views point into the live tables and own nothing. Resizing, defining or clearing names can
// leave them stale, so they should be used at once and not kept.
VariableNames Code_Variable_GlobalNames() { return {g_globalNames.count, g_globalNames.names}; }
VariableNames Code_Variable_InstanceNames() { return {g_instanceNames.count, g_instanceNames.names}; }
int Code_Variable_LocalNameGroupCount() { return g_localTableCount; }

const char* Code_Variable_LocalNameGroup(int group, VariableNames* names) {
  *names = VariableNames();
  if (group < 0 || group >= g_localTableCount) return nullptr;
  const LocalNameTable& table = g_localTables[group];
  *names = {table.count, table.names};
  return table.scriptName;
}

// Before the game-data tables are sized, accessKind and scriptName play no part: id 100,002 is
// simply run-time name 2. Afterwards accessKind selects the table, and an unlisted kind, a
// position past the end or a null entry all give the unknown-variable text.
const char* Code_Variable_GetName(const char* scriptName, int accessKind, int id) {
  const int position = id - kVariableSlotBase;
  if (!g_haveGameDataTables) {
    return position >= 0 && position < g_runtimeNames.count ? g_runtimeNames.names[position] : kUnknownVariable;
  }
  if (position < 0) return kUnknownVariable;
  const char* name = nullptr;
  if (accessKind == kKindGlobal) {
    if (position < g_globalNames.count) name = g_globalNames.names[position];
  } else if (accessKind == -7 || accessKind == -12) {
    for (int i = 0; scriptName && i < g_localTableCount; ++i) {
      const LocalNameTable& table = g_localTables[i];
      // The first table with the script's name settles the search, even when the position lies
      // beyond its names.
      if (table.scriptName && std::strcmp(table.scriptName, scriptName) == 0) {
        if (position < table.count) name = table.names[position];
        break;
      }
    }
  } else if (accessKind == kKindInstance || accessKind == -9 || accessKind == -11 || accessKind > kVariableSlotBase) {
    if (position < g_instanceNames.count) name = g_instanceNames.names[position];
  }
  return name ? name : kUnknownVariable;
}

const char* Code_Variable_Name(const char* scriptName, int accessKind, int id) {
  if (id < kVariableSlotBase) return Variable_BuiltIn_GetName(id);
  return Code_Variable_GetName(scriptName, accessKind, id);
}

// Ids handed out before this call lose their names, and numbering starts again at 100,000.
// Resetting the flag sends name lookups back to the run-time list.
void Code_Variable_Clear() {
  g_runtimeNames.Free();
  g_globalNames.Free();
  g_instanceNames.Free();
  g_haveGameDataTables = false;
  FreeLocalTables();
}

void Code_Variable_Finish() {}

// ---- Global variables ------------------------------------------------------------------------

void Variable_SetGlobalObject(QXObjectBase* global, int globalSlotCount) {
  g_global = global;
  // Without an object the count is forced to 0, so the save loops never ask a null object for
  // slots.
  g_globalSlotCount = global && globalSlotCount > 0 ? globalSlotCount : 0;
}

QXObjectBase* Variable_GlobalObject() { return g_global; }
int Variable_GlobalSlotCount() { return g_globalSlotCount; }

bool Variable_Global_Get(int id, int32_t arrayIndex, ScriptValue* out) {
  if (!g_global) return false;
  if (g_ObjectModelMode && HasPropertiesOnly(g_global)) return g_global->PropertyMap()->GetById(id, arrayIndex, out);
  ScriptValue* const slot = SlotOf(g_global, id - kVariableSlotBase);
  if (!slot) return false;
  // In object-model mode a slot that is set wins. Only an unset one falls back to the global
  // object's property of the same name, then to the scopes behind it, and finally to the unset
  // slot itself.
  if (g_ObjectModelMode && g_global->PropertyMap() && slot->Kind() == VALUE_UNSET) {
    const char* const name = Code_Variable_Name(nullptr, kKindGlobal, id);
    if (const CVariableNode* node = g_global->PropertyMap()->FindByName(name)) {
      *out = node->value;
      return true;
    }
    if (ReadBuiltinScopeName(name, out)) return true;
  }
  return Variable_ReadIndexed(out, slot, arrayIndex);
}

void Variable_Global_Set(int id, int32_t arrayIndex, const ScriptValue* value) {
  ScriptValue* const slot = SlotOf(g_global, id - kVariableSlotBase);
  if (!slot) return;
  // Taken before the write, because afterwards the slot no longer shows whether it was unset. A
  // slot with flags 3 keeps 3 whatever the written value carries; an unset one gets 7.
  const uint32_t flags = slot->Kind() == VALUE_UNSET ? kNewGlobalFlags : slot->flags;
  Variable_WriteIndexed(slot, value, arrayIndex);
  slot->flags = flags;
}

// Id 100,250 reads mark 250. Built-in ids give a negative index and so 0, and with no marks
// allocated the count of 0 keeps the null array from being read.
int Variable_IsGlobalVar(int id) {
  const int index = id - kVariableSlotBase;
  return index >= 0 && index < g_globalVarMarkCount ? g_globalVarMarks[index] : 0;
}

void Variable_Global_InitFlags() {
  MemoryManager::Resize(&g_globalVarMarks, kGlobalVarMarkCount, "cARRAY_STRUCTURE", 106);
  // Needed on a repeated call as well, when the array may still hold marks from an earlier run.
  std::memset(g_globalVarMarks, 0, kGlobalVarMarkCount);
  g_globalVarMarkCount = kGlobalVarMarkCount;
}

// The order and widths here must match Variable_Global_Read. A mark is one byte in memory but is
// written as a full S32.
void Variable_Global_Write(IBuffer* buffer) {
  SaveStream_WriteS32(buffer, g_globalSlotCount);
  for (int i = 0; i < g_globalSlotCount; ++i) ScriptValue_WriteToBuffer(SlotOf(g_global, i), buffer);
  SaveStream_WriteS32(buffer, g_globalVarMarkCount);
  for (int i = 0; i < g_globalVarMarkCount; ++i) SaveStream_WriteS32(buffer, g_globalVarMarks[i] ? 1 : 0);
}

void Variable_Global_Read(IBuffer* buffer) {
  int32_t count = 0;
  // Checked before any slot is touched, so a save with 12 slots read into a game with 13 leaves
  // the current globals as they were.
  if (!SaveStream_ReadS32(buffer, &count) || count != g_globalSlotCount) {
    VM_RuntimeError("Save game format has changed");
    return;
  }
  for (int i = 0; i < g_globalSlotCount; ++i) ScriptValue_ReadFromBuffer(SlotOf(g_global, i), buffer);
  int32_t marks = 0;
  // A mark count the buffer cannot hold is a damaged save: no marks rather than a huge block.
  if (!SaveStream_ReadS32(buffer, &marks) || marks < 0 || marks > SaveStream_BytesLeft(buffer)) marks = 0;
  if (marks == 0) {
    MEM_FREE(g_globalVarMarks);
    g_globalVarMarks = nullptr;
    g_globalVarMarkCount = 0;
    return;
  }
  MemoryManager::Resize(&g_globalVarMarks, marks, "cARRAY_STRUCTURE", 106);
  // The length follows the save rather than kGlobalVarMarkCount, so the range of ids that can be
  // marked may change after a load.
  g_globalVarMarkCount = marks;
  for (int i = 0; i < marks; ++i) {
    int32_t mark = 0;
    SaveStream_ReadS32(buffer, &mark);
    g_globalVarMarks[i] = mark != 0 ? 1 : 0;
  }
}

// Leaves the name tables alone; those are freed by Code_Variable_Clear.
void Variable_Finish() {
  Variable_BuiltIn_Clear();
  MEM_FREE(g_globalVarMarks);
  g_globalVarMarks = nullptr;
  g_globalVarMarkCount = 0;
}

// ---- Scope chain ---------------------------------------------------------------------------

namespace {

// Passed as the access kind when a scope variable's name is looked up: it selects the
// instance-name table once the game-data tables exist, and the run-time list is used before that.
constexpr int kKindScope = -11;
// Variable_Scope_Delete treats this bit as permission to remove the variable.
constexpr uint32_t kAttrEnumerableBit = 1;

// Where a scope variable lives: the slot of the id in a scope with a slot array (when it is
// set), else the scope's property-map node of the name; the global object first, then each
// scope outward from it.
struct ScopeFind {
  QXObjectBase* scope = nullptr;
  // Null when nothing was found.
  ScriptValue* value = nullptr;
  // Set only for a property. value then points inside this node, so removing the node ends the use
  // of value too.
  CVariableNode* node = nullptr;
};

// For id 100,004 each scope is asked for slot 4 first and then for the property of that name,
// before the search moves outward. An unset slot therefore does not hide a property of its own
// scope or anything further out.
ScopeFind FindInScopes(int id) {
  ScopeFind found;
  const char* const name = Code_Variable_Name(nullptr, kKindScope, id);
  int depth = 0;
  for (QXObjectBase* scope = g_global; scope != nullptr && depth < 10000; scope = scope->OuterScope(), ++depth) {
    const int slot = id - kVariableSlotBase;
    if (scope->SlotArray() && slot >= 0 && slot < scope->SlotCount()) {
      ScriptValue* const value = scope->GetSlotDirect(slot);
      if (value->Kind() != VALUE_UNSET) return {scope, value, nullptr};
    }
    if (CVariableList* const map = scope->PropertyMap()) {
      if (CVariableNode* const node = map->FindByName(name)) return {scope, &node->value, node};
    }
  }
  return found;
}

}  // namespace

bool Variable_Scope_Get(int id, int32_t arrayIndex, ScriptValue* out) {
  const ScopeFind found = FindInScopes(id);
  if (found.value == nullptr) return false;
  if (IsAccessorPairValue(found.value)) {
    // Gives out a defined value before the getter runs.
    out->i64 = 0;
    out->flags = 0;
    out->kind = VALUE_UNDEFINED;
    JS_CallAccessor(g_global, out, found.value, 0);
    return true;
  }
  // A read is a counted copy, as every slot read is: the reader frees what it was given.
  if (found.node != nullptr) {
    *out = *found.value;
    return true;
  }
  return Variable_ReadIndexed(out, found.value, arrayIndex);
}

void Variable_Scope_Set(int id, int32_t arrayIndex, const ScriptValue* value) {
  ScopeFind found = FindInScopes(id);
  if (found.value != nullptr && IsAccessorPairValue(found.value)) {
    // JS_CallAccessor takes a pointer it may write through, so the setter gets a copy and the
    // caller's const value stays unchanged.
    ScriptValue argument = *value;
    JS_CallAccessor(g_global, &argument, found.value, 1);
    return;
  }
  if (found.value == nullptr) {
    // Written into the innermost scope: its slot, else a new property of its map.
    QXObjectBase* const scope = g_global;
    if (scope == nullptr) return;
    const int slot = id - kVariableSlotBase;
    if (scope->SlotArray() && slot >= 0 && slot < scope->SlotCount()) {
      // Reached when the search passed over this slot because it was unset; writing to it brings
      // the variable into being in the global object.
      found.value = scope->GetSlotDirect(slot);
    } else if (CVariableList* const map = scope->PropertyMap()) {
      CVariableNode* const node = CVariableList::NewNamedNode(Code_Variable_Name(nullptr, kKindScope, id));
      // Marks the new node as not yet written, so that the flags step below gives it
      // kNewGlobalFlags instead of keeping what the node started with.
      node->value.kind = VALUE_UNSET;
      map->InsertNode(node);
      found.value = &node->value;
    } else {
      return;
    }
  }
  // Applies to a property the search found; a node created just above leaves found.node null.
  if (found.node != nullptr) CVariableList::NoteValueWrite();
  const uint32_t flags = found.value->Kind() == VALUE_UNSET ? kNewGlobalFlags : found.value->flags;
  Variable_WriteIndexed(found.value, value, arrayIndex);
  found.value->flags = flags;
}

// Removes the first variable found; one whose flags lack the removable bit stays (false).
bool Variable_Scope_Delete(int id, int32_t arrayIndex) {
  const ScopeFind found = FindInScopes(id);
  if (found.value == nullptr) return false;
  if ((found.value->flags & kAttrEnumerableBit) == 0) return false;
  if (found.node != nullptr) {
    found.scope->PropertyMap()->RemoveNode(found.node);
  } else {
    // A slot cannot be taken out, since its position is its id, so it is emptied instead. Once
    // unset, FindInScopes passes over it, and a later write gives it fresh flags.
    ScriptValue_Free(found.value);
    found.value->i64 = 0;
    found.value->flags = 0;
    found.value->kind = VALUE_UNSET;
  }
  return true;
}

// ---- Dotted access ---------------------------------------------------------------------------

bool Variable_GetOn(int32_t target, int id, int32_t arrayIndex, ScriptValue* out) {
  // Variable_GetOnInstance and Variable_GetOnObject only set this flag and never clear it, so a
  // direct caller has to reset it before relying on it.
  g_ArrayOutOfRange.notFound = 0;
  CInstance* instance = nullptr;
  if (target == kSelectAll) {
    instance = FirstOfRoom();
  } else if (target >= kFirstInstanceId) {
    // Tested before target >= 0, because an instance id passes both tests. Negative targets other
    // than kSelectAll match no branch and end as not found.
    return Variable_GetOnInstance(target, id, arrayIndex, out);
  } else if (target >= 0) {
    return Variable_GetOnObject(target, id, arrayIndex, out);
  }
  if (!instance) {
    g_ArrayOutOfRange.notFound = 1;
    return false;
  }
  return Variable_GetValue(instance, id, arrayIndex, out);
}

bool Variable_GetOnInstance(int32_t instanceId, int id, int32_t arrayIndex, ScriptValue* out) {
  CInstance* const instance = LiveInstance(instanceId);
  if (!instance) {
    g_ArrayOutOfRange.notFound = 1;
    return false;
  }
  return Variable_GetValue(instance, id, arrayIndex, out);
}

bool Variable_GetOnObject(int32_t objectIndex, int id, int32_t arrayIndex, ScriptValue* out) {
  CInstance* const instance = FirstOfObject(objectIndex, kReadFamily);
  if (!instance) {
    g_ArrayOutOfRange.notFound = 1;
    return false;
  }
  return Variable_GetValue(instance, id, arrayIndex, out);
}

bool Variable_GetSlotOn(int32_t target, int slot, int32_t arrayIndex, ScriptValue* out) {
  if (target == kSelectAll) {
    CInstance* const instance = FirstOfRoom();
    return instance && ReadSlot(instance, slot, arrayIndex, out);
  }
  if (target >= kFirstInstanceId) return Variable_GetSlotOnInstance(target, slot, arrayIndex, out);
  if (target >= 0) return Variable_GetSlotOnObject(target, slot, arrayIndex, out);
  return false;
}

bool Variable_GetSlotOnInstance(int32_t instanceId, int slot, int32_t arrayIndex, ScriptValue* out) {
  CInstance* const instance = LiveInstance(instanceId);
  return instance && ReadSlot(instance, slot, arrayIndex, out);
}

bool Variable_GetSlotOnObject(int32_t objectIndex, int slot, int32_t arrayIndex, ScriptValue* out) {
  CInstance* const instance = FirstOfObject(objectIndex, kReadOwn);
  return instance && ReadSlot(instance, slot, arrayIndex, out);
}

bool Variable_SetOn(int32_t target, int id, int32_t arrayIndex, const ScriptValue* value) {
  std::vector<CInstance*> targets;
  if (target == kSelectAll) {
    targets = CollectRoom();
  } else if (target >= kFirstInstanceId) {
    if (CInstance* const instance = LiveInstance(target)) targets.push_back(instance);
  } else if (target >= 0) {
    targets = CollectObject(target, kFromChangedFamily | kFromActivatedFamily);
    // Handled apart from the general check below because only an object index has a name to put in
    // the message.
    if (targets.empty()) {
      const char* const name = CoreWorld().ObjectName(target);
      if (name) {
        VM_RuntimeError("Unable to find any instance for object index '%d' name '%s'", target, name);
      } else {
        VM_RuntimeError("Unable to find any instance for object index '%d'", target);
      }
      return false;
    }
  }
  // Covers an empty room, an instance that is gone or marked for destruction, and any other
  // negative target.
  if (targets.empty()) {
    VM_RuntimeError("Unable to find any instance for object index '%d'", target);
    return false;
  }
  bool result = false;
  // A failed write does not stop the loop; only the last instance's result is returned.
  for (CInstance* const instance : targets) result = Variable_SetValue(instance, id, arrayIndex, value);
  return result;
}

void Variable_SetSlotOn(int32_t target, int slot, int32_t arrayIndex, const ScriptValue* value) {
  std::vector<CInstance*> targets;
  if (target == kSelectAll) {
    targets = CollectRoom();
  } else if (target >= kFirstInstanceId) {
    if (CInstance* const instance = LiveInstance(target)) targets.push_back(instance);
  } else if (target >= 0) {
    targets = CollectObject(target, kFromChangedOwn);
  }
  // An empty list simply does nothing, and unlike Variable_SetOn no error is raised.
  for (CInstance* const instance : targets) WriteSlot(instance, slot, arrayIndex, value);
}

const char* Variable_TargetName(int32_t target) {
  constexpr const char* kUnknownObject = "<unknown_object>";
  int32_t objectIndex = -1;
  if (target == kSelectAll) {
    CInstance* const instance = FirstOfRoom();
    if (!instance) {
      // Only the empty-room case sets the flag; the other unknown targets return the same text and
      // leave it alone.
      g_ArrayOutOfRange.notFound = 1;
      return kUnknownObject;
    }
    objectIndex = instance->m_objectIndex;
  } else if (target >= kFirstInstanceId) {
    // Accepts an instance marked for destruction, so a message can still name its object.
    CInstance* const instance = Instance_FindById(target);
    if (!instance) return kUnknownObject;
    objectIndex = instance->m_objectIndex;
  } else if (target >= 0) {
    objectIndex = target;
  } else {
    return kUnknownObject;
  }
  const char* const name = CoreWorld().ObjectName(objectIndex);
  return name ? name : kUnknownObject;
}

// Unlike SlotOf, this checks neither the instance nor the slot number, so the caller must pass an
// existing instance and a slot within its range.
ScriptValue* Variable_InstanceSlot(CInstance* instance, int slot) { return instance->GetSlot(slot); }
