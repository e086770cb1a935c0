// The saved progress on disk: one asynchronous save or load at a time of "game_save.sav" in the
// group folder "game_files_folder", through one growing buffer that both directions share.
#include <string>

#include "GameReferences.h"
#include "game/services/ServicesSupport.h"

namespace {

using services::GlobalValue;
using services::IsNoone;
using services::SetGlobal;

constexpr const char* kGroupFolder = "game_files_folder";
constexpr const char* kSaveFileName = "game_save.sav";
constexpr const char* kUnreadableSuffix = ".unreadable";
// The buffer starts at 1 KiB and doubles as the text needs; it never shrinks.
constexpr double kBufferBytes = 1024.0;
constexpr double kBufferGrow = 1.0;
constexpr double kBufferAlignment = 1.0;
constexpr double kTypeU8 = 1.0;
constexpr double kTypeString = 11.0;

// FileIOState.
constexpr double kStateIdle = 2.0;
constexpr double kStateInProgress = 0.0;
constexpr double kStateComplete = 1.0;
constexpr double kStateFailedFetch = -1.0;
constexpr double kStateFailedParse = -2.0;

// Results of the two Begin scripts.
constexpr double kStarted = 1.0;
constexpr double kPending = -1.0;
constexpr double kNoAccess = -2.0;
constexpr double kNoBuffer = -3.0;

double Buffer() { return gm::GlobalReal(kGlobal_fileBuffer); }

// Steps shared by both directions: refuse while a request is pending or the console refuses the
// file, make the buffer once, clear it and rewind it. kStarted when the request may go ahead.
double PrepareBuffer(CInstance* self, CInstance* other) {
  if (!IsNoone(GlobalValue(kGlobal_fileSaveID)) || !IsNoone(GlobalValue(kGlobal_fileLoadID))) return kPending;
  if (!services::ScriptTrue(kEntry_ozl_Script_XboxIsFileAccessAllowed, self, other)) return kNoAccess;
  if (services::IsNullPointer(GlobalValue(kGlobal_fileBuffer))) {
    // buffer_create answers -1 when it cannot make the buffer: that is no buffer, not a handle.
    const gm::Value made =
        gm::Call(g_builtin_buffer_create, self, other, {kBufferBytes, kBufferGrow, kBufferAlignment});
    if (gm::Ge(made.Real(), 0.0)) SetGlobal(kGlobal_fileBuffer, made);
  }
  if (services::IsNullPointer(GlobalValue(kGlobal_fileBuffer))) return kNoBuffer;
  const double size = gm::CallReal(g_builtin_buffer_get_size, self, other, {Buffer()});
  gm::Call(g_builtin_buffer_fill, self, other, {Buffer(), 0.0, kTypeU8, 0.0, size});
  gm::Call(g_builtin_buffer_seek, self, other, {Buffer(), 0.0, 0.0});
  return kStarted;
}

void OpenGroup(CInstance* self, CInstance* other) {
  gm::Call(g_builtin_buffer_async_group_begin, self, other, {kGroupFolder});
  gm::Call(g_builtin_buffer_async_group_option, self, other, {"showdialog", 0.0});
  gm::Call(g_builtin_buffer_async_group_option, self, other, {"slottitle", "GameFiles"});
}

void Started(int idSlot, int stateSlot, int statusSlot, int errorSlot, int counterSlot, const gm::Value& id) {
  SetGlobal(idSlot, id);
  SetGlobal(stateSlot, kStateInProgress);
  SetGlobal(statusSlot, 0.0);
  SetGlobal(errorSlot, 0.0);
  SetGlobal(counterSlot, gm::GlobalReal(counterSlot) + 1.0);
}

// A value of the event's map; a missing one counts as 0.
gm::Value EventValue(CInstance* self, CInstance* other, double map, const char* key) {
  const gm::Value value = gm::Call(g_builtin_ds_map_find_value, self, other, {map, key});
  return value.IsUndefined() ? gm::Value(0.0) : value;
}

std::string EventLine(CInstance* self, CInstance* other, const char* what, const gm::Value& status,
                      const gm::Value& error) {
  return std::string(what) + ": stat(" + services::TextOf(self, other, status) + "), err(" +
         services::TextOf(self, other, error) + ")";
}

// The save file's name where the load finds it first: in its group's folder, else by its bare
// name; "" when it is in neither.
std::string FoundSaveFile(CInstance* self, CInstance* other) {
  const std::string name = gm::Value(gm::Global(kGlobal_fileSaveName)).Text();
  const std::string grouped = std::string(kGroupFolder) + "/" + name;
  if (services::CallTrue(g_builtin_file_exists, self, other, {grouped.c_str()})) return grouped;
  if (services::CallTrue(g_builtin_file_exists, self, other, {name.c_str()})) return name;
  return "";
}

bool SaveFileExists(CInstance* self, CInstance* other) { return !FoundSaveFile(self, other).empty(); }

// How many bytes the load read: the file's length. The buffer keeps its own size, and the zeros it
// was cleared to stand after a shorter file. -1 when the file cannot be opened.
double ReadLength(CInstance* self, CInstance* other) {
  const std::string found = FoundSaveFile(self, other);
  if (found.empty()) return -1.0;
  const double file = gm::CallReal(g_builtin_file_bin_open, self, other, {found.c_str(), 0.0});
  if (gm::Lt(file, 0.0)) return -1.0;
  const double length = gm::CallReal(g_builtin_file_bin_size, self, other, {file});
  gm::Call(g_builtin_file_bin_close, self, other, {file});
  return length;
}

// Keeps the bytes of a file that was read but refused beside it, before a later save replaces
// the file: one save of its own, whose event nothing waits for. The copy holds exactly the bytes
// that were read, not the buffer's padding after them.
void KeepUnreadableFile(CInstance* self, CInstance* other) {
  const std::string name = std::string(gm::Value(gm::Global(kGlobal_fileSaveName)).Text()) + kUnreadableSuffix;
  const double bufferSize = gm::CallReal(g_builtin_buffer_get_size, self, other, {Buffer()});
  const double read = ReadLength(self, other);
  const double size = gm::Lt(read, 0.0) || gm::Gt(read, bufferSize) ? bufferSize : read;
  OpenGroup(self, other);
  gm::Call(g_builtin_buffer_save_async, self, other, {Buffer(), name.c_str(), 0.0, size});
  gm::Call(g_builtin_buffer_async_group_end, self, other);
  services::WarnMessage(self, other, "Saved progress: the unreadable file is kept as [" + name + "]");
}

}  // namespace

