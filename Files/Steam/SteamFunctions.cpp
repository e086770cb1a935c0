// The Steam built-ins, in their fixed order. Each answers its fixed value while Steam is not
// initialised, without reading its arguments (only the overlay's first row reads its index
// before the test, so a wrong kind is reported even then).
#include "Files/Steam/Steam.h"

#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Rows.h"
#include "Files/Steam/SteamContext.h"
#include "Files/Steam/SteamModules.h"

namespace {

// Answers 64-bit ids and handles as integers, because a real holds whole numbers exactly only up
// to 2^53.
void SetSteamInt64(ScriptValue& result, int64_t value) {
  // The old value is released first, since the next lines overwrite the kind and the payload
  // directly.
  ScriptValue_FreeToUndefined(&result);
  result.kind = VALUE_INT64;
  result.i64 = value;
}

// Passing the C string means the text ends at its first zero byte.
void SetSteamText(ScriptValue& result, const std::string& text) { ScriptValue_SetString(&result, text.c_str()); }

// This row is itself the test, so it answers one or zero in both states and has no separate value
// for Steam being off.
void F_SteamInitialised(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* /*args*/) {
  Function_SetAbsent(result, Steam_Initialised() ? Absent::One : Absent::Zero);
}

// True (and the result set to the not-initialised value) while Steam is off.
bool SteamOff(ScriptValue& result, Absent absent) {
  // The rows that use this return at once when it is true, with the result already set. The value
  // while off differs between rows, so the caller passes it.
  if (Steam_Initialised()) return false;
  Function_SetAbsent(result, absent);
  return true;
}

// ---- Statistics and achievements ----

// A row of one name argument answering a real.
template <double (*kOperation)(const char*)>
void F_SteamStatByName(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                       ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // The name is read after the test, so a wrong argument goes unnoticed while Steam is off.
  ScriptValue_SetReal(&result, kOperation(Arg_GetString(args, 0)));
}

void F_SteamSetStatInt(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                       ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // C++ does not fix the order in which a call's arguments are evaluated. Earlier script arguments
  // are therefore read into locals, and only the last one is read inside the call, which keeps the
  // reading order left to right.
  const char* name = Arg_GetString(args, 0);
  ScriptValue_SetReal(&result, SteamStats_SetInt(name, Arg_GetInt32(args, 1)));
}

// The value is read as an integer: 2.75 stores 2.
void F_SteamSetStatFloat(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                         ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  // The integer then goes through a float, which is exact up to 2^24: 16777217 is stored as
  // 16777216.
  ScriptValue_SetReal(&result, SteamStats_SetFloat(name, static_cast<float>(Arg_GetInt32(args, 1))));
}

void F_SteamSetStatAvgRate(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                           ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  // The count is narrowed to float, while the third argument is passed on as a double.
  const float count = static_cast<float>(Arg_GetReal(args, 1));
  ScriptValue_SetReal(&result, SteamStats_SetAvgRate(name, count, Arg_GetReal(args, 2)));
}

template <bool kAchievementsToo>
void F_SteamResetAllStats(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                          ScriptValue* /*args*/) {
  // The result is undefined whether or not Steam is on, so a script cannot tell from it if the
  // reset took place.
  ScriptValue_FreeToUndefined(&result);
  if (Steam_Initialised()) SteamStats_ResetAll(kAchievementsToo);
}

void F_SteamStatsReady(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                       ScriptValue* /*args*/) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // Three answers are possible: 1 for ready, 0 for not ready, and -1 when Steam is off.
  ScriptValue_SetReal(&result, SteamStats_Ready() ? 1.0 : 0.0);
}

// ---- Leaderboards ----

void F_SteamCreateLeaderboard(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                              ScriptValue* args) {
  // As in the other rows that answer -1 while off, a script has to compare with -1 here, because
  // -1 is not the same as a zero answer.
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t sortMethod = Arg_GetInt32(args, 1);
  ScriptValue_SetReal(&result, SteamLeaderboard_Create(name, sortMethod, Arg_GetInt32(args, 2)));
}

