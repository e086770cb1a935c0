#pragma once
// The bytecode interpreter: the instruction format, the pre-decoded code buffer, the readers of
// the "CODE", "VARI" and "FUNC" chunks, and VM_Exec with its run loop, stack and handlers.
// A game with compiled code (this one) never runs any of it; a game that ships bytecode runs
// every code unit here. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"

class CCode;
class CInstance;
class CGameChunk;
class QXObjectBase;
struct ExecState;
struct VMStep;
struct tagIConsole;

// Starts the interpreter's counters ("VM Init").
void VM_Init();

// ---- Instruction format ----------------------------------------------------------------------

// Data types of the instruction word's bits 16-19 (type 1) and 20-23 (type 2).
enum VMDataType : uint32_t {
  VM_REAL = 0,
  VM_FLOAT = 1,
  VM_INT32 = 2,
  VM_INT64 = 3,
  VM_BOOL = 4,
  VM_VAR = 5,
  VM_STRING = 6,
  VM_DEBUGSTRING = 7,
  VM_IMMEDIATE = 15,
};

// Handler numbers (opcode AND 0x1F).
enum VMHandlerIndex : uint32_t {
  VMOP_PUSH = 0,
  VMOP_PUSHLOC,
  VMOP_PUSHGLB,
  VMOP_PUSHBLTN,
  VMOP_PUSHI,
  VMOP_POP,
  VMOP_DUP,
  VMOP_CONV,
  VMOP_MUL,
  VMOP_DIV,
  VMOP_REM,
  VMOP_MOD,
  VMOP_ADD,
  VMOP_SUB,
  VMOP_AND,
  VMOP_OR,
  VMOP_XOR,
  VMOP_NEG,
  VMOP_NOT,
  VMOP_SHL,
  VMOP_SHR,
  VMOP_SET,
  VMOP_B,
  VMOP_BT,
  VMOP_BF,
  VMOP_CALL,
  VMOP_PUSHENV,
  VMOP_POPENV,
  VMOP_RET,
  VMOP_EXIT,
  VMOP_POPZ,
  VMOP_BREAK,
};

// Operand bytes of a data type (the length of an instruction is 4, plus this when bit 30 is set).
// Asked for every instruction the interpreter runs: inline.
inline constexpr int kVMOperandSizes[16] = {8, 4, 4, 8, 4, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0};
inline int VM_OperandSize(uint32_t type) { return kVMOperandSizes[type & 0xF]; }
// Stack entry bytes of a data type: 8 for .d and .l, 16 for .v, 8 for .s and .ds (a whole
// string pointer on this 64-bit build), 4 for .f, .i, .b and .e, 0 for the rest.
inline constexpr int kVMStackEntrySizes[16] = {8, 4, 4, 8, 4, 16, 8, 8, 0, 0, 0, 0, 0, 0, 0, 4};
inline int VM_StackEntrySize(uint32_t type) { return kVMStackEntrySizes[type & 0xF]; }
// Length in bytes of the instruction whose word is `word`.
inline int VM_InstructionLength(uint32_t word) {
  return 4 + ((word & 0x40000000u) ? VM_OperandSize((word >> 16) & 0xF) : 0);
}
// The signed 23-bit branch field, in bytes.
inline int32_t VM_BranchOffset(uint32_t word) { return (static_cast<int32_t>(word << 9) >> 9) * 4; }
// True for opcodes whose bits 0-22 are a branch field (b, bt, bf, pushenv, popenv).
inline bool VM_IsBranchForm(uint32_t word) {
  const uint32_t handler = (word >> 24) & 0x1F;
  return (word & 0x20000000u) && (handler == VMOP_B || handler == VMOP_BT || handler == VMOP_BF ||
                                  handler == VMOP_PUSHENV || handler == VMOP_POPENV);
}
// True for words whose handler may jump by the branch field, whatever bit 29 says: b, bt, bf,
// pushenv, and popenv but its break form (type byte 0xF0), which only ends the block.
inline bool VM_CanJump(uint32_t word) {
  const uint32_t handler = (word >> 24) & 0x1F;
  if (handler == VMOP_POPENV) return ((word >> 16) & 0xFF) != 0xF0;
  return handler == VMOP_B || handler == VMOP_BT || handler == VMOP_BF || handler == VMOP_PUSHENV;
}

