// The Steam test double: the client library's entry points and the eight called interfaces over
// a control record the tests set. Asynchronous calls queue their result records, delivered in
// order inside SteamAPI_RunCallbacks to what is registered then. Built a second time without
// SteamAPI_RegisterCallResult, to show a missing entry point.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "host/steam/FakeSteamControl.h"
#include "host/steam/SteamApi.h"

namespace {

// Answers the client library's entry points from one shared record, g_control, which the tests
// read and change directly. An interface method typically logs its call, then answers from the
// record; the asynchronous ones build a zeroed result struct and pass it to Queue, which returns a
// fresh handle. SteamAPI_RunCallbacks later takes the queue and matches each record against
// g_callbacks by id or g_callResults by handle. A caller must therefore register its call result
// before the next SteamAPI_RunCallbacks. The client hands out interfaces by the order of the
// requests, so SteamAPI_InitSafe has to come before a new round of them.
FakeSteamControl g_control;
// A list of pairs, not a map, so several callbacks can share one id and run in the order they
// registered. The pointers are not owned: a callback must unregister before it is destroyed.
std::vector<std::pair<int, SteamCallbackBase*>> g_callbacks;
// Holds at most one receiver per call handle. The entry goes away on delivery, so a call result
// fires once.
std::map<SteamAPICall_t, SteamCallbackBase*> g_callResults;

// Logs a call by its bare name. The methods below use it, and Log, on the left of a comma
// expression, so the call is recorded before the answer is read.
void Say(const char* call) { g_control.calls.emplace_back(call); }

// One argument as a stream writes it with its default flags; texts and integers without a stream,
// which the benchmarks would otherwise time as much as the work (a stream set up per call).
template <class T>
void AppendArgument(std::string& text, const T& arg) {
  // The separator goes in even when the argument is empty text, so such a log line can end in a
  // space.
  text += ' ';
  if constexpr (std::is_same_v<T, bool>) {
    text += arg ? '1' : '0';
  } else if constexpr (std::is_integral_v<T> && sizeof(T) > 1) {
    // The size test keeps one-byte integers out of here: a stream writes those as characters,
    // while to_string would write their number.
    text += std::to_string(arg);
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    // Takes string literals, char pointers and std::string. A null pointer can't be viewed as
    // text, so callers wrap pointers in Text first.
    text += std::string_view(arg);
  } else {
    // Floating-point values land here. The stream writes 0.5 as "0.5", where to_string would give
    // "0.500000" and change the logged lines.
    std::ostringstream out;
    out << arg;
    text += out.str();
  }
}

// Builds one log line from the name and its arguments, parted by spaces: Log("FileRead", "a.sav",
// 16) records "FileRead a.sav 16". Tests compare these texts, so a changed argument order or
// format changes what they see.
template <class... Args>
void Log(const char* name, const Args&... args) {
  std::string text = name;
  (AppendArgument(text, args), ...);
  g_control.calls.push_back(std::move(text));
}

// Makes a possibly null string fit for logging and for looking up in the control's maps.
const char* Text(const char* text) { return text ? text : "(null)"; }

// A new call handle with its result queued; 0 (nothing queued) when the test says so.
template <class Record>
SteamAPICall_t Queue(const Record& record, bool ioFailure = false) {
  // Returns before the counter moves, so a refused call uses up no handle.
  if (g_control.zeroHandles) return 0;
  // Counts up before use, so the first handle is 1. Handle 0 has to stay free: it means failure to
  // the caller and marks a record for callbacks in the queue.
  const SteamAPICall_t call = ++g_control.lastCall;
  // Delivery copies the bytes of the record, so the caller's local result struct may go out of
  // scope before it is delivered.
  g_control.queued.push_back(FakeSteamControl::Delivery(record, call, ioFailure));
  return call;
}

// One set serves integer stats, float stats and achievements, so a name in it fails for all three
// kinds.
bool Fails(const char* name) { return g_control.failing.count(Text(name)) != 0; }

// Walks the map in name order to turn a handle back into its board: handle 3 takes two steps from
// the first. A handle past the last board gives end(), which callers must check.
std::map<std::string, FakeLeaderboard>::iterator BoardOf(SteamLeaderboard_t handle) {
  auto it = g_control.boards.begin();
  for (SteamLeaderboard_t i = 1; it != g_control.boards.end() && i < handle; ++i) ++it;
  return it;
}

// Derives the handle from the name's place in the sorted map, or 0 if there is no such board.
// Handles move when boards are added: with "a" and "c", "c" is 2, and after adding "b" it is 3.
// Tests should fill in the boards before any handle is fetched.
SteamLeaderboard_t HandleOf(const std::string& name) {
  auto it = g_control.boards.find(name);
  return it == g_control.boards.end() ? 0 : SteamLeaderboard_t(std::distance(g_control.boards.begin(), it) + 1);
}

// Returns the first item with the id, or null. The pointer leads into the control's vector, so it
// holds only until a test changes that vector.
FakeWorkshopItem* ItemOf(PublishedFileId_t id) {
  for (FakeWorkshopItem& item : g_control.items) {
    if (item.id == id) return &item;
  }
  return nullptr;
}

class FakeUser final : public ISteamUser {
 public:
  bool BLoggedOn() override { return Say("BLoggedOn"), g_control.loggedOn; }
  uint64_t GetSteamID() override { return Say("GetSteamID"), g_control.steamId; }
};

// The names it returns point into the control's own strings, so a caller must copy a name it wants
// to keep beyond the next change there.
class FakeFriends final : public ISteamFriends {
 public:
  const char* GetPersonaName() override { return Say("GetPersonaName"), g_control.personaName.c_str(); }
  const char* GetFriendPersonaName(uint64_t user) override {
    Log("GetFriendPersonaName", user);
    auto it = g_control.personas.find(user);
    // A user without an entry gets empty text, not null.
    return it == g_control.personas.end() ? "" : it->second.c_str();
  }
  void ActivateGameOverlay(const char* dialog) override { Log("ActivateGameOverlay", Text(dialog)); }
  void ActivateGameOverlayToUser(const char* dialog, uint64_t user) override {
    Log("ActivateGameOverlayToUser", Text(dialog), user);
  }
  void ActivateGameOverlayToWebPage(const char* url) override { Log("ActivateGameOverlayToWebPage", Text(url)); }
  void ActivateGameOverlayToStore(AppId_t app, int flag) override { Log("ActivateGameOverlayToStore", app, flag); }
  bool RequestUserInformation(uint64_t user, bool nameOnly) override {
    Log("RequestUserInformation", user, nameOnly);
    // Hands back the test's answer but queues nothing. A test that wants a record to follow has to
    // post it through the control.
    return g_control.nameNeedsFetch;
  }
};

class FakeUtils final : public ISteamUtils {
 public:
  AppId_t GetAppID() override { return Say("GetAppID"), g_control.appId; }
  bool IsOverlayEnabled() override { return Say("IsOverlayEnabled"), g_control.overlayEnabled; }
};

// Keeps integer stats, float stats and achievements in separate maps, so the same name can hold
// one value of each kind. A set takes effect at once, whether or not StoreStats follows.
class FakeUserStats final : public ISteamUserStats {
 public:
  bool RequestCurrentStats() override {
    Say("RequestCurrentStats");
    // With 0 the request still succeeds but no answer ever follows, which lets a test hold the
    // caller in its waiting state.
    if (g_control.statsReceivedResult != 0) {
      UserStatsReceived_t received{};
      received.m_nGameID = g_control.appId;
      received.m_eResult = g_control.statsReceivedResult;
      // Goes out through Post, not Queue: this request has no call handle, so its answer reaches
      // the callbacks registered for the record's id.
      g_control.Post(received);
    }
    return true;
  }
  bool GetStat(const char* name, int32_t* value) override {
    // The letter after the name tells the integer overload from the float one in the log.
    Log("GetStat I", Text(name));
    // A failing read leaves the caller's value untouched. Otherwise a name not set before reads as
    // 0, and the lookup adds it to the map.
    if (Fails(name)) return false;
    *value = g_control.intStats[name];
    return true;
  }
  bool GetStat(const char* name, float* value) override {
    Log("GetStat F", Text(name));
    if (Fails(name)) return false;
    *value = g_control.floatStats[name];
    return true;
  }
  bool SetStat(const char* name, int32_t value) override {
    Log("SetStat I", Text(name), value);
    if (Fails(name)) return false;
    g_control.intStats[name] = value;
    return true;
  }
  bool SetStat(const char* name, float value) override {
    Log("SetStat F", Text(name), value);
    if (Fails(name)) return false;
    g_control.floatStats[name] = value;
    return true;
  }
  bool UpdateAvgRateStat(const char* name, float count, double sessionLength) override {
    Log("UpdateAvgRateStat", Text(name), count, sessionLength);
    if (Fails(name)) return false;
    // Stores the rate of this one session in place of the old value, with no running average: a
    // count of 12 over 4 seconds stores 3. A length of zero or less stores 0 and avoids the
    // division.
    g_control.floatStats[name] = sessionLength > 0 ? float(count / sessionLength) : 0.0f;
    return true;
  }
  bool GetAchievement(const char* name, bool* achieved) override {
    Log("GetAchievement", Text(name));
    if (Fails(name)) return false;
    *achieved = g_control.achievements[name];
    return true;
  }
  bool SetAchievement(const char* name) override {
    Log("SetAchievement", Text(name));
    if (Fails(name)) return false;
    g_control.achievements[name] = true;
    return true;
  }
  bool ClearAchievement(const char* name) override {
    Log("ClearAchievement", Text(name));
    if (Fails(name)) return false;
    // The entry stays in the map as false, so a test can tell a cleared achievement from one that
    // was not touched.
    g_control.achievements[name] = false;
    return true;
  }
  bool StoreStats() override {
    Say("StoreStats");
    // Scripted answers run out one per call: with {false}, the first store fails and the second
    // succeeds.
    if (g_control.storeAnswers.empty()) return true;
    const bool answer = g_control.storeAnswers.front();
    g_control.storeAnswers.pop_front();
    return answer;
  }
  bool ResetAllStats(bool achievementsToo) override {
    // Only the log shows the reset; the stat and achievement maps keep their values.
    Log("ResetAllStats", achievementsToo);
    return true;
  }
  SteamAPICall_t FindLeaderboard(const char* name) override {
    Log("FindLeaderboard", Text(name));
    return Find(name);
  }
  SteamAPICall_t FindOrCreateLeaderboard(const char* name, int sortMethod, int displayType) override {
    Log("FindOrCreateLeaderboard", Text(name), sortMethod, displayType);
    // Creates nothing: a board missing from the control is reported as not found here too, so a
    // test must add it first.
    return Find(name);
  }
  const char* GetLeaderboardName(SteamLeaderboard_t board) override {
    Log("GetLeaderboardName", board);
    auto it = BoardOf(board);
    return it == g_control.boards.end() ? "" : it->first.c_str();
  }
  SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int method, int32_t score, const int32_t* details,
                                        int detailCount) override {
    // Joins the details with commas so that they form one word of the log line, for example
    // "4,8,15". A count of 0 doesn't touch the pointer, which may then be null.
    std::ostringstream words;
    for (int i = 0; i < detailCount; ++i) words << (i ? "," : "") << details[i];
    Log("UploadLeaderboardScore", board, method, score, detailCount, words.str());
    LeaderboardScoreUploaded_t uploaded{};
    // The answer comes from the control's two flags alone. The score is not added to the board's
    // entries, so a later download doesn't show it.
    uploaded.m_bSuccess = g_control.uploadSuccess;
    uploaded.m_hSteamLeaderboard = board;
    uploaded.m_nScore = score;
    uploaded.m_bScoreChanged = g_control.uploadChanged;
    return Queue(uploaded);
  }
  SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int kind, int start, int end) override {
    Log("DownloadLeaderboardEntries", board, kind, start, end);
    LeaderboardScoresDownloaded_t downloaded{};
    downloaded.m_hSteamLeaderboard = board;
    // The entries handle is the board's own handle, so GetDownloadedLeaderboardEntry can find the
    // board again with BoardOf. It reads the entries as they are at that time, not as they were at
    // the download.
    downloaded.m_hSteamLeaderboardEntries = board;
    auto it = BoardOf(board);
    if (it != g_control.boards.end()) {
      const FakeLeaderboard& lb = it->second;
      // A test can report more entries than it lists; reads past the list then get made-up ones. A
      // handle past the last board skips this and leaves the count at 0.
      downloaded.m_cEntryCount = lb.entryCount >= 0 ? lb.entryCount : int32_t(lb.entries.size());
    }
    return Queue(downloaded);
  }
  // Reads one row without adding to the call log, unlike the methods around it.
  bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                     int32_t* details, int detailsMax) override {
    auto it = BoardOf(entries);
    if (it == g_control.boards.end()) return false;
    const std::vector<FakeLeaderboardEntry>& all = it->second.entries;
    // Makes a distinct row out of the index: index 2 gives user 1002, rank 3, score 20 and no
    // details.
    const FakeLeaderboardEntry fallback{uint64_t(1000 + index), index + 1, 10 * index, {}};
    const FakeLeaderboardEntry& from = size_t(index) < all.size() ? all[size_t(index)] : fallback;
    *entry = LeaderboardEntry_t{from.user, from.rank, from.score, int32_t(from.details.size()), 0};
    // Stops at the caller's limit, while the entry above carries the full count: with five details
    // and room for two, two are written and the entry says five.
    for (size_t i = 0; i < from.details.size() && int(i) < detailsMax; ++i) details[i] = from.details[i];
    return true;
  }

 private:
  // Shared end of both find calls. It turns the board's scripted outcome into a result record, and
  // into the IO failure flag where that is asked for.
  static SteamAPICall_t Find(const char* name) {
    LeaderboardFindResult_t result{};
    auto it = g_control.boards.find(Text(name));
    const FakeFind outcome = it == g_control.boards.end() ? FakeFind::NotFound : it->second.find;
    result.m_bLeaderboardFound = outcome == FakeFind::Found;
    result.m_hSteamLeaderboard = outcome == FakeFind::Found ? HandleOf(name) : 0;
    // The iterator can't be end() here, because an absent board was given NotFound above. The
    // outcome is used up even when Queue then answers handle 0.
    if (outcome == FakeFind::IoFailure) it->second.find = FakeFind::Found;  // the retry finds it
    return Queue(result, outcome == FakeFind::IoFailure);
  }
};

