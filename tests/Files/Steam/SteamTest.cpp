// Steam's start-up over the loader and the test double, and the steam_* built-ins while Steam is
// off.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <json-c/json.h>
#include <cstdint>
#include <cstdio>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Buffer/Buffer_Manager.h"
#include "Files/Buffer/IBuffer.h"
#include "Files/Code/Array.h"
#include "Files/Code/Function.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Pellux_Functions.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Run/WorldServices.h"
#include "Files/Steam/Steam.h"
#include "Files/Support/DataStructuresHandles.h"
#include "Files/Support/DataStructuresList.h"
#include "Files/Support/DataStructuresMap.h"
#include "Support/BuiltinCall.h"
#include "Support/LogCapture.h"
#include "Support/RuntimeErrorCapture.h"
#include "host/steam/FakeSteamControl.h"
#include "host/steam/SteamApi.h"
#include "host/steam/SteamLoader.h"

namespace {

namespace fs = std::filesystem;

// A temporary program folder, the double chosen as the library, and the double's control.
class SteamStartTest : public testing::Test {
 protected:
  // The process id in the folder name keeps test processes that run side by side out of each
  // other's steam_appid.txt. The order matters for the last call: UseLibrary also puts the control
  // record back to its defaults, so a test makes its own settings after this has run.
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("steam_test_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    Steam_SetProgramFolder(m_folder.c_str());
    // A failed load outlasts the start that met it, within the process. Without this a test that
    // follows a failing one would get "Steam already initialised" from its first start.
    Steam_ForgetFailure();
    UseLibrary(FAKE_STEAM_API);
  }
  // Steam stops first, while the double is still open here, so the calls made during the shutdown
  // still reach a loaded library. The program folder and the library path are process-wide
  // settings and are put back for whichever test comes next; the folder on disk goes last.
  void TearDown() override {
    Steam_Shutdown();
    Steam_ForgetFailure();
    Steam_SetProgramFolder(nullptr);
    Steam_SetLibraryPath("");
    // m_control points into the library opened here, so it must not be read once this handle is
    // closed. The null check covers a SetUp that stopped before the library was opened.
    if (m_double) dlclose(m_double);
    fs::remove_all(m_folder);
  }
  // Chooses the library and opens it here too, so the test reads the same control record.
  void UseLibrary(const char* path) {
    // The path goes to the loader, while the handle below belongs to the test. The test's earlier
    // handle is closed before the new one replaces it; on the first call there is none yet.
    Steam_SetLibraryPath(path);
    if (m_double) dlclose(m_double);
    // dlopen counts its users: opening a path that is already loaded gives the same library again,
    // not a second copy. That is how the settings written here are seen by the calls the runner
    // makes. RTLD_LOCAL keeps the double's symbols out of the lookup of other libraries.
    m_double = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    // A fatal assertion returns from this helper alone. When it fails under SetUp, googletest
    // skips the test's body, so no test runs with m_control still null.
    ASSERT_NE(m_double, nullptr) << dlerror();
    auto entry = reinterpret_cast<FakeSteam_ControlEntry>(dlsym(m_double, "FakeSteam_Control"));
    ASSERT_NE(entry, nullptr);
    // The record lives inside the double and can keep its values for as long as the library stays
    // loaded, so it is overwritten with a fresh one. Recorded calls and settings from before do
    // not carry over.
    m_control = entry();
    *m_control = FakeSteamControl{};
  }
  // Joins without a separator, as the runner's lines carry their own line ends. A line logged
  // without one therefore runs into the next in the expected text, as "g_bSteamInitialised being
  // set to true" does before "Steam_Init".
  std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& line : lines) all += line;
    return all;
  }
  std::string AppIdFile() {
    std::ifstream in(m_folder / "steam_appid.txt", std::ios::binary);
    if (!in) return "<none>";
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  fs::path m_folder;
  // The test's own handle on the double, apart from the one the loader opens; null until
  // UseLibrary has run.
  void* m_double = nullptr;
  // Borrowed from the library behind m_double and valid while that handle is open; UseLibrary
  // fetches it anew.
  FakeSteamControl* m_control = nullptr;
};

// The log recorder and the captured standard error cover both places a message could go. The tick
// and the shutdown belong to the check: with nothing started they too must stay silent and make no
// call.
TEST_F(SteamStartTest, AppIdZeroLeavesSteamOffWithoutAWord) {
  ConsoleRecorder log;
  testing::internal::CaptureStderr();
  Steam_InitForAppId(0);
  Steam_Tick();
  Steam_Shutdown();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(log.RunnerLines().empty()) << Lines(log.RunnerLines());
  EXPECT_TRUE(m_control->calls.empty());
  EXPECT_EQ(AppIdFile(), "<none>");
  EXPECT_FALSE(Steam_Initialised());
}

TEST_F(SteamStartTest, MissingLibraryLogsItsLinesOnceAndTheFailureLasts) {
  UseLibrary(FAKE_STEAM_API);
  // The test folder is freshly made and holds no such file, so the load fails with ENOENT, which
  // is 2 on Linux. UseLibrary ran before this, so m_control still points at a real record whose
  // call list can be checked.
  Steam_SetLibraryPath((m_folder / "no_such_library.so").c_str());
  ConsoleRecorder log;
  Steam_InitForAppId(480);
  // The failure line carries the code alone; the reason follows twice.
  EXPECT_EQ(Lines(log.RunnerLines()), "steamfile:" + (m_folder / "steam_appid.txt").string() +
                                          "\n"
                                          "Steam_Init\n"
                                          "ERROR: Failed to load steam_api.dll error " +
                                          std::to_string(ENOENT) +
                                          "\n"
                                          "Failed LoadSteamLib() call: Error loading steam_api.dll\n"
                                          "SteamInit failed: Error loading steam_api.dll\n");
  // The id file is written before the library is loaded, as the order of the log lines shows, so
  // it is there even though the start failed.
  EXPECT_EQ(AppIdFile(), "480");
  EXPECT_FALSE(Steam_Initialised());

  // The failure lasts: a second start only says so, even with the library now there.
  log.Clear();
  // This chooses the double again and clears its record, so the empty call list further down
  // speaks for the second start alone: it gave up before it reached the library.
  UseLibrary(FAKE_STEAM_API);
  Steam_InitForAppId(480);
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\n");
  EXPECT_TRUE(m_control->calls.empty());
}

TEST_F(SteamStartTest, MissingEntryPointNamesItAndUnloads) {
  UseLibrary(FAKE_STEAM_API_LACKING);
  ConsoleRecorder log;
  // The sign is dropped for the log, where -480 shows as 480. The "steamfile:" line of a positive
  // id is absent here, matching the file that is not written.
  Steam_InitForAppId(-480);
  EXPECT_EQ(Lines(log.RunnerLines()),
            "Steam being initialised with appId 480\n"
            "Steam_Init\n"
            "ERROR: Failed to find function SteamAPI_RegisterCallResult error " +
                std::to_string(ENOENT) +
                "\n"
                "Failed LoadSteamLib() call: Failed to find steam api functions\n"
                "SteamInit failed: Failed to find steam api functions\n");
  EXPECT_EQ(AppIdFile(), "<none>");  // a negative id writes no file
  // The entry points are looked up before one of them is called, so a library that lacks one sees
  // no call at all, not even SteamAPI_InitSafe.
  EXPECT_TRUE(m_control->calls.empty());
}

TEST_F(SteamStartTest, RefusedInitSafeGivesItsReason) {
  m_control->initSafeResult = false;
  ConsoleRecorder log;
  Steam_InitForAppId(480);
  EXPECT_EQ(Lines(log.RunnerLines()),
            "steamfile:" + (m_folder / "steam_appid.txt").string() +
                "\n"
                "Steam_Init\n"
                "Steam - SteamAPI_InitSafe\n"
                "SteamAPI_InitSafe() failed\n"
                "Steam_Init\n"
                "SteamInit failed: Steam must be running to play this game (SteamAPI_InitSafe() failed)\n");
  // A refusal ends the start at once: no client is fetched, no callback is registered, and
  // SteamAPI_Shutdown is not called for a library that did not start.
  EXPECT_EQ(m_control->calls, std::vector<std::string>{"SteamAPI_InitSafe"});
  EXPECT_FALSE(Steam_Initialised());
}

