// The engine's services under the core's buffers and streams: whole files through the file
// layer's save area and the program's folder, and whole surfaces copied to and from buffers.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Graphics_API/PixelReadBack.h"
#include "Files/Graphics_API/Surfaces.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Support/FileAccess.h"
#include "Platform/MemoryManager.h"

bool Buffer_WriteSaveFile(const char* fileName, const void* bytes, int64_t length) {
  if (!fileName) return false;
  errno = 0;
  if (LoadSave_WriteSaveFile(fileName, bytes, length)) return true;
  Buffer_ReportUnwrittenSaveFile(fileName, errno);
  return false;
}

void Buffer_ReportUnwrittenSaveFile(const char* fileName, int error) {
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
}

namespace {

// The surface's texture and size; null for a missing surface or one without texture.
Texture* SurfaceTexture(int id, int64_t* width, int64_t* height) {
  const Surface* surface = GR_Surface_Get(id);
  if (!surface) return nullptr;
  *width = surface->width;
  *height = surface->height;
  return GR_Texture_Get(surface->textureId);
}

// Rows of the whole surface go into the buffer at offset, rowGap bytes between rows; nothing
// unless all of them fit from a non-negative offset.
void CopySurfaceOut(IBuffer& buffer, int id, int offset, int rowGap) {
  int64_t width = 0, height = 0;
  Texture* texture = SurfaceTexture(id, &width, &height);
  if (!texture || offset < 0 || width < 1 || height < 1) return;
  const int64_t rowBytes = width * 4;
  const int64_t needed = offset + height * (rowBytes + rowGap) - rowGap;
  // A gap that walks the rows backwards would write before the offset.
  if (rowBytes + rowGap < 0 || needed > buffer.GetSize()) return;
  uint32_t* pixels = GR_D3D_ReadTexturePixels(texture, 0, 0, static_cast<int32_t>(width), static_cast<int32_t>(height));
  if (!pixels) return;
  for (int64_t row = 0; row < height; ++row) {
    std::memcpy(buffer.GetData() + offset + row * (rowBytes + rowGap), pixels + row * width,
                static_cast<size_t>(rowBytes));
  }
  MEM_FREE(pixels);
}

void CopySurfaceIn(IBuffer& buffer, int id, int offset) {
  int64_t width = 0, height = 0;
  Texture* texture = SurfaceTexture(id, &width, &height);
  if (!texture || offset < 0 || width < 1 || height < 1 || offset + width * height * 4 > buffer.GetSize()) return;
  GR_D3D_WriteTexturePixels(reinterpret_cast<const uint32_t*>(buffer.GetData() + offset), texture, 0, 0,
                            static_cast<int32_t>(width), static_cast<int32_t>(height));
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
  void GetSurface(IBuffer& buffer, int surface, int offset, int rowGap) override {
    CopySurfaceOut(buffer, surface, offset, rowGap);
  }
  void SetSurface(IBuffer& buffer, int surface, int offset) override { CopySurfaceIn(buffer, surface, offset); }
};

SaveAreaFiles g_files;
EngineBufferServices g_services;

}  // namespace

void Buffer_InstallServices() {
  FileAccess_Install(&g_files);
  IBuffer_SetServices(&g_services);
}
