#pragma once
// Script variable names and ids: the numbering of non-built-in variable names, the
// variable-name tables of the game data, the global variables (slots of the one global
// object) and the dotted accesses of compiled code to other instances' variables.
#include <cstdint>

struct ScriptValue;
class QXObjectBase;

// Variable ids: below 10,000 a built-in variable; from 100,000 slot (id - 100,000).
constexpr int kVariableSlotBase = 100000;
constexpr int kBuiltinVariableIdLimit = 10000;
// The array index of an access that has none.
constexpr int kNoArrayIndex = INT32_MIN;

// Exact, case-sensitive search of the game data's instance-name or global-name table,
// skipping empty positions. Returns the position or -1.
int Code_Variable_FindInstance(const char* name);
int Code_Variable_FindGlobal(const char* name);
