// The datawriter command started as a user starts it: its usage, the command lines it refuses,
// the header its options build, and a file it cannot put in place.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Support/ProgramRun.h"
#include "tools/DataWriter/DataWriter.h"
#include "tools/RunSupport/TempFolder.h"

namespace {

// Runs the built datawriter program in a temporary folder and checks what a caller can see: exit
// status, both output streams and the files left behind. The fixture gives each test its own
// folder and makes it the program's working folder, so a relative name such as out.win lands where
// Listing looks. Status 0 stands for success or help, 2 for a refused command line and 1 for an
// output that could not be replaced. The successful run is compared byte for byte with a container
// built here through the writer library.
const std::string kProgram = DATAWRITER_PROGRAM;

// The quotes keep an empty argument or a leading space visible in a failure trace: " 5" is shown
// as ' 5'.
std::string Describe(const std::vector<std::string>& arguments) {
  std::string text = "datawriter";
  for (const std::string& argument : arguments) text += " '" + argument + "'";
  return text;
}

// The names in the folder, sorted.
std::vector<std::string> Listing(const TempFolder& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
    names.push_back(entry.path().filename().string());
  }
  // directory_iterator gives names in no set order, so they are sorted before a test compares
  // them.
  std::sort(names.begin(), names.end());
  return names;
}

class DataWriterCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp makes googletest skip the test body, so a missing program is
    // reported once and not as a string of failed runs.
    if (!std::filesystem::exists(kProgram)) GTEST_FAIL() << "no datawriter program at " << kProgram;
  }
  ProgramRunResult Run(const std::vector<std::string>& arguments) {
    ProgramRunSetup setup;
    setup.arguments = arguments;
    setup.folder = m_folder.Path();
    return RunProgram(kProgram, setup);
  }
  TempFolder m_folder;
};

TEST_F(DataWriterCommandTest, HelpPrintsTheUsageAndWritesNothing) {
  // The last command line is complete before --help appears, which shows that help wins wherever
  // it stands and that out.win is then not written.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--help"}, {"-h"}, {"out.win", "-rooms", "3", "--help"}}) {
    SCOPED_TRACE(Describe(arguments));
    const ProgramRunResult run = Run(arguments);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(FirstLine(run.out),
              "usage: datawriter OUTPUT [-name NAME] [-version N] [-major N] [-rooms N] [-flags N]");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Listing(m_folder), std::vector<std::string>{});
  }
}

// The status must be 2, which tells a bad command line from a failed write.
TEST_F(DataWriterCommandTest, ARefusedCommandLineSaysWhyEndsWithStatus2AndWritesNothing) {
  struct Case {
    std::vector<std::string> arguments;
    std::string firstLine;
  };
  // Numbers are tried just past their limits: 1000001 rooms, version 256, and 4294967296, the
  // first value over 32 bits. Signs, spaces, trailing letters and a bare 0x are refused too. In
  // "-name -rooms 3" the option name is not taken as the value of -name.
  const Case cases[] = {
      {{}, "datawriter: no OUTPUT file named"},
      {{""}, "datawriter: the output name is empty"},
      {{"--out"},
       "datawriter: the output name \"--out\" looks like an option; name the file first (./--out for a file whose "
       "name starts with '-')"},
      {{"-rooms", "3"},
       "datawriter: the output name \"-rooms\" looks like an option; name the file first (./-rooms "
       "for a file whose name starts with '-')"},
      {{"out.win", "-rooms", "-5"}, "datawriter: -rooms: \"-5\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", "1000001"}, "datawriter: -rooms: \"1000001\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", "5x"}, "datawriter: -rooms: \"5x\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", " 5"}, "datawriter: -rooms: \" 5\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", "+5"}, "datawriter: -rooms: \"+5\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", ""}, "datawriter: -rooms: \"\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-rooms", "0x"}, "datawriter: -rooms: \"0x\" is not a whole number from 0 to 1000000"},
      {{"out.win", "-version", "256"}, "datawriter: -version: \"256\" is not a whole number from 0 to 255"},
      {{"out.win", "-major", "4294967296"},
       "datawriter: -major: \"4294967296\" is not a whole number from 0 to 4294967295"},
      {{"out.win", "-flags", "0x100000000"},
       "datawriter: -flags: \"0x100000000\" is not a whole number from 0 to 4294967295"},
      {{"out.win", "-flags", "99999999999999999999999"},
       "datawriter: -flags: \"99999999999999999999999\" is not a whole number from 0 to 4294967295"},
      {{"out.win", "-rooms"}, "datawriter: -rooms needs a value"},
      {{"out.win", "-rooms", "2", "-name"}, "datawriter: -name needs a value"},
      {{"out.win", "-name", "-rooms", "3"}, "datawriter: -name needs a value"},
      {{"out.win", "-bogus", "1"}, "datawriter: unknown option \"-bogus\""},
      {{"out.win", "3"}, "datawriter: unknown option \"3\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Describe(c.arguments));
    const ProgramRunResult run = Run(c.arguments);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(FirstLine(run.err), c.firstLine);
    EXPECT_EQ(run.out, "");
    // The cases share one folder, so this also fails if an earlier case left a file there.
    EXPECT_EQ(Listing(m_folder), std::vector<std::string>{});
  }
}

