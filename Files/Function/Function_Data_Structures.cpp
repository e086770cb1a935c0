/*
 * Gives scripts and the engine their stacks, queues, lists, maps, priority queues and grids, each
 * named by a handle. A handle is an index into one global table per kind; a body reads it from
 * args, looks the container up, reports a missing one and lets the container do the work.
 * InitDSFunctions registers the bodies, and DS_SetGridAccessors then swaps the grid get and set to
 * suit the run mode. The functions after the unnamed namespace serve engine code: many build
 * script arguments in EngineArgs and run the same bodies, while others go straight to the tables.
 */
#include "Files/Function/Function_Data_Structures.h"

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Secure_Map.h"
#include "Files/Runner/Error.h"
#include "Files/Support/DataStructuresGrid.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Files/Support/DataStructuresPriority.h"
#include "Files/Support/DataStructuresQueue.h"
#include "Files/Support/DataStructuresStack.h"

namespace {

// argc keeps its name here because some bodies count their arguments with it. None of the bodies
// in this file uses self or other, which is what lets RunBody pass null for both.
#define DS_BODY(name) void name(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args)

// The stack push and list add bodies also give this text when no value follows the handle, so it
// does not always mean a dead handle.
constexpr const char* kNoSuchStructure = "Data structure with index does not exist.";

void ReportMissing() { Error_Report(kNoSuchStructure, false); }

// The handle check: the container, or null after the report.
template <typename T>
T* Check(const DsHandleTable<T>& table, int32_t index) {
  // After a null the callers leave without touching a container, so the script gets result as it
  // arrived, or the default that the body wrote beforehand.
  T* const container = table.Get(index);
  if (!container) ReportMissing();
  return container;
}

// Destination first, then source; either failing gives the one message.
template <typename T>
bool CheckPair(const DsHandleTable<T>& table, int32_t destination, int32_t source, T** to, const T** from) {
  *to = table.Get(destination);
  *from = *to ? table.Get(source) : nullptr;
  // With a missing destination the source is not looked up, so two dead handles still give one
  // report. When only the source is missing, *to is already set although the answer is false, so
  // callers may use the pointers only after true.
  if (*to && *from) return true;
  ReportMissing();
  return false;
}

// The container is built by the caller before a handle is reserved, and slots is read only after
// Allocate has returned the index. From then on the table holds the container, and the handle is
// what scripts know it by.
template <typename T>
int32_t StoreNew(DsHandleTable<T>& table, T* container) {
  const int32_t index = table.Allocate();
  table.slots[index] = container;
  return index;
}

void SetReal(ScriptValue& result, double x) { DsValue_SetReal(&result, x); }
void SetTruth(ScriptValue& result, bool truth) { DsValue_SetReal(&result, truth ? 1.0 : 0.0); }
// The text travels as a C string, so it would end at an embedded zero character.
void SetText(ScriptValue& result, const std::string& text) { ScriptValue_SetString(&result, text.c_str()); }
// A copy of a held value, or undefined (the result as it arrived) for none.
void CopyOut(ScriptValue& result, const ScriptValue* cell, bool clearMarks) {
  // List and map reads pass true for clearMarks, because their cells may carry a nested-list or
  // nested-map mark in kind and the script should get a plain value. Stack, queue and priority
  // queue reads pass false.
  if (cell) DsCell_CopyOut(&result, *cell, clearMarks);
}

int32_t Int(const ScriptValue* args, int position) { return Arg_GetInt32(args, position); }
double Real(const ScriptValue* args, int position) { return Arg_GetReal(args, position); }
// Exactly three arguments make the third the legacy flag of a reader.
bool LegacyFlag(int argc, const ScriptValue* args) { return argc == 3 && Arg_GetInt32(args, 2) > 0; }

// Use this for a local value in place of a bare declaration: a setter may release what the cell
// held before, so the cell needs defined content first.
ScriptValue MakeValue() {
  ScriptValue value;
  DsCell_Zero(&value);
  return value;
}

// ---------------------------------------------------------------------------------------------
// General

DS_BODY(F_DsSetPrecision) { DS_SetPrecision(Real(args, 0)); }

// Check is not used, because a dead handle is an ordinary answer here and not a mistake to report.
DS_BODY(F_DsExists) {
  const int32_t index = Int(args, 0);
  const int32_t kind = Int(args, 1);
  SetTruth(result, DS_Exists(index, kind));
}

// ---------------------------------------------------------------------------------------------
// Stacks

DS_BODY(F_DsStackCreate) { SetReal(result, StoreNew(g_DsStackTable, new CDS_Stack)); }

DS_BODY(F_DsStackDestroy) {
  const int32_t index = Int(args, 0);
  // Check comes first so that a dead handle is reported and never reaches Release. Queues,
  // priority queues and grids do the same; lists and maps are more lenient, as F_DsListDestroy
  // shows.
  if (Check(g_DsStackTable, index)) g_DsStackTable.Release(index);
}

DS_BODY(F_DsStackClear) {
  if (CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) stack->Clear();
}

DS_BODY(F_DsStackCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_Stack* to = nullptr;
  const CDS_Stack* from = nullptr;
  if (CheckPair(g_DsStackTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsStackSize) {
  if (const CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) SetReal(result, stack->Size());
}

DS_BODY(F_DsStackEmpty) {
  if (const CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) SetTruth(result, stack->Empty());
}

// Registered with a count of -1, so it takes as many values as the script gives. With argc 4 it
// pushes args[1], args[2] and args[3] in that order, which leaves the last argument on top.
DS_BODY(F_DsStackPush) {
  const int32_t index = Int(args, 0);
  // The count is tested before the lookup, so a call with a handle alone is reported even if the
  // stack exists.
  if (argc < 2) {
    ReportMissing();
    return;
  }
  CDS_Stack* const stack = Check(g_DsStackTable, index);
  if (!stack) return;
  for (int i = 1; i < argc; ++i) stack->Push(args[i]);
}

// When Pop has no cell to give, CopyOut does nothing and result stays undefined. F_DsStackTop
// answers the same way but works on a const stack, so it removes nothing.
DS_BODY(F_DsStackPop) {
  if (CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) CopyOut(result, stack->Pop(), false);
}

DS_BODY(F_DsStackTop) {
  if (const CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) CopyOut(result, stack->Top(), false);
}

DS_BODY(F_DsStackWrite) {
  if (const CDS_Stack* const stack = Check(g_DsStackTable, Int(args, 0))) SetText(result, stack->WriteToString());
}

DS_BODY(F_DsStackRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  // The command is registered with two arguments, and args[2] is looked at only when argc is
  // exactly 3, so the optional flag is not read when the script left it out.
  const bool legacy = LegacyFlag(argc, args);
  CDS_Stack* const stack = Check(g_DsStackTable, index);
  // Without a text the stack keeps its contents. The queue, list, priority queue and grid readers
  // follow this rule, while F_DsMapRead calls its reader even then.
  if (stack && text) stack->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------------------------------------
// Queues

DS_BODY(F_DsQueueCreate) { SetReal(result, StoreNew(g_DsQueueTable, new CDS_Queue)); }

DS_BODY(F_DsQueueDestroy) {
  const int32_t index = Int(args, 0);
  if (Check(g_DsQueueTable, index)) g_DsQueueTable.Release(index);
}

DS_BODY(F_DsQueueClear) {
  if (CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) queue->Clear();
}

DS_BODY(F_DsQueueCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_Queue* to = nullptr;
  const CDS_Queue* from = nullptr;
  if (CheckPair(g_DsQueueTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsQueueSize) {
  if (const CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) SetReal(result, queue->Size());
}

DS_BODY(F_DsQueueEmpty) {
  if (const CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) SetTruth(result, queue->Empty());
}

DS_BODY(F_DsQueueEnqueue) {
  const int32_t index = Int(args, 0);
  // Unlike the stack push and list add, a call without values returns silently, and the handle is
  // not even looked up.
  if (argc < 2) return;
  CDS_Queue* const queue = Check(g_DsQueueTable, index);
  if (!queue) return;
  // Values join in argument order, so the first one given is the first to leave.
  for (int i = 1; i < argc; ++i) queue->Enqueue(args[i]);
}

// The removed value is copied to result with its marks as they are. DsQueue_Dequeue calls this
// body directly to get at that result.
DS_BODY(F_DsQueueDequeue) {
  if (CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) CopyOut(result, queue->Dequeue(), false);
}

DS_BODY(F_DsQueueHead) {
  if (const CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) CopyOut(result, queue->Head(), false);
}

DS_BODY(F_DsQueueTail) {
  if (const CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) CopyOut(result, queue->Tail(), false);
}

DS_BODY(F_DsQueueWrite) {
  if (const CDS_Queue* const queue = Check(g_DsQueueTable, Int(args, 0))) SetText(result, queue->WriteToString());
}

DS_BODY(F_DsQueueRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  CDS_Queue* const queue = Check(g_DsQueueTable, index);
  if (queue && text) queue->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------------------------------------
// Lists

DS_BODY(F_DsListCreate) { SetReal(result, StoreNew(g_DsListTable, new CDS_List)); }

// Only the range is tested. With a table count of 8, handles 0 to 7 go on to Release, while 8 and
// -1 are reported. Using Check here would turn a second destroy of the same list into an error.
DS_BODY(F_DsListDestroy) {
  const int32_t index = Int(args, 0);
  // A slot inside the table that is already free is passed over silently.
  if (index < 0 || index >= g_DsListTable.count) {
    ReportMissing();
    return;
  }
  g_DsListTable.Release(index);
}

DS_BODY(F_DsListClear) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Clear();
}

DS_BODY(F_DsListCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_List* to = nullptr;
  const CDS_List* from = nullptr;
  if (CheckPair(g_DsListTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsListSize) {
  if (const CDS_List* const list = Check(g_DsListTable, Int(args, 0))) SetReal(result, list->Size());
}

DS_BODY(F_DsListEmpty) {
  if (const CDS_List* const list = Check(g_DsListTable, Int(args, 0))) SetTruth(result, list->Empty());
}

DS_BODY(F_DsListAdd) {
  const int32_t index = Int(args, 0);
  if (argc < 2) {
    ReportMissing();
    return;
  }
  CDS_List* const list = Check(g_DsListTable, index);
  if (!list) return;
  // The values are added one at a time from left to right, so several arguments have the same
  // effect as that many single calls.
  for (int i = 1; i < argc; ++i) list->Add(args[i]);
}

// The position is passed on unchecked, here and in the replace and delete bodies; what happens
// outside the list's range is decided by the list.
DS_BODY(F_DsListInsert) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Insert(Int(args, 1), args[2]);
}

DS_BODY(F_DsListReplace) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Replace(Int(args, 1), args[2]);
}

DS_BODY(F_DsListDelete) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Delete(Int(args, 1));
}

DS_BODY(F_DsListFindIndex) {
  if (const CDS_List* const list = Check(g_DsListTable, Int(args, 0))) SetReal(result, list->FindIndex(args[1]));
}

DS_BODY(F_DsListFindValue) {
  if (const CDS_List* const list = Check(g_DsListTable, Int(args, 0)))
    CopyOut(result, list->GetItem(Int(args, 1)), true);
}

// Shared by the two marking commands, which differ only in the bit they pass. It changes the
// element in place although the list pointer is const, because GetItem hands out a writable cell.
// A position without an element ends the call with nothing marked.
void MarkListElement(ScriptValue& result, ScriptValue* args, uint32_t mark) {
  const CDS_List* const list = Check(g_DsListTable, Int(args, 0));
  if (!list) return;
  ScriptValue* const element = list->GetItem(Int(args, 1));
  if (!element) return;
  // The mark is ORed in, so the element keeps its value and its basic kind; a plain assignment
  // would lose the kind. Whether the value names a live list or map is not tested here, as it is
  // in AddNested.
  element->kind |= mark;
  // The script receives the value with the mark cleared, while the mark stays on the list's own
  // element.
  CopyOut(result, element, true);
}

DS_BODY(F_DsListMarkAsList) { MarkListElement(result, args, DS_NESTED_LIST); }

DS_BODY(F_DsListMarkAsMap) { MarkListElement(result, args, DS_NESTED_MAP); }

DS_BODY(F_DsListSort) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Sort(Arg_GetBool(args, 1));
}

DS_BODY(F_DsListShuffle) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Shuffle();
}

DS_BODY(F_DsListWrite) {
  if (const CDS_List* const list = Check(g_DsListTable, Int(args, 0))) SetText(result, list->WriteToString());
}

DS_BODY(F_DsListRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  CDS_List* const list = Check(g_DsListTable, index);
  if (list && text) list->ReadFromString(text, legacy);
}

DS_BODY(F_DsListSet) {
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Set(Int(args, 1), args[2], nullptr);
}

DS_BODY(F_DsListSetPost) {
  // Passing &result lets Set write an answer straight into it, where F_DsListSet passes null to
  // say that none is wanted.
  if (CDS_List* const list = Check(g_DsListTable, Int(args, 0))) list->Set(Int(args, 1), args[2], &result);
  // Drops the top eight bits of kind and keeps the low 24, because this path does not go through
  // CopyOut with its clearMarks. A kind of 0x80000000 would become 0, and 0x00000005 stays as it
  // is. The line also runs after a missing list.
  result.kind &= 0x00FFFFFFu;
}

DS_BODY(F_DsListSetPre) {
  CDS_List* const list = Check(g_DsListTable, Int(args, 0));
  if (!list) return;
  list->Set(Int(args, 1), args[2], nullptr);
  // The answer is the new value, taken from the argument and not read back from the list, so it
  // does not depend on what Set did with the position.
  DsCell_CopyOut(&result, args[2], false);
}

// ---------------------------------------------------------------------------------------------
// Maps

DS_BODY(F_DsMapCreate) {
  // The command is registered with no arguments, yet exactly one is taken as the bucket count.
  // With none, or with two or more, kDsMapDefaultBuckets is used.
  const int32_t buckets = argc == 1 ? Int(args, 0) : kDsMapDefaultBuckets;
  const int32_t index = g_DsMapTable.Allocate();
  g_DsMapTable.slots[index] = new CDS_Map(buckets);
  SetReal(result, index);
}

// Follows the list rule: only a handle outside the table is reported, and a free slot inside it is
// passed over.
DS_BODY(F_DsMapDestroy) {
  const int32_t index = Int(args, 0);
  if (index < 0 || index >= g_DsMapTable.count) {
    ReportMissing();
    return;
  }
  g_DsMapTable.Release(index);
}

DS_BODY(F_DsMapClear) {
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) map->Clear();
}

DS_BODY(F_DsMapCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_Map* to = nullptr;
  const CDS_Map* from = nullptr;
  if (CheckPair(g_DsMapTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsMapSize) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetReal(result, map->Size());
}

DS_BODY(F_DsMapEmpty) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetTruth(result, map->Empty());
}

DS_BODY(F_DsMapAdd) {
  // Written first, so that a missing map answers 0 and not undefined. With a live map it is
  // overwritten by whether Add took the pair.
  SetReal(result, 0.0);
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetTruth(result, map->Add(args[1], args[2]));
}

DS_BODY(F_DsMapSet) {
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) map->Set(args[1], args[2], nullptr);
}

DS_BODY(F_DsMapSetPre) {
  // Copied before the map is looked up, so the script gets its value back even when the handle is
  // dead. F_DsListSetPre differs: it leaves result alone for a missing list.
  DsCell_CopyOut(&result, args[2], false);
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) map->Set(args[1], args[2], nullptr);
}

