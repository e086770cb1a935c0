// A game made as docs/making-a-game.md tells a user to make one: a new folder built by the example
// builder (examplegame) and played by the plain runner. The game carries its own name (the
// window's caption and the save area's folder), its globals work, and a fault in one of its
// scripts, at run time or as the game loads, is reported with the ".asm" file and line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "Support/RunnerProcess.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// One room with one instance of o_a, whose create event is create.asm.
const char* const kMadeGameText =
    "game Marigold Garden\n"
    "object o_a\n"
    "event o_a create create.asm\n"
    "room rm 320 240 60\n"
    "layer L instances 0\n"
    "instance o_a 0 0 L\n";

class RunnerMadeGameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(EXAMPLEGAME_PROGRAM)) GTEST_FAIL() << "no examplegame at " << EXAMPLEGAME_PROGRAM;
    std::filesystem::create_directory(m_folder.At("my-game"));
    Write("game.txt", kMadeGameText);
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_folder.At("my-game/" + name), std::ios::binary) << text;
  }
  // Builds the folder into "my-game.win" (and its side file) as the document's command does.
  void Build() {
    ProgramRunSetup setup;
    setup.arguments = {m_folder.At("my-game"), m_folder.At("my-game.win")};
    const ProgramRunResult built = RunProgram(EXAMPLEGAME_PROGRAM, setup);
    ASSERT_EQ(built.exitStatus, 0) << built.err;
  }
  // Plays it headless to its end; its exit status. What the game printed is in Output().
  int Play() {
    CRunnerProcess runner(m_folder);
    EXPECT_TRUE(runner.Start({"-game", m_folder.At("my-game.win"), "-headless", "-output", m_folder.At("out.txt")},
                             {{"XDG_DATA_HOME", m_folder.At("data").c_str()},
                              {"SDL_VIDEODRIVER", "offscreen"},
                              {"LIBGL_ALWAYS_SOFTWARE", "1"}}))
        << "no runner program at " << CRunnerProcess::Program();
    const int status = runner.Wait();
    m_err = runner.StandardError();
    return status;
  }
  std::string Output() const { return TempFolder::Read(m_folder.At("out.txt")) + m_err; }

  TempFolder m_folder;
  std::string m_err;
};

TEST_F(RunnerMadeGameTest, ItsNameCaptionsTheWindowAndNamesItsSaveFolderAndItsGlobalsWork) {
  // global.score is written, then read back (by both forms of the read) into the save.
  Write("create.asm",
        "push.i 41\n"
        "pop.v.i global.score\n"
        "push.s \"progress.ini\"\n"
        "conv.s.v\n"
        "call.i ini_open 1\n"
        "popz.v\n"
        "pushglb.v global.score\n"
        "push.i 1\n"
        "add.i.v\n"
        "push.s \"score\"\n"
        "conv.s.v\n"
        "push.s \"game\"\n"
        "conv.s.v\n"
        "call.i ini_write_real 3\n"
        "popz.v\n"
        "push.v global.score\n"
        "push.s \"read\"\n"
        "conv.s.v\n"
        "push.s \"game\"\n"
        "conv.s.v\n"
        "call.i ini_write_real 3\n"
        "popz.v\n"
        "call.i window_get_caption 0\n"
        "push.s \"caption\"\n"
        "conv.s.v\n"
        "push.s \"game\"\n"
        "conv.s.v\n"
        "call.i ini_write_string 3\n"
        "popz.v\n"
        "call.i ini_close 0\n"
        "popz.v\n"
        "call.i game_end 0\n"
        "popz.v\n");
  Build();
  ASSERT_EQ(Play(), 0) << Output();
  const std::string saved = TempFolder::Read(m_folder.At("data/Marigold Garden/progress.ini"));
  EXPECT_NE(saved.find("score=\"42"), std::string::npos) << saved << Output();
  EXPECT_NE(saved.find("read=\"41"), std::string::npos) << saved;
  EXPECT_NE(saved.find("caption=\"Marigold Garden\""), std::string::npos) << saved;
  EXPECT_FALSE(std::filesystem::exists(m_folder.At("data/Game"))) << "the save area is the game's own";
}

TEST_F(RunnerMadeGameTest, AFaultInAScriptNamesItsFileAndLine) {
  const struct {
    const char* label;
    const char* script;
    int status;
    std::string said;
  } cases[] = {
      {"a run-time error", "; divides by zero\npush.i 1\npush.i 0\ndiv.i.i\npopz.i\n", 255,
       "DoDiv :: Divide by zero\n at ozl_Object_o_a_Create_0 (create.asm, line 4) - div.i.i\n"},
      {"the load's code check", "push.i 1\n\npopz.v\n", 1,
       "Error on load\ncode unit ozl_Object_o_a_Create_0: stack underflow at offset 8\n"
       " at ozl_Object_o_a_Create_0 (create.asm, line 3) - popz.v\n"},
      {"an unknown function", "push.i 1\npopz.i\ncall.i no_such_thing 0\npopz.v\n", 1,
       "Error on load\nUnable to find function no_such_thing\n"
       " at ozl_Object_o_a_Create_0 (create.asm, line 3) - call.i no_such_thing 0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    Write("create.asm", c.script);
    Build();
    std::filesystem::remove(m_folder.At("out.txt"));
    EXPECT_EQ(Play(), c.status) << Output();
    EXPECT_NE(Output().find(c.said), std::string::npos) << Output();
  }
}

}  // namespace