// Rewrites old-format opcodes to the current numbering, in place over `length` bytes (the walk
// follows each word before it is rewritten; old compares 0x11-0x16 become set with the kind 1-6
// in bits 8-15).
void Code_RemapOpcodes(uint8_t* code, uint32_t length);

// A handler: (word, stack position, operand, state) -> new stack position.
using VMHandler = uint8_t* (*)(uint32_t word, uint8_t* sp, const uint8_t* operand, ExecState* state);

// An access whose instance selector comes off the stack, where the code check found the same
// object-model selector (-9 or -10) pushed as a constant on every path: only there does the run
// take the access's object entries for such a selector.
struct VMObjectSelector {
  int32_t at;        // the access's byte offset
  int32_t selector;  // -9 or -10, as the access uses it (with 100000 added when its operand says)
};

// What the stack check learns of a unit it accepts, which the unit's run relies on.
struct VMStackFacts {
  // The most bytes the unit's stack holds on any path, counted from where the unit starts.
  int32_t maxDepth = 0;
  std::vector<VMObjectSelector> objectSelectors;  // by offset
};

// One unit's bytecode: its own copy of the words (taken at the first Prepare), the pre-decoded handler per instruction
// and the map from code word to instruction number.
struct VMBuffer {
  VMBuffer(const uint8_t* code, int32_t size, int32_t localCount, int32_t argCount, int32_t entry);
  virtual ~VMBuffer();
  VMBuffer(const VMBuffer&) = delete;
  VMBuffer& operator=(const VMBuffer&) = delete;

  // Builds the handler table, the index map and the decoded instructions once, and checks the
  // words as they will run (VM_CheckUnit): the load checked the game data, which readers and
  // patches may have changed since. A unit the check refuses keeps the reason and never runs.
  void Prepare();

  int32_t size = 0;
  int32_t localCount = 0;
  int32_t argCount = 0;
  int32_t entry = 0;  // byte offset where the unit starts running
  // The unit's words in the game data until Prepare copies them (the readers patch the data in
  // place after the units are made); then the buffer's own copy.
  const uint8_t* source = nullptr;
  uint32_t* words = nullptr;
  VMHandler* handlers = nullptr;  // instruction count + 1 entries
  int32_t* indexMap = nullptr;    // size / 4 + 1 entries
  VMStep* steps = nullptr;        // the run loop's decoded instructions, instruction count + 1 entries
  int32_t instructionCount = 0;
  // The deepest the stack gets from the unit's start (VMStackFacts): every run of the unit and
  // every call of it starts with that much room below its frame, beside the margin.
  int32_t maxDepth = 0;
  std::vector<VMObjectSelector> objectSelectors;
  std::string refusal;  // why the check refused the words; empty when it accepted them
  // The try hooks' targets already checked as resume starts (VM_CheckCode), each installed
  // without a second check.
  std::vector<int32_t> resumeTargets;
};

// Checks a whole code block as untrusted input: every instruction fits, the target of every
// word that can jump lands on an instruction start (or the end), string indices lie below
// stringCount, built-in variable ids below the table, local and global slot ids below localCount
// and globalCount (-1: not known, not checked), and the stack holds up on every path from the
// entry offset (VM_CheckStack). False with the reason (naming the offset) in problem.
// resumeAt (-1 none) is a second start, where a try hook resumes the run with the thrown value on
// the stack: it must be an instruction start (or the end), and the stack must hold up from there
// as from the entry. What the stack check learns goes to *facts when accepted.
bool VM_CheckCode(const uint8_t* code, uint32_t length, uint32_t stringCount, int localCount, int globalCount,
                  char* problem, int capacity, uint32_t entry = 0, int64_t resumeAt = -1,
                  VMStackFacts* facts = nullptr);
// VM_CheckCode without the operands that name a table (strings, built-in, local and global
// variables), which the run checks itself: what a unit needs to run safely at all.
bool VM_CheckUnit(const uint8_t* code, uint32_t length, char* problem, int capacity, uint32_t entry = 0,
                  int64_t resumeAt = -1, VMStackFacts* facts = nullptr);
