#pragma once
// What the Steam modules share: the interfaces fetched at start-up, the library's entry points,
// and the objects through which the library calls them back (callbacks by id, call results by
// call handle). Every one-shot call result is owned here until it has run or Steam shuts down,
// so nothing the library could still call outlives the library. Main thread only.
#include <cstdint>
#include <functional>
#include <utility>

#include "host/steam/SteamApi.h"

// The interfaces the modules call; each stays null when the fetch stopped before it.
struct SteamContext {
  ISteamUser* user = nullptr;
  ISteamFriends* friends = nullptr;
  ISteamUtils* utils = nullptr;
  ISteamUserStats* userStats = nullptr;
  ISteamApps* apps = nullptr;
  ISteamRemoteStorage* remoteStorage = nullptr;
  ISteamScreenshots* screenshots = nullptr;
  ISteamUGC* ugc = nullptr;
};

const SteamContext& Steam_Context();
const SteamEntryPoints& Steam_Entries();

// The running application's id (0 when the utilities interface is missing).
AppId_t Steam_AppId();
// True when the user interface says the user is logged on.
bool Steam_LoggedOn();

// A callback object: registered for Record's id while it lives.
template <class Record>
class SteamCallback final : public SteamCallbackBase {
 public:
  explicit SteamCallback(std::function<void(const Record&)> handler) : m_handler(std::move(handler)) {
    Steam_Entries().SteamAPI_RegisterCallback(this, Record::k_iCallback);
  }
  ~SteamCallback() { Steam_Entries().SteamAPI_UnregisterCallback(this); }
  SteamCallback(const SteamCallback&) = delete;
  SteamCallback& operator=(const SteamCallback&) = delete;
  void Run(const void* record) override { m_handler(*static_cast<const Record*>(record)); }
  void Run(const void* record, bool /*ioFailure*/, SteamAPICall_t /*call*/) override { Run(record); }

 private:
  std::function<void(const Record&)> m_handler;
};

// A call result object: registered for one call handle at a time, called once with the record
// and the IO-failure flag; its handle is cleared before the handler runs, so the handler may
// arm it again.
template <class Record>
class SteamCallResult final : public SteamCallbackBase {
 public:
  using Handler = std::function<void(const Record&, bool ioFailure)>;
  explicit SteamCallResult(Handler handler) : m_handler(std::move(handler)) {}
  ~SteamCallResult() { Clear(); }
  SteamCallResult(const SteamCallResult&) = delete;
  SteamCallResult& operator=(const SteamCallResult&) = delete;
  // A handle of 0 leaves it unarmed.
  void Set(SteamAPICall_t call) {
    Clear();
    m_call = call;
    if (call != 0) Steam_Entries().SteamAPI_RegisterCallResult(this, call);
  }
  bool Armed() const { return m_call != 0; }
  void Run(const void* record) override { Run(record, false, m_call); }
  void Run(const void* record, bool ioFailure, SteamAPICall_t /*call*/) override {
    m_call = 0;
    m_handler(*static_cast<const Record*>(record), ioFailure);
  }

 private:
  void Clear() {
    if (m_call != 0) Steam_Entries().SteamAPI_UnregisterCallResult(this, m_call);
    m_call = 0;
  }
  SteamCallResult::Handler m_handler;
  SteamAPICall_t m_call = 0;
};

// The one-shot handlers: a handler object per asynchronous call, deleted after its result.
class SteamOneShot {
 public:
  virtual ~SteamOneShot() = default;
};
// Takes the handler over until it is done. Done handlers are deleted at the next tick, never
// while their own result runs.
void SteamOneShot_Keep(SteamOneShot* handler);
void SteamOneShot_Done(SteamOneShot* handler);
// Deletes every handler, waiting or done (Steam's shutdown, before the library goes).
void SteamOneShot_DeleteAll();

template <class Record>
class SteamOneShotResult final : public SteamOneShot {
 public:
  using Handler = std::function<void(const Record&, bool ioFailure)>;
  explicit SteamOneShotResult(Handler handler)
      : m_result([this, handler = std::move(handler)](const Record& record, bool ioFailure) {
          handler(record, ioFailure);
          SteamOneShot_Done(this);
        }) {}

  SteamCallResult<Record> m_result;
};

// Arms a one-shot handler for the call; a call handle of 0 arms nothing and no result comes.
template <class Record>
void Steam_OnResult(SteamAPICall_t call, typename SteamOneShotResult<Record>::Handler handler) {
  if (call == 0) return;
  auto* once = new SteamOneShotResult<Record>(std::move(handler));
  SteamOneShot_Keep(once);
  once->m_result.Set(call);
}
