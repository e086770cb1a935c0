// The user-statistics module: asks for the player's statistics and achievements at start-up,
// lets scripts read and change them once they have arrived, and stores changes from the step, at
// most one store request a step. Beside them, the leaderboards: a cache from names to the
// library's handles, uploads and downloads queued while their board is being found, and their
// results as Steam events.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
#include "Files/Steam/SteamState.h"
#include "Files/Support/Digest.h"

namespace {

constexpr UserStatsModule& g_userStats = g_steamModule.userStats;

// A record is ours when its game id is the running application's: low 32 bits the id, high 32
// bits zero.
bool IsOurGame(uint64_t gameId) { return (gameId >> 32) == 0 && uint32_t(gameId) == Steam_AppId(); }

}  // namespace

// All three handlers drop records of other games first. The stored and achievementStored handlers
// just write to the log, while the received handler also sets statsReady, the flag that
// ReadyStats() tests for the functions below.
UserStatCallbacks::UserStatCallbacks()
    : stored([](const UserStatsStored_t& record) {
        if (!IsOurGame(record.m_nGameID)) return;
        // The outcome is logged and nothing more. Steam_UserStats_Tick settled storePending when
        // the library took the request, so a failure reported here does not send the store again
        // by itself.
        if (record.m_eResult == kSteamResultOK) {
          g_RunnerLog->Output("StoreStats - success\n");
        } else if (record.m_eResult == 8) {
          g_RunnerLog->Output("StoreStats - some failed to validate\n");
        } else {
          g_RunnerLog->Output("Error storing stats\n");
        }
      }),
      achievementStored([](const UserAchievementStored_t& record) {
        if (!IsOurGame(record.m_nGameID)) return;
        g_RunnerLog->Output("achievement store SUCCESS\n");
      }),
      received([](const UserStatsReceived_t& record) {
        if (!IsOurGame(record.m_nGameID)) return;
        if (record.m_eResult == kSteamResultOK) {
          g_RunnerLog->Output("Received stats and achievements from Steam\n");
          // From here on ReadyStats() hands out the interface. A failed answer leaves the flag as
          // it was, so before a first success the script functions keep returning 0.
          g_userStats.statsReady = true;
        } else {
          g_RunnerLog->Output("RequestStats - failed: %d\n", record.m_eResult);
        }
      }) {}

namespace {

// The interface when the statistics are there to be used, else null.
ISteamUserStats* ReadyStats() { return g_userStats.statsReady ? Steam_Context().userStats : nullptr; }

// Script names pass through here, so a null name reaches the library as an empty string.
const char* NameOrEmpty(const char* name) { return name ? name : ""; }

// Marks a store as due when the library accepted the change, and turns the outcome into the 1 or 0
// that scripts see. A refused change does not clear the flag, since an earlier change may still be
// waiting for its store.
double MarkIfDone(bool done) {
  if (done) g_userStats.storePending = true;
  return done ? 1.0 : 0.0;
}

}  // namespace

// Both are defined near the end of the file; they are declared here so that Steam_UserStats_Init
// and Steam_UserStats_Shutdown can call them.
void SteamLeaderboards_Init();
void SteamLeaderboards_Shutdown();

void Steam_UserStats_Init() {
  // The callbacks are made before RequestCurrentStats goes out, so a receiver exists when the
  // answer comes.
  g_userStats.callbacks = std::make_unique<UserStatCallbacks>();
  SteamLeaderboards_Init();
  g_userStats.statsReady = false;
  g_userStats.storePending = false;
  // Without the interface no request is made, statsReady stays false and the statistics functions
  // answer 0.
  if (ISteamUserStats* stats = Steam_Context().userStats) stats->RequestCurrentStats();
}

// However many changes a step made, they share one flag and so go out in one request: three calls
// of SteamStats_SetInt lead to a single StoreStats.
void Steam_UserStats_Tick() {
  ISteamUserStats* stats = ReadyStats();
  if (!stats || !g_userStats.storePending) return;
  g_RunnerLog->Output("StoreStats called\n");
  // A request the library refuses leaves the flag set, so the next tick tries again.
  g_userStats.storePending = !stats->StoreStats();
}

// Changes still marked in storePending are not sent from here; a tick before this call is what
// sends them.
void Steam_UserStats_Shutdown() {
  g_userStats.callbacks.reset();
  SteamLeaderboards_Shutdown();
  g_userStats.statsReady = false;
  g_userStats.storePending = false;
}