// The stack half of the check, on a block whose instructions fit and whose jumps land on
// instruction starts: along every path from entry, each instruction finds the entries it takes
// (a string or a whole value, or a with-record, where it uses one as such; entries are moved
// only whole; a -9 or -10 selector off the stack takes object entries only where the check
// followed it as a pushed constant). Paths that meet are compared from the top of the stack:
// kinds that differ are kept as either and checked where the entry is used, and where one path
// holds more entries than the other, those below the part both hold may not be read. A path that
// comes back to an instruction (a backward jump, a try hook's resume) with a deeper stack than
// that instruction has seen is refused: the depth would have no bound. resumeAt (-1 none): a
// second start, on an instruction start, whose paths begin with one whole value on the stack.
bool VM_CheckStack(const uint8_t* code, uint32_t length, uint32_t entry, char* problem, int capacity,
                   int64_t resumeAt = -1, VMStackFacts* facts = nullptr);
// The room the run keeps below the stack position beyond a unit's checked depth: a call's frame,
// the arguments moved onto a whole word, a value an instruction pushes before it settles.
constexpr int kVMStackMargin = 1024;

// ---- The game's bytecode chunks ----------------------------------------------------------------

// What the loader's pre-pass kept, handed to the readers: the "CODE" and "STRG" offset lists
// (inside the game data) and the bytecode version of the header. Cleared with null lists.
void VM_SetGameCode(const uint8_t* data, uint32_t dataSize, const uint8_t* codeList, uint32_t codeCount,
                    const uint8_t* stringList, uint32_t stringCount, int bytecodeVersion);
// The "CODE" reader (full walk): checks every entry, remaps old-format opcodes.
bool Code_Load(const CGameChunk& chunk);
// The "VARI" reader (pre-pass) and the "FUNC" reader (full walk, after "SCPT"): resolve names and
// patch every reference of the chain. A chain that leaves the code or lands off an instruction
// fails the load; an unknown function name is fatal ("Error on load\nUnable to find function %s\n").
bool VARI_Load(const CGameChunk& chunk);
bool FUNC_Load(const CGameChunk& chunk);
// The largest local count of the game ("VARI"), the slots a new locals object gets.
int VM_MaxLocalCount();
// The number of global variables "VARI" declared (newer layout); -1 without one.
int VM_GlobalVariableCount();
// Text of string-table entry n, null for an entry of 0 or outside the table.
const char* VM_StringAt(uint32_t index);
// The string table's entries and where its list lies (the debugger names it by that address);
// 0 and null without one.
uint32_t VM_StringCount();
const uint8_t* VM_StringList();
// Makes unit codeIndex's buffer from the game data's entry (null outside the entries); the
// name goes to *name. Installed as the code units' hook.
VMBuffer* VM_MakeUnitBuffer(int codeIndex, const char** name);

// ---- Execution --------------------------------------------------------------------------------

// Runs a unit's bytecode to its end for self and other; the result (when not null) receives the
// top value left on the stack; locals null: the execution makes its own.
void VM_Exec(CCode* code, CInstance* self, CInstance* other, ScriptValue* result, QXObjectBase* locals, int argc,
             ScriptValue* args, int reserved, QXObjectBase* thisObject);
