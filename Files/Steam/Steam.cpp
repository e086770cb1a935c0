#include "Files/Steam/Steam.h"

#include <cstdio>
#include <iterator>
#include <string>
#include <type_traits>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/WorldServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "host/steam/SteamApi.h"
#include "host/steam/SteamLoader.h"

namespace {

bool g_initialised = false;
bool g_failed = false;
const char* g_failureReason = nullptr;
void* g_library = nullptr;
SteamEntryPoints g_entries{};
std::string g_programFolder;
bool g_programFolderSet = false;
void* g_interfaces[20] = {};

const char* ProgramFolder() { return g_programFolderSet ? g_programFolder.c_str() : GetProgramDirectory(); }

void Unload() {
  SteamLibrary_Close(g_library);
  g_library = nullptr;
  g_entries = {};
}

bool LoadSteamLib() {
  SteamLibraryLoad load = SteamLibrary_Open(ProgramFolder());
  if (!load.handle) {
    g_RunnerLog->Output("ERROR: Failed to load steam_api.dll error %d\n", load.error);
    if (!load.detail.empty()) g_RunnerLog->Output("%s\n", load.detail.c_str());
    g_failureReason = "Error loading steam_api.dll";
    return false;
  }
  g_library = load.handle;
  bool missing = false;
  auto take = [&](auto& entry, const char* name) {
    int error = 0;
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(SteamLibrary_Entry(g_library, name, &error));
    if (entry) return;
    g_RunnerLog->Output("ERROR: Failed to find function %s error %d\n", name, error);
    missing = true;
  };
  take(g_entries.SteamAPI_Init, "SteamAPI_Init");
  take(g_entries.SteamAPI_InitSafe, "SteamAPI_InitSafe");
  take(g_entries.SteamClient, "SteamClient");
  take(g_entries.SteamAPI_RunCallbacks, "SteamAPI_RunCallbacks");
  take(g_entries.SteamAPI_Shutdown, "SteamAPI_Shutdown");
  take(g_entries.SteamAPI_GetHSteamUser, "SteamAPI_GetHSteamUser");
  take(g_entries.SteamAPI_GetHSteamPipe, "SteamAPI_GetHSteamPipe");
  take(g_entries.SteamAPI_RegisterCallback, "SteamAPI_RegisterCallback");
  take(g_entries.SteamAPI_UnregisterCallback, "SteamAPI_UnregisterCallback");
  take(g_entries.SteamAPI_RegisterCallResult, "SteamAPI_RegisterCallResult");
  take(g_entries.SteamAPI_UnregisterCallResult, "SteamAPI_UnregisterCallResult");
  if (missing) {
    g_failureReason = "Failed to find steam api functions";
    return false;
  }
  return true;
}

void WarningHook(int /*severity*/, const char* text) { g_RunnerLog->Output("%s", text); }

bool SecondStage() {
  g_RunnerLog->Output("Steam - SteamAPI_InitSafe\n");
  if (!g_entries.SteamAPI_InitSafe()) {
    g_RunnerLog->Output("SteamAPI_InitSafe() failed\n");
    g_failureReason = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  for (void*& slot : g_interfaces) slot = nullptr;
  if (ISteamClient* client = g_entries.SteamClient()) {
    const SteamHandle user = g_entries.SteamAPI_GetHSteamUser();
    const SteamHandle pipe = g_entries.SteamAPI_GetHSteamPipe();
    for (size_t i = 0; i < std::size(kSteamInterfaceVersions); ++i) {
      g_interfaces[i] = client->GetISteamGenericInterface(user, pipe, kSteamInterfaceVersions[i]);
      if (!g_interfaces[i]) break;
    }
    g_RunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    client->SetWarningMessageHook(WarningHook);
  } else {
    g_RunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  }
  // The modules (statistics and leaderboards, cloud, screenshots, friends, workshop) are not
  // built yet: they start as nothing, and their built-ins say so once and answer as with Steam
  // not initialised.
  for (const char* module : {"Steam_UserStats_Init", "Steam_RemoteStorage_Init", "Steam_Screenshots_Init",
                             "Steam_Friends_Init", "Steam_UGC_Init"}) {
    g_RunnerLog->Output("Steam - %s()\n", module);
  }
  g_initialised = true;
  g_RunnerLog->Output("g_bSteamInitialised being set to true");
  return true;
}

}  // namespace

bool Steam_Initialised() { return g_initialised; }

void Steam_SetProgramFolder(const char* folder) {
  g_programFolderSet = folder != nullptr;
  g_programFolder = folder ? folder : "";
}

void Steam_ForgetFailure() {
  g_failed = false;
  g_failureReason = nullptr;
}

void Steam_InitForAppId(int32_t appId) {
  if (g_initialised || g_failed) {
    g_RunnerLog->Output("Steam already initialised\n");
    return;
  }
  if (appId == 0) return;
  if (appId > 0) {
    const std::string path = std::string(ProgramFolder()) + "/steam_appid.txt";
    g_RunnerLog->Output("steamfile:%s\n", path.c_str());
    if (FILE* file = File_OpenUTF8(path.c_str(), "wb")) {
      std::fprintf(file, "%d", appId);
      std::fclose(file);
    } else {
      g_RunnerLog->Output("Failed to open %s\n", path.c_str());
    }
  } else {
    // -A of the most negative id has no 32-bit value; print it through 64 bits.
    g_RunnerLog->Output("Steam being initialised with appId %lld\n", -static_cast<long long>(appId));
  }
  g_RunnerLog->Output("Steam_Init\n");
  bool started = false;
  if (!LoadSteamLib()) {
    g_RunnerLog->Output("Failed LoadSteamLib() call: %s\n", g_failureReason);
  } else {
    started = SecondStage();
    g_RunnerLog->Output("Steam_Init\n");
    if (started) {
      g_RunnerLog->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  g_failed = true;
  if (g_failureReason) {
    g_RunnerLog->Output("SteamInit failed: %s\n", g_failureReason);
  } else {
    g_RunnerLog->Output("SteamInit failed with no msg\n");
  }
  Unload();
}

void Steam_Init() { Steam_InitForAppId(GameHeader_SteamAppId()); }

void Steam_Tick() {
  if (!g_initialised) return;
  g_entries.SteamAPI_RunCallbacks();
}

void Steam_Shutdown() {
  if (!g_initialised) return;
  g_RunnerLog->Output("Steam_Shutdown\n");
  g_entries.SteamAPI_Shutdown();
  g_initialised = false;
  Unload();
}