DS_BODY(F_DsMapSetPost) {
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) map->Set(args[1], args[2], &result);
  // Same masking as in F_DsListSetPost: marks in the top byte must not travel to the script with
  // the value that Set handed out.
  result.kind &= 0x00FFFFFFu;
}

// The nested-value forms: the value must be a plain real naming a live list (or map); the map
// then owns that child through the mark.
void AddNested(ScriptValue& result, ScriptValue* args, DsType childKind, bool replace) {
  // Stands as the answer for each way out below: a missing map, a value that is not a live child,
  // or a pair the map did not take.
  SetReal(result, 0.0);
  CDS_Map* const map = Check(g_DsMapTable, Int(args, 0));
  if (!map) return;
  const ScriptValue& value = args[2];
  bool live = false;
  // The kind must be exactly VALUE_REAL. A string, a 64-bit integer or a value that already
  // carries a nesting mark is refused, even if its number would fit a handle.
  if (value.kind == VALUE_REAL) {
    const double handle = std::trunc(value.real);
    // The range is tested before the cast, because converting a double outside int32_t is
    // undefined behaviour in C++. 3.7 was cut to 3 and passes, 2147483648.0 is one too many and
    // fails, and a NaN fails both comparisons. DS_Exists is asked for the wanted kind, so a map's
    // number does not pass as a list merely for being in use.
    if (handle >= -2147483648.0 && handle < 2147483648.0) live = DS_Exists(static_cast<int32_t>(handle), childKind);
  }
  // The child is checked before the map is changed, so a refused value leaves the map as it was.
  if (!live) {
    Error_Report(childKind == DS_TYPE_LIST ? "Invalid list index for value" : "Invalid map index for value", false);
    return;
  }
  // The mark goes on a fresh cell, because args[2] belongs to the caller and must not be altered.
  ScriptValue marked = MakeValue();
  marked.real = value.real;
  marked.kind = childKind == DS_TYPE_LIST ? DS_NESTED_LIST : DS_NESTED_MAP;
  // The key is passed as it came; only the value is rebuilt. replace chooses the map operation,
  // and either one's bool becomes the answer.
  SetTruth(result, replace ? map->Replace(args[1], marked) : map->Add(args[1], marked));
}

