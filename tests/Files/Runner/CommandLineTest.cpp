/*
 * Feeds command lines to ParseCommandLine and checks both the parameter list it keeps and the
 * options it sets, including how an argument vector is joined into one line and what a second
 * parse resets. The parser's results live in process-wide state, so the fixture clears them around
 * each test and the table test clears them before each row as well. The usage text is tested by
 * running the program entry itself with standard output sent to a temporary file.
 */
#include "Files/Runner/CommandLine.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Console.h"
#include "Files/Extension/ExternalCall.h"
#include "Files/Runner/Runner.h"
#include "Win32/WinMain.h"

namespace {

// One row of the table test. The game file comes last and has a default, so rows that do not need
// one can leave it out.
struct ParseCase {
  const char* name;
  std::string commandLine;
  std::vector<std::string> tokens;       // expected parameter list
  std::function<void()> check;           // further expectations; may be empty
  const char* gameFileBefore = nullptr;  // a "data.win" noted before parsing
};

std::vector<std::string> Kept() {
  std::vector<std::string> kept;
  for (int i = 0; i < CommandLine_ParameterCount(); ++i) kept.emplace_back(CommandLine_Parameter(i));
  return kept;
}

// The brackets make blanks and empty tokens visible in a failure message. Tokens over 40
// characters are shortened, since one case expects a token of several thousand.
std::string Show(const std::vector<std::string>& tokens) {
  std::string text;
  for (const std::string& token : tokens) text += "[" + (token.size() > 40 ? token.substr(0, 40) + "..." : token) + "]";
  return text;
}

class CommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  // Puts back what a parse can leave behind, some of it held outside g_RunOptions: the game file
  // path, the exit value, the headless console and the switch for external calls.
  static void Reset() {
    g_RunOptions = RunOptions{};
    Runner_SetGameFilePath(nullptr);
    CommandLine_ClearExitValue();
    Console_SetHeadless(false);
    DLL_SetCallsDisabled(false);
  }
};

TEST_F(CommandLineTest, TokensAndOptions) {
  const std::string longToken(5000, 'x');
  std::string manyTokens;
  std::vector<std::string> firstHundred;
  for (int i = 0; i < 120; ++i) {
    // The option sits at index 110, past the last token that is kept. If the surplus tokens were
    // still acted on, trace would be on at the end of that case.
    const std::string token = i == 110 ? "-trace" : "t" + std::to_string(i);
    manyTokens += token + " ";
    if (i < kCommandLineMaxTokens) firstHundred.push_back(token);
  }
  // "é" is 0xC3 0xA9: both bytes end a token outside quotes.
  const std::string accented = "caf\xC3\xA9";

  const ParseCase cases[] = {
      {"quoted path with blanks",
       "runner -game \"/home/a b/my game.win\"",
       {"runner", "-game", "/home/a b/my game.win"},
       [] { EXPECT_STREQ(Runner_GameFilePath(), "/home/a b/my game.win"); }},
      {"quotes anywhere in a token", "a\"b c\"d", {"ab cd"}, nullptr},
      {"non-ASCII outside quotes splits", "x" + accented + "y", {"xcaf", "y"}, nullptr},
      {"non-ASCII inside quotes stays", "\"x" + accented + "y\"", {"x" + accented + "y"}, nullptr},
      {"-Game is not an option",
       "-Game /g.win",
       {"-Game", "/g.win"},
       [] { EXPECT_EQ(Runner_GameFilePath(), nullptr); }},
      {"ozplayer:// with a trailing slash",
       "ozplayer://abc/",
       {"ozplayer://abc/"},
       [] { EXPECT_STREQ(CommandLine_LaunchArgs(), "abc"); }},
      {"ozplayer: without slashes",
       "ozplayer:abc",
       {"ozplayer:abc"},
       [] { EXPECT_STREQ(CommandLine_LaunchArgs(), "abc"); }},
      {"-debug before -game",
       "-debug -game /g.win",
       {"-debug", "-game", "/g.win"},
       [] {
         EXPECT_TRUE(g_RunOptions.debugMode);
         EXPECT_EQ(g_RunOptions.debugOverlayFlags, 2u);
       }},
      {"-debug after -game has no effect",
       "-game /g.win -debug",
       {"-game", "/g.win", "-debug"},
       [] {
         // The option counts only while no game file is known, and here -game has already set one.
         // The data.win row gets the same result from a path noted before the parse.
         EXPECT_FALSE(g_RunOptions.debugMode);
         EXPECT_EQ(g_RunOptions.debugOverlayFlags, 0u);
       }},
      {"-debug with data.win beside the program",
       "-debug",
       {"-debug"},
       [] { EXPECT_FALSE(g_RunOptions.debugMode); },
       "/prog/data.win"},
      {"value at the end is empty and not kept", "-exit", {"-exit"}, [] { EXPECT_STREQ(CommandLine_ExitValue(), ""); }},
      {"a token of 4,096 bytes or more is cut", longToken, {std::string(kCommandLineTokenBytes - 1, 'x')}, nullptr},
      {"more than 100 tokens: the rest is ignored", manyTokens, firstHundred, [] { EXPECT_FALSE(g_RunOptions.trace); }},
      {"values and flags",
       "-trace -ext -headless -sleepmargin 3 -profiledump p.bin 12 -manualvsync",
       {"-trace", "-ext", "-headless", "-sleepmargin", "3", "-profiledump", "p.bin", "12", "-manualvsync"},
       [] {
         // Options take different numbers of values: -sleepmargin one, -profiledump two, the flags
         // none. The values are used and also stay in the parameter list, hence nine tokens.
         EXPECT_TRUE(g_RunOptions.trace);
         EXPECT_TRUE(DLL_CallsDisabled());
         EXPECT_TRUE(Console_IsHeadless());
         EXPECT_TRUE(g_RunOptions.sleepMarginGiven);
         EXPECT_EQ(g_RunOptions.profileDumpFile, "p.bin");
         EXPECT_EQ(g_RunOptions.profileDumpPeriod, 12);
         EXPECT_TRUE(g_RunOptions.manualVSync);
       }},
  };

  for (const ParseCase& c : cases) {
    Reset();
    // Has to come after Reset, which clears the path, and before the parse, which looks at it for
    // -debug.
    Runner_SetGameFilePath(c.gameFileBefore);
    ParseCommandLine(c.commandLine.c_str());
    const std::vector<std::string> kept = Kept();
    EXPECT_EQ(kept, c.tokens) << c.name << "\n  input:    " << c.commandLine.substr(0, 80)
                              << "\n  expected: " << Show(c.tokens) << "\n  actual:   " << Show(kept);
    // Calling an empty std::function throws, so rows without further checks are skipped. The trace
    // adds the row's name to failures inside the lambda, which does not know it.
    if (c.check) {
      SCOPED_TRACE(c.name);
      c.check();
    }
  }
}

