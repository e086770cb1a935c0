// Built-ins with fixed answers on this platform: their argument checks and log lines, and the
// high-score and splash settings they keep.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Files/Code/ScriptValue.h"
#include "Files/Function/Function_Interaction.h"
#include "Files/Function/Pellux_Services.h"
#include "Files/Run/RunState.h"
#include "Files/Run/Run_Score.h"
#include "Files/Runner/Error.h"
#include "Support/LogCapture.h"

namespace {

using ServiceBody = void (*)(ScriptValue&, CInstance*, CInstance*, int, ScriptValue*);

// One argument for a built-in: a non-null text makes it a string, and otherwise real is used. So
// {"a"} passes the text "a", while {nullptr, 1} passes the number 1.
struct ServiceArg {
  const char* text = nullptr;
  double real = 0;
};

// Turns the arguments into script values, runs the body with null instances and flattens the
// result to text that one EXPECT_EQ can compare. A real is cut to a whole number, so 50.9 would
// read as "real 50".
std::string CallService(ServiceBody body, std::vector<ServiceArg> arguments = {}) {
  std::vector<ScriptValue> args;
  for (const ServiceArg& a : arguments) {
    ScriptValue value{};
    if (a.text) {
      ScriptValue_InitString(&value, a.text);
    } else {
      value.kind = VALUE_REAL;
      value.real = a.real;
    }
    args.push_back(value);
  }
  ScriptValue result{};
  // Set before the call so that a body which leaves its result alone reads as "undefined".
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, int(args.size()), args.data());
  std::string out = "undefined";
  if (result.Kind() == VALUE_REAL) out = "real " + std::to_string(int64_t(result.real));
  if (result.Kind() == VALUE_STRING) out = ScriptValue_GetStringText(&result);
  // The text has been copied into out by now, so the result can be released.
  ScriptValue_FreeToUndefined(&result);
  for (ScriptValue& a : args) ScriptValue_FreeToUndefined(&a);
  return out;
}

std::string LastError() { return Error_LastText(); }

TEST(ServiceFunctionsTest, ChecksAndFixedAnswers) {
  g_RunOptions.noErrors = true;
  RunnerLogCapture log;
  Error_Reset();
  // One argument fails the count check. Two reals below pass it and reach the type check, so the
  // two messages show the order of the checks.
  EXPECT_EQ("real 0", CallService(F_AchievementPost, {{"a"}}));
  EXPECT_NE(std::string::npos, LastError().find("Illegal argument count"));
  Error_Reset();
  EXPECT_EQ("real 0", CallService(F_AchievementPost, {{nullptr, 1}, {nullptr, 2}}));
  EXPECT_NE(std::string::npos, LastError().find("Illegal argument type"));
  // Cleared between cases so that a message left by an earlier call cannot satisfy the next
  // search.
  Error_Reset();
  EXPECT_EQ("undefined", CallService(F_AdsSlotCall, {{nullptr, 5}}));
  EXPECT_NE(std::string::npos, LastError().find("Illegal advertising slot number"));
  EXPECT_EQ("real 0", CallService(F_AdsSlotCall, {{nullptr, 1}, {nullptr, 1}, {nullptr, 4}}));
  EXPECT_EQ("IDLE", CallService(F_FacebookStatus));
  // A number is refused for its kind, then a text gets as far as the platform message; Take() sees
  // both lines in that order.
  CallService(F_WinphoneTileTitle, {{nullptr, 3}});
  CallService(F_WinphoneTileTitle, {{"t"}});
  EXPECT_EQ(
      "incorrect arguments to winphone_tile_title( title )\n"
      "Windows Phone functionality not supported on this platform\n",
      log.Take());
  EXPECT_EQ("real 0", CallService(F_ShowMenu, {{"a|b"}, {nullptr, 0}}));
  EXPECT_EQ("real 1", CallService(F_ShowMessageExt, {{"a"}, {"b"}, {"c"}, {"d"}}));
}

TEST(ServiceFunctionsTest, HighScoresKeepTheirSettings) {
  Highscore_Clear();
  CallService(F_HighscoreAdd, {{"ann"}, {nullptr, 50}});
  g_RunGlobals.score = 70;
  CallService(F_HighscoreAddCurrent);
  // The current score of 70 goes in above ann's 50 and takes the default name, which moves ann to
  // place 2. Place 11 answers 0.
  EXPECT_EQ("DEFAULT", CallService(F_HighscoreName, {{nullptr, 1}}));
  EXPECT_EQ("real 50", CallService(F_HighscoreValue, {{nullptr, 2}}));
  EXPECT_EQ("real 0", CallService(F_HighscoreValue, {{nullptr, 11}}));
  CallService(F_HighscoreSetStrings, {{"Best"}, {"-"}, {"esc"}});
  CallService(F_HighscoreClear);
  // The second text given to F_HighscoreSetStrings names the places of a cleared table.
  EXPECT_EQ("-", CallService(F_HighscoreName, {{nullptr, 3}}));
  // The table, its default name and the run globals outlive this test, so they are put back for
  // the tests after it.
  Highscore_SetDefaultName("<nobody>");
  Highscore_Clear();
  g_RunGlobals = RunGlobals();
}

}  // namespace