DS_BODY(F_DsMapAddList) { AddNested(result, args, DS_TYPE_LIST, false); }
DS_BODY(F_DsMapAddMap) { AddNested(result, args, DS_TYPE_MAP, false); }
DS_BODY(F_DsMapReplaceList) { AddNested(result, args, DS_TYPE_LIST, true); }
DS_BODY(F_DsMapReplaceMap) { AddNested(result, args, DS_TYPE_MAP, true); }

DS_BODY(F_DsMapReplace) {
  SetReal(result, 0.0);
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetTruth(result, map->Replace(args[1], args[2]));
}

DS_BODY(F_DsMapDelete) {
  if (CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) map->Delete(args[1]);
}

DS_BODY(F_DsMapExists) {
  // No 0 is written beforehand, so a missing map leaves result undefined here, where F_DsMapAdd
  // would answer 0.
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetTruth(result, map->Exists(args[1]));
}

DS_BODY(F_DsMapFindValue) {
  const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0));
  if (!map) return;
  const DsMapPair* const pair = map->Find(args[1]);
  // An unknown key gives no pair and leaves result undefined. A stored child comes back as its
  // plain number, with the nesting mark cleared from the copy only.
  if (pair) CopyOut(result, &pair->value, true);
}

// Serves the four commands that walk the keys. When the map returns no pair, result stays
// undefined, which a script can use to end its loop.
void CopyKey(ScriptValue& result, const DsMapPair* pair) {
  if (pair) CopyOut(result, &pair->key, true);
}

DS_BODY(F_DsMapFindPrevious) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) CopyKey(result, map->FindPrevious(args[1]));
}

DS_BODY(F_DsMapFindNext) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) CopyKey(result, map->FindNext(args[1]));
}

DS_BODY(F_DsMapFindFirst) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) CopyKey(result, map->FindFirst());
}

DS_BODY(F_DsMapFindLast) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) CopyKey(result, map->FindLast());
}

DS_BODY(F_DsMapWrite) {
  if (const CDS_Map* const map = Check(g_DsMapTable, Int(args, 0))) SetText(result, map->WriteToString());
}

DS_BODY(F_DsMapRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  // A missing text still empties the map. The result says whether the text was read whole, so
  // a caller can refuse a text that was cut short or is not a map's.
  if (CDS_Map* const map = Check(g_DsMapTable, index)) SetReal(result, map->ReadFromString(text, legacy) ? 1.0 : 0.0);
}

// ---------------------------------------------------------------------------------------------
// Priority queues

DS_BODY(F_DsPriorityCreate) { SetReal(result, StoreNew(g_DsPriorityTable, new CDS_Priority)); }

DS_BODY(F_DsPriorityDestroy) {
  const int32_t index = Int(args, 0);
  if (Check(g_DsPriorityTable, index)) g_DsPriorityTable.Release(index);
}

DS_BODY(F_DsPriorityClear) {
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) priority->Clear();
}

DS_BODY(F_DsPriorityCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_Priority* to = nullptr;
  const CDS_Priority* from = nullptr;
  if (CheckPair(g_DsPriorityTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsPrioritySize) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) SetReal(result, priority->Size());
}

DS_BODY(F_DsPriorityEmpty) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    SetTruth(result, priority->Empty());
  }
}

DS_BODY(F_DsPriorityAdd) {
  // The value comes first and its priority second, the same order that F_DsPriorityChangePriority
  // uses.
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) priority->Add(args[1], args[2]);
}

DS_BODY(F_DsPriorityChangePriority) {
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    priority->ChangePriority(args[1], args[2]);
  }
}

// Looks up by value and answers with the priority, the reverse of the find-min and find-max
// commands, which answer with a value.
DS_BODY(F_DsPriorityFindPriority) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    CopyOut(result, priority->FindPriority(args[1]), false);
  }
}

DS_BODY(F_DsPriorityDeleteValue) {
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) priority->DeleteValue(args[1]);
}

DS_BODY(F_DsPriorityDeleteMin) {
  // DeleteMin fills result itself, since the entry is gone afterwards. FindMin only returns a
  // pointer to a cell that stays in the queue, so F_DsPriorityFindMin copies it out. The max pair
  // is split in the same way.
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) priority->DeleteMin(&result);
}

DS_BODY(F_DsPriorityFindMin) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    CopyOut(result, priority->FindMin(), false);
  }
}

DS_BODY(F_DsPriorityDeleteMax) {
  if (CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) priority->DeleteMax(&result);
}

DS_BODY(F_DsPriorityFindMax) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    CopyOut(result, priority->FindMax(), false);
  }
}

DS_BODY(F_DsPriorityWrite) {
  if (const CDS_Priority* const priority = Check(g_DsPriorityTable, Int(args, 0))) {
    SetText(result, priority->WriteToString());
  }
}

