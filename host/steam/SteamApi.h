/*
 * Declares the binary contract with the Steam library. The entry points start it and give the
 * client object, which hands out interfaces as untyped pointers by version string; each must be
 * cast to the class that fits its slot. Methods returning SteamAPICall_t only start work: the
 * handle is registered with a SteamCallbackBase, and the result arrives as a record during
 * SteamAPI_RunCallbacks. Virtual calls go by position and records by layout, so the order of
 * methods and fields must not change on one side alone.
 */
#pragma once
// The Steam client library as the runner reaches it: the entry points taken by name, the client
// object's interface fetch, the eight interfaces the Steam modules call (with the methods they
// call and no others), the callback and call-result objects the library calls back, and the
// records it hands them. All calls and all handlers run on the main thread.
#include <cstdint>

using SteamHandle = int32_t;
using SteamWarningHook = void (*)(int severity, const char* text);
using SteamAPICall_t = uint64_t;  // an asynchronous call's handle; 0: none
using SteamLeaderboard_t = uint64_t;
using SteamLeaderboardEntries_t = uint64_t;
using UGCHandle_t = uint64_t;
using UGCQueryHandle_t = uint64_t;
using UGCUpdateHandle_t = uint64_t;
using PublishedFileId_t = uint64_t;
using ScreenshotHandle = uint32_t;
using AppId_t = uint32_t;

// All bits set, unlike SteamAPICall_t, whose none is 0; a test against zero would miss a failed
// query or update handle.
inline constexpr UGCQueryHandle_t kUGCQueryHandleInvalid = ~UGCQueryHandle_t{0};
inline constexpr UGCUpdateHandle_t kUGCUpdateHandleInvalid = ~UGCUpdateHandle_t{0};
// Success is 1, not 0, so the m_eResult fields must be compared with this constant.
inline constexpr int kSteamResultOK = 1;

// What the library calls inside SteamAPI_RunCallbacks: a callback (registered by its id) gets its
// record; a call result (registered by its call handle) gets its record and whether the call ended
// in an IO failure, once.
class SteamCallbackBase {
 public:
  // The record is untyped: the id used for registration decides which struct to cast to, the one
  // whose k_iCallback matches.
  virtual void Run(const void* record) = 0;
  // Check ioFailure before reading the record, which holds no usable result when the flag is true.
  // The call handle tells apart several calls of the same kind.
  virtual void Run(const void* record, bool ioFailure, SteamAPICall_t call) = 0;

 protected:
  // Protected and not virtual: nobody can delete through this base, and the destructor takes no
  // place among the virtual functions. The interface classes below do the same, as their objects
  // belong to the library.
  ~SteamCallbackBase() = default;
};

class ISteamClient {
 public:
  // Null when the library has no interface of that version.
  virtual void* GetISteamGenericInterface(SteamHandle user, SteamHandle pipe, const char* version) = 0;
  // The hook is a plain function pointer, so it cannot carry an object and must reach its state
  // some other way.
  virtual void SetWarningMessageHook(SteamWarningHook hook) = 0;

 protected:
  ~ISteamClient() = default;
};

class ISteamUser {
 public:
  virtual bool BLoggedOn() = 0;
  // The low 32 bits are the account number that CreateQueryUserUGCRequest takes: 76561197960265729
  // belongs to account 1.
  virtual uint64_t GetSteamID() = 0;

 protected:
  ~ISteamUser() = default;
};

class ISteamFriends {
 public:
  virtual const char* GetPersonaName() = 0;
  // For a user not yet known to the client, the real name needs RequestUserInformation first.
  virtual const char* GetFriendPersonaName(uint64_t user) = 0;
  // The overlay calls return nothing, so a dialog that does not open goes unreported here;
  // ISteamUtils::IsOverlayEnabled tells beforehand whether the overlay can be used, and
  // GameOverlayActivated_t tells when it opens or closes.
  virtual void ActivateGameOverlay(const char* dialog) = 0;
  virtual void ActivateGameOverlayToUser(const char* dialog, uint64_t user) = 0;
  virtual void ActivateGameOverlayToWebPage(const char* url) = 0;
  virtual void ActivateGameOverlayToStore(AppId_t app, int flag) = 0;
  // True when the name must first be fetched (it comes later); false when it is known now.
  virtual bool RequestUserInformation(uint64_t user, bool nameOnly) = 0;