// A start: the interfaces fetched in order with the user and pipe handles up to the first null
// one, the client's warnings in the runner log, the modules' lines in order; a second start only
// says it is started; the tick runs the callbacks; a shutdown then a start starts Steam anew.
TEST_F(SteamStartTest, StartTickShutdownAndStartAgain) {
  // The interfaces are counted from 0. With 2, the user and friends interfaces are given and the
  // third one asked for, the utilities, comes back null; it is therefore the last
  // GetISteamGenericInterface in the call list below.
  m_control->firstNullInterface = 2;
  ConsoleRecorder log;
  Steam_InitForAppId(480);
  const std::string folder = m_folder.string();
  // The modules log their start although the fetch stopped early, and the start still counts as a
  // success. The user id 4660 is 0x1234, the account number the double reports. One line has no
  // line end of its own, so "Steam_Init" follows it directly.
  EXPECT_EQ(Lines(log.RunnerLines()), "steamfile:" + folder +
                                          "/steam_appid.txt\n"
                                          "Steam_Init\n"
                                          "Steam - SteamAPI_InitSafe\n"
                                          "Steam - SteamClient()->SetWarningMessageHook()\n"
                                          "fake client warning\n"
                                          "Steam - Steam_UserStats_Init()\n"
                                          "Steam - Steam_RemoteStorage_Init()\n"
                                          "Steam - Steam_Screenshots_Init()\n"
                                          "Steam - Steam_Friends_Init()\n"
                                          "Steam - Steam_UGC_Init()\n"
                                          "Logged in steam user id 4660\n"
                                          "SteamUGC is NULL, stopping init\n"
                                          "g_bSteamInitialised being set to true"
                                          "Steam_Init\n"
                                          "LoadSteamLib and _steamInit both ok\n");
  EXPECT_EQ(AppIdFile(), "480");
  EXPECT_TRUE(Steam_Initialised());
  // The order is part of the check. The handles are asked for before the interfaces, since both go
  // into each fetch as "1 2", and the warning hook is set before the callbacks are registered.
  // Those come to eight even though their interfaces were not fetched.
  EXPECT_EQ(m_control->calls, (std::vector<std::string>{
                                  "SteamAPI_InitSafe",
                                  "SteamClient",
                                  "SteamAPI_GetHSteamUser",
                                  "SteamAPI_GetHSteamPipe",
                                  "GetISteamGenericInterface 1 2 SteamUser018",
                                  "GetISteamGenericInterface 1 2 SteamFriends015",
                                  "GetISteamGenericInterface 1 2 SteamUtils007",
                                  "SetWarningMessageHook",
                                  "SteamAPI_RegisterCallback 1102",
                                  "SteamAPI_RegisterCallback 1103",
                                  "SteamAPI_RegisterCallback 1101",
                                  "SteamAPI_RegisterCallback 2302",
                                  "SteamAPI_RegisterCallback 331",
                                  "SteamAPI_RegisterCallback 1321",
                                  "SteamAPI_RegisterCallback 1322",
                                  "SteamAPI_RegisterCallback 3405",
                                  "BLoggedOn",
                                  "GetSteamID",
                              }));

  // Started, "steam_initialised" answers 1; a row whose interface the fetch stopped before
  // answers as a failed call, without calling.
  int id = -1;
  // The table of built-ins belongs to the process and not to a test, so the rows are added when an
  // earlier test has not done so already.
  if (!Code_Function_Find("steam_initialised", &id)) InitSteamFunctions();
  EXPECT_EQ(builtin_test::R("steam_initialised", {}), 1.0);
  EXPECT_EQ(builtin_test::R("steam_is_cloud_enabled_for_app", {}), 0.0);

  log.Clear();
  // From here the record holds what follows the first start, so the comparison with the stop list
  // also proves that the refused second start made no library call.
  m_control->calls.clear();
  Steam_InitForAppId(480);
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\n");
  Steam_Tick();
  Steam_Shutdown();
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\nSteam_Shutdown\n");
  // The eight callbacks of the modules go before the library stops.
  std::vector<std::string> stop(10, "SteamAPI_UnregisterCallback");
  // The ten entries are one tick, eight unregistrations and one library shutdown: the first and
  // the last of the filled list are replaced, which leaves 10 - 2 = 8 in between.
  stop.front() = "SteamAPI_RunCallbacks";
  stop.back() = "SteamAPI_Shutdown";
  EXPECT_EQ(m_control->calls, stop);
  EXPECT_FALSE(Steam_Initialised());
  Steam_Tick();  // stopped: no call

  // A restarted runner starts it anew; with no client nothing is fetched.
  m_control->calls.clear();
  m_control->nullClient = true;
  Steam_InitForAppId(480);
  EXPECT_TRUE(Steam_Initialised());
  // CallsOf also picks calls whose names go on past the text it is given: "SteamAPI_Init" finds
  // "SteamAPI_InitSafe". One entry here shows that the library was started once more after the
  // shutdown.
  EXPECT_EQ(m_control->CallsOf("SteamAPI_Init"), std::vector<std::string>{"SteamAPI_InitSafe"});
  EXPECT_EQ(m_control->CallsOf("SteamClient"), std::vector<std::string>{"SteamClient"});
  EXPECT_TRUE(m_control->CallsOf("GetISteamGenericInterface").empty());
  // The callbacks do not depend on the client: all eight are registered again, though no interface
  // could be fetched.
  EXPECT_EQ(m_control->CallsOf("SteamAPI_RegisterCallback").size(), 8u);
}

