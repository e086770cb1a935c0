// The workshop items module: create items and upload new versions, follow an update, subscribe
// and unsubscribe, list the subscribed items, ask where an item is installed and whether it needs
// an update, and download user content into the save area. Answers and the library's
// notifications come as Steam events; every installed item's folder joins the write whitelist,
// so file names under it pass the save-path resolution.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"
#include "Files/Steam/SteamState.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"

namespace {

// Turns script calls into workshop requests and Steam's later answers into script events. A
// request function takes an id, returns it at once and leaves a handler that queues an event with
// the same id. Uploading goes in order: SteamUGC_StartItemUpdate gives a handle, the setters fill
// it and SteamUGC_SubmitUpdate sends it. Folders of installed items reach the write whitelist at
// init, when an install is announced and when SteamUGC_InstallInfo succeeds.
constexpr size_t kItemFolderBytes = 1024;
constexpr size_t kInstallInfoFolderBytes = 512;
constexpr size_t kDownloadPathBytes = 2048;
// A bit in the mask from GetItemState, so it is tested with & and may be set along with others.
constexpr uint32_t kItemLegacy = 2;

constexpr UGCModule& g_ugc = g_steamModule.ugc;

ISteamUGC* UGC() { return Steam_Context().ugc; }
const char* UGCText(const char* text) { return text ? text : ""; }

// These events answer no request and so carry no "id"; scripts tell them apart by "event_type" and
// the item.
void QueueItemEvent(const char* type, PublishedFileId_t item) {
  const int32_t map = DsMap_CreateWithPairs(1, "event_type", 0.0, type);
  DsMap_AddInt64(map, "published_file_id", int64_t(item));
  Async_QueueEvent(map, ASYNC_EVENT_STEAM);
}

void WhitelistFolder(const char* path, uint32_t state) {
  std::string folder = path;
  // For a legacy item Steam gives the path of a single file, not a folder. With "/items/7/map.dat"
  // the folder part is whitelisted, so files beside it can be reached.
  if (state & kItemLegacy) {
    char* dir = Filename_GetDir(path);
    folder = dir ? dir : "";
    // Filename_GetDir hands over its buffer, which must be freed here once the text has been
    // copied into folder.
    MEM_FREE(dir);
  }
  // The same item can come by at init, on install and on each info query; this test keeps it from
  // being added and logged again.
  if (LoadSave_IsWhitelistedPrefix(WHITELIST_WRITE, folder.c_str())) return;
  g_RunnerLog->Output("Adding Workshop Item to whitelist: %s\n", folder.c_str());
  LoadSave_AddToWhitelist(WHITELIST_WRITE, folder.c_str(), true);
}

// Callers must have checked UGC(). An item without install info, such as one not yet downloaded,
// is passed over silently.
void WhitelistItem(PublishedFileId_t item) {
  const uint32_t state = UGC()->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[kItemFolderBytes] = {};
  if (UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp)) {
    // Forces an end to the text in case the path filled the whole buffer.
    folder[sizeof folder - 1] = '\0';
    WhitelistFolder(folder, state);
  }
}

}  // namespace

CUGCCallbacks::CUGCCallbacks()
    : subscribed([](const RemoteStoragePublishedFileSubscribed_t& record) {
        // Steam sends these notifications for other apps' items too, so records with another app
        // id are dropped.
        if (record.m_nAppID != Steam_AppId()) return;
        // The log shows only the low 32 bits as a signed number: item 3000000000 appears as
        // -1294967296. The event carries the full id.
        g_RunnerLog->Output("Steam UGC - an item was subscribed (%ld)\n", long(int32_t(record.m_nPublishedFileId)));
        QueueItemEvent("ugc_item_subscribed", record.m_nPublishedFileId);
      }),
      unsubscribed([](const RemoteStoragePublishedFileUnsubscribed_t& record) {
        if (record.m_nAppID != Steam_AppId()) return;
        g_RunnerLog->Output("Steam UGC - an item was unsubscribed (%ld)\n", long(int32_t(record.m_nPublishedFileId)));
        QueueItemEvent("ugc_item_unsubscribed", record.m_nPublishedFileId);
      }),
      installed([](const ItemInstalled_t& record) {
        if (record.m_unAppID != Steam_AppId()) return;
        g_RunnerLog->Output("SteamUGC - an item was installed (%x)\n", unsigned(uint32_t(record.m_nPublishedFileId)));
        // The folder is whitelisted before the event is queued, so a script handling the event can
        // open the item's files right away.
        if (UGC()) WhitelistItem(record.m_nPublishedFileId);
        QueueItemEvent("ugc_item_installed", record.m_nPublishedFileId);
      }) {}