class FakeApps final : public ISteamApps {
 public:
  const char* GetCurrentGameLanguage() override { return Say("GetCurrentGameLanguage"), "english"; }
  const char* GetAvailableGameLanguages() override { return Say("GetAvailableGameLanguages"), "english,german"; }
};

// Uses the control's cloud map as the file store, name to bytes, so a test can plant files or
// inspect what was written.
class FakeRemoteStorage final : public ISteamRemoteStorage {
 public:
  bool FileWrite(const char* name, const void* data, int32_t size) override {
    Log("FileWrite", Text(name), size);
    // Refuses a negative size before it is converted to size_t below. The sum counts all the
    // stored bytes, including an old version of the same file: with a quota of 100 and 60 stored
    // under that name, writing 50 is refused. It is done in 64 bits so that it can't overflow.
    if (size < 0 || int64_t(Used()) + size > g_control.quotaTotal) return false;
    // Built from pointer and length, so zero bytes inside the data are kept.
    g_control.cloud[name] = std::string(static_cast<const char*>(data), size_t(size));
    return true;
  }
  int32_t FileRead(const char* name, void* data, int32_t size) override {
    Log("FileRead", Text(name), size);
    auto it = g_control.cloud.find(Text(name));
    if (it == g_control.cloud.end()) return 0;
    // Copies no more than the buffer holds: a 10-byte file read into 4 bytes returns 4. A missing
    // file returned 0 above, the same as an empty one.
    const int32_t n = std::min<int32_t>(size, int32_t(it->second.size()));
    std::memcpy(data, it->second.data(), size_t(n));
    return n;
  }
  // Leaves the file in the map, so FilePersisted goes on answering true for it.
  bool FileForget(const char* name) override { return Log("FileForget", Text(name)), true; }
  bool FileDelete(const char* name) override {
    Log("FileDelete", Text(name));
    return g_control.cloud.erase(Text(name)) != 0;
  }
  SteamAPICall_t FileShare(const char* name) override {
    Log("FileShare", Text(name));
    auto it = g_control.shareResults.find(Text(name));
    // A name without a scripted result counts as shared, whether or not the cloud holds such a
    // file.
    const int code = it == g_control.shareResults.end() ? 1 : it->second;
    RemoteStorageFileShareResult_t result{};
    // A negative code is no result value: -1 becomes result 0 with the IO failure flag, while 2 is
    // delivered as result 2 without it.
    result.m_eResult = code < 0 ? 0 : code;
    return Queue(result, code < 0);
  }
  bool SetSyncPlatforms(const char* name, uint32_t platforms) override {
    std::ostringstream hex;
    // Logged in hex without a prefix, so a mask of 255 reads "ff".
    hex << std::hex << platforms;
    Log("SetSyncPlatforms", Text(name), hex.str());
    return true;
  }
  bool FileExists(const char* name) override {
    Log("FileExists", Text(name));
    return g_control.cloud.count(Text(name)) != 0;
  }
  bool FilePersisted(const char* name) override {
    Log("FilePersisted", Text(name));
    // The same test as FileExists: a stored file counts as persisted from the start.
    return g_control.cloud.count(Text(name)) != 0;
  }
  int32_t GetFileSize(const char* name) override {
    Log("GetFileSize", Text(name));
    auto it = g_control.cloud.find(Text(name));
    return it == g_control.cloud.end() ? 0 : int32_t(it->second.size());
  }
  bool GetQuota(int32_t* total, int32_t* available) override {
    // What is available is the total less Used(): a quota of 1000 with 300 bytes stored leaves
    // 700.
    Say("GetQuota");
    *total = g_control.quotaTotal;
    *available = g_control.quotaTotal - int32_t(Used());
    return true;
  }
  bool IsCloudEnabledForAccount() override { return Say("IsCloudEnabledForAccount"), true; }
  bool IsCloudEnabledForApp() override { return Say("IsCloudEnabledForApp"), true; }
  SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t consumer, const char* title,
                                     const char* description, int visibility, const SteamParamStringArray_t* tags,
                                     int fileType) override {
    Log("PublishWorkshopFile", Text(file), Text(preview), consumer, Text(title), Text(description), visibility,
        tags ? "tags" : "no-tags", fileType);
    RemoteStoragePublishFileResult_t result{};
    result.m_eResult = g_control.publishResult;
    // The id is filled in even when the scripted result is a failure, so a caller has to look at
    // the result first.
    result.m_nPublishedFileId = 9001;
    return Queue(result);
  }
  SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) override {
    Log("UGCDownloadToLocation", content, Text(location), priority);
    RemoteStorageDownloadUGCResult_t result{};
    result.m_eResult = g_control.itemResult;
    result.m_hFile = content;
    // Cuts a long name to fit the record's fixed array and ends it with a zero. No file is written
    // at the location; a test that needs one has to make it.
    std::snprintf(result.m_pchFileName, sizeof result.m_pchFileName, "%s", g_control.downloadName.c_str());
    return Queue(result);
  }

 private:
  static size_t Used() {
    size_t used = 0;
    for (const auto& [name, bytes] : g_control.cloud) used += bytes.size();
    return used;
  }
};

