/*
 * Binds code units to their code and runs them. A unit picks its compiled entry or bytecode buffer
 * once, in its constructor, so the mode, the function table and the hooks must be in place before
 * units are built. Units with an index of 0 or more also join a global linked list until they are
 * deleted, while the code table separately numbers and owns the units made by Code_AddUnit.
 * Code_Execute chooses what to run by the unit's kind, and its two wrappers turn a collected error
 * into a report or a result string.
 */
#include "Files/Code/Code.h"

#include <cstdio>
#include <cstring>

#include "Files/Code/RuntimeError.h"
#include "Files/Debug/Profiler.h"
#include "Files/Runner/Error.h"
#include "Platform/MemoryManager.h"

bool g_CodeCompiledMode = true;
bool g_CodeNewExecution = true;

namespace {

const CompiledFunctionEntry* g_functions = nullptr;
int g_functionCount = 0;
int g_bytecodeEntries = 0;

CCode* g_listHead = nullptr;
int g_listCount = 0;

CCode** g_table = nullptr;
int g_tableCount = 0;
int g_tableCapacity = 0;

const CodeBytecodeHooks* g_bytecodeHooks = nullptr;

// "-oldexec" turns every unit off, creation codes included: a run that silently skipped them
// would look like a game whose rooms lost their settings.
void ReportOldExecution() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "VM: -oldexec: no code unit runs, neither events nor room and instance creation codes\n");
}

constexpr const char kScriptEntryPrefix[] = "ozl_Script_";

}  // namespace

void Code_ReportNotLinked() {
  static bool said = false;
  if (said) return;
  said = true;
  std::fprintf(stderr, "VM: the game's code is not linked into this runner; its code units run nothing\n");
}

bool Code_CheckCompiledId(int32_t codeIndex, CodeIdUse use, char* problem, int capacity) {
  if (codeIndex == -1 || !g_CodeCompiledMode || g_functionCount == 0) return true;
  if (codeIndex < 0 || codeIndex >= g_functionCount) {
    std::snprintf(problem, static_cast<size_t>(capacity), "code id %d lies outside the compiled table (0 to %d)",
                  codeIndex, g_functionCount - 1);
    return false;
  }
  const char* const name = g_functions[codeIndex].name ? g_functions[codeIndex].name : "";
  // sizeof counts the terminating zero, so the 1 taken off leaves the 11 characters of the prefix
  // to compare.
  const bool scriptEntry = std::strncmp(name, kScriptEntryPrefix, sizeof kScriptEntryPrefix - 1) == 0;
  // Both sides are booleans: a script entry asked for as a script passes, and so does a unit entry
  // asked for as a unit. Only a mismatch goes on to the message.
  if (scriptEntry == (use == CodeIdUse::Script)) return true;
  std::snprintf(
      problem, static_cast<size_t>(capacity), "code id %d names %s, %s", codeIndex, name,
      use == CodeIdUse::Script ? "which is not a script" : "a script, where an event or creation code belongs");
  return false;
}

void Code_SetCompiledFunctions(const CompiledFunctionEntry* table, int count) {
  // Pointer and count are set or dropped together, because the lookups test only the count before
  // they index the table.
  g_functions = count > 0 ? table : nullptr;
  g_functionCount = g_functions ? count : 0;
}

int Code_CompiledFunctionCount() { return g_functionCount; }

const CompiledFunctionEntry* Code_CompiledEntry(int codeIndex) {
  if (codeIndex < 0 || codeIndex >= g_functionCount) return nullptr;
  return &g_functions[codeIndex];
}

void Code_SetBytecodeHooks(const CodeBytecodeHooks* hooks) { g_bytecodeHooks = hooks; }

int Code_BytecodeEntryCount() { return g_bytecodeEntries; }
void Code_SetBytecodeEntryCount(int count) { g_bytecodeEntries = count > 0 ? count : 0; }

CCode::CCode(int codeIndex, int flag) : m_codeIndex(codeIndex) {
  m_constant.real = 0.0;
  m_constant.flags = 0;
  m_constant.kind = VALUE_REAL;
  if (g_CodeCompiledMode) {
    m_compiled = Code_CompiledEntry(codeIndex);
    if (m_compiled) m_name = m_compiled->name;
    if (codeIndex >= 0 && g_functionCount == 0) Code_ReportNotLinked();
  } else if (codeIndex >= 0 && codeIndex < g_bytecodeEntries && g_bytecodeHooks) {
    int32_t locals = 0;
    uint16_t args = 0;
    m_bytecode = g_bytecodeHooks->make(codeIndex, &m_name, &locals, &args);
    m_localCount = locals;
    m_argCount = args;
    const char* source = nullptr;
    if (m_bytecode && g_bytecodeHooks->debugInfo &&
        g_bytecodeHooks->debugInfo(codeIndex, m_bytecode, &m_debugLines, &source))
      m_source = source;
  }
  m_kind = flag == 1 ? kCodeKindFlagged : kCodeKindNormal;
  // The destructor relies on the same test: a unit with a negative index was never listed or
  // counted, so it must not be unlinked.
  if (codeIndex >= 0) {
    m_next = g_listHead;
    g_listHead = this;
    ++g_listCount;
  }
}

