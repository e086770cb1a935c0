#pragma once
// One bytecode unit from a fuzzer's input under the wide rules, which reach what a real game and
// a real debugger client reach: try hooks and throws, strings, arrays and the object model, a
// real self instance, the word-by-word loop, and a run under an attached debugger whose watches
// are evaluated before the run, at its pauses and from inside it. An input is:
//   byte 0     bits 0-3 the unit's local count; bit 4 the object model on; bit 5 self and other a
//              real instance (made as the debugger's stand-in instance is); bit 6 under the
//              debugger; bit 7 the word-by-word loop instead of the decoded steps
//   the rest   the code, little-endian words; under the debugger a trailing byte that makes no
//              whole word picks the instruction (its number modulo the count) of a breakpoint
// The unit is checked as the "CODE" reader checks one (string table "ab", "cd", "1e3",
// "TestUnit", "i"; globals unknown). A call word whose id N is a built-in id calls the
// (N mod K)-th name of kWide (a name not registered calls the first that is). Under the debugger
// the same code is evaluated as a watch before the run, at each of the run's first pauses (as
// the paused run's watch: its self, other and locals) and whenever the unit calls
// "__fuzz_watch". The run is bounded in branches and in what it builds; run-time errors are
// ignored.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/Function.h"
#include "Files/Code/Instance.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Debug/DebugModule.h"
#include "Files/Debug/DebugState.h"
#include "Files/Debug/Debugger.h"
#include "Files/Function/Function_Rows.h"
#include "Files/VM/VM.h"
#include "Files/javascript/Exceptions.h"
#include "Files/javascript/ObjectModel.h"
#include "Support/FuzzBuiltins.h"

namespace bytecode_wide_run {

// The names a call id maps to, in this order: the kept inputs depend on it.
inline constexpr const char* kWide[] = {"abs",
                                        "max",
                                        "min",
                                        "string",
                                        "real",
                                        "is_real",
                                        "string_length",
                                        "choose",
                                        "ord",
                                        "array_length",
                                        "array_create",
                                        "is_undefined",
                                        "floor",
                                        "string_upper",
                                        "@@try_hook@@",
                                        "@@try_unhook@@",
                                        "@@throw@@",
                                        "@@finish_catch@@",
                                        "@@finish_finally@@",
                                        "@@NewArray@@",
                                        "@@NewObject@@",
                                        "@@NewOZLArray@@",
                                        "@@This@@",
                                        "@@Other@@",
                                        "@@typeof@@",
                                        "@@new@@",
                                        "@@delete@@",
                                        "@@instanceof@@",
                                        "@@ForInIterator@@",
                                        "@@ForInIteratorGetNext@@",
                                        "@@GlobalScope@@",
                                        "@@NewProperty@@",
                                        "string_copy",
                                        "string_delete",
                                        "string_insert",
                                        "string_char_at",
                                        "string_pos",
                                        "string_repeat",
                                        "string_format",
                                        "string_byte_at",
                                        "string_set_byte_at",
                                        "string_count",
                                        "string_lower",
                                        "chr",
                                        "string_replace_all",
                                        "string_ord_at",
                                        "array_get",
                                        "array_set",
                                        "array_set_pre",
                                        "array_set_post",
                                        "array_push",
                                        "array_pop",
                                        "array_copy",
                                        "array_resize",
                                        "array_delete",
                                        "array_insert",
                                        "variable_instance_get",
                                        "variable_instance_set",
                                        "variable_instance_exists",
                                        "variable_struct_get",
                                        "variable_struct_set",
                                        "instance_exists",
                                        "script_execute",
                                        "method",
                                        "is_string",
                                        "is_array",
                                        "__fuzz_watch"};

inline constexpr const char* kStrings[5] = {"ab", "cd", "1e3", "TestUnit", "i"};
inline const char* const kWatchStrings[3] = {"x", "ab", ""};
// Pauses of one run at which the watch is evaluated: enough for a watch at a pause inside a loop,
// few enough that a breakpoint in a long loop does not turn one input into minutes.
constexpr int kWatchedPauses = 32;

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

// What one run under the debugger keeps for its watches.
struct WatchState {
  std::vector<uint8_t> code;
  bool underDebugger = false;
  bool inWatch = false;
  int pauses = 0;
};
inline WatchState& State() {
  static WatchState state;
  return state;
}

inline void IgnoreError(const char*) {}

inline void EvaluateWatch(const char* where) {
  WatchState& state = State();
  if (!state.underDebugger || state.inWatch || state.code.empty()) return;
  state.inWatch = true;
  ScriptValue result;
  result.i64 = 0;
  result.flags = 0;
  result.kind = VALUE_UNSET;
  VM_SetDebugStrings(kWatchStrings, 3);
  Debug_EvaluateWatchCode(where, state.code.data(), static_cast<int32_t>(state.code.size()), &result);
  VM_SetDebugStrings(nullptr, 0);
  ScriptValue_Free(&result);
  state.inWatch = false;
}

inline void WatchAtPause(const char*) {
  if (State().pauses++ < kWatchedPauses) EvaluateWatch("pause");
}

inline void FuzzWatch(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) { EvaluateWatch("inside"); }

// A real instance as the debugger's stand-in is made (object 0, no record), one for each run.
inline std::unique_ptr<CInstance> RealInstance() {
  auto instance = std::make_unique<CInstance>(0.0f, 0.0f, 0, 0, false);
  instance->m_object = nullptr;
  return instance;
}

// The call ids of kWide, by place.
inline const std::vector<int>& WideIds() {
  static const std::vector<int> ids = [] {
    std::vector<int> found;
    int fallback = -1;
    for (const char* name : kWide) {
      int id = -1;
      Code_Function_Find(name, &id);
      if (id >= 0 && fallback < 0) fallback = id;
      found.push_back(id);
    }
    for (int& id : found) {
      if (id < 0) id = fallback;
    }
    return found;
  }();
  return ids;
}

}  // namespace bytecode_wide_run