namespace {

// "result" of a result map: the library's code, 0 after an IO failure.
double ResultCode(int32_t code, bool ioFailure) { return ioFailure ? 0.0 : double(code); }

// Takes a request id and arms a one-shot handler for the call; the id either way.
template <class Record, class Handler>
double Request(SteamAPICall_t call, int32_t id, Handler handler) {
  // The id and handler are captured by value because the answer arrives long after this function
  // has returned.
  Steam_OnResult<Record>(call, [id, handler](const Record& record, bool ioFailure) { handler(id, record, ioFailure); });
  return double(id);
}

// A negative map index means that the caller wants no map filled.
void ClearMap(int32_t map) {
  if (map >= 0) DsMap_Clear(map);
}

}  // namespace

// The callbacks are created first and remain even if the interface is missing. The rest brings in
// items that an earlier run had already installed, which send no new install notification.
void Steam_UGC_Init() {
  g_ugc.callbacks = std::make_unique<CUGCCallbacks>();
  if (Steam_LoggedOn()) {
    // The id shows its low 32 bits.
    g_RunnerLog->Output("Logged in steam user id %ld\n", long(int32_t(Steam_Context().user->GetSteamID())));
  }
  if (!UGC()) {
    g_RunnerLog->Output("SteamUGC is NULL, stopping init\n");
    return;
  }
  const uint32_t count = UGC()->GetNumSubscribedItems();
  g_RunnerLog->Output("Found %d subscribed items\n", int(count));
  if (count == 0) return;
  std::vector<PublishedFileId_t> items(count);
  const uint32_t listed = UGC()->GetSubscribedItems(items.data(), count);
  // Steam may list fewer items than it counted, and the second test keeps the index inside the
  // vector. With a count of 3 and 2 listed, two items are handled.
  for (uint32_t i = 0; i < listed && i < count; ++i) WhitelistItem(items[i]);
}

void Steam_UGC_Shutdown() { g_ugc.callbacks.reset(); }

// The event's "published_file_id" is the item to pass to SteamUGC_StartItemUpdate for its content
// and texts.
double SteamUGC_CreateItem(AppId_t consumer, int32_t fileType) {
  if (!UGC()) return -1.0;
  const int32_t id = Async_TakeRequestId();
  return Request<CreateItemResult_t>(
      UGC()->CreateItem(consumer, fileType), id, [](int32_t id, const CreateItemResult_t& result, bool ioFailure) {
        // The first argument counts the groups of key, number and text that follow, here four. It
        // must change with them; a null text marks a number.
        const int32_t map =
            DsMap_CreateWithPairs(4, "id", double(id), nullptr, "event_type", 0.0, "ugc_create_item", "result",
                                  ResultCode(result.m_eResult, ioFailure), nullptr, "legal_agreement_required",
                                  result.m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1.0 : 0.0, nullptr);
        DsMap_AddInt64(map, "published_file_id", int64_t(result.m_nPublishedFileId));
        Async_QueueEvent(map, ASYNC_EVENT_STEAM);
      });
}

// The returned handle ties the setters, the submit and the progress query to one update. Without
// Steam it is the invalid handle.
UGCUpdateHandle_t SteamUGC_StartItemUpdate(AppId_t consumer, PublishedFileId_t item) {
  return UGC() ? UGC()->StartItemUpdate(consumer, item) : kUGCUpdateHandleInvalid;
}

