// The loose-globals count run on small trees of its own: it holds each module to its row of the
// committed table, and fails when a module gains a loose mutable global (or one without a row has
// any), naming the module and its globals. It reads the code with universal-ctags, as CI does.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tools/RunSupport/TempFolder.h"

namespace {

struct CountRun {
  int status = -1;
  std::string output;
};

CountRun RunCount(const TempFolder& tree, const std::string& extra = "") {
  const std::string command = std::string("python3 ") + ENGINE_SOURCE_DIR + "/tools/count-globals --root " +
                              tree.Path() + " " + extra + " 2>&1";
  CountRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe)) run.output += chunk.data();
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

class CountGlobalsTest : public testing::Test {
 protected:
  void SetUp() override {
    // One module with its record and one loose global, and its row; constants are not counted.
    m_tree.Write("Files/Sound/Sound.cpp",
                 "struct AudioState {\n  int voices = 0;\n};\nAudioState g_audio;\nint g_loose = 0;\n"
                 "constexpr int kVoices = 32;\nconst char* const kName = \"sound\";\n");
    m_tree.Write("tools/loose-globals.txt", "# rows\n2 Files/Sound\n");
  }
  TempFolder m_tree;
};

TEST_F(CountGlobalsTest, ATreeWithinItsTablePasses) {
  const CountRun run = RunCount(m_tree);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("   2 Files/Sound\n"), std::string::npos) << run.output;
}

TEST_F(CountGlobalsTest, AModuleThatGainsGlobalsFailsNamingThem) {
  m_tree.Write("Files/Sound/Mixer.cpp", "int g_a = 0;\nstatic double g_b;\nnamespace {\nbool g_c = false;\n}\n");
  const CountRun run = RunCount(m_tree);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("count-globals: Files/Sound has 5 loose mutable globals, tools/loose-globals.txt "
                            "allows 2"),
            std::string::npos)
      << run.output;
  for (const char* const line :
       {"Files/Sound/Mixer.cpp:1 g_a\n", "Files/Sound/Mixer.cpp:2 g_b\n", "Files/Sound/Mixer.cpp:4 g_c\n"}) {
    EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
  }
}

TEST_F(CountGlobalsTest, AModuleWithoutARowMayHaveNone) {
  m_tree.Write("Files/Layer/Layer.cpp", "int g_layers = 0;\n");
  const CountRun run = RunCount(m_tree);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("count-globals: Files/Layer has 1 loose mutable globals, tools/loose-globals.txt "
                            "allows 0"),
            std::string::npos)
      << run.output;
}

// A module that gathered a global into its record passes and is told to lower its row, which
// --update writes.
TEST_F(CountGlobalsTest, AFallingCountPassesAndUpdateLowersTheRow) {
  m_tree.Write("Files/Sound/Sound.cpp", "struct AudioState {\n  int voices = 0;\n};\nAudioState g_audio;\n");
  const CountRun run = RunCount(m_tree);
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_NE(run.output.find("Files/Sound has 1 loose mutable globals, tools/loose-globals.txt still allows 2"),
            std::string::npos)
      << run.output;
  EXPECT_EQ(RunCount(m_tree, "--update").status, 0);
  EXPECT_NE(TempFolder::Read(m_tree.At("tools/loose-globals.txt")).find("\n1 Files/Sound\n"), std::string::npos)
      << TempFolder::Read(m_tree.At("tools/loose-globals.txt"));
  const CountRun after = RunCount(m_tree);
  EXPECT_EQ(after.status, 0) << after.output;
  EXPECT_EQ(after.output.find("still allows"), std::string::npos) << after.output;
}

}  // namespace
