// Runs of the plain runner program on containers built by the data writer: the start-up order it
// logs, an unknown chunk, and a container whose size field does not match.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tools/DataWriter/DataWriter.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

using DataWriter::CContainer;
using DataWriter::CDataWriter;

// The runner program beside the test programs' folder.
std::string RunnerProgram() {
  return (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "runner").string();
}

struct RunResult {
  int exitStatus = -1;  // -1 when the test stopped the program
  std::string log;      // the runner log ("-debugoutput")
};

// Runs the runner headless on the null window and device with its log in a file. When stopAt is
// given the program is stopped once its log holds that text (a game without a world runs on).
RunResult RunRunner(const TempFolder& folder, const std::string& game, const std::string& stopAt) {
  const std::string logPath = folder.At("runner.log");
  std::filesystem::remove(logPath);
  const std::string program = RunnerProgram();
  const pid_t pid = fork();
  if (pid == 0) {
    setenv("QUORVEL_WINDOW", "null", 1);
    setenv("QUORVEL_GPU", "null", 1);
    setenv("QUORVEL_AUDIO", "silent", 1);
    setenv("QUORVEL_INPUT", "null", 1);
    // The save area lies in the test's folder, never in the user's own.
    setenv("XDG_DATA_HOME", folder.At("data").c_str(), 1);
    if (freopen("/dev/null", "w", stdout) == nullptr || freopen("/dev/null", "w", stderr) == nullptr) _exit(126);
    execl(program.c_str(), program.c_str(), "-headless", "-debugoutput", logPath.c_str(), "-game", game.c_str(),
          static_cast<char*>(nullptr));
    _exit(127);
  }
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  int status = 0;
  for (;;) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      break;
    }
    if (!stopAt.empty() && TempFolder::Read(logPath).find(stopAt) != std::string::npos) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      break;
    }
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the runner did not finish in time";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  result.log = TempFolder::Read(logPath);
  return result;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WriteGameFile(const TempFolder& folder, const std::vector<uint8_t>& bytes) {
  const std::string path = folder.At("game.win");
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return path;
}

CContainer MinimalGame() {
  CContainer container;
  container.Set("GEN8", [](CDataWriter& w) { WriteGEN8(w, DataWriter::GameHeader{}); });
  container.Set("OPTN", [](CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  return container;
}

class RunnerRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(RunnerProgram())) GTEST_FAIL() << "no runner program at " << RunnerProgram();
  }
  TempFolder m_folder;
};

// A log line with its machine-dependent value masked: the memory total depends on the build.
std::string Masked(const std::string& line) {
  const std::string memory = "Total memory used = ";
  return line.compare(0, memory.size(), memory) == 0 ? memory + "<masked>" : line;
}

