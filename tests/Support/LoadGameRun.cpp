#include "Support/LoadGameRun.h"

#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/javascript/ObjectModel.h"

namespace {

// The walk logs every chunk; the fuzzer needs none of it.
struct SilentConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

}  // namespace

bool LoadGameRun_Once(const uint8_t* bytes, size_t size) {
  static SilentConsole s_silent;
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  std::vector<uint8_t> data(bytes, bytes + size);  // the loader writes into its data
  const uint32_t size32 = static_cast<uint32_t>(size);
  char error[512];
  LoadGame_CheckContainer(data.data(), size, error, sizeof error);
  bool loaded = GetHeaderInformation(data.data(), size32);
  loaded = LoadGameChunks(data.data(), size32) && loaded;
  // The same bytes as a debug side file.
  std::vector<uint8_t> debug(bytes, bytes + size);
  LoadDebugFile(debug.data(), size32);
  FreeGameData();
  // Page images become textures; without this the texture table grows with every input.
  GR_Texture_FreeAll();
  Script_DeleteTable();
  GameHeader_Reset();
  g_ObjectModelMode = false;
  LoadGame_ClearError();
  g_RunnerLog = previous;
  return loaded;
}
