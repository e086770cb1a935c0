#pragma once
// The control of the Steam test double (a shared library the tests load in place of the client
// library): what its start and its interfaces answer, the records it delivers inside
// SteamAPI_RunCallbacks, and every call made into it.
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "host/steam/SteamApi.h"

// A record the double delivers: to the callbacks registered for its id (call 0), or to the call
// result registered for its call handle.
struct FakeSteamDelivery {
  int id = 0;
  SteamAPICall_t call = 0;
  bool ioFailure = false;
  std::vector<uint8_t> record;
};

struct FakeLeaderboardEntry {
  uint64_t user = 0;
  int32_t rank = 0;
  int32_t score = 0;
  std::vector<int32_t> details;
};

// How a find of the board ends.
enum class FakeFind { Found, NotFound, IoFailure };

struct FakeLeaderboard {
  FakeFind find = FakeFind::Found;
  int entryCount = -1;  // the count the download reports; -1: entries.size()
  std::vector<FakeLeaderboardEntry> entries;
};

struct FakeWorkshopItem {
  PublishedFileId_t id = 0;
  uint32_t state = 0;
  std::string folder;  // install folder (or file, for a legacy item)
  uint64_t sizeOnDisk = 0;
  bool installed = true;  // GetItemInstallInfo answers
  uint64_t downloaded = 0, total = 0;
};

struct FakeSteamControl {
  bool initSafeResult = true;
  bool nullClient = false;
  int firstNullInterface = -1;     // position of the first interface to come back null; -1: none
  std::vector<std::string> calls;  // every call with its arguments, in order
  std::deque<FakeSteamDelivery> queued;

  bool loggedOn = true;
  uint64_t steamId = 0x0110000100001234ull;
  AppId_t appId = 480;
  bool zeroHandles = false;  // every asynchronous call answers handle 0
  SteamAPICall_t lastCall = 0;

  // Statistics and achievements: a name in failing makes each call on it fail.
  int statsReceivedResult = 1;  // RequestCurrentStats queues UserStatsReceived_t with it; 0: queues nothing
  std::map<std::string, int32_t> intStats;
  std::map<std::string, float> floatStats;
  std::map<std::string, bool> achievements;
  std::set<std::string> failing;
  std::deque<bool> storeAnswers;  // StoreStats answers these in turn, then true

  // Leaderboards by name; a board's handle is its name's position in the map plus 1.
  std::map<std::string, FakeLeaderboard> boards;
  bool uploadSuccess = true, uploadChanged = true;

  // Friends and overlay.
  std::string personaName = "Fake Player";
  std::map<uint64_t, std::string> personas;
  bool nameNeedsFetch = false;  // RequestUserInformation's answer
  bool overlayEnabled = true;

  // Cloud: files, their quota, share results by name (1 success; -1 an IO failure).
  std::map<std::string, std::string> cloud;
  int32_t quotaTotal = 1 << 20;
  std::map<std::string, int> shareResults;
  int publishResult = 1;

  // Workshop.
  std::vector<FakeWorkshopItem> items;  // subscribed
  int itemResult = 1;                   // the result of create, submit, subscribe, unsubscribe, download
  std::string downloadName = "ugc_file.bin";
  std::vector<SteamUGCDetails_t> queryResults;
  std::set<uint32_t> unreadableResults;
  ScreenshotHandle nextScreenshot = 7;

  // Queues a record for the callbacks of its id.
  template <class Record>
  void Post(const Record& record) {
    queued.push_back(Delivery(record, 0, false));
  }
  template <class Record>
  static FakeSteamDelivery Delivery(const Record& record, SteamAPICall_t call, bool ioFailure) {
    FakeSteamDelivery delivery{Record::k_iCallback, call, ioFailure, std::vector<uint8_t>(sizeof(Record))};
    std::memcpy(delivery.record.data(), &record, sizeof(Record));
    return delivery;
  }
  // The calls whose text begins with the prefix.
  std::vector<std::string> CallsOf(const std::string& prefix) const {
    std::vector<std::string> out;
    for (const std::string& call : calls) {
      if (call.rfind(prefix, 0) == 0) out.push_back(call);
    }
    return out;
  }
};

// The double's one control entry, found with dlsym.
using FakeSteam_ControlEntry = FakeSteamControl* (*)();
