/*
 * Serves file handles from memory: opening copies the content into a growable buffer, reads,
 * writes and seeks move that buffer's position, and closing a writable handle passes the used
 * bytes to the reporting writer. Position and length live in the buffer alone, so the helpers ask
 * it each time. Room has to be reserved before bytes go in past the allocated size, which
 * LoadSave_fwrite does for LoadSave_fputs too. A handle ends in LoadSave_fclose or
 * LoadSave_fdiscard, after which the record, its buffer and its path are gone.
 */
#include "Files/IO/LoadSaveFOpen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "Files/Buffer/Buffer_Standard.h"
#include "Files/Code/Console.h"
#include "Files/Code/ScriptValue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// A handle's buffer grows by doubling from this size, so writing a file byte by byte costs
// linear time.
constexpr int64_t kFirstGrowBytes = 256;

// The end-of-data value -1 matches none of these, and the answer does not depend on the locale.
bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

int64_t Position(const LoadSaveFile* file) { return file->buffer->GetPosition(); }
int64_t Used(const LoadSaveFile* file) { return file->buffer->GetUsedSize(); }

// Clamps before the narrowing to int. A target beyond the used size is not refused here, so
// readers compare the position with Used themselves.
void SetPosition(LoadSaveFile* file, int64_t position) {
  if (position < 0) position = 0;
  if (position > kBufferMaxSize) position = kBufferMaxSize;
  file->buffer->Seek(0, static_cast<int>(position));
}

// Makes room for bytes more bytes at the position; false when the buffer cannot hold them.
bool Reserve(LoadSaveFile* file, int64_t bytes) {
  IBuffer* buffer = file->buffer;
  const int64_t end = Position(file) + bytes;
  if (end <= buffer->GetSize()) return true;
  if (end > kBufferMaxSize) return false;
  // For an end of 1000, a block of 300 doubles to 600 and then 1200; an empty buffer starts at
  // kFirstGrowBytes.
  int64_t size = buffer->GetSize() > 0 ? buffer->GetSize() : kFirstGrowBytes;
  while (size < end) size *= 2;
  // Doubling can overshoot the limit although end fits under it; the cut size still covers end.
  if (size > kBufferMaxSize) size = kBufferMaxSize;
  // Growing keeps the position (it lies inside the new block) and the used size.
  const int64_t position = Position(file);
  const int64_t used = Used(file);
  if (!buffer->ResizeTo(size)) return false;
  SetPosition(file, position);
  buffer->MarkWritten(used);
  return true;
}

// Size 0 is valid and gives an empty file that grows on its first write. The caller owns the
// record.
LoadSaveFile* NewRecord(int64_t size) {
  if (size < 0 || size > kBufferMaxSize) return nullptr;
  auto* file = new LoadSaveFile;
  file->buffer = new Buffer_Standard(static_cast<int>(size), BUFFER_GROW, 1);
  return file;
}

// What went wrong with the last system call, in words.
const char* Reason() { return errno != 0 ? strerror(errno) : "unknown error"; }

}  // namespace

// ---- Opening and closing ----

