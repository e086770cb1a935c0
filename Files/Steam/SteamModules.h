#pragma once
// The Steam modules' start and stop, called by Steam's start-up and shutdown in a fixed order,
// and the statistics' step. Each keeps its state in its part of the module's one record (SteamState.h).

#include <cstdint>
#include <string>
#include <vector>

#include "host/steam/SteamApi.h"

// Statistics, achievements and leaderboards.
void Steam_UserStats_Init();
void Steam_UserStats_Tick();
void Steam_UserStats_Shutdown();

// ---- Statistics and achievements ---------------------------------------------------------------
// Each answers 0 before the statistics have arrived, when the call fails, and when the
// interface is missing; the setters mark a store pending, made by the next step's tick.
double SteamStats_SetAchievement(const char* name);
double SteamStats_GetAchievement(const char* name);
double SteamStats_ClearAchievement(const char* name);
double SteamStats_SetInt(const char* name, int32_t value);
double SteamStats_SetFloat(const char* name, float value);
double SteamStats_SetAvgRate(const char* name, float count, double sessionLength);
double SteamStats_GetInt(const char* name);
double SteamStats_GetFloat(const char* name);
double SteamStats_ResetAll(bool achievementsToo);
bool SteamStats_Ready();

// ---- Leaderboards ------------------------------------------------------------------------------
// Scripts name boards; the module keeps a cache from names to the library's handles and queues
// uploads and downloads whose board is still being found. Names longer than 127 bytes are cut
// to 127.
// 1 when a find-or-create was asked for (or the board is known), 0 when not logged on.
double SteamLeaderboard_Create(const char* name, int32_t sortMethod, int32_t displayType);
// The post id of the upload ("leaderboard_upload" event later), or -1 when not logged on. A
// buffer index of 0 or more sends up to 256 bytes of that buffer, to its position, as detail words.
double SteamLeaderboard_Upload(const char* name, int32_t score, int32_t bufferIndex, bool force);
// The request id of the download ("leaderboard_download" event later), or -1 when not logged on.
// kind 0 a global range, 1 around the user, 2 friends.
double SteamLeaderboard_Download(const char* name, int32_t kind, int32_t start, int32_t end);

// ---- Cloud files and workshop publishing -------------------------------------------------------
void Steam_RemoteStorage_Init();
void Steam_RemoteStorage_Shutdown();
// Each answers 0 (or the empty text) when the call fails or the interface is missing.
double SteamCloud_EnabledForApp();
double SteamCloud_EnabledForAccount();
double SteamCloud_Persisted(const char* name);
// The total (total true) or the available bytes.
double SteamCloud_Quota(bool total);
// Writes size bytes of the text (cut to the text's length) after forgetting the file, then marks
// it for every platform.
double SteamCloud_Write(const char* name, const char* text, int32_t size);
// The same with the bytes of a file of the save area or, failing that, beside the program.
double SteamCloud_WriteFile(const char* name, const char* localFile);
std::string SteamCloud_Read(const char* name);
double SteamCloud_Delete(const char* name);
double SteamCloud_Exists(const char* name);
double SteamCloud_Size(const char* name);
double SteamCloud_Share(const char* name);
// Shares the file (and the preview, when named), then publishes them; one publish at a time.
double SteamCloud_Publish(const char* file, const char* preview, const char* title, const char* description);

// ---- Workshop items ----------------------------------------------------------------------------
// Asynchronous operations answer a request id (from the shared asynchronous request counter) and
// raise a Steam event with it later; -1 without a call when the interface is missing.
void Steam_UGC_Init();
void Steam_UGC_Shutdown();
double SteamUGC_CreateItem(AppId_t consumer, int32_t fileType);
// The update handle; the invalid handle when the interface is missing.
UGCUpdateHandle_t SteamUGC_StartItemUpdate(AppId_t consumer, PublishedFileId_t item);
double SteamUGC_SetTitle(UGCUpdateHandle_t update, const char* title);
double SteamUGC_SetDescription(UGCUpdateHandle_t update, const char* description);
double SteamUGC_SetVisibility(UGCUpdateHandle_t update, int32_t visibility);
double SteamUGC_SetTags(UGCUpdateHandle_t update, const std::vector<const char*>& tags);
double SteamUGC_SetContent(UGCUpdateHandle_t update, const char* folder);
double SteamUGC_SetPreview(UGCUpdateHandle_t update, const char* file);
double SteamUGC_SubmitUpdate(UGCUpdateHandle_t update, const char* note);
double SteamUGC_UpdateProgress(UGCUpdateHandle_t update, int32_t map);
double SteamUGC_Subscribe(PublishedFileId_t item, bool subscribe);
double SteamUGC_NumSubscribed();
double SteamUGC_SubscribedItems(int32_t list);
double SteamUGC_InstallInfo(PublishedFileId_t item, int32_t map);
double SteamUGC_UpdateInfo(PublishedFileId_t item, int32_t map);
// The destination is a name inside the save area: an absolute name or one climbing out with ".."
// is refused with a line and -1.
double SteamUGC_Download(UGCHandle_t content, const char* destination);

// ---- Workshop queries --------------------------------------------------------------------------
// Creators answer the query handle (the invalid handle when the interface is missing); setters 1
// or 0; send and details answer a request id and raise "ugc_query" or "ugc_item_details".
UGCQueryHandle_t SteamQuery_CreateUser(uint32_t account, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                       AppId_t creator, AppId_t consumer, uint32_t page);
UGCQueryHandle_t SteamQuery_CreateAll(int32_t queryType, int32_t matchingType, AppId_t creator, AppId_t consumer,
                                      uint32_t page);
// The setters by their place in the row table (cloud file name filter .. allowed cached age).
enum class SteamQuerySetter {
  CloudFileNameFilter,
  MatchAnyTag,
  SearchText,
  RankedByTrendDays,
  RequiredTag,
  ExcludedTag,
  ReturnLongDescription,
  ReturnTotalOnly,
  AllowCachedResponse,
};
double SteamQuery_SetText(UGCQueryHandle_t query, SteamQuerySetter setter, const char* text);
double SteamQuery_SetNumber(UGCQueryHandle_t query, SteamQuerySetter setter, int32_t value);
double SteamQuery_Send(UGCQueryHandle_t query);
double SteamQuery_RequestDetails(PublishedFileId_t item, uint32_t maxAgeSeconds);

// ---- Overlay, friends, screenshots, user -------------------------------------------------------
void Steam_Friends_Init();
void Steam_Friends_Shutdown();
void Steam_Screenshots_Init();
void Steam_Screenshots_Shutdown();
// Opens the overlay on dialog 0..5 ("Friends" .. "Achievements"): 1, else 0 and no call.
double SteamFriends_ActivateOverlay(int32_t dialog);
double SteamFriends_OverlayEnabled();
double SteamFriends_OverlayActive();
// "Unknown" when the friends interface is missing.
std::string SteamFriends_PersonaName();
// A request id; when the name is known now, a "user_persona_name" event with it follows.
double SteamFriends_UserName(uint64_t user);
double SteamFriends_OverlayToWebPage(const char* url);
double SteamFriends_OverlayToUser(const char* dialog, uint64_t user);
double SteamFriends_OverlayToStore(AppId_t app);
// 1 once per request of the player, then 0.
double SteamScreenshots_Requested();
// The screenshot handle, or -1 when the file is in neither the save area nor beside the program.
double SteamScreenshots_Send(const char* file, int32_t width, int32_t height);