double SteamStats_SetAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkIfDone(stats->SetAchievement(NameOrEmpty(name))) : 0.0;
}

double SteamStats_GetAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  bool achieved = false;
  // The whole && chain is the condition of the ?:, and achieved is read after the call that fills
  // it. A 0 can therefore mean locked, unknown to the library, or statistics not yet there.
  return stats && stats->GetAchievement(NameOrEmpty(name), &achieved) && achieved ? 1.0 : 0.0;
}

double SteamStats_ClearAchievement(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkIfDone(stats->ClearAchievement(NameOrEmpty(name))) : 0.0;
}

// The int32_t argument selects the integer overload of SetStat, and the float in
// SteamStats_SetFloat selects the other one. Changing either parameter's type changes which kind
// of statistic is written.
double SteamStats_SetInt(const char* name, int32_t value) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkIfDone(stats->SetStat(NameOrEmpty(name), value)) : 0.0;
}

double SteamStats_SetFloat(const char* name, float value) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkIfDone(stats->SetStat(NameOrEmpty(name), value)) : 0.0;
}

double SteamStats_SetAvgRate(const char* name, float count, double sessionLength) {
  ISteamUserStats* stats = ReadyStats();
  return stats ? MarkIfDone(stats->UpdateAvgRateStat(NameOrEmpty(name), count, sessionLength)) : 0.0;
}

// Returns 0 for a stored zero as well as for a failed read; SteamStats_Ready() tells the case of
// statistics that have not arrived apart.
double SteamStats_GetInt(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  int32_t value = 0;
  return stats && stats->GetStat(NameOrEmpty(name), &value) ? double(value) : 0.0;
}

double SteamStats_GetFloat(const char* name) {
  ISteamUserStats* stats = ReadyStats();
  float value = 0.0f;
  return stats && stats->GetStat(NameOrEmpty(name), &value) ? double(value) : 0.0;
}

double SteamStats_ResetAll(bool achievementsToo) {
  ISteamUserStats* stats = ReadyStats();
  if (!stats) return 0.0;
  stats->ResetAllStats(achievementsToo);
  // The reset goes to the server with the next tick, like any other change. The flag is set
  // without asking for the result of ResetAllStats, so 1.0 means that the reset was requested.
  g_userStats.storePending = true;
  return 1.0;
}

bool SteamStats_Ready() { return g_userStats.statsReady; }

// ---- Leaderboards ----