DS_BODY(F_DsPriorityRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  // The third argument is read as a bool here, not through LegacyFlag, which wants an integer
  // above 0. The condition on argc is the same.
  const bool legacy = argc == 3 && Arg_GetBool(args, 2);
  CDS_Priority* const priority = Check(g_DsPriorityTable, index);
  if (priority && text) priority->ReadFromString(text, legacy);
}

// ---------------------------------------------------------------------------------------------
// Grids

void ReportOutOfBounds(int32_t handle, int32_t x, int32_t y, const CDS_Grid& grid) {
  // Without a console nothing is printed, and the callers still return without touching a cell.
  // For handle 2 and cell [5,0] of a 4 by 4 grid the line reads "Grid 2, index out of bounds
  // writing [5,0] - size is [4,4]".
  if (g_MessageConsole) {
    g_MessageConsole->Output("Grid %d, index out of bounds writing [%d,%d] - size is [%d,%d]\n", handle, x, y,
                             grid.Width(), grid.Height());
  }
}

DS_BODY(F_DsGridCreate) {
  const int32_t width = Int(args, 0);
  const int32_t height = Int(args, 1);
  // Shares DsGrid_New with engine code, so grids from scripts and from the engine are made in one
  // place.
  SetReal(result, DsGrid_New(width, height));
}

DS_BODY(F_DsGridDestroy) {
  const int32_t index = Int(args, 0);
  if (Check(g_DsGridTable, index)) g_DsGridTable.Release(index);
}

DS_BODY(F_DsGridCopy) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  CDS_Grid* to = nullptr;
  const CDS_Grid* from = nullptr;
  if (CheckPair(g_DsGridTable, destination, source, &to, &from)) to->Copy(from);
}

DS_BODY(F_DsGridResize) {
  const int32_t index = Int(args, 0);
  const int32_t width = Int(args, 1);
  const int32_t height = Int(args, 2);
  CDS_Grid* const grid = Check(g_DsGridTable, index);
  if (!grid) return;
  // Tested only once the grid is known to exist. Sizes such as 5 by 0 or -1 by 3 raise a runtime
  // error before Resize is reached, so the grid keeps its old size.
  if (width <= 0 || height <= 0) {
    VM_RuntimeError("%s", "Error: Can not resize a grid with a dimension of <=0\n");
    return;
  }
  grid->Resize(width, height);
}

DS_BODY(F_DsGridWidth) {
  // A missing grid therefore answers 0 after the report, and the height command does the same. The
  // size commands of the other kinds leave result undefined in that case.
  SetReal(result, 0.0);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0))) SetReal(result, grid->Width());
}

DS_BODY(F_DsGridHeight) {
  SetReal(result, 0.0);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0))) SetReal(result, grid->Height());
}

DS_BODY(F_DsGridClear) {
  if (CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0))) grid->Clear(args[1]);
}

// The checked cell write of "ds_grid_set" and its _pre and _post forms.
enum class SetResult { kNone, kPrevious, kNew };

// The handle and coordinates are read first, then the grid is looked up, then the cell is tested.
// Each failure returns before SetCell, with result left as it arrived.
void CheckedGridSet(ScriptValue& result, ScriptValue* args, SetResult what) {
  const int32_t index = Int(args, 0);
  const int32_t x = Int(args, 1);
  const int32_t y = Int(args, 2);
  CDS_Grid* const grid = Check(g_DsGridTable, index);
  if (!grid) return;
  if (!grid->Inside(x, y)) {
    ReportOutOfBounds(index, x, y, *grid);
    return;
  }
  // The old value has to be copied before SetCell overwrites the cell. The new one can wait until
  // after the write, because it is taken from the argument.
  if (what == SetResult::kPrevious) DsCell_CopyOut(&result, *grid->Cell(x, y), false);
  grid->SetCell(x, y, args[3]);
  if (what == SetResult::kNew) DsCell_CopyOut(&result, args[3], false);
}

DS_BODY(F_DsGridSet) { CheckedGridSet(result, args, SetResult::kNone); }
// The two forms differ as ++x and x++ do. Writing 4 over a cell that holds 3 answers 4 from the
// _pre form and 3 from the _post form.
DS_BODY(F_DsGridSetPre) { CheckedGridSet(result, args, SetResult::kNew); }
DS_BODY(F_DsGridSetPost) { CheckedGridSet(result, args, SetResult::kPrevious); }

// Release mode: no check, no message; still nothing outside a live grid's cells is touched.
DS_BODY(F_DsGridSetUnchecked) {
  CDS_Grid* const grid = g_DsGridTable.Get(Int(args, 0));
  const int32_t x = Int(args, 1);
  const int32_t y = Int(args, 2);
  if (grid && grid->Inside(x, y)) grid->SetCell(x, y, args[3]);
}

DS_BODY(F_DsGridGet) {
  const int32_t index = Int(args, 0);
  const int32_t x = Int(args, 1);
  const int32_t y = Int(args, 2);
  const CDS_Grid* const grid = Check(g_DsGridTable, index);
  if (!grid) return;
  if (!grid->Inside(x, y)) {
    // Reading uses the same message as writing, and result stays undefined.
    ReportOutOfBounds(index, x, y, *grid);
    return;
  }
  DsCell_CopyOut(&result, *grid->Cell(x, y), false);
}

// The counterpart of F_DsGridSetUnchecked. A dead handle or a cell outside the grid leaves result
// undefined without a message, where F_DsGridGet would give one.
DS_BODY(F_DsGridGetUnchecked) {
  const CDS_Grid* const grid = g_DsGridTable.Get(Int(args, 0));
  const int32_t x = Int(args, 1);
  const int32_t y = Int(args, 2);
  if (grid && grid->Inside(x, y)) DsCell_CopyOut(&result, *grid->Cell(x, y), false);
}

void GridCellOp(ScriptValue* args, DsGrid_CellOp op) {
  const int32_t index = Int(args, 0);
  const int32_t x = Int(args, 1);
  const int32_t y = Int(args, 2);
  // Bounds are not tested here as they are in CheckedGridSet; CellOp receives the handle together
  // with the coordinates.
  if (CDS_Grid* const grid = Check(g_DsGridTable, index)) grid->CellOp(index, op, x, y, args[3]);
}

DS_BODY(F_DsGridAdd) { GridCellOp(args, DS_GRID_OP_ADD); }
DS_BODY(F_DsGridMultiply) { GridCellOp(args, DS_GRID_OP_MULTIPLY); }

// Handle and region corners (arguments 0 to 4), read before the check.
struct GridRegionArgs {
  // Members are initialised in the order declared here, which matches the argument positions. Keep
  // the two in step when adding one.
  int32_t index, x1, y1, x2, y2;
  explicit GridRegionArgs(const ScriptValue* args)
      : index(Int(args, 0)), x1(Int(args, 1)), y1(Int(args, 2)), x2(Int(args, 3)), y2(Int(args, 4)) {}
};

// Handle, centre and radius (arguments 0 to 3), read before the check.
struct GridDiskArgs {
  int32_t index;
  // Reals and not integers, so a disk can be centred between cells, at 2.5 for example, while
  // region corners are whole cell numbers.
  double x, y, r;
  explicit GridDiskArgs(const ScriptValue* args)
      : index(Int(args, 0)), x(Real(args, 1)), y(Real(args, 2)), r(Real(args, 3)) {}
};

// The operand follows the corners at args[5]. In the disk form it is at args[4], because centre
// and radius take one argument less than two corners.
void GridRegionOp(ScriptValue* args, DsGrid_CellOp op) {
  const GridRegionArgs a(args);
  if (CDS_Grid* const grid = Check(g_DsGridTable, a.index)) grid->RegionOp(op, a.x1, a.y1, a.x2, a.y2, args[5]);
}

