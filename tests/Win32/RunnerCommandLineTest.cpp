// The plain runner started as a user starts it: asking for help or the version, naming a game
// that is not there, and naming no game at all.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

const std::string kProgram = RUNNER_PROGRAM;
const std::string kProgramFolder = std::filesystem::path(kProgram).parent_path().string();

// No display, no chosen back ends and no file chooser on the path: help must need none of them.
ProgramRunSetup BareSetup(const TempFolder& folder, std::vector<std::string> arguments) {
  ProgramRunSetup setup;
  setup.arguments = std::move(arguments);
  setup.folder = folder.Path();
  setup.environment = {{"DISPLAY", nullptr},        {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr},
                       {"QUORVEL_WINDOW", nullptr}, {"QUORVEL_GPU", nullptr},     {"PATH", folder.Path().c_str()}};
  return setup;
}

// A run that starts the engine: the null window and device, and no file chooser on the path.
ProgramRunSetup HeadlessSetup(const TempFolder& folder, std::vector<std::string> arguments) {
  ProgramRunSetup setup = BareSetup(folder, std::move(arguments));
  setup.environment.push_back({"QUORVEL_WINDOW", "null"});
  setup.environment.push_back({"QUORVEL_GPU", "null"});
  return setup;
}

std::string Describe(const std::vector<std::string>& arguments) {
  std::string text = "runner";
  for (const std::string& argument : arguments) text += " " + argument;
  return text;
}

class RunnerCommandLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_FAIL() << "no runner program at " << kProgram;
  }
  TempFolder m_folder;
};

TEST_F(RunnerCommandLineTest, HelpAndVersionAnswerAndEndWithoutLookingForAGame) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  const std::string usage = "Usage: runner [-game FILE] [OPTION]...";
  const std::string version = "Pellux Runner v1.0(999)[r32908]";
  const Case cases[] = {
      {{"--help"}, usage},          {{"-h"}, usage},          {{"-game", "missing.win", "--help"}, usage},
      {{"--version", "-h"}, usage}, {{"--version"}, version}, {{"-headless", "--version"}, version},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.arguments));
    const ProgramRunResult run = RunProgram(kProgram, BareSetup(m_folder, c.arguments));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(FirstLine(run.out), c.firstLine);
    EXPECT_EQ(LastLine(run.out), version);
    // Nothing started: no module notices, no banner, no game looked for.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out.find("RunnerLoadGame"), std::string::npos);
  }
}

TEST_F(RunnerCommandLineTest, TheUsageNamesTheOptionsTheDefaultGameAndTheVariables) {
  const ProgramRunResult run = RunProgram(kProgram, BareSetup(m_folder, {"--help"}));
  ASSERT_EQ(run.exitStatus, 0);
  for (const std::string& text :
       {std::string("\n  -game FILE "), std::string("\n  -headless "), std::string("\n  -noaudio "),
        std::string("\n  -sleepmargin MS "), std::string("\n  -exit FILE "), std::string("\n  -profiledump FILE N "),
        std::string("\n  ozplayer:ARGS "), std::string("\n  --version "), kProgramFolder + "/data.win\n",
        std::string("\n  QUORVEL_WINDOW=sdl|null "), std::string("\n  QUORVEL_GPU=gl|null|recording "),
        std::string("\n  QUORVEL_AUDIO=openal|silent "), std::string("\n  QUORVEL_NETWORK=loopback ")}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << "missing: " << text << "\nin:\n" << run.out;
  }
}

TEST_F(RunnerCommandLineTest, AMissingGameIsNamedAsTheUserGaveIt) {
  TempFolder elsewhere;
  struct Case {
    std::string given;
    std::string named;
  };
  const Case cases[] = {
      {"missing.win", m_folder.At("missing.win")},
      {elsewhere.At("missing.win"), elsewhere.At("missing.win")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const ProgramRunResult run = RunProgram(kProgram, HeadlessSetup(m_folder, {"-headless", "-game", c.given}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.err.find("Unable to find game!!: " + c.named + "\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(kProgramFolder + "/missing.win"), std::string::npos) << run.err;
  }
}

TEST_F(RunnerCommandLineTest, NoGameAtAllSaysHowToGiveOne) {
  const std::string said = "RUNNER: no game to run: give one with -game FILE or put \"data.win\" in " + kProgramFolder +
                           " (--help lists the options)";
  // Without -headless a file chooser would be asked; none is on the path.
  const std::vector<std::string> runs[] = {{}, {"-headless"}};
  for (const std::vector<std::string>& arguments : runs) {
    SCOPED_TRACE(Describe(arguments));
    const ProgramRunResult run = RunProgram(kProgram, HeadlessSetup(m_folder, arguments));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(LastLine(run.err), said);
  }
}

}  // namespace