// Every steam_* row answers its not-initialised value while Steam is off, reading no argument;
// only the overlay's first row reads its index and so reports a wrong kind.
TEST(SteamBuiltinsOffTest, EachRowAnswersItsNotInitialisedValue) {
  int id = -1;
  if (!Code_Function_Find("steam_initialised", &id)) InitSteamFunctions();
  // The four lists hold the rows with an answer of their own. A row found in none of them has to
  // answer the real number -1, so a new built-in with another answer must be entered here.
  const std::vector<std::string> emptyText = {"steam_get_persona_name", "steam_file_read",
                                              "steam_current_game_language", "steam_available_languages"};
  const std::vector<std::string> zero = {"steam_initialised", "steam_activate_overlay_browser",
                                         "steam_activate_overlay_user", "steam_activate_overlay_store",
                                         "steam_get_user_persona_name"};
  const std::vector<std::string> minusOne64 = {"steam_get_user_steam_id", "steam_ugc_create_query_user",
                                               "steam_ugc_create_query_user_ex", "steam_ugc_create_query_all",
                                               "steam_ugc_create_query_all_ex"};
  const std::vector<std::string> undefined = {"steam_reset_all_stats", "steam_reset_all_stats_achievements",
                                              "steam_ugc_start_item_update"};
  auto in = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  // Argument errors are gathered here instead of being judged one at a time. The loop can then
  // pass wrong kinds to the rows and check once, after it, that nothing was reported.
  RuntimeErrorCapture errors;
  testing::internal::CaptureStderr();
  int rows = 0;
  // The walk goes over the registered table and not over a list of names, so a newly added steam_
  // row is tested without a change to the loop.
  for (int index = 0; index < Code_Function_Count(); ++index) {
    const char* name = nullptr;
    BuiltinFunctionBody body = nullptr;
    int argc = 0;
    Code_Function_GetInfo(index, &name, &body, &argc);
    if (!name) continue;
    const std::string row = name;
    // rfind with position 0 can match at the very start alone, which makes this a prefix test;
    // rows of other families are passed over.
    if (row.rfind("steam_", 0) != 0) continue;
    ++rows;
    SCOPED_TRACE(row);
    // Arguments of a kind no row accepts: a row that read one would report it.
    const builtin_test::CValue result = row == "steam_activate_overlay"
                                            ? builtin_test::Call(name, {1})
                                            : builtin_test::Call(name, {"x", "x", "x", "x", "x", "x", "x"});
    // The kind is asserted before the value is read, since the text, the 64-bit integer and the
    // real are each meaningful for their own kind. A wrong kind ends the test, and the trace set
    // above names the row.
    if (in(emptyText, row)) {
      ASSERT_EQ(result.Kind(), uint32_t(VALUE_STRING));
      EXPECT_EQ(result.Text(), "");
    } else if (in(minusOne64, row)) {
      ASSERT_EQ(result.Kind(), uint32_t(VALUE_INT64));
      EXPECT_EQ(result.v.i64, -1);
    } else if (in(undefined, row)) {
      EXPECT_EQ(result.Kind(), uint32_t(VALUE_UNDEFINED));
    } else {
      ASSERT_EQ(result.Kind(), uint32_t(VALUE_REAL));
      // Rows in the zero list answer 0; what is left after the four lists answers -1.
      EXPECT_EQ(result.Real(), in(zero, row) ? 0.0 : -1.0);
    }
  }
  // Without this count the loop would pass on an empty table. It also makes adding or removing a
  // steam_ row a deliberate change, as the number must follow.
  EXPECT_EQ(rows, 82);
  EXPECT_EQ(errors.All(), "");
  // The wrong kind goes in after errors.All() was found empty, so the error read below comes from
  // this call. Arguments are numbered from 1 in the message.
  builtin_test::CValue undefinedIndex = builtin_test::CValue::OfKind(VALUE_UNDEFINED);
  builtin_test::Call("steam_activate_overlay", {undefinedIndex});
  EXPECT_NE(errors.Last().find("steam_activate_overlay argument 1 incorrect type"), std::string::npos) << errors.All();
  // Nothing is said on standard error: Steam off is not a missing subsystem.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// Steam started over the double for application 480, its built-ins registered; the statistics
// arrive in the first step unless a test holds them back.
class SteamServiceTest : public SteamStartTest {
 protected:
  // The base comes first, as it chooses the library and clears the control record. Steam itself is
  // not started here: a test first sets up boards, files or results and then calls Start. Requests
  // left by an earlier test are dropped, or their events would turn up in Deliver.
  void SetUp() override {
    SteamStartTest::SetUp();
    int id = -1;
    if (!Code_Function_Find("steam_initialised", &id)) InitSteamFunctions();
    Async_ForgetRequests();
  }
  // Pending requests go before the base stops Steam and closes the library.
  void TearDown() override {
    Async_ForgetRequests();
    SteamStartTest::TearDown();
  }
  // Starts Steam and runs its first step, where the statistics arrive (unless held back).
  void Start() {
    // Settings that steer the start or the first tick, such as statsReceivedResult and
    // firstNullInterface, must be made before Start is called. Boards and cloud files can also be
    // changed later, since the double reads them when it is asked.
    Steam_InitForAppId(480);
    ASSERT_TRUE(Steam_Initialised());
    Steam_Tick();
    // Drops the calls of the start and of the first tick, so a test's call lists and counts begin
    // with its own.
    m_control->calls.clear();
  }
  // One step's Steam poll.
  void Step() { Steam_Tick(); }

  // Every event the next asynchronous pass delivers, its map's pairs as text (64-bit integers
  // with an "i64:" mark).
  using Event = std::map<std::string, std::string>;
  // The pairs are copied as text inside the callback, where Async_LoadMap names the map of the
  // event being delivered, so the result does not depend on that map afterwards. The event's
  // number joins the pairs under "#event". An empty vector means that nothing was ready.
  std::vector<Event> Deliver() {
    std::vector<Event> events;
    Async_ProcessRequests([&](int32_t number) {
      Event pairs;
      pairs["#event"] = std::to_string(number);
      DsMap_Get(Async_LoadMap())->ForEach([&](const DsMapPair& pair) { pairs[Text(pair.key)] = Text(pair.value); });
      events.push_back(pairs);
    });
    return events;
  }
  // Turns a value into text that still shows its kind where it matters: a real 1 gives "1" and a
  // 64-bit 1 gives "i64:1", so a test notices when an id arrives as the wrong one. Other kinds
  // become "kind:" and their number; a string without text gives "".
  static std::string Text(const ScriptValue& value) {
    if (value.kind == VALUE_STRING) {
      const char* text = ScriptValue_GetStringText(&value);
      return text ? text : "";
    }
    if (value.kind == VALUE_INT64) return "i64:" + std::to_string(value.i64);
    if (value.kind != VALUE_REAL) return "kind:" + std::to_string(value.kind);
    // 17 significant digits bring a double back unchanged, which the download test needs when it
    // turns an id's text into a number again. Whole numbers stay short: 69 gives "69". The longest
    // such text has 24 characters, so 32 are enough.
    char real[32];
    std::snprintf(real, sizeof real, "%.17g", value.real);
    return real;
  }
};

// ---- Statistics and achievements ----

TEST_F(SteamServiceTest, BeforeTheStatisticsArriveEveryOperationAnswersZero) {
  // A result of 0 holds the arrival back. It has to be set before Start, whose first tick would
  // otherwise bring the statistics.
  m_control->statsReceivedResult = 0;
  Start();
  // The double does hold this achievement and the statistic below, so an operation that reached it
  // would answer 1 or 5. A 0 therefore comes from the gate in front of the library and not from
  // missing data.
  m_control->achievements["ACH"] = true;
  m_control->intStats["kills"] = 5;
  using builtin_test::R;
  const std::pair<const char*, double> answers[] = {
      {"set achievement", R("steam_set_achievement", {"ACH"})},
      {"get achievement", R("steam_get_achievement", {"ACH"})},
      {"clear achievement", R("steam_clear_achievement", {"ACH"})},
      {"set int", R("steam_set_stat_int", {"kills", 3})},
      {"set float", R("steam_set_stat_float", {"f", 3})},
      {"set average rate", R("steam_set_stat_avg_rate", {"r", 2.0, 4.0})},
      {"get int", R("steam_get_stat_int", {"kills"})},
      {"get float", R("steam_get_stat_float", {"f"})},
      {"get average rate", R("steam_get_stat_avg_rate", {"r"})},
      {"ready", R("steam_stats_ready", {})},
  };
  for (const auto& [what, answer] : answers) EXPECT_EQ(answer, 0.0) << what;
  EXPECT_EQ(builtin_test::Call("steam_reset_all_stats", {}).Kind(), uint32_t(VALUE_UNDEFINED));
  // The step would send a store request if one of the refused changes had been marked as pending,
  // so the call lists are checked after it.
  Step();
  EXPECT_TRUE(m_control->CallsOf("Set").empty());
  EXPECT_TRUE(m_control->CallsOf("Get").empty());
  EXPECT_TRUE(m_control->CallsOf("StoreStats").empty());
  EXPECT_TRUE(m_control->CallsOf("ResetAllStats").empty());
}

// Records for another application change nothing: a game id differing in its low 32 bits, or
// with high bits set; a failed result logs its code and leaves the statistics away.
TEST_F(SteamServiceTest, OnlyOurGamesReceivedStatisticsCount) {
  m_control->statsReceivedResult = 0;
  Start();
  ConsoleRecorder log;
  m_control->Post(UserStatsReceived_t{481, 1, 0});
  // This id is 4294967776, whose low 32 bits are again 480. It is turned away only if the whole
  // 64-bit id is compared.
  m_control->Post(UserStatsReceived_t{(uint64_t{1} << 32) | 480, 1, 0});
  // The right game, but result 2 instead of 1: this one is logged and leaves steam_stats_ready at
  // 0. The records for other games give no line at all.
  m_control->Post(UserStatsReceived_t{480, 2, 0});
  m_control->Post(UserStatsStored_t{481, 1});
  Step();
  EXPECT_EQ(builtin_test::R("steam_stats_ready", {}), 0.0);
  EXPECT_EQ(Lines(log.RunnerLines()), "RequestStats - failed: 2\n");
  m_control->Post(UserStatsReceived_t{480, 1, 0});
  // The three store results take three paths: 8 means that some values failed validation, 1 is
  // success, and 3 stands for any other code, which gives the general error line. The lines come
  // in the order of posting.
  m_control->Post(UserStatsStored_t{480, 8});
  m_control->Post(UserStatsStored_t{480, 1});
  m_control->Post(UserStatsStored_t{480, 3});
  Step();
  EXPECT_EQ(builtin_test::R("steam_stats_ready", {}), 1.0);
  // The recorder was not cleared, so the failure line of the first step still heads the text.
  EXPECT_EQ(Lines(log.RunnerLines()),
            "RequestStats - failed: 2\n"
            "Received stats and achievements from Steam\n"
            "StoreStats - some failed to validate\n"
            "StoreStats - success\n"
            "Error storing stats\n");
}

TEST_F(SteamServiceTest, ChangesAreStoredOnceInTheNextStepAndARefusalIsRetried) {
  Start();
  Step();  // the statistics arrive
  ASSERT_EQ(builtin_test::R("steam_stats_ready", {}), 1.0);
  ConsoleRecorder log;
  EXPECT_EQ(builtin_test::R("steam_set_achievement", {"ACH_WIN"}), 1.0);
  // Two changes in one step lead to one request: a pending store is a mark and not a count.
  // Nothing is sent from within the built-in itself; the request waits for the step.
  EXPECT_EQ(builtin_test::R("steam_set_achievement", {"ACH_WIN"}), 1.0);
  EXPECT_TRUE(m_control->CallsOf("StoreStats").empty());
  Step();
  EXPECT_EQ(m_control->CallsOf("StoreStats").size(), 1u);
  Step();
  EXPECT_EQ(m_control->CallsOf("StoreStats").size(), 1u);
  EXPECT_EQ(Lines(log.RunnerLines()), "StoreStats called\n");

  // Refused twice, then taken: three requests in three steps, then none.
  m_control->storeAnswers = {false, false};
  // The counts below add up over the whole test. One store has been made; this change brings two
  // refused requests and one that is taken, so 1 + 3 = 4, and the fourth step adds none.
  EXPECT_EQ(builtin_test::R("steam_set_stat_int", {"kills", 7}), 1.0);
  for (int step = 0; step < 4; ++step) Step();
  EXPECT_EQ(m_control->CallsOf("StoreStats").size(), 4u);

  // A reset marks a store pending too, and answers undefined.
  EXPECT_EQ(builtin_test::Call("steam_reset_all_stats_achievements", {}).Kind(), uint32_t(VALUE_UNDEFINED));
  Step();
  EXPECT_EQ(m_control->CallsOf("ResetAllStats"), std::vector<std::string>{"ResetAllStats 1"});
  // The reset adds one store to the four before it.
  EXPECT_EQ(m_control->CallsOf("StoreStats").size(), 5u);
}

TEST_F(SteamServiceTest, StatisticsAndAchievementsReadAndWrite) {
  Start();
  Step();
  m_control->intStats["kills"] = 12;
  m_control->floatStats["speed"] = 1.5f;
  m_control->achievements["ACH_A"] = true;
  // The double refuses calls that name BROKEN, which gives the last six rows of the table their 0.
  m_control->failing = {"BROKEN"};
  // The float setter reads an integer: 2.75 stores 2.
  EXPECT_EQ(builtin_test::R("steam_set_stat_float", {"dist", 2.75}), 1.0);
  EXPECT_EQ(m_control->floatStats["dist"], 2.0f);
  EXPECT_EQ(builtin_test::R("steam_set_stat_avg_rate", {"rate", 3.0, 1.5}), 1.0);
  EXPECT_EQ(m_control->CallsOf("UpdateAvgRateStat"), std::vector<std::string>{"UpdateAvgRateStat rate 3 1.5"});
  using builtin_test::R;
  // In order: each row's answer, then what it should be.
  const std::pair<double, double> answers[] = {
      {R("steam_get_stat_int", {"kills"}), 12},
      {R("steam_get_stat_float", {"speed"}), 1.5},
      {R("steam_get_stat_avg_rate", {"speed"}), 1.5},
      {R("steam_get_achievement", {"ACH_A"}), 1},
      {R("steam_get_achievement", {"ACH_B"}), 0},
      {R("steam_clear_achievement", {"ACH_A"}), 1},
      {R("steam_get_achievement", {"ACH_A"}), 0},
      {R("steam_set_stat_int", {"kills", 13}), 1},
      {R("steam_get_stat_int", {"kills"}), 13},
      // Calls the library refuses answer 0.
      {R("steam_get_stat_int", {"BROKEN"}), 0},
      {R("steam_get_stat_float", {"BROKEN"}), 0},
      {R("steam_set_stat_int", {"BROKEN", 1}), 0},
      {R("steam_set_achievement", {"BROKEN"}), 0},
      {R("steam_get_achievement", {"BROKEN"}), 0},
      {R("steam_clear_achievement", {"BROKEN"}), 0},
  };
  // The calls were already made while the table was built, and a braced list is evaluated from
  // left to right. That order carries meaning: ACH_A reads 1, is cleared, then reads 0, and
  // "kills" reads 12 before it is set to 13. Moving a row changes the answers.
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i].first, answers[i].second) << "case " << i;
}

