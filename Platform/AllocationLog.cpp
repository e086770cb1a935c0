#include "Platform/AllocationLog.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "Files/Code/Console.h"
#include "Platform/Hash.h"
#include "Platform/HashString.h"

namespace {

constexpr size_t kBufferBytes = 1048576;  // records gather here; a full buffer is appended
constexpr size_t kScratchBytes = 16384;   // one "ALLC" or "FREE" payload
constexpr size_t kEventBytes = 512;       // event text, terminator included
constexpr int kMaxPathChars = 2048;
constexpr int kScopeNames = 31;  // deeper scopes are counted, not named
constexpr uint32_t kNameHashMask = 0x7FFFFFFF;
// The most frames whose pairs fit the scratch after the six fixed fields.
constexpr int kMaxFrames = static_cast<int>((kScratchBytes - 6 * sizeof(uint32_t)) / 8);

// --- State. Everything below is touched under the memory manager's lock, except the scope
// stack, which belongs to the main thread alone.
bool g_writing = false;  // a record is being built: allocations it makes are not logged
char g_path[kMaxPathChars + 1] = {};
unsigned char* g_buffer = nullptr;
size_t g_bufferFill = 0;
unsigned char g_scratch[kScratchBytes];
size_t g_scratchFill = 0;
bool g_exitFlushRegistered = false;
const CAllocationLogSource* g_source = nullptr;
CAllocationLogSource::Frame g_frames[kMaxFrames];

const char* g_scopeNames[kScopeNames];
int g_scopeDepth = 0;

class CLogLock {
 public:
  CLogLock() { MemoryManager::LockForLog(); }
  ~CLogLock() { MemoryManager::UnlockForLog(); }
  CLogLock(const CLogLock&) = delete;
  CLogLock& operator=(const CLogLock&) = delete;
};

bool IsMainThread() {
  static thread_local int s_isMain = -1;
  if (s_isMain < 0) s_isMain = static_cast<pid_t>(syscall(SYS_gettid)) == getpid() ? 1 : 0;
  return s_isMain == 1;
}

// The name table: text to id in the engine's hash map, keyed by the text's hash (31 bits).
// A lookup matches on the hash alone, so the texts are never compared or read again; a
// name is looked up before it is inserted, so insertion never meets an equal hash.
struct LogNameTraits {
  static uint32_t Hash(const char* text) {
    const uint32_t hash = HashString(text) & kNameHashMask;
    return hash != 0 ? hash : 1;  // 0 marks an empty entry
  }
  static bool Equal(const char*, const char*) { return true; }
};
using NameTable = CHashMap<const char*, int32_t, LogNameTraits>;
constexpr int32_t kInitialNameEntries = 8;

// Made by the start-up list (or on first use) and freed at exit; the storage is static so
// the table's lifetime is the start-up list's, not the static destructors'.
alignas(NameTable) unsigned char g_nameStorage[sizeof(NameTable)];
NameTable* g_names = nullptr;

void MakeNames() {
  if (!g_names) g_names = new (g_nameStorage) NameTable(kInitialNameEntries);
}
void FreeNames() {
  if (!g_names) return;
  g_names->~NameTable();
  g_names = nullptr;
}
int FindName(const char* text) {
  if (!g_names) return -1;
  const int32_t* id = g_names->FindValue(text);
  return id ? *id : -1;
}

int g_nextNameId = 0;

// --- Writing.

void AppendToFile(const void* data, size_t bytes) {
  if (bytes == 0) return;
  if (FILE* file = std::fopen(g_path, "ab")) {
    std::fwrite(data, 1, bytes, file);
    std::fclose(file);
  }
}

void FlushLocked() {
  if (!g_buffer) return;
  AppendToFile(g_buffer, g_bufferFill);
  g_bufferFill = 0;
}

void WritePart(const void* data, size_t bytes) {
  if (g_bufferFill + bytes >= kBufferBytes) FlushLocked();
  if (bytes >= kBufferBytes) {  // a part larger than the whole buffer goes straight out
    AppendToFile(data, bytes);
    return;
  }
  std::memcpy(g_buffer + g_bufferFill, data, bytes);
  g_bufferFill += bytes;
}

void WriteRecord(const char tag[4], const void* payload, size_t bytes) {
  const uint32_t length = static_cast<uint32_t>(bytes);
  WritePart(tag, 4);
  WritePart(&length, sizeof length);
  WritePart(payload, bytes);
}

void ScratchU32(uint32_t value) {
  if (g_scratchFill + sizeof value > kScratchBytes) {
    g_RunnerLog->Output("block too big (> 16384 bytes)\n");
    return;
  }
  std::memcpy(g_scratch + g_scratchFill, &value, sizeof value);
  g_scratchFill += sizeof value;
}

uint32_t Low32(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The id of a name, writing its "NAME" record first when it is new. Under the lock.
int NameIdLocked(const char* text, bool* isNew) {
  if (isNew) *isNew = false;
  if (!text) return -1;
  const int known = FindName(text);
  if (known >= 0) return known;
  const int id = g_nextNameId++;
  const bool writing = g_writing;
  g_writing = true;  // the table's own allocations are not logged
  MakeNames();
  g_names->Insert(text, id);
  g_writing = writing;
  WriteRecord("NAME", text, std::strlen(text));
  if (isNew) *isNew = true;
  return id;
}

void FlushAtExit() { AllocationLog_Flush(); }

// The program's own arguments, NUL-separated, as the kernel keeps them.
bool ReadOwnArguments(std::string* args) {
  FILE* file = std::fopen("/proc/self/cmdline", "rb");
  if (!file) return false;
  char chunk[4096];
  for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) args->append(chunk, n);
  std::fclose(file);
  return true;
}

}  // namespace