// 1.0 means that the title was accepted into the pending update. Players see nothing new until the
// update is submitted.
double SteamUGC_SetTitle(UGCUpdateHandle_t update, const char* title) {
  return UGC() && UGC()->SetItemTitle(update, UGCText(title)) ? 1.0 : 0.0;
}
double SteamUGC_SetDescription(UGCUpdateHandle_t update, const char* description) {
  return UGC() && UGC()->SetItemDescription(update, UGCText(description)) ? 1.0 : 0.0;
}
double SteamUGC_SetVisibility(UGCUpdateHandle_t update, int32_t visibility) {
  return UGC() && UGC()->SetItemVisibility(update, visibility) ? 1.0 : 0.0;
}

double SteamUGC_SetTags(UGCUpdateHandle_t update, const std::vector<const char*>& tags) {
  if (!UGC() || tags.empty()) return 0.0;
  // SteamParamStringArray_t wants a pointer to changeable elements, which the const vector cannot
  // give. Only the pointers are copied, so the caller's texts must last through the call.
  std::vector<const char*> texts = tags;
  const SteamParamStringArray_t array{texts.data(), int32_t(texts.size())};
  return UGC()->SetItemTags(update, &array) ? 1.0 : 0.0;
}

double SteamUGC_SetContent(UGCUpdateHandle_t update, const char* folder) {
  if (!UGC()) return 0.0;
  const char* name = UGCText(folder);
  char path[kItemFolderBytes] = {};
  // The folder test needs a real path, so each place is resolved first and tested after. If the
  // save area has no such folder, the bundle's path overwrites the first result.
  const bool found = (LoadSave_ResolveSavePath(path, sizeof path, name) && Directory_Exists(path)) ||
                     (LoadSave_ResolveBundlePath(path, sizeof path, name) && Directory_Exists(path));
  if (!found) {
    g_RunnerLog->Output("ERROR:failed to find content directory %s\n", name);
    return 0.0;
  }
  g_RunnerLog->Output("Found content directory: %s\n", path);
  const bool ok = UGC()->SetItemContent(update, path);
  g_RunnerLog->Output("SetItemContent result=%d\n", ok ? 1 : 0);
  return ok ? 1.0 : 0.0;
}

double SteamUGC_SetPreview(UGCUpdateHandle_t update, const char* file) {
  if (!UGC()) return 0.0;
  const char* name = UGCText(file);
  char path[kItemFolderBytes] = {};
  // Unlike the content folder, a file is looked up by its script name first and resolved only when
  // it exists.
  const bool found = (LoadSave_SaveFileExists(name) && LoadSave_ResolveSavePath(path, sizeof path, name)) ||
                     (LoadSave_BundleFileExists(name) && LoadSave_ResolveBundlePath(path, sizeof path, name));
  if (!found) {
    g_RunnerLog->Output("ERROR:failed to find preview file %s\n", name);
    return 0.0;
  }
  g_RunnerLog->Output("found preview file: %s\n", path);
  const bool ok = UGC()->SetItemPreview(update, path);
  g_RunnerLog->Output("SetItemPreview result=%d\n", ok ? 1 : 0);
  return ok ? 1.0 : 0.0;
}

// The event "ugc_update_item" does not name the item, so a script must match it to the update by
// the returned id.
double SteamUGC_SubmitUpdate(UGCUpdateHandle_t update, const char* note) {
  if (!UGC()) return -1.0;
  const int32_t id = Async_TakeRequestId();
  return Request<SubmitItemUpdateResult_t>(
      UGC()->SubmitItemUpdate(update, UGCText(note)), id,
      [](int32_t id, const SubmitItemUpdateResult_t& result, bool ioFailure) {
        const int32_t map =
            DsMap_CreateWithPairs(4, "id", double(id), nullptr, "event_type", 0.0, "ugc_update_item", "result",
                                  ResultCode(result.m_eResult, ioFailure), nullptr, "legal_agreement_required",
                                  result.m_bUserNeedsToAcceptWorkshopLegalAgreement ? 1.0 : 0.0, nullptr);
        Async_QueueEvent(map, ASYNC_EVENT_STEAM);
      });
}

