// The platform built-ins over the run itself: cloud saves that only take the next request id,
// the application surface's switches and position, the run-time checks switch, launching
// another game, and the system information map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/Array.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Data_Structures.h"
#include "Files/Function/Pellux_Application.h"
#include "Files/Graphics/Graphics_Window.h"
#include "Files/IO/AsyncQueue.h"
#include "Files/Run/RunState.h"
#include "Files/Runner/Error.h"
#include "Support/SaveAreaFixture.h"

namespace {

using PelluxBody = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// An argument: a text when text is set, else the real.
struct PelluxArg {
  // Braces fill this member first, so {"d"} is a string and {nullptr, 1} is the real 1. The text
  // is only borrowed and must live until the call is over.
  const char* text = nullptr;
  double real = 0.0;
};

// Calls the body; the result is left in result (the caller frees it).
void CallInto(ScriptValue& result, PelluxBody body, const std::vector<PelluxArg>& arguments) {
  std::vector<ScriptValue> args(arguments.size());
  for (size_t i = 0; i < arguments.size(); ++i) {
    args[i] = ScriptValue{};
    if (arguments[i].text) {
      ScriptValue_InitString(&args[i], arguments[i].text);
    } else {
      args[i].kind = VALUE_REAL;
      args[i].real = arguments[i].real;
    }
  }
  // Whatever result held is overwritten without being freed, so the caller must pass an empty
  // value.
  result = ScriptValue{};
  // Starting from undefined lets a body that answers nothing be told apart from one that answers
  // 0.
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, int(args.size()), args.data());
  // The arguments stay this helper's to free, and that waits until the body has returned.
  for (ScriptValue& a : args) ScriptValue_FreeToUndefined(&a);
}

// The result as text: "real N", the string itself, or "undefined".
std::string CallPellux(PelluxBody body, const std::vector<PelluxArg>& arguments = {}) {
  ScriptValue result;
  CallInto(result, body, arguments);
  std::string out = "undefined";
  // The cast drops any fraction, so this form suits whole answers such as ids, switches and 0.
  if (result.Kind() == VALUE_REAL) out = "real " + std::to_string(int64_t(result.real));
  // The text is copied into out before the value that holds it is freed.
  if (result.Kind() == VALUE_STRING) out = ScriptValue_GetStringText(&result);
  ScriptValue_FreeToUndefined(&result);
  return out;
}

class PelluxApplicationTest : public SaveAreaTest {
 protected:
  void SetUp() override {
    SaveAreaTest::SetUp();
    g_RunOptions.noErrors = true;
    // The tests judge a refusal by the last error text, so none may be left from an earlier test.
    Error_Reset();
  }
  void TearDown() override {
    // These settings belong to the whole process, not the fixture. A surface size, a waiting
    // launch or checks left off would otherwise reach the next test.
    g_RunGlobals = RunGlobals{};
    Runner_SetPendingLaunch(nullptr, nullptr, nullptr);
    SetRuntimeChecks(true);
    SaveAreaTest::TearDown();
  }
};

