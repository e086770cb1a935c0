#pragma once
// The script-facing layer of the six container kinds: the 130 "ds_" built-ins, registered in
// their fixed order by InitDSFunctions, and what other modules use to build and inspect
// containers without a script (maps and lists filled with named results, grids of a size, queue
// entry points, the handle tables for the debugger and the collector, and the release-mode
// switch of the grid accessors). A handle that names no container is reported as the non-fatal
// error "Data structure with index does not exist." and the body then does nothing more. Main
// thread only.
#include <cstdint>

#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"

class CDS_Map;
class CDS_Stack;
class CDS_Queue;
class CDS_Grid;
class CDS_Priority;

// Number of built-ins InitDSFunctions registers.
constexpr int kDsBuiltinCount = 130;

// Registers every "ds_" built-in through Code_Function_Add, in the fixed order (the "DS.." step).
void InitDSFunctions();
// Puts the checked (true) or unchecked (false) bodies of "ds_grid_set" and "ds_grid_get" in
// place by name, and records the run-time checks flag that the grid extremes read. The unchecked
// bodies skip the handle check, the bounds test and the message; they still never touch
// anything outside a live grid's cells.
void DS_SetGridAccessors(bool checked);

// A default map (4096 buckets) under a new map handle.
int32_t DsMap_Create();
// A default map filled with `count` pairs given as groups of (const char* key, double real,
// const char* text or null): the value is a string when text is given, else the real. The
// handle is taken after the map is filled (the lowest free one at the end).
int32_t DsMap_CreateWithPairs(int count, ...);
// The map of a handle, or null.
CDS_Map* DsMap_Get(int32_t handle);
// As "ds_map_destroy" / "ds_map_clear" (with their checks and messages).
void DsMap_Destroy(int32_t handle);
void DsMap_Clear(int32_t handle);
// As "ds_map_add" with a string key and the given value.
void DsMap_AddInt(int32_t handle, const char* key, int32_t value);
void DsMap_AddDouble(int32_t handle, const char* key, double value);
void DsMap_AddInt64(int32_t handle, const char* key, int64_t value);
void DsMap_AddString(int32_t handle, const char* key, const char* value);
// As "ds_map_add_list" with a string key.
void DsMap_AddList(int32_t handle, const char* key, int32_t list);
// CDS_Map::Add of (string key, real / string) without a message; false when added nothing
// (key present, or no map under the handle).
bool DsMap_AddDoubleDirect(int32_t handle, const char* key, double value);
bool DsMap_AddStringDirect(int32_t handle, const char* key, const char* value);

// As "ds_list_create" / "ds_list_clear".
int32_t DsList_Create();
void DsList_Clear(int32_t handle);
// Appends an int64 value (with the handle check and message).
void DsList_AddInt64(int32_t handle, int64_t value);
// Appends the map handle as a real and marks it as a map the list owns.
void DsList_AddMap(int32_t handle, int32_t map);
// Appends a string (with the handle check and message).
void DsList_AddString(int32_t handle, const char* text);

// A grid of that size under the lowest free grid handle.
int32_t DsGrid_New(int32_t width, int32_t height);

// The slot arrays of two handle tables, with the table's count written to *count.
CDS_Queue** DS_GetQueues(int32_t* count);
CDS_Grid** DS_GetGrids(int32_t* count);

// Queue entry points, each running the named built-in's body. A negative handle does nothing
// (DsQueue_Size gives 0).
int32_t DsQueue_Create();  // "ds_queue_create"
// `count` groups of (double real, void* pointer or null): a pointer value when the pointer is
// given, else the real ("ds_queue_enqueue").
void DsQueue_EnqueueValues(int32_t handle, int count, ...);
void DsQueue_Dequeue(int32_t handle, ScriptValue* out);  // "ds_queue_dequeue" into out
int32_t DsQueue_Size(int32_t handle);                    // the size, rounded
void DsQueue_Clear(int32_t handle);                      // "ds_queue_clear"
