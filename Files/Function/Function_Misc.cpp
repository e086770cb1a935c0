/*
 * Supplies native bodies for a mixed group of script built-ins and enters them in the function
 * table. InitMiscFunctions adds four static row tables in sequence, with the date module's rows
 * between the last two, and leaves out the external-library table in a sandboxed game. A body gets
 * its arguments by position and writes its answer into result; most bodies first check the
 * argument count and return with result untouched when it is too short. The variable built-ins
 * share one path: look up the name, build the array key, then read or write through the global
 * object or the calling instance.
 */
#include "Files/Function/Function_Misc.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/FunctionPadding.h"
#include "Files/Code/Instance.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/Variable.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/Function/Function_Date.h"
#include "Files/Function/Function_String.h"
#include "Files/Function/Pellux_Platform.h"
#include "Files/Graphics_API/D3D_Device.h"
#include "Files/Object/Event.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Timing.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/NotBuilt.h"
#include "Files/Variable/BuiltinVariable.h"
#include "Platform/AllocationLog.h"
#include "Platform/MemoryManager.h"
#include "Win32/Window.h"

namespace {

using Body = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// The other event whose subtype 10 is user event 0.
constexpr int32_t kEventOther = 7;
// A 64-bit constant, so adding it to a 32-bit argument widens the sum without a cast.
constexpr int64_t kUserEventBase = 10;
// external_define's fixed arguments before the argument types.
constexpr int kDefineFixedArguments = 5;
// Array positions of the by-name built-ins stop short of this (one row of a 2D key).
constexpr int32_t kArrayIndexLimit = 32000;
// show_debug_overlay's bit of the debug flags.
constexpr uint32_t kDebugOverlayBit = 2;
// Converts both ways between frames per second and microseconds per frame: 50 fps is 20000
// microseconds, and 20000 microseconds is 50 fps.
constexpr double kMicrosecondsPerSecond = 1000000.0;
// debug_event prints the memory total for texts beginning like this (its first six letters).
constexpr char kDumpMemoryEvent[] = "DumpMemory";
// Only "DumpMe" is compared, so any text with that beginning triggers the total, whatever follows
// it.
constexpr size_t kDumpMemoryPrefix = 6;

// Frees the old contents before overwriting the payload; the other order would lose what result
// still held. It may run twice on one result, as F_ExternalDefine does with its early -1 and the
// final index.
void SetReal(ScriptValue& result, double value) {
  ScriptValue_FreeToUndefined(&result);
  result.real = value;
  result.kind = VALUE_REAL;
}

// Arguments are read by position, so a body must pass this test before it touches args[needed -
// 1].
bool Has(int argc, int needed) { return argc >= needed; }

// ---------------------------------------------------------------------------------------------
// Events: the dispatch's bodies, kept from reading arguments that were not passed.

template <Body Run, int Needed>
void F_Guarded(ScriptValue& result, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  // The wrapped body and its minimum are template arguments, which leaves a plain Body signature
  // that fits a table row. A short call does nothing and leaves result alone.
  if (Has(argc, Needed)) Run(result, self, other, argc, args);
}

// User event n is other event n + 10, computed wide so a huge n cannot overflow: the dispatch
// refuses a subtype out of range.
void F_UserEvent(ScriptValue&, CInstance* self, CInstance* other, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // User event 0 becomes subtype 10 and 3 becomes 13; 2147483647 would pass the 32-bit range and
  // is held at INT32_MAX instead of wrapping to a negative subtype.
  const int64_t subtype = std::min<int64_t>(Arg_GetInt32(args, 0) + kUserEventBase, INT32_MAX);
  Perform_Event(self, other, kEventOther, static_cast<int32_t>(subtype));
}

// ---------------------------------------------------------------------------------------------
// External functions

// The index of a definition, or -1 after "Error defining an external function.".
int DefineOrReport(const char* library, const char* name, int callType, int argc, const int* kinds, int resultKind) {
  const int index = DLL_Define(library, name, callType, argc, kinds, resultKind);
  if (index < 0) Error_Report("Error defining an external function.", false);
  return index;
}

// Folds any type code other than EXTERNAL_STRING into EXTERNAL_REAL, so DLL_Define is handed just
// these two kinds.
int KindOf(int32_t type) { return type == EXTERNAL_STRING ? EXTERNAL_STRING : EXTERNAL_REAL; }

// external_define(library, name, calltype, restype, argcount, argtype1 ... argtypeN).
void F_ExternalDefine(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Set before the checks, so each early return below leaves -1, which CallExternal recognises as
  // no definition.
  SetReal(result, -1.0);
  // The length test comes first because args[4] exists only from five arguments on. The declared
  // count is widened before 5 is added, as a huge one would overflow 32 bits. With two argument
  // types argc must be 7 and args[4] must be 2.
  if (argc < kDefineFixedArguments || argc != Arg_GetInt32(args, 4) + static_cast<int64_t>(kDefineFixedArguments)) {
    Error_Report("Wrong number of arguments to external_define()", false);
    return;
  }
  const int count = argc - kDefineFixedArguments;
  // Has to precede the loop: kinds has room for kExternalMaxArguments entries and no more.
  if (count > kExternalMaxArguments) {
    Error_Report("DLL functions can have at most 16 arguments", false);
    return;
  }
  int kinds[kExternalMaxArguments] = {};
  for (int i = 0; i < count; ++i) {
    const int32_t type = Arg_GetInt32(args, kDefineFixedArguments + i);
    // Tests the raw code, before KindOf folds it. In a long list an unknown code is therefore
    // refused like a string, while in a short list it counts as a real.
    if (count > kExternalMaxMixedArguments && type != EXTERNAL_REAL) {
      Error_Report("DLL functions with more than 4 arguments cannot have string arguments", false);
      return;
    }
    kinds[i] = KindOf(type);
  }
  SetReal(result, DefineOrReport(Arg_GetString(args, 0), Arg_GetString(args, 1), Arg_GetInt32(args, 2), count, kinds,
                                 KindOf(Arg_GetInt32(args, 3))));
}

// external_define0 .. 4 (library, name, argtype1 ... argtypeN, restype).
template <int N>
void F_ExternalDefineTyped(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // The 3 are library, name and result type. For N = 2 the argument types are args[2] and args[3]
  // and the result type is args[4], five in all as registered.
  if (!Has(argc, N + 3)) return;
  // One entry more than needed, because N = 0 would otherwise declare an array of length zero.
  int kinds[N + 1] = {};
  for (int i = 0; i < N; ++i) kinds[i] = KindOf(Arg_GetInt32(args, 2 + i));
  SetReal(result, DefineOrReport(Arg_GetString(args, 0), Arg_GetString(args, 1), 0, N, kinds,
                                 KindOf(Arg_GetInt32(args, 2 + N))));
}

// external_define5 .. 8 (library, name, restype): reals only.
template <int N>
void F_ExternalDefineReals(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  // Needs three arguments whatever N is: N reaches the definition only as the argument count, and
  // no list of kinds is passed.
  if (!Has(argc, 3)) return;
  SetReal(result,
          DefineOrReport(Arg_GetString(args, 0), Arg_GetString(args, 1), 0, N, nullptr, KindOf(Arg_GetInt32(args, 2))));
}

// A call of definition args[0] with `count` arguments after it; -1 for a negative index. A bad
// index, a wrong count or a released library give real 0 (the definition table checks them).
void CallExternal(ScriptValue& result, ScriptValue* args, int count) {
  const int32_t index = Arg_GetInt32(args, 0);
  // Passes a failed definition on: a script that stored the -1 of external_define and calls with
  // it gets -1 back.
  if (index < 0) {
    SetReal(result, -1.0);
    return;
  }
  ScriptValue_FreeToUndefined(&result);
  // Reachable through external_call, whose count is simply what the script passed; the fixed forms
  // ask for at most 8.
  if (count > kExternalMaxArguments) {
    SetReal(result, 0.0);
    return;
  }
  // Skips args[0], the definition index, so the native function's first argument is args[1].
  DLL_Invoke(index, count, args + 1, &result);
}

void F_ExternalCall(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  CallExternal(result, args, argc - 1);
}

// Passes exactly N arguments on, so anything a script adds after them is ignored; external_call
// takes its count from argc instead.
template <int N>
void F_ExternalCallN(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, N + 1)) return;
  CallExternal(result, args, N);
}

