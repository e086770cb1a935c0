#include "Files/Buffer/Buffer_AsyncSaveLoad.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/Error.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// The group being gathered and the group options (stored for other platforms' save dialogs;
// nothing here reads them).
struct GroupState {
  bool open = false;
  std::string name;
  std::vector<AsyncSaveLoadFile> saves;  // newest first
  std::vector<AsyncSaveLoadFile> loads;  // newest first
  std::string subtitle;
  std::string slotTitle;
  bool showDialog = false;
  int32_t savePadIndex = 0;
  int32_t saveSlotSize = 0;
};
GroupState g_group;

constexpr const char* kSingleCallGroup = "default";

void Log(const char* format, const char* text) {
  if (g_RunnerLog) g_RunnerLog->Output(format, text);
}

AsyncSaveWriterHook g_writerHook;

// One file of a save: where it goes, resolved when the save is asked for, and how its write
// went. The writer thread fills the last three; the main thread reads them once it has joined.
struct SaveWrite {
  std::string name;  // "<group folder>/<file>", as the failure's log line names it
  std::string path;  // empty when the name resolves to no place a game may write
  std::string temporary;
  bool written = false;
  int error = 0;
};

class ASYNC_SAVE_LOAD_REQ_CONTEXT;
// The requests that exist (main thread), so the end of a run can find the saves still pending.
std::vector<ASYNC_SAVE_LOAD_REQ_CONTEXT*> g_requests;

class ASYNC_SAVE_LOAD_REQ_CONTEXT : public HTTP_REQ_CONTEXT {
 public:
  ASYNC_SAVE_LOAD_REQ_CONTEXT(std::vector<AsyncSaveLoadFile> files, const char* groupName, bool saving, bool fromGroup)
      : HTTP_REQ_CONTEXT(nullptr, 0, MakeEventMap, nullptr, nullptr, false),
        m_files(std::move(files)),
        m_groupName(groupName ? groupName : ""),
        m_saving(saving),
        m_fromGroup(fromGroup) {
    m_perStep = AsyncSaveLoad_Process;
    g_requests.push_back(this);
  }
  ~ASYNC_SAVE_LOAD_REQ_CONTEXT() override {
    // A save forgotten before its pass: the old files stay, and the new ones go.
    if (m_writer.joinable()) m_writer.join();
    for (const SaveWrite& write : m_writes) {
      if (!write.temporary.empty()) unlink(write.temporary.c_str());
    }
    std::erase(g_requests, this);
  }

  // Event 72 with {"id", "status", "error"}.
  static int32_t MakeEventMap(HTTP_REQ_CONTEXT* base, void*, int32_t* outMap) {
    const auto* request = static_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
    const char* const noText = nullptr;
    *outMap = DsMap_CreateWithPairs(3, "id", double(request->m_id), noText, "status", double(request->m_result), noText,
                                    "error", double(request->m_error), noText);
    return ASYNC_EVENT_SAVE_LOAD;
  }

  std::vector<AsyncSaveLoadFile> m_files;  // newest first
  std::string m_groupName;
  bool m_saving;
  int32_t m_result = 1;  // 0 as soon as one file fails
  int32_t m_error = 0;
  bool m_fromGroup;

  // Saves: the group's folder, each file's write, and the thread that writes them.
  bool m_haveFolder = false;
  std::vector<SaveWrite> m_writes;  // as m_files
  AsyncSaveWriterHook m_writerHook;
  std::thread m_writer;
  bool m_writesDone = false;  // set by whoever ran WriteBesides, read after the join
  bool m_finished = false;
};

// The writer's half: every file's bytes written and flushed beside its place (the slow part: the
// write and the fsync). Nothing is renamed yet, so no reader sees a new file before the pass.
void WriteBesides(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  for (size_t i = 0; i < request->m_writes.size(); ++i) {
    SaveWrite& write = request->m_writes[i];
    if (write.path.empty()) continue;
    if (request->m_writerHook) request->m_writerHook(write.path.c_str());
    const std::vector<uint8_t>& saved = request->m_files[i].saved;
    bool given = false;
    errno = 0;
    Directory_CreateForFile(write.path.c_str());
    write.written = File_WriteBeside(
        write.path.c_str(),
        [&](const void** bytes) -> int64_t {
          if (given) return 0;
          given = true;
          *bytes = saved.data();
          return static_cast<int64_t>(saved.size());
        },
        &write.temporary);
    write.error = errno;
  }
  request->m_writesDone = true;
}

// Resolves every file's place on the main thread (the save area's rules are its own) and starts
// the writer; without a thread the pass writes them itself.
void StartSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  char folder[kResolvedPathBytes];
  request->m_haveFolder = LoadSave_ResolveSavePath(folder, sizeof folder, request->m_groupName.c_str());
  request->m_writes.resize(request->m_files.size());
  if (!request->m_haveFolder) return;
  for (size_t i = 0; i < request->m_files.size(); ++i) {
    SaveWrite& write = request->m_writes[i];
    write.name = std::string(folder) + "/" + request->m_files[i].fileName;
    char path[kResolvedPathBytes];
    if (LoadSave_ResolveSavePath(path, sizeof path, write.name.c_str())) write.path = path;
  }
  request->m_writerHook = g_writerHook;
  try {
    request->m_writer = std::thread(WriteBesides, request);
  } catch (const std::system_error&) {
    // No thread to be had: the pass writes on the main thread, as the write did before.
  }
}

