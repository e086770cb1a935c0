/*
 * Holds one record with the current game bytes, the game file's path and the first load error, and
 * hands out plain pointers into it. The functions that install new bytes go through
 * LoadGame_FreeData first, so the previous bytes are released before the new ones are recorded.
 * Releasing the bytes leaves the path and the error as they are.
 */
#include "Files/Runner/GameData.h"

#include <sys/mman.h>

#include <string>

#include "Files/Code/Console.h"
#include "Platform/MemoryManager.h"

namespace {

struct LoadedGameData {
  uint8_t* data = nullptr;
  uint32_t size = 0;
  bool owned = false;       // the loader's block: freed with the game data
  void* mapping = nullptr;  // or the loader's private mapping of the bytes: unmapped with them
  size_t mappingBytes = 0;
  std::string filePath;
  bool filePathSet = false;
  std::string firstError;
};
LoadedGameData g_loaded;

}  // namespace

uint8_t* LoadGame_Data() { return g_loaded.data; }
uint32_t LoadGame_DataSize() { return g_loaded.size; }

void LoadGame_FreeData() {
  // The mapping is tested first because LoadGame_AdoptMapping sets owned as well, and its data
  // pointer lies inside the mapping, so it must not reach MEM_FREE.
  if (g_loaded.mapping) {
    munmap(g_loaded.mapping, g_loaded.mappingBytes);
  } else if (g_loaded.owned) {
    MEM_FREE(g_loaded.data);
  }
  g_loaded.mapping = nullptr;
  g_loaded.mappingBytes = 0;
  g_loaded.data = nullptr;
  g_loaded.size = 0;
  g_loaded.owned = false;
}

void LoadGame_SetData(uint8_t* data, uint32_t size) {
  LoadGame_FreeData();
  g_loaded.data = data;
  g_loaded.size = size;
}

void LoadGame_AdoptData(uint8_t* data, uint32_t size) {
  LoadGame_SetData(data, size);
  // Set after LoadGame_SetData, which clears it on the way through LoadGame_FreeData.
  g_loaded.owned = data != nullptr;
}

void LoadGame_AdoptMapping(uint8_t* data, uint32_t size, void* mapping, size_t mappingBytes) {
  LoadGame_SetData(data, size);
  g_loaded.owned = true;
  g_loaded.mapping = mapping;
  g_loaded.mappingBytes = mappingBytes;
}

const char* LoadGame_GameFilePath() { return g_loaded.filePathSet ? g_loaded.filePath.c_str() : nullptr; }

void LoadGame_SetGameFilePath(const char* path) {
  g_loaded.filePathSet = path && *path;
  g_loaded.filePath = g_loaded.filePathSet ? path : "";
}

void LoadGame_KeepFirstError(const char* text) {
  // A null or empty text leaves firstError empty, so the next text can still become the first.
  if (g_loaded.firstError.empty()) g_loaded.firstError = text ? text : "";
}

void LoadGame_NoteError(const char* line) {
  g_RunnerLog->Output("%s\n", line);
  LoadGame_KeepFirstError(line);
}

const char* LoadGame_LastError() { return g_loaded.firstError.c_str(); }
void LoadGame_ClearError() { g_loaded.firstError.clear(); }