constinit std::atomic<bool> g_AllocationLogOn{false};

// =============================================================================================

bool AllocationLog_Start(const char* path) {
  if (!path || !*path) return false;
  CLogLock hold;
  if (g_AllocationLogOn.load(std::memory_order_relaxed)) FlushLocked();
  g_AllocationLogOn.store(false, std::memory_order_relaxed);
  std::snprintf(g_path, sizeof g_path, "%s", path);
  FILE* file = std::fopen(g_path, "wb");
  if (!file) return false;
  std::fclose(file);
  if (!g_buffer) g_buffer = static_cast<unsigned char*>(std::malloc(kBufferBytes));
  if (!g_buffer) return false;
  g_bufferFill = 0;
  FreeNames();  // ids count again from 0 in the new file
  MakeNames();
  g_nextNameId = 0;
  if (!g_exitFlushRegistered) {
    g_exitFlushRegistered = true;
    std::atexit(FlushAtExit);
  }
  g_AllocationLogOn.store(true, std::memory_order_relaxed);
  return true;
}

bool AllocationLog_FileFromArguments(const char* args, size_t bytes, char* out, size_t outBytes) {
  static constexpr char kFlag[] = "-memlog";
  const char* const end = args + bytes;
  for (const char* arg = args; arg < end;) {
    const size_t length = strnlen(arg, end - arg);
    const char* const next = arg + length + 1;
    if (length == sizeof kFlag - 1 && std::memcmp(arg, kFlag, length) == 0) {
      if (next >= end) return false;
      // The name runs to the first blank, so a path with blanks cannot be given.
      size_t nameLength = 0;
      while (next + nameLength < end && next[nameLength] != '\0' && next[nameLength] != ' ' &&
             nameLength < static_cast<size_t>(kMaxPathChars)) {
        ++nameLength;
      }
      if (nameLength == 0 || nameLength >= outBytes) return false;
      std::memcpy(out, next, nameLength);
      out[nameLength] = '\0';
      return true;
    }
    arg = next;
  }
  return false;
}

bool AllocationLog_StartFromCommandLine() {
  std::string args;
  if (!ReadOwnArguments(&args)) return false;
  char path[kMaxPathChars + 1];
  if (!AllocationLog_FileFromArguments(args.data(), args.size(), path, sizeof path)) return false;
  return AllocationLog_Start(path);
}