TEST_F(CommandLineTest, ArgumentVectorStaysWhole) {
  // Joining must keep each argument a single token: blanks and non-ASCII bytes would split it
  // outside quotes, and the empty argument would vanish. Quotes inside an argument are lost on the
  // way, so say "hi" comes back as say hi.
  const char* const argv[] = {"/opt/my runner/runner", "-game", "/home/\xC3\xA9t\xC3\xA9/a b.win", "say \"hi\"", ""};
  ParseCommandLine(CommandLine_Join(5, argv).c_str());
  const std::vector<std::string> expected = {"/opt/my runner/runner", "-game", "/home/\xC3\xA9t\xC3\xA9/a b.win",
                                             "say hi", ""};
  EXPECT_EQ(Kept(), expected) << Show(Kept());
  EXPECT_STREQ(Runner_GameFilePath(), "/home/\xC3\xA9t\xC3\xA9/a b.win");
}

TEST_F(CommandLineTest, ResetListAndKeptOptionsAcrossRestarts) {
  ParseCommandLine("-ext -noaudio -trace -headless");
  ParseCommandLine("-game /next.win");
  EXPECT_FALSE(DLL_CallsDisabled());    // reset on every pass
  EXPECT_FALSE(g_RunOptions.audioOff);  // reset on every pass
  EXPECT_TRUE(g_RunOptions.trace);      // kept
  EXPECT_TRUE(g_RunOptions.headless);   // kept
  // The list is replaced, not extended: only the two tokens of the second line remain.
  EXPECT_EQ(CommandLine_ParameterCount(), 2);
}

}  // namespace

namespace {

// What the program entry prints for "--help", its standard output caught in a file.
std::string HelpOf(const char* program) {
  // Output still buffered from earlier has to go to the real standard output before the descriptor
  // is switched, or it would end up in the caught text.
  std::fflush(stdout);
  FILE* const caught = std::tmpfile();
  // Holds on to the original output, so that it can be put back after the run.
  const int kept = dup(STDOUT_FILENO);
  dup2(fileno(caught), STDOUT_FILENO);
  const char* const argv[] = {program, "--help"};
  const int status = WinMain(2, argv);
  // Has to come before the descriptor is put back; otherwise help text still in the buffer would
  // go to the real output.
  std::fflush(stdout);
  dup2(kept, STDOUT_FILENO);
  close(kept);
  // After dup2 both descriptors share one file offset, so the position of the caught file is the
  // number of bytes printed through standard output.
  std::string text(static_cast<size_t>(std::ftell(caught)), '\0');
  std::rewind(caught);
  text.resize(std::fread(text.data(), 1, text.size(), caught));
  std::fclose(caught);
  // A failing status takes the place of the text, so the comparisons in the test fail and show it.
  return status == 0 ? text : "status " + std::to_string(status);
}

// Hands the link back unchanged. Registering it is enough to make the usage that of a game
// program; --help does not need the game itself.
CompiledGameLink* LinkNothing(CompiledGameLink* link) { return link; }

// The game program runs the game linked into it whatever it is given, so its usage does not
// offer "-game FILE"; the plain runner's does.
TEST(CommandLineUsageTest, OnlyTheRunnerOffersAGameFile) {
  const std::string runner = HelpOf("/opt/runner");
  // rfind with position 0 can match only at the start, so this tests for a prefix. The program is
  // named by the last part of its path.
  EXPECT_EQ(runner.rfind("Usage: runner [-game FILE] [OPTION]...\nRuns a game: the -game FILE; ", 0), 0u) << runner;
  EXPECT_NE(runner.find("\n  -game FILE "), std::string::npos) << runner;

  Runner_SetCompiledGame(LinkNothing);
  const std::string game = HelpOf("/opt/game");
  // The registration is process-wide, so it is removed as soon as the text is caught.
  Runner_SetCompiledGame(nullptr);
  EXPECT_EQ(game.rfind("Usage: game [OPTION]...\nRuns the game built into this program.\n\nOptions", 0), 0u) << game;
  EXPECT_EQ(game.find("-game FILE"), std::string::npos) << game;
  for (const char* option : {"\n  -headless ", "\n  -noaudio ", "\n  -playback FILE ", "\n  --version "}) {
    EXPECT_NE(game.find(option), std::string::npos) << option;
  }
}

}  // namespace
