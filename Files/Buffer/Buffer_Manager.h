#pragma once
// The buffer table: scripts name binary buffers by small indices, and this table maps an index to
// its IBuffer. Beside it sit the buffer built-ins and the asynchronous saving and loading of
// buffers: single files or named groups of files, read in the asynchronous pass, written by a
// thread of their own and put in place by the pass, and answered by event 72 with a map {"id",
// "status", "error"}. Other modules reach script buffers through this table too. Main thread
// only: nothing here locks (a save's writer touches only its own request until it is joined).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"

class IBuffer;
class HTTP_REQ_CONTEXT;

// ---- The table ---------------------------------------------------------------------------------

// The buffer of an index, or null for an index outside the table or a free entry.
IBuffer* Buffer_Get(int32_t index);
// The first free index below the capacity; when there is none the capacity grows (0 to 32, then
// doubling; new entries free) and the old capacity is the index. The entry stays free until the
// caller stores a buffer in it.
int32_t Buffer_AllocIndex();
// Entries in the table (free or not); it never shrinks.
int32_t Buffer_TableCapacity();
// A new buffer in the first free index: Buffer_Fast for kind 3, Buffer_Standard for 0, 1, 2 and 4.
// Another kind is the fatal run-time error naming the kinds, the index staying free (-1).
int32_t Buffer_Create(int32_t size, int32_t kind, int32_t alignment);
// Stores an engine-made buffer in the first free index; the table owns it from then on.
int32_t Buffer_Adopt(IBuffer* buffer);
// Deletes the buffer of the index and frees the entry, whatever its in-use count (engine callers).
void Buffer_Delete(int32_t index);
// Deletes every buffer and empties the table (end of a run, tests); the capacity stays.
void Buffer_DeleteAll();
// Write of the buffer of the index, or -1 after the report "Illegal Buffer Index".
int32_t Buffer_Write(int32_t index, int32_t type, const ScriptValue* value);
// A number that names the buffer now in the index (0 for none). It is never given to another
// buffer, so work that holds an index across steps can tell its buffer was deleted and the index
// handed out again.
uint64_t Buffer_GetSerial(int32_t index);

// ---- Asynchronous save and load -----------------------------------------------------------------

// One file of an asynchronous request.
struct AsyncSaveLoadFile {
  int32_t buffer = -1;         // load: the buffer to fill
  uint64_t bufferSerial = 0;   // load: that buffer, as it was when the call was made
  std::string fileName;        // as the script gave it
  std::vector<uint8_t> saved;  // save: the bytes, copied when the call was made
  int32_t size = 0;            // save: bytes copied; load: bytes to take (negative: the file)
  int32_t offset = 0;          // save: where they came from; load: where they go
};

// Starts a request over the files (newest first; the pending lists are emptied): a load checks
// where each file lies ("LOAD: checking file %s\n", "LOAD: numFiles %d, numBundleFiles %d\n")
// and refuses a group that mixes files of the program's folder with others (fatal, -1). The
// request is linked at the head of the asynchronous list; its id is the result.
int32_t AsyncSaveLoad_Start(bool saving, std::vector<AsyncSaveLoadFile> files, const char* groupName, bool fromGroup);
// A save's files are resolved when it starts, and a writer thread writes and flushes each one
// beside its place at once, so that the write and the fsync leave the main thread.
// The request's per-step function: a load reads all its files at its first call; a save waits
// for its writer (only when it has not finished) and renames each new file into place, logging
// each failure; either completes it (status 7) and the pass raises event 72 in that same pass,
// as it did when the pass wrote the files itself. Until then readers see the old files.
void AsyncSaveLoad_Process(HTTP_REQ_CONTEXT* request);
// Forgets the open group, its pending files and the group options (end of a run, tests).
void AsyncSaveLoad_Reset();
// End of a run: writes the files of every save request not yet carried out, each file whole,
// and completes the requests without an event (their events would come after the run). A save
// asked in the step that ends the game is kept this way. Loads are left to be forgotten.
void AsyncSaveLoad_WritePendingSaves();
// Tests' and benchmarks' seam for a slow or watched writer: runs on the writer thread before each
// file of a save started afterwards is written, with the file's path. Returns the hook it
// replaces; an empty one for none.
using AsyncSaveWriterHook = std::function<void(const char* path)>;
AsyncSaveWriterHook AsyncSaveLoad_SetWriterHook(AsyncSaveWriterHook hook);

// ---- Built-ins ---------------------------------------------------------------------------------

// Number of built-ins InitBufferFunctions registers.
constexpr int kBufferBuiltinCount = 35;
// Registers the buffer built-ins in their fixed order (the start-up's "Buffers.." step).
void InitBufferFunctions();

// Installs the whole-file access of streams and buffers (FileAccess.h) and the buffers' surface
// services (IBuffer_SetServices); the start-up does it.
void Buffer_InstallServices();