DS_BODY(F_DsGridSetRegion) { GridRegionOp(args, DS_GRID_OP_SET); }
DS_BODY(F_DsGridAddRegion) { GridRegionOp(args, DS_GRID_OP_ADD); }
DS_BODY(F_DsGridMultiplyRegion) { GridRegionOp(args, DS_GRID_OP_MULTIPLY); }

void GridDiskOp(ScriptValue* args, DsGrid_CellOp op) {
  const GridDiskArgs a(args);
  if (CDS_Grid* const grid = Check(g_DsGridTable, a.index)) grid->DiskOp(op, a.x, a.y, a.r, args[4]);
}

DS_BODY(F_DsGridSetDisk) { GridDiskOp(args, DS_GRID_OP_SET); }
DS_BODY(F_DsGridAddDisk) { GridDiskOp(args, DS_GRID_OP_ADD); }
DS_BODY(F_DsGridMultiplyDisk) { GridDiskOp(args, DS_GRID_OP_MULTIPLY); }

// None of the eight arguments is an operand value, because the operand cells come from the second
// grid. CheckPair must find both grids before anything is changed.
void GridGridRegionOp(ScriptValue* args, DsGrid_CellOp op) {
  const int32_t destination = Int(args, 0);
  const int32_t source = Int(args, 1);
  const int32_t x1 = Int(args, 2);
  const int32_t y1 = Int(args, 3);
  const int32_t x2 = Int(args, 4);
  const int32_t y2 = Int(args, 5);
  const int32_t xpos = Int(args, 6);
  const int32_t ypos = Int(args, 7);
  CDS_Grid* to = nullptr;
  const CDS_Grid* from = nullptr;
  if (CheckPair(g_DsGridTable, destination, source, &to, &from)) to->GridRegionOp(op, from, x1, y1, x2, y2, xpos, ypos);
}

DS_BODY(F_DsGridSetGridRegion) { GridGridRegionOp(args, DS_GRID_OP_SET); }
DS_BODY(F_DsGridAddGridRegion) { GridGridRegionOp(args, DS_GRID_OP_ADD); }
DS_BODY(F_DsGridMultiplyGridRegion) { GridGridRegionOp(args, DS_GRID_OP_MULTIPLY); }

using RegionFigure = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t) const;
using DiskFigure = void (CDS_Grid::*)(ScriptValue*, double, double, double) const;
using RegionSearch = void (CDS_Grid::*)(ScriptValue*, int32_t, int32_t, int32_t, int32_t, const ScriptValue&) const;
using DiskSearch = void (CDS_Grid::*)(ScriptValue*, double, double, double, const ScriptValue&) const;

// figure picks the calculation, so the four region commands share one lookup. The member function
// writes result itself, and being const it cannot alter the grid through its own pointer.
void GridRegionFigure(ScriptValue& result, ScriptValue* args, RegionFigure figure) {
  const GridRegionArgs a(args);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, a.index)) (grid->*figure)(&result, a.x1, a.y1, a.x2, a.y2);
}

void GridDiskFigure(ScriptValue& result, ScriptValue* args, DiskFigure figure) {
  const GridDiskArgs a(args);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, a.index)) (grid->*figure)(&result, a.x, a.y, a.r);
}

// Like GridRegionFigure, with the value to look for added at args[5]. The chosen member decides
// whether the answer is a yes or no, an x or a y.
void GridRegionSearch(ScriptValue& result, ScriptValue* args, RegionSearch search) {
  const GridRegionArgs a(args);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, a.index)) {
    (grid->*search)(&result, a.x1, a.y1, a.x2, a.y2, args[5]);
  }
}

// The value to look for is at args[4] here, one place earlier than in the region form.
void GridDiskSearch(ScriptValue& result, ScriptValue* args, DiskSearch search) {
  const GridDiskArgs a(args);
  if (const CDS_Grid* const grid = Check(g_DsGridTable, a.index)) (grid->*search)(&result, a.x, a.y, a.r, args[4]);
}

DS_BODY(F_DsGridGetSum) { GridRegionFigure(result, args, &CDS_Grid::GetSum); }
DS_BODY(F_DsGridGetMax) { GridRegionFigure(result, args, &CDS_Grid::GetMax); }
DS_BODY(F_DsGridGetMin) { GridRegionFigure(result, args, &CDS_Grid::GetMin); }
DS_BODY(F_DsGridGetMean) { GridRegionFigure(result, args, &CDS_Grid::GetMean); }
DS_BODY(F_DsGridGetDiskSum) { GridDiskFigure(result, args, &CDS_Grid::GetDiskSum); }
DS_BODY(F_DsGridGetDiskMax) { GridDiskFigure(result, args, &CDS_Grid::GetDiskMax); }
DS_BODY(F_DsGridGetDiskMin) { GridDiskFigure(result, args, &CDS_Grid::GetDiskMin); }
DS_BODY(F_DsGridGetDiskMean) { GridDiskFigure(result, args, &CDS_Grid::GetDiskMean); }
DS_BODY(F_DsGridValueExists) { GridRegionSearch(result, args, &CDS_Grid::ValueExists); }
DS_BODY(F_DsGridValueX) { GridRegionSearch(result, args, &CDS_Grid::ValueX); }
DS_BODY(F_DsGridValueY) { GridRegionSearch(result, args, &CDS_Grid::ValueY); }
DS_BODY(F_DsGridValueDiskExists) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskExists); }
DS_BODY(F_DsGridValueDiskX) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskX); }
DS_BODY(F_DsGridValueDiskY) { GridDiskSearch(result, args, &CDS_Grid::ValueDiskY); }

DS_BODY(F_DsGridShuffle) {
  if (CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0))) grid->Shuffle();
}

DS_BODY(F_DsGridWrite) {
  if (const CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0))) SetText(result, grid->WriteToString());
}

DS_BODY(F_DsGridRead) {
  const int32_t index = Int(args, 0);
  const char* const text = Arg_GetString(args, 1);
  const bool legacy = LegacyFlag(argc, args);
  CDS_Grid* const grid = Check(g_DsGridTable, index);
  if (grid && text) grid->ReadFromString(text, legacy);
}

// The bool becomes a direction for Sort: true gives 1 and false gives -1. Position 1 is passed on
// as an integer without a range test.
DS_BODY(F_DsGridSort) {
  if (CDS_Grid* const grid = Check(g_DsGridTable, Int(args, 0)))
    grid->Sort(Int(args, 1), Arg_GetBool(args, 2) ? 1 : -1);
}

// ---------------------------------------------------------------------------------------------
// Registration

struct DsBuiltin {
  const char* name;
  BuiltinFunctionBody body;
  // Either an exact count or -1 for a call of variable length, such as ds_stack_push.
  int32_t argc;
};

// Arguments a body reads by position: the registered count, at least the handle for "any".
constexpr int Needed(int argc) { return argc < 0 ? 1 : argc; }

// Derives the padding from the registered count, so the two cannot drift apart. Needed gives 3 for
// 3, 0 for 0 and 1 for -1, which covers at least args[0], the handle, in a variable call.
#define DS_ENTRY(name, body, argc) \
  { name, Function_Padded<body, Needed(argc)>, argc }