inline void BytecodeWideRun_Once(const uint8_t* data, size_t size) {
  using namespace bytecode_wide_run;
  static const bool ready = [] {
    FuzzBuiltins_Register();
    static constexpr BuiltinRow kRows[] = {{"__fuzz_watch", FuzzWatch, 0}};
    int id = -1;
    if (!Code_Function_Find("__fuzz_watch", &id)) Function_AddRows(kRows);
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 4097) return;
  const int locals = data[0] & 15;
  const bool objectModel = (data[0] & 16) != 0;
  const bool realSelf = (data[0] & 32) != 0;
  const bool underDebugger = (data[0] & 64) != 0;
  const bool wordByWord = (data[0] & 128) != 0;
  std::vector<uint8_t> code(data + 1, data + 1 + (size - 1) / 4 * 4);
  const std::vector<int>& wide = WideIds();
  const int builtins = Code_Function_Count();
  for (size_t at = 0; at + 4 <= code.size();) {
    uint32_t word;
    std::memcpy(&word, code.data() + at, 4);
    const size_t length = static_cast<size_t>(VM_InstructionLength(word));
    if (((word >> 24) & 0x1F) == VMOP_CALL && length == 8 && at + 8 <= code.size()) {
      int32_t id;
      std::memcpy(&id, code.data() + at + 4, 4);
      if (id >= 0 && id < builtins) {
        id = wide[static_cast<size_t>(id) % wide.size()];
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
    const bool savedMode = g_ObjectModelMode;
    g_ObjectModelMode = objectModel;
    VM_SetDecodedRun(!wordByWord);
    WatchState& state = State();
    state = WatchState{code, underDebugger, false, 0};
    // The bounds hold the watches too (a watch takes no more than the bound in force leaves).
    VM_SetBranchBudget(1u << 16);
    const int64_t room = ScriptValue_SetBuildRoom(fuzz_builtins::kRunBuildBytes);
    if (underDebugger) EvaluateWatch("before");
    // Index 0 (no entries are loaded, so no bytecode is made for it) puts the unit on the code
    // list, where breakpoints are looked for.
    CCode unit(underDebugger ? 0 : -1, 0);
    unit.m_bytecode = new VMBuffer(code.data(), static_cast<int32_t>(code.size()), locals, 0, 0);
    unit.m_name = "TestUnit";
    unit.m_localCount = locals;
    ScriptValue result;
    result.i64 = 0;
    result.flags = 0;
    result.kind = VALUE_UNDEFINED;
    g_DebugAttached = underDebugger;
    DebugPauseHook previousHook = nullptr;
    if (underDebugger) {
      previousHook = Debug_SetPauseHook(WatchAtPause);
      if ((size - 1) % 4 != 0) {
        unit.m_bytecode->Prepare();
        VMBuffer* const buffer = unit.m_bytecode;
        if (buffer->instructionCount > 0) {
          const int32_t pick = data[size - 1] % buffer->instructionCount;
          int32_t n = 0;
          for (int32_t at = 0; at < buffer->size; at += VM_InstructionLength(buffer->words[at / 4]), ++n) {
            if (n == pick) {
              Breakpoint_Add(&buffer->words[at / 4]);
              break;
            }
          }
          Breakpoint_ApplyAll();
        }
      }
    }
    std::unique_ptr<CInstance> self = realSelf ? RealInstance() : nullptr;
    VM_Exec(&unit, self.get(), self.get(), &result, nullptr, 0, nullptr, 0, nullptr);
    VM_SetBranchBudget(0);
    ScriptValue_SetBuildRoom(room);
    g_DebugAttached = false;
    if (underDebugger) {
      Breakpoint_RestoreAll();
      Breakpoint_ClearAll();
      Debug_SetPauseHook(previousHook);
    }
    // Inputs stay independent: no exception state carries over.
    JS_Unwinding = false;
    JS_ExceptionPending = false;
    ScriptValue_FreeToUndefined(&JS_ThrownValue);
    VM_ClearHandlerContext();
    ScriptValue_Free(&result);
    state = WatchState{};
    // As a game's step ends: the object model's collector sweeps what the run left unreachable
    // (the instance first: it stands for one of a room, whose values the collector marks).
    // The object model's built-ins make objects in either mode.
    self.reset();
    g_ObjectModelMode = true;
    VM_CollectGarbage(nullptr);
    VM_SetDecodedRun(true);
    g_ObjectModelMode = savedMode;
    VM_SetRuntimeErrorHandler(previous);
  }
  VM_SetGameCode(nullptr, 0, nullptr, 0, nullptr, 0, 0);
}
