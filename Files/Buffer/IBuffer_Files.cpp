// The engine's services under the core's buffers and streams: whole files through the file
// layer's save area and the program's folder; surfaces are not built yet and say so once.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/FileAccess.h"

bool Buffer_WriteSaveFile(const char* fileName, const void* bytes, int64_t length) {
  if (!fileName) return false;
  errno = 0;
  if (LoadSave_WriteSaveFile(fileName, bytes, length)) return true;
  const int error = errno;
  char path[kResolvedPathBytes];
  struct stat info;
  const char* reason = "the file could not be replaced";
  if (!LoadSave_ResolveSavePath(path, sizeof path, fileName)) {
    reason = "the name lies outside the places a game may write";
  } else if (stat(path, &info) == 0 && !S_ISREG(info.st_mode)) {
    reason = "something other than a file is in its place";
  } else if (error != 0) {
    reason = strerror(error);
  }
  if (g_RunnerLog) g_RunnerLog->Output("BUFFER: [%s] cannot be written: %s\n", fileName, reason);
  return false;
}

namespace {

void NoteSurfacesNotBuilt(const char* operation) {
  static bool noted = false;
  if (noted) return;
  noted = true;
  std::fprintf(stderr, "BUFFER: [%s] surfaces not built yet\n", operation);
}

class SaveAreaFiles final : public IFileAccess {
 public:
  bool WriteFile(const char* fileName, const void* bytes, int64_t length) override {
    return Buffer_WriteSaveFile(fileName, bytes, length);
  }
  void* ReadFile(const char* fileName, int64_t* length) override {
    if (LoadSave_SaveFileExists(fileName)) return LoadSave_ReadSaveFile(fileName, length);
    if (LoadSave_BundleFileExists(fileName)) return LoadSave_ReadBundleFile(fileName, length);
    return nullptr;
  }
};

class EngineBufferServices final : public IBufferServices {
 public:
  void GetSurface(IBuffer&, int, int, int) override { NoteSurfacesNotBuilt("GetSurface"); }
  void SetSurface(IBuffer&, int, int) override { NoteSurfacesNotBuilt("SetSurface"); }
};

SaveAreaFiles g_files;
EngineBufferServices g_services;

}  // namespace

void Buffer_InstallServices() {
  FileAccess_Install(&g_files);
  IBuffer_SetServices(&g_services);
}