namespace {

// Sizes the fixed arrays of LeaderboardDownloadBuffer, so raising it enlarges the data block of
// every download request, however few entries arrive.
constexpr int kDownloadMaxEntries = 100;  // entries a download keeps
constexpr int kDetailMaxWords = 64;       // detail words of one entry
// Four bytes a word, so 4 * 64 = 256. The truncation message in SteamLeaderboard_Upload spells out
// this 256 and has to follow any change.
constexpr int kUploadMaxBytes = 4 * kDetailMaxWords;
constexpr size_t kBoardCacheGrowth = 64;

// Copies a name into a char[128], cut to 127 bytes.
void CopyBoardName(char (&to)[kBoardNameSize], const char* from) {
  // The result is terminated at whatever length, and null becomes an empty name. Cache entries,
  // queued requests and search keys are all cut here in the same way, so a name of 200 bytes still
  // matches its own entry by its first 127.
  std::snprintf(to, sizeof to, "%.*s", int(kBoardNameSize - 1), from ? from : "");
}

struct LeaderboardDetails {
  // Number of leading words that belong to the entry, 0 to 64; the words after them are zero.
  int32_t count;
  int32_t words[kDetailMaxWords];
};

// The data block of a download's asynchronous request.
struct LeaderboardDownloadBuffer {
  // This layout is laid over the raw m_data of the request, which SteamLeaderboard_Download asks
  // for by sizeof. It has to stay plain data: a member that needs a constructor would not get one.
  SteamLeaderboard_t handle;
  char name[kBoardNameSize];
  int32_t count;
  LeaderboardEntry_t entries[kDownloadMaxEntries];
  LeaderboardDetails details[kDownloadMaxEntries];
};

constexpr LeaderboardModule& g_boards = g_steamModule.boards;

// Searches the cache from front to back. The pointer it gives is good until the cache next grows,
// is cleared or loses an entry, so hold it across none of these.
LeaderboardCacheEntry* CachedBoard(const char* name) {
  char key[kBoardNameSize];
  CopyBoardName(key, name);
  for (LeaderboardCacheEntry& entry : g_boards.cache) {
    if (std::strncmp(entry.name, key, kBoardNameSize) == 0) return &entry;
  }
  return nullptr;
}

// Does not look for an existing entry; callers try CachedBoard first, which keeps names unique.
LeaderboardCacheEntry& AppendBoard(const char* name) {
  // Room is added 64 entries at a time: a full cache of 64 asks for 128. Growing moves the
  // entries, so earlier pointers into the cache become invalid.
  if (g_boards.cache.size() == g_boards.cache.capacity())
    g_boards.cache.reserve(g_boards.cache.size() + kBoardCacheGrowth);
  LeaderboardCacheEntry& entry = g_boards.cache.emplace_back();
  CopyBoardName(entry.name, name);
  return entry;
}

// The last entry takes the removed one's place.
void RemoveBoard(const LeaderboardCacheEntry* entry) {
  // The index comes from pointer distance, so entry must point into the cache itself and not at a
  // copy. Removing entry 1 of 4 puts entry 3 in its place and leaves three.
  const size_t at = size_t(entry - g_boards.cache.data());
  if (at + 1 != g_boards.cache.size()) g_boards.cache[at] = g_boards.cache.back();
  g_boards.cache.pop_back();
}

// Uses the interface without a test. The script functions check userStats before they start the
// calls whose results lead here.
const char* BoardName(SteamLeaderboard_t handle) {
  const char* name = Steam_Context().userStats->GetLeaderboardName(handle);
  return name ? name : "";
}

// The whole question put to the library, kept by value so that a retry can ask it again unchanged.
// The sort method and display type matter only when create is set.
struct BoardFind {
  char name[kBoardNameSize];
  bool create;
  int32_t sortMethod;
  int32_t displayType;
};

// Declared ahead because the two functions need each other: ArmBoardFind names this one as
// receiver, and this one arms the find again after an IO failure.
void OnBoardFound(const BoardFind& find, const LeaderboardFindResult_t& result, bool ioFailure);

// The lambda holds its own copy of find, since the caller's local is gone by the time the result
// arrives.
void ArmBoardFind(const BoardFind& find) {
  ISteamUserStats* stats = Steam_Context().userStats;
  const SteamAPICall_t call = find.create ? stats->FindOrCreateLeaderboard(find.name, find.sortMethod, find.displayType)
                                          : stats->FindLeaderboard(find.name);
  Steam_OnResult<LeaderboardFindResult_t>(
      call, [find](const LeaderboardFindResult_t& result, bool ioFailure) { OnBoardFound(find, result, ioFailure); });
}

// Reports the outcome of an upload as one event. Its post_id is the number SteamLeaderboard_Upload
// returned, which lets a script match the event to its call.
void OnBoardUploaded(int32_t postId, const LeaderboardScoreUploaded_t& result, bool ioFailure) {
  const char* name = BoardName(result.m_hSteamLeaderboard);
  const bool success = !ioFailure && result.m_bSuccess != 0;
  if (ioFailure) {
    g_RunnerLog->Output("IO Error uploading score %d to \"%s\"\n", result.m_nScore, name);
  } else if (!result.m_bSuccess) {
    g_RunnerLog->Output("Failed to upload score %d to \"%s\"\n", result.m_nScore, name);
  } else if (result.m_bScoreChanged) {
    g_RunnerLog->Output("uploaded score %d to lb %s - score was updated\n", result.m_nScore, name);
  } else {
    g_RunnerLog->Output("uploaded score %d to lb %s - score was not updated\n", result.m_nScore, name);
  }
  // The leading 6 must equal the number of key, number, string triples that follow. A triple with
  // a null string carries its number, the others carry their text. "updated" is 1 only when the
  // upload succeeded and the score changed.
  const int32_t map =
      DsMap_CreateWithPairs(6, "event_type", 0.0, "leaderboard_upload", "lb_name", 0.0, name, "success",
                            success ? 1.0 : 0.0, nullptr, "updated", success && result.m_bScoreChanged ? 1.0 : 0.0,
                            nullptr, "post_id", double(postId), nullptr, "score", double(result.m_nScore), nullptr);
  Async_QueueEvent(map, ASYNC_EVENT_STEAM);
}

void OnBoardDownloaded(int32_t requestId, const LeaderboardScoresDownloaded_t& result, bool ioFailure) {
  // The request is looked up by id rather than held by pointer, because it may have gone before
  // the result arrives.
  HTTP_REQ_CONTEXT* request = Async_FindRequest(requestId);
  if (!request) {
    g_RunnerLog->Output("ERROR: failed to identify context for leaderboard download result\n");
    return;
  }
  if (ioFailure || !request->m_data) {
    g_RunnerLog->Output("Download leaderboard scores: IO Failure\n");
    // A negative value makes Leaderboard_MakeDownloadEvent build the failure event, with status -1
    // and no entries.
    request->m_httpStatus = -1;
    request->m_status = ASYNC_STATUS_COMPLETE;
    return;
  }
  request->m_httpStatus = 1;
  auto* buffer = reinterpret_cast<LeaderboardDownloadBuffer*>(request->m_data);
  buffer->handle = result.m_hSteamLeaderboard;
  CopyBoardName(buffer->name, BoardName(result.m_hSteamLeaderboard));
  // The arrays hold 100 entries: a result of 250 is cut to the first 100, and a negative count
  // becomes 0.
  buffer->count = std::clamp(result.m_cEntryCount, 0, kDownloadMaxEntries);
  g_RunnerLog->Output("got scores for lb:%s %d entries\n", buffer->name, buffer->count);
  for (int32_t i = 0; i < buffer->count; ++i) {
    LeaderboardEntry_t& entry = buffer->entries[i];
    entry = LeaderboardEntry_t{};
    LeaderboardDetails& details = buffer->details[i];
    std::memset(&details, 0, sizeof details);
    if (!Steam_Context().userStats->GetDownloadedLeaderboardEntry(result.m_hSteamLeaderboardEntries, i, &entry,
                                                                  details.words, kDetailMaxWords)) {
      // A failed call may have written part of the entry, so it is blanked again. With m_cDetails
      // at 0 the entry still appears in the list, with score 0 and no data.
      entry = LeaderboardEntry_t{};
    }
    // Later loops trust this count as their bound on words, so it is held to the array's 64.
    details.count = std::clamp(entry.m_cDetails, 0, kDetailMaxWords);
  }
  // Set last, so that the request counts as complete only once its block is filled.
  request->m_status = ASYNC_STATUS_COMPLETE;
}

// Uploads without details pass a null pointer with a count of 0. Only postId travels on to the
// result; the score comes back in the library's own record.
void SendUpload(SteamLeaderboard_t handle, int method, int32_t score, const std::vector<int32_t>& details,
                int32_t postId) {
  const SteamAPICall_t call = Steam_Context().userStats->UploadLeaderboardScore(
      handle, method, score, details.empty() ? nullptr : details.data(), int(details.size()));
  Steam_OnResult<LeaderboardScoreUploaded_t>(call, [postId](const LeaderboardScoreUploaded_t& result, bool ioFailure) {
    OnBoardUploaded(postId, result, ioFailure);
  });
}

void SendDownload(SteamLeaderboard_t handle, int32_t kind, int32_t start, int32_t end, int32_t requestId) {
  const SteamAPICall_t call = Steam_Context().userStats->DownloadLeaderboardEntries(handle, kind, start, end);
  Steam_OnResult<LeaderboardScoresDownloaded_t>(
      call, [requestId](const LeaderboardScoresDownloaded_t& result, bool ioFailure) {
        OnBoardDownloaded(requestId, result, ioFailure);
      });
}

// Sends every pending request whose board is now found, newest first; the rest stay.
void SendQueued() {
  for (auto it = g_boards.pending.begin(); it != g_boards.pending.end();) {
    const LeaderboardCacheEntry* board = CachedBoard(it->name);
    // A board whose find is still under way has an entry with found at 0, so its requests wait for
    // a later pass.
    if (!board || !board->found) {
      ++it;
      continue;
    }
    // Moved out before erase destroys the element, because the sending below still needs its
    // score, details and ids.
    const PendingLeaderboardRequest request = std::move(*it);
    it = g_boards.pending.erase(it);
    if (request.isUpload) {
      g_RunnerLog->Output("Sending queued LB post: %s, %d \n", BoardName(board->handle), request.score);
      // Queued uploads keep the best score whatever the call asked for.
      SendUpload(board->handle, 1, request.score, request.details, request.postId);
    } else {
      g_RunnerLog->Output("Sending queued LB get: %s, %d, %d, %d, %d \n", request.name, request.requestId, request.kind,
                          request.rangeStart, request.rangeEnd);
      SendDownload(board->handle, request.kind, request.rangeStart, request.rangeEnd, request.requestId);
    }
  }
}

// Drops every pending request of the board; a download's request ends with status -1.
void DropQueued(const char* name) {
  for (auto it = g_boards.pending.begin(); it != g_boards.pending.end();) {
    if (std::strncmp(it->name, name, kBoardNameSize) != 0) {
      ++it;
      continue;
    }
    // A download has an asynchronous request that someone is waiting on, so it must be completed;
    // an upload has none and is simply erased.
    if (!it->isUpload) {
      if (HTTP_REQ_CONTEXT* request = Async_FindRequest(it->requestId)) {
        request->m_httpStatus = -1;
        request->m_status = ASYNC_STATUS_COMPLETE;
      }
    }
    it = g_boards.pending.erase(it);
  }
}

void OnBoardFound(const BoardFind& find, const LeaderboardFindResult_t& result, bool ioFailure) {
  // Looked up anew by name, since entries move when the cache grows or RemoveBoard fills a gap. No
  // entry is left if the cache was cleared while the find was under way.
  LeaderboardCacheEntry* entry = CachedBoard(find.name);
  if (!entry) {
    g_RunnerLog->Output("ERROR: failed to find entry for leaderboard: %s\n", find.name);
    return;
  }
  if (ioFailure) {
    // Retried once per failed delivery, without limit.
    g_RunnerLog->Output("IO Error finding leaderboard \"%s\" - retrying\n", find.name);
    // The entry stays with found at 0, so queued requests keep waiting and further calls for this
    // name do not start a find of their own.
    ArmBoardFind(find);
    return;
  }
  if (result.m_bLeaderboardFound) {
    g_RunnerLog->Output("found leaderboard: %s\n", find.name);
    entry->handle = result.m_hSteamLeaderboard;
    // Handle and flag must both be in place before SendQueued, which looks the board up again and
    // skips it while found is 0.
    entry->found = 1;
    SendQueued();
    return;
  }
  g_RunnerLog->Output("Failed to find leaderboard \"%s\"\n", find.name);
  DropQueued(find.name);
  // With the entry gone, the next upload or download for this name starts a fresh find.
  RemoveBoard(entry);
}

// The board's handle when it is found; else starts a find (unless one is under way) and gives 0.
bool FindCachedBoard(const char* name, SteamLeaderboard_t* handle) {
  if (LeaderboardCacheEntry* entry = CachedBoard(name)) {
    *handle = entry->handle;
    // An entry that is not found yet gives false without a new find; the caller then queues its
    // request.
    return entry->found != 0;
  }
  // Value-initialised, so create is false: an upload or download looks for a board but does not
  // make one.
  BoardFind find{};
  CopyBoardName(find.name, AppendBoard(name).name);
  ArmBoardFind(find);
  return false;
}

// The json text of a downloaded range. Names keep the quote and backslash escapes and write
// control characters as \u00XX, so json_decode reads every name back. Runs of characters that
// need no escape go in whole.
void AppendEscapedName(std::string& text, const char* name) {
  // Start of the run not yet copied. For a"b the quote flushes a, the escape is added, and the
  // terminator flushes b.
  const char* plain = name;
  for (const char* c = name;; ++c) {
    // Unsigned, so that the bytes of multi-byte UTF-8 characters count as 0x80 and above and not
    // as negative control characters.
    const unsigned char at = static_cast<unsigned char>(*c);
    if (at >= 0x20 && at != '"' && at != '\\') continue;
    // The terminator fails the test above too, so the last run is written here before the return.
    text.append(plain, size_t(c - plain));
    if (at == 0) return;
    if (at == '"' || at == '\\') {
      text += '\\';
      text += char(at);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", at);
      text += escaped;
    }
    plain = c + 1;
  }
}

// A number as %d writes it.
void AppendNumber(std::string& text, int32_t value) {
  // The longest value, -2147483648, takes 11 characters. to_chars writes no terminator, hence the
  // append up to end.ptr.
  char digits[16];
  const std::to_chars_result end = std::to_chars(digits, digits + sizeof digits, value);
  text.append(digits, end.ptr);
}

// The text of an entry beside its name and data: the fixed words, the two numbers and room for a
// name of usual length.
constexpr size_t kEntryTextBytes = 96;

std::string DownloadText(const LeaderboardDownloadBuffer& buffer) {
  // Made once at its full length: a hundred entries of 64 words are 40 KB.
  size_t length = 32;
  // An entry with 64 words has 256 bytes, which base64 turns into 344 characters. The sum is an
  // estimate for reserve; longer names just make the string grow.
  for (int32_t i = 0; i < buffer.count; ++i)
    length += kEntryTextBytes + size_t(Base64_EncodedSize(4 * buffer.details[i].count));
  std::string text;
  text.reserve(length);
  text += "{\n\"entries\": [\n";
  for (int32_t i = 0; i < buffer.count; ++i) {
    const LeaderboardEntry_t& entry = buffer.entries[i];
    const LeaderboardDetails& details = buffer.details[i];
    // The name is empty when there is no friends interface, and a null from the library is turned
    // into an empty one below.
    const char* user =
        Steam_Context().friends ? Steam_Context().friends->GetFriendPersonaName(entry.m_steamIDUser) : "";
    text += "{ \"name\":\"";
    AppendEscapedName(text, user ? user : "");
    text += "\" , \"score\":";
    AppendNumber(text, entry.m_nScore);
    text += " , \"rank\":";
    AppendNumber(text, entry.m_nGlobalRank);
    if (details.count > 0) {
      uint8_t bytes[kUploadMaxBytes];
      for (int32_t w = 0; w < details.count; ++w) {
        const uint32_t word = uint32_t(details.words[w]);
        // Low byte first on any machine, mirroring how SteamLeaderboard_Upload packs them:
        // 0x04030201 gives 01 02 03 04. Five uploaded bytes come back as eight, the last three
        // zero, because whole words are stored.
        for (int b = 0; b < 4; ++b) bytes[4 * w + b] = uint8_t(word >> (8 * b));
      }
      // Encoded straight into the text; the encoder's terminator is taken off again.
      text += ", \"data\":\"";
      const size_t at = text.size();
      // The encoded size counts the closing zero, so the string is made one longer than the text
      // and pop_back drops it.
      text.resize(at + size_t(Base64_EncodedSize(4 * details.count)));
      Base64_Encode(bytes, 4 * details.count, text.data() + at);
      text.pop_back();
      text += "\" }";
    } else {
      text += " }";
    }
    // JSON allows no comma after the last element.
    text += i + 1 < buffer.count ? ",\n" : "\n";
  }
  text += "]}";
  return text;
}

int32_t Leaderboard_MakeDownloadEvent(HTTP_REQ_CONTEXT* request, void* /*userData*/, int32_t* outMap) {
  const auto* buffer = reinterpret_cast<const LeaderboardDownloadBuffer*>(request->m_data);
  // Negative status or a missing block gives the failure event, whose entries and lb_name are the
  // number 0 instead of text. Success reports status 0, not the 1 kept in m_httpStatus.
  if (request->m_httpStatus < 0 || !buffer) {
    *outMap = DsMap_CreateWithPairs(6, "id", double(request->m_id), nullptr, "event_type", 0.0, "leaderboard_download",
                                    "status", -1.0, nullptr, "lb_name", 0.0, nullptr, "num_entries", 0.0, nullptr,
                                    "entries", 0.0, nullptr);
    return ASYNC_EVENT_STEAM;
  }
  const std::string text = DownloadText(*buffer);
  *outMap = DsMap_CreateWithPairs(6, "id", double(request->m_id), nullptr, "event_type", 0.0, "leaderboard_download",
                                  "status", 0.0, nullptr, "lb_name", 0.0, buffer->name, "num_entries",
                                  double(buffer->count), nullptr, "entries", 0.0, text.c_str());
  return ASYNC_EVENT_STEAM;
}

}  // namespace

