// The Steam test double: the client library's entry points over a control record the tests set.
// Built a second time without SteamAPI_RegisterCallResult, to show a missing entry point.
#include <cstdint>
#include <string>

#include "host/steam/FakeSteamControl.h"
#include "host/steam/SteamApi.h"

namespace {

FakeSteamControl g_control;

class FakeClient final : public ISteamClient {
 public:
  void* GetISteamGenericInterface(SteamHandle user, SteamHandle pipe, const char* version) override {
    g_control.calls.push_back("GetISteamGenericInterface " + std::to_string(user) + " " + std::to_string(pipe) + " " +
                              version);
    if (g_control.firstNullInterface >= 0 && m_fetched++ >= g_control.firstNullInterface) return nullptr;
    return this;  // the interfaces are not called yet: any non-null pointer stands for one
  }
  void SetWarningMessageHook(SteamWarningHook hook) override {
    g_control.calls.push_back("SetWarningMessageHook");
    hook(0, "fake client warning\n");
  }
  void Reset() { m_fetched = 0; }

 private:
  int m_fetched = 0;
};

FakeClient g_client;

void Say(const char* call) { g_control.calls.emplace_back(call); }

}  // namespace

#define FAKE_STEAM_EXPORT extern "C" __attribute__((visibility("default")))

FAKE_STEAM_EXPORT FakeSteamControl* FakeSteam_Control() { return &g_control; }

FAKE_STEAM_EXPORT bool SteamAPI_Init() { return Say("SteamAPI_Init"), true; }
FAKE_STEAM_EXPORT bool SteamAPI_InitSafe() {
  Say("SteamAPI_InitSafe");
  g_client.Reset();
  return g_control.initSafeResult;
}
FAKE_STEAM_EXPORT ISteamClient* SteamClient() {
  Say("SteamClient");
  return g_control.nullClient ? nullptr : &g_client;
}
FAKE_STEAM_EXPORT void SteamAPI_RunCallbacks() { Say("SteamAPI_RunCallbacks"); }
FAKE_STEAM_EXPORT void SteamAPI_Shutdown() { Say("SteamAPI_Shutdown"); }
FAKE_STEAM_EXPORT SteamHandle SteamAPI_GetHSteamUser() { return Say("SteamAPI_GetHSteamUser"), 1; }
FAKE_STEAM_EXPORT SteamHandle SteamAPI_GetHSteamPipe() { return Say("SteamAPI_GetHSteamPipe"), 2; }
FAKE_STEAM_EXPORT void SteamAPI_RegisterCallback(void*, int id) {
  g_control.calls.push_back("SteamAPI_RegisterCallback " + std::to_string(id));
}
FAKE_STEAM_EXPORT void SteamAPI_UnregisterCallback(void*) { Say("SteamAPI_UnregisterCallback"); }
#ifndef FAKE_STEAM_LACKS_ENTRY
FAKE_STEAM_EXPORT void SteamAPI_RegisterCallResult(void*, uint64_t call) {
  g_control.calls.push_back("SteamAPI_RegisterCallResult " + std::to_string(call));
}
#endif
FAKE_STEAM_EXPORT void SteamAPI_UnregisterCallResult(void*, uint64_t call) {
  g_control.calls.push_back("SteamAPI_UnregisterCallResult " + std::to_string(call));
}
