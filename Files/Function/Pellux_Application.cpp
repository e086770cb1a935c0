#include "Files/Function/Pellux_Application.h"

#include <cstdio>
#include <string>

#include "Files/Code/Array.h"
#include "Files/Code/Console.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/Graphics_API/Display.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Platform/MemoryManager.h"

namespace {

void SetReal(ScriptValue& result, double value) { ScriptValue_SetReal(&result, value); }

bool IsText(const ScriptValue* args, int index) { return args[index].Kind() == VALUE_STRING; }

const char* TextOf(const ScriptValue* args, int index) {
  const char* const text = ScriptValue_GetStringText(&args[index]);
  return text ? text : "";
}

// The two-argument checks of the cloud saves; true when the call may go on.
bool CloudArgumentsFit(int argc, const ScriptValue* args) {
  if (argc != 2) {
    Error_Report("Illegal argument count", false);
    return false;
  }
  if (!IsText(args, 0) || !IsText(args, 1)) {
    Error_Report("Illegal argument type", false);
    return false;
  }
  return true;
}

// The whole file from the save area, else from the program directory; null when neither has it.
void* ReadSavedOrShippedFile(const char* name) {
  if (void* const saved = LoadSave_ReadSaveFile(name, nullptr)) return saved;
  return LoadSave_ReadBundleFile(name, nullptr);
}

void AddAdapter(int32_t map, int32_t index, const AdapterInfo& adapter) {
  char key[64];
  std::snprintf(key, sizeof key, "video_adapter_%d_name", index);
  DsMap_AddString(map, key, adapter.description);
  std::snprintf(key, sizeof key, "video_adapter_%d_device_name", index);
  DsMap_AddString(map, key, adapter.deviceName);
  // The GL strings carry no driver version or device identifier: both read as zero.
  std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_high", index);
  DsMap_AddDouble(map, key, 0.0);
  std::snprintf(key, sizeof key, "video_adapter_%d_driver_version_low", index);
  DsMap_AddDouble(map, key, 0.0);
  std::snprintf(key, sizeof key, "video_adapter_%d_device_identifier", index);
  DsMap_AddString(map, key, "{00000000-0000-0000-0000-000000000000}");
}

// The game to launch: the program directory's file when it is there and the save area has none
// of that name, else the save area's path for it ("" when neither may hold it).
std::string LaunchGamePath(const char* name) {
  char path[kResolvedPathBytes];
  if (LoadSave_ResolveBundlePath(path, sizeof path, name) && LoadSave_FileExists(path) &&
      !LoadSave_SaveFileExists(name))
    return path;
  return LoadSave_ResolveSavePath(path, sizeof path, name) ? path : "";
}

}  // namespace

void F_CloudFileSave(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CloudArgumentsFit(argc, args)) return;
  const char* const name = TextOf(args, 0);
  void* const contents = ReadSavedOrShippedFile(name);
  if (!contents) {
    g_RunnerLog->Output("ERROR!!! :: Failed to open file: %s\n", name);
    return;
  }
  // With no cloud service the contents go nowhere; the id is still the one a request would get.
  MemoryManager::Release(contents);
  SetReal(result, Async_NextRequestId());
}

void F_CloudStringSave(ScriptValue& result, CInstance*, CInstance*, int argc, ScriptValue* args) {
  SetReal(result, 0.0);
  if (!CloudArgumentsFit(argc, args)) return;
  SetReal(result, Async_NextRequestId());
}

void F_CloudSynchronise(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, Async_NextRequestId());
}

void F_OsGetInfo(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  const int32_t map = DsMap_Create();
  for (int32_t i = 0; i < GR_D3D_AdapterCount(); ++i) {
    if (const AdapterInfo* const adapter = GR_D3D_Adapter(i)) AddAdapter(map, i, *adapter);
  }
  SetReal(result, map);
}

void F_OzlReleaseMode(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return;
  SetRuntimeChecks(Arg_GetReal(args, 0) < 0.5);
}

void F_ApplicationSurfaceDrawEnable(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return;
  g_RunGlobals.applicationSurfaceDrawEnabled = Arg_GetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceEnable(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 1) return;
  RunGlobals& globals = g_RunGlobals;
  // Switching off keeps the size it has, so that switching on again remakes it at that size.
  if (globals.applicationSurfaceEnabled && globals.applicationSurfaceWidth > 0 &&
      globals.applicationSurfaceHeight > 0) {
    globals.applicationSurfaceWantedWidth = globals.applicationSurfaceWidth;
    globals.applicationSurfaceWantedHeight = globals.applicationSurfaceHeight;
  }
  globals.applicationSurfaceEnabled = Arg_GetReal(args, 0) > 0.5;
}

void F_ApplicationSurfaceIsEnabled(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  SetReal(result, g_RunGlobals.applicationSurfaceEnabled ? 1.0 : 0.0);
}

void F_ApplicationGetPosition(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  int32_t edges[4] = {0, 0, 0, 0};
  Window_GetAppSurfaceRect(&edges[0], &edges[1], &edges[2], &edges[3]);
  ScriptValue_FreeToUndefined(&result);
  for (int i = 0; i < 4; ++i) {
    ScriptValue cell{};
    cell.kind = VALUE_REAL;
    cell.real = edges[i];
    Variable_WriteIndexed(&result, &cell, i);
  }
}

void F_QxgPlayerRun(ScriptValue&, CInstance*, CInstance*, int argc, ScriptValue* args) {
  if (argc < 2) return;
  const char* const game = Arg_GetString(args, 0);
  const char* const folder = Arg_GetString(args, 1);
  if (!game || !folder) return;
  const std::string gamePath = LaunchGamePath(game);
  // A name that no folder may hold launches nothing, rather than a run with no game.
  if (gamePath.empty()) return;
  char savePath[kResolvedPathBytes];
  if (!LoadSave_ResolveSavePath(savePath, sizeof savePath, folder)) savePath[0] = '\0';
  Runner_SetPendingLaunch(gamePath.c_str(), savePath, Runner_RunningGamePath());
}

void F_QxgPlayerLaunchArgs(ScriptValue& result, CInstance*, CInstance*, int, ScriptValue*) {
  const char* const args = CommandLine_LaunchArgs();
  ScriptValue_FreeToUndefined(&result);
  ScriptValue_SetString(&result, args ? args : "");
}
