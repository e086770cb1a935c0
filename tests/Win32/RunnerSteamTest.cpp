// A real run with Steam: a copy of the plain runner with the Steam test double beside it (as
// the client library) plays a container whose header holds application id 480.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "Support/RunnerProcess.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// Puts a copy of the runner, the double and a two-chunk container in one temporary folder and runs
// that copy until its main loop. SIGTERM then ends the run, and the log, the id file and standard
// error are checked for what start-up and shutdown left there.
TEST(RunnerSteamTest, ARunWithAnApplicationIdStartsSteamOverTheLibraryBesideTheProgram) {
  namespace fs = std::filesystem;
  TempFolder folder;
  const std::string program = folder.At("runner");
  fs::copy_file(CRunnerProcess::Program(), program);
  fs::copy_file(FAKE_STEAM_API, folder.At("libsteam_api.so"));
  DataWriter::CContainer container;
  container.Set("GEN8", [](DataWriter::CDataWriter& w) {
    DataWriter::GameHeader header;
    header.steamAppId = 480;
    WriteGEN8(w, header);
  });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { WriteOPTN(w, DataWriter::GameOptions{}); });
  const std::string game = RunnerProcess_WriteGame(folder, container.Build());
  const std::string log = folder.At("runner.log");
  CRunnerProcess runner(folder);
  // The last argument names the copy to start, since the double was put beside the copy and not
  // beside the built program.
  ASSERT_TRUE(runner.Start({"-debugoutput", log, "-game", game},
                           {{"QUORVEL_WINDOW", "null"}, {"QUORVEL_GPU", "null"}, {"SDL_VIDEODRIVER", "offscreen"}},
                           program));
  ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
  runner.Signal(SIGTERM);
  // The log is read only after this wait: the "Steam_Shutdown" line comes from the ending run, so
  // an earlier read could miss it.
  EXPECT_EQ(runner.Wait(), 0) << runner.StandardError();
  const std::string text = TempFolder::Read(log);
  // One string is searched for, so these lines must follow each other in this order; any other
  // line logged between them fails the test.
  const std::string lines = "steamfile:" + folder.At("steam_appid.txt") +
                            "\n"
                            "Steam_Init\n"
                            "Steam - SteamAPI_InitSafe\n"
                            "Steam - SteamClient()->SetWarningMessageHook()\n"
                            "fake client warning\n"
                            "Steam - Steam_UserStats_Init()\n"
                            "Steam - Steam_RemoteStorage_Init()\n"
                            "Steam - Steam_Screenshots_Init()\n"
                            "Steam - Steam_Friends_Init()\n"
                            "Steam - Steam_UGC_Init()\n";
  EXPECT_NE(text.find(lines), std::string::npos) << text;
  EXPECT_NE(text.find("LoadSteamLib and _steamInit both ok\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Steam_Shutdown\n"), std::string::npos) << text;
  // The whole file is compared: the header's 480 as decimal digits, with no newline after them.
  EXPECT_EQ(TempFolder::Read(folder.At("steam_appid.txt")), "480");
  EXPECT_EQ(runner.StandardError().find("STEAM"), std::string::npos) << runner.StandardError();
}

}  // namespace
