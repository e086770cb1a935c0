#pragma once
// Code units: one executable unit (an event's code, a creation code, a timeline moment, a
// script's body or a global initialiser), bound in a compiled game to a native function of the
// compiled function table. Code_Execute runs a unit; the code table numbers the units that
// rooms and instances name for their creation code. Main thread only.
#include <cstdint>

#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/ScriptValue.h"

class CInstance;
struct VMBuffer;
class CCode;

// A code unit's native function, and a script's.
using CompiledCodeFunction = void (*)(CInstance* self, CInstance* other);
using CompiledScriptFunction = ScriptValue* (*)(CInstance* self, CInstance* other, ScriptValue* result, int argc,
                                                ScriptValue** args);

// CompiledFunctionEntry, one entry of the compiled function table, is the link record's
// (Files/Code/CompiledGameLink.h).

// The compiled-mode switch: set from the start and never cleared in a compiled game; a game
// that ships bytecode clears it before loading.
extern bool g_CodeCompiledMode;
// The new-execution switch; "-oldexec" clears it and then no unit runs anything.
extern bool g_CodeNewExecution;

// Binds units to the compiled function table (entry n is code index n); null and 0 unbind.
// The table stays the caller's.
void Code_SetCompiledFunctions(const CompiledFunctionEntry* table, int count);
int Code_CompiledFunctionCount();
// Entry n of the compiled function table, null outside it.
const CompiledFunctionEntry* Code_CompiledEntry(int codeIndex);
// Says once on stderr that the game's code is not linked (a compiled runner without a compiled
// table, the plain runner): its units and scripts stay empty.
void Code_ReportNotLinked();
// What a code id of the game data stands for: a script's body, called with a result and
// arguments, or a unit (an event, a timeline moment, a room's or an instance's creation code)
// called with (self, other).
enum class CodeIdUse { Script, Unit };
// Checks a code id read from the game data against the linked compiled table, before anything
// is bound to it: -1 (none) passes, and without a linked table every id passes (its unit stays
// empty). Otherwise an id outside the table, or one naming an entry of the other use (a
// script's entry, "ozl_Script_...", as a unit, or a unit's entry as a script), would be called
// through the wrong signature: false, with the reason in problem (capacity bytes).
bool Code_CheckCompiledId(int32_t codeIndex, CodeIdUse use, char* problem, int capacity);
// The number of code entries of the game data's "CODE" chunk (bytecode games); 0 without one.
// Set by the chunk reader.
int Code_BytecodeEntryCount();
void Code_SetBytecodeEntryCount(int count);

// The interpreter as the code units reach it (installed by the runner's seams; without it a
// bytecode unit has no code and runs nothing): make a unit's buffer from its code entry, free
// one, and run a unit with the current script arguments.
struct CodeBytecodeHooks {
  VMBuffer* (*make)(int codeIndex, const char** name, int32_t* localCount, uint16_t* argCount);
  void (*destroy)(VMBuffer* buffer);
  void (*run)(CCode* code, CInstance* self, CInstance* other, ScriptValue* result);
  // The unit's line table and source text from the debug side file; false when it has none.
  bool (*debugInfo)(int codeIndex, const VMBuffer* code, VMBuffer** lines, const char** source);
};
void Code_SetBytecodeHooks(const CodeBytecodeHooks* hooks);

// Unit kinds.
constexpr int kCodeKindNormal = 1;
constexpr int kCodeKindFlagged = 2;   // made with flag 1; runs like kind 1
constexpr int kCodeKindConstant = 3;  // its constant value is the result

class CCode {
 public:
  // Builds the unit for a code index: in a compiled game it takes the index's entry of the
  // compiled function table (none when the index is outside it). A unit with an index >= 0 is
  // pushed at the head of the global code list.
  CCode(int codeIndex, int flag);
  virtual ~CCode();
  CCode(const CCode&) = delete;
  CCode& operator=(const CCode&) = delete;

  CCode* m_next = nullptr;  // global code list
  int32_t m_kind = kCodeKindNormal;
  uint8_t m_live = 1;
  const char* m_text = "";
  int32_t m_counters[11] = {};
  ScriptValue m_constant;
  VMBuffer* m_bytecode = nullptr;
  VMBuffer* m_debugLines = nullptr;
  const char* m_source = "";
  const char* m_name = nullptr;
  int32_t m_codeIndex = -1;
  const CompiledFunctionEntry* m_compiled = nullptr;
  uint8_t m_noUnlink = 0;  // set: the destructor leaves the global code list alone
  int32_t m_localCount = 0;
  uint16_t m_argCount = 0;
  uint16_t m_extra = 0;
};

// Head and length of the global code list.
CCode* Code_ListHead();
int Code_ListCount();

// Appends a unit for the code index to the code table (a null slot for index -1 or for a game
// without code) and returns its table index.
int Code_AddUnit(int codeIndex, int flag);
// The unit at a table index, null when the index is not below the count.
CCode* Code_GetUnit(int tableIndex);
// Deletes every unit of the code table and frees it (with the game data).
void Code_ClearTable();

// Runs a unit: clears the error-seen flag, then calls the compiled function with (self, other)
// for kinds 1 and 2, or gives result a counted copy of the constant for kind 3. Returns false
// when a run-time error was collected during the run (the debugger's evaluation), else true.
bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags);
// Code_Execute; on false reports the current error text (not fatal) and clears the error-seen
// flag.
bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags);
// Code_Execute; on false the result becomes the string "ERROR".
bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags);
// Shutdown hook of the code module; does nothing.
void Code_Finish();