LoadSaveFile* LoadSave_fopen(const char* path, const char* mode) {
  bool text = false, readable = false, writable = false, append = false;
  // Letters may come in any order and unknown ones such as 'b' are ignored. 'w' alone leaves
  // readable false, so old content is not loaded and the file starts empty.
  for (const char* m = mode ? mode : ""; *m; ++m) {
    switch (*m) {
      case 't':
        text = true;
        break;
      case 'r':
        readable = true;
        break;
      case 'w':
      case '+':
        writable = true;
        break;
      case 'a':
        readable = writable = append = true;
        break;
      default:
        break;
    }
  }
  const bool hasPath = path && *path;
  if (writable && !hasPath) return nullptr;

  int64_t size = 0;
  void* block = nullptr;
  if (readable && hasPath) {
    block = LoadSave_ReadBundleFile(path, &size);
    if (!block) block = LoadSave_ReadSaveFile(path, &size);
  }
  // A missing file is fine for "a" or "r+": the handle starts empty. For "r" it ends here.
  if (!block && !writable) return nullptr;

  LoadSaveFile* file = NewRecord(block ? size : 0);
  if (!file) {
    MEM_FREE(block);
    return nullptr;
  }
  if (block) {
    if (size > 0) memcpy(file->buffer->GetData(), block, static_cast<size_t>(size));
    // The memcpy bypassed the buffer's own writing, so the used size, which is the file length,
    // has to be set by hand.
    file->buffer->MarkWritten(size);
    MEM_FREE(block);
    const uint8_t* data = file->buffer->GetData();
    // Only the position moves: the three bytes stay in the buffer, count in LoadSave_fsize and are
    // met again after a seek to 0.
    if (text && size > 2 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF) SetPosition(file, 3);
  }
  // Comes after the mark is skipped, so an appending handle stands at the end of the data and not
  // at 3.
  if (append) SetPosition(file, Used(file));
  if (writable) {
    file->path = VM_StrDup(path);
    file->writable = true;
  }
  file->textMode = text;
  return file;
}

// Null bytes are accepted only with length 0. path stays null and writable false, so
// LoadSave_fclose just frees the record.
LoadSaveFile* LoadSave_fopenFromMemory(const void* bytes, int64_t length) {
  if (length < 0 || (length > 0 && !bytes)) return nullptr;
  LoadSaveFile* file = NewRecord(length);
  if (!file) return nullptr;
  if (length > 0) memcpy(file->buffer->GetData(), bytes, static_cast<size_t>(length));
  file->buffer->MarkWritten(length);
  return file;
}

bool LoadSave_fclose(LoadSaveFile* file) {
  if (!file) return false;
  bool written = true;
  if (file->writable) {
    // Must come before LoadSave_fdiscard, which frees both the path and the bytes used here.
    written = LoadSave_WriteSaveFileReporting("LOADSAVE", file->path, file->buffer->GetData(), Used(file));
  }
  LoadSave_fdiscard(file);
  return written;
}

void LoadSave_fdiscard(LoadSaveFile* file) {
  if (!file) return;
  MEM_FREE(file->path);
  delete file->buffer;
  delete file;
}

// ---- Position ----

int64_t LoadSave_ftell(const LoadSaveFile* file) { return Position(file); }

// With 10 bytes used, offset -4 from origin 2 gives 6. An unknown origin returns early and so
// leaves readPastEnd as it was.
int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int origin) {
  switch (origin) {
    case 0:
      SetPosition(file, offset);
      break;
    case 1:
      SetPosition(file, Position(file) + offset);
      break;
    case 2:
      SetPosition(file, Used(file) + offset);
      break;
    default:
      return Position(file);
  }
  file->readPastEnd = false;
  return Position(file);
}

int64_t LoadSave_fsize(const LoadSaveFile* file) { return Used(file); }

// Uses >= because LoadSave_fgetc moves the position on even at the end, so it can lie beyond the
// used size.
bool LoadSave_feof(const LoadSaveFile* file) { return Position(file) >= Used(file); }

bool LoadSave_feoln(const LoadSaveFile* file) {
  const int c = LoadSave_fpeekc(file);
  return c < 0 || c == '\r' || c == '\n';
}

// ---- Reading ----

int LoadSave_fpeekc(const LoadSaveFile* file) {
  const int64_t position = Position(file);
  if (position >= Used(file)) return -1;
  return file->buffer->GetData()[position];
}

// LoadSave_feof turns true once the last byte is taken; readPastEnd is set only when a further
// byte is asked for.
int LoadSave_fgetc(LoadSaveFile* file) {
  const int c = LoadSave_fpeekc(file);
  if (c < 0) file->readPastEnd = true;
  SetPosition(file, Position(file) + 1);
  return c;
}

