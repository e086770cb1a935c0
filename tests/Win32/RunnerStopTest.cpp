// How a run of the runner program ends from outside: a stop signal ends it through its normal
// shutdown (exit status 0) whichever window back end runs, even while a script loops without end,
// and a run with no display, and no request to run without one, does not start.
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "Support/RunnerProcess.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// The runner log's text from the first occurrence of `from`.
std::string From(const std::string& log, const std::string& from) {
  const size_t at = log.find(from);
  return at == std::string::npos ? "" : log.substr(at);
}

std::string SignalName(int signalNumber) {
  return signalNumber == SIGINT ? "SIGINT" : signalNumber == SIGTERM ? "SIGTERM" : "SIGHUP";
}

struct StopCase {
  const char* name;
  int signalNumber;
  const char* window;           // QUORVEL_WINDOW
  const char* gpu;              // QUORVEL_GPU
  const char* input = nullptr;  // QUORVEL_INPUT
};

TEST(RunnerStopTest, AStopSignalEndsTheRunThroughItsShutdown) {
  const StopCase cases[] = {
      {"SIGINT, null window, GL device", SIGINT, "null", "gl"},
      {"SIGTERM, null window, GL device", SIGTERM, "null", "gl"},
      {"SIGHUP, SDL window offscreen, null device", SIGHUP, nullptr, "null"},
      {"SIGTERM, SDL window offscreen, GL device", SIGTERM, nullptr, "gl"},
      {"SIGTERM, SDL window offscreen, SDL input with a pad", SIGTERM, nullptr, "null", "sdl-pad"},
      {"SIGINT, null window, SDL input with a pad", SIGINT, "null", "null", "sdl-pad"},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string game = RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame());
    const std::string log = folder.At("runner.log");
    CRunnerProcess runner(folder);
    ASSERT_TRUE(runner.Start({"-debugoutput", log, "-game", game}, {{"QUORVEL_WINDOW", c.window},
                                                                    {"QUORVEL_GPU", c.gpu},
                                                                    {"QUORVEL_INPUT", c.input},
                                                                    {"SDL_VIDEODRIVER", "offscreen"},
                                                                    {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
        << "no runner program at " << CRunnerProcess::Program();
    ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
    runner.Signal(c.signalNumber);
    // Only the end of the restart loop, after the shutdown, gives exit status 0: the signal's
    // own action gives 128 + its number, a hang the watchdog's -1.
    EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
    const std::string stop = "WINDOW: [" + SignalName(c.signalNumber) + "] received; closing the window\n";
    EXPECT_NE(From(TempFolder::Read(log), "Entering main loop.\n").find(stop), std::string::npos)
        << TempFolder::Read(log);
  }
}

// "-profiledump FILE 1": a bare name is written in the save area every second while the run goes
// on, and once more by the shutdown a stop signal starts.
TEST(RunnerStopTest, ProfileDumpIsWrittenEachPeriodAndAtTheEnd) {
  TempFolder folder;
  const std::string game = RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame());
  const std::string log = folder.At("runner.log");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start({"-debugoutput", log, "-game", game, "-profiledump", "prof.txt", "1"},
                           {{"QUORVEL_WINDOW", "null"},
                            {"QUORVEL_GPU", "null"},
                            {"XDG_DATA_HOME", folder.At("data").c_str()},
                            {"SDL_VIDEODRIVER", "offscreen"}}))
      << "no runner program at " << CRunnerProcess::Program();
  const std::string saying = "Dumping profile data to ";
  ASSERT_TRUE(runner.WaitForText(log, saying)) << TempFolder::Read(log) << runner.StandardError();
  std::string path;
  ASSERT_TRUE(runner.WaitUntil([&] {
    const std::string text = TempFolder::Read(log);
    const size_t end = text.find('\n', text.find(saying));
    if (end == std::string::npos) return false;
    path = text.substr(text.find(saying) + saying.size(), end - text.find(saying) - saying.size());
    return true;
  }));
  EXPECT_EQ(path, folder.At("data/Game/prof.txt"));
  ASSERT_TRUE(runner.WaitForText(path, "[DoAStep]")) << TempFolder::Read(path);
  runner.Signal(SIGTERM);
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  EXPECT_NE(From(TempFolder::Read(log), "received; closing the window\n").find(saying + path + "\n"), std::string::npos)
      << TempFolder::Read(log);
  const std::string text = TempFolder::Read(path);
  EXPECT_EQ(text.rfind(game + " (Win32)\n\nFrame Count:                   ", 0), 0u) << text;
  EXPECT_NE(text.find("\n[DoAStep]     "), std::string::npos) << text;
}

// A data file whose first room's object loops without end in its Create event kept the runner
// running for ten minutes after SIGTERM: the interpreter now ends that code a second after the
// stop and says so, and the run ends with status 0, with and without "-headless".
TEST(RunnerStopTest, AStopSignalEndsCodeThatLoopsWithoutEnd) {
  for (const bool headless : {false, true}) {
    SCOPED_TRACE(headless ? "-headless" : "a run with its log");
    TempFolder folder;
    const std::string log = folder.At("runner.log");
    std::vector<std::string> arguments = {"-debugoutput", log, "-game",
                                          std::string(RUNNER_INPUTS_DIR) + "/endless-create-loop.win"};
    if (headless) arguments.push_back("-headless");
    CRunnerProcess runner(folder);
    ASSERT_TRUE(runner.Start(arguments, {{"QUORVEL_WINDOW", "null"},
                                         {"QUORVEL_GPU", "null"},
                                         {"XDG_DATA_HOME", folder.At("data").c_str()},
                                         {"SDL_VIDEODRIVER", "offscreen"}}))
        << "no runner program at " << CRunnerProcess::Program();
    ASSERT_TRUE(runner.WaitForText(log, "Run_Start\n")) << TempFolder::Read(log) << runner.StandardError();
    runner.Signal(SIGTERM);
    EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
    EXPECT_NE(
        runner.StandardError().find("VM: [ozl_Object_o_main_Create_0] ended at offset 24: the run was told to end"),
        std::string::npos)
        << runner.StandardError();
    EXPECT_NE(TempFolder::Read(log).find("WINDOW: [SIGTERM] received; closing the window\n"), std::string::npos)
        << TempFolder::Read(log);
  }
}

TEST(RunnerStopTest, WithoutADisplayOrARequestForNoneTheRunDoesNotStart) {
  const struct {
    const char* display;
    const char* firstLine;
  } cases[] = {
      {nullptr, "WINDOW: no display found: DISPLAY is not set"},
      {":9357", "WINDOW: no display found: no X server answers at DISPLAY=:9357"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.display ? c.display : "(unset)");
    TempFolder folder;
    const std::string game = RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame());
    CRunnerProcess runner(folder);
    ASSERT_TRUE(runner.Start({"-game", game}, {{"DISPLAY", c.display},
                                               {"WAYLAND_DISPLAY", nullptr},
                                               {"SDL_VIDEODRIVER", nullptr},
                                               {"QUORVEL_WINDOW", nullptr}}));
    EXPECT_EQ(runner.Wait(), 1);
    EXPECT_EQ(FirstLine(runner.StandardError()), c.firstLine);
  }
}

}  // namespace