void AllocationLog_Flush() {
  CLogLock hold;
  if (g_AllocationLogOn.load(std::memory_order_relaxed)) FlushLocked();
}

void AllocationLog_Stop() {
  CLogLock hold;
  if (g_AllocationLogOn.load(std::memory_order_relaxed)) FlushLocked();
  g_AllocationLogOn.store(false, std::memory_order_relaxed);
}

void AllocationLog_SetSource(const CAllocationLogSource* source) {
  CLogLock hold;
  g_source = source;
}

void AllocationLog_StartupNames() {
  CLogLock hold;
  MakeNames();
}

void AllocationLog_ShutdownNames() {
  CLogLock hold;
  FreeNames();
}

void AllocationLog_WriteAlloc(const void* block, int64_t size) {
  if (!g_AllocationLogOn.load(std::memory_order_relaxed) || g_writing) return;
  g_writing = true;
  int nameId = -1;
  int frameCount = 0;
  if (IsMainThread()) {
    const char* name = g_source ? g_source->CurrentBuiltinName() : nullptr;
    if (!name && g_scopeDepth > 0) {
      // Deeper than the kept names: the innermost kept name stands for the scope.
      name = g_scopeNames[(g_scopeDepth < kScopeNames ? g_scopeDepth : kScopeNames) - 1];
    }
    nameId = NameIdLocked(name, nullptr);
    if (g_source) frameCount = g_source->CollectFrames(g_frames, kMaxFrames);
  }
  // Names of the frames' code units are written before the record that uses them.
  const int keptFrames = frameCount < kMaxFrames ? frameCount : kMaxFrames;
  int frameNameIds[kMaxFrames];
  for (int i = 0; i < keptFrames; ++i) frameNameIds[i] = NameIdLocked(g_frames[i].unitName, nullptr);

  g_scratchFill = 0;
  ScratchU32(0);
  ScratchU32(Low32(block));
  ScratchU32(static_cast<uint32_t>(size));
  ScratchU32(0);
  ScratchU32(static_cast<uint32_t>(nameId));
  ScratchU32(static_cast<uint32_t>(frameCount));
  for (int i = 0; i < keptFrames; ++i) {
    ScratchU32(g_frames[i].line);
    ScratchU32(static_cast<uint32_t>(frameNameIds[i]));
  }
  if (frameCount > keptFrames) g_RunnerLog->Output("block too big (> 16384 bytes)\n");
  WriteRecord("ALLC", g_scratch, g_scratchFill);
  g_writing = false;
}

void AllocationLog_WriteFree(const void* block) {
  if (!g_AllocationLogOn.load(std::memory_order_relaxed) || g_writing) return;
  g_writing = true;
  g_scratchFill = 0;
  ScratchU32(0);
  ScratchU32(Low32(block));
  WriteRecord("FREE", g_scratch, g_scratchFill);
  g_writing = false;
}

namespace MemoryManager {

void LogEvent(const char* format, ...) {
  if (!AllocationLog_IsOn() || !format) return;
  char text[kEventBytes];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  CLogLock hold;
  if (!g_AllocationLogOn.load(std::memory_order_relaxed) || g_writing) return;
  g_writing = true;
  WriteRecord("EVNT", text, std::strlen(text));
  g_writing = false;
}

void PushScope(const char* name) {
  if (!IsMainThread()) return;
  if (g_scopeDepth < kScopeNames) g_scopeNames[g_scopeDepth] = name;
  ++g_scopeDepth;
}

void PopScope() {
  if (!IsMainThread() || g_scopeDepth == 0) return;
  --g_scopeDepth;
}

bool LogNameAdd(const char* text, int* outId) {
  CLogLock hold;
  bool isNew = false;
  const int id = g_AllocationLogOn.load(std::memory_order_relaxed) ? NameIdLocked(text, &isNew) : -1;
  if (outId) *outId = id;
  return isNew;
}

int LogName(const char* text) {
  int id = -1;
  LogNameAdd(text, &id);
  return id;
}

int LogNameId(const char* text) {
  if (!text) return -1;
  CLogLock hold;
  return FindName(text);
}

}  // namespace MemoryManager