// ---- Leaderboards ----

TEST_F(SteamServiceTest, TwoUploadsToAnUnknownBoardFindItOnceAndGoNewestFirst) {
  // An empty board is enough for the double to find the name; a name it does not hold ends in
  // "Failed to find leaderboard".
  m_control->boards["Best"] = {};
  Start();
  ConsoleRecorder log;
  EXPECT_EQ(builtin_test::R("steam_upload_score", {"Best", 10}), 1.0);
  EXPECT_EQ(builtin_test::R("steam_upload_score_ext", {"Best", 20, 1}), 2.0);  // queued: the force is not kept
  // The find goes out with the first upload, before a step has run. The second upload joins the
  // same wait instead of asking again.
  EXPECT_EQ(m_control->CallsOf("Find"), std::vector<std::string>{"FindLeaderboard Best"});
  Step();  // found: both sent
  // The numbers are the board's handle, the method, the score and the count of detail words. The
  // words would follow the last space, which is why the text ends in one when there are none. Both
  // queued uploads go with method 1, although the second asked for force.
  EXPECT_EQ(m_control->CallsOf("Upload"),
            (std::vector<std::string>{"UploadLeaderboardScore 1 1 20 0 ", "UploadLeaderboardScore 1 1 10 0 "}));
  Step();  // their results
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 2u);
  // post_id is the number the built-in answered: the upload of 20 answered 2 and is sent first, so
  // its event leads. A script matches results by this id and not by their order.
  EXPECT_EQ(events[0], (Event{{"#event", "69"},
                              {"event_type", "leaderboard_upload"},
                              {"lb_name", "Best"},
                              {"success", "1"},
                              {"updated", "1"},
                              {"post_id", "2"},
                              {"score", "20"}}));
  EXPECT_EQ(events[1].at("post_id"), "1");
  EXPECT_EQ(Lines(log.RunnerLines()),
            "found leaderboard: Best\n"
            "Sending queued LB post: Best, 20 \n"
            "Sending queued LB post: Best, 10 \n"
            "uploaded score 20 to lb Best - score was updated\n"
            "uploaded score 10 to lb Best - score was updated\n");

  // The board is known now: no second find, and the force flag gives method 2.
  m_control->uploadSuccess = false;
  EXPECT_EQ(builtin_test::R("steam_upload_score_ext", {"Best", 30, 1}), 3.0);
  EXPECT_EQ(m_control->CallsOf("Find").size(), 1u);
  EXPECT_EQ(m_control->CallsOf("Upload").back(), "UploadLeaderboardScore 1 2 30 0 ");
  // One step is enough this time: the upload left at once with the known handle, so its result is
  // the only thing still to come.
  Step();
  const std::vector<Event> failed = Deliver();
  ASSERT_EQ(failed.size(), 1u);
  // An upload that Steam turns down still ends in an event, so a script waiting for post_id 3 gets
  // its answer.
  EXPECT_EQ(failed[0].at("success"), "0");
  EXPECT_EQ(failed[0].at("updated"), "0");
}

