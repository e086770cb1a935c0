// Workshop queries: build a query of the user's own lists or of all items, refine it, send it,
// and receive the matching items as a list of maps in one Steam event; or ask for one item's
// details. A query is released whatever its result, so a handle is never sent twice.
#include <cstring>
#include <string>

#include "Files/Function/Function_Data_Structures.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"

namespace {

// Runs workshop searches around a query handle that goes through create, refine and send.
// SteamQuery_CreateUser or SteamQuery_CreateAll makes the handle, the two setters change it before
// sending, and SteamQuery_Send passes it to Steam under a request id. OnQueryDone then packs the
// matches into one event and releases the handle, so another page needs a new query.
// SteamQuery_RequestDetails takes an item instead of a handle and ends in OnDetailsDone. Both
// routes fill items through FillDetailsMap, so scripts find the same keys in either event.
ISteamUGC* QueryUGC() { return Steam_Context().ugc; }

// A text field of the library's record, which may fill its array without a zero.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
  // N comes from the array itself, so each field is read no further than its own size: four
  // characters without a zero in a field of 4 give a text of four.
  return std::string(field, strnlen(field, N));
}

// Number types are chosen by range. Ids and file handles need 64-bit integers to stay exact, while
// app ids, times and votes are unsigned 32-bit values that go in as doubles, since a signed
// integer would turn those above 2147483647 negative.
void FillDetailsMap(int32_t map, const SteamUGCDetails_t& details) {
  DsMap_AddInt64(map, "published_file_id", int64_t(details.m_nPublishedFileId));
  DsMap_AddInt(map, "result", details.m_eResult);
  DsMap_AddInt(map, "file_type", details.m_eFileType);
  DsMap_AddDouble(map, "creator_app_id", details.m_nCreatorAppID);
  DsMap_AddDouble(map, "consumer_app_id", details.m_nConsumerAppID);
  DsMap_AddString(map, "title", FieldText(details.m_rgchTitle).c_str());
  DsMap_AddString(map, "description", FieldText(details.m_rgchDescription).c_str());
  DsMap_AddInt64(map, "steam_id_owner", int64_t(details.m_ulSteamIDOwner));
  DsMap_AddDouble(map, "time_created", details.m_rtimeCreated);
  DsMap_AddDouble(map, "time_updated", details.m_rtimeUpdated);
  DsMap_AddDouble(map, "time_added_to_user_list", details.m_rtimeAddedToUserList);
  DsMap_AddInt(map, "visibility", details.m_eVisibility);
  DsMap_AddInt(map, "banned", details.m_bBanned ? 1 : 0);
  DsMap_AddInt(map, "accepted_for_use", details.m_bAcceptedForUse ? 1 : 0);
  DsMap_AddInt(map, "tags_truncated", details.m_bTagsTruncated ? 1 : 0);
  DsMap_AddString(map, "tags", FieldText(details.m_rgchTags).c_str());
  DsMap_AddInt64(map, "handle_file", int64_t(details.m_hFile));
  DsMap_AddInt64(map, "handle_preview_file", int64_t(details.m_hPreviewFile));
  DsMap_AddString(map, "filename", FieldText(details.m_pchFileName).c_str());
  DsMap_AddInt(map, "file_size", details.m_nFileSize);
  DsMap_AddInt(map, "preview_file_size", details.m_nPreviewFileSize);
  DsMap_AddString(map, "url", FieldText(details.m_rgchURL).c_str());
  DsMap_AddDouble(map, "votes_up", details.m_unVotesUp);
  DsMap_AddDouble(map, "votes_down", details.m_unVotesDown);
  DsMap_AddDouble(map, "score", double(details.m_flScore));
  DsMap_AddDouble(map, "num_children", details.m_unNumChildren);
  // The low half of a Steam id is the account number, the form that SteamQuery_CreateUser takes.
  // Stored as a signed integer, an account of 2147483648 or more shows as negative.
  DsMap_AddInt(map, "account_id_owner", int32_t(uint32_t(details.m_ulSteamIDOwner)));
}

void OnQueryDone(int32_t id, const SteamUGCQueryCompleted_t& result, bool ioFailure) {
  // After an IO failure the record's own code means nothing, so 0 is reported; it differs from
  // kSteamResultOK and so also skips the results below.
  const int32_t code = ioFailure ? 0 : result.m_eResult;
  const int32_t map =
      DsMap_CreateWithPairs(5, "id", double(id), nullptr, "event_type", 0.0, "ugc_query", "result", double(code),
                            nullptr, "num_results", double(result.m_unNumResultsReturned), nullptr, "total_matching",
                            double(result.m_unTotalMatchingResults), nullptr);
  DsMap_AddInt64(map, "ugc_query_handle", int64_t(result.m_handle));
  DsMap_AddInt(map, "cached_data", result.m_bCachedData ? 1 : 0);
  // "results_list" exists only for a successful query with at least one match, so a script must
  // test for the key or check "num_results" and "result" first.
  if (code == kSteamResultOK && result.m_unNumResultsReturned != 0 && QueryUGC()) {
    const int32_t list = DsList_Create();
    DsMap_AddList(map, "results_list", list);
    for (uint32_t i = 0; i < result.m_unNumResultsReturned; ++i) {
      SteamUGCDetails_t details{};
      // An item that cannot be read is left out, so the list can be shorter than "num_results": of
      // 50 with one failure, 49 remain. The map is created after this test, so a skipped item
      // leaves none behind.
      if (!QueryUGC()->GetQueryUGCResult(result.m_handle, i, &details)) continue;
      const int32_t item = DsMap_Create();
      FillDetailsMap(item, details);
      DsList_AddMap(list, item);
    }
  }
  // Must stay after the loop, because GetQueryUGCResult reads the matches through this handle. It
  // also runs for failed queries, which hold a handle as well.
  if (QueryUGC()) QueryUGC()->ReleaseQueryUGCRequest(result.m_handle);
  Async_QueueEvent(map, ASYNC_EVENT_STEAM);
}