// The pass's half, on the main thread: waits for the writer only when it has not finished, puts
// each new file in place and logs each failure, in the files' order.
void FinishSave(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  if (request->m_finished) return;
  request->m_finished = true;
  if (request->m_writer.joinable()) request->m_writer.join();
  if (!request->m_writesDone) WriteBesides(request);
  for (size_t i = 0; i < request->m_files.size(); ++i) {
    SaveWrite& write = request->m_writes[i];
    if (!request->m_haveFolder) {
      Log("BUFFER: [%s] cannot be written: its group has no folder in the save area\n",
          request->m_files[i].fileName.c_str());
      request->m_result = 0;
      continue;
    }
    int error = write.error;
    bool placed = false;
    if (write.written) {
      errno = 0;
      placed = File_PutInPlace(write.temporary, write.path.c_str());
      error = errno;
      write.temporary.clear();
    }
    if (!placed) {
      Buffer_ReportUnwrittenSaveFile(write.name.c_str(), error);
      request->m_result = 0;
    }
  }
}

enum class FileLookup { kRead, kUnreadable, kAbsent };

// Reads name from the save area when it is there, else from the program's folder.
FileLookup ReadEitherPlace(const char* name, void** bytes, int64_t* length) {
  *bytes = nullptr;
  if (LoadSave_SaveFileExists(name)) {
    *bytes = LoadSave_ReadSaveFile(name, length);
  } else if (LoadSave_BundleFileExists(name)) {
    *bytes = LoadSave_ReadBundleFile(name, length);
  } else {
    return FileLookup::kAbsent;
  }
  return *bytes ? FileLookup::kRead : FileLookup::kUnreadable;
}

void LoadFiles(ASYNC_SAVE_LOAD_REQ_CONTEXT* request) {
  for (const AsyncSaveLoadFile& file : request->m_files) {
    // The buffer was looked up when the call was made; a buffer deleted since (and any buffer
    // that took its index) is never written.
    IBuffer* const buffer = Buffer_Get(file.buffer);
    if (!buffer || Buffer_GetSerial(file.buffer) != file.bufferSerial) {
      Log("BUFFER: [%s] not loaded: its buffer was deleted\n", file.fileName.c_str());
      request->m_result = 0;
      continue;
    }
    void* bytes = nullptr;
    int64_t length = 0;
    const std::string grouped = request->m_groupName + "/" + file.fileName;
    FileLookup found = ReadEitherPlace(grouped.c_str(), &bytes, &length);
    if (found == FileLookup::kAbsent) found = ReadEitherPlace(file.fileName.c_str(), &bytes, &length);
    if (found != FileLookup::kRead || length > kBufferMaxSize) {
      request->m_result = 0;
      MEM_FREE(bytes);
      continue;
    }
    Buffer_CopyFromMemory(buffer, bytes, static_cast<int>(length), 0, file.size, file.offset, true, false, false);
    MEM_FREE(bytes);
  }
}

// A new pending file at the head of a list.
void PushFront(std::vector<AsyncSaveLoadFile>* list, AsyncSaveLoadFile file) {
  list->insert(list->begin(), std::move(file));
}

void SetReal(ScriptValue& result, double real) {
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_REAL;
  result.real = real;
}

}  // namespace

int32_t AsyncSaveLoad_Start(bool saving, std::vector<AsyncSaveLoadFile> files, const char* groupName, bool fromGroup) {
  g_group.saves.clear();
  g_group.loads.clear();
  if (!saving) {
    int bundled = 0;
    for (const AsyncSaveLoadFile& file : files) {
      Log("LOAD: checking file %s\n", file.fileName.c_str());
      if (LoadSave_BundleFileExists(file.fileName.c_str())) ++bundled;
    }
    if (g_RunnerLog) g_RunnerLog->Output("LOAD: numFiles %d, numBundleFiles %d\n", int(files.size()), bundled);
    if (bundled > 0 && bundled < int(files.size())) {
      VM_RuntimeError("Do not mix buffer loads from bundle and savedata in one group.");
      return -1;
    }
  }
  auto* const request = new ASYNC_SAVE_LOAD_REQ_CONTEXT(std::move(files), groupName, saving, fromGroup);
  if (saving) StartSave(request);
  return request->m_id;
}

void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* base) {
  auto* const request = dynamic_cast<ASYNC_SAVE_LOAD_REQ_CONTEXT*>(base);
  if (!request || request->m_status.load() == ASYNC_STATUS_COMPLETE) return;
  if (request->m_saving) {
    FinishSave(request);
  } else {
    LoadFiles(request);
  }
  request->m_status.store(ASYNC_STATUS_COMPLETE);
}

void AsyncSaveLoad_Reset() { g_group = GroupState(); }

