// The builder on a folder of one's own: a call that gives a built-in of a fixed count another
// number of arguments is a warning naming the script's file and line (the counts are those of
// docs/builtins.md); the debug side file lands where the runner looks for it, holding each
// script's text under a "#line" directive; and a game's name that would leave its save folder is
// refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

class MadeGameBuildTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(EXAMPLEGAME_PROGRAM)) GTEST_FAIL() << "no examplegame at " << EXAMPLEGAME_PROGRAM;
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_folder.At(name), std::ios::binary) << text;
  }
  // game.txt: the lines given, a function "twice" of one argument, then a room with one object
  // whose step event is a.asm.
  ProgramRunResult Build(const std::string& lines, const std::string& output = "out.win") {
    Write("twice.asm", "push.v builtin.argument0\npush.v builtin.argument0\nadd.v.v\nret.v\n");
    Write("game.txt", lines + "function twice twice.asm 1\nobject o_a\nevent o_a step a.asm\nroom rm 64 48 30\n" +
                          "layer L instances 0\ninstance o_a 0 0 L\n");
    ProgramRunSetup setup;
    setup.arguments = {m_folder.Path(), m_folder.At(output)};
    return RunProgram(EXAMPLEGAME_PROGRAM, setup);
  }
  TempFolder m_folder;
};

TEST_F(MadeGameBuildTest, ACallWithAnotherCountThanTheBuiltInTakesIsAWarning) {
  const struct {
    const char* call;  // the call, on the script's third line
    const char* warning;
  } cases[] = {
      {"call.i draw_text 2", "draw_text takes 3 arguments; this call gives 2"},
      {"call.i keyboard_check 0", "keyboard_check takes 1 argument; this call gives 0"},
      {"call.i draw_text 3", nullptr},
      {"call.i shader_reset 0", nullptr},  // registered with 1, but takes none
      {"call.i @@NewArray@@ 2", nullptr},  // the object model's own: any number
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    Write("a.asm", std::string("; a comment\npush.i 0\n") + c.call + "\npopz.v\n");
    const ProgramRunResult run = Build("");
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    if (c.warning) {
      EXPECT_EQ(run.err, "examplegame: warning: " + m_folder.Path() + "/a.asm:3: " + c.warning + "\n");
    } else {
      EXPECT_EQ(run.err, "");
    }
  }
}

TEST_F(MadeGameBuildTest, TheSideFileGoesWhereTheRunnerLooksAndANameStaysInItsFolder) {
  Write("a.asm", "push.i 1\npopz.i\n");
  ASSERT_EQ(Build("game My Game\n", "out.win").exitStatus, 0);
  const std::string side = TempFolder::Read(m_folder.At("out.qxdebug"));
  EXPECT_EQ(side.rfind("FORM", 0), 0u);
  EXPECT_NE(side.find("\n#line a.asm 1\npush.i 1\npopz.i\n"), std::string::npos);
  EXPECT_NE(side.find("\n#line twice.asm 1\npush.v builtin.argument0"), std::string::npos);
  const std::string data = TempFolder::Read(m_folder.At("out.win"));
  EXPECT_NE(data.find("My Game"), std::string::npos);

  // A file name without an extension has no side file the runner would find.
  const ProgramRunResult bare = Build("", "bare");
  EXPECT_EQ(bare.exitStatus, 0) << bare.err;
  EXPECT_NE(bare.err.find("has no extension, so it gets no debug side file"), std::string::npos) << bare.err;
  EXPECT_TRUE(std::filesystem::exists(m_folder.At("bare")));

  for (const char* name : {"game ../escape\n", "game a\\b\n"}) {
    const ProgramRunResult refused = Build(name, "refused.win");
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find(":1: a game's name names its save folder: no '/' or '\\'"), std::string::npos)
        << refused.err;
    EXPECT_FALSE(std::filesystem::exists(m_folder.At("refused.win")));
  }
}

}  // namespace
