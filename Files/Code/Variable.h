#pragma once
// Script variable names and ids: the numbering of non-built-in variable names, the
// variable-name tables of the game data, the global variables (slots of the one global
// object) and the dotted accesses of compiled code to other instances' variables.
// Main thread only.
#include <cstdint>

struct ScriptValue;
class QXObjectBase;
class CInstance;
class IBuffer;

// Variable ids: below 10,000 a built-in variable; from 100,000 slot (id - 100,000).
constexpr int kVariableSlotBase = 100000;
constexpr int kBuiltinVariableIdLimit = 10000;

// ---- Names and ids ---------------------------------------------------------------------------

// A built-in variable's index when the name is one, else Code_Variable_FindOrAdd.
int Code_Variable_Find(const char* name);
// 100,000 + the name's position in the run-time name list (exact, case-sensitive); a new name
// is appended as a copy.
int Code_Variable_FindOrAdd(const char* name);
// The same search without adding: -1 when absent.
int Code_Variable_FindName(const char* name);
// Entries of the run-time name list.
int Code_Variable_NameCount();

// Resizes the game data's global-name and instance-name tables (bytecode games).
void Code_Variable_SetTableSizes(int globalCount, int instanceCount);
// Records a game-data name: kind -6 (built-in) returns the built-in variable's index and records
// nothing; kind -5 goes to the global-name table, kind -1 to the instance-name table (a position
// outside the table records nothing); every kind but -6 returns position + 100,000.
int Code_Variable_Define(const char* name, int kind, int position);
// Exact, case-sensitive search of the game data's instance-name or global-name table,
// skipping empty positions. Returns the position or -1.
int Code_Variable_FindInstance(const char* name);
int Code_Variable_FindGlobal(const char* name);
// The slot of a named variable of an object: the global-name table for the global object while
// the object model is off, else the instance-name table. -1 when absent.
int Code_Variable_FindSlot(QXObjectBase* object, const char* name);
// Builds the per-script local-name tables from a block {u32 script count; per script: u32 local
// count, u32 name offset, that many u32 local-name offsets} whose offsets count from the start
// of the game data (0: no text). False (no tables) when the block or a text lies outside it.
bool Code_Variable_LoadLocalNames(const uint8_t* block, int64_t blockSize, const uint8_t* data, int64_t dataSize);
// The game data's name tables as the debugger lists them: a table's names by position (null
// where a position has none), and the local-name lists, each named after its code.
struct VariableNames {
  int count = 0;
  const char* const* names = nullptr;
};
VariableNames Code_Variable_GlobalNames();
VariableNames Code_Variable_InstanceNames();
int Code_Variable_LocalNameGroupCount();
// The group's code name (null when it has none) and its names; null and none outside the groups.
const char* Code_Variable_LocalNameGroup(int group, VariableNames* names);
// The name of a variable for messages: "<unknown variable>" when there is none.
const char* Code_Variable_GetName(const char* scriptName, int accessKind, int id);
// Below 100,000 the built-in variable's name, else Code_Variable_GetName.
const char* Code_Variable_Name(const char* scriptName, int accessKind, int id);
// Frees the run-time name list and the game-data tables (end of a run).
void Code_Variable_Clear();
// Shutdown hook; does nothing.
void Code_Variable_Finish();

// ---- Global variables ------------------------------------------------------------------------

// The global object and the number of global slots that the save, the debugger and the dumps
// walk. Set by the loader; the object stays the caller's.
void Variable_SetGlobalObject(QXObjectBase* global, int globalSlotCount);
QXObjectBase* Variable_GlobalObject();
int Variable_GlobalSlotCount();

// Reads global id (or one cell of it) into out; false when there is no such value.
bool Variable_Global_Get(int id, int32_t arrayIndex, ScriptValue* out);
// Writes global id (or one cell); the slot keeps its flags word, and an unset slot gets 7.
void Variable_Global_Set(int id, int32_t arrayIndex, const ScriptValue* value);
// The globalvar mark of id, 0 outside the marks.
int Variable_IsGlobalVar(int id);
// Makes the marks 10,000 zero bytes.
void Variable_Global_InitFlags();
// The global part of the game save: slot count, each slot's value record, mark count, marks.
void Variable_Global_Write(IBuffer* buffer);
// Reads it back; a different slot count raises "Save game format has changed".
void Variable_Global_Read(IBuffer* buffer);
// Frees the built-in variable names and table, and the marks (shutdown).
void Variable_Finish();

// ---- Scope chain of the script object model ---------------------------------------------------

// Read, write and delete a variable along the global scope chain (object-model mode): the global
// object, then each outer scope ("oz"). In each scope the id's slot when it is set, else the
// property of the variable's name; an accessor pair is read and written through its getter
// and setter. A variable found nowhere reads as a built-in function of its name, or not at all
// (false), and is written into the global object. Delete removes the first variable found and
// answers false when there is none or its flags lack bit 1.
bool Variable_Scope_Get(int id, int32_t arrayIndex, ScriptValue* out);
void Variable_Scope_Set(int id, int32_t arrayIndex, const ScriptValue* value);
bool Variable_Scope_Delete(int id, int32_t arrayIndex);

// ---- Access of compiled code to its own instance -----------------------------------------------

// Reads any variable of an instance: ids below 10,000 through the built-in's getter; others from
// the property map (an instance without numbered slots) or slot id - 100,000. arrayIndex
// INT32_MIN: no index.
bool Variable_GetValue(CInstance* instance, int id, int32_t arrayIndex, ScriptValue* result);
// Writes any variable of an instance; a read-only built-in gives false and changes nothing.
bool Variable_SetValue(CInstance* instance, int id, int32_t arrayIndex, const ScriptValue* value);
// The value of the instance's variable slot n (0 to the compiled game's instance slot count - 1),
// for reading and writing in place.
ScriptValue* Variable_InstanceSlot(CInstance* instance, int slot);

// ---- Dotted access of compiled code ----------------------------------------------------------

// Reads variable id of the instance a target stands for (-3 all: the room's first active
// instance; an object index: its first active instance, then the pending tables; an instance
// id: that instance unless marked for destruction). Clears the not-found flag first and sets it
// when no instance was found (false).
bool Variable_GetOn(int32_t target, int id, int32_t arrayIndex, ScriptValue* out);
bool Variable_GetOnInstance(int32_t instanceId, int id, int32_t arrayIndex, ScriptValue* out);
bool Variable_GetOnObject(int32_t objectIndex, int id, int32_t arrayIndex, ScriptValue* out);
// Reads slot n directly; never touches the not-found flag; false when nothing was found.
bool Variable_GetSlotOn(int32_t target, int slot, int32_t arrayIndex, ScriptValue* out);
bool Variable_GetSlotOnInstance(int32_t instanceId, int slot, int32_t arrayIndex, ScriptValue* out);
bool Variable_GetSlotOnObject(int32_t objectIndex, int slot, int32_t arrayIndex, ScriptValue* out);
// Writes variable id of every instance the target stands for; returns the last write's result.
// Finding none raises "Unable to find any instance for object index '%d'" (or the "name '%s'"
// form for an existing object).
bool Variable_SetOn(int32_t target, int id, int32_t arrayIndex, const ScriptValue* value);
// Writes slot n of every instance the target stands for; silent when there is none.
void Variable_SetSlotOn(int32_t target, int slot, int32_t arrayIndex, const ScriptValue* value);
// The name of the object a target stands for, "<unknown_object>" when there is none.
const char* Variable_TargetName(int32_t target);
