#include "Support/LoadGameRun.h"

#include <vector>

#include "Files/Code/Console.h"
#include "Files/Graphics_API/TextureTable.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Runner/LoadGame.h"
#include "Files/Script/Script.h"
#include "Files/javascript/ObjectModel.h"

namespace {

// The walk logs every chunk; the fuzzer needs none of it.
struct SilentLoadGameConsole final : tagIConsole {
  void Output(const char*, ...) override {}
};

// A fatal load error (a function the data names that the engine lacks) ends a launched game
// rather than the process: a bad input must not end the fuzzer.
struct LaunchedGameReporter final : IErrorReporter {
  std::string ComposeReport(const char* text, bool) override { return text ? text : ""; }
  void Show(const char*, bool) override {}
  bool EndGameInsteadOfProcess() override { return true; }
};

std::string g_lastError;

}  // namespace

std::string LoadGameRun_LastError() { return g_lastError; }

bool LoadGameRun_Once(const uint8_t* bytes, size_t size) {
  static SilentLoadGameConsole s_silent;
  static LaunchedGameReporter s_reporter;
  tagIConsole* const previous = g_RunnerLog;
  g_RunnerLog = &s_silent;
  IErrorReporter* const previousReporter = Error_SetReporter(&s_reporter);
  std::vector<uint8_t> data(bytes, bytes + size);  // the loader writes into its data
  const uint32_t size32 = static_cast<uint32_t>(size);
  char error[512];
  LoadGame_CheckContainer(data.data(), size, error, sizeof error);
  bool loaded = GetHeaderInformation(data.data(), size32);
  loaded = LoadGameChunks(data.data(), size32) && loaded;
  g_lastError = LoadGame_LastError();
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
  Error_SetReporter(previousReporter);
  Error_Reset();
  g_RunnerLog = previous;
  return loaded;
}