void SteamLeaderboards_Init() {
  g_boards.cache.clear();
  g_boards.cache.reserve(kBoardCacheGrowth);
  g_boards.pending.clear();
  // Post ids start at 1, which keeps them apart from the -1 that a refused upload returns.
  g_boards.nextPostId = 1;
}

void SteamLeaderboards_Shutdown() {
  g_boards.cache.clear();
  g_boards.pending.clear();
}

// A return of 1 means that the board is known or has been asked for, not that it exists; the
// result arrives later in OnBoardFound.
double SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType) {
  if (!Steam_LoggedOn()) {
    g_RunnerLog->Output("Create leaderboard failed: must be logged on\n");
    return 0.0;
  }
  if (!Steam_Context().userStats) return 0.0;
  LeaderboardCacheEntry* entry = CachedBoard(name);
  // A board that an upload or download is merely looking for passes this test and still gets its
  // create request. A second create for the same name stops here.
  if (entry && (entry->found || entry->createRequested)) return 1.0;
  if (!entry) entry = &AppendBoard(name);
  entry->createRequested = 1;
  BoardFind find{};
  CopyBoardName(find.name, entry->name);
  find.create = true;
  find.sortMethod = sortMethod;
  find.displayType = displayType;
  ArmBoardFind(find);
  return 1.0;
}

