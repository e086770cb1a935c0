#pragma once
// One bytecode unit from a fuzzer's input, checked as the "CODE" reader checks a unit and, when
// the check accepts it, run through VM_Exec with no self, other or arguments; run-time errors go
// to a handler that ignores them. An input is:
//   byte 0     the unit's local count in bits 0-3; bit 4 set: call ids stand as written and a
//              call of a built-in id refuses the input; bit 4 clear: a call of built-in id N
//              becomes a call of the (N mod 14)-th of kSafeBuiltins that is registered
//   the rest   the code, little-endian words (a trailing part of a word is dropped)
// The unit's string table holds five strings; the globals are not known to the check. A run is
// bounded in branches, so a unit that loops ends with an error like any other, and in what it
// builds (fuzz_builtins::kRunBuildBytes of strings and array cells).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/VM/VM.h"
#include "Support/FuzzBuiltins.h"

namespace bytecode_unit_run {

constexpr const char* kSafeBuiltins[14] = {"abs",          "max",           "min",    "string",      "real",
                                           "is_real",      "string_length", "choose", "ord",         "array_length",
                                           "array_create", "is_undefined",  "floor",  "string_upper"};
constexpr const char* kStrings[5] = {"ab", "cd", "1e3", "TestUnit", "i"};

// The string table as the game data holds one: each entry's offset points at its length word.
struct StringTable {
  std::vector<uint8_t> data;
  std::vector<uint32_t> offsets;
  StringTable() {
    data.assign(4, 0);  // offset 0 is no string
    for (const char* text : kStrings) {
      offsets.push_back(static_cast<uint32_t>(data.size()));
      const uint32_t length = static_cast<uint32_t>(std::strlen(text));
      data.insert(data.end(), reinterpret_cast<const uint8_t*>(&length), reinterpret_cast<const uint8_t*>(&length) + 4);
      data.insert(data.end(), text, text + length + 1);
    }
    data.push_back(0);
  }
};

inline void IgnoreError(const char*) {}

}  // namespace bytecode_unit_run

inline void BytecodeUnitRun_Once(const uint8_t* data, size_t size) {
  using namespace bytecode_unit_run;
  FuzzBuiltins_Register();
  if (size < 1 || size > 4097) return;
  const int locals = data[0] & 15;
  const bool asWritten = (data[0] & 16) != 0;
  std::vector<uint8_t> code(data + 1, data + 1 + (size - 1) / 4 * 4);
  std::vector<int> safe;
  for (const char* name : kSafeBuiltins) {
    int id = -1;
    if (Code_Function_Find(name, &id)) safe.push_back(id);
  }
  const int builtins = Code_Function_Count();
  for (size_t at = 0; at + 4 <= code.size();) {
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    const size_t length = static_cast<size_t>(VM_InstructionLength(word));
    if (((word >> 24) & 0x1F) == VMOP_CALL && length == 8 && at + 8 <= code.size()) {
      int32_t id;
      std::memcpy(&id, code.data() + at + 4, 4);
      if (id >= 0 && id < builtins) {
        if (asWritten || safe.empty()) return;
        id = safe[static_cast<size_t>(id % 14) % safe.size()];
        std::memcpy(code.data() + at + 4, &id, 4);
      }
    }
    at += length;
  }
  static const StringTable strings;
  VM_SetGameCode(strings.data.data(), static_cast<uint32_t>(strings.data.size()), nullptr, 0,
                 reinterpret_cast<const uint8_t*>(strings.offsets.data()), 5, 15);
  char problem[256];
  if (VM_CheckCode(code.data(), static_cast<uint32_t>(code.size()), 5, locals, -1, problem, sizeof problem)) {
    const RuntimeErrorHandler previous = VM_SetRuntimeErrorHandler(IgnoreError);
    CCode unit(-1, 0);
    unit.m_bytecode = new VMBuffer(code.data(), static_cast<int32_t>(code.size()), locals, 0, 0);
    unit.m_name = "TestUnit";
    unit.m_localCount = locals;
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    VM_SetBranchBudget(1u << 16);
    const int64_t room = ScriptValue_SetBuildRoom(fuzz_builtins::kRunBuildBytes);
    VM_Exec(&unit, nullptr, nullptr, &result, nullptr, 0, nullptr, 0, nullptr);
    ScriptValue_SetBuildRoom(room);
    VM_SetBranchBudget(0);
    ScriptValue_Free(&result);
    VM_SetRuntimeErrorHandler(previous);
  }
  VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
}
