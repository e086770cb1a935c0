#include "Files/Steam/Steam.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/WorldServices.h"
#include "Files/Runner/GameHeader.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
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
SteamContext g_context;
std::vector<std::unique_ptr<SteamOneShot>> g_oneShots;
std::vector<std::unique_ptr<SteamOneShot>> g_oneShotsDone;

// The program's folder without a separator at its end (the program directory keeps one).
std::string ProgramFolder() {
  std::string folder = g_programFolderSet ? g_programFolder : GetProgramDirectory();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

void Unload() {
  SteamLibrary_Close(g_library);
  g_library = nullptr;
  g_entries = {};
}

bool LoadSteamLib() {
  SteamLibraryLoad load = SteamLibrary_Open(ProgramFolder().c_str());
  if (!load.handle) {
    g_RunnerLog->Output("ERROR: Failed to load steam_api.dll error %d\n", load.error);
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
  g_context.user = static_cast<ISteamUser*>(g_interfaces[STEAM_SLOT_USER]);
  g_context.friends = static_cast<ISteamFriends*>(g_interfaces[STEAM_SLOT_FRIENDS]);
  g_context.utils = static_cast<ISteamUtils*>(g_interfaces[STEAM_SLOT_UTILS]);
  g_context.userStats = static_cast<ISteamUserStats*>(g_interfaces[STEAM_SLOT_USERSTATS]);
  g_context.apps = static_cast<ISteamApps*>(g_interfaces[STEAM_SLOT_APPS]);
  g_context.remoteStorage = static_cast<ISteamRemoteStorage*>(g_interfaces[STEAM_SLOT_REMOTESTORAGE]);
  g_context.screenshots = static_cast<ISteamScreenshots*>(g_interfaces[STEAM_SLOT_SCREENSHOTS]);
  g_context.ugc = static_cast<ISteamUGC*>(g_interfaces[STEAM_SLOT_UGC]);
  g_RunnerLog->Output("Steam - Steam_UserStats_Init()\n");
  Steam_UserStats_Init();
  g_RunnerLog->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  g_RunnerLog->Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  g_RunnerLog->Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  g_RunnerLog->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  g_initialised = true;
  g_RunnerLog->Output("g_bSteamInitialised being set to true");
  return true;
}

}  // namespace

bool Steam_Initialised() { return g_initialised; }

const SteamContext& Steam_Context() { return g_context; }
const SteamEntryPoints& Steam_Entries() { return g_entries; }

AppId_t Steam_AppId() { return g_context.utils ? g_context.utils->GetAppID() : 0; }
bool Steam_LoggedOn() { return g_context.user && g_context.user->BLoggedOn(); }

void SteamOneShot_Keep(SteamOneShot* handler) { g_oneShots.emplace_back(handler); }

void SteamOneShot_Done(SteamOneShot* handler) {
  auto it = std::find_if(g_oneShots.begin(), g_oneShots.end(), [&](const auto& kept) { return kept.get() == handler; });
  if (it == g_oneShots.end()) return;
  g_oneShotsDone.push_back(std::move(*it));
  g_oneShots.erase(it);
}

void SteamOneShot_DeleteAll() {
  g_oneShots.clear();
  g_oneShotsDone.clear();
}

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
    const std::string path = ProgramFolder() + "/steam_appid.txt";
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
  g_oneShotsDone.clear();
  g_entries.SteamAPI_RunCallbacks();
  Steam_UserStats_Tick();
}

void Steam_Shutdown() {
  if (!g_initialised) return;
  g_RunnerLog->Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_Screenshots_Shutdown();
  Steam_Friends_Shutdown();
  Steam_UGC_Shutdown();
  SteamOneShot_DeleteAll();
  g_entries.SteamAPI_Shutdown();
  g_initialised = false;
  g_context = SteamContext{};
  Unload();
}