// A buffer's bytes up to its position go as detail words: 300 bytes are cut to 64 words with a
// line; 5 bytes give 2 words whose last 3 bytes are zero; a missing buffer sends none.
TEST_F(SteamServiceTest, UploadedBuffersBecomeDetailWords) {
  m_control->boards["Best"] = {};
  Start();
  const int32_t buffer = Buffer_Create(512, 1, 1);
  IBuffer* bytes = Buffer_Get(buffer);
  ASSERT_NE(bytes, nullptr);
  // Byte i holds i + 1, which makes the byte order visible. The first four bytes 1, 2, 3, 4 form
  // 0x04030201 = 67305985, and the next four form 0x08070605 = 134678021.
  for (int i = 0; i < 512; ++i) bytes->GetData()[i] = uint8_t(i + 1);
  ConsoleRecorder log;
  // The position and not the buffer's size of 512 decides how much is sent. 300 bytes exceed the
  // limit of 64 words of 4 bytes, which is 256.
  bytes->Seek(0, 300);
  builtin_test::R("steam_upload_score_buffer", {"Best", 1, buffer});
  // 5 bytes round up to two words, 67305985 and 5. The buffer holds 6, 7 and 8 right after the
  // position, so the plain 5 also proves that bytes past it are not taken in.
  bytes->Seek(0, 5);
  builtin_test::R("steam_upload_score_buffer_ext", {"Best", 2, buffer, 0});
  builtin_test::R("steam_upload_score_buffer", {"Best", 3, 999});
  Step();
  const std::vector<std::string> uploads = m_control->CallsOf("Upload");
  ASSERT_EQ(uploads.size(), 3u);
  // The queue empties newest first, so the last upload, score 3 with the missing buffer, is at
  // index 0. It is sent all the same, with no detail words.
  EXPECT_EQ(uploads[0], "UploadLeaderboardScore 1 1 3 0 ");
  EXPECT_EQ(uploads[1], "UploadLeaderboardScore 1 1 2 2 67305985,5");
  // Of the 64 words the first two are compared; the count in front of them shows the cut.
  EXPECT_EQ(uploads[2].rfind("UploadLeaderboardScore 1 1 1 64 67305985,134678021,", 0), 0u) << uploads[2];
  // The log is compared from its start alone, since lines about the board and the uploads follow
  // these two.
  EXPECT_EQ(Lines(log.RunnerLines())
                .rfind("steam_upload_score_buffer: requested upload of 300 bytes was truncated to max of 256 bytes\n"
                       "buffer index 999 does not exist - no data will be uploaded\n",
                       0),
            0u)
      << Lines(log.RunnerLines());
  // Buffers live in a table outside the fixture, so the test gives its own back.
  Buffer_Delete(buffer);
}

// The download's text, byte for byte: a name holding a quote, a backslash and a control
// character, an entry of 3 detail words (12 bytes, 16 base64 characters), and one without.
TEST_F(SteamServiceTest, DownloadedEntriesComeAsExactText) {
  FakeLeaderboard& board = m_control->boards["Best"];
  // An entry is the user's id, the rank, the score and the detail words. The words 1, 2, 3 are
  // encoded low byte first, 01 00 00 00 02 and so on, which gives "AQAAAAIAAAADAAAA". The second
  // entry has none, so its row carries no "data" key.
  board.entries = {{7, 1, 500, {1, 2, 3}}, {8, 2, 400, {}}};
  m_control->personas = {{7, "A\"b\\c\x01"}, {8, "Zed"}};
  m_control->boards["Empty"] = {};
  m_control->boards["Many"].entryCount = 250;
  Start();
  const double best = builtin_test::R("steam_download_scores", {"Best", 1, 10});
  const double empty = builtin_test::R("steam_download_scores_around_user", {"Empty", -5, 5});
  const double many = builtin_test::R("steam_download_friends_scores", {"Many"});
  EXPECT_EQ(m_control->CallsOf("Find").size(), 3u);
  Step();
  // Handles follow the order of the finds: Best 1, Empty 2, Many 3. The next number tells the
  // kinds of download apart, 0 for a range, 1 around the user and 2 for friends. The last two are
  // the range, with 0 0 where friends are asked for.
  EXPECT_EQ(m_control->CallsOf("Download"),
            (std::vector<std::string>{"DownloadLeaderboardEntries 1 0 1 10", "DownloadLeaderboardEntries 2 1 -5 5",
                                      "DownloadLeaderboardEntries 3 2 0 0"}));
  EXPECT_TRUE(Deliver().empty());  // the downloads wait for their results
  Step();
  // Events are looked up by request id, so the test does not depend on the order of delivery. The
  // size of 3 also shows that the three requests had different ids.
  std::map<double, Event> byId;
  for (const Event& event : Deliver()) byId[std::stod(event.at("id"))] = event;
  ASSERT_EQ(byId.size(), 3u);
  EXPECT_EQ(byId[best], (Event{{"#event", "69"},
                               {"id", Text(builtin_test::CValue(best).v)},
                               {"event_type", "leaderboard_download"},
                               {"status", "0"},
                               {"lb_name", "Best"},
                               {"num_entries", "2"},
                               {"entries",
                                "{\n\"entries\": [\n"
                                "{ \"name\":\"A\\\"b\\\\c\\u0001\" , \"score\":500 , \"rank\":1, "
                                "\"data\":\"AQAAAAIAAAADAAAA\" },\n"
                                "{ \"name\":\"Zed\" , \"score\":400 , \"rank\":2 }\n"
                                "]}"}}));
  // JSON that reads back to the names as they were.
  json_object* parsed = json_tokener_parse(byId[best].at("entries").c_str());
  ASSERT_NE(parsed, nullptr);
  json_object* entries = nullptr;
  json_object* name = nullptr;
  // The objects fetched here are borrowed from the parsed tree. They are not released one by one,
  // and the name is copied into a string before json_object_put frees the whole tree.
  ASSERT_TRUE(json_object_object_get_ex(parsed, "entries", &entries));
  ASSERT_TRUE(json_object_object_get_ex(json_object_array_get_idx(entries, 0), "name", &name));
  EXPECT_EQ(std::string(json_object_get_string(name)), "A\"b\\c\x01");
  json_object_put(parsed);
  EXPECT_EQ(byId[empty].at("entries"), "{\n\"entries\": [\n]}");
  EXPECT_EQ(byId[empty].at("num_entries"), "0");
  // The board holds 250 entries, yet 100 arrive; the count in the event and the number of rows in
  // the text must agree on that.
  EXPECT_EQ(byId[many].at("num_entries"), "100");
  const std::string& text = byId[many].at("entries");
  size_t names = 0;
  // Counts the rows by their opening text. The search goes on one character after each hit, or it
  // would find the same row forever.
  for (size_t at = text.find("{ \"name\""); at != std::string::npos; at = text.find("{ \"name\"", at + 1)) ++names;
  EXPECT_EQ(names, 100u);
}

