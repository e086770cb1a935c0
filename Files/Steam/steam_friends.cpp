// Overlay and friends: open the overlay on a dialog, a web page, a user or the store page, know
// whether it is enabled or showing, and read the player's and another user's name.
#include <iterator>
#include <memory>
#include <string>

#include "Files/Code/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
#include "Files/Steam/SteamState.h"

namespace {

// Hands overlay and name requests to Steam's friends interface and turns the answers into numbers
// and text for scripts. Each request fetches the interface again through Friends() and gives 0 or
// a fallback text while it is null. Steam_Friends_Init must run before the overlay can read as
// active, because only the watcher's callback sets that flag. Another user's name travels in a
// Steam event, and the caller matches it by the returned id.
constexpr const char* kOverlayDialogs[] = {"Friends",  "Community",         "Players",
                                           "Settings", "OfficialGameGroup", "Achievements"};

constexpr FriendsModule& g_friends = g_steamModule.friends;

ISteamFriends* Friends() { return Steam_Context().friends; }

}  // namespace

// The lambda writes through this, so the object must keep its address while registered; the
// unique_ptr in g_friends sees to that.
CSteamFriendsCallbacks::CSteamFriendsCallbacks()
    : activated([this](const GameOverlayActivated_t& record) {
        overlayActive = record.m_bActive != 0;
        g_RunnerLog->Output(overlayActive ? "Steam overlay now active\n" : "Steam overlay now inactive\n");
      }) {}

void Steam_Friends_Init() { g_friends.watcher = std::make_unique<CSteamFriendsCallbacks>(); }
void Steam_Friends_Shutdown() { g_friends.watcher.reset(); }

double SteamFriends_ActivateOverlay(int32_t dialog) {
  // The cast folds both range checks into one: -1 becomes 4294967295 and fails like 6 does, while
  // 2 opens "Players".
  if (!Friends() || uint32_t(dialog) >= std::size(kOverlayDialogs)) return 0.0;
  Friends()->ActivateGameOverlay(kOverlayDialogs[dialog]);
  return 1.0;
}

double SteamFriends_OverlayEnabled() {
  return Steam_Context().utils && Steam_Context().utils->IsOverlayEnabled() ? 1.0 : 0.0;
}

double SteamFriends_OverlayActive() { return g_friends.watcher && g_friends.watcher->overlayActive ? 1.0 : 0.0; }

std::string SteamFriends_PersonaName() {
  if (!Friends()) return "Unknown";
  const char* name = Friends()->GetPersonaName();
  return name ? name : "";
}

double SteamFriends_UserName(uint64_t user) {
  if (!Friends()) return 0.0;
  // True means Steam must fetch the user's data first; only on false is the name at hand, and the
  // event is queued below.
  if (Friends()->RequestUserInformation(user, true)) return double(Async_TakeRequestId());
  const char* name = Friends()->GetFriendPersonaName(user);
  const int32_t id = Async_TakeRequestId();
  const int32_t map = DsMap_CreateWithPairs(3, "id", double(id), nullptr, "event_type", 0.0, "user_persona_name",
                                            "persona_name", 0.0, name ? name : "");
  // The id goes in as a 64-bit integer because a double is exact only up to 2^53.
  DsMap_AddInt64(map, "steamid", int64_t(user));
  Async_QueueEvent(map, ASYNC_EVENT_STEAM);
  return double(id);
}

double SteamFriends_OverlayToWebPage(const char* url) {
  if (!Friends()) return 0.0;
  Friends()->ActivateGameOverlayToWebPage(url ? url : "");
  return 1.0;
}

double SteamFriends_OverlayToUser(const char* dialog, uint64_t user) {
  if (!Friends()) return 0.0;
  Friends()->ActivateGameOverlayToUser(dialog ? dialog : "", user);
  return 1.0;
}

double SteamFriends_OverlayToStore(AppId_t app) {
  if (!Friends()) return 0.0;
  Friends()->ActivateGameOverlayToStore(app, 0);
  return 1.0;
}