class FakeScreenshots final : public ISteamScreenshots {
 public:
  void HookScreenshots(bool hook) override { Log("HookScreenshots", hook); }
  ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int width, int height) override {
    Log("AddScreenshotToLibrary", Text(file), Text(thumbnail), width, height);
    // Returns the number, then moves on, so two screenshots in a row get 7 and 8 with the
    // control's default.
    return g_control.nextScreenshot++;
  }
};

// Setters only log and succeed, so the log is where a test finds what was set. Update and query
// handles are computed from the arguments and nothing is stored for them.
class FakeUGC final : public ISteamUGC {
 public:
  SteamAPICall_t CreateItem(AppId_t consumer, int fileType) override {
    Log("CreateItem", consumer, fileType);
    CreateItemResult_t result{};
    result.m_eResult = g_control.itemResult;
    result.m_nPublishedFileId = 5005;
    return Queue(result);
  }
  UGCUpdateHandle_t StartItemUpdate(AppId_t consumer, PublishedFileId_t item) override {
    Log("StartItemUpdate", consumer, item);
    // The offset keeps update handles apart from item ids while the item stays readable: item 5
    // gives 4294967301 in the log.
    return item + 0x100000000ull;
  }
  bool SetItemTitle(UGCUpdateHandle_t update, const char* title) override {
    return Log("SetItemTitle", update, Text(title)), true;
  }
  bool SetItemDescription(UGCUpdateHandle_t update, const char* description) override {
    return Log("SetItemDescription", update, Text(description)), true;
  }
  bool SetItemVisibility(UGCUpdateHandle_t update, int visibility) override {
    return Log("SetItemVisibility", update, visibility), true;
  }
  bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) override {
    std::ostringstream all;
    // Null tags log a count of -1 and an empty array logs 0, so a test can tell the two apart.
    for (int i = 0; tags && i < tags->m_nNumStrings; ++i) all << (i ? "," : "") << tags->m_ppStrings[i];
    return Log("SetItemTags", update, tags ? tags->m_nNumStrings : -1, all.str()), true;
  }
  bool SetItemContent(UGCUpdateHandle_t update, const char* folder) override {
    return Log("SetItemContent", update, Text(folder)), true;
  }
  bool SetItemPreview(UGCUpdateHandle_t update, const char* file) override {
    return Log("SetItemPreview", update, Text(file)), true;
  }
  SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) override {
    Log("SubmitItemUpdate", update, Text(note));
    SubmitItemUpdateResult_t result{};
    result.m_eResult = g_control.itemResult;
    return Queue(result);
  }
  int GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) override {
    // The progress is fixed at 300 of 1000 with status 3, whatever the handle.
    Log("GetItemUpdateProgress", update);
    *processed = 300;
    *total = 1000;
    return 3;
  }
  SteamAPICall_t SubscribeItem(PublishedFileId_t item) override {
    Log("SubscribeItem", item);
    // Filled by position, so it depends on the result coming before the item id in the struct. The
    // subscribed items in the control don't change.
    RemoteStorageSubscribePublishedFileResult_t result{g_control.itemResult, item};
    return Queue(result);
  }
  SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) override {
    Log("UnsubscribeItem", item);
    RemoteStorageUnsubscribePublishedFileResult_t result{g_control.itemResult, item};
    return Queue(result);
  }
  uint32_t GetNumSubscribedItems() override { return Say("GetNumSubscribedItems"), uint32_t(g_control.items.size()); }
  uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) override {
    Log("GetSubscribedItems", max);
    uint32_t n = 0;
    // Bounded by both the caller's room and the list: five items with room for two writes and
    // returns 2.
    for (; n < max && n < g_control.items.size(); ++n) items[n] = g_control.items[n].id;
    return n;
  }
  uint32_t GetItemState(PublishedFileId_t item) override {
    Log("GetItemState", item);
    const FakeWorkshopItem* found = ItemOf(item);
    return found ? found->state : 0;
  }
  bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                          uint32_t* timeStamp) override {
    Log("GetItemInstallInfo", item, folderSize);
    const FakeWorkshopItem* found = ItemOf(item);
    // An unknown item and one marked as not installed look the same to the caller, and the outputs
    // stay untouched.
    if (!found || !found->installed) return false;
    *sizeOnDisk = found->sizeOnDisk;
    // A path longer than the buffer is cut and still ends in a zero, and the call still succeeds.
    std::snprintf(folder, folderSize, "%s", found->folder.c_str());
    *timeStamp = 1234;
    return true;
  }
  bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) override {
    Log("GetItemDownloadInfo", item);
    const FakeWorkshopItem* found = ItemOf(item);
    if (!found) return false;
    *downloaded = found->downloaded;
    *total = found->total;
    return true;
  }
  UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int listType, int matchingType, int sortOrder,
                                             AppId_t creator, AppId_t consumer, uint32_t page) override {
    Log("CreateQueryUserUGCRequest", account, listType, matchingType, sortOrder, creator, consumer, page);
    // Page 2 gives 0x200000002 here and 0x300000002 for the query over all items, so a logged
    // handle shows the kind and the page. Asking twice for a page gives the same handle.
    return 0x200000000ull + page;
  }
  UGCQueryHandle_t CreateQueryAllUGCRequest(int queryType, int matchingType, AppId_t creator, AppId_t consumer,
                                            uint32_t page) override {
    Log("CreateQueryAllUGCRequest", queryType, matchingType, creator, consumer, page);
    return 0x300000000ull + page;
  }
  SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) override {
    Log("SendQueryUGCRequest", query);
    SteamUGCQueryCompleted_t result{};
    result.m_handle = query;
    result.m_eResult = g_control.itemResult;
    result.m_unNumResultsReturned = uint32_t(g_control.queryResults.size());
    // Claims ten more matches than were returned, so three results report 13 in total and a caller
    // sees that there is more to fetch.
    result.m_unTotalMatchingResults = uint32_t(g_control.queryResults.size()) + 10;
    return Queue(result);
  }
  bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) override {
    Log("GetQueryUGCResult", query, index);
    // An index listed as unreadable fails although the completed query counted it, so a caller has
    // to cope with gaps. The handle only goes to the log; the queries share one result list.
    if (index >= g_control.queryResults.size() || g_control.unreadableResults.count(index)) return false;
    *details = g_control.queryResults[index];
    return true;
  }
  bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) override { return Log("ReleaseQueryUGCRequest", query), true; }
  bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) override {
    return Log("SetCloudFileNameFilter", query, Text(name)), true;
  }
  bool SetMatchAnyTag(UGCQueryHandle_t query, bool any) override { return Log("SetMatchAnyTag", query, any), true; }
  bool SetSearchText(UGCQueryHandle_t query, const char* text) override {
    return Log("SetSearchText", query, Text(text)), true;
  }
  bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) override {
    return Log("SetRankedByTrendDays", query, days), true;
  }
  bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) override {
    return Log("AddRequiredTag", query, Text(tag)), true;
  }
  bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) override {
    return Log("AddExcludedTag", query, Text(tag)), true;
  }
  bool SetReturnLongDescription(UGCQueryHandle_t query, bool flag) override {
    return Log("SetReturnLongDescription", query, flag), true;
  }
  bool SetReturnTotalOnly(UGCQueryHandle_t query, bool flag) override {
    return Log("SetReturnTotalOnly", query, flag), true;
  }
  bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) override {
    return Log("SetAllowCachedResponse", query, maxAgeSeconds), true;
  }
  SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) override {
    Log("RequestUGCDetails", item, maxAgeSeconds);
    SteamUGCRequestUGCDetailsResult_t result{};
    if (!g_control.queryResults.empty()) result.m_details = g_control.queryResults.front();
    // Has to follow the copy above, which brings the id of the first query result with it. The
    // answer must carry the id that was asked for.
    result.m_details.m_nPublishedFileId = item;
    result.m_bCachedData = true;
    return Queue(result);
  }
};