TEST_F(PelluxApplicationTest, CloudSavesCheckTheirArgumentsAndGiveTheNextRequestId) {
  // One file lies in the save folder and one among the shipped files, since a cloud save has to
  // find its file in either place.
  Saved("saved.txt", "abc");
  Ship("shipped.txt", "abc");
  // Read once for all rows. As no call makes a request, the next id never moves on, and every
  // accepted row must answer this same number.
  const std::string next = "real " + std::to_string(Async_NextRequestId());
  struct Row {
    PelluxBody body;
    std::vector<PelluxArg> args;
    std::string result, error, log;
  } const rows[] = {
      {F_CloudFileSave, {{"saved.txt"}, {"d"}}, next, "", ""},
      {F_CloudFileSave, {{"shipped.txt"}, {"d"}}, next, "", ""},
      {F_CloudFileSave, {{"missing.txt"}, {"d"}}, "real 0", "", "ERROR!!! :: Failed to open file: missing.txt\n"},
      {F_CloudFileSave, {{"saved.txt"}}, "real 0", "Illegal argument count", ""},
      {F_CloudFileSave, {{"saved.txt"}, {nullptr, 1}}, "real 0", "Illegal argument type", ""},
      {F_CloudStringSave, {{"text"}, {"d"}}, next, "", ""},
      {F_CloudStringSave, {{nullptr, 1}, {"d"}}, "real 0", "Illegal argument type", ""},
      {F_CloudSynchronise, {}, next, "", ""},
  };
  for (const Row& row : rows) {
    Error_Reset();
    m_log.Clear();
    EXPECT_EQ(row.result, CallPellux(row.body, row.args)) << row.args.size();
    const std::string error = Error_LastText();
    // An empty expectation means no error text at all; any other is looked for as a part of the
    // text.
    EXPECT_TRUE(row.error.empty() ? error.empty() : error.find(row.error) != std::string::npos) << error;
    // The missing file is reported in the log and not as an error, so a row that expects no log
    // line must not have this one either.
    EXPECT_EQ(row.log.empty(), !m_log.Contains("Failed to open file")) << m_log.Text();
    if (!row.log.empty()) {
      EXPECT_TRUE(m_log.Contains(row.log)) << m_log.Text();
    }
  }
  EXPECT_EQ(0, Async_PendingCount()) << "no request is made";
}

TEST_F(PelluxApplicationTest, TheApplicationSurfaceSwitchesAndPosition) {
  EXPECT_EQ("real 1", CallPellux(F_ApplicationSurfaceIsEnabled));
  g_RunGlobals.applicationSurfaceWidth = 320;
  g_RunGlobals.applicationSurfaceHeight = 200;
  // The switch is on only above 0.5, so exactly 0.5 turns the surface off. Its current size, 320
  // by 200, is then stored as the wanted size.
  CallPellux(F_ApplicationSurfaceEnable, {{nullptr, 0.5}});
  EXPECT_EQ("real 0", CallPellux(F_ApplicationSurfaceIsEnabled)) << "0.5 is not above 0.5";
  EXPECT_EQ(320, g_RunGlobals.applicationSurfaceWantedWidth) << "switching off keeps the size it had";
  EXPECT_EQ(200, g_RunGlobals.applicationSurfaceWantedHeight);
  // The width changes while the surface is off. If switching on took the current size again, the
  // wanted width would become 64 and not stay 320.
  g_RunGlobals.applicationSurfaceWidth = 64;
  CallPellux(F_ApplicationSurfaceEnable, {{nullptr, 0.6}});
  EXPECT_EQ("real 1", CallPellux(F_ApplicationSurfaceIsEnabled));
  EXPECT_EQ(320, g_RunGlobals.applicationSurfaceWantedWidth) << "a disabled surface keeps the kept size";

  CallPellux(F_ApplicationSurfaceDrawEnable, {{nullptr, 0.5}});
  EXPECT_FALSE(g_RunGlobals.applicationSurfaceDrawEnabled);
  CallPellux(F_ApplicationSurfaceDrawEnable, {{nullptr, 1}});
  EXPECT_TRUE(g_RunGlobals.applicationSurfaceDrawEnabled);

  int32_t expected[4];
  // The expected edges come from the window itself, so the test holds for any window size and
  // checks only that the array has the same four in the same order.
  Window_GetAppSurfaceRect(&expected[0], &expected[1], &expected[2], &expected[3]);
  ScriptValue position;
  CallInto(position, F_ApplicationGetPosition, {});
  ASSERT_EQ(VALUE_ARRAY, position.Kind());
  for (int i = 0; i < 4; ++i) {
    ScriptValue cell{};
    EXPECT_TRUE(Variable_ReadIndexed(&cell, &position, i));
    EXPECT_EQ(double(expected[i]), cell.real) << i;
    ScriptValue_FreeToUndefined(&cell);
  }
  ScriptValue cell{};
  // Index 4 is one past the last edge, and the failed read shows that the array ends there.
  EXPECT_FALSE(Variable_ReadIndexed(&cell, &position, 4)) << "four edges only";
  ScriptValue_FreeToUndefined(&cell);
  ScriptValue_FreeToUndefined(&position);
}

