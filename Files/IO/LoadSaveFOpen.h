#pragma once
// Buffered file handles: a handle loads its whole file into a byte buffer when it is opened, is
// read, written and seeked in memory, and writes the whole buffer back when it is closed, so
// nothing reaches the disk in between and a file is never left half written. Names reach this
// layer already resolved by the file layer (LoadSave.h). Beside the handles sit the reporting
// whole-file writers that every writer of a save-area file uses. Main thread only.
#include <cstddef>
#include <cstdint>

class IBuffer;

// The record behind a handle. The buffer's position is the file position and its used size the
// file length.
struct LoadSaveFile {
  IBuffer* buffer = nullptr;  // owned; a growable standard buffer
  bool textMode = false;      // 't' in the mode: a UTF-8 byte-order mark is stepped over
  char* path = nullptr;       // owned memory-manager text: where the buffer is written back; null
                              // for a handle that is never written
  bool writable = false;
  // Set by a read that tried to take a byte at the end of the data (the older single-file
  // built-ins report it as their end of file); cleared by a seek.
  bool readPastEnd = false;
};

// Opens a resolved path. Mode letters: 't' text mode; 'r' readable; 'w' and '+' writable; 'a'
// readable, writable and positioned at the end. A readable file is read whole (program directory
// first, then the save area); a text-mode file longer than 2 bytes starting EF BB BF is
// positioned after those bytes. Null when a file meant to be read is missing and the mode does
// not make the handle writable, and when a writable handle has no path to write back to (a null
// or empty path: the file layer refused the name).
LoadSaveFile* LoadSave_fopen(const char* path, const char* mode);
// A read-only handle over a copy of length bytes (never written anywhere, no mark skipped).
LoadSaveFile* LoadSave_fopenFromMemory(const void* bytes, int64_t length);
// Writes a writable handle's whole buffer (offset 0, used size) to its path in the save area,
// then frees the record. True when nothing had to be written or the write succeeded; a failed
// write is logged with the path and the reason, and the record is freed all the same.
bool LoadSave_fclose(LoadSaveFile* file);
// Frees the record without writing anything back.
void LoadSave_fdiscard(LoadSaveFile* file);

// The position in bytes from the start.
int64_t LoadSave_ftell(const LoadSaveFile* file);
// origin 0 from the start, 1 from the position, 2 from the end of the data; any other origin
// leaves the position. A result below 0 becomes 0. Returns the new position.
int64_t LoadSave_fseek(LoadSaveFile* file, int64_t offset, int origin);
// The file length in bytes (the buffer's used size).
int64_t LoadSave_fsize(const LoadSaveFile* file);
// True when the position has reached the end of the data.
bool LoadSave_feof(const LoadSaveFile* file);
// True at the end of the data or when the byte at the position is CR or LF (not consumed).
bool LoadSave_feoln(const LoadSaveFile* file);
// The next byte (0 to 255), advancing; at the end -1, and the position still moves one further.
int LoadSave_fgetc(LoadSaveFile* file);
// The byte at the position without consuming it, -1 at the end.
int LoadSave_fpeekc(const LoadSaveFile* file);
// Skips white space (line breaks included), parses a decimal real at the position with the
// standard text-to-double conversion into *out and steps past it. Returns the characters the
// number used (0 and *out = 0 when there is none; the white space stays consumed).
int LoadSave_freadReal(LoadSaveFile* file, double* out);
// Moves size * count raw bytes out of (or into) the buffer at the position; returns the bytes
// moved. Writing past the end grows the buffer.
int64_t LoadSave_fread(void* destination, int64_t size, int64_t count, LoadSaveFile* file);
int64_t LoadSave_fwrite(const void* source, int64_t size, int64_t count, LoadSaveFile* file);
// Writes text with every LF that does not follow a CR written as CR LF (an LF at the very start
// of the text always counts). Returns the bytes written.
int64_t LoadSave_fputs(LoadSaveFile* file, const char* text);

// ---- Reporting whole-file writers ------------------------------------------------------------

// Writes length bytes as name resolves to in the save area (folders created, the old file
// replaced only once the new one is complete). On failure logs on the runner log and returns
// false: "<subsystem>: [<name>] cannot be written: outside the program folder and the save area"
// for a refused name, "<subsystem>: [<resolved path>] cannot be written: <system's reason>" for a
// write that failed.
bool LoadSave_WriteSaveFileReporting(const char* subsystem, const char* name, const void* data, int64_t length);
// The same for a path that is already resolved: written under exactly that path.
bool File_WriteWholeReporting(const char* subsystem, const char* path, const void* data, int64_t length);