// Works by library name rather than by definition index, and skips the release when the argument
// yields no text.
void F_ExternalFree(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  if (const char* const library = Arg_GetString(args, 0)) DLL_Free(library);
}

// ---------------------------------------------------------------------------------------------
// Window handles (priority, title and the clipboard are the platform module's, Pellux_Platform.h).

// No script number is an address: the one main window and the one graphics device are handle 1
// of their kind while they exist, and 0 (no handle) otherwise.
void SetHandle(ScriptValue& result, bool exists) {
  ScriptValue_FreeToUndefined(&result);
  result.i64 = exists ? 1 : 0;
  result.kind = VALUE_PTR;
}
// Asks at the time of the call, so a script that keeps the handle does not see the window come or
// go.
void F_WindowHandle(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetHandle(result, MainWindow_Exists());
}
void F_WindowDevice(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetHandle(result, GR_D3D_Device() != nullptr);
}

// ---------------------------------------------------------------------------------------------
// Debug output

void F_ShowDebugMessage(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (Has(argc, 1)) ShowDebugMessage_Value(&args[0]);
}

void F_ShowDebugOverlay(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  uint32_t& flags = g_RunOptions.debugOverlayFlags;
  // Changes the overlay bit alone and keeps the others: flags of 5 become 7 when shown, and 7
  // becomes 5 when hidden.
  flags = Arg_GetBool(args, 0) ? (flags | kDebugOverlayBit) : (flags & ~kDebugOverlayBit);
}