// Some bodies look at one argument more than their row says: ds_map_create, and the read commands
// with their legacy flag, each after testing argc. The four secure map rows are written without
// DS_ENTRY, so Function_Padded is not applied to them here. Grid get and set start out with their
// checked bodies.
constexpr DsBuiltin kDsBuiltins[] = {
    DS_ENTRY("ds_set_precision", F_DsSetPrecision, 1),
    DS_ENTRY("ds_exists", F_DsExists, 2),
    DS_ENTRY("ds_stack_create", F_DsStackCreate, 0),
    DS_ENTRY("ds_stack_destroy", F_DsStackDestroy, 1),
    DS_ENTRY("ds_stack_clear", F_DsStackClear, 1),
    DS_ENTRY("ds_stack_copy", F_DsStackCopy, 2),
    DS_ENTRY("ds_stack_size", F_DsStackSize, 1),
    DS_ENTRY("ds_stack_empty", F_DsStackEmpty, 1),
    DS_ENTRY("ds_stack_push", F_DsStackPush, -1),
    DS_ENTRY("ds_stack_pop", F_DsStackPop, 1),
    DS_ENTRY("ds_stack_top", F_DsStackTop, 1),
    DS_ENTRY("ds_stack_write", F_DsStackWrite, 1),
    DS_ENTRY("ds_stack_read", F_DsStackRead, 2),
    DS_ENTRY("ds_queue_create", F_DsQueueCreate, 0),
    DS_ENTRY("ds_queue_destroy", F_DsQueueDestroy, 1),
    DS_ENTRY("ds_queue_clear", F_DsQueueClear, 1),
    DS_ENTRY("ds_queue_copy", F_DsQueueCopy, 2),
    DS_ENTRY("ds_queue_size", F_DsQueueSize, 1),
    DS_ENTRY("ds_queue_empty", F_DsQueueEmpty, 1),
    DS_ENTRY("ds_queue_enqueue", F_DsQueueEnqueue, -1),
    DS_ENTRY("ds_queue_dequeue", F_DsQueueDequeue, 1),
    DS_ENTRY("ds_queue_head", F_DsQueueHead, 1),
    DS_ENTRY("ds_queue_tail", F_DsQueueTail, 1),
    DS_ENTRY("ds_queue_write", F_DsQueueWrite, 1),
    DS_ENTRY("ds_queue_read", F_DsQueueRead, 2),
    DS_ENTRY("ds_list_create", F_DsListCreate, 0),
    DS_ENTRY("ds_list_destroy", F_DsListDestroy, 1),
    DS_ENTRY("ds_list_clear", F_DsListClear, 1),
    DS_ENTRY("ds_list_copy", F_DsListCopy, 2),
    DS_ENTRY("ds_list_size", F_DsListSize, 1),
    DS_ENTRY("ds_list_empty", F_DsListEmpty, 1),
    DS_ENTRY("ds_list_add", F_DsListAdd, -1),
    DS_ENTRY("ds_list_insert", F_DsListInsert, 3),
    DS_ENTRY("ds_list_replace", F_DsListReplace, 3),
    DS_ENTRY("ds_list_delete", F_DsListDelete, 2),
    DS_ENTRY("ds_list_find_index", F_DsListFindIndex, 2),
    DS_ENTRY("ds_list_find_value", F_DsListFindValue, 2),
    DS_ENTRY("ds_list_mark_as_list", F_DsListMarkAsList, 2),
    DS_ENTRY("ds_list_mark_as_map", F_DsListMarkAsMap, 2),
    DS_ENTRY("ds_list_sort", F_DsListSort, 2),
    DS_ENTRY("ds_list_shuffle", F_DsListShuffle, 1),
    DS_ENTRY("ds_list_write", F_DsListWrite, 1),
    DS_ENTRY("ds_list_read", F_DsListRead, 2),
    DS_ENTRY("ds_list_set", F_DsListSet, 3),
    DS_ENTRY("ds_list_set_post", F_DsListSetPost, 3),
    DS_ENTRY("ds_list_set_pre", F_DsListSetPre, 3),
    DS_ENTRY("ds_map_create", F_DsMapCreate, 0),
    DS_ENTRY("ds_map_destroy", F_DsMapDestroy, 1),
    DS_ENTRY("ds_map_clear", F_DsMapClear, 1),
    DS_ENTRY("ds_map_copy", F_DsMapCopy, 2),
    DS_ENTRY("ds_map_size", F_DsMapSize, 1),
    DS_ENTRY("ds_map_empty", F_DsMapEmpty, 1),
    DS_ENTRY("ds_map_add", F_DsMapAdd, 3),
    DS_ENTRY("ds_map_set", F_DsMapSet, 3),
    DS_ENTRY("ds_map_set_pre", F_DsMapSetPre, 3),
    DS_ENTRY("ds_map_set_post", F_DsMapSetPost, 3),
    DS_ENTRY("ds_map_add_list", F_DsMapAddList, 3),
    DS_ENTRY("ds_map_add_map", F_DsMapAddMap, 3),
    DS_ENTRY("ds_map_replace", F_DsMapReplace, 3),
    DS_ENTRY("ds_map_replace_list", F_DsMapReplaceList, 3),
    DS_ENTRY("ds_map_replace_map", F_DsMapReplaceMap, 3),
    DS_ENTRY("ds_map_delete", F_DsMapDelete, 2),
    DS_ENTRY("ds_map_exists", F_DsMapExists, 2),
    DS_ENTRY("ds_map_find_value", F_DsMapFindValue, 2),
    DS_ENTRY("ds_map_find_previous", F_DsMapFindPrevious, 2),
    DS_ENTRY("ds_map_find_next", F_DsMapFindNext, 2),
    DS_ENTRY("ds_map_find_first", F_DsMapFindFirst, 1),
    DS_ENTRY("ds_map_find_last", F_DsMapFindLast, 1),
    DS_ENTRY("ds_map_write", F_DsMapWrite, 1),
    DS_ENTRY("ds_map_read", F_DsMapRead, 2),
    {"ds_map_secure_save", F_DsMapSecureSave, 2},
    {"ds_map_secure_load", F_DsMapSecureLoad, 1},
    {"ds_map_secure_load_buffer", F_DsMapSecureLoadBuffer, 1},
    {"ds_map_secure_save_buffer", F_DsMapSecureSaveBuffer, 2},
    DS_ENTRY("ds_priority_create", F_DsPriorityCreate, 0),
    DS_ENTRY("ds_priority_destroy", F_DsPriorityDestroy, 1),
    DS_ENTRY("ds_priority_clear", F_DsPriorityClear, 1),
    DS_ENTRY("ds_priority_copy", F_DsPriorityCopy, 2),
    DS_ENTRY("ds_priority_size", F_DsPrioritySize, 1),
    DS_ENTRY("ds_priority_empty", F_DsPriorityEmpty, 1),
    DS_ENTRY("ds_priority_add", F_DsPriorityAdd, 3),
    DS_ENTRY("ds_priority_change_priority", F_DsPriorityChangePriority, 3),
    DS_ENTRY("ds_priority_find_priority", F_DsPriorityFindPriority, 2),
    DS_ENTRY("ds_priority_delete_value", F_DsPriorityDeleteValue, 2),
    DS_ENTRY("ds_priority_delete_min", F_DsPriorityDeleteMin, 1),
    DS_ENTRY("ds_priority_find_min", F_DsPriorityFindMin, 1),
    DS_ENTRY("ds_priority_delete_max", F_DsPriorityDeleteMax, 1),
    DS_ENTRY("ds_priority_find_max", F_DsPriorityFindMax, 1),
    DS_ENTRY("ds_priority_write", F_DsPriorityWrite, 1),
    DS_ENTRY("ds_priority_read", F_DsPriorityRead, 2),
    DS_ENTRY("ds_grid_create", F_DsGridCreate, 2),
    DS_ENTRY("ds_grid_destroy", F_DsGridDestroy, 1),
    DS_ENTRY("ds_grid_copy", F_DsGridCopy, 2),
    DS_ENTRY("ds_grid_resize", F_DsGridResize, 3),
    DS_ENTRY("ds_grid_width", F_DsGridWidth, 1),
    DS_ENTRY("ds_grid_height", F_DsGridHeight, 1),
    DS_ENTRY("ds_grid_clear", F_DsGridClear, 2),
    DS_ENTRY("ds_grid_set", F_DsGridSet, 4),
    DS_ENTRY("ds_grid_set_pre", F_DsGridSetPre, 4),
    DS_ENTRY("ds_grid_set_post", F_DsGridSetPost, 4),
    DS_ENTRY("ds_grid_add", F_DsGridAdd, 4),
    DS_ENTRY("ds_grid_multiply", F_DsGridMultiply, 4),
    DS_ENTRY("ds_grid_set_region", F_DsGridSetRegion, 6),
    DS_ENTRY("ds_grid_add_region", F_DsGridAddRegion, 6),
    DS_ENTRY("ds_grid_multiply_region", F_DsGridMultiplyRegion, 6),
    DS_ENTRY("ds_grid_set_disk", F_DsGridSetDisk, 5),
    DS_ENTRY("ds_grid_add_disk", F_DsGridAddDisk, 5),
    DS_ENTRY("ds_grid_multiply_disk", F_DsGridMultiplyDisk, 5),
    DS_ENTRY("ds_grid_set_grid_region", F_DsGridSetGridRegion, 8),
    DS_ENTRY("ds_grid_add_grid_region", F_DsGridAddGridRegion, 8),
    DS_ENTRY("ds_grid_multiply_grid_region", F_DsGridMultiplyGridRegion, 8),
    DS_ENTRY("ds_grid_get", F_DsGridGet, 3),
    DS_ENTRY("ds_grid_get_sum", F_DsGridGetSum, 5),
    DS_ENTRY("ds_grid_get_max", F_DsGridGetMax, 5),
    DS_ENTRY("ds_grid_get_min", F_DsGridGetMin, 5),
    DS_ENTRY("ds_grid_get_mean", F_DsGridGetMean, 5),
    DS_ENTRY("ds_grid_get_disk_sum", F_DsGridGetDiskSum, 4),
    DS_ENTRY("ds_grid_get_disk_max", F_DsGridGetDiskMax, 4),
    DS_ENTRY("ds_grid_get_disk_min", F_DsGridGetDiskMin, 4),
    DS_ENTRY("ds_grid_get_disk_mean", F_DsGridGetDiskMean, 4),
    DS_ENTRY("ds_grid_value_exists", F_DsGridValueExists, 6),
    DS_ENTRY("ds_grid_value_x", F_DsGridValueX, 6),
    DS_ENTRY("ds_grid_value_y", F_DsGridValueY, 6),
    DS_ENTRY("ds_grid_value_disk_exists", F_DsGridValueDiskExists, 5),
    DS_ENTRY("ds_grid_value_disk_x", F_DsGridValueDiskX, 5),
    DS_ENTRY("ds_grid_value_disk_y", F_DsGridValueDiskY, 5),
    DS_ENTRY("ds_grid_shuffle", F_DsGridShuffle, 1),
    DS_ENTRY("ds_grid_write", F_DsGridWrite, 1),
    DS_ENTRY("ds_grid_read", F_DsGridRead, 2),
    DS_ENTRY("ds_grid_sort", F_DsGridSort, 3),
};
// Only the number of rows is compared, so adding or removing a built-in means changing
// kDsBuiltinCount as well.
static_assert(sizeof(kDsBuiltins) / sizeof(kDsBuiltins[0]) == kDsBuiltinCount, "every ds_ built-in once");

