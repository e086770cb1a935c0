#pragma once
// Whole files of the save area, for the modules below the file layer (byte streams, buffers):
// the file layer installs its reader and writer at start-up (World_InstallCoreServices); until
// then no file is read or written. Main thread only.
#include <cstdint>

class IFileAccess {
 public:
  virtual ~IFileAccess() = default;
  // Writes length bytes as the file in the save area, replacing an old one only when complete;
  // false (after a log line naming the reason) when it cannot.
  virtual bool WriteFile(const char* fileName, const void* bytes, int64_t length) = 0;
  // Reads the file from the save area, else from the program's folder: the bytes (from the
  // memory manager; the caller frees them) and their count. Null when there is no such file.
  virtual void* ReadFile(const char* fileName, int64_t* length) = 0;
};

// Installs the file access (null: none); returns the one it replaces. Not owned.
IFileAccess* FileAccess_Install(IFileAccess* access);
// The installed file access; null when none is.
IFileAccess* FileAccess();
