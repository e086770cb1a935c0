#include "Files/Variable/BuiltinVariableLists.h"

void Variable_BuiltIn_Init() {
  // A table left filled by a run that did not finish would shift every id: start from empty.
  Variable_BuiltIn_Clear();
  Variable_BuiltIn_RegisterList(kInstanceBuiltinVariables, kBuiltinVariableInstanceCount);
  Variable_BuiltIn_RegisterList(kGlobalBuiltinVariables, kBuiltinVariableCount - kBuiltinVariableInstanceCount);
}