FakeUser g_user;
FakeFriends g_friends;
FakeUtils g_utils;
FakeUserStats g_userStats;
FakeApps g_apps;
FakeRemoteStorage g_remoteStorage;
FakeScreenshots g_screenshots;
FakeUGC g_ugc;
int g_uncalled;  // stands for the interfaces nothing calls

// Tells interfaces apart by the order of the requests, not by the version text, so the caller has
// to fetch them in the order of the STEAM_SLOT_ numbers.
class FakeClient final : public ISteamClient {
 public:
  void* GetISteamGenericInterface(SteamHandle user, SteamHandle pipe, const char* version) override {
    g_control.calls.push_back("GetISteamGenericInterface " + std::to_string(user) + " " + std::to_string(pipe) + " " +
                              version);
    // The count stops at the first null, so all later requests fail as well: with 2, the first two
    // succeed and the third and those after it return null.
    if (g_control.firstNullInterface >= 0 && m_fetched >= g_control.firstNullInterface) return nullptr;
    const int slot = m_fetched++;
    switch (slot) {
      case STEAM_SLOT_USER:
        // Converted to the interface before it becomes void*, because the receiver casts it
        // straight back to that interface and must get the address of exactly that base.
        return static_cast<ISteamUser*>(&g_user);
      case STEAM_SLOT_FRIENDS:
        return static_cast<ISteamFriends*>(&g_friends);
      case STEAM_SLOT_UTILS:
        return static_cast<ISteamUtils*>(&g_utils);
      case STEAM_SLOT_USERSTATS:
        return static_cast<ISteamUserStats*>(&g_userStats);
      case STEAM_SLOT_APPS:
        return static_cast<ISteamApps*>(&g_apps);
      case STEAM_SLOT_REMOTESTORAGE:
        return static_cast<ISteamRemoteStorage*>(&g_remoteStorage);
      case STEAM_SLOT_SCREENSHOTS:
        return static_cast<ISteamScreenshots*>(&g_screenshots);
      case STEAM_SLOT_UGC:
        return static_cast<ISteamUGC*>(&g_ugc);
      default:
        // A non-null address lets the caller's null check pass. There is no object of an interface
        // type behind it, so nothing may be called through it.
        return &g_uncalled;
    }
  }
  void SetWarningMessageHook(SteamWarningHook hook) override {
    g_control.calls.push_back("SetWarningMessageHook");
    // Calls the hook at once, inside the registration, so a test sees a warning arrive without
    // further steps. The hook must not be null.
    hook(0, "fake client warning\n");
  }
  void Reset() { m_fetched = 0; }