int LoadSave_freadReal(LoadSaveFile* file, double* out) {
  *out = 0;
  while (LoadSave_fpeekc(file) >= 0 && IsSpace(LoadSave_fpeekc(file))) SetPosition(file, Position(file) + 1);
  const int64_t position = Position(file);
  const int64_t left = Used(file) - position;
  if (left <= 0) {
    file->readPastEnd = true;
    return 0;
  }
  // strtod needs a terminated text: a number is never longer than this, and a copy of a
  // window keeps the parse inside the data.
  constexpr int64_t kLongestNumber = 512;
  char window[kLongestNumber + 1];
  const int64_t take = left < kLongestNumber ? left : kLongestNumber;
  memcpy(window, file->buffer->GetData() + position, static_cast<size_t>(take));
  window[take] = '\0';
  char* end = window;
  const double value = strtod(window, &end);
  const int used = static_cast<int>(end - window);
  if (used == 0) return 0;
  *out = value;
  SetPosition(file, position + used);
  // The number ran up to the last byte, so the parse needed one more to know it was over: a final
  // "12" sets the mark, "12 " does not.
  if (used == take && take == left) file->readPastEnd = true;
  return used;
}

// Returns bytes, not items as the C function does: 3 items of 4 bytes with 10 bytes left give 10,
// the partial item included, and set readPastEnd.
int64_t LoadSave_fread(void* destination, int64_t size, int64_t count, LoadSaveFile* file) {
  if (!destination || size < 1 || count < 1) return 0;
  const int64_t left = Used(file) - Position(file);
  if (left <= 0) {
    file->readPastEnd = true;
    return 0;
  }
  const int64_t wanted = size * count;
  const int64_t bytes = wanted < left ? wanted : left;
  if (bytes < wanted) file->readPastEnd = true;
  memcpy(destination, file->buffer->GetData() + Position(file), static_cast<size_t>(bytes));
  SetPosition(file, Position(file) + bytes);
  return bytes;
}

// ---- Writing ----

int64_t LoadSave_fwrite(const void* source, int64_t size, int64_t count, LoadSaveFile* file) {
  // Dividing the limit tests the product without forming it, so size * count cannot overflow
  // below.
  if (!source || size < 1 || count < 1 || count > kBufferMaxSize / size) return 0;
  const int64_t bytes = size * count;
  // All or nothing: when the room cannot be made, no part of the source is written.
  if (!Reserve(file, bytes)) return 0;
  return file->buffer->WriteBytes(source, 1, bytes);
}

// Copies the text in runs between bare LFs: "a\nb\r\nc" goes out as "a", CR LF and then "b\r\nc"
// in one piece, 7 bytes in all.
int64_t LoadSave_fputs(LoadSaveFile* file, const char* text) {
  if (!text) return 0;
  int64_t written = 0;
  const char* run = text;
  for (const char* p = text; *p; ++p) {
    if (*p != '\n' || (p > text && p[-1] == '\r')) continue;
    // The run is empty when two LFs meet; LoadSave_fwrite returns 0 for a count below 1.
    written += LoadSave_fwrite(run, 1, p - run, file);
    written += LoadSave_fwrite("\r\n", 1, 2, file);
    run = p + 1;
  }
  written += LoadSave_fwrite(run, 1, static_cast<int64_t>(strlen(run)), file);
  return written;
}

// ---- Reporting whole-file writers ----

bool LoadSave_WriteSaveFileReporting(const char* subsystem, const char* name, const void* data, int64_t length) {
  char path[kResolvedPathBytes];
  if (!LoadSave_ResolveSavePath(path, sizeof path, name)) {
    g_RunnerLog->Output("%s: [%s] cannot be written: outside the program folder and the save area\n", subsystem,
                        name ? name : "");
    return false;
  }
  return File_WriteWholeReporting(subsystem, path, data, length);
}

bool File_WriteWholeReporting(const char* subsystem, const char* path, const void* data, int64_t length) {
  errno = 0;
  Directory_CreateForFile(path);
  // Creating folders can leave an error behind even when the write can go on, so errno is cleared
  // again; otherwise Reason could name the wrong failure.
  errno = 0;
  if (File_WriteWhole(path, data, length)) return true;
  g_RunnerLog->Output("%s: [%s] cannot be written: %s\n", subsystem, path ? path : "", Reason());
  return false;
}
