// The log consoles: standard output, the two log files, the 4,095-byte cut and headless runs.
#include "Files/Code/Console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Returns the file's bytes unchanged, since binary mode turns off newline translation. A file that
// cannot be opened gives an empty string, so a missing file and an empty one look the same here.
std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Gives each test an empty pair of log files and puts back the console state, because the file
// names and the headless flag are global and outlive a test.
class ConsoleTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run side by side out of each other's files. Tests
    // in one process share the names, hence the removal before and after each.
    const std::string stem = testing::TempDir() + "console_" + std::to_string(getpid());
    m_debugOutput = stem + "_debug.txt";
    m_output = stem + "_output.txt";
    std::remove(m_debugOutput.c_str());
    std::remove(m_output.c_str());
    Console_SetHeadless(false);
    Console_SetLogFiles(m_debugOutput.c_str(), m_output.c_str());
  }
  void TearDown() override {
    Console_SetLogFiles(nullptr, nullptr);
    Console_SetHeadless(false);
    std::remove(m_debugOutput.c_str());
    std::remove(m_output.c_str());
  }
  std::string m_debugOutput;
  std::string m_output;
};

TEST_F(ConsoleTest, EachConsoleAppendsToItsOwnFile) {
  // Capturing has to begin before the first output. GetCapturedStdout both returns the text and
  // ends the capture.
  testing::internal::CaptureStdout();
  g_RunnerLog->Output("start %d\n", 1);
  g_MessageConsole->Output("hello %s\n", "world");
  g_RunnerLog->Output("start %d\n", 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "start 1\nhello world\nstart 2\n");
  EXPECT_EQ(ReadText(m_debugOutput), "start 1\nstart 2\n");
  EXPECT_EQ(ReadText(m_output), "hello world\n");
}

TEST_F(ConsoleTest, FilesGrowAcrossRunsAndAreNeverTruncated) {
  {
    // The inner block closes this stream, so its text is on disk before the console appends to the
    // same file.
    std::ofstream earlier(m_output);
    earlier << "earlier run\n";
  }
  testing::internal::CaptureStdout();
  g_MessageConsole->Output("this run\n");
  // The text is dropped, but the call is needed: only one capture of standard output can be open
  // at a time.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadText(m_output), "earlier run\nthis run\n");
}

TEST_F(ConsoleTest, ALongMessageIsWholeOnStandardOutputButCutTo4095BytesInTheFile) {
  const std::string message(5000, 'm');
  testing::internal::CaptureStdout();
  g_MessageConsole->Output("%s", message.c_str());
  EXPECT_EQ(testing::internal::GetCapturedStdout(), message);
  EXPECT_EQ(ReadText(m_output), message.substr(0, 4095));
}

TEST_F(ConsoleTest, APercentSignInTheFormattedTextIsWrittenAsFormatted) {
  testing::internal::CaptureStdout();
  g_RunnerLog->Output("loading %d%%\n", 50);
  // The argument holds percent signs itself. If the formatted text were used as a format again,
  // its %d and %s would ask for arguments that were not passed.
  g_RunnerLog->Output("%s\n", "100% %d %s");
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(ReadText(m_debugOutput), "loading 50%\n100% %d %s\n");
}

TEST_F(ConsoleTest, HeadlessPrintsNothingButStillFillsTheFiles) {
  Console_SetHeadless(true);
  testing::internal::CaptureStdout();
  g_RunnerLog->Output("runner %d\n", 7);
  g_MessageConsole->Output("message\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(ReadText(m_debugOutput), "runner 7\n");
  EXPECT_EQ(ReadText(m_output), "message\n");
}

TEST_F(ConsoleTest, ANullFormatOrAnUnopenableFileIsHarmless) {
  Console_SetLogFiles(nullptr, (testing::TempDir() + "no_such_dir/x/out.txt").c_str());
  testing::internal::CaptureStdout();
  g_MessageConsole->Output(nullptr);
  g_MessageConsole->Output("still printed\n");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "still printed\n");
}

TEST(Console, TheSecondOperationReportsSuccess) {
  EXPECT_TRUE(g_RunnerLog->Reserved(1, 2));
  EXPECT_TRUE(g_MessageConsole->Reserved(0, 0));
}

}  // namespace
