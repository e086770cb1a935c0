/*
 * Connects a compiled game's record to the engine: Attach hands over its function table and trace
 * head, Bind fills in the ids its code needs, and Detach clears what Attach set but leaves those
 * ids alone.
 */
#include "Files/Code/CompiledGameLink.h"

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/Trace.h"
#include "Files/Code/Variable.h"

namespace {
// Keeps the table even for a functionCount of 0, where Code_SetCompiledFunctions drops its own
// pointer.
const CompiledFunctionEntry* g_attachedFunctions = nullptr;
}  // namespace

void CompiledGameLink_Attach(const CompiledGameLink* link) {
  g_attachedFunctions = link->functions;
  Code_SetCompiledFunctions(link->functions, link->functionCount);
  Trace_SetHeadAddress(link->traceHead);
}

void CompiledGameLink_Bind(CompiledGameLink* link) {
  if (link->variableRefs) {
    for (CompiledGameReference** ref = link->variableRefs; *ref; ++ref) {
      (*ref)->id = Code_Variable_Find((*ref)->name);
    }
  }
  if (link->builtinRefs) {
    for (CompiledGameReference** ref = link->builtinRefs; *ref; ++ref) {
      int id = -1;
      Code_Function_Find((*ref)->name, &id);
      (*ref)->id = id;
    }
  }
}

void CompiledGameLink_Detach() {
  g_attachedFunctions = nullptr;
  Code_SetCompiledFunctions(nullptr, 0);
  Trace_SetHeadAddress(nullptr);
}

const CompiledFunctionEntry* CompiledGameLink_Functions() { return g_attachedFunctions; }