TEST_F(RunnerRunTest, AGameLogsTheWholeStartUpFromTheBannerThroughTheMainLoop) {
  const std::vector<uint8_t> bytes = MinimalGame().Build();
  const std::string game = WriteGameFile(m_folder, bytes);
  const RunResult run = RunRunner(m_folder, game, "Entering main loop.\n");
  const std::string folder = m_folder.Path();
  const std::string size = std::to_string(bytes.size());
  const std::string rule(73, '#');

  std::vector<std::string> expected = {
      "",
      "***************************************",
      "*     Pellux Runner v1.0(999)[r32908]    *",
      "***************************************\t ",
      "RunnerLoadGame: " + game,
      rule,
      "####!!!!$$$$$$ pwd - " + folder + "/",
      rule,
      "RunnerLoadGame() - " + game,
      "Checking if INIFile " + folder + "/options.ini Exists",
      "!!!!No INI File " + folder + "/options.ini",
      "Reading File " + game,
      "Loaded File " + game + "(" + size + ")",
      "IFF wad found",
      "Get Resolution",
      "Get Header Information",
      "InitOZLFunctions",
      // The high-score table reads its file while the built-ins register: the save area is
      // first needed, and so logged, inside the registration line.
      "HighScore..SavePrePend = " + folder + "/data/Game/",
      "Game..Math..Graphic..Action..File..Resource..Interaction..3D..Particle..Misc..DS..Sound..Physics..Gamepad.."
      "Buffers..Networking..Shaders..InitPushFunctions...Pellux..Fini",
      "Create Window",
      "WINDOW: [null] chosen by QUORVEL_WINDOW",
      "Init Graphics",
      "GR_D3D_Init()",
      "GPU: [null] chosen by QUORVEL_GPU",
      "Enable DwmEnableMMCSS",
      "Create D3D9Ex interface",
      "Enumerate Adapters",
      "Selected Resolution: 800x450",
      "Prepare to create device",
      "Creating D3D device - ARGB=32bit, D24S8, SwapEffect=Copy, Hardware vertex processing",
      "Creating screen render target",
      "Get Device Caps",
      "Graphics initialisation end...",
      "Background_InitTextures()",
      "Sprite_InitTextures()",
      "Font_InitTextures()",
      "IO Init",
      "INPUT: [null] chosen by QUORVEL_INPUT",
      "Process Messages",
      "Splash!",
      "Start Frame",
      "Part Create Textures",
      "Debug Init Remote Interface",
      "VM Init",
      "Create Score Form",
      "Create Load Form",
      "Create Error Form",
      "Do The Work",
      "LoadGameData()",
      "initialise everything!",
  };
  for (const char* const tag : DataWriter::kChunkOrder) {
    uint32_t length = 0;
    for (size_t at = 8; at + 8 <= bytes.size(); at += 8 + length) {
      std::memcpy(&length, &bytes[at + 4], 4);
      if (std::memcmp(&bytes[at], tag, 4) == 0) break;
    }
    expected.push_back(std::string("Process Chunk: ") + tag + "   " + std::to_string(length));
  }
  for (const char* const line :
       {"PrepareGame()", "Extension_Prepare() ", "Code_Constant_Prepare() ", "Script_Prepare() ", "TimeLine_Prepare() ",
        "Object_Prepare() ", "Preparing 0 objects:", "Room_Prepare() ", "Sound_Prepare() ",
        "AUDIO: [silent] chosen by QUORVEL_AUDIO", "InitGraphics() ", "Finished PrepareGame() ", "Run_Start",
        "Total memory used = <masked>", "**********************************.", "Entering main loop."}) {
    expected.push_back(line);
  }

  // The program is stopped once the main loop is entered, so the rule that closes that
  // announcement may or may not be in the log; nothing else may follow.
  std::vector<std::string> lines = Lines(run.log);
  for (std::string& line : lines) line = Masked(line);
  for (size_t i = 0; i < expected.size(); ++i) {
    const std::string got = i < lines.size() ? lines[i] : "<end of the log>";
    if (got != expected[i]) {
      ADD_FAILURE() << "line " << i + 1 << ": expected \"" << expected[i] << "\", got \"" << got << "\"\nlog:\n"
                    << run.log;
      break;
    }
  }
  EXPECT_LE(lines.size(), expected.size() + 1) << run.log;
  if (lines.size() > expected.size()) {
    EXPECT_EQ(lines[expected.size()], "**********************************.");
  }
}

TEST_F(RunnerRunTest, AnUnknownChunkFailsTheLoad) {
  CContainer container = MinimalGame();
  container.InsertBefore("TXTR", "ZZZZ", [](CDataWriter& w) { w.U32(7); });
  const std::string game = WriteGameFile(m_folder, container.Build());
  const RunResult run = RunRunner(m_folder, game, "");
  const uint32_t number = 'Z' | 'Z' << 8 | 'Z' << 16 | static_cast<uint32_t>('Z') << 24;
  EXPECT_NE(run.log.find("unknown Chunk ZZZZ:" + std::to_string(static_cast<int32_t>(number)) + "\n"),
            std::string::npos)
      << run.log;
  EXPECT_NE(run.log.find("Process Chunk: AUDO"), std::string::npos) << "the walk goes on after the unknown chunk";
  EXPECT_NE(run.log.find("Failed to load the game\n"), std::string::npos) << run.log;
  EXPECT_EQ(run.log.find("Run_Start\n"), std::string::npos);
  EXPECT_EQ(run.exitStatus, 1) << "the run ends in order (game end, shutdown), and as a failure";
}

TEST_F(RunnerRunTest, AContainerWhoseSizeFieldDoesNotMatchIsRefused) {
  std::vector<uint8_t> bytes = MinimalGame().Build();
  bytes[4] ^= 0x10;  // the length of everything after the field
  const std::string game = WriteGameFile(m_folder, bytes);
  const RunResult run = RunRunner(m_folder, game, "");
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.log.find("Get Resolution\n"), std::string::npos) << "nothing is read from a refused container";
  EXPECT_NE(run.log.find("LOADGAME:"), std::string::npos) << "the refusal names its reason:\n" << run.log;
}

}  // namespace