TEST_F(DataWriterCommandTest, TheOptionsBuildTheHeader) {
  // 0x3 checks that a count may be hexadecimal, and 0xFFFFFFFF that -flags accepts all 32 bits.
  const ProgramRunResult run =
      Run({"out.win", "-name", "Named", "-version", "16", "-major", "2", "-rooms", "0x3", "-flags", "0xFFFFFFFF"});
  ASSERT_EQ(run.exitStatus, 0) << run.err;

  // The expected file comes from the same library the command is checked against, so this test
  // covers how options reach the header, not the file format itself.
  DataWriter::GameHeader header;
  // The one -name value fills both names.
  header.projectName = header.displayName = "Named";
  header.bytecodeVersion = 16;
  header.major = 2;
  // Three rooms give the order 0, 1, 2: the count becomes the list of indices below it.
  header.roomOrder = {0, 1, 2};
  header.infoFlags = 0xFFFFFFFF;
  DataWriter::CContainer container;
  container.Set("GEN8", [&](DataWriter::CDataWriter& w) { DataWriter::WriteGEN8(w, header); });
  container.Set("OPTN", [](DataWriter::CDataWriter& w) { DataWriter::WriteOPTN(w, DataWriter::GameOptions()); });
  const std::vector<uint8_t> expected = container.Build();
  // The file must hold exactly these two chunks. A std::string carries the bytes because it may
  // contain zeros.
  EXPECT_EQ(TempFolder::Read(m_folder.At("out.win")), std::string(expected.begin(), expected.end()));
  EXPECT_EQ(Listing(m_folder), std::vector<std::string>{"out.win"});
}

// The run must fail at the last step, putting the file in place, and the folder listing then shows
// whether the work file was cleared away.
TEST_F(DataWriterCommandTest, AFileThatCannotReplaceTheOutputLeavesNoTemporaryFile) {
  // A folder of that name cannot be replaced by a file.
  std::filesystem::create_directory(m_folder.At("out.win"));
  const ProgramRunResult run = Run({"out.win"});
  EXPECT_EQ(run.exitStatus, 1);
  // rfind with position 0 tests the start of the line; the reason after the colon is left open.
  EXPECT_EQ(FirstLine(run.err).rfind("datawriter: cannot replace out.win: ", 0), 0u) << run.err;
  EXPECT_EQ(Listing(m_folder), std::vector<std::string>{"out.win"});
  EXPECT_TRUE(std::filesystem::is_directory(m_folder.At("out.win")));
}

}  // namespace