ScriptValue* ozl_Script_FileIO_Initialize(CInstance* self, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_Initialize].name);
  SetGlobal(kGlobal_fileSaveName, kSaveFileName);
  SetGlobal(kGlobal_fileBuffer, services::NullPointer(self));
  SetGlobal(kGlobal_fileSaveID, gm::kNoone);
  SetGlobal(kGlobal_fileSaveState, kStateIdle);
  SetGlobal(kGlobal_fileSaveResultStatus, 0.0);
  SetGlobal(kGlobal_fileSaveResultError, 0.0);
  SetGlobal(kGlobal_fileSaveCounter, 0.0);
  SetGlobal(kGlobal_fileLoadID, gm::kNoone);
  SetGlobal(kGlobal_fileLoadState, kStateIdle);
  SetGlobal(kGlobal_fileLoadResultStatus, 0.0);
  SetGlobal(kGlobal_fileLoadResultError, 0.0);
  SetGlobal(kGlobal_fileLoadCounter, 0.0);
  return result;
}

ScriptValue* ozl_Script_FileIO_BeginLoad(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_BeginLoad].name);
  const double prepared = PrepareBuffer(self, other);
  if (!gm::Eq(prepared, kStarted)) return gm::Return(result, prepared);
  OpenGroup(self, other);
  gm::Call(g_builtin_buffer_load_async, self, other, {Buffer(), GlobalValue(kGlobal_fileSaveName), 0.0, -1.0});
  const gm::Value id = gm::Call(g_builtin_buffer_async_group_end, self, other);
  Started(kGlobal_fileLoadID, kGlobal_fileLoadState, kGlobal_fileLoadResultStatus, kGlobal_fileLoadResultError,
          kGlobal_fileLoadCounter, id);
  return gm::Return(result, kStarted);
}

