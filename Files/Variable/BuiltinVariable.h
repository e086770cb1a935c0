#pragma once
// The built-in variable table: the names that scripts read and write like variables but whose
// storage belongs to the engine (an instance's x, room_speed, argument0, ...). Each is one
// record of a name, a getter and an optional setter; its position in the fixed 500-record
// table is its variable id. Variable_GetValue and Variable_SetValue dispatch an id either to a
// built-in variable or to an ordinary variable slot. Main thread only.
#include <cstdint>

#include "Files/Code/Variable.h"

struct ScriptValue;
class CInstance;

// Reads the variable of the instance (arrayIndex INT32_MIN: no index) into result; false when it
// cannot act (the result is then untouched).
using BuiltinVariableGetter = bool (*)(CInstance* instance, int32_t arrayIndex, ScriptValue* result);
// Writes it; false when it cannot act or refuses the value.
using BuiltinVariableSetter = bool (*)(CInstance* instance, int32_t arrayIndex, const ScriptValue* value);

struct BuiltinVariable {
  char* name;  // owned copy
  BuiltinVariableGetter getter;
  BuiltinVariableSetter setter;  // null: read-only
  bool settable;                 // exactly when the setter is present
};

constexpr int kBuiltinVariableCapacity = 500;
// The ids of the registered table (registration order).
constexpr int kBuiltinVariableInstanceCount = 84;
constexpr int kBuiltinVariableCount = 208;

// Appends a record (settable follows the setter; the flag is accepted and ignored). A full
// table shows "INTERNAL ERROR: Adding too many variables" and drops the record.
void Variable_BuiltIn_Add(const char* name, BuiltinVariableGetter getter, BuiltinVariableSetter setter, bool flag);
// The index of the first record of that exact name, or -1.
int Variable_BuiltIn_Find(const char* name);
// The record's name, "<unknown built-in variable>" outside the table.
const char* Variable_BuiltIn_GetName(int index);
int Variable_BuiltIn_Count();
// The record, null outside the table.
const BuiltinVariable* Variable_BuiltIn_At(int index);
// The script argument a record reads and writes (0 to 15 for argument0 to argument15), -1 for
// any other record and outside the table. The interpreter reads such a record's argument
// straight from the call's arguments.
int Variable_BuiltIn_ArgumentPosition(int index);
// Variable_BuiltIn_Init (BuiltinVariableLists.h) fills the table at start-up.
// Frees every name, clears the records and the count (shutdown; part of Variable_Finish).
void Variable_BuiltIn_Clear();

// Variable_GetValue and Variable_SetValue are declared with the compiled code's access by id
// (Files/Code/Variable.h).