#undef DS_ENTRY

// Runs a body on arguments the engine built itself; the result is dropped.
void RunBody(BuiltinFunctionBody body, int argc, ScriptValue* args) {
  ScriptValue result = MakeValue();
  // Bodies may return without writing result, so it is given the undefined state that they expect
  // to find.
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, argc, args);
  // A body may have left a string or another counted value here, and it would leak if the cell
  // simply went out of scope.
  ScriptValue_FreeToUndefined(&result);
}

// Arguments the engine builds: counted values, released on the way out.
struct EngineArgs {
  // Three cells are enough for a handle, a key and a value. The adders do not compare count with
  // this limit, so a chain must not have more than three calls.
  ScriptValue values[3];
  // Index of the next free cell. Since each adder takes the next one, the order of the calls is
  // the order of the arguments: the handle must be added first.
  int count = 0;
  EngineArgs() {
    // The cells start as raw bytes: they are set, not assigned (assignment frees the old value).
    for (ScriptValue& value : values) DsCell_Zero(&value);
  }
  // All three cells are released, used or not, which works because the constructor has set them
  // all. A body must therefore have taken its own hold on a value it wants to keep.
  ~EngineArgs() {
    for (ScriptValue& value : values) ScriptValue_FreeToUndefined(&value);
  }
  // Copying is ruled out so that one set of cells belongs to one object and is released by one
  // destructor.
  EngineArgs(const EngineArgs&) = delete;
  EngineArgs& operator=(const EngineArgs&) = delete;
  EngineArgs& Real(double x) {
    DsValue_SetReal(&values[count++], x);
    return *this;
  }
  EngineArgs& Text(const char* text) {
    ScriptValue_SetString(&values[count++], text);
    return *this;
  }
  // Kind and payload are written directly so that all 64 bits survive. Sent through a double,
  // 9007199254740993 would turn into 9007199254740992.
  EngineArgs& Int64(int64_t x) {
    ScriptValue& value = values[count++];
    ScriptValue_FreeToUndefined(&value);
    value.kind = VALUE_INT64;
    value.i64 = x;
    return *this;
  }
  // Stores the bare address under VALUE_PTR. The old content is released first, since these direct
  // writes would otherwise overwrite it unseen.
  EngineArgs& Pointer(void* pointer) {
    ScriptValue& value = values[count++];
    ScriptValue_FreeToUndefined(&value);
    value.kind = VALUE_PTR;
    value.ptr = pointer;
    return *this;
  }
};

}  // namespace

// Registers the rows in table order. It has to run before DS_SetGridAccessors, because the table
// enters the checked grid bodies and would undo an unchecked choice made earlier.
void InitDSFunctions() {
  for (const DsBuiltin& builtin : kDsBuiltins) Code_Function_Add(builtin.name, builtin.body, builtin.argc);
}

// Swaps the bodies behind two script names and records the choice in g_DsRuntimeChecks. Only
// ds_grid_set and ds_grid_get change; the _pre and _post forms keep their checks in both modes.
// The padding counts 4 and 3 must match the rows in kDsBuiltins.
void DS_SetGridAccessors(bool checked) {
  g_DsRuntimeChecks = checked;
  Code_Function_Replace("ds_grid_set",
                        checked ? Function_Padded<F_DsGridSet, 4> : Function_Padded<F_DsGridSetUnchecked, 4>);
  Code_Function_Replace("ds_grid_get",
                        checked ? Function_Padded<F_DsGridGet, 3> : Function_Padded<F_DsGridGetUnchecked, 3>);
}

int32_t DsMap_Create() { return StoreNew(g_DsMapTable, new CDS_Map()); }