TEST_F(PelluxApplicationTest, ReleaseModeTurnsTheChecksOffFromOneHalf) {
  // The flag asks for release mode, so it is the opposite of the checks. Here 0.5 already counts
  // as on, unlike in the surface switches. The expected states alternate, so each call has to
  // change the switch to pass.
  const struct {
    double flag;
    bool checks;
  } rows[] = {{1, false}, {0.4, true}, {0.5, false}, {-1, true}};
  for (const auto& row : rows) {
    CallPellux(F_OzlReleaseMode, {{nullptr, row.flag}});
    EXPECT_EQ(row.checks, Runner_RuntimeChecks()) << row.flag;
  }
}

TEST_F(PelluxApplicationTest, PlayerRunKeepsTheGameItsSaveFolderAndTheWayBack) {
  Ship("shipped.win", "x");
  Ship("both.win", "x");
  Saved("both.win", "x");
  // The path of the running game is kept first because the launch copies it as the way back.
  Runner_KeepRunningGamePath(Program("game.win").c_str());
  // A shipped game is taken from the program folder, but a copy in the save folder wins over it,
  // and a name found in neither place is resolved to the save folder.
  const struct {
    const char* game;
    std::string path;
  } rows[] = {{"shipped.win", Program("shipped.win")}, {"both.win", Save("both.win")}, {"new.win", Save("new.win")}};
  for (const auto& row : rows) {
    CallPellux(F_QxgPlayerRun, {{row.game}, {"slot"}, {nullptr, 0}, {nullptr, 0}});
    const PendingLaunch& launch = g_runLoop.launch;
    EXPECT_TRUE(launch.pending) << row.game;
    EXPECT_EQ(row.path, launch.gamePath) << row.game;
    EXPECT_EQ(Save("slot"), launch.saveFolder);
    EXPECT_EQ(Program("game.win"), launch.returnPath);
  }
  // The launch left by the last row is cleared, or the check below would see that one still
  // pending.
  Runner_SetPendingLaunch(nullptr, nullptr, nullptr);
  CallPellux(F_QxgPlayerRun, {{Outside("far.win").c_str()}, {"slot"}, {nullptr, 0}, {nullptr, 0}});
  EXPECT_FALSE(g_runLoop.launch.pending) << "a game no folder may hold launches nothing";
}

TEST_F(PelluxApplicationTest, LaunchArgsAreTheKeptTextOrEmpty) {
  // The kept text may be null when the process was given none, and the built-in must then answer
  // an empty string.
  const bool given = CommandLine_LaunchArgs() != nullptr;
  const std::string before = given ? CommandLine_LaunchArgs() : "";
  EXPECT_EQ(before, CallPellux(F_QxgPlayerLaunchArgs));
  CommandLine_KeepLaunchArgs("level=3&mode=b");
  EXPECT_EQ("level=3&mode=b", CallPellux(F_QxgPlayerLaunchArgs));
}

TEST_F(PelluxApplicationTest, SystemInfoIsANewMapEachCall) {
  const std::string first = CallPellux(F_OsGetInfo);
  // The first map is still alive at this point, so its id cannot have been given out again and two
  // equal answers could only mean a shared map.
  const std::string second = CallPellux(F_OsGetInfo);
  EXPECT_NE(first, second);
  // The answer reads "real N", and skipping the five characters of "real " leaves the id: "real
  // 12" gives 12.
  const int32_t map = std::stoi(first.substr(5));
  ASSERT_NE(nullptr, DsMap_Get(map));
  // The maps belong to whoever asked for them, so the test destroys both.
  DsMap_Destroy(map);
  DsMap_Destroy(std::stoi(second.substr(5)));
}

}  // namespace
