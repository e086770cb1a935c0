#pragma once
// The Steam client library as the runner reaches it: the entry points taken by name and the
// client object's interface fetch. The interfaces the modules call are added beside the modules.
#include <cstdint>

using SteamHandle = int32_t;
using SteamWarningHook = void (*)(int severity, const char* text);

class ISteamClient {
 public:
  // Null when the library has no interface of that version.
  virtual void* GetISteamGenericInterface(SteamHandle user, SteamHandle pipe, const char* version) = 0;
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

 protected:
  ~ISteamClient() = default;
};

// The entry points, in the order they are taken.
struct SteamEntryPoints {
  bool (*SteamAPI_Init)();
  bool (*SteamAPI_InitSafe)();
  ISteamClient* (*SteamClient)();
  void (*SteamAPI_RunCallbacks)();
  void (*SteamAPI_Shutdown)();
  SteamHandle (*SteamAPI_GetHSteamUser)();
  SteamHandle (*SteamAPI_GetHSteamPipe)();
  void (*SteamAPI_RegisterCallback)(void* callback, int id);
  void (*SteamAPI_UnregisterCallback)(void* callback);
  void (*SteamAPI_RegisterCallResult)(void* callback, uint64_t call);
  void (*SteamAPI_UnregisterCallResult)(void* callback, uint64_t call);
};

// The twenty interfaces fetched from the client, in order; the fetch stops at the first null.
inline constexpr const char* kSteamInterfaceVersions[20] = {
    "SteamUser018",
    "SteamFriends015",
    "SteamUtils007",
    "SteamMatchMaking009",
    "SteamMatchMakingServers002",
    "STEAMUSERSTATS_INTERFACE_VERSION011",
    "STEAMAPPS_INTERFACE_VERSION007",
    "SteamNetworking005",
    "STEAMREMOTESTORAGE_INTERFACE_VERSION013",
    "STEAMSCREENSHOTS_INTERFACE_VERSION002",
    "STEAMHTTP_INTERFACE_VERSION002",
    "STEAMUNIFIEDMESSAGES_INTERFACE_VERSION001",
    "SteamController003",
    "STEAMUGC_INTERFACE_VERSION007",
    "STEAMAPPLIST_INTERFACE_VERSION001",
    "STEAMMUSIC_INTERFACE_VERSION001",
    "STEAMMUSICREMOTE_INTERFACE_VERSION001",
    "STEAMHTMLSURFACE_INTERFACE_VERSION_003",
    "STEAMINVENTORY_INTERFACE_V001",
    "STEAMVIDEO_INTERFACE_V001",
};
