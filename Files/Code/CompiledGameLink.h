#pragma once
// The record through which a compiled game hands itself to the engine: its linked game data,
// the slot counts its code addresses, its function table, the names of the variables and
// built-ins whose ids its code needs, and its trace chain head. The game fills it; the engine
// allocates it, binds the references by name after the game data is read, and frees it with
// the rest of the game.
#include <cstdint>

struct TraceFrame;

// One entry of the compiled function table; the function is a CompiledCodeFunction for units
// and a CompiledScriptFunction for scripts (Files/Code/Code.h; the entry itself does not say
// which: the code id's place in the table does).
struct CompiledFunctionEntry {
  const char* name;
  void* function;
};

// A name whose id the engine fills at load: a variable id, or a built-in's call id.
struct CompiledGameReference {
  const char* name;
  int32_t id;
};

struct CompiledGameLink {
  const uint8_t* gameData;                 // the linked data file ("FORM" first), or null
  int32_t gameDataSize;                    // bytes
  int32_t globalSlotCount;                 // variable slots of the global object the code uses
  int32_t instanceSlotCount;               // variable slots of every instance
  int32_t functionCount;                   // entries of functions
  CompiledGameReference** variableRefs;    // null-terminated
  CompiledGameReference** builtinRefs;     // null-terminated
  const CompiledFunctionEntry* functions;  // indexed by code index
  TraceFrame** traceHead;                  // the game's trace chain head
  // The names the game went by before (null-terminated, or null): the save area left under one
  // of them moves into the game's own at start-up.
  const char* const* formerGameNames;
};

// Filled by the compiled game; absent from the plain runner.
CompiledGameLink* CompiledGame_FillLink(CompiledGameLink* link);

// Takes the function table and the trace head from the record (code units bind to the table
// by code index; the error report reads the chain through the head).
void CompiledGameLink_Attach(const CompiledGameLink* link);
// Fills every reference's id by name: variables with Code_Variable_Find, built-ins with
// Code_Function_Find (-1 for an unknown name, which is not reported). Runs after the game data
// is read, so that names are numbered in the order of the variable references.
void CompiledGameLink_Bind(CompiledGameLink* link);
// Undoes Attach (shutdown).
void CompiledGameLink_Detach();
// The function table of the attached record (null when none is attached): the game's code calls
// its scripts and events through it, so a record whose table was given other entries (a test
// double) is heard by every caller.
const CompiledFunctionEntry* CompiledGameLink_Functions();