 protected:
  ~ISteamFriends() = default;
};

class ISteamUtils {
 public:
  virtual AppId_t GetAppID() = 0;
  virtual bool IsOverlayEnabled() = 0;

 protected:
  ~ISteamUtils() = default;
};

// One entry of a downloaded range: the user, the global rank, the score, the number of detail
// words, the attached content.
struct LeaderboardEntry_t {
  uint64_t m_steamIDUser;
  int32_t m_nGlobalRank;
  int32_t m_nScore;
  // Only the number of words; the words themselves go to the separate details array of
  // GetDownloadedLeaderboardEntry.
  int32_t m_cDetails;
  UGCHandle_t m_hUGC;
};

// Stats follow a fixed order: RequestCurrentStats, wait for UserStatsReceived_t, read and set,
// then StoreStats. Boards need a handle from a find call before scores can be sent or read.
class ISteamUserStats {
 public:
  // True means only that the request went out; the outcome is in UserStatsReceived_t.
  virtual bool RequestCurrentStats() = 0;
  // The pointer type picks the overload, and it must match the type the stat was defined with.
  virtual bool GetStat(const char* name, int32_t* value) = 0;
  virtual bool GetStat(const char* name, float* value) = 0;
  virtual bool SetStat(const char* name, int32_t value) = 0;
  // A double argument is ambiguous between the two overloads and does not compile without a cast.
  virtual bool SetStat(const char* name, float value) = 0;
  // Feeds a rate rather than a total: a count of 30 over a session of 60 seconds adds a rate of
  // 0.5 per second.
  virtual bool UpdateAvgRateStat(const char* name, float count, double sessionLength) = 0;
  // The return value says whether the lookup worked; whether the achievement is unlocked is in
  // achieved.
  virtual bool GetAchievement(const char* name, bool* achieved) = 0;
  virtual bool SetAchievement(const char* name) = 0;
  virtual bool ClearAchievement(const char* name) = 0;
  // Sends the values set so far to the server; until then they are held only by the client.
  // UserStatsStored_t reports the outcome.
  virtual bool StoreStats() = 0;
  virtual bool ResetAllStats(bool achievementsToo) = 0;
  // The board handle comes in LeaderboardFindResult_t, not from this call, whose return value is
  // only the call handle.
  virtual SteamAPICall_t FindLeaderboard(const char* name) = 0;
  virtual SteamAPICall_t FindOrCreateLeaderboard(const char* name, int sortMethod, int displayType) = 0;
  virtual const char* GetLeaderboardName(SteamLeaderboard_t board) = 0;
  // method 1 keeps the best score, 2 forces the update.
  virtual SteamAPICall_t UploadLeaderboardScore(SteamLeaderboard_t board, int method, int32_t score,
                                                const int32_t* details, int detailCount) = 0;
  // kind 0 a global range, 1 around the user, 2 friends.
  virtual SteamAPICall_t DownloadLeaderboardEntries(SteamLeaderboard_t board, int kind, int start, int end) = 0;
  // index runs from 0 to m_cEntryCount - 1 of LeaderboardScoresDownloaded_t, and detailsMax is the
  // room in details counted in words, not bytes.
  virtual bool GetDownloadedLeaderboardEntry(SteamLeaderboardEntries_t entries, int index, LeaderboardEntry_t* entry,
                                             int32_t* details, int detailsMax) = 0;

 protected:
  ~ISteamUserStats() = default;
};

class ISteamApps {
 public:
  virtual const char* GetCurrentGameLanguage() = 0;
  virtual const char* GetAvailableGameLanguages() = 0;