void AsyncSaveLoad_WritePendingSaves() {
  for (ASYNC_SAVE_LOAD_REQ_CONTEXT* const request : g_requests) {
    if (!request->m_saving || request->m_status.load() == ASYNC_STATUS_COMPLETE) continue;
    FinishSave(request);
    request->m_status.store(ASYNC_STATUS_COMPLETE);
  }
}

AsyncSaveWriterHook AsyncSaveLoad_SetWriterHook(AsyncSaveWriterHook hook) {
  std::swap(hook, g_writerHook);
  return hook;
}

// ---- Built-ins ----

void F_BufferSaveAsync(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  if (!g_group.loads.empty()) {
    VM_RuntimeError("mixing async save and loads in the same group");
    return;
  }
  IBuffer* const buffer = Buffer_Get(Arg_GetInt32(args, 0));
  const char* const fileName = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  if (!buffer) {
    Error_Report("Illegal Buffer Index", false);
    return;
  }
  if (!fileName) return;
  // The bytes are copied now, so the range must lie inside the buffer as it is.
  if (offset < 0 || size < 0 || int64_t(offset) + size > buffer->GetSize()) {
    Error_Report("buffer_save_async: the range lies outside the buffer", false);
    return;
  }
  AsyncSaveLoadFile file;
  file.fileName = fileName;
  file.saved.assign(buffer->GetData() + offset, buffer->GetData() + offset + size);
  file.size = size;
  file.offset = offset;
  PushFront(&g_group.saves, std::move(file));
  if (!g_group.open) SetReal(result, AsyncSaveLoad_Start(true, std::move(g_group.saves), kSingleCallGroup, false));
}

void F_BufferLoadAsync(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  SetReal(result, -1);
  if (!g_group.saves.empty()) {
    VM_RuntimeError("mixing async save and loads in the same group");
    return;
  }
  const int32_t index = Arg_GetInt32(args, 0);
  const char* const fileName = Arg_GetString(args, 1);
  const int32_t offset = Arg_GetInt32(args, 2);
  const int32_t size = Arg_GetInt32(args, 3);
  if (!Buffer_Get(index)) {
    Error_Report("Illegal Buffer Index", false);
    return;
  }
  if (!fileName) return;
  AsyncSaveLoadFile file;
  file.buffer = index;
  file.bufferSerial = Buffer_GetSerial(index);
  file.fileName = fileName;
  file.size = size;
  file.offset = offset;
  PushFront(&g_group.loads, std::move(file));
  if (!g_group.open) SetReal(result, AsyncSaveLoad_Start(false, std::move(g_group.loads), kSingleCallGroup, false));
}

void F_BufferAsyncGroupBegin(ScriptValue&, CInstance*, CInstance*, int, ScriptValue* args) {
  if (g_group.open) {
    VM_RuntimeError("only one buffer group at a time");
    return;
  }
  const char* const name = Arg_GetString(args, 0);
  if (!name) return;
  if (strpbrk(name, " \t\r\n\\/")) {
    VM_RuntimeError("Group name should not contain whitespace or slash characters.");
    return;
  }
  g_group.open = true;
  g_group.name = name;
}

void F_BufferAsyncGroupEnd(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, -1);
  if (!g_group.open) {
    VM_RuntimeError("no matching buffer_group_begin");
    return;
  }
  const std::string name = g_group.name;
  int32_t id = -1;
  if (!g_group.loads.empty()) {
    id = AsyncSaveLoad_Start(false, std::move(g_group.loads), name.c_str(), true);
  } else if (!g_group.saves.empty()) {
    id = AsyncSaveLoad_Start(true, std::move(g_group.saves), name.c_str(), true);
  } else {
    VM_RuntimeError("no content in group to save");
  }
  g_group.open = false;
  g_group.name.clear();
  SetReal(result, id);
}

void F_BufferAsyncGroupOption(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue* args) {
  const char* const option = Arg_GetString(args, 0);
  if (!option) return;
  if (strcmp(option, "subtitle") == 0) {
    const char* const text = Arg_GetString(args, 1);
    g_group.subtitle = text ? text : "";
    SetReal(result, 1);
  } else if (strcmp(option, "slottitle") == 0) {
    const char* const text = Arg_GetString(args, 1);
    g_group.slotTitle = text ? text : "";
    SetReal(result, 1);
  } else if (strcmp(option, "showdialog") == 0) {
    g_group.showDialog = Arg_GetBool(args, 1);
    SetReal(result, 1);
  } else if (strcmp(option, "temprloc") == 0) {
    if (const char* const folder = Arg_GetString(args, 1)) LoadSave_AddToWhitelist(WHITELIST_WRITE, folder, true);
    SetReal(result, 0);
  } else if (strcmp(option, "savepadindex") == 0) {
    g_group.savePadIndex = Arg_GetInt32(args, 1);
    SetReal(result, 0);
  } else if (strcmp(option, "saveslotsize") == 0) {
    g_group.saveSlotSize = Arg_GetInt32(args, 1);
    SetReal(result, 0);
  } else {
    Log("unknown option %s passed to F_BUFFER_Async_Group_Option\n", option);
    SetReal(result, 0);
  }
}
