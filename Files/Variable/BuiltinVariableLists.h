#pragma once
// The world's built-in variables: the instance list (ids 0..83) and the global list (ids
// 84..207), whose getters and setters reach instances, rooms, the display and the input, and
// the start-up that registers them in the core's table.
#include "Files/Variable/BuiltinVariableRegistry.h"

extern const BuiltinVariableRegistration kInstanceBuiltinVariables[kBuiltinVariableInstanceCount];
extern const BuiltinVariableRegistration kGlobalBuiltinVariables[kBuiltinVariableCount - kBuiltinVariableInstanceCount];

// Start-up: clears the 500 records and registers the instance variables (ids 0..83), then the
// global ones (ids 84..207).
void Variable_BuiltIn_Init();