// Asks for the state at this moment and queues no event, so a script calls it repeatedly during an
// upload. 1.0 says only that the interface was there; an unusable handle shows in the status.
double SteamUGC_UpdateProgress(UGCUpdateHandle_t update, int32_t map) {
  if (!UGC()) return 0.0;
  uint64_t processed = 0, total = 0;
  const int status = UGC()->GetItemUpdateProgress(update, &processed, &total);
  if (map >= 0) {
    static constexpr const char* kStatusNames[] = {"Invalid",          "PreparingConfig",      "PreparingContent",
                                                   "UploadingContent", "UploadingPreviewFile", "CommittingChanges"};
    DsMap_Clear(map);
    DsMap_AddInt(map, "status_code", status);
    DsMap_AddString(map, "status_string",
                    status >= 0 && status < int(std::size(kStatusNames)) ? kStatusNames[status] : "unknown");
    DsMap_AddDouble(map, "bytes_processed", double(processed));
    DsMap_AddDouble(map, "bytes_total", double(total));
  }
  return 1.0;
}

// Both directions work alike but need separate branches, because Steam answers with different
// record types and each has its own event name.
double SteamUGC_Subscribe(PublishedFileId_t item, bool subscribe) {
  if (!UGC()) return -1.0;
  const int32_t id = Async_TakeRequestId();
  if (subscribe) {
    return Request<RemoteStorageSubscribePublishedFileResult_t>(
        UGC()->SubscribeItem(item), id,
        [](int32_t id, const RemoteStorageSubscribePublishedFileResult_t& result, bool ioFailure) {
          const int32_t map =
              DsMap_CreateWithPairs(3, "id", double(id), nullptr, "event_type", 0.0, "ugc_subscribe_item", "result",
                                    ResultCode(result.m_eResult, ioFailure), nullptr);
          DsMap_AddInt64(map, "published_file_id", int64_t(result.m_nPublishedFileId));
          Async_QueueEvent(map, ASYNC_EVENT_STEAM);
        });
  }
  return Request<RemoteStorageUnsubscribePublishedFileResult_t>(
      UGC()->UnsubscribeItem(item), id,
      [](int32_t id, const RemoteStorageUnsubscribePublishedFileResult_t& result, bool ioFailure) {
        const int32_t map =
            DsMap_CreateWithPairs(3, "id", double(id), nullptr, "event_type", 0.0, "ugc_unsubscribe_item", "result",
                                  ResultCode(result.m_eResult, ioFailure), nullptr);
        DsMap_AddInt64(map, "published_file_id", int64_t(result.m_nPublishedFileId));
        Async_QueueEvent(map, ASYNC_EVENT_STEAM);
      });
}

double SteamUGC_NumSubscribed() { return UGC() ? double(UGC()->GetNumSubscribedItems()) : 0.0; }

double SteamUGC_SubscribedItems(int32_t list) {
  if (!UGC()) return 0.0;
  const uint32_t count = UGC()->GetNumSubscribedItems();
  if (list < 0) return 0.0;
  // The list is emptied before the count is tested, so having no subscriptions leaves an empty
  // list and not the last answer.
  DsList_Clear(list);
  if (count == 0) return 0.0;
  std::vector<PublishedFileId_t> items(count);
  // Taking the smaller number keeps the loop inside the vector if Steam reports more items than it
  // was given room for.
  const uint32_t listed = std::min(UGC()->GetSubscribedItems(items.data(), count), count);
  for (uint32_t i = 0; i < listed; ++i) DsList_AddInt64(list, int64_t(items[i]));
  return double(listed);
}

double SteamUGC_InstallInfo(PublishedFileId_t item, int32_t map) {
  if (!UGC()) return 0.0;
  const uint32_t state = UGC()->GetItemState(item);
  uint64_t size = 0;
  uint32_t stamp = 0;
  char folder[kInstallInfoFolderBytes] = {};
  const bool ok = UGC()->GetItemInstallInfo(item, &size, folder, sizeof folder, &stamp);
  folder[sizeof folder - 1] = '\0';
  // Cleared even when the query failed, so values of another item do not linger in the script's
  // map.
  ClearMap(map);
  if (ok && map >= 0) {
    DsMap_AddDouble(map, "size_on_disk", double(size));
    DsMap_AddInt(map, "legacy_item", (state & kItemLegacy) ? 1 : 0);
    DsMap_AddString(map, "folder", folder);
  }
  // Done whether or not a map was given, so a call with a negative map still opens the folder to
  // scripts.
  if (ok) WhitelistFolder(folder, state);
  return ok ? 1.0 : 0.0;
}

