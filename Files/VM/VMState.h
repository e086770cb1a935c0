#pragma once
// The VM module's one record: the game's code container, the interpreter's state between
// instructions and executions, and the disassembler's tables, defined once in Interpreter.cpp.
// Only the module's own files include this.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "Files/VM/VM.h"

struct ExecState;

// The game data's code: the container and its lists, as the game chunk handed them over.
struct VMGameCode {
  const uint8_t* data = nullptr;
  uint32_t dataSize = 0;
  const uint8_t* codeList = nullptr;
  uint32_t codeCount = 0;
  const uint8_t* stringList = nullptr;
  uint32_t stringCount = 0;
  int version = 0;
  int maxLocals = 0;
  int globalCount = -1;  // from "VARI"; -1: not known
  // Container offsets of every instruction with an operand, sorted: where a chain may land.
  std::vector<uint32_t> operandStarts;
  bool startsBuilt = false;
  // "CODE" has checked every entry: a reader that patches operands after it checks them again.
  bool codeChecked = false;
};

// ---- Locals kept past their call ----
// A function value of the object model that captures a call's locals keeps them: the call's end
// then leaves them, and the last drop recycles them.
struct VMKeptLocals {
  int count;
  bool abandoned;  // its execution or call has ended
};

// Everything the interpreter keeps between instructions and executions.
struct VMInterpreterState {
  ExecState* current = nullptr;  // the innermost execution
  uint64_t branches = 0;         // every executed branch; never reset
  uint64_t branchLimit = 0;      // the branch count past which executions end; 0 none
  int nesting = 0;               // VM_Exec calls under way
  std::unordered_map<QXObjectBase*, VMKeptLocals> kept;
  // The execution whose hook took the thrown value, and its stack position (as a distance from
  // the block's end) where the value is pushed.
  ExecState* handlerContext = nullptr;
  intptr_t handlerTop = 0;
  // The execution a sealed run (VM_ExecSealed) started inside: the unwinding walk stops short of
  // it, so an exception of the sealed run never reaches the executions it is nested in.
  ExecState* walkFloor = nullptr;
  bool decodedRun = true;  // the run loop dispatches decoded steps (VM_SetDecodedRun)
  // The unit whose buffer ran last (for its line table), found once for each buffer.
  const VMBuffer* unitBuffer = nullptr;
  const CCode* unitOfBuffer = nullptr;
};

inline const char* const kVMNoDebugStrings[1] = {nullptr};

struct VMDebugTables {
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  VMDebugTable info, source, instances;
};

// What the disassembly and the debug information keep: the debugger's strings while it
// evaluates a fragment, the side file's tables and the buffer of the last source line.
struct VMDisassemblyState {
  const char* const* debugStringTable = kVMNoDebugStrings;
  int debugStringCount = 0;
  VMDebugTables tables;
  char lineText[256] = {};
};

struct VMModuleState {
  VMGameCode game;
  VMInterpreterState interpreter;
  VMDisassemblyState disassembly;
  bool disassemble = false;  // VM_Exec prints each unit it starts
};

extern VMModuleState g_vmModule;

inline constexpr bool& g_VMDisassemble = g_vmModule.disassemble;