// A board not found drops its queued upload without an event and ends its queued download with
// status -1; a find that fails on IO is asked again at each failed delivery; not logged on, the
// three operations say so and queue nothing.
TEST_F(SteamServiceTest, BoardsNotFoundOrUnreachable) {
  m_control->boards["Flaky"].find = FakeFind::IoFailure;
  Start();
  ConsoleRecorder log;
  // "Gone" is not set up in the double. The upload and the download below wait for the same find,
  // which is why its failure is logged once.
  builtin_test::R("steam_upload_score", {"Gone", 5});
  const double download = builtin_test::R("steam_download_scores", {"Gone", 1, 5});
  EXPECT_EQ(builtin_test::R("steam_create_leaderboard", {"Flaky", 1, 2}), 1.0);
  EXPECT_EQ(builtin_test::R("steam_create_leaderboard", {"Flaky", 1, 2}), 1.0);  // already asked
  Step();
  // The first step brings the failed find of "Flaky" and asks again; the second brings the answer
  // to that new request, which succeeds. Hence two calls with the same arguments, the sort and
  // display numbers being kept for the retry.
  Step();
  EXPECT_EQ(m_control->CallsOf("FindOrCreateLeaderboard"),
            (std::vector<std::string>{"FindOrCreateLeaderboard Flaky 1 2", "FindOrCreateLeaderboard Flaky 1 2"}));
  EXPECT_TRUE(m_control->CallsOf("Upload").empty());
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  // A download that cannot be made still answers its id. The name, the count and the entries are
  // all the number 0 here and not empty texts, so status has to be read first.
  EXPECT_EQ(events[0], (Event{{"#event", "69"},
                              {"id", Text(builtin_test::CValue(download).v)},
                              {"event_type", "leaderboard_download"},
                              {"status", "-1"},
                              {"lb_name", "0"},
                              {"num_entries", "0"},
                              {"entries", "0"}}));
  EXPECT_EQ(Lines(log.RunnerLines()),
            "Failed to find leaderboard \"Gone\"\n"
            "IO Error finding leaderboard \"Flaky\" - retrying\n"
            "found leaderboard: Flaky\n");

  log.Clear();
  m_control->calls.clear();
  // Steam keeps running while the user is logged off, so this shows that the log-on state is asked
  // for at the time of the operation and not remembered from the start.
  m_control->loggedOn = false;
  EXPECT_EQ(builtin_test::R("steam_create_leaderboard", {"X", 1, 1}), 0.0);
  EXPECT_EQ(builtin_test::R("steam_upload_score", {"X", 1}), -1.0);
  EXPECT_EQ(builtin_test::R("steam_download_scores", {"X", 1, 2}), -1.0);
  EXPECT_EQ(Lines(log.RunnerLines()),
            "Create leaderboard failed: must be logged on\n"
            "Upload score failed: must be logged on\n"
            "Download scores failed: must be logged on\n");
  EXPECT_TRUE(m_control->CallsOf("Find").empty());
}

// Names of 128 bytes or more are held cut to 127 bytes: two names alike in their first 127
// bytes are one board.
TEST_F(SteamServiceTest, LongBoardNamesAreCutTo127Bytes) {
  const std::string name(127, 'n');
  m_control->boards[name] = {};
  Start();
  // The two names are 131 and 132 bytes long and differ from byte 128 on. Cut to 127 they are the
  // same, so the second upload joins the first one's find and both are sent once the board is
  // known.
  builtin_test::R("steam_upload_score", {name + "tail", 1});
  builtin_test::R("steam_upload_score", {name + "other", 2});
  EXPECT_EQ(m_control->CallsOf("Find"), std::vector<std::string>{"FindLeaderboard " + name});
  Step();
  EXPECT_EQ(m_control->CallsOf("Upload").size(), 2u);
}

// ---- Cloud files and publishing ----

TEST_F(SteamServiceTest, CloudFilesWriteReadAndAnswer) {
  Start();
  ConsoleRecorder log;
  // A write forgets the file, writes it and marks it for every platform; a size beyond the text
  // is cut to the text.
  EXPECT_EQ(builtin_test::R("steam_file_write", {"save.txt", "hello", 99}), 1.0);
  // The exact list fixes the order of the three calls and shows the size passed on as 5, not 99.
  EXPECT_EQ(m_control->calls, (std::vector<std::string>{"FileForget save.txt", "FileWrite save.txt 5",
                                                        "SetSyncPlatforms save.txt ffffffff"}));
  m_control->cloud["empty.txt"] = "";
  // save.txt takes 5 of the 100 bytes, so 95 are free, and the 200-byte write in the last row does
  // not fit and answers 0.
  m_control->quotaTotal = 100;
  using builtin_test::R;
  const std::pair<double, double> answers[] = {
      {R("steam_file_exists", {"save.txt"}), 1},    {R("steam_file_exists", {"none"}), 0},
      {R("steam_file_persisted", {"save.txt"}), 1}, {R("steam_file_size", {"save.txt"}), 5},
      {R("steam_get_quota_total", {}), 100},        {R("steam_get_quota_free", {}), 95},
      {R("steam_is_cloud_enabled_for_app", {}), 1}, {R("steam_is_cloud_enabled_for_account", {}), 1},
      {R("steam_file_delete", {"none"}), 0},        {R("steam_file_write", {"big", std::string(200, 'x'), 200}), 0},
  };
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i].first, answers[i].second) << "case " << i;
  EXPECT_EQ(builtin_test::S("steam_file_read", {"save.txt"}), "hello");
  log.Clear();
  // An empty file and a missing one both read as "", so the answer alone cannot tell them apart;
  // the log line, absent here and present for "none", does.
  EXPECT_EQ(builtin_test::S("steam_file_read", {"empty.txt"}), "");
  EXPECT_EQ(Lines(log.RunnerLines()), "");
  EXPECT_EQ(builtin_test::S("steam_file_read", {"none"}), "");
  EXPECT_EQ(Lines(log.RunnerLines()), "File read failed: file does not exist\n");
  EXPECT_EQ(builtin_test::R("steam_file_delete", {"save.txt"}), 1.0);
}

TEST_F(SteamServiceTest, PublishingSharesThenPublishesOneAtATime) {
  m_control->cloud = {{"level.dat", "L"}, {"shot.png", "P"}};
  // The double answers the share of this file with error 5, while the share of level.dat succeeds.
  m_control->shareResults["shot.png"] = 5;
  Start();
  ConsoleRecorder log;
  EXPECT_EQ(builtin_test::R("steam_publish_workshop_file", {"level.dat", "shot.png", "T", "D"}), 1.0);
  // Refused because the first publish is still waiting for its shares. The state is released when
  // both results are in, even if one is a failure, as the next publish in this test shows.
  EXPECT_EQ(builtin_test::R("steam_publish_workshop_file", {"level.dat", "", "T", "D"}), 0.0);
  Step();  // one share failed: the other still counts down, and nothing is published
  EXPECT_EQ(m_control->CallsOf("FileShare"), (std::vector<std::string>{"FileShare level.dat", "FileShare shot.png"}));
  EXPECT_TRUE(m_control->CallsOf("PublishWorkshopFile").empty());
  EXPECT_EQ(Lines(log.RunnerLines()),
            "workshop publish - uploading to cloud...\n"
            "Workshop publish already in progress...\n"
            "File share success\n"
            "File share failed with error: 5\n");

  // Idle again: an empty preview shares only the file and publishes with the empty name.
  log.Clear();
  EXPECT_EQ(builtin_test::R("steam_publish_workshop_file", {"level.dat", "", "Title", "Text"}), 1.0);
  // This step brings the share's result and sends the publish request; the step after it brings
  // the publish result.
  Step();
  Step();
  // The two spaces after level.dat enclose the empty preview name. 480 is the application Steam
  // was started for.
  EXPECT_EQ(m_control->CallsOf("PublishWorkshopFile"),
            std::vector<std::string>{"PublishWorkshopFile level.dat  480 Title Text 0 no-tags 0"});
  EXPECT_EQ(Lines(log.RunnerLines()),
            "workshop publish - uploading to cloud...\n"
            "File share success\n"
            "workshop publish success\n");
  log.Clear();
  // A file that is not in the cloud is refused before a share is asked for, and the refusal does
  // not leave a publish in progress.
  EXPECT_EQ(builtin_test::R("steam_publish_workshop_file", {"missing", "", "T", "D"}), 0.0);
  EXPECT_EQ(builtin_test::R("steam_file_share", {"missing"}), 0.0);
  EXPECT_EQ(builtin_test::R("steam_file_share", {"level.dat"}), 1.0);
  EXPECT_EQ(Lines(log.RunnerLines()),
            "Write file \"missing\" to remote storage first\n"
            "File share failed: \"missing\" does not exist, must write first\n"
            "Uploading level.dat to cloud...\n");
}

// ---- Workshop items and queries ----

builtin_test::CValue Int64Value(int64_t number) {
  // The kind is set by hand because a plain number passed as an argument becomes a real, which
  // holds whole numbers exactly up to 2^53, while handles and file ids take the full 64 bits.
  builtin_test::CValue value;
  value.v.kind = VALUE_INT64;
  value.v.i64 = number;
  return value;
}