void F_DebugEvent(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const char* const text = Arg_GetString(args, 0);
  // Needed before the comparison below, since strncmp must not be given a null pointer.
  if (text == nullptr) return;
  // The script's text is an argument and not the format, so percent signs in it are logged as they
  // stand.
  MemoryManager::LogEvent("%s", text);
  if (std::strncmp(text, kDumpMemoryEvent, kDumpMemoryPrefix) == 0) MemoryManager::PrintTotal();
}

// ---------------------------------------------------------------------------------------------
// Alarms and speed

void F_AlarmSet(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  // Alarms belong to the calling instance, so a call without one is dropped.
  if (!Has(argc, 2) || self == nullptr) return;
  self->WriteAlarm(Arg_GetInt32(args, 0), Arg_GetInt32(args, 1));
}

void F_AlarmGet(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  // Without a calling instance the answer is -1, not an untouched result.
  SetReal(result, self != nullptr ? self->ReadAlarm(Arg_GetInt32(args, 0)) : -1);
}

// Type 0 gives the speed in frames per second and type 1 in microseconds per frame, so 20000 with
// type 1 sets 50 fps. Any other type leaves the speed as it was, unless the value is 0, which is
// handled before the type is looked at.
void F_GameSetSpeed(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2)) return;
  const double value = Arg_GetReal(args, 0);
  const int32_t type = Arg_GetInt32(args, 1);
  if (value < 0.0) {
    Error_Report("game_set_speed() - game time can't run backwards", false);
    return;
  }
  // Must come before the type 1 branch, which divides by the value.
  if (value == 0.0) {
    g_TimingSource.SetFPS(0.0);
  } else if (type == 0) {
    g_TimingSource.SetFPS(value);
  } else if (type == 1) {
    g_TimingSource.SetFPS(kMicrosecondsPerSecond / value);
  }
}

// Registered with two arguments; reads one.
void F_GameGetSpeed(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  const double fps = g_TimingSource.TargetFPS();
  // Written as a negation so that NaN, like zero and negative rates, gives 0 and never reaches the
  // division.
  if (!(fps > 0.0)) {
    SetReal(result, 0.0);
    return;
  }
  // Any type but 0 asks for microseconds per frame, whereas game_set_speed accepts only 1 for that
  // unit.
  SetReal(result, Arg_GetInt32(args, 0) == 0 ? fps : kMicrosecondsPerSecond / fps);
}

// ---------------------------------------------------------------------------------------------
// Variables by name. A name is a built-in variable's index or the id of a named variable (new
// names are added). Global forms act on the global object, local forms on the caller; either
// form reaches a built-in variable through its getter and setter.

struct NamedVariable {
  int id = -1;
  // True only for a named variable reached through a global form; FindVariable decides it, and it
  // selects the route in ReadVariable and WriteVariable.
  bool global = false;
};

// Fills out and returns true when the name resolves. A missing or empty name is turned away before
// the lookup.
bool FindVariable(ScriptValue* args, bool global, NamedVariable* out) {
  const char* const name = Arg_GetString(args, 0);
  if (name == nullptr || name[0] == '\0') return false;
  out->id = Code_Variable_Find(name);
  // A built-in variable's index lies below the limit and clears the flag, so even a global form
  // reaches it through the calling instance's accessors.
  out->global = global && out->id >= kBuiltinVariableIdLimit;
  return out->id >= 0;
}

bool ReadVariable(CInstance* self, const NamedVariable& variable, int32_t index, ScriptValue* out) {
  if (variable.global) return Variable_Global_Get(variable.id, index, out);
  return Variable_GetValue(self, variable.id, index, out);
}