 private:
  int m_fetched = 0;
};

FakeClient g_client;

}  // namespace

// C linkage keeps the names unmangled for lookup with dlsym, and default visibility exports them
// even if the library is built with hidden symbols.
#define FAKE_STEAM_EXPORT extern "C" __attribute__((visibility("default")))

// Gives out the live record, not a copy, so a test's changes count from the next call on.
FAKE_STEAM_EXPORT FakeSteamControl* FakeSteam_Control() { return &g_control; }

FAKE_STEAM_EXPORT bool SteamAPI_Init() { return Say("SteamAPI_Init"), true; }
FAKE_STEAM_EXPORT bool SteamAPI_InitSafe() {
  Say("SteamAPI_InitSafe");
  // Restarts the interface order even when the start is scripted to fail, so a second start in the
  // same process gets its interfaces from the first slot again.
  g_client.Reset();
  return g_control.initSafeResult;
}
FAKE_STEAM_EXPORT ISteamClient* SteamClient() {
  Say("SteamClient");
  return g_control.nullClient ? nullptr : &g_client;
}
// Delivers what was queued before the call, in order; what a handler queues waits for the next.
FAKE_STEAM_EXPORT void SteamAPI_RunCallbacks() {
  Say("SteamAPI_RunCallbacks");
  std::deque<FakeSteamDelivery> now;
  // Emptying the queue first also keeps the loop valid: a handler that starts a new call appends
  // to the control's queue, not to the one being walked.
  now.swap(g_control.queued);
  for (const FakeSteamDelivery& delivery : now) {
    if (delivery.call == 0) {
      // Works on a copy of the matching callbacks, because a handler may register or unregister
      // and so change g_callbacks during the loop.
      std::vector<SteamCallbackBase*> targets;
      for (const auto& [id, callback] : g_callbacks) {
        if (id == delivery.id) targets.push_back(callback);
      }
      for (SteamCallbackBase* callback : targets) callback->Run(delivery.record.data());
      continue;
    }
    auto it = g_callResults.find(delivery.call);
    // A result nobody registered for is dropped, not kept for a later run.
    if (it == g_callResults.end()) continue;
    SteamCallbackBase* result = it->second;
    // Removed before the handler runs, since the handler may itself change the map and leave this
    // iterator invalid.
    g_callResults.erase(it);
    result->Run(delivery.record.data(), delivery.ioFailure, delivery.call);
  }
}
// Forgets registrations and drops undelivered records. The settings, the log and the handle
// counter stay, so handles go on rising after a restart.
FAKE_STEAM_EXPORT void SteamAPI_Shutdown() {
  Say("SteamAPI_Shutdown");
  g_callbacks.clear();
  g_callResults.clear();
  g_control.queued.clear();
}
// User 1 and pipe 2 differ so that a test can see in the logged interface requests whether the two
// were swapped.
FAKE_STEAM_EXPORT SteamHandle SteamAPI_GetHSteamUser() { return Say("SteamAPI_GetHSteamUser"), 1; }
FAKE_STEAM_EXPORT SteamHandle SteamAPI_GetHSteamPipe() { return Say("SteamAPI_GetHSteamPipe"), 2; }
FAKE_STEAM_EXPORT void SteamAPI_RegisterCallback(SteamCallbackBase* callback, int id) {
  Log("SteamAPI_RegisterCallback", id);
  g_callbacks.emplace_back(id, callback);
}
FAKE_STEAM_EXPORT void SteamAPI_UnregisterCallback(SteamCallbackBase* callback) {
  Say("SteamAPI_UnregisterCallback");
  // Removes all the entries of this callback, whatever ids they were registered under.
  std::erase_if(g_callbacks, [&](const auto& entry) { return entry.second == callback; });
}
#ifndef FAKE_STEAM_LACKS_ENTRY
FAKE_STEAM_EXPORT void SteamAPI_RegisterCallResult(SteamCallbackBase* callback, SteamAPICall_t call) {
  Log("SteamAPI_RegisterCallResult", call);
  // A second registration for the same handle replaces the first.
  g_callResults[call] = callback;
}
#endif
FAKE_STEAM_EXPORT void SteamAPI_UnregisterCallResult(SteamCallbackBase* callback, SteamAPICall_t call) {
  Log("SteamAPI_UnregisterCallResult", call);
  auto it = g_callResults.find(call);
  // The pointer is compared so that a late unregister by one owner can't remove another that has
  // since taken the handle.
  if (it != g_callResults.end() && it->second == callback) g_callResults.erase(it);
}