 protected:
  ~ISteamApps() = default;
};

class ISteamRemoteStorage {
 public:
  virtual bool FileWrite(const char* name, const void* data, int32_t size) = 0;
  // Returns the number of bytes read. GetFileSize gives the size to allocate beforehand.
  virtual int32_t FileRead(const char* name, void* data, int32_t size) = 0;
  // Stops the file from being kept in the cloud but leaves the local copy, whereas FileDelete
  // removes both.
  virtual bool FileForget(const char* name) = 0;
  virtual bool FileDelete(const char* name) = 0;
  // The content handle that others can download by comes in RemoteStorageFileShareResult_t.
  virtual SteamAPICall_t FileShare(const char* name) = 0;
  virtual bool SetSyncPlatforms(const char* name, uint32_t platforms) = 0;
  virtual bool FileExists(const char* name) = 0;
  virtual bool FilePersisted(const char* name) = 0;
  virtual int32_t GetFileSize(const char* name) = 0;
  virtual bool GetQuota(int32_t* total, int32_t* available) = 0;
  // The account and the application each have a switch, and both must be on for files to sync.
  virtual bool IsCloudEnabledForAccount() = 0;
  virtual bool IsCloudEnabledForApp() = 0;
  // The tags type is defined only further down. Writing struct in the parameter declares it in the
  // surrounding namespace, so it is the same type as the later definition.
  virtual SteamAPICall_t PublishWorkshopFile(const char* file, const char* preview, AppId_t consumer, const char* title,
                                             const char* description, int visibility,
                                             const struct SteamParamStringArray_t* tags, int fileType) = 0;
  virtual SteamAPICall_t UGCDownloadToLocation(UGCHandle_t content, const char* location, uint32_t priority) = 0;

 protected:
  ~ISteamRemoteStorage() = default;
};

class ISteamScreenshots {
 public:
  // With the hook on, Steam takes no picture itself; it sends ScreenshotRequested_t and the
  // program must supply the image, for instance through AddScreenshotToLibrary.
  virtual void HookScreenshots(bool hook) = 0;
  virtual ScreenshotHandle AddScreenshotToLibrary(const char* file, const char* thumbnail, int width, int height) = 0;

 protected:
  ~ISteamScreenshots() = default;
};

// Points at strings it does not own; the array and its strings must stay alive through the call
// that takes them.
struct SteamParamStringArray_t {
  const char** m_ppStrings;
  int32_t m_nNumStrings;
};

// One workshop item as a query or a details request gives it.
struct SteamUGCDetails_t {
  PublishedFileId_t m_nPublishedFileId;
  // Each item has its own result, so one may have failed although the query as a whole succeeded.
  int32_t m_eResult;
  int32_t m_eFileType;
  AppId_t m_nCreatorAppID;
  AppId_t m_nConsumerAppID;
  // Room for 128 bytes and the terminator. The text arrays of this record add up to 9,670 bytes,
  // which matters when many are kept at once.
  char m_rgchTitle[129];
  char m_rgchDescription[8000];
  uint64_t m_ulSteamIDOwner;
  uint32_t m_rtimeCreated;
  uint32_t m_rtimeUpdated;
  uint32_t m_rtimeAddedToUserList;
  int32_t m_eVisibility;
  bool m_bBanned;
  bool m_bAcceptedForUse;
  // Set when the tag list did not fit into m_rgchTags, so a missing tag is then no proof that the
  // item lacks it.
  bool m_bTagsTruncated;
  char m_rgchTags[1025];
  UGCHandle_t m_hFile;
  UGCHandle_t m_hPreviewFile;
  char m_pchFileName[260];
  int32_t m_nFileSize;
  int32_t m_nPreviewFileSize;
  char m_rgchURL[256];
  uint32_t m_unVotesUp;
  uint32_t m_unVotesDown;
  float m_flScore;
  uint32_t m_unNumChildren;
};