// Must choose its route exactly as ReadVariable does, or a value set by name could not be read
// back by the same name.
void WriteVariable(CInstance* self, const NamedVariable& variable, int32_t index, const ScriptValue* value) {
  if (variable.global) {
    Variable_Global_Set(variable.id, index, value);
  } else {
    Variable_SetValue(self, variable.id, index, value);
  }
}

// The key of cell (i, j), false after "Array index >= 32000" when either position is too large.
bool ArrayKey(int32_t i, int32_t j, int32_t* key) {
  // Both positions are tested because the key is row times kArrayRowStride plus column: a column
  // too large for its row would land on a cell of a later row.
  if (i >= kArrayIndexLimit || j >= kArrayIndexLimit) {
    Error_Report("Array index >= 32000", false);
    return false;
  }
  *key = static_cast<int32_t>(static_cast<uint32_t>(i) * static_cast<uint32_t>(kArrayRowStride) +
                              static_cast<uint32_t>(j));
  return true;
}

// Dimensions 0 (whole), 1 (i) or 2 (i, j) positions after the name.
template <int Dimensions>
bool KeyOf(ScriptValue* args, int32_t* key) {
  if (Dimensions == 0) {
    *key = kArrayNoIndex;
    return true;
  }
  // A single position is a column of row 0, so the one-dimensional position 5 and the cell (0, 5)
  // share one key.
  const int32_t i = Dimensions == 1 ? 0 : Arg_GetInt32(args, 1);
  // The last position sits at args[Dimensions]: args[1] with one dimension, args[2] with two.
  const int32_t j = Arg_GetInt32(args, Dimensions);
  return ArrayKey(i, j, key);
}

template <bool Global>
void F_VariableExists(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1)) return;
  NamedVariable variable;
  bool exists = false;
  if (FindVariable(args, Global, &variable)) {
    ScriptValue scratch;
    // Given a valid empty state by hand, because the release below looks at it even when the read
    // fails.
    scratch.kind = VALUE_UNDEFINED;
    scratch.flags = 0;
    scratch.i64 = 0;
    // A successful read is not enough: a variable that is present but unset counts as missing.
    exists = ReadVariable(self, variable, kArrayNoIndex, &scratch) && scratch.Kind() != VALUE_UNSET;
    ScriptValue_FreeToUndefined(&scratch);
  }
  SetReal(result, exists ? 1.0 : 0.0);
}

template <bool Global, int Dimensions>
void F_VariableGet(ScriptValue& result, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 1 + Dimensions)) return;
  NamedVariable variable;
  int32_t key = kArrayNoIndex;
  if (!FindVariable(args, Global, &variable) || !KeyOf<Dimensions>(args, &key)) return;
  // Cleared only after name and key have passed, so a bad name or position leaves result as it
  // was.
  ScriptValue_FreeToUndefined(&result);
  ReadVariable(self, variable, key, &result);
}

template <bool Global, int Dimensions>
void F_VariableSet(ScriptValue&, CInstance* self, CInstance*, int argc, ScriptValue* args) {
  if (!Has(argc, 2 + Dimensions)) return;
  NamedVariable variable;
  int32_t key = kArrayNoIndex;
  if (!FindVariable(args, Global, &variable) || !KeyOf<Dimensions>(args, &key)) return;
  // The new value follows the positions: args[1] for a plain variable, args[3] after name, i and
  // j.
  WriteVariable(self, variable, key, &args[1 + Dimensions]);
}

// An argc of -1 marks a row with no fixed count, used by external_define and external_call, which
// check what they get themselves.
struct Registration {
  const char* name;
  Body body;
  int argc;
};

constexpr Registration kEvents[] = {
    {"event_inherited", F_EventInherited, 0},
    {"event_perform", F_Guarded<F_EventPerform, 2>, 2},
    {"event_user", F_UserEvent, 1},
    {"event_perform_object", F_Guarded<F_EventPerformObject, 3>, 3},
};