// Leaves the current script call without a result: restores the caller's code, self, other,
// locals and arguments, frees the callee's made locals and its argument values. Returns the
// stack position past the callee's arguments (at a base frame, just past the frame).
uint8_t* VM_ReturnFromCall(ExecState* state);
// The keep count of a locals object (for the object model's captured scopes): while it is above
// 0 the end of the call or execution that made the locals leaves them alone; the drop that
// brings it to 0 after that end recycles them.
void VM_KeepLocals(QXObjectBase* locals);
void VM_DropLocals(QXObjectBase* locals);
int VM_KeepCount(QXObjectBase* locals);
// The locals of the running code (null outside any execution).
QXObjectBase* VM_CurrentLocals();
// Installs the interpreter into the code units (Code_Execute and the CCode constructor).
void VM_InstallCodeHooks();
// The process-wide branch counter (every executed branch; never reset).
uint64_t VM_BranchCount();
void VM_SetBranchCount(uint64_t count);
// The nesting bound of VM_Exec (built-ins that run code); past it the run ends as a stack
// overflow.
constexpr int kVMExecNestingLimit = 256;
// The bound of script calls inside one execution: the call past it ends the execution as a
// stack overflow does.
constexpr int kVMCallDepthLimit = 32768;
// Whether executions run their units' decoded steps (the default) or take every instruction
// through its handler as the debugging loop does, without the debugger's checks: the two give
// the same results, errors and side effects, which tests compare. Read when an execution starts.
void VM_SetDecodedRun(bool on);
// Bounds the branches every execution may still take (0: no bound, the default), for code that
// must end (a debugger watch): past it the running execution ends with an error, and so does
// each one after it until the bound is lifted.
void VM_SetBranchBudget(uint64_t branches);
// Runs a unit as VM_Exec does (the given locals, or its own; no arguments), sealed from the
// executions it runs inside, as a debugger's watch at a pause must be: it takes at most
// `branches` branches, and no more than the bound in force leaves (past them it ends with an
// error); an exception it does not catch ends at its edge as one with no handler; and it leaves
// the branch bound in force, the exception state, the handler the last walk chose and the this of
// the given locals as it found them. Its own branches do not count against the bound in force.
void VM_ExecSealed(CCode* code, CInstance* self, CInstance* other, ScriptValue* result, QXObjectBase* locals,
                   uint64_t branches);

// ---- The object model's try hooks and exception walk ----

// Pushes a try hook {catch target, finally target} (byte offsets of the running unit, -1 none)
// on the running call frame; pops the newest. Both do nothing outside an execution, the pop also
// with no hook. A target is checked once per unit as VM_CheckCode's resume start; a target it
// refuses (off an instruction start, outside the code, or where the stack would not hold up with
// the thrown value on it) pushes no hook and ends the run with a run-time error naming the reason.
void VM_PushTryHook(int32_t catchTarget, int32_t finallyTarget);
void VM_PopTryHook();
// The unwinding walk, innermost execution outward: each returns its script calls until a frame
// with a hook; the first hook found sends its execution to the catch target, else the finally
// target, where the run loop pushes the thrown value once the current instruction ends. False
// when no execution has a hook (the executions have had their calls returned).
bool VM_UnwindToHandler();
// The end of a catch block: no execution is the handler any more.
void VM_ClearHandlerContext();

// ---- Disassembly and debug information ----

// Mnemonic of a whole opcode byte ("unknown" for bytes without one) and suffix of a data type.
const char* VM_OpcodeName(uint32_t opcode);
const char* VM_TypeSuffix(uint32_t type);
// The disassembly switch (g_VMDisassemble, in the module's record): VM_Exec prints each unit it
// starts. No option sets it.
// Prints the instruction at a byte offset as one line ("%08x : ", its bytes, the mnemonic and
// suffixes from column 36, the operand from column 46); returns the next instruction's offset.
int VM_DisassembleOne(const char* codeName, const uint32_t* words, int32_t offset, tagIConsole* console);
// Every instruction of the buffer from offset 0 (its own words, or the game data's before
// Prepare).
void VM_Disassemble(const char* codeName, const VMBuffer* code, tagIConsole* console);
// The strings the .ds operands name: the debugger's table while it evaluates a fragment, empty
// otherwise. The table stays the caller's.
void VM_SetDebugStrings(const char* const* table, int count);
const char* VM_DebugStringAt(uint32_t index);

// One entry of a unit's line table: a code offset and the position (in characters) of its
// source in the unit's source text. The table is a VMBuffer whose words are these pairs, in
// increasing code offset.
struct VMDebugPair {
  int32_t offset;
  int32_t position;
};
// The last pair at or before the offset; null without a table or before its first pair.
const VMDebugPair* Code_FindDebugPosition(const VMBuffer* lines, int32_t offset);
// The text of the source line holding the pair's position, up to a carriage return, a line
// feed, the text's end or 255 bytes (one process-wide buffer, overwritten by every call);
// "<unknown source line>" without a pair.
const char* Code_GetSourceLineText(const VMDebugPair* pair, const char* source);
// The line number of the pair's position, honouring "#line name number" directives (the line
// after one is that number; the name goes to *fileName as a malloc'ed copy, which the caller
// frees); -1 without a pair.
int Code_GetLineNumber(const VMDebugPair* pair, const char* source, char** fileName);
// Where a unit with a line table stands at the offset, as reports show it:
// " at UNIT (FILE, line N) - TEXT\n", where a "#line" directive names FILE, else
// " at UNIT (line N) - TEXT\n" (the line -1 and "<unknown source line>" before the table's first
// pair).
std::string VM_DescribeSourceLine(const char* unitName, const VMBuffer* lines, const char* source, int32_t offset);