// One upload behind four rows: with or without a buffer, with or without the force flag.
template <bool kBuffer, bool kForce>
void F_SteamUploadScore(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  const int32_t score = Arg_GetInt32(args, 1);
  // -1 tells SteamLeaderboard_Upload that no buffer was given, for the two rows without one.
  const int32_t buffer = kBuffer ? Arg_GetInt32(args, 2) : -1;
  // The flag follows the buffer where there is one: argument 3 in steam_upload_score_buffer_ext,
  // argument 2 in steam_upload_score_ext. Rows without the flag pass false.
  const bool force = kForce ? Arg_GetBool(args, kBuffer ? 3 : 2) : false;
  ScriptValue_SetReal(&result, SteamLeaderboard_Upload(name, score, buffer, force));
}

// Kind 0 a global range, 1 around the user (each with the range read), 2 friends (0 to 0).
template <int32_t kKind>
void F_SteamDownloadScores(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                           ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  // The friends row is declared with the name as its one argument, so arguments 1 and 2 must not
  // be read for it.
  const int32_t start = kKind == 2 ? 0 : Arg_GetInt32(args, 1);
  const int32_t end = kKind == 2 ? 0 : Arg_GetInt32(args, 2);
  ScriptValue_SetReal(&result, SteamLeaderboard_Download(name, kKind, start, end));
}

// ---- Overlay, friends, screenshots, user ----

// The index is read before the test, so a wrong kind is reported even while Steam is off.
void F_SteamActivateOverlay(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int argc,
                            ScriptValue* args) {
  // Without an argument the index is -1, and it is left to SteamFriends_ActivateOverlay to deal
  // with it.
  const int32_t dialog = argc >= 1 ? Arg_GetInt32(args, 0) : -1;
  if (SteamOff(result, Absent::MinusOne)) return;
  ScriptValue_SetReal(&result, SteamFriends_ActivateOverlay(dialog));
}

// A row of no argument answering a real.
template <double (*kOperation)(), Absent kAbsent = Absent::MinusOne>
void F_SteamAsk(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* /*args*/) {
  // The operation is a template argument, so each row using this body gets a plain function for
  // the table. Operations that need a parameter are wrapped in small functions without one, such
  // as SteamQuotaTotal.
  if (SteamOff(result, kAbsent)) return;
  ScriptValue_SetReal(&result, kOperation());
}

// A row of one text argument answering a real.
template <double (*kOperation)(const char*), Absent kAbsent = Absent::MinusOne>
void F_SteamByName(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  // The same body as F_SteamStatByName, but with a choice of the value while off:
  // steam_activate_overlay_browser asks for 0 instead of -1.
  if (SteamOff(result, kAbsent)) return;
  ScriptValue_SetReal(&result, kOperation(Arg_GetString(args, 0)));
}

// A row answering a text (its one argument, where it has one, is not read).
template <std::string (*kOperation)()>
void F_SteamText(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* /*args*/) {
  // Text rows answer empty text while Steam is off, so the result is a string in both states.
  if (SteamOff(result, Absent::EmptyText)) return;
  SetSteamText(result, kOperation());
}

// F_SteamText takes a function of exactly this type; the wrapper passes the name on.
std::string SteamPersonaName() { return SteamFriends_PersonaName(); }
// Empty text stands for both an absent interface and a null answer from Steam. The null test is
// needed because a std::string cannot be built from a null pointer.
std::string SteamLanguage() {
  ISteamApps* apps = Steam_Context().apps;
  const char* text = apps ? apps->GetCurrentGameLanguage() : "";
  return text ? text : "";
}
// Follows SteamLanguage in turning an absent interface and a null answer into empty text.
std::string SteamLanguages() {
  ISteamApps* apps = Steam_Context().apps;
  const char* text = apps ? apps->GetAvailableGameLanguages() : "";
  return text ? text : "";
}
// Also 0 when the user interface is absent, so a script sees that case as not logged on.
double SteamLoggedOn() { return Steam_LoggedOn() ? 1.0 : 0.0; }
// A 32-bit id fits a real exactly, so no 64-bit result is needed here.
double SteamAppIdReal() { return double(Steam_AppId()); }
// The account id is the low 32 bits of the 64-bit Steam id, which the cast to uint32_t cuts out:
// 0x0110000100000005 gives 5. Without a user interface the answer is 0.
double SteamAccountId() {
  ISteamUser* user = Steam_Context().user;
  return user ? double(uint32_t(user->GetSteamID())) : 0.0;
}