constexpr Registration kExternal[] = {
    {"external_define", F_ExternalDefine, -1}, {"external_call", F_ExternalCall, -1},
    {"external_free", F_ExternalFree, 1},      {"external_define0", F_ExternalDefineTyped<0>, 3},
    {"external_call0", F_ExternalCallN<0>, 1}, {"external_define1", F_ExternalDefineTyped<1>, 4},
    {"external_call1", F_ExternalCallN<1>, 2}, {"external_define2", F_ExternalDefineTyped<2>, 5},
    {"external_call2", F_ExternalCallN<2>, 3}, {"external_define3", F_ExternalDefineTyped<3>, 6},
    {"external_call3", F_ExternalCallN<3>, 4}, {"external_define4", F_ExternalDefineTyped<4>, 7},
    {"external_call4", F_ExternalCallN<4>, 5}, {"external_define5", F_ExternalDefineReals<5>, 3},
    {"external_call5", F_ExternalCallN<5>, 6}, {"external_define6", F_ExternalDefineReals<6>, 3},
    {"external_call6", F_ExternalCallN<6>, 7}, {"external_define7", F_ExternalDefineReals<7>, 3},
    {"external_call7", F_ExternalCallN<7>, 8}, {"external_define8", F_ExternalDefineReals<8>, 3},
    {"external_call8", F_ExternalCallN<8>, 9},
};
// Three general rows, nine definers and nine callers (0 to 8 arguments) make the 21.
static_assert(std::size(kExternal) == 21, "the sandbox drops 21 rows");

// Before the date built-ins, which Function_Date registers at their place.
constexpr Registration kBeforeDates[] = {
    {"window_handle", F_WindowHandle, 0},
    {"window_device", F_WindowDevice, 0},
    {"show_debug_message", F_ShowDebugMessage, 1},
    {"show_debug_overlay", F_ShowDebugOverlay, 1},
    {"debug_event", F_DebugEvent, 1},
    {"set_program_priority", Function_Padded<F_SetProgramPriority, 1>, 1},
    {"set_application_title", Function_Padded<F_SetApplicationTitle, 1>, 1},
    {"alarm_set", F_AlarmSet, 2},
    {"alarm_get", F_AlarmGet, 1},
    {"variable_global_exists", F_VariableExists<true>, 1},
    {"variable_global_get", F_VariableGet<true, 0>, 1},
    {"variable_global_array_get", F_VariableGet<true, 1>, 2},
    {"variable_global_array2_get", F_VariableGet<true, 2>, 3},
    {"variable_global_set", F_VariableSet<true, 0>, 2},
    {"variable_global_array_set", F_VariableSet<true, 1>, 3},
    {"variable_global_array2_set", F_VariableSet<true, 2>, 4},
    {"variable_local_exists", F_VariableExists<false>, 1},
    {"variable_local_get", F_VariableGet<false, 0>, 1},
    {"variable_local_array_get", F_VariableGet<false, 1>, 2},
    {"variable_local_array2_get", F_VariableGet<false, 2>, 3},
    {"variable_local_set", F_VariableSet<false, 0>, 2},
    {"variable_local_array_set", F_VariableSet<false, 1>, 3},
    {"variable_local_array2_set", F_VariableSet<false, 2>, 4},
    {"clipboard_has_text", F_ClipboardHasText, 0},
    {"clipboard_set_text", Function_Padded<F_ClipboardSetText, 1>, 1},
    {"clipboard_get_text", F_ClipboardGetText, 0},
};

constexpr Registration kAfterDates[] = {
    {"game_set_speed", F_GameSetSpeed, 2},
    {"game_get_speed", F_GameGetSpeed, 2},
};

void Register(const Registration* rows, size_t count) {
  for (size_t i = 0; i < count; ++i) Code_Function_Add(rows[i].name, rows[i].body, rows[i].argc);
}

// Either source is enough to forbid native libraries; neither can lift the other's ban.
bool Sandboxed() { return GameHeader_NoExternalLibraries() || g_RunOptions.noExternalLibraries; }

}  // namespace

// A string lends its own text, which is not freed here, while other kinds are rendered into a new
// buffer that is. A null text prints as an empty line, as "%s" must not receive null.
void ShowDebugMessage_Value(const ScriptValue* value) {
  if (value->Kind() == VALUE_STRING) {
    const char* const text = ScriptValue_GetStringText(value);
    g_MessageConsole->Output("%s\n", text != nullptr ? text : "");
    return;
  }
  char* const text = Value_ToNewText(value);
  g_MessageConsole->Output("%s\n", text != nullptr ? text : "");
  Code_Free(text);
}

void InitMiscFunctions() {
  Register(kEvents, std::size(kEvents));
  // Decided once, at registration: changing the run option afterwards neither adds nor removes
  // these rows.
  if (!Sandboxed()) Register(kExternal, std::size(kExternal));
  Register(kBeforeDates, std::size(kBeforeDates));
  // Has to stay between the two tables, or the date built-ins and the game speed pair change
  // places.
  Function_Date_Init();
  Register(kAfterDates, std::size(kAfterDates));
}
