/*
 * Loads the Steam library, starts it, polls it and shuts it down, with the state held in one
 * shared record. Steam_Init goes through Steam_InitForAppId, which resolves the entry points and
 * then runs the second stage: interfaces, context and the modules' own starts. A failure is
 * remembered and blocks further attempts until Steam_ForgetFailure. Steam_Tick and Steam_Shutdown
 * do nothing unless the start succeeded. One-shot handlers move from a waiting list to a done
 * list, which the next tick empties.
 */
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
#include "Files/Steam/SteamState.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "host/steam/SteamApi.h"
#include "host/steam/SteamLoader.h"

// The module's one record; each interface file reaches its own part through it.
SteamModuleState g_steamModule;

namespace {

// The start-up part of the module's record.
constexpr SteamModuleState& g_steam = g_steamModule;

// The program's folder without a separator at its end (the program directory keeps one).
std::string ProgramFolder() {
  // A folder that was set wins over the program directory. Trailing slashes go so that a file name
  // can be appended with one: "/games/x/" becomes "/games/x", while a lone "/" stays.
  std::string folder = g_steam.programFolderSet ? g_steam.programFolder : GetProgramDirectory();
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

// The entry points are addresses inside the library, so they are cleared together with its handle.
void Unload() {
  SteamLibrary_Close(g_steam.library);
  g_steam.library = nullptr;
  g_steam.entries = {};
}

// A failure after the library was opened leaves the handle in the record; Steam_InitForAppId
// closes it through Unload.
bool LoadSteamLib() {
  SteamLibraryLoad load = SteamLibrary_Open(ProgramFolder().c_str());
  if (!load.handle) {
    g_RunnerLog->Output("ERROR: Failed to load steam_api.dll error %d\n", load.error);
    g_steam.failureReason = "Error loading steam_api.dll";
    return false;
  }
  g_steam.library = load.handle;
  bool missing = false;
  auto take = [&](auto& entry, const char* name) {
    int error = 0;
    entry =
        reinterpret_cast<std::remove_reference_t<decltype(entry)>>(SteamLibrary_Entry(g_steam.library, name, &error));
    // A missing function does not stop the search, so the log names each one that could not be
    // found before the load is given up.
    if (entry) return;
    g_RunnerLog->Output("ERROR: Failed to find function %s error %d\n", name, error);
    missing = true;
  };
  take(g_steam.entries.SteamAPI_Init, "SteamAPI_Init");
  take(g_steam.entries.SteamAPI_InitSafe, "SteamAPI_InitSafe");
  take(g_steam.entries.SteamClient, "SteamClient");
  take(g_steam.entries.SteamAPI_RunCallbacks, "SteamAPI_RunCallbacks");
  take(g_steam.entries.SteamAPI_Shutdown, "SteamAPI_Shutdown");
  take(g_steam.entries.SteamAPI_GetHSteamUser, "SteamAPI_GetHSteamUser");
  take(g_steam.entries.SteamAPI_GetHSteamPipe, "SteamAPI_GetHSteamPipe");
  take(g_steam.entries.SteamAPI_RegisterCallback, "SteamAPI_RegisterCallback");
  take(g_steam.entries.SteamAPI_UnregisterCallback, "SteamAPI_UnregisterCallback");
  take(g_steam.entries.SteamAPI_RegisterCallResult, "SteamAPI_RegisterCallResult");
  take(g_steam.entries.SteamAPI_UnregisterCallResult, "SteamAPI_UnregisterCallResult");
  if (missing) {
    g_steam.failureReason = "Failed to find steam api functions";
    return false;
  }
  return true;
}

// The text goes through "%s" so that percent signs in it are not taken as format directives.
void WarningHook(int /*severity*/, const char* text) { g_RunnerLog->Output("%s", text); }

// Only a failed SteamAPI_InitSafe fails this stage. Without a client or with some interfaces
// absent, the start still succeeds and the context holds nulls, which its users test.
bool SecondStage() {
  g_RunnerLog->Output("Steam - SteamAPI_InitSafe\n");
  if (!g_steam.entries.SteamAPI_InitSafe()) {
    g_RunnerLog->Output("SteamAPI_InitSafe() failed\n");
    g_steam.failureReason = "Steam must be running to play this game (SteamAPI_InitSafe() failed)";
    return false;
  }
  // The loop below can stop early, so the slots are cleared first and hold no pointers from an
  // earlier start.
  for (void*& slot : g_steam.interfaces) slot = nullptr;
  if (ISteamClient* client = g_steam.entries.SteamClient()) {
    const SteamHandle user = g_steam.entries.SteamAPI_GetHSteamUser();
    const SteamHandle pipe = g_steam.entries.SteamAPI_GetHSteamPipe();
    for (size_t i = 0; i < std::size(kSteamInterfaceVersions); ++i) {
      g_steam.interfaces[i] = client->GetISteamGenericInterface(user, pipe, kSteamInterfaceVersions[i]);
      if (!g_steam.interfaces[i]) break;
    }
    g_RunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
    client->SetWarningMessageHook(WarningHook);
  } else {
    g_RunnerLog->Output("Steam - SteamClient()->SetWarningMessageHook()\n");
  }
  // The slots hold untyped pointers, so the slot constants must match the order of
  // kSteamInterfaceVersions; a mismatch would cast an interface to the wrong type without a
  // compile error.
  g_steam.context.user = static_cast<ISteamUser*>(g_steam.interfaces[STEAM_SLOT_USER]);
  g_steam.context.friends = static_cast<ISteamFriends*>(g_steam.interfaces[STEAM_SLOT_FRIENDS]);
  g_steam.context.utils = static_cast<ISteamUtils*>(g_steam.interfaces[STEAM_SLOT_UTILS]);
  g_steam.context.userStats = static_cast<ISteamUserStats*>(g_steam.interfaces[STEAM_SLOT_USERSTATS]);
  g_steam.context.apps = static_cast<ISteamApps*>(g_steam.interfaces[STEAM_SLOT_APPS]);
  g_steam.context.remoteStorage = static_cast<ISteamRemoteStorage*>(g_steam.interfaces[STEAM_SLOT_REMOTESTORAGE]);
  g_steam.context.screenshots = static_cast<ISteamScreenshots*>(g_steam.interfaces[STEAM_SLOT_SCREENSHOTS]);
  g_steam.context.ugc = static_cast<ISteamUGC*>(g_steam.interfaces[STEAM_SLOT_UGC]);
  g_RunnerLog->Output("Steam - Steam_UserStats_Init()\n");
  // The modules start after the entry points and context are filled, since callback objects
  // register through those entry points as they are constructed.
  Steam_UserStats_Init();
  g_RunnerLog->Output("Steam - Steam_RemoteStorage_Init()\n");
  Steam_RemoteStorage_Init();
  g_RunnerLog->Output("Steam - Steam_Screenshots_Init()\n");
  Steam_Screenshots_Init();
  g_RunnerLog->Output("Steam - Steam_Friends_Init()\n");
  Steam_Friends_Init();
  g_RunnerLog->Output("Steam - Steam_UGC_Init()\n");
  Steam_UGC_Init();
  // Set last, so Steam_Initialised still answers false while the modules start.
  g_steam.initialised = true;
  g_RunnerLog->Output("g_bSteamInitialised being set to true");
  return true;
}

}  // namespace

bool Steam_Initialised() { return g_steam.initialised; }

const SteamContext& Steam_Context() { return g_steam.context; }
const SteamEntryPoints& Steam_Entries() { return g_steam.entries; }

AppId_t Steam_AppId() { return g_steam.context.utils ? g_steam.context.utils->GetAppID() : 0; }
bool Steam_LoggedOn() { return g_steam.context.user && g_steam.context.user->BLoggedOn(); }

void SteamOneShot_Keep(SteamOneShot* handler) { g_steam.oneShots.emplace_back(handler); }

void SteamOneShot_Done(SteamOneShot* handler) {
  // A handler that is not in the waiting list is ignored. Otherwise its ownership moves over
  // first, and erasing the emptied slot deletes nothing.
  auto it = std::find_if(g_steam.oneShots.begin(), g_steam.oneShots.end(),
                         [&](const auto& kept) { return kept.get() == handler; });
  if (it == g_steam.oneShots.end()) return;
  g_steam.oneShotsDone.push_back(std::move(*it));
  g_steam.oneShots.erase(it);
}

void SteamOneShot_DeleteAll() {
  g_steam.oneShots.clear();
  g_steam.oneShotsDone.clear();
}

void Steam_SetProgramFolder(const char* folder) {
  // The flag is separate from the text, so an empty string counts as a folder that was set, unlike
  // null.
  g_steam.programFolderSet = folder != nullptr;
  g_steam.programFolder = folder ? folder : "";
}

void Steam_ForgetFailure() {
  g_steam.failed = false;
  g_steam.failureReason = nullptr;
}

void Steam_InitForAppId(int32_t appId) {
  if (g_steam.initialised || g_steam.failed) {
    g_RunnerLog->Output("Steam already initialised\n");
    return;
  }
  // Id 0 leaves before the failed flag can be set, so a later call with another id can still start
  // Steam.
  if (appId == 0) return;
  if (appId > 0) {
    const std::string path = ProgramFolder() + "/steam_appid.txt";
    g_RunnerLog->Output("steamfile:%s\n", path.c_str());
    // Opening with "wb" replaces an earlier file. The id is written as bare digits without a line
    // end. If the file cannot be opened, that is logged and the start goes on.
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
    g_RunnerLog->Output("Failed LoadSteamLib() call: %s\n", g_steam.failureReason);
  } else {
    started = SecondStage();
    g_RunnerLog->Output("Steam_Init\n");
    if (started) {
      g_RunnerLog->Output("LoadSteamLib and _steamInit both ok\n");
      return;
    }
  }
  // Recorded before the unload. The reasons are string literals, so they outlive the library and
  // can still be logged.
  g_steam.failed = true;
  if (g_steam.failureReason) {
    g_RunnerLog->Output("SteamInit failed: %s\n", g_steam.failureReason);
  } else {
    g_RunnerLog->Output("SteamInit failed with no msg\n");
  }
  Unload();
}

void Steam_Init() { Steam_InitForAppId(GameHeader_SteamAppId()); }

void Steam_Tick() {
  if (!g_steam.initialised) return;
  // Emptied before the callbacks run: handlers that finish during this tick stay alive until the
  // next one, after their own call has returned.
  g_steam.oneShotsDone.clear();
  g_steam.entries.SteamAPI_RunCallbacks();
  Steam_UserStats_Tick();
}

void Steam_Shutdown() {
  if (!g_steam.initialised) return;
  g_RunnerLog->Output("Steam_Shutdown\n");
  Steam_UserStats_Shutdown();
  Steam_RemoteStorage_Shutdown();
  Steam_Screenshots_Shutdown();
  Steam_Friends_Shutdown();
  Steam_UGC_Shutdown();
  // The order is fixed by the handlers' destructors, which unregister armed results through the
  // entry points. They must therefore be gone before the library is shut down and unloaded.
  SteamOneShot_DeleteAll();
  g_steam.entries.SteamAPI_Shutdown();
  g_steam.initialised = false;
  g_steam.context = SteamContext{};
  Unload();
}