CCode::~CCode() {
  ScriptValue_Free(&m_constant);
  // Both buffers came from the hooks and go back through them, so the hooks must still be
  // installed when a bytecode unit is deleted.
  if (m_bytecode && g_bytecodeHooks) g_bytecodeHooks->destroy(m_bytecode);
  m_bytecode = nullptr;
  if (m_debugLines && g_bytecodeHooks) g_bytecodeHooks->destroy(m_debugLines);
  m_debugLines = nullptr;
  if (m_noUnlink || m_codeIndex < 0) return;
  // Walks the links rather than the units, so removing the head needs no special case. The cost
  // grows with the length of the list.
  for (CCode** link = &g_listHead; *link; link = &(*link)->m_next) {
    if (*link == this) {
      *link = m_next;
      --g_listCount;
      return;
    }
  }
}

CCode* Code_ListHead() { return g_listHead; }
int Code_ListCount() { return g_listCount; }

int Code_AddUnit(int codeIndex, int flag) {
  if (g_tableCount == g_tableCapacity) {
    // Grows by half, rounded up: 10 slots become 15. An empty table gives 0 here and is sized to
    // the number of code entries instead; if that is 0 too, the next check makes room for one.
    int capacity = (g_tableCapacity * 3 + 1) / 2;
    if (capacity == 0) capacity = g_CodeCompiledMode ? g_functionCount : g_bytecodeEntries;
    if (capacity <= g_tableCount) capacity = g_tableCount + 1;
    MemoryManager::Resize(&g_table, static_cast<int64_t>(capacity) * sizeof(CCode*), "Code_Main", 0);
    g_tableCapacity = capacity;
  }
  const bool hasCode = g_CodeCompiledMode ? g_functionCount > 0 : g_bytecodeEntries > 0;
  // A null slot still uses up a number, so the index returned always matches the order of the
  // calls.
  g_table[g_tableCount] = codeIndex == -1 || !hasCode ? nullptr : new CCode(codeIndex, flag);
  return g_tableCount++;
}

CCode* Code_GetUnit(int tableIndex) {
  if (tableIndex < 0 || tableIndex >= g_tableCount) return nullptr;
  return g_table[tableIndex];
}

void Code_ClearTable() {
  for (int i = 0; i < g_tableCount; ++i) delete g_table[i];
  MEM_FREE(g_table);
  g_table = nullptr;
  g_tableCount = 0;
  g_tableCapacity = 0;
}

bool Code_Execute(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags) {
  // A null unit counts as success and leaves both result and the error flag as they were.
  if (!code) return true;
  if (!g_CodeNewExecution) {
    ReportOldExecution();
    return true;
  }
  // Without this reset, an error left over from an earlier run would make this one fail.
  g_VMErrorSeen = false;
  switch (code->m_kind) {
    case kCodeKindNormal:
    case kCodeKindFlagged:
      if (code->m_compiled) {
        // The table holds untyped pointers, so the entry must be a unit's: a script's takes five
        // arguments. Nothing is written to result on this path.
        reinterpret_cast<CompiledCodeFunction>(code->m_compiled->function)(self, other);
      } else if (code->m_bytecode && g_bytecodeHooks) {
        // Remembered before the run, so that Push and Pop stay paired even if the unit starts or
        // stops the profiler.
        const bool profiling = Profiler::IsRunning();
        if (profiling) Profiler::Push(Profiler::kCodeUnit, code->m_codeIndex);
        g_bytecodeHooks->run(code, self, other, result);
        if (profiling) Profiler::Pop();
      }
      break;
    case kCodeKindConstant:
      *result = code->m_constant;
      break;
    default:
      break;
  }
  // Errors collected during the run (the debugger's evaluation) make the run a failure.
  return !g_VMErrorSeen;
}

bool Code_ExecuteAndReport(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags) {
  if (Code_Execute(self, other, code, result, flags)) return true;
  Error_Report(VM_GetErrorText(), false);
  g_VMErrorSeen = false;
  return false;
}

// Unlike Code_ExecuteAndReport, this leaves g_VMErrorSeen set after a failure.
bool Code_ExecuteOrErrorString(CInstance* self, CInstance* other, CCode* code, ScriptValue* result, int flags) {
  if (Code_Execute(self, other, code, result, flags)) return true;
  ScriptValue_SetString(result, "ERROR");
  return false;
}

void Code_Finish() {}
