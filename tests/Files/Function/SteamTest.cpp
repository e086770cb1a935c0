// Steam's start-up over the loader and the test double, and the steam_* built-ins while Steam is
// off.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Files/Code/Function.h"
#include "Files/Run/WorldServices.h"
#include "Files/Steam/Steam.h"
#include "Support/BuiltinCall.h"
#include "Support/LogCapture.h"
#include "Support/RuntimeErrorCapture.h"
#include "host/steam/FakeSteamControl.h"
#include "host/steam/SteamLoader.h"

namespace {

namespace fs = std::filesystem;

// A temporary program folder, the double chosen as the library, and the double's control.
class SteamStartTest : public testing::Test {
 protected:
  void SetUp() override {
    m_folder = fs::temp_directory_path() / ("steam_test_" + std::to_string(::getpid()));
    fs::create_directories(m_folder);
    Steam_SetProgramFolder(m_folder.c_str());
    Steam_ForgetFailure();
    UseLibrary(FAKE_STEAM_API);
  }
  void TearDown() override {
    Steam_Shutdown();
    Steam_ForgetFailure();
    Steam_SetProgramFolder(nullptr);
    Steam_SetLibraryPath("");
    if (m_double) dlclose(m_double);
    fs::remove_all(m_folder);
  }
  // Chooses the library and opens it here too, so the test reads the same control record.
  void UseLibrary(const char* path) {
    Steam_SetLibraryPath(path);
    if (m_double) dlclose(m_double);
    m_double = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(m_double, nullptr) << dlerror();
    auto entry = reinterpret_cast<FakeSteam_ControlEntry>(dlsym(m_double, "FakeSteam_Control"));
    ASSERT_NE(entry, nullptr);
    m_control = entry();
    *m_control = FakeSteamControl{};
  }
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
  void* m_double = nullptr;
  FakeSteamControl* m_control = nullptr;
};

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
  Steam_SetLibraryPath((m_folder / "no_such_library.so").c_str());
  ConsoleRecorder log;
  Steam_InitForAppId(480);
  const std::vector<std::string>& lines = log.RunnerLines();
  ASSERT_GE(lines.size(), 5u) << Lines(lines);
  EXPECT_EQ(lines[0], "steamfile:" + (m_folder / "steam_appid.txt").string() + "\n");
  EXPECT_EQ(lines[1], "Steam_Init\n");
  EXPECT_EQ(lines[2], "ERROR: Failed to load steam_api.dll error " + std::to_string(ENOENT) + "\n");
  // dlerror()'s own text follows, then the reason twice.
  EXPECT_NE(lines[3].find("no_such_library.so"), std::string::npos) << lines[3];
  EXPECT_EQ(lines[lines.size() - 2], "Failed LoadSteamLib() call: Error loading steam_api.dll\n");
  EXPECT_EQ(lines.back(), "SteamInit failed: Error loading steam_api.dll\n");
  EXPECT_EQ(AppIdFile(), "480");
  EXPECT_FALSE(Steam_Initialised());

  // The failure lasts: a second start only says so, even with the library now there.
  log.Clear();
  UseLibrary(FAKE_STEAM_API);
  Steam_InitForAppId(480);
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\n");
  EXPECT_TRUE(m_control->calls.empty());
}

TEST_F(SteamStartTest, MissingEntryPointNamesItAndUnloads) {
  UseLibrary(FAKE_STEAM_API_LACKING);
  ConsoleRecorder log;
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
  EXPECT_EQ(m_control->calls, std::vector<std::string>{"SteamAPI_InitSafe"});
  EXPECT_FALSE(Steam_Initialised());
}