double SteamUGC_UpdateInfo(PublishedFileId_t item, int32_t map) {
  if (!UGC()) return 0.0;
  uint64_t downloaded = 0, total = 0;
  const bool ok = UGC()->GetItemDownloadInfo(item, &downloaded, &total);
  const uint32_t state = UGC()->GetItemState(item);
  ClearMap(map);
  if (ok && map >= 0) {
    // Each flag is one bit of the state. A state of 12 is 8 + 4, so "needs_update" and
    // "is_installed" are 1 and the other three flags are 0.
    DsMap_AddInt(map, "needs_update", (state & 8) ? 1 : 0);
    DsMap_AddInt(map, "is_downloading", (state & 16) ? 1 : 0);
    DsMap_AddDouble(map, "bytes_downloaded", double(downloaded));
    DsMap_AddDouble(map, "bytes_total", double(total));
    DsMap_AddInt(map, "is_legacy", (state & kItemLegacy) ? 1 : 0);
    DsMap_AddInt(map, "is_download_pending", (state & 32) ? 1 : 0);
    DsMap_AddInt(map, "is_installed", (state & 4) ? 1 : 0);
  }
  return ok ? 1.0 : 0.0;
}

namespace {

// A name that stays inside the folder it is put after: not absolute, no ".." part.
bool StaysInside(const char* name) {
  // Refuses a leading slash of either kind and a drive prefix such as "C:". Testing the first
  // character before the second avoids reading past an empty name.
  if (name[0] == '/' || name[0] == '\\' || (name[0] && name[1] == ':')) return false;
  const char* part = name;
  while (true) {
    // Walks the name part by part. "a/../b" yields "a" and then "..", which is refused; "a/..b"
    // passes because its second part has three characters. An empty name passes as one empty part.
    const size_t length = std::strcspn(part, "/\\");
    if (length == 2 && part[0] == '.' && part[1] == '.') return false;
    if (part[length] == '\0') return true;
    part += length + 1;
  }
}

}  // namespace

double SteamUGC_Download(UGCHandle_t content, const char* destination) {
  const char* name = UGCText(destination);
  // The destination is tested before anything else because it is simply appended to the save
  // folder below, without the path resolution that other functions use.
  if (!StaysInside(name)) {
    g_RunnerLog->Output("steam_ugc_download: refusing destination %s outside the save area\n", name);
    return -1.0;
  }
  if (!Steam_Context().remoteStorage) return -1.0;
  const int32_t id = Async_TakeRequestId();
  char path[kDownloadPathBytes];
  std::snprintf(path, sizeof path, "%s%s", GetSavePrePend(), name);
  // The script's text may be gone when the answer comes, so the handler keeps its own copy for
  // "dest_filename". It holds at most 1023 characters, while path is built from the whole name.
  const std::string given(name, strnlen(name, 1023));
  return Request<RemoteStorageDownloadUGCResult_t>(
      Steam_Context().remoteStorage->UGCDownloadToLocation(content, path, 0), id,
      [given](int32_t id, const RemoteStorageDownloadUGCResult_t& result, bool ioFailure) {
        // One byte longer than the record's field and filled with zeros, so a name that takes up
        // the entire field still ends properly.
        char original[sizeof result.m_pchFileName + 1] = {};
        std::memcpy(original, result.m_pchFileName, sizeof result.m_pchFileName);
        const int32_t map =
            DsMap_CreateWithPairs(5, "id", double(id), nullptr, "event_type", 0.0, "ugc_download", "result",
                                  ResultCode(result.m_eResult, ioFailure), nullptr, "original_filename", 0.0, original,
                                  "dest_filename", 0.0, given.c_str());
        DsMap_AddInt64(map, "ugc_handle", int64_t(result.m_hFile));
        Async_QueueEvent(map, ASYNC_EVENT_STEAM);
      });
}
