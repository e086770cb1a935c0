// The example game's builder started as the build starts it, on small folders of sources: the
// networking, post-draw and room-end events and a shader reach the data file, and a mistake in
// those lines stops the build with the file, the line and what is wrong.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

const std::string kProgram = EXAMPLEGAME_PROGRAM;

const char* const kScript = "push.i 0\npopz.i\n";
const char* const kVertex = "in vec3 oz_Position;\nvoid main() { gl_Position = vec4(oz_Position, 1.0); }\n";
const char* const kFragment = "out vec4 o_colour;\nvoid main() { o_colour = vec4(1.0); }\n";

class EventsAndShadersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::filesystem::exists(kProgram)) GTEST_FAIL() << "no examplegame program at " << kProgram;
    Write("a.asm", kScript);
    Write("screen.vsh", kVertex);
    Write("screen.fsh", kFragment);
    Write("blank.fsh", " \n\n");
  }
  void Write(const std::string& name, const std::string& text) {
    std::ofstream(m_folder.At(name), std::ios::binary) << text;
  }
  // game.txt: a room with one object, then the lines given.
  ProgramRunResult Build(const std::string& lines) {
    Write("game.txt", "object o_a\nroom rm 64 48 30\nlayer L instances 0\ninstance o_a 0 0 L\n" + lines);
    ProgramRunSetup setup;
    setup.arguments = {m_folder.Path(), m_folder.At("out.win")};
    setup.folder = m_folder.Path();
    return RunProgram(kProgram, setup);
  }
  TempFolder m_folder;
};

TEST_F(EventsAndShadersTest, TheNewEventsAndAShaderReachTheDataFile) {
  const ProgramRunResult run = Build(
      "event o_a network a.asm\nevent o_a postdraw a.asm\nevent o_a roomend a.asm\n"
      "shader sh_a screen.vsh screen.fsh\n");
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string data = TempFolder::Read(m_folder.At("out.win"));
  // Each unit is named by its event's type and number, as the engine's profiler shows them.
  for (const std::string& text : {std::string("ozl_Object_o_a_Other_68"), std::string("ozl_Object_o_a_Draw_77"),
                                  std::string("ozl_Object_o_a_Other_5"), std::string("SHDR"), std::string("sh_a"),
                                  std::string(kVertex), std::string(kFragment)}) {
    EXPECT_NE(data.find(text), std::string::npos) << text;
  }
}

TEST_F(EventsAndShadersTest, AMistakeNamesItsFileAndLine) {
  const struct {
    const char* line;
    std::string message;
  } cases[] = {
      {"event o_a networking a.asm",
       ": unknown event \"networking\" (create, step, draw, collision, network, postdraw or roomend)"},
      {"shader sh_a screen.vsh", ": shader: too few words"},
      {"shader sh_a screen.vsh missing.fsh", ": cannot read "},
      {"shader sh_a screen.vsh blank.fsh", ": blank.fsh is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const ProgramRunResult run = Build(std::string(c.line) + "\n");
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind("examplegame: " + m_folder.At("game.txt") + ":5" + c.message, 0), 0u) << run.err;
    EXPECT_FALSE(std::filesystem::exists(m_folder.At("out.win")));
  }
}

}  // namespace