// The debug side file's tables, handed over by the loader when it reads the file (null data
// clears them; the bytes stay the loader's). Entry n of each list belongs to code entry n:
//   "DBGI": the offset (from the file's start) of the unit's line table, {u32 pair count, then
//           that many {i32 code offset, i32 source position}}; 0 for none.
//   "SCPT": the offset of the first character of the unit's source text, held in the
//           container's string form (u32 byte length before it, a zero byte after it); 0 for none.
// chunkAt and chunkEnd bound the chunk's payload in the file: what lies outside is ignored.
struct VMDebugTable {
  const uint8_t* list = nullptr;  // the u32 entries
  uint32_t count = 0;
  uint32_t chunkAt = 0, chunkEnd = 0;
};
void VM_SetDebugTables(const uint8_t* data, uint32_t size, const VMDebugTable& info, const VMDebugTable& source);
// The side file's "INST" list (after VM_SetDebugTables, which clears it): a string reference per
// instance name, in the form of "SCPT"'s texts. VM_DebugInstanceName gives entry n's text, null
// past the list, for an entry of 0 or for one that does not hold up inside its chunk.
void VM_SetDebugInstanceNames(const VMDebugTable& names);
const char* VM_DebugInstanceName(int index);
// A unit's line table (a new buffer, the caller's) and source text (the side file's), when the
// side file has both for the code entry and they hold up: pairs in order, offsets within the
// code, positions within the text. Otherwise false with one runner-log line for a faulty entry.
bool VM_UnitDebugInfo(int codeIndex, const VMBuffer* code, VMBuffer** lines, const char** source);
// The unit the interpreter is running (the innermost execution's current code) and the byte
// offset of its current instruction; null outside any execution.
CCode* VM_RunningUnit(int32_t* pc);

// What the debugger reads of the innermost execution: the running code's words, the offset of
// its current instruction, self, other, the locals, the call depth and the current arguments.
// False outside any execution.
struct VMDebugState {
  const uint32_t* words = nullptr;
  int32_t pc = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  QXObjectBase* locals = nullptr;
  int32_t callDepth = 0;
  int32_t argCount = 0;
  const ScriptValue* args = nullptr;
};
bool VM_DebugCurrentState(VMDebugState* state);
// One script call of the innermost execution, as its frame saved the caller: the caller's code
// words, the offset it returns to, its self, other, locals and arguments (none when they lay
// outside the execution's stack).
struct VMDebugFrame {
  const uint32_t* callerWords = nullptr;
  int32_t returnPc = 0;
  CInstance* self = nullptr;
  CInstance* other = nullptr;
  QXObjectBase* locals = nullptr;
  int32_t argCount = 0;
  const ScriptValue* args = nullptr;
};
// Visits the script calls from the newest towards the execution's base, at most the call depth.
void VM_DebugCallFrames(void (*visit)(const VMDebugFrame& frame, void* context), void* context);

// ---- The value collector ----

// The object-model mode's mark-and-sweep pass, between script runs. Roots: the global object,
// the current room's active and deactivated instances, the instances of the rooms kept in the
// room slots (persistent rooms between visits), the layer-script instance, the locals kept by
// captured scopes, and the values of every container. With null it recycles every registered
// plain object nothing reachable holds and returns false; with an object it frees nothing and
// says whether that object is unreachable. Instances are the rooms' to delete: never recycled.
// Outside object-model mode it does nothing and returns false.
bool VM_CollectGarbage(QXObjectBase* object);
// Marks the locals that captured scopes keep alive, and the emptied locals that executions keep
// for their next script call (the collector's roots).
void VM_MarkKeptLocals(uint8_t* marks, int length);