// A start: the interfaces fetched in order with the user and pipe handles up to the first null
// one, the client's warnings in the runner log, the modules' lines in order; a second start only
// says it is started; the tick runs the callbacks; a shutdown then a start starts Steam anew.
TEST_F(SteamStartTest, StartTickShutdownAndStartAgain) {
  m_control->firstNullInterface = 2;
  ConsoleRecorder log;
  Steam_InitForAppId(480);
  const std::string folder = m_folder.string();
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
                                          "g_bSteamInitialised being set to true"
                                          "Steam_Init\n"
                                          "LoadSteamLib and _steamInit both ok\n");
  EXPECT_EQ(AppIdFile(), "480");
  EXPECT_TRUE(Steam_Initialised());
  EXPECT_EQ(m_control->calls, (std::vector<std::string>{
                                  "SteamAPI_InitSafe",
                                  "SteamClient",
                                  "SteamAPI_GetHSteamUser",
                                  "SteamAPI_GetHSteamPipe",
                                  "GetISteamGenericInterface 1 2 SteamUser018",
                                  "GetISteamGenericInterface 1 2 SteamFriends015",
                                  "GetISteamGenericInterface 1 2 SteamUtils007",
                                  "SetWarningMessageHook",
                              }));

  // Started, "steam_initialised" answers 1; the rows of the modules not built yet say so.
  int id = -1;
  if (!Code_Function_Find("steam_initialised", &id)) InitSteamFunctions();
  EXPECT_EQ(builtin_test::R("steam_initialised", {}), 1.0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(builtin_test::R("steam_stats_ready", {}), -1.0);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("STEAM: the Steam library is not built yet"),
            std::string::npos);

  log.Clear();
  m_control->calls.clear();
  Steam_InitForAppId(480);
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\n");
  Steam_Tick();
  Steam_Shutdown();
  EXPECT_EQ(Lines(log.RunnerLines()), "Steam already initialised\nSteam_Shutdown\n");
  EXPECT_EQ(m_control->calls, (std::vector<std::string>{"SteamAPI_RunCallbacks", "SteamAPI_Shutdown"}));
  EXPECT_FALSE(Steam_Initialised());
  Steam_Tick();  // stopped: no call

  // A restarted runner starts it anew; with no client nothing is fetched.
  m_control->calls.clear();
  m_control->nullClient = true;
  Steam_InitForAppId(480);
  EXPECT_TRUE(Steam_Initialised());
  EXPECT_EQ(m_control->calls, (std::vector<std::string>{"SteamAPI_InitSafe", "SteamClient"}));
}

// Every steam_* row answers its not-initialised value while Steam is off, reading no argument;
// only the overlay's first row reads its index and so reports a wrong kind.
TEST(SteamBuiltinsOffTest, EachRowAnswersItsNotInitialisedValue) {
  int id = -1;
  if (!Code_Function_Find("steam_initialised", &id)) InitSteamFunctions();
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
  RuntimeErrorCapture errors;
  testing::internal::CaptureStderr();
  int rows = 0;
  for (int index = 0; index < Code_Function_Count(); ++index) {
    const char* name = nullptr;
    BuiltinFunctionBody body = nullptr;
    int argc = 0;
    Code_Function_GetInfo(index, &name, &body, &argc);
    if (!name) continue;
    const std::string row = name;
    if (row.rfind("steam_", 0) != 0) continue;
    ++rows;
    SCOPED_TRACE(row);
    // Arguments of a kind no row accepts: a row that read one would report it.
    const builtin_test::CValue result = row == "steam_activate_overlay"
                                            ? builtin_test::Call(name, {1})
                                            : builtin_test::Call(name, {"x", "x", "x", "x", "x", "x", "x"});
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
      EXPECT_EQ(result.Real(), in(zero, row) ? 0.0 : -1.0);
    }
  }
  EXPECT_EQ(rows, 82);
  EXPECT_EQ(errors.All(), "");
  builtin_test::CValue undefinedIndex = builtin_test::CValue::OfKind(VALUE_UNDEFINED);
  builtin_test::Call("steam_activate_overlay", {undefinedIndex});
  EXPECT_NE(errors.Last().find("steam_activate_overlay argument 1 incorrect type"), std::string::npos) << errors.All();
  // Nothing is said on standard error: Steam off is not a missing subsystem.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
