#pragma once
// The built-in table of the bytecode and debugger harnesses: registered once per process as a
// game registers it (every name at its game's id), with the bodies of all but the names below
// replaced by one that raises a run-time error. The others reach files, sockets, windows, devices
// and the process itself, which no fuzzed input may; a watch names its built-ins as it likes and
// may call any id, so only the bodies decide what runs.
#include <string>
#include <unordered_set>

#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Runner/Runner.h"
#include "Files/VM/VM.h"

namespace fuzz_builtins {

// What runs: work on values, strings, arrays, containers, instances and the object model's
// compiler-facing built-ins, nothing that leaves the process's memory.
inline constexpr const char* kRunnable[] = {"abs",
                                            "max",
                                            "min",
                                            "string",
                                            "real",
                                            "is_real",
                                            "string_length",
                                            "choose",
                                            "ord",
                                            "floor",
                                            "string_upper",
                                            "is_undefined",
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
                                            "@@ForInIteratorDelete@@",
                                            "@@GlobalScope@@",
                                            "@@NewProperty@@",
                                            "@@script_ref@@",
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
                                            "string_replace",
                                            "string_replace_all",
                                            "string_ord_at",
                                            "array_get",
                                            "array_set",
                                            "array_set_pre",
                                            "array_set_post",
                                            "array_length_1d",
                                            "array_length_2d",
                                            "array_height_2d",
                                            "instance_exists",
                                            "instance_number",
                                            "script_execute",
                                            "is_string",
                                            "is_array",
                                            "variable_global_get",
                                            "variable_global_set",
                                            "ds_exists",
                                            "ds_list_size",
                                            "ds_list_find_value",
                                            "ds_map_size",
                                            "ds_map_find_value",
                                            "ds_grid_get",
                                            "ds_stack_top",
                                            "ds_queue_head",
                                            "ds_priority_find_max"};

inline void Refused(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*) {
  VM_RuntimeError("%s is not run by the fuzz harnesses", g_CurrentBuiltin ? g_CurrentBuiltin->name : "a built-in");
}

// What one run of a harness may build (strings and array cells): a unit that would build more
// gets errors, not gigabytes. A run that ends early leaves what its value stack holds unreleased,
// so what one input may build is also what it may leave behind for the rest of a fuzzing run.
constexpr int64_t kRunBuildBytes = int64_t{16} << 20;

}  // namespace fuzz_builtins

inline void FuzzBuiltins_Register() {
  static const bool ready = [] {
    InitOZLFunctions();
    VM_InstallCodeHooks();
    const std::unordered_set<std::string> runnable(std::begin(fuzz_builtins::kRunnable),
                                                   std::end(fuzz_builtins::kRunnable));
    for (int i = 0; i < Code_Function_Count(); ++i) {
      const char* name = nullptr;
      Code_Function_GetInfo(i, &name, nullptr, nullptr);
      if (name && runnable.count(name) == 0) Code_Function_Replace(name, fuzz_builtins::Refused);
    }
    return true;
  }();
  (void)ready;
}