void F_SteamUserSteamId(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* /*args*/) {
  // The value while off is a 64-bit -1, so the result has the same kind as a real answer.
  if (SteamOff(result, Absent::MinusOne64)) return;
  ISteamUser* user = Steam_Context().user;
  // The cast keeps the id's bits. An absent user interface gives 0, which differs from the -1 for
  // Steam being off.
  SetSteamInt64(result, user ? int64_t(user->GetSteamID()) : 0);
}

// The user id is read as a 64-bit integer and not as a real, which would round ids above 2^53. The
// cast to unsigned leaves the bits as they are.
void F_SteamOverlayUser(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* args) {
  if (SteamOff(result, Absent::Zero)) return;
  const char* dialog = Arg_GetString(args, 0);
  ScriptValue_SetReal(&result, SteamFriends_OverlayToUser(dialog, uint64_t(Arg_GetInt64(args, 1))));
}

// Answers 0 while off, like the browser and user overlay rows, where steam_activate_overlay
// answers -1.
void F_SteamOverlayStore(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                         ScriptValue* args) {
  if (SteamOff(result, Absent::Zero)) return;
  ScriptValue_SetReal(&result, SteamFriends_OverlayToStore(AppId_t(Arg_GetInt32(args, 0))));
}

// The answer is the number from SteamFriends_UserName and not the name itself, so the value while
// off is 0 and not empty text.
void F_SteamUserPersonaName(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                            ScriptValue* args) {
  if (SteamOff(result, Absent::Zero)) return;
  ScriptValue_SetReal(&result, SteamFriends_UserName(uint64_t(Arg_GetInt64(args, 0))));
}

void F_SteamSendScreenshot(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                           ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* file = Arg_GetString(args, 0);
  // The width is read before the height argument's place in the call, so a wrong kind in both is
  // met in script order.
  const int32_t width = Arg_GetInt32(args, 1);
  ScriptValue_SetReal(&result, SteamScreenshots_Send(file, width, Arg_GetInt32(args, 2)));
}

// ---- Cloud ----

double SteamQuotaTotal() { return SteamCloud_Quota(true); }
// One quota function serves both rows; the flag picks the total or the free amount.
double SteamQuotaFree() { return SteamCloud_Quota(false); }

// Takes the file name, the text and a number, which reaches SteamCloud_Write unchanged and is not
// compared here with the length of the text.
void F_SteamFileWrite(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  const char* text = Arg_GetString(args, 1);
  ScriptValue_SetReal(&result, SteamCloud_Write(name, text, Arg_GetInt32(args, 2)));
}

// Takes two names and no data: SteamCloud_WriteFile gets both as given, in the script's order.
void F_SteamFileWriteFile(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                          ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* name = Arg_GetString(args, 0);
  ScriptValue_SetReal(&result, SteamCloud_WriteFile(name, Arg_GetString(args, 1)));
}

void F_SteamFileRead(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::EmptyText)) return;
  // The content comes back through SetSteamText, so a file with a zero byte in it yields the text
  // before that byte.
  SetSteamText(result, SteamCloud_Read(Arg_GetString(args, 0)));
}

// Reads its four texts in the script's order, the last one inside the call.
void F_SteamPublish(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const char* file = Arg_GetString(args, 0);
  const char* preview = Arg_GetString(args, 1);
  const char* title = Arg_GetString(args, 2);
  ScriptValue_SetReal(&result, SteamCloud_Publish(file, preview, title, Arg_GetString(args, 3)));
}

// ---- Workshop items ----

UGCUpdateHandle_t UpdateHandle(ScriptValue* args) { return uint64_t(Arg_GetInt64(args, 0)); }

void F_SteamUGCDownload(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // The content handle is a 64-bit value, so it comes from the script as an integer and is turned
  // back to unsigned with the same bits.
  const UGCHandle_t content = uint64_t(Arg_GetInt64(args, 0));
  ScriptValue_SetReal(&result, SteamUGC_Download(content, Arg_GetString(args, 1)));
}