TEST_F(SteamServiceTest, ItemTagsTakeTheTextCellsOfTheFirstRow) {
  Start();
  builtin_test::CValue tags;
  builtin_test::CValue a("red"), number(3.0), b("blue");
  // Writing by index turns the empty value into an array. The number in cell 1 is passed over
  // without leaving a gap, so two tags, red and blue, go out for update 77.
  Variable_WriteIndexed(&tags.v, &a.v, 0);
  Variable_WriteIndexed(&tags.v, &number.v, 1);
  Variable_WriteIndexed(&tags.v, &b.v, 2);
  builtin_test::CValue update = Int64Value(77);
  EXPECT_EQ(builtin_test::R("steam_ugc_set_item_tags", {update, tags}), 1.0);
  EXPECT_EQ(m_control->CallsOf("SetItemTags"), std::vector<std::string>{"SetItemTags 77 2 red,blue"});
  builtin_test::CValue numbers;
  Variable_WriteIndexed(&numbers.v, &number.v, 0);
  // An array without a text cell, and below it a value that is no array, answer 0 without a
  // library call; the count at the end stays 1.
  EXPECT_EQ(builtin_test::R("steam_ugc_set_item_tags", {update, numbers}), 0.0);
  EXPECT_EQ(builtin_test::R("steam_ugc_set_item_tags", {update, 5}), 0.0);
  EXPECT_EQ(m_control->CallsOf("SetItemTags").size(), 1u);
}

// Installed items join the write whitelist: a legacy item's file gives its folder, a folder under
// an existing prefix is not added again, and a notification of another application does nothing.
TEST_F(SteamServiceTest, InstalledItemsJoinTheWriteWhitelist) {
  const std::string items = (m_folder / "items").string();
  // The second item's extra state bit 2 marks it as legacy. For such an item the double's path
  // names a file, and the whitelist takes the folder that holds it.
  m_control->items = {{11, 4, items + "/eleven", 10, true, 0, 0},
                      {12, 4 | 2, items + "/legacy/file.bin", 20, true, 0, 0}};
  // The recorder must be there before Start, as subscribed items are listed while Steam starts.
  ConsoleRecorder log;
  Start();
  // The files asked about do not exist; the check compares path prefixes and does not touch the
  // disk.
  EXPECT_TRUE(LoadSave_IsWhitelistedPrefix(WHITELIST_WRITE, (items + "/eleven/a.txt").c_str()));
  EXPECT_TRUE(LoadSave_IsWhitelistedPrefix(WHITELIST_WRITE, (items + "/legacy/other.txt").c_str()));
  const std::string started = Lines(log.RunnerLines());
  EXPECT_NE(started.find("Found 2 subscribed items\nAdding Workshop Item to whitelist: " + items +
                         "/eleven\nAdding Workshop Item to whitelist: " + items + "/legacy\n"),
            std::string::npos)
      << started;

  log.Clear();
  // Its folder lies under "/eleven", which is already whitelisted, so the install gives its one
  // log line and its event but no "Adding" line.
  m_control->items.push_back({13, 4, items + "/eleven/inner", 5, true, 0, 0});
  // Posted ahead of the real one: a notification that was not filtered by application would show
  // up as a second log line and a second event.
  m_control->Post(ItemInstalled_t{481, 14});
  m_control->Post(ItemInstalled_t{480, 13});
  Step();
  EXPECT_EQ(Lines(log.RunnerLines()), "SteamUGC - an item was installed (d)\n");
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0],
            (Event{{"#event", "69"}, {"event_type", "ugc_item_installed"}, {"published_file_id", "i64:13"}}));

  const int32_t map = DsMap_Create();
  builtin_test::CValue legacy = Int64Value(12);
  EXPECT_EQ(builtin_test::R("steam_ugc_get_item_install_info", {legacy, map}), 1.0);
  // The built-in hands back the path as the library gave it, here the file itself and not the
  // folder used for the whitelist.
  EXPECT_EQ(Text(DsMap_Get(map)->Find(builtin_test::CValue("folder").v)->value), items + "/legacy/file.bin");
  EXPECT_EQ(Text(DsMap_Get(map)->Find(builtin_test::CValue("legacy_item").v)->value), "1");
  EXPECT_EQ(Lines(log.RunnerLines()), "SteamUGC - an item was installed (d)\n");  // nothing added again
  // The map belongs to the test and sits in a table that outlives it.
  DsMap_Destroy(map);
}

// Downloads stay in the save area: an absolute name or one climbing out is refused without a
// call; a plain one goes after the save area's folder.
TEST_F(SteamServiceTest, DownloadsStayInTheSaveArea) {
  Start();
  ConsoleRecorder log;
  builtin_test::CValue content = Int64Value(555);
  // The names cover different ways out: an absolute path, a climb at the start, a climb after a
  // step down ("maps/../../x" goes down one and up two), and the backslash and drive forms of
  // Windows, which are refused on this platform too.
  for (const char* name : {"/etc/passwd", "../outside.bin", "maps/../../x", "..\\x", "C:\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(builtin_test::R("steam_ugc_download", {content, name}), -1.0);
  }
  EXPECT_TRUE(m_control->CallsOf("UGCDownload").empty());
  EXPECT_EQ(log.RunnerLines().size(), 5u);
  const double id = builtin_test::R("steam_ugc_download", {content, "maps/level.bin"});
  ASSERT_EQ(m_control->CallsOf("UGCDownload").size(), 1u);
  // The library gets the full path under the save area, while the event's dest_filename repeats
  // the name as the script gave it.
  EXPECT_EQ(m_control->CallsOf("UGCDownload")[0],
            "UGCDownloadToLocation 555 " + std::string(GetSavePrePend()) + "maps/level.bin 0");
  Step();
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{{"#event", "69"},
                              {"id", Text(builtin_test::CValue(id).v)},
                              {"event_type", "ugc_download"},
                              {"result", "1"},
                              {"original_filename", "ugc_file.bin"},
                              {"dest_filename", "maps/level.bin"},
                              {"ugc_handle", "i64:555"}}));
}

TEST_F(SteamServiceTest, QueryResultsListTheReadableItems) {
  SteamUGCDetails_t item{};
  item.m_eResult = 1;
  // The low 32 bits of a Steam id are the account number: 0x00ABCDEF here, which is 11259375. The
  // item's map carries both, the whole id as a 64-bit integer and the account number as a real.
  item.m_ulSteamIDOwner = 0x0110000100ABCDEFull;
  std::snprintf(item.m_rgchTitle, sizeof item.m_rgchTitle, "Castle");
  item.m_flScore = 0.5f;
  // Three copies of one item, of which the first and the last get ids of their own. The one at
  // index 1 is set as unreadable, so the list must hold ids 1 and 3 and close up over the gap.
  m_control->queryResults = {item, item, item};
  m_control->queryResults[0].m_nPublishedFileId = 1;
  m_control->queryResults[2].m_nPublishedFileId = 3;
  m_control->unreadableResults = {1};
  Start();
  const builtin_test::CValue query = builtin_test::Call("steam_ugc_create_query_all", {0, 1, 2});
  ASSERT_EQ(query.Kind(), uint32_t(VALUE_INT64));
  // The first two numbers are the script's first two arguments, and its third, the page 2, goes
  // last. 480 is the running application and is filled in by the built-in.
  EXPECT_EQ(m_control->CallsOf("CreateQueryAll"), std::vector<std::string>{"CreateQueryAllUGCRequest 0 1 0 480 2"});
  builtin_test::CValue handle = Int64Value(query.v.i64);
  EXPECT_EQ(builtin_test::R("steam_ugc_query_set_search_text", {handle, "tower"}), 1.0);
  EXPECT_EQ(builtin_test::R("steam_ugc_query_set_match_any_tag", {handle, 2}), 1.0);
  const double id = builtin_test::R("steam_ugc_send_query", {handle});
  Step();
  int32_t list = -1;
  std::vector<Event> items;
  // Deliver would give the list's number as text and nothing of its contents, so this pass follows
  // the numbers itself while the event is being delivered: from the event's map to the list, and
  // from each list entry to an item's map.
  Async_ProcessRequests([&](int32_t) {
    CDS_Map* map = DsMap_Get(Async_LoadMap());
    EXPECT_EQ(Text(map->Find(builtin_test::CValue("id").v)->value), Text(builtin_test::CValue(id).v));
    // num_results is the library's count and includes the unreadable item, so it can be larger
    // than the list, which has 2 entries here. A loop over the results must go by the list's size.
    EXPECT_EQ(Text(map->Find(builtin_test::CValue("num_results").v)->value), "3");
    list = int32_t(map->Find(builtin_test::CValue("results_list").v)->value.real);
    CDS_List* found = g_DsListTable.Get(list);
    ASSERT_NE(found, nullptr);
    for (int32_t i = 0; i < found->Size(); ++i) {
      Event pairs;
      DsMap_Get(int32_t(found->GetItem(i)->real))->ForEach([&](const DsMapPair& pair) {
        pairs[Text(pair.key)] = Text(pair.value);
      });
      items.push_back(pairs);
    }
  });
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].at("published_file_id"), "i64:1");
  EXPECT_EQ(items[1].at("published_file_id"), "i64:3");
  EXPECT_EQ(items[0].size(), 27u);
  EXPECT_EQ(items[0].at("title"), "Castle");
  EXPECT_EQ(items[0].at("account_id_owner"), std::to_string(0xABCDEF));
  EXPECT_EQ(items[0].at("steam_id_owner"), "i64:" + std::to_string(0x0110000100ABCDEFll));
  // The query handle is released once as part of handling the result; the test makes no release
  // call of its own.
  EXPECT_EQ(m_control->CallsOf("ReleaseQuery").size(), 1u);

  // Item details: the four fixed keys and the 27 of the item.
  builtin_test::CValue item7 = Int64Value(7);
  builtin_test::R("steam_ugc_request_item_details", {item7, 60});
  Step();
  const std::vector<Event> details = Deliver();
  ASSERT_EQ(details.size(), 1u);
  // The sum is 31: "#event", the four fixed keys, and the item's 27 less the shared "result".
  EXPECT_EQ(details[0].size(), 1u + 4u + 26u);  // "result" is both a fixed key and an item key
  EXPECT_EQ(details[0].at("event_type"), "ugc_item_details");
  EXPECT_EQ(details[0].at("published_file_id"), "i64:7");
}