// Publishing runs CreateItem, StartItemUpdate with the new item's id, the SetItem calls, then
// SubmitItemUpdate. Searching runs a CreateQuery call, the filters, SendQueryUGCRequest,
// GetQueryUGCResult for each index, then ReleaseQueryUGCRequest.
class ISteamUGC {
 public:
  virtual SteamAPICall_t CreateItem(AppId_t consumer, int fileType) = 0;
  // The handle gathers changes locally; nothing reaches the workshop until SubmitItemUpdate.
  virtual UGCUpdateHandle_t StartItemUpdate(AppId_t consumer, PublishedFileId_t item) = 0;
  virtual bool SetItemTitle(UGCUpdateHandle_t update, const char* title) = 0;
  virtual bool SetItemDescription(UGCUpdateHandle_t update, const char* description) = 0;
  virtual bool SetItemVisibility(UGCUpdateHandle_t update, int visibility) = 0;
  virtual bool SetItemTags(UGCUpdateHandle_t update, const SteamParamStringArray_t* tags) = 0;
  virtual bool SetItemContent(UGCUpdateHandle_t update, const char* folder) = 0;
  virtual bool SetItemPreview(UGCUpdateHandle_t update, const char* file) = 0;
  virtual SteamAPICall_t SubmitItemUpdate(UGCUpdateHandle_t update, const char* note) = 0;
  // The return value is the stage of the upload. A percentage needs a check for a total of 0.
  virtual int GetItemUpdateProgress(UGCUpdateHandle_t update, uint64_t* processed, uint64_t* total) = 0;
  virtual SteamAPICall_t SubscribeItem(PublishedFileId_t item) = 0;
  virtual SteamAPICall_t UnsubscribeItem(PublishedFileId_t item) = 0;
  virtual uint32_t GetNumSubscribedItems() = 0;
  // max is the room in items, usually taken from GetNumSubscribedItems; the return value is how
  // many were written.
  virtual uint32_t GetSubscribedItems(PublishedFileId_t* items, uint32_t max) = 0;
  // Bits: 1 subscribed, 2 legacy, 4 installed, 8 needs update, 16 downloading, 32 download pending.
  virtual uint32_t GetItemState(PublishedFileId_t item) = 0;
  // Useful once bit 4 of GetItemState is set: a state of 13 (1 + 4 + 8) means subscribed,
  // installed and needing an update. folderSize is the room in folder in bytes.
  virtual bool GetItemInstallInfo(PublishedFileId_t item, uint64_t* sizeOnDisk, char* folder, uint32_t folderSize,
                                  uint32_t* timeStamp) = 0;
  virtual bool GetItemDownloadInfo(PublishedFileId_t item, uint64_t* downloaded, uint64_t* total) = 0;
  // account is the 32-bit account number, not the full Steam id, and pages count from 1.
  virtual UGCQueryHandle_t CreateQueryUserUGCRequest(uint32_t account, int listType, int matchingType, int sortOrder,
                                                     AppId_t creator, AppId_t consumer, uint32_t page) = 0;
  virtual UGCQueryHandle_t CreateQueryAllUGCRequest(int queryType, int matchingType, AppId_t creator, AppId_t consumer,
                                                    uint32_t page) = 0;
  // Filters and return options must be set before this call, as they are part of the request.
  virtual SteamAPICall_t SendQueryUGCRequest(UGCQueryHandle_t query) = 0;
  // Valid after SteamUGCQueryCompleted_t has come, for an index below its m_unNumResultsReturned.
  virtual bool GetQueryUGCResult(UGCQueryHandle_t query, uint32_t index, SteamUGCDetails_t* details) = 0;
  // Needed for every created query, also when sending failed; results can no longer be read
  // afterwards.
  virtual bool ReleaseQueryUGCRequest(UGCQueryHandle_t query) = 0;
  virtual bool SetCloudFileNameFilter(UGCQueryHandle_t query, const char* name) = 0;
  virtual bool SetMatchAnyTag(UGCQueryHandle_t query, bool any) = 0;
  virtual bool SetSearchText(UGCQueryHandle_t query, const char* text) = 0;
  virtual bool SetRankedByTrendDays(UGCQueryHandle_t query, uint32_t days) = 0;
  virtual bool AddRequiredTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool AddExcludedTag(UGCQueryHandle_t query, const char* tag) = 0;
  virtual bool SetReturnLongDescription(UGCQueryHandle_t query, bool flag) = 0;
  // With this on, only the count of matches is of use, in m_unTotalMatchingResults.
  virtual bool SetReturnTotalOnly(UGCQueryHandle_t query, bool flag) = 0;
  virtual bool SetAllowCachedResponse(UGCQueryHandle_t query, uint32_t maxAgeSeconds) = 0;
  virtual SteamAPICall_t RequestUGCDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) = 0;

 protected:
  ~ISteamUGC() = default;
};