ScriptValue* ozl_Script_FileIO_BeginSave(CInstance* self, CInstance* other, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_BeginSave].name);
  const double prepared = PrepareBuffer(self, other);
  if (!gm::Eq(prepared, kStarted)) return gm::Return(result, prepared);
  OpenGroup(self, other);
  gm::Call(g_builtin_buffer_async_group_option, self, other, {"subtitle", "Game files"});
  const gm::Value text = gm::Script(kEntry_ozl_Script_CreateSavedDataString, self, other);
  gm::Call(g_builtin_buffer_write, self, other, {Buffer(), kTypeString, text});
  const double size = gm::CallReal(g_builtin_buffer_get_size, self, other, {Buffer()});
  gm::Call(g_builtin_buffer_save_async, self, other, {Buffer(), GlobalValue(kGlobal_fileSaveName), 0.0, size});
  const gm::Value id = gm::Call(g_builtin_buffer_async_group_end, self, other);
  Started(kGlobal_fileSaveID, kGlobal_fileSaveState, kGlobal_fileSaveResultStatus, kGlobal_fileSaveResultError,
          kGlobal_fileSaveCounter, id);
  return gm::Return(result, kStarted);
}

ScriptValue* ozl_Script_FileIO_HandleAsyncEvent(CInstance* self, CInstance* other, ScriptValue* result, int,
                                                ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_HandleAsyncEvent].name);
  const double map = gm::GetReal(self, g_variable_async_load);
  const gm::Value id = gm::Call(g_builtin_ds_map_find_value, self, other, {map, "id"});
  if (id.IsUndefined()) return result;
  const gm::Value status = EventValue(self, other, map, "status");
  const gm::Value error = EventValue(self, other, map, "error");

  if (services::Same(id, GlobalValue(kGlobal_fileSaveID))) {
    services::DebugMessage(self, other, EventLine(self, other, "File Save Event", status, error));
    SetGlobal(kGlobal_fileSaveResultStatus, status);
    SetGlobal(kGlobal_fileSaveResultError, error);
    SetGlobal(kGlobal_fileSaveState, kStateComplete);
    SetGlobal(kGlobal_fileSaveID, gm::kNoone);
  } else if (services::Same(id, GlobalValue(kGlobal_fileLoadID))) {
    services::DebugMessage(self, other, EventLine(self, other, "File Load Event", status, error));
    SetGlobal(kGlobal_fileLoadResultStatus, status);
    SetGlobal(kGlobal_fileLoadResultError, error);
    const gm::Value text = gm::Call(g_builtin_buffer_read, self, other, {Buffer(), kTypeString});
    if (!gm::Eq(status.Real(), 1.0) && !SaveFileExists(self, other)) {
      // A first start: there is nothing to read, and nothing to keep aside.
      services::DebugMessage(self, other,
                             "Saved progress: [" + std::string(gm::Value(gm::Global(kGlobal_fileSaveName)).Text()) +
                                 "] not found: there is no saved progress yet");
      SetGlobal(kGlobal_fileLoadState, kStateFailedParse);
    } else if (text.IsString()) {
      const bool taken = services::ScriptTrue(kEntry_ozl_Script_ParseSavedDataString, self, other, {text});
      SetGlobal(kGlobal_fileLoadState, taken ? kStateComplete : kStateFailedParse);
      if (!taken && gm::Eq(status.Real(), 1.0)) KeepUnreadableFile(self, other);
    } else {
      SetGlobal(kGlobal_fileLoadState, kStateFailedFetch);
    }
    services::DebugMessage(self, other,
                           "File Load state: " + services::TextOf(self, other, GlobalValue(kGlobal_fileLoadState)));
    SetGlobal(kGlobal_fileLoadID, gm::kNoone);
  }
  return result;
}

ScriptValue* ozl_Script_FileIO_GetStateAsString(CInstance*, CInstance*, ScriptValue* result, int argc,
                                                ScriptValue** args) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_GetStateAsString].name);
  const gm::Value state = gm::Arg(argc, args, 0);
  const char* name = "unknown";
  if (state.IsReal()) {
    switch (Real_TruncateToInt32(state.Real())) {
      case -2:
        name = "Failed_Parse";
        break;
      case -1:
        name = "Failed_FetchString";
        break;
      case 0:
        name = "InProgress";
        break;
      case 1:
        name = "Complete";
        break;
      case 2:
        name = "Idle";
        break;
      default:
        break;
    }
  }
  return gm::Return(result, name);
}

ScriptValue* ozl_Script_FileIO_DrawDebugGUI(CInstance*, CInstance*, ScriptValue* result, int, ScriptValue**) {
  CTraceScope trace(g_gameFunctions[kEntry_ozl_Script_FileIO_DrawDebugGUI].name);
  return gm::Return(result, 0.0);
}
