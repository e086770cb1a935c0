#pragma once
// The Steam module's one record: the start-up state and each interface's part, defined once in
// Steam.cpp. Only the module's own files include this.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Files/Steam/SteamContext.h"
#include "host/steam/SteamApi.h"

// The overlay watcher.
struct CSteamFriendsCallbacks {
  CSteamFriendsCallbacks();
  bool overlayActive = false;
  SteamCallback<GameOverlayActivated_t> activated;
};

struct FriendsModule {
  std::unique_ptr<CSteamFriendsCallbacks> watcher;
};

struct RemoteStorageModule {
  bool publishInProgress = false;
  bool shareFailed = false;
  int32_t sharesOutstanding = 0;
  std::string file, preview, title, description;  // the publish under way
  std::unique_ptr<SteamCallResult<RemoteStoragePublishFileResult_t>> publishResult;
};

// The screenshot watcher.
struct ScreenshotCallbacks {
  ScreenshotCallbacks() : requestedCallback([this](const ScreenshotRequested_t&) { requested = true; }) {}
  bool requested = false;
  SteamCallback<ScreenshotRequested_t> requestedCallback;
};

struct ScreenshotsModule {
  std::unique_ptr<ScreenshotCallbacks> watcher;
};

// The workshop notifications, made in the order subscribed, unsubscribed, installed.
struct CUGCCallbacks {
  CUGCCallbacks();
  SteamCallback<RemoteStoragePublishedFileSubscribed_t> subscribed;
  SteamCallback<RemoteStoragePublishedFileUnsubscribed_t> unsubscribed;
  SteamCallback<ItemInstalled_t> installed;
};

struct UGCModule {
  std::unique_ptr<CUGCCallbacks> callbacks;
};

// The statistics callbacks, made in the order stored, achievement stored, received.
struct UserStatCallbacks {
  UserStatCallbacks();
  SteamCallback<UserStatsStored_t> stored;
  SteamCallback<UserAchievementStored_t> achievementStored;
  SteamCallback<UserStatsReceived_t> received;
};

struct UserStatsModule {
  std::unique_ptr<UserStatCallbacks> callbacks;
  bool statsReady = false;
  bool storePending = false;
};

constexpr size_t kBoardNameSize = 128;  // board names are held in this many bytes, the zero included

struct LeaderboardCacheEntry {
  SteamLeaderboard_t handle = 0;
  char name[kBoardNameSize] = {};
  uint8_t found = 0;
  uint8_t createRequested = 0;
};

struct PendingLeaderboardRequest {
  char name[kBoardNameSize] = {};
  bool isUpload = false;
  int32_t kind = 0;
  int32_t score = 0;
  int32_t rangeStart = 0, rangeEnd = 0;
  // The download's asynchronous request, by id: the pass may have dropped it since (end of a run).
  int32_t requestId = -1;
  int32_t postId = 0;
  std::vector<int32_t> details;
};

struct LeaderboardModule {
  std::vector<LeaderboardCacheEntry> cache;
  std::deque<PendingLeaderboardRequest> pending;  // newest first
  int32_t nextPostId = 1;
};

struct SteamModuleState {
  // Start-up: the library, its entry points and interfaces, and the one-shot handlers kept alive.
  bool initialised = false;
  bool failed = false;
  const char* failureReason = nullptr;
  void* library = nullptr;
  SteamEntryPoints entries{};
  std::string programFolder;
  bool programFolderSet = false;
  void* interfaces[20] = {};
  SteamContext context;
  std::vector<std::unique_ptr<SteamOneShot>> oneShots;
  std::vector<std::unique_ptr<SteamOneShot>> oneShotsDone;
  // Each interface's part.
  FriendsModule friends;
  RemoteStorageModule cloud;
  ScreenshotsModule screenshots;
  UGCModule ugc;
  UserStatsModule userStats;
  LeaderboardModule boards;
};

extern SteamModuleState g_steamModule;