// Expects count groups of three: a key, a double and a text, so a count of 2 needs six further
// arguments. The compiler cannot check them: a plain 0 in the place of the double is undefined
// behaviour, so write 0.0.
int32_t DsMap_CreateWithPairs(int count, ...) {
  auto* const map = new CDS_Map();
  va_list pairs;
  va_start(pairs, count);
  for (int i = 0; i < count; ++i) {
    const char* const key = va_arg(pairs, const char*);
    const double real = va_arg(pairs, double);
    const char* const text = va_arg(pairs, const char*);
    // A null text makes the entry a number, as DsMap_AddDoubleDirect relies on. With a text the
    // caller still has to pass some double, to keep the groups aligned.
    map->AddNamed(key, real, text);
  }
  va_end(pairs);
  // A handle is reserved only once the map is filled, so a half-built map is never reachable
  // through the table.
  return StoreNew(g_DsMapTable, map);
}

// Answers quietly with what the table gives, without the report that Check would make, so the
// caller has to test for null.
CDS_Map* DsMap_Get(int32_t handle) { return g_DsMapTable.Get(handle); }

// Runs the script body, so its rules hold here too: a handle outside the table is reported and a
// free slot is ignored.
void DsMap_Destroy(int32_t handle) {
  EngineArgs args;
  args.Real(handle);
  RunBody(F_DsMapDestroy, 1, args.values);
}

void DsMap_Clear(int32_t handle) {
  EngineArgs args;
  args.Real(handle);
  RunBody(F_DsMapClear, 1, args.values);
}

// A double holds each int32_t exactly, so nothing is lost by passing the number on as a real.
void DsMap_AddInt(int32_t handle, const char* key, int32_t value) { DsMap_AddDouble(handle, key, value); }

void DsMap_AddDouble(int32_t handle, const char* key, double value) {
  EngineArgs args;
  args.Real(handle).Text(key).Real(value);
  // Whether the pair was added is dropped with the result, and a missing map is reported.
  // DsMap_AddDoubleDirect returns the outcome and makes no report itself.
  RunBody(F_DsMapAdd, 3, args.values);
}

void DsMap_AddInt64(int32_t handle, const char* key, int64_t value) {
  EngineArgs args;
  args.Real(handle).Text(key).Int64(value);
  RunBody(F_DsMapAdd, 3, args.values);
}

void DsMap_AddString(int32_t handle, const char* key, const char* value) {
  EngineArgs args;
  args.Real(handle).Text(key).Text(value);
  RunBody(F_DsMapAdd, 3, args.values);
}

void DsMap_AddList(int32_t handle, const char* key, int32_t list) {
  EngineArgs args;
  args.Real(handle).Text(key).Real(list);
  // Goes through AddNested, so the list must exist at this moment; the stored value then carries
  // the nested-list mark. Fill or create the list before calling, not after.
  RunBody(F_DsMapAddList, 3, args.values);
}

// Skips EngineArgs and the script body. False means either that there is no such map or that
// AddNamed refused the pair.
bool DsMap_AddDoubleDirect(int32_t handle, const char* key, double value) {
  CDS_Map* const map = g_DsMapTable.Get(handle);
  return map && map->AddNamed(key, value, nullptr);
}

bool DsMap_AddStringDirect(int32_t handle, const char* key, const char* value) {
  CDS_Map* const map = g_DsMapTable.Get(handle);
  // A null value becomes an empty text, because AddNamed takes a null text to mean that the
  // number, here 0.0, is the value.
  return map && map->AddNamed(key, 0.0, value ? value : "");
}

int32_t DsList_Create() { return StoreNew(g_DsListTable, new CDS_List); }

void DsList_Clear(int32_t handle) {
  EngineArgs args;
  args.Real(handle);
  RunBody(F_DsListClear, 1, args.values);
}

void DsList_AddInt64(int32_t handle, int64_t value) {
  EngineArgs args;
  args.Real(handle).Int64(value);
  RunBody(F_DsListAdd, 2, args.values);
}

void DsList_AddString(int32_t handle, const char* text) {
  EngineArgs args;
  args.Real(handle).Text(text);
  RunBody(F_DsListAdd, 2, args.values);
}

// The map is first added as a plain number, then the new element is marked. The marking is done by
// hand here, since F_DsListAdd has no nested form.
void DsList_AddMap(int32_t handle, int32_t map) {
  EngineArgs args;
  args.Real(handle).Real(map);
  RunBody(F_DsListAdd, 2, args.values);
  CDS_List* const list = g_DsListTable.Get(handle);
  // The last element is taken to be the one just added. If the list was missing, the body has
  // already reported it and the null test skips the marking.
  if (list && list->Size() > 0) list->GetItem(list->Size() - 1)->kind |= DS_NESTED_MAP;
}

// Unlike the script's resize command, this does not test the size; width and height go to Init as
// given. The grid is placed in the table only after Init has run.
int32_t DsGrid_New(int32_t width, int32_t height) {
  const int32_t index = g_DsGridTable.Allocate();
  auto* const grid = new CDS_Grid;
  grid->Init(width, height);
  g_DsGridTable.slots[index] = grid;
  return index;
}

CDS_Queue** DS_GetQueues(int32_t* count) {
  *count = g_DsQueueTable.count;
  // Hands out the table's own array, not a copy. count is the length of the table and can include
  // slots whose queue is gone, so a caller must not take it for the number of live queues.
  // DS_GetGrids works alike.
  return g_DsQueueTable.slots;
}

CDS_Grid** DS_GetGrids(int32_t* count) {
  *count = g_DsGridTable.count;
  return g_DsGridTable.slots;
}

int32_t DsQueue_Create() { return StoreNew(g_DsQueueTable, new CDS_Queue); }

// Expects count groups of two, a double and a pointer. A pointer that is not null wins and the
// double is ignored, so (0.0, p) queues the pointer and (2.5, null) queues 2.5.
void DsQueue_EnqueueValues(int32_t handle, int count, ...) {
  va_list groups;
  va_start(groups, count);
  for (int i = 0; i < count; ++i) {
    const double real = va_arg(groups, double);
    void* const pointer = va_arg(groups, void*);
    // The test stands after the two va_arg reads, so the list is stepped through in full even for
    // a negative handle, which queues nothing and reports nothing.
    if (handle < 0) continue;
    // Built anew on each turn, since its count runs on and a reused object would overrun its three
    // cells. A missing queue is therefore reported once per value.
    EngineArgs args;
    args.Real(handle);
    if (pointer) {
      args.Pointer(pointer);
    } else {
      args.Real(real);
    }
    RunBody(F_DsQueueEnqueue, 2, args.values);
  }
  va_end(groups);
}

// For a negative handle out is not touched and keeps its old content. Otherwise it is undefined
// unless the queue had a value to give.
void DsQueue_Dequeue(int32_t handle, ScriptValue* out) {
  if (handle < 0) return;
  EngineArgs args;
  args.Real(handle);
  // The body writes only when there is a value, so without this an empty queue would leave the
  // caller looking at an old one. out must hold a valid value on entry, as it is released here.
  ScriptValue_FreeToUndefined(out);
  F_DsQueueDequeue(*out, nullptr, nullptr, 1, args.values);
}

int32_t DsQueue_Size(int32_t handle) {
  if (handle < 0) return 0;
  EngineArgs args;
  args.Real(handle);
  ScriptValue result = MakeValue();
  F_DsQueueSize(result, nullptr, nullptr, 1, args.values);
  // Sizes travel as reals, so the number is rounded back to an integer. If the body left something
  // other than a real, the size is 0.
  const int32_t size = result.Kind() == VALUE_REAL ? static_cast<int32_t>(std::lround(result.real)) : 0;
  ScriptValue_FreeToUndefined(&result);
  return size;
}

// A negative handle counts as no queue and is passed over without a report, while another dead
// handle is reported by the body.
void DsQueue_Clear(int32_t handle) {
  if (handle < 0) return;
  EngineArgs args;
  args.Real(handle);
  RunBody(F_DsQueueClear, 1, args.values);
}