double SteamLeaderboard_Upload(const char* name, int32_t score, int32_t bufferIndex, bool force) {
  if (!Steam_LoggedOn()) {
    g_RunnerLog->Output("Upload score failed: must be logged on\n");
    return -1.0;
  }
  if (!Steam_Context().userStats) return -1.0;
  std::vector<int32_t> details;
  if (bufferIndex >= 0) {
    // A missing buffer does not stop the upload: the score goes out without details. The data is
    // what lies before the buffer's current position, so a buffer wound back to its start adds
    // nothing.
    const IBuffer* buffer = Buffer_Get(bufferIndex);
    if (!buffer) {
      g_RunnerLog->Output("buffer index %d does not exist - no data will be uploaded\n", bufferIndex);
    } else if (int bytes = buffer->GetPosition(); bytes > 0) {
      if (bytes > kUploadMaxBytes) {
        g_RunnerLog->Output(
            "steam_upload_score_buffer: requested upload of %d bytes was truncated to max of 256 bytes\n", bytes);
        bytes = kUploadMaxBytes;
      }
      // Zeroed so that a last, partly filled word is padded: 5 bytes make (5 + 3) / 4 = 2 words,
      // the second holding one byte and three zeros.
      uint8_t block[kUploadMaxBytes] = {};
      std::memcpy(block, buffer->GetData(), size_t(bytes));
      details.resize(size_t((bytes + 3) / 4));
      for (size_t w = 0; w < details.size(); ++w) {
        details[w] = int32_t(uint32_t(block[4 * w]) | uint32_t(block[4 * w + 1]) << 8 |
                             uint32_t(block[4 * w + 2]) << 16 | uint32_t(block[4 * w + 3]) << 24);
      }
    }
  }
  // Taken before the ways part, so sent and queued uploads both carry the id that the script gets
  // back.
  const int32_t postId = g_boards.nextPostId++;
  SteamLeaderboard_t handle = 0;
  if (FindCachedBoard(name, &handle)) {
    // Method 1 keeps the better score, and force selects 2 instead. This choice applies to a board
    // that is already found.
    SendUpload(handle, force ? 2 : 1, score, details, postId);
  } else {
    PendingLeaderboardRequest& request = g_boards.pending.emplace_front();
    CopyBoardName(request.name, name);
    request.isUpload = true;
    request.score = score;
    request.postId = postId;
    request.details = std::move(details);
  }
  return double(postId);
}

double SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end) {
  if (!Steam_LoggedOn()) {
    g_RunnerLog->Output("Download scores failed: must be logged on\n");
    return -1.0;
  }
  if (!Steam_Context().userStats) return -1.0;
  // Made before the lookup because both paths need its id. From here on the request is reached
  // through that id, by way of Async_FindRequest.
  auto* request = new HTTP_REQ_CONTEXT(nullptr, int32_t(sizeof(LeaderboardDownloadBuffer)),
                                       Leaderboard_MakeDownloadEvent, nullptr, nullptr, false);
  const int32_t id = request->m_id;
  SteamLeaderboard_t handle = 0;
  if (FindCachedBoard(name, &handle)) {
    SendDownload(handle, kind, start, end, id);
  } else {
    // The request waits until OnBoardFound sends it or, if the board does not exist, ends it with
    // status -1.
    PendingLeaderboardRequest& pending = g_boards.pending.emplace_front();
    CopyBoardName(pending.name, name);
    pending.kind = kind;
    pending.rangeStart = start;
    pending.rangeEnd = end;
    pending.requestId = id;
  }
  return double(id);
}