void F_SteamUGCCreateItem(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                          ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // The id is read as a signed 32-bit number and reinterpreted, so ids of 2^31 and above arrive
  // from the script's negative values: -1 stands for 4294967295.
  const AppId_t consumer = AppId_t(Arg_GetInt32(args, 0));
  ScriptValue_SetReal(&result, SteamUGC_CreateItem(consumer, Arg_GetInt32(args, 1)));
}

void F_SteamUGCStartItemUpdate(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                               ScriptValue* args) {
  // While Steam is off this answers undefined, not -1 as the other item rows do; a script has to
  // test for that before using the result as a handle.
  if (SteamOff(result, Absent::Undefined)) return;
  const AppId_t consumer = AppId_t(Arg_GetInt32(args, 0));
  // The update handle goes out as a signed 64-bit integer and comes back through UpdateHandle in
  // the later update rows. Both casts keep the bits, so a handle with its top bit set survives the
  // trip.
  SetSteamInt64(result, int64_t(SteamUGC_StartItemUpdate(consumer, uint64_t(Arg_GetInt64(args, 1)))));
}

// An update row with a text.
template <double (*kOperation)(UGCUpdateHandle_t, const char*)>
void F_SteamUGCUpdateText(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                          ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // Reads the handle from argument 0, so each row built on this needs the value from
  // steam_ugc_start_item_update first.
  const UGCUpdateHandle_t update = UpdateHandle(args);
  ScriptValue_SetReal(&result, kOperation(update, Arg_GetString(args, 1)));
}

// An update or item row with a 32-bit number.
template <class Handle, double (*kOperation)(Handle, int32_t)>
void F_SteamUGCNumber(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // Handle is a template parameter because update handles and item ids are separate names in the
  // operations' signatures; both are read from the script as 64-bit integers.
  const Handle handle = uint64_t(Arg_GetInt64(args, 0));
  ScriptValue_SetReal(&result, kOperation(handle, Arg_GetInt32(args, 1)));
}

// The string cells of the array's first row, in order; cells of other kinds are skipped, and
// anything but an array holds none.
void F_SteamUGCSetTags(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                       ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const UGCUpdateHandle_t update = UpdateHandle(args);
  // Holds borrowed pointers to the cells' text, not copies, so the array must stay unchanged until
  // SteamUGC_SetTags returns.
  std::vector<const char*> tags;
  const ScriptValue& array = args[1];
  // Each level is tested before it is followed. When one fails the list stays empty, and
  // SteamUGC_SetTags is still called with it.
  if (array.kind == VALUE_ARRAY && array.arr && array.arr->rowCount > 0 && array.arr->rows) {
    const ArrayRow& row = array.arr->rows[0];
    for (int32_t i = 0; i < row.length; ++i) {
      // A row of "a", 3, "b" gives the tags "a" and "b".
      if (row.cells[i].kind != VALUE_STRING) continue;
      const char* text = ScriptValue_GetStringText(&row.cells[i]);
      // A string cell without text counts as an empty tag, so no null pointer gets into the list.
      tags.push_back(text ? text : "");
    }
  }
  ScriptValue_SetReal(&result, SteamUGC_SetTags(update, tags));
}

template <bool kSubscribe>
void F_SteamUGCSubscribe(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                         ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // Subscribing and unsubscribing differ only in the flag, which the table's two rows fix at
  // compile time.
  ScriptValue_SetReal(&result, SteamUGC_Subscribe(uint64_t(Arg_GetInt64(args, 0)), kSubscribe));
}

void F_SteamUGCSubscribedItems(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                               ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  // The argument is passed on as a 32-bit number, and the answer is the real that
  // SteamUGC_SubscribedItems returns.
  ScriptValue_SetReal(&result, SteamUGC_SubscribedItems(Arg_GetInt32(args, 0)));
}

// ---- Workshop queries ----

double SteamQueryDetails(PublishedFileId_t item, int32_t maxAge) {
  // Adapts the request to the signature F_SteamUGCNumber takes, with a signed number. The age
  // becomes unsigned here, so -1 turns into 4294967295.
  return SteamQuery_RequestDetails(item, uint32_t(maxAge));
}

