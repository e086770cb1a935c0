// The runner program on a real X server (the test's own Xvfb): a failed load shows its message
// in a box that a user can see and dismiss (found and dismissed with xdotool), a headless run
// shows none, a run whose X server goes away ends at once, naming the lost display, and Alt+Enter
// switches the window to full screen and back.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Support/RunnerProcess.h"
#include "Support/TempFolder.h"
#include "Support/XvfbServer.h"

namespace {

// Everything a shell command prints on standard output.
std::string Command(const std::string& command) {
  std::string out;
  if (FILE* const pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    pclose(pipe);
  }
  return out;
}

// The id of a visible window of that name on the display, "" when there is none. xdotool's own
// name search misses SDL's boxes (their name is UTF-8 only), so every visible window's name is
// read.
std::string FindWindow(const std::string& display, const std::string& name) {
  std::istringstream ids(Command("DISPLAY=" + display + " xdotool search --onlyvisible '.*' 2>/dev/null"));
  for (std::string id; std::getline(ids, id);) {
    if (Command("DISPLAY=" + display + " xdotool getwindowname " + id + " 2>/dev/null") == name + "\n") return id;
  }
  return "";
}

// A container whose size field does not match its length: the load fails before the window.
std::string WriteBrokenGame(const TempFolder& folder) {
  std::vector<uint8_t> bytes = RunnerProcess_MinimalGame();
  bytes[4] ^= 0x10;
  return RunnerProcess_WriteGame(folder, bytes);
}

// The environment of a run on the X server with the SDL window, as a user's desktop has it.
std::vector<CRunnerProcess::Variable> OnDisplay(const std::string& display) {
  return {
      {"DISPLAY", display.c_str()}, {"QUORVEL_WINDOW", nullptr}, {"SDL_VIDEODRIVER", nullptr}, {"QUORVEL_GPU", "null"}};
}

// The size of a window as "WIDTHxHEIGHT", "" when it cannot be read.
std::string WindowSize(const std::string& display, const std::string& id) {
  std::istringstream lines(Command("DISPLAY=" + display + " xdotool getwindowgeometry " + id + " 2>/dev/null"));
  for (std::string line; std::getline(lines, line);) {
    const size_t at = line.find("Geometry: ");
    if (at != std::string::npos) return line.substr(at + 10);
  }
  return "";
}

class RunnerDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_server->Start(1024, 768)) << m_server->Error();
    m_display = m_server->Display();
  }

  std::unique_ptr<CXvfbServer> m_server = std::make_unique<CXvfbServer>();
  std::string m_display;
  TempFolder m_folder;
};

TEST_F(RunnerDisplayTest, AFailedLoadShowsItsMessageInABoxAndOnStandardError) {
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
  CRunnerProcess runner(m_folder);
  ASSERT_TRUE(runner.Start({"-game", WriteBrokenGame(m_folder)}, OnDisplay(m_display)));
  std::string box;
  ASSERT_TRUE(runner.WaitUntil([&] { return !(box = FindWindow(m_display, "Error")).empty(); }))
      << "no box named \"Error\" appeared:\n"
      << runner.StandardError();
  EXPECT_NE(runner.StandardError().find("MESSAGEBOX: [Error] LOADGAME: the game data's size field says"),
            std::string::npos)
      << runner.StandardError();
  EXPECT_TRUE(runner.Running()) << "the box waits for the user";
  Command("DISPLAY=" + m_display + " xdotool key --window " + box + " Return 2>/dev/null");
  EXPECT_NE(runner.Wait(), -1) << "the run goes on to its end once the box is dismissed";
}

// The switch is asked for at once and made by the device reset of the next frame, which gives the
// window the desktop's size; the second switch gives back the windowed size.
TEST_F(RunnerDisplayTest, AltEnterSwitchesFullScreenAndBack) {
  ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
  TempFolder folder;
  const std::string log = folder.At("runner.log");
  CRunnerProcess runner(folder);
  ASSERT_TRUE(runner.Start({"-debugoutput", log, "-game", RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame())},
                           OnDisplay(m_display)));
  ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
  std::string window;
  ASSERT_TRUE(runner.WaitUntil([&] { return !(window = FindWindow(m_display, "Game")).empty(); }))
      << runner.StandardError();
  ASSERT_TRUE(runner.WaitUntil([&] { return WindowSize(m_display, window) == "800x450"; }))
      << WindowSize(m_display, window);
  const std::string xdotool = "DISPLAY=" + m_display + " xdotool ";
  for (const char* const expected : {"1024x768", "800x450"}) {
    SCOPED_TRACE(expected);
    Command(xdotool + "windowfocus --sync " + window + " key alt+Return 2>/dev/null");
    EXPECT_TRUE(runner.WaitUntil([&] { return WindowSize(m_display, window) == expected; }))
        << WindowSize(m_display, window) << "\n"
        << TempFolder::Read(log) << runner.StandardError();
  }
  EXPECT_TRUE(runner.Running());
}

TEST_F(RunnerDisplayTest, AHeadlessRunShowsNoBox) {
  CRunnerProcess runner(m_folder);
  ASSERT_TRUE(runner.Start({"-headless", "-game", WriteBrokenGame(m_folder)}, OnDisplay(m_display)));
  // A box would wait for a user who is not there.
  EXPECT_NE(runner.Wait(), -1) << "the run waits for something";
  EXPECT_NE(runner.StandardError().find("MESSAGEBOX: no window system to show it: [Error] LOADGAME: the game data's"),
            std::string::npos)
      << runner.StandardError();
}

TEST_F(RunnerDisplayTest, ALostXServerEndsTheRunNamingTheDisplay) {
  for (const char* const gpu : {"null", "gl"}) {
    SCOPED_TRACE(gpu);
    if (!m_server) {
      m_server = std::make_unique<CXvfbServer>();
      ASSERT_TRUE(m_server->Start(800, 600)) << m_server->Error();
      m_display = m_server->Display();
    }
    TempFolder folder;
    const std::string log = folder.At("runner.log");
    CRunnerProcess runner(folder);
    std::vector<CRunnerProcess::Variable> environment = OnDisplay(m_display);
    environment.push_back({"QUORVEL_GPU", gpu});
    environment.push_back({"QUORVEL_INPUT", "sdl-pad"});  // a pad attached while the display goes
    environment.push_back({"LIBGL_ALWAYS_SOFTWARE", "1"});
    ASSERT_TRUE(runner.Start(
        {"-debugoutput", log, "-game", RunnerProcess_WriteGame(folder, RunnerProcess_MinimalGame())}, environment));
    ASSERT_TRUE(runner.WaitForText(log, "Entering main loop.\n")) << TempFolder::Read(log) << runner.StandardError();
    ASSERT_NE(TempFolder::Read(log).find("WINDOW: [sdl] chosen\n"), std::string::npos) << TempFolder::Read(log);
    ASSERT_NE(TempFolder::Read(log).find("INPUT: [sdl-pad] chosen by QUORVEL_INPUT\n"), std::string::npos);
    m_server.reset();  // the X server goes away under the running program
    EXPECT_EQ(runner.Wait(), 1) << runner.StandardError();
    EXPECT_NE(runner.StandardError().find("WINDOW: [" + m_display + "] the X display is gone; ending the run\n"),
              std::string::npos)
        << runner.StandardError();
  }
}

}  // namespace