// ---- Records, by callback id -------------------------------------------------------------------

struct GameOverlayActivated_t {
  // A static member, so it takes no room in the record and the layout starts at the first real
  // field.
  static constexpr int k_iCallback = 331;
  uint8_t m_bActive;
};
struct UserStatsReceived_t {
  static constexpr int k_iCallback = 1101;
  // Stats callbacks should be matched against the running game before their result is used.
  uint64_t m_nGameID;
  int32_t m_eResult;
  uint64_t m_steamIDUser;
};
struct UserStatsStored_t {
  static constexpr int k_iCallback = 1102;
  uint64_t m_nGameID;
  int32_t m_eResult;
};
struct UserAchievementStored_t {
  static constexpr int k_iCallback = 1103;
  uint64_t m_nGameID;
  bool m_bGroupAchievement;
  char m_rgchAchievementName[128];
  // When both progress values are 0 the achievement was unlocked; otherwise this reports progress
  // towards it.
  uint32_t m_nCurProgress;
  uint32_t m_nMaxProgress;
};
struct LeaderboardFindResult_t {
  static constexpr int k_iCallback = 1104;
  SteamLeaderboard_t m_hSteamLeaderboard;
  // Must be checked before the board handle is used; the call can succeed without finding a board.
  uint8_t m_bLeaderboardFound;
};
struct LeaderboardScoresDownloaded_t {
  static constexpr int k_iCallback = 1105;
  SteamLeaderboard_t m_hSteamLeaderboard;
  SteamLeaderboardEntries_t m_hSteamLeaderboardEntries;
  int32_t m_cEntryCount;
};
struct LeaderboardScoreUploaded_t {
  static constexpr int k_iCallback = 1106;
  uint8_t m_bSuccess;
  SteamLeaderboard_t m_hSteamLeaderboard;
  int32_t m_nScore;
  // Apart from m_bSuccess: where higher is better, uploading 400 over a best of 500 with method 1
  // succeeds but leaves this 0.
  uint8_t m_bScoreChanged;
  int32_t m_nGlobalRankNew;
  int32_t m_nGlobalRankPrevious;
};
struct RemoteStorageFileShareResult_t {
  static constexpr int k_iCallback = 1307;
  int32_t m_eResult;
  UGCHandle_t m_hFile;
  char m_rgchFilename[260];
};
struct RemoteStoragePublishFileResult_t {
  static constexpr int k_iCallback = 1309;
  int32_t m_eResult;
  PublishedFileId_t m_nPublishedFileId;
  // When true, the item stays hidden from others until the user accepts the agreement.
  bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct RemoteStorageSubscribePublishedFileResult_t {
  static constexpr int k_iCallback = 1313;
  int32_t m_eResult;
  PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageUnsubscribePublishedFileResult_t {
  static constexpr int k_iCallback = 1315;
  int32_t m_eResult;
  PublishedFileId_t m_nPublishedFileId;
};
struct RemoteStorageDownloadUGCResult_t {
  static constexpr int k_iCallback = 1317;
  int32_t m_eResult;
  UGCHandle_t m_hFile;
  AppId_t m_nAppID;
  int32_t m_nSizeInBytes;
  char m_pchFileName[260];
  uint64_t m_ulSteamIDOwner;
};
// Reports a subscription as an event with its application id, whereas the result with id 1313
// answers one SubscribeItem call.
struct RemoteStoragePublishedFileSubscribed_t {
  static constexpr int k_iCallback = 1321;
  PublishedFileId_t m_nPublishedFileId;
  AppId_t m_nAppID;
};
struct RemoteStoragePublishedFileUnsubscribed_t {
  static constexpr int k_iCallback = 1322;
  PublishedFileId_t m_nPublishedFileId;
  AppId_t m_nAppID;
};
// Has no data, so its arrival is the whole message and the handler has nothing to read.
struct ScreenshotRequested_t {
  static constexpr int k_iCallback = 2302;
};
struct SteamUGCQueryCompleted_t {
  static constexpr int k_iCallback = 3401;
  UGCQueryHandle_t m_handle;
  int32_t m_eResult;
  uint32_t m_unNumResultsReturned;
  // Counts matches over all pages: 120 matches at 50 a page return 50, 50 and 20, with 120 here
  // each time.
  uint32_t m_unTotalMatchingResults;
  bool m_bCachedData;
};
struct SteamUGCRequestUGCDetailsResult_t {
  static constexpr int k_iCallback = 3402;
  SteamUGCDetails_t m_details;
  bool m_bCachedData;
};
struct CreateItemResult_t {
  static constexpr int k_iCallback = 3403;
  int32_t m_eResult;
  PublishedFileId_t m_nPublishedFileId;
  bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct SubmitItemUpdateResult_t {
  static constexpr int k_iCallback = 3404;
  int32_t m_eResult;
  bool m_bUserNeedsToAcceptWorkshopLegalAgreement;
};
struct ItemInstalled_t {
  static constexpr int k_iCallback = 3405;
  // Compare with the own application id, as installs for other applications can be reported too.
  AppId_t m_unAppID;
  PublishedFileId_t m_nPublishedFileId;
};

// ---- Entry points and the interface fetch ------------------------------------------------------

// The entry points, in the order they are taken.
struct SteamEntryPoints {
  // Initialisation must succeed before the client object, handles or interfaces are used.
  bool (*SteamAPI_Init)();
  bool (*SteamAPI_InitSafe)();
  ISteamClient* (*SteamClient)();
  // Registered objects are called from inside this function, so without regular calls no callback
  // or call result arrives.
  void (*SteamAPI_RunCallbacks)();
  void (*SteamAPI_Shutdown)();
  // The user and pipe handles are the first two arguments of GetISteamGenericInterface.
  SteamHandle (*SteamAPI_GetHSteamUser)();
  SteamHandle (*SteamAPI_GetHSteamPipe)();
  // The library keeps the pointer, so the object must stay in place until it is unregistered.
  void (*SteamAPI_RegisterCallback)(SteamCallbackBase* callback, int id);
  void (*SteamAPI_UnregisterCallback)(SteamCallbackBase* callback);
  void (*SteamAPI_RegisterCallResult)(SteamCallbackBase* callback, SteamAPICall_t call);
  // Takes the same call handle as the registration; needed when an object goes away before its
  // result has come.
  void (*SteamAPI_UnregisterCallResult)(SteamCallbackBase* callback, SteamAPICall_t call);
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

// Positions of the called interfaces in the fetch.
enum SteamInterfaceSlot {
  // Each value is an index into kSteamInterfaceVersions, so slot 13 is the UGC string there.
  // Inserting or removing a string shifts every later slot.
  STEAM_SLOT_USER = 0,
  STEAM_SLOT_FRIENDS = 1,
  STEAM_SLOT_UTILS = 2,
  STEAM_SLOT_USERSTATS = 5,
  STEAM_SLOT_APPS = 6,
  STEAM_SLOT_REMOTESTORAGE = 8,
  STEAM_SLOT_SCREENSHOTS = 9,
  STEAM_SLOT_UGC = 13,
};