void OnDetailsDone(int32_t id, const SteamUGCRequestUGCDetailsResult_t& result, bool ioFailure) {
  const int32_t code = ioFailure ? 0 : result.m_details.m_eResult;
  const int32_t map =
      DsMap_CreateWithPairs(4, "id", double(id), nullptr, "event_type", 0.0, "ugc_item_details", "result", double(code),
                            nullptr, "cached_data", result.m_bCachedData ? 1.0 : 0.0, nullptr);
  // The item's keys are added to the event map itself, not to a nested list as in a query. After a
  // failure the map has just the four keys above.
  if (code == kSteamResultOK) FillDetailsMap(map, result.m_details);
  Async_QueueEvent(map, ASYNC_EVENT_STEAM);
}

}  // namespace

// The account is the 32-bit account number, not the full Steam id. Matches come one page at a
// time, so page selects which part of the result this query returns.
UGCQueryHandle_t SteamQuery_CreateUser(uint32_t account, int32_t listType, int32_t matchingType, int32_t sortOrder,
                                       AppId_t creator, AppId_t consumer, uint32_t page) {
  if (!QueryUGC()) return kUGCQueryHandleInvalid;
  return QueryUGC()->CreateQueryUserUGCRequest(account, listType, matchingType, sortOrder, creator, consumer, page);
}

UGCQueryHandle_t SteamQuery_CreateAll(int32_t queryType, int32_t matchingType, AppId_t creator, AppId_t consumer,
                                      uint32_t page) {
  if (!QueryUGC()) return kUGCQueryHandleInvalid;
  return QueryUGC()->CreateQueryAllUGCRequest(queryType, matchingType, creator, consumer, page);
}

// One enum serves both setter functions. A numeric setter passed here reaches the default case and
// gives 0.0 without touching the query.
double SteamQuery_SetText(UGCQueryHandle_t query, SteamQuerySetter setter, const char* text) {
  ISteamUGC* ugc = QueryUGC();
  if (!ugc) return 0.0;
  const char* value = text ? text : "";
  bool ok = false;
  switch (setter) {
    case SteamQuerySetter::CloudFileNameFilter:
      ok = ugc->SetCloudFileNameFilter(query, value);
      break;
    case SteamQuerySetter::SearchText:
      ok = ugc->SetSearchText(query, value);
      break;
    case SteamQuerySetter::RequiredTag:
      // Tags are added, not replaced, so several calls with different tags build up a set on the
      // same query.
      ok = ugc->AddRequiredTag(query, value);
      break;
    case SteamQuerySetter::ExcludedTag:
      ok = ugc->AddExcludedTag(query, value);
      break;
    default:
      break;
  }
  return ok ? 1.0 : 0.0;
}

// The counterpart for numbers and switches: for a switch any value other than 0 means on, and a
// text setter gives 0.0.
double SteamQuery_SetNumber(UGCQueryHandle_t query, SteamQuerySetter setter, int32_t value) {
  ISteamUGC* ugc = QueryUGC();
  if (!ugc) return 0.0;
  bool ok = false;
  switch (setter) {
    case SteamQuerySetter::MatchAnyTag:
      ok = ugc->SetMatchAnyTag(query, value != 0);
      break;
    case SteamQuerySetter::RankedByTrendDays:
      // The value is reinterpreted as unsigned, so -1 would arrive as 4294967295 days; callers
      // should pass zero or more.
      ok = ugc->SetRankedByTrendDays(query, uint32_t(value));
      break;
    case SteamQuerySetter::ReturnLongDescription:
      ok = ugc->SetReturnLongDescription(query, value != 0);
      break;
    case SteamQuerySetter::ReturnTotalOnly:
      ok = ugc->SetReturnTotalOnly(query, value != 0);
      break;
    case SteamQuerySetter::AllowCachedResponse:
      ok = ugc->SetAllowCachedResponse(query, uint32_t(value));
      break;
    default:
      break;
  }
  return ok ? 1.0 : 0.0;
}

// The script should regard the handle as used up after this call, since it is released when the
// answer arrives. The returned id links the later "ugc_query" event to this call.
double SteamQuery_Send(UGCQueryHandle_t query) {
  if (!QueryUGC()) return -1.0;
  const int32_t id = Async_TakeRequestId();
  Steam_OnResult<SteamUGCQueryCompleted_t>(
      QueryUGC()->SendQueryUGCRequest(query),
      [id](const SteamUGCQueryCompleted_t& result, bool ioFailure) { OnQueryDone(id, result, ioFailure); });
  return double(id);
}

// maxAgeSeconds is how old a cached answer may be to be accepted; the event's "cached_data" tells
// whether one was used. There is no query handle here, so nothing has to be released afterwards.
double SteamQuery_RequestDetails(PublishedFileId_t item, uint32_t maxAgeSeconds) {
  if (!QueryUGC()) return -1.0;
  const int32_t id = Async_TakeRequestId();
  Steam_OnResult<SteamUGCRequestUGCDetailsResult_t>(
      QueryUGC()->RequestUGCDetails(item, maxAgeSeconds),
      [id](const SteamUGCRequestUGCDetailsResult_t& result, bool ioFailure) { OnDetailsDone(id, result, ioFailure); });
  return double(id);
}