// The short form of the user query. It supplies what steam_ugc_create_query_user_ex reads from
// arguments 4, 5 and 6: the user's own account, 0 and the running application's id.
void F_SteamQueryUser(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne64)) return;
  const int32_t listType = Arg_GetInt32(args, 0);
  const int32_t matchingType = Arg_GetInt32(args, 1);
  const int32_t sortOrder = Arg_GetInt32(args, 2);
  const uint32_t page = uint32_t(Arg_GetInt32(args, 3));
  ISteamUser* user = Steam_Context().user;
  // The low 32 bits of the Steam id, as in SteamAccountId; 0 when the user interface is absent.
  const uint32_t account = user ? uint32_t(user->GetSteamID()) : 0;
  SetSteamInt64(result,
                int64_t(SteamQuery_CreateUser(account, listType, matchingType, sortOrder, 0, Steam_AppId(), page)));
}

void F_SteamQueryUserEx(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne64)) return;
  int32_t values[7];
  // The loop reads the arguments in script order before the call below uses them in a different
  // order.
  for (int i = 0; i < 7; ++i) values[i] = Arg_GetInt32(args, i);
  // The script gives the page fourth and the account fifth, but SteamQuery_CreateUser takes the
  // account first and the page last, hence the indices 4, 0, 1, 2, 5, 6, 3.
  SetSteamInt64(result, int64_t(SteamQuery_CreateUser(uint32_t(values[4]), values[0], values[1], values[2],
                                                      AppId_t(values[5]), AppId_t(values[6]), uint32_t(values[3]))));
}

void F_SteamQueryAll(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne64)) return;
  const int32_t queryType = Arg_GetInt32(args, 0);
  const int32_t matchingType = Arg_GetInt32(args, 1);
  const uint32_t page = uint32_t(Arg_GetInt32(args, 2));
  // Passes 0 and the running application's id where steam_ugc_create_query_all_ex passes its
  // arguments 3 and 4.
  SetSteamInt64(result, int64_t(SteamQuery_CreateAll(queryType, matchingType, 0, Steam_AppId(), page)));
}

void F_SteamQueryAllEx(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                       ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne64)) return;
  int32_t values[5];
  for (int i = 0; i < 5; ++i) values[i] = Arg_GetInt32(args, i);
  // The page is the script's third argument but the last one here, so index 2 comes after 3 and 4.
  SetSteamInt64(result, int64_t(SteamQuery_CreateAll(values[0], values[1], AppId_t(values[3]), AppId_t(values[4]),
                                                     uint32_t(values[2]))));
}

// The setter is fixed for each row at compile time, so the filename, search text and tag rows
// share one body and differ in the value SteamQuery_SetText receives.
template <SteamQuerySetter kSetter>
void F_SteamQueryText(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const UGCQueryHandle_t query = uint64_t(Arg_GetInt64(args, 0));
  ScriptValue_SetReal(&result, SteamQuery_SetText(query, kSetter, Arg_GetString(args, 1)));
}

// On/off settings, such as matching any tag, come through here too and are passed on as 32-bit
// numbers without being reduced to 0 or 1.
template <SteamQuerySetter kSetter>
void F_SteamQueryNumber(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/,
                        ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  const UGCQueryHandle_t query = uint64_t(Arg_GetInt64(args, 0));
  ScriptValue_SetReal(&result, SteamQuery_SetNumber(query, kSetter, Arg_GetInt32(args, 1)));
}

// Takes the handle that a create row returned. The setter rows work on the same handle, so a
// script has to call them before this one.
void F_SteamQuerySend(ScriptValue& result, CInstance* /*self*/, CInstance* /*other*/, int /*argc*/, ScriptValue* args) {
  if (SteamOff(result, Absent::MinusOne)) return;
  ScriptValue_SetReal(&result, SteamQuery_Send(uint64_t(Arg_GetInt64(args, 0))));
}

using Setter = SteamQuerySetter;