// ---- Overlay, friends, screenshots and request ids ----

TEST_F(SteamServiceTest, OverlayScreenshotsAndNames) {
  Start();
  ConsoleRecorder log;
  // 6 and -1 lie just outside the range at both ends and are refused before the library is called;
  // 5, further down, is the last index that opens a page.
  EXPECT_EQ(builtin_test::R("steam_activate_overlay", {6}), 0.0);
  EXPECT_EQ(builtin_test::R("steam_activate_overlay", {-1}), 0.0);
  EXPECT_TRUE(m_control->CallsOf("ActivateGameOverlay").empty());
  EXPECT_EQ(builtin_test::R("steam_activate_overlay", {5}), 1.0);
  EXPECT_EQ(m_control->CallsOf("ActivateGameOverlay"), std::vector<std::string>{"ActivateGameOverlay Achievements"});

  m_control->Post(GameOverlayActivated_t{1});
  // A posted record takes effect in the step that follows it, as callbacks are run by the tick.
  Step();
  EXPECT_EQ(builtin_test::R("steam_is_overlay_activated", {}), 1.0);
  m_control->Post(GameOverlayActivated_t{0});
  Step();
  EXPECT_EQ(builtin_test::R("steam_is_overlay_activated", {}), 0.0);
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam overlay now active\nSteam overlay now inactive\n");

  m_control->Post(ScreenshotRequested_t{});
  m_control->Post(ScreenshotRequested_t{});
  Step();
  // Reading the answer clears it. Two requests in one step leave a single mark, so the second read
  // already gives 0.
  EXPECT_EQ(builtin_test::R("steam_is_screenshot_requested", {}), 1.0);
  EXPECT_EQ(builtin_test::R("steam_is_screenshot_requested", {}), 0.0);

  // A known name comes as an event in the next pass with the id returned; one still to be
  // fetched gives an id and no event.
  m_control->personas[42] = "Ann";
  builtin_test::CValue user = Int64Value(42);
  const double id = builtin_test::R("steam_get_user_persona_name", {user});
  // No step is needed between the call and this pass, because a name that is already known is
  // queued as a finished request.
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0], (Event{{"#event", "69"},
                              {"id", Text(builtin_test::CValue(id).v)},
                              {"event_type", "user_persona_name"},
                              {"persona_name", "Ann"},
                              {"steamid", "i64:42"}}));
  m_control->nameNeedsFetch = true;
  // The id is larger than the last one although no event follows, so a request that waits for a
  // name uses up a number as well.
  EXPECT_GT(builtin_test::R("steam_get_user_persona_name", {user}), id);
  EXPECT_TRUE(Deliver().empty());

  EXPECT_EQ(builtin_test::S("steam_get_persona_name", {}), "Fake Player");
  EXPECT_EQ(builtin_test::S("steam_current_game_language", {0}), "english");
  EXPECT_EQ(builtin_test::R("steam_get_app_id", {}), 480.0);
  EXPECT_EQ(builtin_test::R("steam_get_user_account_id", {}), double(0x1234));
  // The double holds the id unsigned, while script values carry a signed 64-bit integer; the cast
  // compares the same bits.
  EXPECT_EQ(builtin_test::Call("steam_get_user_steam_id", {}).v.i64, int64_t(m_control->steamId));
}

// Steam's ids, the HTTP requests' and the cloud built-ins' come from one counter.
TEST_F(SteamServiceTest, RequestIdsInterleaveWithTheCloudBuiltIns) {
  int id = -1;
  if (!Code_Function_Find("cloud_synchronise", &id)) InitPelluxFunctions();
  Start();
  // The cloud call here answers the number the next request will get without using it up. That is
  // why the item request below answers the same n and moves the counter on, and the cloud call
  // after it answers n + 1.
  const double n = builtin_test::R("cloud_synchronise", {});
  EXPECT_EQ(builtin_test::R("steam_ugc_create_item", {480, 0}), n);
  EXPECT_EQ(builtin_test::R("cloud_synchronise", {}), n + 1);
  // A call that gives no handle still takes and answers its id; no event comes for it.
  m_control->zeroHandles = true;
  builtin_test::CValue item = Int64Value(3);
  EXPECT_EQ(builtin_test::R("steam_ugc_subscribe_item", {item}), n + 1);
  // Brings the result of the item request made before the handles were set to zero. The
  // subscription has no handle to wait for, so the pass holds one event, with id n.
  Step();
  const std::vector<Event> events = Deliver();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].at("event_type"), "ugc_create_item");
  EXPECT_EQ(events[0].at("id"), Text(builtin_test::CValue(n).v));
  EXPECT_EQ(events[0].at("published_file_id"), "i64:5005");
}

// An interface the fetch stopped before is never called: its operations answer as failed calls.
TEST_F(SteamServiceTest, MissingInterfacesAnswerAsFailedCalls) {
  m_control->firstNullInterface = 3;  // user, friends and utilities only
  // The start succeeds even so: Start asserts that Steam is running with three interfaces, and the
  // modules behind the rest have to cope on their own.
  Start();
  using builtin_test::R;
  const std::pair<double, double> answers[] = {
      {R("steam_stats_ready", {}), 0},
      {R("steam_upload_score", {"B", 1}), -1},
      {R("steam_file_write", {"a", "b", 1}), 0},
      {R("steam_file_exists", {"a"}), 0},
      {R("steam_ugc_num_subscribed_items", {}), 0},
      {R("steam_ugc_create_item", {480, 0}), -1},
      {R("steam_send_screenshot", {"none.png", 1, 1}), -1},
  };
  // The failure value depends on the row: operations that would give a request id answer -1, while
  // yes-or-no answers and counts give 0.
  for (size_t i = 0; i < std::size(answers); ++i) EXPECT_EQ(answers[i].first, answers[i].second) << "case " << i;
  EXPECT_EQ(builtin_test::Call("steam_ugc_create_query_all", {0, 0, 0}).v.i64, -1);
  EXPECT_EQ(builtin_test::S("steam_current_game_language", {0}), "");
  // The modules are polled in the step too, so it must get through without calling an interface
  // that is null.
  Step();
}

}  // namespace
