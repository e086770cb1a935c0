#pragma once
// The allocation log: with "-memlog <file>" on the command line, every allocation and release
// of the memory manager, the names of the scopes they happen in and free-text events are
// written to a binary file that a tool replays later. Records have no file header:
//   tag (4 ASCII letters), payload length (u32 little-endian), payload
//   "ALLC": u32 0, u32 address (low 32 bits), u32 size, u32 0, i32 name id (-1 none),
//           u32 frame count, then per interpreter frame two u32 (line, code unit name id)
//   "FREE": u32 0, u32 address (low 32 bits)
//   "NAME": the text; its id is the number of "NAME" records before it
//   "EVNT": the event text (at most 511 bytes)
// The log is off unless started; once on it stays on for the life of the process. Any thread
// may allocate: records are written under the memory manager's lock. Scopes are kept on the
// main thread only.
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace MemoryManager {

// printf-style event text (cut at 511 bytes) as an "EVNT" record; nothing when the log is off.
[[gnu::format(printf, 1, 2)]] void LogEvent(const char* format, ...);
// Push and pop a scope name (main thread only; other threads do nothing). The stack keeps
// 31 names; deeper pushes are counted and popped without names. The text must outlive the
// scope.
void PushScope(const char* name);
void PopScope();
// The id of a name, writing its "NAME" record when it is new; -1 when the log is off.
int LogName(const char* text);
// As LogName; *outId receives the id. Returns true when the name was new.
bool LogNameAdd(const char* text, int* outId);
// The id of a name already written, else -1. Writes nothing.
int LogNameId(const char* text);

}  // namespace MemoryManager

// What the script runtime tells the log about the main thread's work, for "ALLC" records:
// the built-in function being called and the interpreter frames from the current one
// outwards. Installed by the interpreter when it starts; without one, records carry the
// scope name and no frames (as while only compiled code runs).
class CAllocationLogSource {
 public:
  virtual ~CAllocationLogSource() = default;
  // The name of the built-in function being called, or null.
  virtual const char* CurrentBuiltinName() const = 0;
  // Fills up to maxFrames pairs {line, code unit name} from the current frame outwards and
  // returns how many frames there are (the log keeps only those that fit).
  struct Frame {
    uint32_t line;
    const char* unitName;
  };
  virtual int CollectFrames(Frame* frames, int maxFrames) const = 0;
};
// Main thread only; null removes it.
void AllocationLog_SetSource(const CAllocationLogSource* source);

// Turns the log on when the program's arguments hold "-memlog <file>" (the file name is the
// following argument up to its first blank, at most 2,048 characters). Returns true when on.
bool AllocationLog_StartFromCommandLine();
// The file named after "-memlog" in NUL-separated arguments (bytes long), cut at its first
// blank and at 2,048 characters, into out. False when there is none or it does not fit.
bool AllocationLog_FileFromArguments(const char* args, size_t bytes, char* out, size_t outBytes);
// Turns the log on writing to path: the file is created empty, ids count again from 0.
// Returns false (log off) when the file cannot be created.
bool AllocationLog_Start(const char* path);
// Appends what the buffer holds to the file. Also runs at process exit.
void AllocationLog_Flush();
// Flushes and turns the log off (tests; the game never turns it off).
void AllocationLog_Stop();
// Read on every allocation, so inline.
extern std::atomic<bool> g_AllocationLogOn;
inline bool AllocationLog_IsOn() { return g_AllocationLogOn.load(std::memory_order_relaxed); }

// Start-up list entry: the name table is made on start and its storage freed at exit.
void AllocationLog_StartupNames();
void AllocationLog_ShutdownNames();

// Memory manager side, called with the memory manager's lock held.
void AllocationLog_WriteAlloc(const void* block, int64_t size);
void AllocationLog_WriteFree(const void* block);

namespace MemoryManager {
// The memory manager's lock, for the log's public entry points (recursive).
void LockForLog();
void UnlockForLog();
}  // namespace MemoryManager