// Each row gives the script name, the function and the argument count. The count has to cover the
// highest argument the function reads: F_SteamQueryUserEx reads 0 to 6, so its row says 7. The
// language rows declare one argument that their function ignores, and the average-rate getter
// shares SteamStats_GetFloat with the float getter.
constexpr BuiltinRow kRows[] = {
    {"steam_activate_overlay", F_SteamActivateOverlay, 1},
    {"steam_is_overlay_enabled", F_SteamAsk<SteamFriends_OverlayEnabled>, 0},
    {"steam_is_overlay_activated", F_SteamAsk<SteamFriends_OverlayActive>, 0},
    {"steam_get_persona_name", F_SteamText<SteamPersonaName>, 0},
    {"steam_initialised", F_SteamInitialised, 0},
    {"steam_is_cloud_enabled_for_app", F_SteamAsk<SteamCloud_EnabledForApp>, 0},
    {"steam_is_cloud_enabled_for_account", F_SteamAsk<SteamCloud_EnabledForAccount>, 0},
    {"steam_file_persisted", F_SteamByName<SteamCloud_Persisted>, 1},
    {"steam_get_quota_total", F_SteamAsk<SteamQuotaTotal>, 0},
    {"steam_get_quota_free", F_SteamAsk<SteamQuotaFree>, 0},
    {"steam_file_write", F_SteamFileWrite, 3},
    {"steam_file_write_file", F_SteamFileWriteFile, 2},
    {"steam_file_read", F_SteamFileRead, 1},
    {"steam_file_delete", F_SteamByName<SteamCloud_Delete>, 1},
    {"steam_file_exists", F_SteamByName<SteamCloud_Exists>, 1},
    {"steam_file_size", F_SteamByName<SteamCloud_Size>, 1},
    {"steam_file_share", F_SteamByName<SteamCloud_Share>, 1},
    {"steam_publish_workshop_file", F_SteamPublish, 4},
    {"steam_is_screenshot_requested", F_SteamAsk<SteamScreenshots_Requested>, 0},
    {"steam_send_screenshot", F_SteamSendScreenshot, 3},
    {"steam_is_user_logged_on", F_SteamAsk<SteamLoggedOn>, 0},
    {"steam_get_user_steam_id", F_SteamUserSteamId, 0},
    {"steam_current_game_language", F_SteamText<SteamLanguage>, 1},
    {"steam_available_languages", F_SteamText<SteamLanguages>, 1},
    {"steam_activate_overlay_browser", F_SteamByName<SteamFriends_OverlayToWebPage, Absent::Zero>, 1},
    {"steam_activate_overlay_user", F_SteamOverlayUser, 2},
    {"steam_activate_overlay_store", F_SteamOverlayStore, 1},
    {"steam_get_user_persona_name", F_SteamUserPersonaName, 1},
    {"steam_set_achievement", F_SteamStatByName<SteamStats_SetAchievement>, 1},
    {"steam_get_achievement", F_SteamStatByName<SteamStats_GetAchievement>, 1},
    {"steam_clear_achievement", F_SteamStatByName<SteamStats_ClearAchievement>, 1},
    {"steam_set_stat_int", F_SteamSetStatInt, 2},
    {"steam_set_stat_float", F_SteamSetStatFloat, 2},
    {"steam_set_stat_avg_rate", F_SteamSetStatAvgRate, 3},
    {"steam_get_stat_int", F_SteamStatByName<SteamStats_GetInt>, 1},
    {"steam_get_stat_float", F_SteamStatByName<SteamStats_GetFloat>, 1},
    {"steam_get_stat_avg_rate", F_SteamStatByName<SteamStats_GetFloat>, 1},
    {"steam_reset_all_stats", F_SteamResetAllStats<false>, 0},
    {"steam_reset_all_stats_achievements", F_SteamResetAllStats<true>, 0},
    {"steam_stats_ready", F_SteamStatsReady, 0},
    {"steam_create_leaderboard", F_SteamCreateLeaderboard, 3},
    {"steam_upload_score", F_SteamUploadScore<false, false>, 2},
    {"steam_download_scores_around_user", F_SteamDownloadScores<1>, 3},
    {"steam_download_scores", F_SteamDownloadScores<0>, 3},
    {"steam_download_friends_scores", F_SteamDownloadScores<2>, 1},
    {"steam_upload_score_buffer", F_SteamUploadScore<true, false>, 3},
    {"steam_upload_score_ext", F_SteamUploadScore<false, true>, 3},
    {"steam_upload_score_buffer_ext", F_SteamUploadScore<true, true>, 4},
    {"steam_get_app_id", F_SteamAsk<SteamAppIdReal>, 0},
    {"steam_get_user_account_id", F_SteamAsk<SteamAccountId>, 0},
    {"steam_ugc_download", F_SteamUGCDownload, 2},
    {"steam_ugc_create_item", F_SteamUGCCreateItem, 2},
    {"steam_ugc_start_item_update", F_SteamUGCStartItemUpdate, 2},
    {"steam_ugc_set_item_title", F_SteamUGCUpdateText<SteamUGC_SetTitle>, 2},
    {"steam_ugc_set_item_description", F_SteamUGCUpdateText<SteamUGC_SetDescription>, 2},
    {"steam_ugc_set_item_visibility", F_SteamUGCNumber<UGCUpdateHandle_t, SteamUGC_SetVisibility>, 2},
    {"steam_ugc_set_item_tags", F_SteamUGCSetTags, 2},
    {"steam_ugc_set_item_content", F_SteamUGCUpdateText<SteamUGC_SetContent>, 2},
    {"steam_ugc_set_item_preview", F_SteamUGCUpdateText<SteamUGC_SetPreview>, 2},
    {"steam_ugc_submit_item_update", F_SteamUGCUpdateText<SteamUGC_SubmitUpdate>, 2},
    {"steam_ugc_get_item_update_progress", F_SteamUGCNumber<UGCUpdateHandle_t, SteamUGC_UpdateProgress>, 2},
    {"steam_ugc_subscribe_item", F_SteamUGCSubscribe<true>, 1},
    {"steam_ugc_unsubscribe_item", F_SteamUGCSubscribe<false>, 1},
    {"steam_ugc_num_subscribed_items", F_SteamAsk<SteamUGC_NumSubscribed>, 0},
    {"steam_ugc_get_subscribed_items", F_SteamUGCSubscribedItems, 1},
    {"steam_ugc_get_item_install_info", F_SteamUGCNumber<PublishedFileId_t, SteamUGC_InstallInfo>, 2},
    {"steam_ugc_get_item_update_info", F_SteamUGCNumber<PublishedFileId_t, SteamUGC_UpdateInfo>, 2},
    {"steam_ugc_request_item_details", F_SteamUGCNumber<PublishedFileId_t, SteamQueryDetails>, 2},
    {"steam_ugc_create_query_user", F_SteamQueryUser, 4},
    {"steam_ugc_create_query_user_ex", F_SteamQueryUserEx, 7},
    {"steam_ugc_create_query_all", F_SteamQueryAll, 3},
    {"steam_ugc_create_query_all_ex", F_SteamQueryAllEx, 5},
    {"steam_ugc_query_set_cloud_filename_filter", F_SteamQueryText<Setter::CloudFileNameFilter>, 2},
    {"steam_ugc_query_set_match_any_tag", F_SteamQueryNumber<Setter::MatchAnyTag>, 2},
    {"steam_ugc_query_set_search_text", F_SteamQueryText<Setter::SearchText>, 2},
    {"steam_ugc_query_set_ranked_by_trend_days", F_SteamQueryNumber<Setter::RankedByTrendDays>, 2},
    {"steam_ugc_query_add_required_tag", F_SteamQueryText<Setter::RequiredTag>, 2},
    {"steam_ugc_query_add_excluded_tag", F_SteamQueryText<Setter::ExcludedTag>, 2},
    {"steam_ugc_query_set_return_long_description", F_SteamQueryNumber<Setter::ReturnLongDescription>, 2},
    {"steam_ugc_query_set_return_total_only", F_SteamQueryNumber<Setter::ReturnTotalOnly>, 2},
    {"steam_ugc_query_set_allow_cached_response", F_SteamQueryNumber<Setter::AllowCachedResponse>, 2},
    {"steam_ugc_send_query", F_SteamQuerySend, 1},
};
// Stops the build when a row is added or lost by accident; a deliberate change has to update the
// number.
static_assert(std::size(kRows) == 82, "the registrar's table has 82 rows");

}  // namespace

void InitSteamFunctions() {
  // The rows are added whatever the outcome of the start, so scripts find the functions even
  // without Steam and get the values for Steam being off.
  Steam_Init();
  Function_AddRows(kRows);
}
