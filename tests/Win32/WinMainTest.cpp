#include "Win32/WinMain.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Files/Code/Code.h"
#include "Files/Code/CompiledGameLink.h"
#include "Files/Code/Function.h"
#include "Files/Code/RuntimeError.h"
#include "Files/Code/ScriptValue.h"
#include "Files/Code/StartupList.h"
#include "Files/Function/Function_Ini.h"
#include "Files/IO/Win32/LoadSave.h"
#include "Files/Runner/CommandLine.h"
#include "Files/Runner/Error.h"
#include "Files/Runner/GameData.h"
#include "Files/Runner/Runner.h"
#include "Files/Support/Win32/Support_FileM.h"
#include "Platform/MemoryManager.h"
#include "Support/GameDataTestSupport.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/DataWriter/WorldChunks.h"
#include "tools/RunSupport/ScopedEnv.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

int Count(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

void WriteMainGame(const std::string& path) {
  DataWriter::CContainer container;
  container.Set("GEN8", [](DataWriter::CDataWriter& w) { WriteGEN8(w, DataWriter::GameHeader{}); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  const std::vector<uint8_t> bytes = container.Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A game of one room holding one instance of o_fail, whose Create event runs compiled code 0.
void WriteGameWhoseCreateRuns(const std::string& path) {
  DataWriter::GameHeader header;
  header.roomOrder = {0};
  DataWriter::ObjectRecord object;
  object.name = "o_fail";
  object.events[0] = {DataWriter::ObjectEventRecord{0, {0}}};
  DataWriter::RoomRecord room;
  room.name = "rm_fail";
  room.instances = {DataWriter::RoomInstanceRecord{}};
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { WriteGEN8(w, header); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  container.Set("OBJT",
                [&](DataWriter::CDataWriter& w) { DataWriter::WriteOBJT(w, {object}, header.bytecodeVersion); });
  container.Set("ROOM", [&](DataWriter::CDataWriter& w) { DataWriter::WriteROOM(w, {room}, header.bytecodeVersion); });
  const std::vector<uint8_t> bytes = container.Build();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The compiled code of the game above: a Create event that raises a run-time error, and notes
// whether it ran and whether it went on after the error.
struct FailingCreateNotes {
  int runs = 0;
  bool wentOn = false;
};
FailingCreateNotes g_failingCreate;

void FailingCreate(CInstance*, CInstance*) {
  ++g_failingCreate.runs;
  VM_RuntimeError("%s", "the launched game fails in its Create event");
  g_failingCreate.wentOn = true;
}

const CompiledFunctionEntry kFailingCode[] = {{"o_fail_Create", reinterpret_cast<void*>(&FailingCreate)}};

CompiledGameLink* FillWithFailingCode(CompiledGameLink* link) {
  link->functions = kFailingCode;
  link->functionCount = 1;
  return link;
}

// Calls a registered built-in by name with text arguments, as compiled code does.
void CallWithTexts(const char* name, std::initializer_list<const char*> texts) {
  int id = -1;
  ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
  const char* found = nullptr;
  BuiltinFunctionBody body = nullptr;
  int argc = 0;
  Code_Function_GetInfo(id, &found, &body, &argc);
  std::vector<ScriptValue> args(texts.size());
  size_t i = 0;
  for (const char* const text : texts) {
    args[i].kind = VALUE_UNDEFINED;
    ScriptValue_SetString(&args[i++], text);
  }
  ScriptValue result{};
  result.kind = VALUE_UNDEFINED;
  body(result, nullptr, nullptr, static_cast<int>(args.size()), args.data());
  ScriptValue_FreeToUndefined(&result);
  for (ScriptValue& arg : args) ScriptValue_FreeToUndefined(&arg);
}

// Drives runs from inside the frame loop: on the first frame of each run it either asks for the
// same game to be launched again (the frame tick then stops the run and the restart loop starts
// the next) or, on the last run, posts the quit message. It notes the memory manager's totals on
// every run's first frame.
class CRunDriver final : public CFrameObserver {
 public:
  CRunDriver(std::string game, int runs) : m_game(std::move(game)), m_wanted(runs) {
    m_previous = WinMain_SetFrameObserver(this);
  }
  ~CRunDriver() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (!g_RunFlag || Runner_LaunchPending()) return;
    ++m_runs;
    m_totals.push_back({MemoryManager::TotalBytes(), MemoryManager::TotalBlocks()});
    m_firstRunFlags.push_back(g_FirstRun);
    if (m_runs < m_wanted) {
      Runner_SetPendingLaunch(m_game.c_str(), "", nullptr);
    } else {
      PostQuit();
    }
  }
  int Runs() const { return m_runs; }
  const std::vector<std::pair<int64_t, int64_t>>& Totals() const { return m_totals; }
  const std::vector<bool>& FirstRunFlags() const { return m_firstRunFlags; }

 private:
  std::string m_game;
  int m_wanted;
  int m_runs = 0;
  std::vector<std::pair<int64_t, int64_t>> m_totals;
  std::vector<bool> m_firstRunFlags;
  CFrameObserver* m_previous;
};

// Runs one action on the first frame of each run (the action decides how the run ends) and
// notes the launched-game flag it saw.
class CScriptedRuns final : public CFrameObserver {
 public:
  explicit CScriptedRuns(std::vector<std::function<void()>> actions) : m_actions(std::move(actions)) {
    m_previous = WinMain_SetFrameObserver(this);
  }
  ~CScriptedRuns() override { WinMain_SetFrameObserver(m_previous); }
  void AfterFrame() override {
    if (!g_RunFlag || Runner_LaunchPending()) return;
    m_launched.push_back(g_LaunchedGame);
    const size_t run = m_launched.size() - 1;
    if (run < m_actions.size()) {
      m_actions[run]();
    } else {
      PostQuit();
    }
  }
  const std::vector<bool>& Launched() const { return m_launched; }

 private:
  std::vector<std::function<void()>> m_actions;
  std::vector<bool> m_launched;
  CFrameObserver* m_previous;
};

class WinMainTest : public ::testing::Test {
 protected:
  WinMainTest() : m_window("QUORVEL_WINDOW", "null"), m_gpu("QUORVEL_GPU", "null") {}
  void TearDown() override { File_OverrideExecutablePathForTest(nullptr); }
  ScopedEnv m_window;
  ScopedEnv m_gpu;
};

TEST_F(WinMainTest, TenRunsInOneProcessEachRunTheWholeStartUpAndLeaveNothingBehind) {
  constexpr int kRuns = 10;
  TempFolder folder;
  const std::string game = folder.At("game.win");
  WriteMainGame(game);
  CRunDriver driver(game, kRuns);
  RunnerLogCapture log;
  const char* const argv[] = {"runner", "-game", game.c_str()};
  EXPECT_EQ(WinMain(3, argv), 0);

  EXPECT_EQ(driver.Runs(), kRuns);
  for (const char* const step : {"Pellux Runner v1.0(999)[r32908]", "Get Resolution\n", "Fini\n", "Create Window\n",
                                 "LoadGameData()\n", "Run_Start\n", "Entering main loop.\n"}) {
    EXPECT_EQ(Count(log.Text(), step), kRuns) << step;
  }
  ASSERT_EQ(driver.FirstRunFlags().size(), static_cast<size_t>(kRuns));
  EXPECT_TRUE(driver.FirstRunFlags()[0]);
  EXPECT_FALSE(driver.FirstRunFlags()[1]);
  EXPECT_FALSE(g_FirstRun);
  // Whatever a run takes from the memory manager it gives back: every later run starts from the
  // same totals as the second (the first may make what lives for the whole process).
  ASSERT_EQ(driver.Totals().size(), static_cast<size_t>(kRuns));
  for (int run = 2; run < kRuns; ++run) EXPECT_EQ(driver.Totals()[run], driver.Totals()[1]) << "run " << run + 1;
}

TEST_F(WinMainTest, AtFilesAreTidiedInTheProgramFolderOnly) {
  TempFolder program;
  TempFolder work;
  File_OverrideExecutablePathForTest(program.At("runner").c_str());
  program.Write("a@b@c.txt", "mine");
  work.Write("a@b@c.txt", "the user's");
  WriteMainGame(work.At("game.win"));
  char previous[4096];
  ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(chdir(work.Path().c_str()), 0);

  CRunDriver driver("", 1);
  RunnerLogCapture log;
  const char* const argv[] = {"runner", "-game", "game.win"};
  WinMain(3, argv);
  ASSERT_EQ(chdir(previous), 0);

  EXPECT_EQ(TempFolder::Read(program.At("a/b/c.txt")), "mine");
  EXPECT_EQ(TempFolder::Read(work.At("a@b@c.txt")), "the user's");
  EXPECT_FALSE(std::filesystem::exists(work.At("a")));
  // A relative game file is taken from the folder the program was started in.
  EXPECT_TRUE(log.Contains("RunnerLoadGame: " + work.At("game.win") + "\n")) << log.Text();
}

TEST_F(WinMainTest, GameOptionBeatsDataWinAndDebugHasNoEffectBesideIt) {
  TempFolder program;
  TempFolder elsewhere;
  File_OverrideExecutablePathForTest(program.At("runner").c_str());
  WriteMainGame(program.At("data.win"));
  WriteMainGame(elsewhere.At("chosen.win"));

  CRunDriver driver("", 1);
  RunnerLogCapture log;
  const std::string chosen = elsewhere.At("chosen.win");
  const char* const argv[] = {"runner", "-debug", "-game", chosen.c_str()};
  WinMain(4, argv);
  EXPECT_TRUE(log.Contains("RunnerLoadGame: " + chosen + "\n")) << log.Text();
  EXPECT_FALSE(g_RunOptions.debugMode);

  RunnerLogCapture second;
  const char* const plain[] = {"runner"};
  CRunDriver again("", 1);
  WinMain(1, plain);
  EXPECT_TRUE(second.Contains("RunnerLoadGame: " + program.At("data.win") + "\n")) << second.Text();
}

TEST_F(WinMainTest, ALaunchWithAReturnPathRunsTheGameThenItsExitGame) {
  TempFolder folder;
  const std::string first = folder.At("first.win");
  const std::string second = folder.At("second.win");
  WriteMainGame(first);
  WriteMainGame(second);
  CScriptedRuns runs(
      {[&] { Runner_SetPendingLaunch(second.c_str(), "", first.c_str()); }, [] { PostQuit(); }, [] { PostQuit(); }});
  RunnerLogCapture log;
  const char* const argv[] = {"runner", "-game", first.c_str()};
  EXPECT_EQ(WinMain(3, argv), 0);

  // The launched game runs with the launcher as its "-exit" game; ending it goes back there, and
  // ending that ends the process.
  EXPECT_EQ(runs.Launched(), (std::vector<bool>{false, true, false}));
  const std::string loads = "RunnerLoadGame: " + first + "\n";
  const size_t firstLoad = log.Text().find(loads);
  const size_t secondLoad = log.Text().find("RunnerLoadGame: " + second + "\n");
  const size_t thirdLoad = log.Text().find(loads, firstLoad + 1);
  EXPECT_LT(firstLoad, secondLoad);
  EXPECT_LT(secondLoad, thirdLoad);
  EXPECT_NE(thirdLoad, std::string::npos);
  EXPECT_EQ(Count(log.Text(), "Run_Start\n"), 3);
  EXPECT_EQ(CommandLine_ExitValue(), nullptr);
}

TEST_F(WinMainTest, TheCurrentIniStaysOpenAcrossARestartAndIsWrittenWhenTheProgramEnds) {
  TempFolder folder;
  const ScopedEnv dataHome("XDG_DATA_HOME", folder.At("data").c_str());
  const std::string game = folder.At("game.win");
  WriteMainGame(game);
  const std::string saved = folder.At("data/Game/progress.ini");
  bool openInSecondRun = false;
  std::string fileInSecondRun;
  CScriptedRuns runs({[&] {
                        CallWithTexts("ini_open", {"progress.ini"});
                        CallWithTexts("ini_write_string", {"save", "room", "2"});
                        Runner_SetPendingLaunch(game.c_str(), "", nullptr);
                      },
                      [&] {
                        openInSecondRun = Ini_Current() != nullptr;
                        fileInSecondRun = TempFolder::Read(saved);
                        PostQuit();
                      }});
  RunnerLogCapture log;
  const char* const argv[] = {"runner", "-game", game.c_str()};
  EXPECT_EQ(WinMain(3, argv), 0);

  EXPECT_EQ(runs.Launched().size(), 2u);
  EXPECT_TRUE(openInSecondRun);
  EXPECT_EQ(fileInSecondRun, "<missing>") << "nothing is written while the program goes on";
  EXPECT_EQ(TempFolder::Read(saved), "[save]\r\nroom=\"2\"\r\n");
  EXPECT_EQ(Ini_Current(), nullptr);
}

TEST_F(WinMainTest, ARunTimeErrorInALaunchedGameEndsThatGameAndTheLauncherResumes) {
  TempFolder folder;
  const std::string launcher = folder.At("launcher.win");
  const std::string failing = folder.At("failing.win");
  WriteMainGame(launcher);
  WriteGameWhoseCreateRuns(failing);
  // A run-time error may end the process, so the runs happen in a child process that reports
  // what it saw on its last line.
  const auto runAndReport = [&] {
    Runner_SetCompiledGame(FillWithFailingCode);
    CScriptedRuns runs({[&] { Runner_SetPendingLaunch(failing.c_str(), "", launcher.c_str()); }, [] { PostQuit(); }});
    RunnerLogCapture log;
    const char* const argv[] = {"runner", "-game", launcher.c_str()};
    const int status = WinMain(3, argv);
    const std::string launcherLoad = "RunnerLoadGame: " + launcher + "\n";
    const size_t failingLoad = log.Text().find("RunnerLoadGame: " + failing + "\n");
    const bool resumed =
        failingLoad != std::string::npos && log.Text().find(launcherLoad, failingLoad) != std::string::npos;
    const bool reported = std::string(Error_LastText()).find("fails in its Create event") != std::string::npos;
    std::fprintf(stderr, "\nstatus %d, frames seen %zu, create ran %d, went on %d, reported %d, launcher resumed %d\n",
                 status, runs.Launched().size(), g_failingCreate.runs, g_failingCreate.wentOn, reported, resumed);
    std::fflush(stderr);
    std::_Exit(0);
  };
  // The launched game never reaches a frame: its Create event fails as its room starts, and its
  // end is asked for at once. The launcher's two runs each see a frame.
  EXPECT_EXIT(runAndReport(), testing::ExitedWithCode(0),
              "status 0, frames seen 2, create ran 1, went on 1, reported 1, launcher resumed 1\n$");

  // Started by the user, the same game ends the process with the error.
  const auto runAlone = [&] {
    Runner_SetCompiledGame(FillWithFailingCode);
    RunnerLogCapture log;
    const char* const argv[] = {"runner", "-game", failing.c_str()};
    WinMain(3, argv);
    std::_Exit(0);
  };
  EXPECT_EXIT(runAlone(), testing::ExitedWithCode(1), "");
}

// The game file's path is kept once: what the shell sets is what the save area and the loader
// read, and clearing it at the end of a run clears it for all of them.
TEST(GameFilePath, TheShellTheSaveAreaAndTheLoaderReadOnePath) {
  Runner_SetGameFilePath("/games/first/data.win");
  LoadSave_ResetRun();
  EXPECT_STREQ(LoadGame_GameFilePath(), "/games/first/data.win");
  EXPECT_STREQ(GetProgramDirectory(), "/games/first/");

  File_SetGameFilePath("/games/second/data.win");
  EXPECT_STREQ(Runner_GameFilePath(), "/games/second/data.win");
  EXPECT_STREQ(GetProgramDirectory(), "/games/second/");

  Runner_SetGameFilePath(nullptr);
  LoadSave_ResetRun();
  EXPECT_EQ(LoadGame_GameFilePath(), nullptr);
  const std::string executable = GetExecutablePath();
  EXPECT_EQ(GetProgramDirectory(), executable.substr(0, executable.find_last_of('/') + 1))
      << "with none, the program's own path stands for the game file";
}

// The process start-up list in the program that links every module: each module that is built
// has its slot filled. (That the teardowns bear a run cut short is shown by the run-time error
// above that ends the process in the middle of a room's start.)
TEST(StartupList, EveryModuleThatIsBuiltFillsItsSlot) {
  for (const StartupSlot slot :
       {StartupSlot::NewHandler, StartupSlot::GlobalVariables, StartupSlot::RoomSlots, StartupSlot::FrameTiming,
        StartupSlot::Rooms, StartupSlot::RoomOrder, StartupSlot::AllocationLogNames, StartupSlot::SpriteNames,
        StartupSlot::InstanceIds, StartupSlot::GCObjectTable, StartupSlot::CameraManager, StartupSlot::GPUState,
        StartupSlot::ChangedObjects, StartupSlot::ChangedDepths, StartupSlot::Activations, StartupSlot::PersistentCarry,
        StartupSlot::ExternalFunctions, StartupSlot::RandomSeed, StartupSlot::HighScoreDefaultName,
        // audio
        StartupSlot::AudioVoices, StartupSlot::AudioEmitters, StartupSlot::SoundAssets, StartupSlot::SoundAssetNames,
        StartupSlot::AudioRecords, StartupSlot::NextSoundId, StartupSlot::BufferSounds, StartupSlot::PlayQueues,
        StartupSlot::Streams, StartupSlot::OggPlayer, StartupSlot::AudioRecorders, StartupSlot::RecorderNames,
        StartupSlot::LegacySounds, StartupSlot::LegacySoundNames, StartupSlot::SoundHardware,
        // surfaces and the high-score texts
        StartupSlot::Surfaces, StartupSlot::HighScoreFont, StartupSlot::HighScoreCaption,
        StartupSlot::HighScoreCloseHint,
        // the room layers, the 3D view volume and the physics tables
        StartupSlot::LayerPools, StartupSlot::ViewVolume, StartupSlot::PhysicsTable, StartupSlot::PhysicsTable2}) {
    EXPECT_TRUE(Startup_IsFilled(slot)) << Startup_SlotName(slot);
  }
}

}  // namespace
