// The band checker run on small trees of its own: it must refuse an include that goes up a band,
// a game file that reaches past the compiled-code headers, and a file no band claims.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>

#include "tools/RunSupport/TempFolder.h"

namespace {

// Writes small source trees into temporary folders, runs the band checker over each with python3
// and judges it by exit status and printed text. A tree holds an ARCHITECTURE.md, whose tables
// give paths their bands, and a few files that are little more than include lines. RunChecker
// turns one run into a CheckerRun. The fixture's tree keeps the rules, so a test either expects it
// to pass or adds to it, while the refusals build a new tree for each case.
struct CheckerRun {
  int status = -1;
  std::string output;
};

// A status of -1 means the checker gave no exit status: the pipe did not open, or the process
// ended by a signal.
CheckerRun RunChecker(const TempFolder& tree, const std::string& extra = "") {
  // The shell splits this line, so an extra of "--sources core" arrives as two arguments. 2>&1
  // joins the error stream to the output, since popen reads standard output alone.
  const std::string command = std::string("python3 ") + BAND_CHECKER + " --root " + tree.Path() + " " + extra + " 2>&1";
  CheckerRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 512> chunk{};
  while (fgets(chunk.data(), static_cast<int>(chunk.size()), pipe)) run.output += chunk.data();
  const int status = pclose(pipe);
  // pclose returns a wait status, not the exit code: an exit with 1 has to be unpacked before it
  // compares equal to 1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// `Files/Code/` lies inside `Files/` but has its own row, so Value.h is core while Room.h is
// engine. The compiled block lists the headers a game file may include.
constexpr const char* kTable =
    "<!-- bands:begin -->\n"
    "| path | band |\n|---|---|\n"
    "| `Platform/` | base |\n"
    "| `host/` | host |\n"
    "| `Files/Code/` | core |\n"
    "| `Files/` | engine |\n"
    "| `Win32/` | shell |\n"
    "| `game/` | game |\n"
    "| `tools/` | tool |\n"
    "<!-- bands:end -->\n"
    "<!-- compiled:begin -->\n`Files/Code/Value.h` `Platform/Memory.h`\n<!-- compiled:end -->\n";

class CheckBandsTest : public testing::Test {
 protected:
  // Each include here goes to a band the includer may use: core to base, engine to core, and the
  // game to a header of the compiled set.
  void SetUp() override {
    m_tree.Write("ARCHITECTURE.md", kTable);
    m_tree.Write("Platform/Memory.h", "#pragma once\n");
    m_tree.Write("Files/Code/Value.h", "#pragma once\n#include \"Platform/Memory.h\"\n");
    m_tree.Write("Files/Room/Room.h", "#pragma once\n#include \"Files/Code/Value.h\"\n");
    m_tree.Write("host/Window.h", "#pragma once\n");
    m_tree.Write("game/Game.cpp", "#include \"Files/Code/Value.h\"\n");
    // A tool that includes its own support library, the shell and the game keeps its band.
    m_tree.Write("tools/RunSupport/Run.h", "#pragma once\n#include \"Win32/Main.h\"\n");
    m_tree.Write("Win32/Main.h", "#pragma once\n");
    m_tree.Write("tools/Replay.cpp", "#include \"tools/RunSupport/Run.h\"\n#include \"game/Game.h\"\n");
    m_tree.Write("game/Game.h", "#pragma once\n");
    // No row places tests/, and the tree must still pass: a test file needs no band.
    m_tree.Write("tests/Support/Run.h", "#pragma once\n");
  }
  TempFolder m_tree;
};

TEST_F(CheckBandsTest, ATreeThatKeepsItsBandsPasses) {
  const CheckerRun run = RunChecker(m_tree);
  EXPECT_EQ(run.status, 0) << run.output;
}

TEST_F(CheckBandsTest, EachWayOutOfTheBandsIsRefusedWithTheOffendingLine) {
  struct Case {
    const char* name;
    const char* file;
    const char* text;
    const char* expected;  // the start of the checker's line
  };
  const Case cases[] = {
      {"core up to the engine", "Files/Code/Variable.cpp", "#include \"Files/Room/Room.h\"\n",
       "Files/Code/Variable.cpp:1: core includes engine: #include \"Files/Room/Room.h\""},
      {"base up to the core", "Platform/Memory.cpp", "\n#include \"Files/Code/Value.h\"\n",
       "Platform/Memory.cpp:2: base includes core: #include \"Files/Code/Value.h\""},
      {"core across to the host", "Files/Code/Call.cpp", "#include \"host/Window.h\"\n",
       "Files/Code/Call.cpp:1: core includes host: #include \"host/Window.h\""},
      {"the game past its headers", "game/Level.cpp", "#include \"Files/Room/Room.h\"\n",
       "game/Level.cpp:1: the game includes a header outside the compiled-code set"},
      // A tool reaches the tests by the tree's path or through the tests' include folder.
      {"a tool into the tests", "tools/route/Try.cpp", "#include \"tests/Support/Run.h\"\n",
       "tools/route/Try.cpp:1: tool includes the tests: #include \"tests/Support/Run.h\""},
      {"a tool into the tests' folder", "tools/Replay.cpp", "\n#include \"Support/Run.h\"\n",
       "tools/Replay.cpp:2: tool includes the tests: #include \"Support/Run.h\""},
  };
  // A new tree for each case keeps one case's bad file out of the next case's run.
  for (const Case& c : cases) {
    TempFolder tree;
    tree.Write("ARCHITECTURE.md", kTable);
    tree.Write("Platform/Memory.h", "#pragma once\n");
    tree.Write("Files/Code/Value.h", "#pragma once\n");
    tree.Write("Files/Room/Room.h", "#pragma once\n");
    tree.Write("host/Window.h", "#pragma once\n");
    tree.Write("tests/Support/Run.h", "#pragma once\n");
    tree.Write(c.file, c.text);
    const CheckerRun run = RunChecker(tree);
    EXPECT_EQ(run.status, 1) << c.name << "\n" << run.output;
    EXPECT_NE(run.output.find(c.expected), std::string::npos) << c.name << "\n" << run.output;
  }
}

TEST_F(CheckBandsTest, AFileOfAFolderTheTableDoesNotPlaceIsRefused) {
  // The 22 characters are the whole `Files/` row with its newline. Changing that row in kTable
  // means changing both the search text and the count here. The `Files/Code/` row stays, so
  // Value.h keeps its band and Room.h loses its own.
  m_tree.Write("ARCHITECTURE.md",
               std::string(kTable).replace(std::string(kTable).find("| `Files/` | engine |\n"), 22, ""));
  const CheckerRun run = RunChecker(m_tree);
  EXPECT_EQ(run.status, 1) << run.output;
  EXPECT_NE(run.output.find("Files/Room/Room.h: no band"), std::string::npos) << run.output;
}

TEST_F(CheckBandsTest, SourcesAreListedPerBand) {
  m_tree.Write("Files/Code/Value.cpp", "#include \"Files/Code/Value.h\"\n");
  m_tree.Write("Files/Room/Room.cpp", "#include \"Files/Room/Room.h\"\n");
  // The whole output is compared, so a header in the list, a file of another band or a warning
  // would fail the test.
  EXPECT_EQ(RunChecker(m_tree, "--sources core").output, "Files/Code/Value.cpp\n");
  EXPECT_EQ(RunChecker(m_tree, "--sources engine").output, "Files/Room/Room.cpp\n");
}

}  // namespace
